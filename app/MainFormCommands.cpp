// Commands to the hub itself: the clock, the reboot, the factory reset, the counter resets and the
// clearing of the run-time error report.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "FormWidgets.h"
#include "Mbaxp.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace {
// The hub keeps the year without its century.
constexpr int CenturyBase = 2000;

// "REBOOT", one character per clock register: the hub takes it for the reboot command.
const QVector<int> RebootWord = {'R', 'E', 'B', 'O', 'O', 'T'};

// Factory settings of the hub from address 105: transmission control of the four ports, Modbus TCP/IP
// port, Ethernet time-out (ms) and its action, use fixed IP, requested IP address, router, subnet mask,
// client-access enable word.
const QVector<int> HubDefaults = {0, 0, 0, 0, 502, 3000, 0, 1, 192, 168, 1, 101, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Factory settings of each port from address 1000: port address, link partners, channel type "Not in
// use", transmit and receive mode "Overwrite", interface mode "HDLC or ESP Table exchange mode free",
// the register after it, PLC time-out action "Keep running".
const QVector<int> PortDefaults = {0, 1, 0, -1, -1, -1, 0, 0};

const QString FactoryResetQuestion = QStringLiteral(
    "This sets all ports of attached box to a set of default parameters, do you wish to continue?");
} // namespace

void TForm1::Btn_UpdateTimeClick() {
    const QDateTime now = Now();
    const QDate date = now.date();
    const QTime time = now.time();
    const int year = date.year() > CenturyBase ? date.year() - CenturyBase : date.year();
    writeHubRegisters(Hub::Addr_HubTime,
                      {date.day(), date.month(), year, time.hour(), time.minute(), time.second()});
    LogEvent(QStringLiteral("Date and time sent to attached unit"));
}

void TForm1::CheckBox2Click() {
    if (CheckBox2->isChecked()) {
        Mbaxp1->ReadHoldingRegisters(Hub::Handle_HubTime, Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime,
                                     Hub::HubTimeRate);
        Mbaxp1->UpdateEnable(Hub::Handle_HubTime);
    } else {
        Mbaxp1->UpdateDisable(Hub::Handle_HubTime);
    }
}

void TForm1::Button5Click() {
    writeHubRegisters(Hub::Addr_HubTime, RebootWord);
}

void TForm1::Button24Click() {
    if (!Dialogs().AskYesNo(this, QStringLiteral("Confirm"), FactoryResetQuestion))
        return;
    // Five requests on slots of their own, fired together: the shared write slot stays free.
    writeBlock(Hub::Handle_ResetGeneral, Hub::UnitHub, Hub::Addr_GeneralBlockWrite, HubDefaults);
    for (int port = 1; port <= Hub::PortCount; ++port)
        writeBlock(Hub::PortHandle(Hub::Handle_ResetPort, port), Hub::UnitPort(port),
                   Hub::Addr_PortBlockWrite, PortDefaults);
}

void TForm1::Button8Click() {
    writeHubRegisters(Hub::Addr_Statistics, QVector<int>(Hub::Qty_HubCounters, 0));
}

void TForm1::Label12Click(QObject *sender) {
    writeHubRegister(Tag(sender) - 1, 0);
}

void TForm1::Label165Click(QObject *sender) {
    Label12Click(sender);
}

void TForm1::Button44Click() {
    writeHubRegisters(Hub::Addr_EthernetCounters, QVector<int>(Hub::Qty_EthernetCounters, 0));
}

void TForm1::Button43Click() {
    writeHubRegisters(Hub::Addr_BlockedIP, QVector<int>(Hub::Qty_BlockedIP, 0));
}

void TForm1::Memo1DblClick() {
    // A zero error count clears the hub's report.
    writeHubRegister(Tag(Memo1) - 1, 0);
}
