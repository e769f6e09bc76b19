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
#include <QTabWidget>

namespace {
// The start-up latch counts this many ticks and then rests; the program counts as started after the
// fourth.
constexpr short StartUpTicks = 10;
constexpr short StartedAfterTicks = 3;

// The unit name rarely changes, so the poll asks for it at a slow rate.
constexpr int UnitNamePollRate = 60000;

constexpr int TestAreaCount = 2;
constexpr int TestAreaDefaultPort = 1;
constexpr int TestAreaDefaultFirst = Hub::Addr_UCAreaFirst + 1;
constexpr int TestAreaDefaultQuantity = 100;
// A table-exchange quantity that is not a number reads one register.
constexpr int TableExchangeDefaultQuantity = 1;

// The row the user has chosen in a list, or -1. Tabbing into a list makes its first row current
// without choosing it, so only a selected current row counts.
int chosenRow(const QListWidget *list) {
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? list->row(item) : -1;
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

void TForm1::readTableExchange() {
    const QListWidget *const transmitLists[Hub::PortCount] = {TabExTxP1, TabExTxP2, TabExTxP3, TabExTxP4};
    const QListWidget *const receiveLists[Hub::PortCount] = {TabExRxP1, TabExRxP2, TabExRxP3, TabExRxP4};
    const QLineEdit *const quantityEdits[Hub::PortCount] = {Edit27, Edit28, Edit29, Edit30};

    using namespace Hub;
    for (int port = 1; port <= PortCount; ++port) {
        const int i = port - 1;
        const int requested = StrToIntDef(quantityEdits[i]->text(), TableExchangeDefaultQuantity);
        const int transmitTable = chosenRow(transmitLists[i]);
        if (transmitTable >= 0) {
            TExAddress[i] = static_cast<short>(Addr_TExTx + transmitTable);
            const auto quantity = static_cast<short>(Useful->Limit(1, Qty_TExTxMax, requested, 1));
            fireRead(PortHandle(Handle_TExTx, port), UnitPort(port), TExAddress[i], quantity);
            showTableExchangeRead(port, true, transmitTable, quantity);
        }
        const int receiveTable = chosenRow(receiveLists[i]);
        if (receiveTable >= 0) {
            TExAddress[PortCount + i] = static_cast<short>(Addr_TExRx + receiveTable);
            const auto quantity = static_cast<short>(Useful->Limit(1, Qty_TExRxMax, requested, 1));
            fireRead(PortHandle(Handle_TExRx, port), UnitPort(port), TExAddress[PortCount + i], quantity);
            showTableExchangeRead(port, false, receiveTable, quantity);
        }
    }
}

void TForm1::readTestAreas() {
    struct Area {
        const QLineEdit *port, *first, *quantity;
    };
    const Area areas[TestAreaCount] = {{Edit32, Edit31, Edit35}, {Edit34, Edit33, Edit36}};

    using namespace Hub;
    for (int a = 0; a < TestAreaCount; ++a) {
        const int port =
            Useful->Limit(1, PortCount, StrToIntDef(areas[a].port->text(), TestAreaDefaultPort), 1);
        const int first = Useful->Limit(Addr_UCAreaFirst + 1, Addr_UCAreaLast + 1,
                                        StrToIntDef(areas[a].first->text(), TestAreaDefaultFirst), 1);
        const int quantity = Useful->Limit(
            1, Qty_UCAreaMax, StrToIntDef(areas[a].quantity->text(), TestAreaDefaultQuantity), 1);
        UCAddress[a] = static_cast<short>(first - 1);
        fireRead(static_cast<short>(Handle_UCArea + a), UnitPort(port), UCAddress[a],
                 static_cast<short>(quantity));
    }
}

void TForm1::ReadSecondaryRefs() {
    // Until the broadcast editors offer a choice, each port's first secondary reference is read.
    for (int port = 1; port <= Hub::PortCount; ++port)
        fireRead(Hub::PortHandle(Hub::Handle_SecRef, port), Hub::UnitPort(port), Hub::Addr_SecRef,
                 Hub::Qty_SecRef);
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
        {Handle_UCArea, TestAreaCount, [](TForm1 &f, int i) { f.DecodeUserControlArea(i); }},
        {Handle_BroadcastTable, PortCount, [](TForm1 &f, int i) { f.StoreBroadcastTable(i); }},
    };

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
    // A code without a text fails here, before the result has any effect.
    const QString text = ListItem(ModbusErrors, Error);

    Label4->setText(QString::number(Error) + QStringLiteral(" : ") + text);
    ILLed1->SetValue(false);

    QLabel *const transmitStatus[Hub::PortCount] = {TabExCommessageTxP1, TabExCommessageTxP2,
                                                    TabExCommessageTxP3, TabExCommessageTxP4};
    QLabel *const receiveStatus[Hub::PortCount] = {TabExCommessageRxP1, TabExCommessageRxP2,
                                                   TabExCommessageRxP3, TabExCommessageRxP4};
    QLabel *status = nullptr;
    if (const int port = Hub::PortOfHandle(Hub::Handle_TExTx, Handle))
        status = transmitStatus[port - 1];
    else if (const int port = Hub::PortOfHandle(Hub::Handle_TExRx, Handle))
        status = receiveStatus[port - 1];
    if (status) {
        SetFontColor(status, Colors::Red);
        status->setText(QStringLiteral("Error: ") + text);
    }

    if (CheckBox6->isChecked())
        LogEvent(QStringLiteral("Modbus Ex (H): ") + QString::number(Handle) + QStringLiteral(" - ") + text);
}

void TForm1::Label4Click() {
    Label4->setText(QStringLiteral("No Issues"));
}

// ---- filled in by the pages that show these blocks ----

void TForm1::refreshPortPage(int) {}
void TForm1::refreshDataPage() {}
void TForm1::showTableExchangeRead(int, bool, int, short) {}
void TForm1::DecodeTableCounts() {}
void TForm1::DecodePortSettings(int) {}
void TForm1::DecodeLinkStats(int) {}
void TForm1::DecodeAllocations(int) {}
void TForm1::LoadNextSecondaryRef(int) {}
void TForm1::DecodeTableExchangeTx(int) {}
void TForm1::DecodeTableExchangeRx(int) {}
void TForm1::DecodeSecondaryRef(int) {}
void TForm1::DecodeUserControl(int) {}
void TForm1::DecodeUserControlArea(int) {}
void TForm1::StoreBroadcastTable(int) {}
