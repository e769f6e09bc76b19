// User control: the status of each port's send and receive requests and the two test areas.
#include "MainFormCode.h"

#include "ConfigConst.h"
#include "Dialogs.h"
#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "TextGrid.h"
#include "Utilities1.h"
#include "WriteData.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int TestAreaDefaultPort = 1;
constexpr int TestAreaDefaultFirst = Hub::Addr_UCAreaFirst + 1;
constexpr int TestAreaDefaultQuantity = 100;
// Each grid shows the first registers of its area's read, however many were read.
constexpr int TestAreaShownRows = 100;
// The values "Write Array" hands to the register-write dialog: the shown rows and the one below them.
constexpr int TestAreaHandedOver = TestAreaShownRows + 1;

// Set-up fields that are not a number are written as these.
constexpr int DefaultPartner = 0;
constexpr int DefaultRegister = 1;
constexpr int DefaultLength = 0;
constexpr int DefaultPort = 0;

// Positions in the status reply.
constexpr int Idx_SendState = 0;
constexpr int Idx_SendPartner = 1;
constexpr int Idx_TxRegister = 2;
constexpr int Idx_SendLength = 3;
constexpr int Idx_SendPort = 4;
constexpr int Idx_SendError = 5;
constexpr int Idx_RegistersTx = 6;
constexpr int Idx_SendQueue = 7;
constexpr int Idx_AckWaiting = 8;
constexpr int Idx_ReceiveState = 10;
constexpr int Idx_ReceivePartner = 11;
constexpr int Idx_RxRegister = 12;
constexpr int Idx_ReceiveLength = 13;
constexpr int Idx_ReceiveError = 15;
constexpr int Idx_RegistersRx = 16;
constexpr int Idx_ReceiveQueue = 17;
constexpr int Idx_OldestPartner = 18;
constexpr int StatusFieldsUsed = Idx_OldestPartner + 1;

// A request state: 0 is ready, 1 busy; the hub may report others, which tick neither box.
constexpr short StateReady = 0;
constexpr short StateBusy = 1;

short registerValue(const QLineEdit *edit, int defaultValue) {
    return Hub::LowWord(StrToIntDef(edit->text(), defaultValue));
}

QString number(short value) {
    return QString::number(value);
}
} // namespace

// ---- one-shot status read ----

void TForm1::StartUserControlRead() {
    // QTimer::start() would restart a waiting read and put it off again.
    if (!UserControlDataTimer->isActive())
        UserControlDataTimer->start();
}

void TForm1::UserControlDataTimerTimer() {
    using namespace Hub;
    for (int port = 1; port <= PortCount; ++port)
        fireRead(PortHandle(Handle_UserControl, port), UnitPort(port), Addr_UserControl, Qty_UserControl);
    UserControlDataTimer->stop();
}

void TForm1::Button30Click() {
    StartUserControlRead();
}

// ---- writes ----

void TForm1::UCTxSendClick(int port) {
    writeUserControlBlock(port, true);
}

void TForm1::UCRxSendClick(int port) {
    writeUserControlBlock(port, false);
}

void TForm1::writeUserControlBlock(int port, bool send) {
    const UserControlPort &c = UC[port - 1];
    using namespace Hub;
    const QVector<short> values =
        send ? QVector<short>{c.UCBusy->isChecked(), registerValue(c.UCPartner, DefaultPartner),
                              registerValue(c.UCTxReg, DefaultRegister),
                              registerValue(c.UCLength, DefaultLength), registerValue(c.UCPort, DefaultPort)}
             : QVector<short>{c.UCBusyRec->isChecked(), registerValue(c.UCPartnerRec, DefaultPartner),
                              registerValue(c.UCRxReg, DefaultRegister),
                              registerValue(c.UCLengthRec, DefaultLength)};
    Mbaxp1->PresetMultipleRegisters(Handle_Write, UnitPort(port), send ? Addr_UCSend : Addr_UCReceive,
                                    static_cast<short>(values.size()), WriteRateFast);
    for (short i = 0; i < values.size(); ++i)
        Mbaxp1->SetRegister(Handle_Write, i, values[i]);
    Mbaxp1->UpdateOnce(Handle_Write);
    StartUserControlRead();
}

