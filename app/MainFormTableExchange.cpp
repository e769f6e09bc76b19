// Table exchange: the item lists of the transmit and receive tables, their reads and decoders, and the
// "Write Array" openers of the register-write dialog.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "TextGrid.h"
#include "Utilities1.h"
#include "WriteData.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace {
// A table-exchange quantity that is not a number reads one register.
constexpr int TableExchangeDefaultQuantity = 1;
// Item 1 of a port's interface-mode group puts the port into multi-slave table exchange.
constexpr int MultiSlaveMode = 1;
// The register numbers the user knows the tables by.
constexpr int TransmitNumberBase = Hub::Addr_TExTx + 1;
constexpr int ReceiveNumberBase = Hub::Addr_TExRx + 1;
// The dialog offers at most this many registers; its own grid shows fewer.
constexpr int WriteArrayMaxQuantity = 125;
// Every table read fills at most this many element rows; a full receive read also has the table's
// length in the row after them.
constexpr int ExchangeElementRows = Hub::Qty_TExTxMax;

// Grid columns: transmit element labels and values, receive values and element labels.
constexpr int TransmitLabelColumn = 0;
constexpr int TransmitValueColumn = 1;
constexpr int ReceiveValueColumn = 2;
constexpr int ReceiveLabelColumn = 3;
constexpr int LengthRow = Hub::Qty_TExRxMax;

// How many registers the handle's last reply holds, up to `most`, so the grid shows only the registers
// that were asked for.
int replyLength(const TMbaxp &control, short handle, int most) {
    return std::min(control.RegisterCount(handle), most);
}

// Fills one side of a port's grid from the reply on `handle`: the first `count` element rows show the
// reply's registers with their "[i]" labels and the rows below them are empty; the first label also
// names the register the table starts at.
void showExchangedRegisters(const TMbaxp &control, short handle, int count, QTableWidget *grid,
                            int valueColumn, int labelColumn, short address) {
    for (int i = 0; i < ExchangeElementRows; ++i) {
        const bool held = i < count;
        SetGridCell(grid, valueColumn, i + 1,
                    held ? QString::number(control.Register(handle, static_cast<short>(i))) : QString());
        SetGridCell(grid, labelColumn, i + 1, held ? QStringLiteral("[%1]").arg(i) : QString());
    }
    SetGridCell(grid, labelColumn, 1, QString::number(address + 1) + QStringLiteral("[0]"));
}

void showDataReceived(QLabel *status) {
    SetFontColor(status, Colors::Black);
    status->setText(QStringLiteral("Data Received"));
}
} // namespace

QStringList TForm1::TableExchangeItems(bool transmit, int interfaceMode) {
    const bool multiSlave = interfaceMode == MultiSlaveMode;
    QStringList items;
    if (transmit)
        items << (multiSlave ? QStringLiteral("4000 Reply from: Multi Slave Index: 0")
                             : QStringLiteral("4000 Broadcast/To Primary/To Secondary 0"));
    else
        items << (multiSlave ? QStringLiteral("4100 Data to: Multi Slave Index: 0")
                             : QStringLiteral("4100 From Primary/Secondary 0"));
    const QString text = transmit ? (multiSlave ? QStringLiteral(" Reply from: Multi Slave Index: ")
                                                : QStringLiteral(" Registers to Secondary: "))
                                  : (multiSlave ? QStringLiteral(" Data to: Multi Slave Index: ")
                                                : QStringLiteral(" From Secondary: "));
    const int base = transmit ? TransmitNumberBase : ReceiveNumberBase;
    for (int i = 1; i < Hub::TableExchangeTables; ++i)
        items << QString::number(base + i) + text + QString::number(i);
    return items;
}

QComboBox *TForm1::transmitChoice(int port) const {
    QComboBox *const choices[Hub::PortCount] = {TabExTxP1, TabExTxP2, TabExTxP3, TabExTxP4};
    return choices[port - 1];
}

QComboBox *TForm1::receiveChoice(int port) const {
    QComboBox *const choices[Hub::PortCount] = {TabExRxP1, TabExRxP2, TabExRxP3, TabExRxP4};
    return choices[port - 1];
}

QLineEdit *TForm1::quantityEdit(int port) const {
    QLineEdit *const edits[Hub::PortCount] = {Edit27, Edit28, Edit29, Edit30};
    return edits[port - 1];
}

QTableWidget *TForm1::exchangeGrid(int port) const {
    QTableWidget *const grids[Hub::PortCount] = {StringGridTExTxP1, StringGridTExTxP2, StringGridTExTxP3,
                                                 StringGridTExTxP4};
    return grids[port - 1];
}

QLabel *TForm1::exchangeStatus(int port, bool transmit) const {
    QLabel *const transmitStatus[Hub::PortCount] = {TabExCommessageTxP1, TabExCommessageTxP2,
                                                    TabExCommessageTxP3, TabExCommessageTxP4};
    QLabel *const receiveStatus[Hub::PortCount] = {TabExCommessageRxP1, TabExCommessageRxP2,
                                                   TabExCommessageRxP3, TabExCommessageRxP4};
    return transmit ? transmitStatus[port - 1] : receiveStatus[port - 1];
}

