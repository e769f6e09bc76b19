/*
 * Keeps a list of edits and buttons, each paired with a settings key built from its object name
 * and property, and moves their values between those controls and one section of the ini store.
 * RestoreState marks each item as restored or not and keeps the text it put into an edit.
 * RestoredKey later compares that text with the edit's current text to tell a restored value from
 * one the user typed. SaveState stays silent until RestoreState has run once.
 */
#include "ComponentState.h"

#include "IniFile.h"
#include "SysUtils.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>

namespace {

// Builds the key as "<objectName>.<property>", such as "Edit1.Text"; an unnamed control throws,
// since every unnamed edit would share the key ".Text".
QString keyFor(const QObject *control, const char *property) {
    if (control->objectName().isEmpty())
        throw Exception(QStringLiteral("A control without a name cannot keep its %1 in the settings")
                            .arg(QLatin1String(property)));
    return control->objectName() + QLatin1Char('.') + QLatin1String(property);
}

// A checked radio button refuses to uncheck itself while it is exclusive; a stored "False" must still
// take effect, so exclusivity is lifted for the moment of the change.
void setButtonChecked(QAbstractButton *button, bool checked) {
    // Nothing to do when the state already matches; checking needs no lifting, because checking
    // one button of an exclusive set just unchecks the others.
    if (button->isChecked() == checked)
        return;
    if (checked) {
        button->setChecked(true);
        return;
    }
    QButtonGroup *group = button->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (groupExclusive)
        group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    // Both exclusivity settings are put back as they were: the button's own first, then the
    // group's.
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive)
        group->setExclusive(true);
}

} // namespace

TComponentState::TComponentState(TIniFileStore &store, const QString &section)
    : store(store), section(section) {}

void TComponentState::AddText(QLineEdit *edit) {
    if (edit)
        items.append(Item{edit, nullptr, keyFor(edit, "Text")});
}

void TComponentState::AddChecked(QAbstractButton *button) {
    if (button)
        items.append(Item{nullptr, button, keyFor(button, "Checked")});
}

void TComponentState::RestoreState() {
    // A value that cannot be applied (its change handler failed, say) is skipped without a word: its
    // control holds no restored value, and the others are still restored.
    for (Item &item : items)
        item.restored = restore(item);
    restored = true;
}

bool TComponentState::restore(Item &item) {
    // An item whose control has been destroyed (both guarded pointers null), or whose key is
    // absent, keeps restored false.
    if ((!item.edit && !item.button) || !store.ValueExists(section, item.key))
        return false;
    const QString value = store.ReadString(section, item.key, QString()).trimmed();
    try {
        if (item.edit) {
            // The text is kept before setText, whose change handlers may throw; only a true return
            // marks it restored for RestoredKey.
            item.restoredText = value;
            item.edit->setText(value);
        } else if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            setButtonChecked(item.button, true);
        } else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            setButtonChecked(item.button, false);
        }
    } catch (const std::exception &) {
        // A check value other than "True" or "False" reaches no branch, leaves the button alone
        // and still counts as restored.
        return false;
    }
    return true;
}

void TComponentState::SaveState() {
    if (!restored)
        return;
    for (const Item &item : items) {
        // An item whose control is gone is skipped, so its key in the store keeps its last value.
        if (!item.edit && !item.button)
            continue;
        // Edits are saved trimmed, as restore trims them; buttons save "True" or "False", which
        // restore reads without regard to case.
        const QString value =
            item.edit ? item.edit->text().trimmed()
                      : (item.button->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
        store.WriteString(section, item.key, value);
    }
}

QString TComponentState::RestoredKey(const QLineEdit *edit) const {
    for (const Item &item : items) {
        // The comparison is exact and untrimmed, so even blanks typed around the restored text
        // make the edit count as the user's own.
        if (item.edit && item.edit == edit && item.restored && item.edit->text() == item.restoredText)
            return item.key;
    }
    return QString();
}

QStringList TComponentState::Keys() const {
    QStringList keys;
    // Keys come in the order the controls were added, including those whose control has since been
    // destroyed.
    for (const Item &item : items)
        keys.append(item.key);
    return keys;
}