void TForm1::UCBusyP1Click(QCheckBox *sender) {
    clickUserControlWrite(sender, true);
}

void TForm1::UCBusyRecP1Click(QCheckBox *sender) {
    clickUserControlWrite(sender, false);
}

void TForm1::clickUserControlWrite(const QCheckBox *box, bool send) {
    // Only the user's own tick sends a request; a status reply that ticks the box only shows the hub's
    // state. Either way the box writes only while its sub-page is the one selected on the "Data" page.
    if (FillingFromHub() || PageControl2->currentWidget() != UserControl)
        return;
    const int port = Tag(box);
    if (port >= 1 && port <= Hub::PortCount) {
        const UserControlPort &c = UC[port - 1];
        (send ? c.UCTxSend : c.UCRxSend)->click();
    }
}

// ---- status decoder ----

void TForm1::DecodeUserControl(int portIndex) {
    // The whole reply is taken before anything changes, so that a short one changes nothing.
    const short handle = Hub::PortHandle(Hub::Handle_UserControl, portIndex + 1);
    short r[StatusFieldsUsed];
    for (short i = 0; i < StatusFieldsUsed; ++i)
        r[i] = Mbaxp1->Register(handle, i);

    const UserControlPort &c = UC[portIndex];
    HubFill fill(*this);
    c.UCReady->setChecked(r[Idx_SendState] == StateReady);
    c.UCBusy->setChecked(r[Idx_SendState] == StateBusy);
    c.UCPartner->setText(number(r[Idx_SendPartner]));
    c.UCTxReg->setText(number(r[Idx_TxRegister]));
    c.UCLength->setText(number(r[Idx_SendLength]));
    c.UCPort->setText(number(r[Idx_SendPort]));
    c.UCErrorStatus->setText(QStringLiteral("Error Status: ") + number(r[Idx_SendError]));
    c.UCDataSent->setText(QStringLiteral("Registers Tx: ") + number(r[Idx_RegistersTx]));
    c.UCTxPending->setText(QStringLiteral("Queue: ") + number(r[Idx_SendQueue]));
    c.UCWaitingAck->setText(QStringLiteral("Ack Waiting: ") + number(r[Idx_AckWaiting]));

    c.UCReadyRec->setChecked(r[Idx_ReceiveState] == StateReady);
    c.UCBusyRec->setChecked(r[Idx_ReceiveState] == StateBusy);
    c.UCPartnerRec->setText(number(r[Idx_ReceivePartner]));
    c.UCRxReg->setText(number(r[Idx_RxRegister]));
    c.UCLengthRec->setText(number(r[Idx_ReceiveLength]));
    const int error = Useful->Limit(0, UserControlErrorLast, r[Idx_ReceiveError], 0);
    c.UCErrorStatusRec->setText(QStringLiteral("Error Status: ") + QString::number(error));
    c.UCErrorDetailRec->setText(UserControlErrorTexts[error]);
    // The line keeps its width, so a long text is cut; the whole of it shows on hovering.
    c.UCErrorDetailRec->setToolTip(UserControlErrorTexts[error]);
    c.UCDataReceived->setText(QStringLiteral("Registers Rx: ") + number(r[Idx_RegistersRx]));
    c.UCRxPending->setText(QStringLiteral("Queue: ") + number(r[Idx_ReceiveQueue]));
    c.UCOldestPar->setText(QStringLiteral("Oldest Partner: ") + number(r[Idx_OldestPartner]));
}

// ---- test areas ----

