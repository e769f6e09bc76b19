#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A captioned group of radio buttons with one selected position. Click is raised only when another
// item becomes the selected one, whether the user or the program selects it; selecting the selected
// item again raises nothing.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr, int columns = 1);

    int ItemIndex() const { return itemIndex; }
    // A position past the last item selects the last one; a negative position clears the selection.
    void SetItemIndex(int index);
    QStringList Items() const { return items; }
    int Count() const { return static_cast<int>(items.size()); }
    QRadioButton *Button(int index) const;

Q_SIGNALS:
    void Click();

private:
    void select(int index);

    QStringList items;
    QButtonGroup *group;
    QList<QRadioButton *> buttons;
    int itemIndex = -1;
};
