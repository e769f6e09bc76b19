#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent, int columns)
    : QGroupBox(caption, parent), items(items), group(new QButtonGroup(this)) {
    group->setExclusive(true);
    auto *layout = new QGridLayout(this);
    const int count = Count();
    const int columnCount = qMax(1, columns);
    // Items fill the first column top to bottom, then the next, as the Windows control lays them out.
    const int rows = qMax(1, (count + columnCount - 1) / columnCount);
    for (int i = 0; i < count; ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        group->addButton(button, i);
        buttons.append(button);
        layout->addWidget(button, i % rows, i / rows);
    }
    layout->setRowStretch(rows, 1);

    // Every way a button becomes checked (a click, the keyboard, SetItemIndex) passes through here,
    // so Click is raised in one place only.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || id == itemIndex)
            return;
        itemIndex = id;
        Q_EMIT Click();
    });
}

QRadioButton *TRadioGroup::Button(int index) const {
    return index >= 0 && index < buttons.size() ? buttons.at(index) : nullptr;
}

void TRadioGroup::SetItemIndex(int index) {
    select(index >= Count() ? Count() - 1 : index);
}

void TRadioGroup::select(int index) {
    if (index == itemIndex)
        return;
    if (index < 0) {
        // An exclusive group never lets its checked button go; clearing is no choice, so no Click.
        itemIndex = -1;
        group->setExclusive(false);
        for (QRadioButton *button : std::as_const(buttons))
            button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    buttons.at(index)->setChecked(true);
}
