// The one-second poll, the request slots it fires, and the dispatch of every result by its handle.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "ILLed.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

namespace {
// The start-up latch counts this many ticks and then rests; the program counts as started after the
// fourth.
constexpr short StartUpTicks = 10;
constexpr short StartedAfterTicks = 3;

// The unit name's update rate when the poll defines it. The poll fires it once every tick like the other
// reads, so the rate has no effect (see ReadUpdateRate).
constexpr int UnitNamePollRate = 60000;

QString modbusErrorLine(short handle, const QString &text) {
    return QStringLiteral("Modbus Ex (H): ") + QString::number(handle) + QStringLiteral(" - ") + text;
}

} // namespace

void TForm1::Timer3Timer() {
    Button1->click();

    QWidget *const portPages[Hub::PortCount] = {Port1, Port2, Port3, Port4};
    QWidget *const page = PageControl1->currentWidget();
    for (int port = 1; port <= Hub::PortCount; ++port)
        if (page == portPages[port - 1])
            refreshPortPage(port);
    if (page == TSAllocations)
        refreshDataPage();

    if (StartUpCounter < StartUpTicks) {
        ++StartUpCounter;
        AppStared = StartUpCounter > StartedAfterTicks;
    }
}

void TForm1::fireRead(short handle, short unit, int address, short quantity, int updateRate) {
    Mbaxp1->ReadHoldingRegisters(handle, unit, address, quantity, updateRate);
    Mbaxp1->UpdateOnce(handle);
}

void TForm1::ReadPortSettings() {
    for (int port = 1; port <= Hub::PortCount; ++port)
        fireRead(Hub::PortHandle(Hub::Handle_PortSettings, port), Hub::UnitPort(port), Hub::Addr_PortSettings,
                 Hub::Qty_PortSettings);
}

void TForm1::Button1Click() {
    if (ProgramShutDown)
        return;
    const QScopedValueRollback<bool> polling(firingOnItsOwn, true);
    ReadPortSettings();

    using namespace Hub;
    fireRead(Handle_GeneralSettings, UnitHub, Addr_GeneralSettings, Qty_GeneralSettings);
    fireRead(Handle_UnitInfo, UnitHub, Addr_UnitInfo, Qty_UnitInfo);
    fireRead(Handle_TableCounts, UnitHub, Addr_TableCounts, Qty_TableCounts);
    fireRead(Handle_RunTimeError, UnitHub, Addr_RunTimeError, Qty_RunTimeError);
    fireRead(Handle_UnitName, UnitHub, Addr_UnitName, Qty_UnitName, UnitNamePollRate);
    for (int port = 1; port <= PortCount; ++port)
        fireRead(PortHandle(Handle_LinkStats, port), UnitPort(port), Addr_LinkStats, Qty_LinkStats);
    // The allocation tables all live on the hub itself, one block per port.
    for (int port = 1; port <= PortCount; ++port)
        fireRead(PortHandle(Handle_Allocations, port), UnitHub, AllocationAddress(port), Qty_Allocations);

    if (PageControl1->currentWidget() != TSAllocations)
        return;
    QWidget *const subPage = PageControl2->currentWidget();
    if (subPage == TableExchange)
        readTableExchange();
    else if (subPage == UserControl)
        readTestAreas();
    else if (subPage == BroadCastControls)
        ReadSecondaryRefs();
}

