// Table exchange: the item lists of the transmit and receive tables, their reads and decoders.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "Utilities1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {
// A table-exchange quantity that is not a number reads one register.
constexpr int TableExchangeDefaultQuantity = 1;
} // namespace

void TForm1::FillTableExchangeLists() {}

void TForm1::readTableExchange() {
    const QListWidget *const transmitLists[Hub::PortCount] = {TabExTxP1, TabExTxP2, TabExTxP3, TabExTxP4};
    const QListWidget *const receiveLists[Hub::PortCount] = {TabExRxP1, TabExRxP2, TabExRxP3, TabExRxP4};
    const QLineEdit *const quantityEdits[Hub::PortCount] = {Edit27, Edit28, Edit29, Edit30};

    using namespace Hub;
    for (int port = 1; port <= PortCount; ++port) {
        const int i = port - 1;
        const int requested = StrToIntDef(quantityEdits[i]->text(), TableExchangeDefaultQuantity);
        const int transmitTable = ChosenRow(transmitLists[i]);
        if (transmitTable >= 0) {
            TExAddress[i] = static_cast<short>(Addr_TExTx + transmitTable);
            const auto quantity = static_cast<short>(Useful->Limit(1, Qty_TExTxMax, requested, 1));
            fireRead(PortHandle(Handle_TExTx, port), UnitPort(port), TExAddress[i], quantity);
            showTableExchangeRead(port, true, transmitTable, quantity);
        }
        const int receiveTable = ChosenRow(receiveLists[i]);
        if (receiveTable >= 0) {
            TExAddress[PortCount + i] = static_cast<short>(Addr_TExRx + receiveTable);
            const auto quantity = static_cast<short>(Useful->Limit(1, Qty_TExRxMax, requested, 1));
            fireRead(PortHandle(Handle_TExRx, port), UnitPort(port), TExAddress[PortCount + i], quantity);
            showTableExchangeRead(port, false, receiveTable, quantity);
        }
    }
}

void TForm1::showTableExchangeRead(int, bool, int, short) {}
void TForm1::DecodeTableExchangeTx(int) {}
void TForm1::DecodeTableExchangeRx(int) {}
