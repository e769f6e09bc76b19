#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLineEdit;
class TIniFileStore;

// Saves and restores chosen control values in one section of the settings store, one key per control
// and property: "<objectName>.Text" for an edit, "<objectName>.Checked" for a check box or radio
// button ("True" / "False"). Values are saved and restored in the order the controls were added.
class TComponentState {
public:
    explicit TComponentState(TIniFileStore &store, const QString &section = QStringLiteral("TForm1"));

    void AddText(QLineEdit *edit);
    void AddChecked(QAbstractButton *button);

    // Restoring sets each control whose key is present, exactly as a user's change would (so its
    // change handlers run). An edit gets the value without surrounding blanks; a check state is
    // matched to "True" or "False" without regard to case and any other text leaves it alone. A value
    // that cannot be applied is skipped; the others are still restored.
    void RestoreState();
    // Writes nothing until RestoreState has run: before that the controls hold the form's own values,
    // and saving them would replace the ones stored.
    void SaveState();

    QStringList Keys() const;
    // The key under which the edit's value is stored, while the edit holds the value restored from the
    // store; empty once it holds another (the user's own typing) or when nothing was restored into it.
    QString RestoredKey(const QLineEdit *edit) const;

private:
    // Guarded, so that a control destroyed before the form is skipped instead of touched.
    struct Item {
        QPointer<QLineEdit> edit;
        QPointer<QAbstractButton> button;
        QString key;
        bool restored = false;
        QString restoredText{};
    };
    // Sets the item's control from its stored value; false when there is none or it cannot be applied.
    bool restore(Item &item);

    TIniFileStore &store;
    QString section;
    QList<Item> items;
    bool restored = false;
};
