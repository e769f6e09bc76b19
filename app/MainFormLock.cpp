// The settings-change lock: it only enables and disables the controls it governs.
#include "MainFormCode.h"

#include <QWidget>

namespace {
// The governed controls, in the order the lock sets them.
const char *const GovernedControls[] = {
    "GroupBox2",    "GroupBox3",    "GroupBox4", "GroupBox5", "GroupBox11", "Link1Control", "Link2Control",
    "Link3Control", "Link4Control", "GroupBox7", "Button12",  "Button13",   "Button14",     "Button15",
};
} // namespace

void TForm1::ApplyConfigPermission() {
    for (const char *name : GovernedControls)
        if (auto *control = findChild<QWidget *>(QString::fromLatin1(name)))
            control->setEnabled(ConfigByPass);
}
