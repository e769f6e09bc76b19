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

    buildAllocationsPage();
    buildTableExchangePage();
    buildBroadcastPage();
    buildUserControlPage();
}
