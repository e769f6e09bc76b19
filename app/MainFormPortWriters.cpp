// Writers of the port pages (address, partners, channel type, queue modes, interface mode, PLC time-out
// action, the clear buttons) and of the ports' transmission control on "General Settings". One handler
// serves the four ports: the sender's Tag is the port's unit id, or the transmission-control register.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "FrontPanel.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "SysUtils.h"

#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int InterfaceModeOffset = 4;
constexpr int OverwriteItem = 1;
constexpr short QueueValue = 0;
constexpr short OverwriteValue = -1;
// An address or partners text that is no number writes nothing, as a negative number does.
constexpr int NotANumber = -1;

constexpr int Addr_PortAddress = 1000;
constexpr int Addr_LinkPartners = 1001;
constexpr int Addr_ChannelType = 1002;
constexpr int Addr_TransmitMode = 1003;
constexpr int Addr_ReceiveMode = 1004;
constexpr int Addr_InterfaceMode = 1005;
constexpr int Addr_PLCTimeoutAction = 1007;

// "Clear Stats" zeroes the link counters 1099..1130, "Clear Activity" the activity 1139..1170.
constexpr int Addr_ClearStats = Hub::Addr_LinkStats;
constexpr int Addr_ClearActivity = Hub::Addr_LinkStats + 40;
constexpr short Qty_Clear = 32;

// The text of an address or partners edit as the 16-bit register it is written to.
short registerValue(const QLineEdit *edit) {
    return static_cast<short>(StrToIntDef(edit->text(), NotANumber));
}

int chosenItem(const QObject *sender) {
    return static_cast<const TRadioGroup *>(sender)->ItemIndex();
}
} // namespace

bool TForm1::portWritesAllowed() const {
    return AppStared && !FillingFromHub();
}

void TForm1::writePortRegister(QObject *sender, int address, int value) {
    const auto unit = static_cast<short>(Tag(sender));
    Mbaxp1->PresetSingleRegister(Hub::Handle_Write, unit, address, Hub::WriteRateFast);
    Mbaxp1->SetRegister(Hub::Handle_Write, 0, static_cast<short>(value));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
}

void TForm1::P1AddressChange(QObject *Sender) {
    if (!portWritesAllowed())
        return;
    const short value = registerValue(static_cast<QLineEdit *>(Sender));
    if (value >= 0)
        writePortRegister(Sender, Addr_PortAddress, value);
}

void TForm1::P1PartnersChange(QObject *Sender) {
    if (!portWritesAllowed())
        return;
    auto *edit = static_cast<QLineEdit *>(Sender);
    // Only typing writes: a refill of the page never reaches the edit the user is in.
    if (edit->window()->focusWidget() != edit)
        return;
    const short value = registerValue(edit);
    if (value >= 0)
        writePortRegister(Sender, Addr_LinkPartners, value);
}

void TForm1::P1ChannelTypeClick(QObject *Sender) {
    const int item = chosenItem(Sender);
    static_cast<TRadioGroup *>(Sender)->setTitle(QStringLiteral("Channel Type: (%1)").arg(item));
    if (portWritesAllowed())
        writePortRegister(Sender, Addr_ChannelType, item);
}

void TForm1::P1TransmitModeClick(QObject *Sender) {
    if (portWritesAllowed())
        writePortRegister(Sender, Addr_TransmitMode,
                          chosenItem(Sender) == OverwriteItem ? OverwriteValue : QueueValue);
}

void TForm1::P1ReceiveModeClick(QObject *Sender) {
    if (portWritesAllowed())
        writePortRegister(Sender, Addr_ReceiveMode,
                          chosenItem(Sender) == OverwriteItem ? OverwriteValue : QueueValue);
}

void TForm1::P1InterfaceModeClick(QObject *Sender) {
    const int mode = chosenItem(Sender) - InterfaceModeOffset;
    static_cast<TRadioGroup *>(Sender)->setTitle(QStringLiteral("Interface Mode: (%1)").arg(mode));
    if (portWritesAllowed())
        writePortRegister(Sender, Addr_InterfaceMode, mode);
    // The table-exchange lists depend on every port's interface mode.
    FillTableExchangeLists();
}

void TForm1::P1PLCTimeoutActionClick(QObject *Sender) {
    if (portWritesAllowed())
        writePortRegister(Sender, Addr_PLCTimeoutAction, chosenItem(Sender));
}

void TForm1::Link1ControlClick(QObject *Sender) {
    const int tag = Tag(Sender);
    // The general-settings decoder selects these items from every reply; only the user's choice writes.
    if (!FillingFromHub()) {
        Mbaxp1->PresetSingleRegister(Hub::Handle_Write, Hub::UnitHub, tag - 1, Hub::WriteRateSlow);
        Mbaxp1->SetRegister(Hub::Handle_Write, 0, static_cast<short>(chosenItem(Sender)));
        Mbaxp1->UpdateOnce(Hub::Handle_Write);
    }
    QLabel *const descriptions[Hub::PortCount] = {PortDes106, PortDes107, PortDes108, PortDes109};
    const int port = tag - Hub::Addr_LinkControl;
    if (port >= 1 && port <= Hub::PortCount)
        descriptions[port - 1]->setText(QStringLiteral("Port %1").arg(port));
}

void TForm1::ClearStatsP1Click(QObject *Sender) {
    const auto unit = static_cast<short>(Tag(Sender));
    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, unit, Addr_ClearStats, Qty_Clear, Hub::WriteRateSlow);
    for (short i = 0; i < Qty_Clear; ++i)
        Mbaxp1->SetRegister(Hub::Handle_Write, i, 0);
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
}

void TForm1::ClearActivityP1Click(QObject *Sender) {
    const auto unit = static_cast<short>(Tag(Sender));
    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, unit, Addr_ClearActivity, Qty_Clear,
                                    Hub::WriteRateSlow);
    for (short i = 0; i < Qty_Clear; ++i)
        Mbaxp1->SetRegister(Hub::Handle_Write, i, 0);
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
}

void TForm1::connectLinkControls() {
    for (TRadioGroup *group : {Link1Control, Link2Control, Link3Control, Link4Control})
        connect(group, &TRadioGroup::Click, this,
                [this, group] { Guarded(&TForm1::Link1ControlClick, group); });
}

void TForm1::buildPortDescriptions() {
    const FrontPanel::Lamp lamps[Hub::PortCount] = {FrontPanel::Lamp::Port1, FrontPanel::Lamp::Port2,
                                                    FrontPanel::Lamp::Port3, FrontPanel::Lamp::Port4};
    QLabel **const descriptions[Hub::PortCount] = {&PortDes106, &PortDes107, &PortDes108, &PortDes109};
    for (int port = 1; port <= Hub::PortCount; ++port) {
        *descriptions[port - 1] = MakeLabel(
            Image2, QStringLiteral("PortDes%1").arg(Hub::Addr_LinkControl + port), QStringLiteral("Port"));
        Image2->attachCaption(*descriptions[port - 1], lamps[port - 1]);
    }
}