TForm1::TestAreaSettings TForm1::testAreaSettings(int area) const {
    struct Edits {
        const QLineEdit *port, *first, *quantity;
    };
    const Edits areas[Hub::UCAreaCount] = {{Edit32, Edit31, Edit35}, {Edit34, Edit33, Edit36}};
    const Edits &edits = areas[area];

    using namespace Hub;
    TestAreaSettings settings;
    settings.port = Useful->Limit(1, PortCount, StrToIntDef(edits.port->text(), TestAreaDefaultPort), 1);
    settings.first = Useful->Limit(Addr_UCAreaFirst + 1, Addr_UCAreaLast + 1,
                                   StrToIntDef(edits.first->text(), TestAreaDefaultFirst), 1);
    settings.quantity =
        Useful->Limit(1, Qty_UCAreaMax, StrToIntDef(edits.quantity->text(), TestAreaDefaultQuantity), 1);
    return settings;
}

void TForm1::readTestAreas() {
    for (int a = 0; a < Hub::UCAreaCount; ++a) {
        const TestAreaSettings area = testAreaSettings(a);
        // Start and quantity are clamped apart, so a read may reach past the last first register.
        UCAddress[a] = static_cast<short>(area.first - 1);
        fireRead(static_cast<short>(Hub::Handle_UCArea + a), Hub::UnitPort(area.port), UCAddress[a],
                 static_cast<short>(area.quantity));
    }
}

QTableWidget *TForm1::testAreaGrid(int area) const {
    return area == 0 ? UCDataAreaGrid1 : UCDataAreaGrid2;
}

void TForm1::DecodeUserControlArea(int area) {
    // The control holds exactly the registers of the reply, so a read of fewer than the shown rows leaves
    // the rest of the values empty rather than showing an earlier read there; every row still names its
    // register.
    const auto handle = static_cast<short>(Hub::Handle_UCArea + area);
    QVector<short> values;
    const int held = std::min(Mbaxp1->RegisterCount(handle), TestAreaShownRows);
    for (short i = 0; i < held; ++i)
        values.append(Mbaxp1->Register(handle, i));

    QTableWidget *grid = testAreaGrid(area);
    for (int i = 0; i < TestAreaShownRows; ++i) {
        SetGridCell(grid, 0, i + 1, QString::number(UCAddress[area] + i + 1));
        SetGridCell(grid, 1, i + 1, i < values.size() ? number(values[i]) : QString());
    }
}

void TForm1::fillUserControlGridCaptions() {
    for (QTableWidget *grid : {UCDataAreaGrid1, UCDataAreaGrid2})
        SetGridRow(grid, 0, {QStringLiteral("Register"), QStringLiteral("Value")});
}

void TForm1::Button28Click() {
    openTestAreaWrite(0);
}

void TForm1::Button29Click() {
    openTestAreaWrite(1);
}

void TForm1::openTestAreaWrite(int area) {
    if (!DataWrite)
        return;
    const TestAreaSettings settings = testAreaSettings(area);
    DataWrite->WhereFrom = QStringLiteral("User Control Area %1").arg(area + 1);
    DataWrite->StartAddress = static_cast<short>(settings.first - 1);
    DataWrite->PortNumber = Hub::UnitPort(settings.port);
    DataWrite->Quantity = static_cast<short>(settings.quantity);
    // The values last shown, not a fresh read; a row the grid never fills hands over 0.
    const QTableWidget *grid = testAreaGrid(area);
    for (int i = 0; i < TestAreaHandedOver; ++i)
        DataWrite->OriginalData[i] = Hub::LowWord(StrToIntDef(GridCell(grid, 1, i + 1), 0));
    // The dialog shows up to 111 values: those past the area's rows must not be left from another
    // opening (another table, another port), or its "Write" would send them to this area.
    std::fill(std::begin(DataWrite->OriginalData) + TestAreaHandedOver, std::end(DataWrite->OriginalData), 0);
    DataWrite->PopulateGrid();
    Dialogs().ExecModal(DataWrite);
}
