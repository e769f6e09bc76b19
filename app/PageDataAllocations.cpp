// "Data" page, sub-page "Allocations": the allocation grid and the table counts.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "TextGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int AllocationRows = 1 + Hub::Qty_Allocations;
constexpr int AllocationRowHeight = 24;
constexpr int RegisterColumnWidth = 50;
constexpr int PortColumnWidth = 65;
constexpr int SendEditWidth = 80;

// What entry e of a port's allocation table sizes: the user-control and primary entries, then the
// transmit and receive of each secondary.
QString allocationDescription(int entry) {
    static const char *const first[] = {"User Control Send Size", "User Control Receive Size",
                                        "Broadcast to Primary Size", "Receive from Primary Size"};
    if (entry < 4)
        return QString::fromLatin1(first[entry]);
    const int secondary = (entry - 2) / 2;
    return entry % 2 == 0 ? QStringLiteral("Secondary %1 Transmit size").arg(secondary)
                          : QStringLiteral("Secondary %1 Receive size").arg(secondary);
}

// The send controls come and go with the chosen cell; they keep their room so nothing below moves.
void hiddenKeepingRoom(QWidget *control) {
    QSizePolicy policy = control->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    control->setSizePolicy(policy);
    control->setVisible(false);
}
} // namespace

void TForm1::buildAllocationsPage() {
    auto *row = new QHBoxLayout(TabSheet2);

    const QStringList captions = {QStringLiteral("Register"), QStringLiteral("Description"),
                                  QStringLiteral("P1"),       QStringLiteral("P2 + 70"),
                                  QStringLiteral("P3 + 140"), QStringLiteral("P4 + 210")};
    SGAllocationP1 =
        MakeTextGrid(TabSheet2, QStringLiteral("SGAllocationP1"), static_cast<int>(captions.size()),
                     AllocationRows, AllocationRowHeight, CaptionRow::Stays, GridUse::Choose);
    SetGridRow(SGAllocationP1, 0, captions);
    // The description column takes whatever the register and port columns leave.
    QHeaderView *columns = SGAllocationP1->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setSectionResizeMode(1, QHeaderView::Stretch);
    SGAllocationP1->setColumnWidth(0, RegisterColumnWidth);
    for (int col = 2; col < SGAllocationP1->columnCount(); ++col)
        SGAllocationP1->setColumnWidth(col, PortColumnWidth);
    SGAllocationP1->setAccessibleName(QStringLiteral("Allocation tables"));
    row->addWidget(SGAllocationP1, 3);

    auto *side = new QVBoxLayout;
    auto *usage = MakeGroup(TabSheet2, QStringLiteral("GroupBoxTableUsage"),
                            QStringLiteral("Data table usage (including auto allocated tables)"));
    auto *usageColumn = new QVBoxLayout(usage);
    QLabel **used[] = {&Label28, &Label31, &Label32, &Label33};
    const char *usedNames[] = {"Label28", "Label31", "Label32", "Label33"};
    for (int port = 1; port <= Hub::PortCount; ++port) {
        *used[port - 1] = MakeLabel(usage, QString::fromLatin1(usedNames[port - 1]),
                                    QStringLiteral("Tables Used by Port %1:").arg(port));
        usageColumn->addWidget(*used[port - 1]);
    }
    Label36 =
        MakeLabel(usage, QStringLiteral("Label36"), QStringLiteral("Tables available to be allocated:"));
    Label36->setWordWrap(true);
    usageColumn->addWidget(Label36);
    Label148 =
        MakeLabel(usage, QStringLiteral("Label148"),
                  QStringLiteral("If left at 0 the unit can allocate 111 tables, per exchange partner, "
                                 "automatically if required by the requested port functionallity"));
    Label148->setWordWrap(true);
    usageColumn->addWidget(Label148);
    side->addWidget(usage);

    Label65 = MakeLabel(TabSheet2, QStringLiteral("Label65"), QStringLiteral("Data to Send:"));
    Edit26 = MakeEdit(TabSheet2, QStringLiteral("Edit26"), QStringLiteral("0"), SendEditWidth);
    Label65->setBuddy(Edit26);
    Edit26->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit26));
    Button4 = MakeButton(TabSheet2, QStringLiteral("Button4"), QStringLiteral("Send"));
    auto *send = new QHBoxLayout;
    send->addWidget(Label65);
    send->addWidget(Edit26);
    send->addWidget(Button4);
    send->addStretch();
    for (QWidget *control :
         {static_cast<QWidget *>(Label65), static_cast<QWidget *>(Edit26), static_cast<QWidget *>(Button4)})
        hiddenKeepingRoom(control);
    side->addLayout(send);
    side->addStretch();
    row->addLayout(side, 2);

    // Choosing a cell by mouse or by keys chooses the entry; clicking the current cell again brings
    // back the send controls that the last "Send" hid.
    connect(SGAllocationP1, &QTableWidget::currentCellChanged, this,
            [this] { Guarded(&TForm1::SGAllocationP1Click); });
    connect(SGAllocationP1, &QTableWidget::cellClicked, this,
            [this] { Guarded(&TForm1::SGAllocationP1Click); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button4Click); });
}

void TForm1::fillAllocationCaptions() {
    for (int r = 1; r <= Hub::Qty_Allocations; ++r) {
        SetGridCell(SGAllocationP1, 0, r, QString::number(Hub::Addr_Allocations + r));
        SetGridCell(SGAllocationP1, 1, r, allocationDescription(r - 1));
    }
}
