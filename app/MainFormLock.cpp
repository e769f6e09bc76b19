// The settings-change lock: it only enables and disables the controls it governs; no writer asks it.
#include "MainFormCode.h"

#include "Dialogs.h"

#include <QCheckBox>
#include <QWidget>

namespace {
// The governed controls, in the order the lock sets them.
const char *const GovernedControls[] = {
    "GroupBox2",    "GroupBox3",    "GroupBox4", "GroupBox5", "GroupBox11", "Link1Control", "Link2Control",
    "Link3Control", "Link4Control", "GroupBox7", "Button12",  "Button13",   "Button14",     "Button15",
};

// Compared exactly, case included and nothing trimmed. It is never logged or stored.
const QString SettingsPassword = QStringLiteral("MarlowVex");
} // namespace

void TForm1::AllowConfigClick() {
    QString entry;
    if (AllowConfig->isChecked()) {
        entry = QStringLiteral("None");
        if (!Dialogs().InputQuery(this, QStringLiteral("Enter Password"),
                                  QStringLiteral("Please enter your password to proceed"), entry))
            entry = QStringLiteral("None");
    }
    // Unticking runs this handler once more, which closes the lock before this run goes on.
    if (entry != SettingsPassword)
        AllowConfig->setChecked(false);
    ConfigByPass = AllowConfig->isChecked();
    if (AllowConfig->isChecked())
        LogEvent(QStringLiteral("Security check done, write functions enabled"));
    ApplyConfigPermission();
}

void TForm1::ApplyConfigPermission() {
    for (const char *name : GovernedControls)
        if (auto *control = findChild<QWidget *>(QString::fromLatin1(name)))
            control->setEnabled(ConfigByPass);
}