void TForm1::FillTableExchangeLists() {
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int mode = InterfaceModeIndex(port);
        for (bool transmit : {true, false}) {
            QComboBox *choice = transmit ? transmitChoice(port) : receiveChoice(port);
            choice->clear();
            choice->addItems(TableExchangeItems(transmit, mode));
            // A list that gets items chooses its first; after a rebuild no table is chosen.
            choice->setCurrentIndex(-1);
        }
    }
}

void TForm1::readTableExchange() {
    using namespace Hub;
    for (int port = 1; port <= PortCount; ++port) {
        const int portIndex = port - 1;
        const int requested = StrToIntDef(quantityEdit(port)->text(), TableExchangeDefaultQuantity);
        const int transmitTable = transmitChoice(port)->currentIndex();
        if (transmitTable >= 0) {
            TExAddress[portIndex] = static_cast<short>(Addr_TExTx + transmitTable);
            const auto quantity = static_cast<short>(Useful->Limit(1, Qty_TExTxMax, requested, 1));
            fireRead(PortHandle(Handle_TExTx, port), UnitPort(port), TExAddress[portIndex], quantity);
            showTableExchangeRead(port, true, transmitTable, quantity);
        }
        const int receiveTable = receiveChoice(port)->currentIndex();
        if (receiveTable >= 0) {
            TExAddress[PortCount + portIndex] = static_cast<short>(Addr_TExRx + receiveTable);
            const auto quantity = static_cast<short>(Useful->Limit(1, Qty_TExRxMax, requested, 1));
            fireRead(PortHandle(Handle_TExRx, port), UnitPort(port), TExAddress[PortCount + portIndex],
                     quantity);
            showTableExchangeRead(port, false, receiveTable, quantity);
        }
    }
}

void TForm1::showTableExchangeRead(int port, bool transmit, int table, short quantity) {
    QLabel *const transmitContent[Hub::PortCount] = {Label24, Label74, Label77, Label80};
    QLabel *const receiveContent[Hub::PortCount] = {Label103, Label104, Label105, Label106};
    QLabel *const label = transmit ? transmitContent[port - 1] : receiveContent[port - 1];
    const int base = transmit ? TransmitNumberBase : ReceiveNumberBase;
    label->setText(QString::number(base + table) + QStringLiteral(" : ") + QString::number(quantity));
}

void TForm1::DecodeTableExchangeTx(int portIndex) {
    const int port = portIndex + 1;
    const short handle = Hub::PortHandle(Hub::Handle_TExTx, port);
    QTableWidget *const grid = exchangeGrid(port);
    const int count = replyLength(*Mbaxp1, handle, ExchangeElementRows);
    showExchangedRegisters(*Mbaxp1, handle, count, grid, TransmitValueColumn, TransmitLabelColumn,
                           TExAddress[portIndex]);
    showDataReceived(exchangeStatus(port, true));
}

void TForm1::DecodeTableExchangeRx(int portIndex) {
    const int port = portIndex + 1;
    const short handle = Hub::PortHandle(Hub::Handle_TExRx, port);
    QTableWidget *const grid = exchangeGrid(port);
    const int count = replyLength(*Mbaxp1, handle, Hub::Qty_TExRxMax);
    showExchangedRegisters(*Mbaxp1, handle, count, grid, ReceiveValueColumn, ReceiveLabelColumn,
                           TExAddress[Hub::PortCount + portIndex]);
    const bool withLength = count > ExchangeElementRows;
    SetGridCell(grid, ReceiveValueColumn, LengthRow,
                withLength ? QString::number(Mbaxp1->Register(handle, ExchangeElementRows)) : QString());
    SetGridCell(grid, ReceiveLabelColumn, LengthRow, withLength ? QStringLiteral("Length") : QString());
    showDataReceived(exchangeStatus(port, false));
}

void TForm1::TabExTxChange(int port) {
    QPushButton *const writeArrays[Hub::PortCount] = {Button16, Button9, Button10, Button11};
    writeArrays[port - 1]->setEnabled(transmitChoice(port)->currentIndex() >= 0);
}

void TForm1::Button16Click() {
    openWriteArray(1);
}
void TForm1::Button9Click() {
    openWriteArray(2);
}
void TForm1::Button10Click() {
    openWriteArray(3);
}
void TForm1::Button11Click() {
    openWriteArray(4);
}

void TForm1::openWriteArray(int port) {
    const int table = transmitChoice(port)->currentIndex();
    if (table < 0 || !DataWrite)
        return;
    const int requested = StrToIntDef(quantityEdit(port)->text(), TableExchangeDefaultQuantity);
    const int quantity = Useful->Limit(1, WriteArrayMaxQuantity, requested, 1);

    DataWrite->WhereFrom = QStringLiteral("Table Exchange");
    DataWrite->StartAddress = static_cast<short>(Hub::Addr_TExTx + table);
    DataWrite->PortNumber = Hub::UnitPort(port);
    DataWrite->Quantity = static_cast<short>(quantity);
    QTableWidget *const grid = exchangeGrid(port);
    for (int i = 0; i < std::min(quantity, TDataWrite::OriginalDataSize); ++i)
        DataWrite->OriginalData[i] =
            static_cast<short>(StrToIntDef(GridCell(grid, TransmitValueColumn, i + 1), 0));
    DataWrite->PopulateGrid();
    Dialogs().ExecModal(DataWrite);
}
