// The "Data" page and its sub-pages: allocations, table exchange, broadcast control and status, user
// control.
#include "MainFormCode.h"

#include "FormWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

void TForm1::buildDataPage() {
    auto *column = new QVBoxLayout(TSAllocations);
    column->setContentsMargins(0, 0, 0, 0);
    PageControl2 = new QTabWidget(TSAllocations);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    TabSheet2 = AddPage(PageControl2, QStringLiteral("TabSheet2"), QStringLiteral("Allocations"));
    TableExchange = AddPage(PageControl2, QStringLiteral("TableExchange"), QStringLiteral("TableExchange"));
    BroadCastControls =
        AddPage(PageControl2, QStringLiteral("BroadCastControls"), QStringLiteral("Contol && Status"));
    UserControl = AddPage(PageControl2, QStringLiteral("UserControl"), QStringLiteral("User Control"));
    TabSheet3 = AddPage(PageControl2, QStringLiteral("TabSheet3"), QStringLiteral("Useful"));
    column->addWidget(PageControl2);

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

    // User control: the two test areas (first register, port, quantity).
    auto *userGrid = new QGridLayout(UserControl);
    struct Area {
        QLineEdit **first, **port, **quantity;
        const char *firstName, *portName, *quantityName;
        const char *firstText;
    };
    const Area areas[] = {{&Edit31, &Edit32, &Edit35, "Edit31", "Edit32", "Edit35", "2000"},
                          {&Edit33, &Edit34, &Edit36, "Edit33", "Edit34", "Edit36", "3000"}};
    int row = 0;
    for (const Area &area : areas) {
        auto *group = MakeGroup(UserControl, QStringLiteral("GroupBoxUCArea%1").arg(row + 1),
                                QStringLiteral("Test Area %1").arg(row + 1));
        auto *groupGrid = new QGridLayout(group);
        *area.first =
            MakeEdit(group, QString::fromLatin1(area.firstName), QString::fromLatin1(area.firstText), 60);
        *area.port = MakeEdit(group, QString::fromLatin1(area.portName), QStringLiteral("1"), 30);
        (*area.port)->setMaxLength(1);
        *area.quantity = MakeEdit(group, QString::fromLatin1(area.quantityName), QStringLiteral("100"), 60);
        groupGrid->addWidget(new QLabel(QStringLiteral("First Register"), group), 0, 0);
        groupGrid->addWidget(*area.first, 0, 1);
        groupGrid->addWidget(new QLabel(QStringLiteral("Port"), group), 1, 0);
        groupGrid->addWidget(*area.port, 1, 1);
        groupGrid->addWidget(new QLabel(QStringLiteral("Quantity"), group), 2, 0);
        groupGrid->addWidget(*area.quantity, 2, 1);
        userGrid->addWidget(group, 0, row++, Qt::AlignTop);
    }
}
