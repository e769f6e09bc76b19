// "Data" page, sub-page "TableExchange": the table lists, their quantities and status lines.
#include "MainFormCode.h"

#include "FormWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

void TForm1::buildTableExchangePage() {
    // Table exchange: per port a transmit and a receive table list, the read quantity and the status.
    auto *exchangeGrid = new QGridLayout(TableExchange);
    QListWidget **txLists[] = {&TabExTxP1, &TabExTxP2, &TabExTxP3, &TabExTxP4};
    QListWidget **rxLists[] = {&TabExRxP1, &TabExRxP2, &TabExRxP3, &TabExRxP4};
    QLabel **txStatus[] = {&TabExCommessageTxP1, &TabExCommessageTxP2, &TabExCommessageTxP3,
                           &TabExCommessageTxP4};
    QLabel **rxStatus[] = {&TabExCommessageRxP1, &TabExCommessageRxP2, &TabExCommessageRxP3,
                           &TabExCommessageRxP4};
    QLineEdit **quantities[] = {&Edit27, &Edit28, &Edit29, &Edit30};
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int i = port - 1;
        auto *group = MakeGroup(TableExchange, QStringLiteral("GroupBoxTEx%1").arg(port),
                                QStringLiteral("Port %1").arg(port));
        auto *groupGrid = new QGridLayout(group);
        *txLists[i] = new QListWidget(group);
        (*txLists[i])->setObjectName(QStringLiteral("TabExTxP%1").arg(port));
        *rxLists[i] = new QListWidget(group);
        (*rxLists[i])->setObjectName(QStringLiteral("TabExRxP%1").arg(port));
        *txStatus[i] = MakeLabel(group, QStringLiteral("TabExCommessageTxP%1").arg(port),
                                 QStringLiteral("Communications Status"));
        *rxStatus[i] = MakeLabel(group, QStringLiteral("TabExCommessageRxP%1").arg(port),
                                 QStringLiteral("Communications Status"));
        *quantities[i] = MakeEdit(group, QStringLiteral("Edit%1").arg(27 + i), QStringLiteral("0"), 50);
        groupGrid->addWidget(new QLabel(QStringLiteral("Transmit"), group), 0, 0);
        groupGrid->addWidget(new QLabel(QStringLiteral("Receive"), group), 0, 1);
        groupGrid->addWidget(*txLists[i], 1, 0);
        groupGrid->addWidget(*rxLists[i], 1, 1);
        groupGrid->addWidget(*txStatus[i], 2, 0);
        groupGrid->addWidget(*rxStatus[i], 2, 1);
        groupGrid->addWidget(new QLabel(QStringLiteral("Quantity"), group), 3, 0);
        groupGrid->addWidget(*quantities[i], 3, 1);
        exchangeGrid->addWidget(group, 0, i);
    }
}
