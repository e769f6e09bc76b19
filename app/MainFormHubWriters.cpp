// Writers of the hub's own settings on the "General Settings" page: network settings, "Use Fixed IP",
// the client-access ranges with their enable word and "Clear", and the LED test.
#include "MainFormCode.h"

#include "ControlEvents.h"
#include "FormWidgets.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>

namespace {
// An edit's text as the number to write: anything that is not a decimal number, the empty text
// included, is 0.
int editNumber(const QLineEdit *edit) {
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

void TForm1::writeBlock(short handle, short unit, int address, const QVector<int> &values) {
    const auto quantity = static_cast<short>(values.size());
    Mbaxp1->PresetMultipleRegisters(handle, unit, address, quantity, Hub::WriteRateSlow);
    // Each value goes out as one register: a number past 16 bits keeps its low 16 bits.
    for (short i = 0; i < quantity; ++i)
        Mbaxp1->SetRegister(handle, i, Hub::LowWord(values.at(i)));
    Mbaxp1->UpdateOnce(handle);
}

void TForm1::writeHubRegisters(int address, const QVector<int> &values) {
    writeBlock(Hub::Handle_Write, Hub::UnitHub, address, values);
}

void TForm1::writeHubRegister(int address, int value) {
    Mbaxp1->PresetSingleRegister(Hub::Handle_Write, Hub::UnitHub, address, Hub::WriteRateSlow);
    Mbaxp1->SetRegister(Hub::Handle_Write, 0, Hub::LowWord(value));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
}

void TForm1::IP1Change(QLineEdit *sender) {
    // Every keystroke goes to the hub at once; a refresh only shows what the hub already holds.
    if (FillingFromHub())
        return;
    writeHubRegister(Tag(sender) - 1, editNumber(sender));
}

void TForm1::IP1Exit(QLineEdit *sender) {
    // An edit disabled under the cursor hands the focus on by itself, and a refill is the hub's: the
    // user has left nothing.
    if (FillingFromHub() || !sender->isEnabled())
        return;
    writeHubRegister(Tag(sender) - 1, editNumber(sender));
}

void TForm1::CheckBox1Click() {
    const bool fixed = CheckBox1->isChecked();
    for (QLineEdit *edit : {IP1, IP2, IP3, IP4, IP_Port, IPTimeout})
        edit->setEnabled(fixed);
    if (FillingFromHub())
        return;
    writeHubRegister(Hub::Addr_DefineIP, fixed ? 1 : 0);
}

void TForm1::UserR1Click() {
    if (FillingFromHub())
        return;
    // Rebuilt from all sixteen boxes, so the word always says what the page shows.
    quint16 word = 0;
    for (int r = 1; r <= Hub::RangeCount; ++r) {
        const auto *box = findChild<QCheckBox *>(QStringLiteral("UserR%1").arg(r));
        word = static_cast<quint16>(Useful->SetBit(word, r - 1, box && box->isChecked()));
    }
    writeHubRegister(Hub::Addr_RangeEnable, word);
}

void TForm1::Range1Enter() {
    SettingRange = true;
}

void TForm1::Range1Exit() {
    SettingRange = false;
}

bool TForm1::RangeTableInUse() const {
    if (SettingRange)
        return true;
    // One edit at most has the focus: it is looked up once, rather than each of the eighty asking for
    // its window's focus on every reply.
    const QWidget *focus = focusWidget();
    return focus && std::find(std::begin(RangeEdits), std::end(RangeEdits), focus) != std::end(RangeEdits) &&
           IsFocusWidget(focus);
}

void TForm1::Button42Click() {
    // The enable word and all eighty range registers.
    writeHubRegisters(Hub::Addr_RangeEnable, QVector<int>(1 + Hub::RangeEdits, 0));
}

void TForm1::LEDTestClick() {
    if (FillingFromHub())
        return;
    writeHubRegister(Hub::Addr_LEDTest, LEDTest->ItemIndex());
}