void TForm1::Mbaxp1ResultOk(short Handle) {
    struct Route {
        short first;
        int count;
        void (*decode)(TForm1 &form, int index); // index counts from 0 within the group
    };
    using namespace Hub;
    static const Route routes[] = {
        {Handle_GeneralSettings, 1, [](TForm1 &f, int) { f.DecodeGeneralSettings(); }},
        {Handle_UnitInfo, 1, [](TForm1 &f, int) { f.DecodeUnitInfo(); }},
        {Handle_Statistics, 1, [](TForm1 &f, int) { f.DecodeStatistics(); }},
        {Handle_HubTime, 1, [](TForm1 &f, int) { f.DecodeHubTime(); }},
        {Handle_TableCounts, 1, [](TForm1 &f, int) { f.DecodeTableCounts(); }},
        {Handle_RunTimeError, 1, [](TForm1 &f, int) { f.DecodeRunTimeError(); }},
        {Handle_UnitName, 1, [](TForm1 &f, int) { f.DecodeUnitName(); }},
        {Handle_PortSettings, PortCount, [](TForm1 &f, int i) { f.DecodePortSettings(i); }},
        {Handle_LinkStats, PortCount, [](TForm1 &f, int i) { f.DecodeLinkStats(i); }},
        {Handle_Allocations, PortCount, [](TForm1 &f, int i) { f.DecodeAllocations(i); }},
        {Handle_LoadSecRef, PortCount, [](TForm1 &f, int i) { f.LoadNextSecondaryRef(i); }},
        {Handle_TExTx, PortCount, [](TForm1 &f, int i) { f.DecodeTableExchangeTx(i); }},
        {Handle_TExRx, PortCount, [](TForm1 &f, int i) { f.DecodeTableExchangeRx(i); }},
        {Handle_SecRef, PortCount, [](TForm1 &f, int i) { f.DecodeSecondaryRef(i); }},
        {Handle_UserControl, PortCount, [](TForm1 &f, int i) { f.DecodeUserControl(i); }},
        {Handle_UCArea, UCAreaCount, [](TForm1 &f, int i) { f.DecodeUserControlArea(i); }},
        {Handle_BroadcastTable, PortCount, [](TForm1 &f, int i) { f.StoreBroadcastTable(i); }},
    };

    const QScopedValueRollback<bool> answering(firingOnItsOwn, !takeUserRequest(Handle));
    endRepeatedError(Handle);
    // Handles without a route (the shared write slot, the load and reset blocks) only mark the link.
    for (const Route &route : routes) {
        if (Handle >= route.first && Handle < route.first + route.count) {
            route.decode(*this, Handle - route.first);
            break;
        }
    }
    ILLed1->SetValue(true);
    LastCommsRec = Now();
}

void TForm1::Mbaxp1ResultError(short Handle, short Error) {
    const QString text = ModbusErrorText(Error);
    const QString codeAndText = QString::number(Error) + QStringLiteral(" : ") + text;

    Label4->setText(codeAndText);
    ILLed1->SetValue(false);

    QLabel *status = nullptr;
    if (const int port = Hub::PortOfHandle(Hub::Handle_TExTx, Handle))
        status = exchangeStatus(port, true);
    else if (const int port = Hub::PortOfHandle(Hub::Handle_TExRx, Handle))
        status = exchangeStatus(port, false);
    if (status) {
        SetFontColor(status, Colors::Red);
        status->setText(QStringLiteral("Error: ") + text);
    }

    const bool usersRequest = takeUserRequest(Handle);
    if (CheckBox6->isChecked())
        logModbusError(Handle, text, usersRequest);

    if (const int port = Hub::PortOfHandle(Hub::Handle_BroadcastTable, Handle); port && BroadcastTableNotRead)
        BroadcastTableNotRead(port - 1, codeAndText);
}

// True when the result on the handle answers a request of the user's, which it then accounts for.
bool TForm1::takeUserRequest(short handle) {
    const auto out = userRequestsOut.find(handle);
    if (out == userRequestsOut.end())
        return false;
    if (--*out == 0)
        userRequestsOut.erase(out);
    return true;
}

void TForm1::logModbusError(short handle, const QString &text, bool usersRequest) {
    // The user's request failed at a time that matters to them: each gets its own line. Only the reads
    // the program repeats by itself come again while a link is down, and their errors are logged once a
    // run.
    if (usersRequest) {
        LogEvent(modbusErrorLine(handle, text));
        return;
    }
    QList<RepeatedError> &run = repeatedErrors[handle];
    for (RepeatedError &seen : run)
        if (seen.text == text) {
            ++seen.repeats;
            return;
        }
    logRepeats(handle);
    run.append({text, 0});
    LogEvent(modbusErrorLine(handle, text));
}

// One line for each error of the handle's run that came again since its last line.
void TForm1::logRepeats(short handle) {
    for (RepeatedError &seen : repeatedErrors[handle]) {
        if (seen.repeats == 0)
            continue;
        const QString count = seen.repeats == 1 ? QStringLiteral(" (repeated 1 time)")
                                                : QStringLiteral(" (repeated %1 times)").arg(seen.repeats);
        LogEvent(modbusErrorLine(handle, seen.text) + count);
        seen.repeats = 0;
    }
}

// A good reply on the handle, or the program's end, ends its run of errors ("Clear" forgets it).
void TForm1::endRepeatedError(short handle) {
    if (!repeatedErrors.contains(handle))
        return;
    logRepeats(handle);
    repeatedErrors.remove(handle);
}

void TForm1::endRepeatedErrors() {
    const QList<short> handles = repeatedErrors.keys();
    for (short handle : handles)
        endRepeatedError(handle);
}

void TForm1::Label4Click() {
    Label4->setText(QStringLiteral("No Issues"));
}
