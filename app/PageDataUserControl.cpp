// "Data" page, sub-page "User Control": the send and receive requests of each port and the test areas.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "TextGrid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int PortColumnWidth = 200;
constexpr int SetUpEditWidth = 70;
// The set-up edits hold this until the first status reply fills them; it is not a number, so a write
// before then sends each field's default.
const QString SetUpEditText = QStringLiteral("UCPartnerP1");
const QString StatusText = QStringLiteral("Status");
const QColor ErrorDetailColor{0, 0, 255};
// Grid rows with the header; the poll shows the first 100 of up to 125 registers read.
constexpr int TestAreaGridRows = 130;
constexpr int TestAreaRowHeight = 18;

void digitsOnly(QLineEdit *edit) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

QLineEdit *setUpEdit(QWidget *parent, const QString &name, int registerNumber) {
    QLineEdit *edit = MakeEdit(parent, name, SetUpEditText, SetUpEditWidth);
    digitsOnly(edit);
    SetTag(edit, registerNumber);
    return edit;
}

// An edit with its caption on the left, in the next row of a group's grid.
void addField(QGridLayout *grid, int row, const QString &caption, QLineEdit *edit) {
    grid->addWidget(CaptionFor(edit, caption), row, 0);
    grid->addWidget(edit, row, 1, Qt::AlignLeft);
}

QLabel *statusLine(QGridLayout *grid, int row, QWidget *parent, const QString &name) {
    QLabel *label = MakeLabel(parent, name, StatusText);
    grid->addWidget(label, row, 0, 1, 2);
    return label;
}
} // namespace

void TForm1::buildUserControlPage() {
    auto *pageRow = new QHBoxLayout(UserControl);
    QLabel **portCaptions[] = {&Label133, &Label134, &Label135, &Label136};
    const int firstRegister = Hub::Addr_UserControl + 1;

    for (int port = 1; port <= Hub::PortCount; ++port) {
        UserControlPort &c = UC[port - 1];
        const auto name = [port](const char *stem) {
            return QString::fromLatin1(stem) + QString::number(port);
        };
        auto *column = new QVBoxLayout;

        c.sendGroup =
            MakeGroup(UserControl, name("GroupBoxUCSendP"), QStringLiteral("Port %1 Send").arg(port));
        c.sendGroup->setFixedWidth(PortColumnWidth);
        auto *send = new QGridLayout(c.sendGroup);
        c.UCReady = MakeCheck(c.sendGroup, name("UCReadyP"), QStringLiteral("Ready"));
        c.UCBusy = MakeCheck(c.sendGroup, name("UCBusyP"), QStringLiteral("Send"));
        SetTag(c.UCBusy, port);
        send->addWidget(c.UCReady, 0, 0);
        send->addWidget(c.UCBusy, 0, 1);
        c.UCPartner = setUpEdit(c.sendGroup, name("UCPartnerP"), firstRegister + 1);
        c.UCTxReg = setUpEdit(c.sendGroup, name("UCTxRegP"), firstRegister + 2);
        c.UCLength = setUpEdit(c.sendGroup, name("UCLengthP"), firstRegister + 3);
        c.UCPort = setUpEdit(c.sendGroup, name("UCPortP"), firstRegister + 4);
        addField(send, 1, QStringLiteral("Partner:"), c.UCPartner);
        addField(send, 2, QStringLiteral("Tx Register"), c.UCTxReg);
        addField(send, 3, QStringLiteral("Length"), c.UCLength);
        addField(send, 4, QStringLiteral("Port"), c.UCPort);
        c.UCTxSend = MakeButton(c.sendGroup, name("UCTxSendP"), QStringLiteral("Write"));
        send->addWidget(c.UCTxSend, 5, 1, Qt::AlignLeft);
        c.UCErrorStatus = statusLine(send, 6, c.sendGroup, name("UCErrorStatusP"));
        c.UCDataSent = statusLine(send, 7, c.sendGroup, name("UCDataSentP"));
        c.UCTxPending = statusLine(send, 8, c.sendGroup, name("UCTxPendingP"));
        c.UCWaitingAck = statusLine(send, 9, c.sendGroup, name("UCWaitingAckP"));

        *portCaptions[port - 1] = MakeLabel(UserControl, QStringLiteral("Label%1").arg(133 + port - 1),
                                            QStringLiteral("Port%1").arg(port));
        // The caption names the port's interface mode, which may be longer than the column is wide: it
        // wraps rather than pushing the ports apart.
        (*portCaptions[port - 1])->setFixedWidth(PortColumnWidth);
        (*portCaptions[port - 1])->setWordWrap(true);

        c.receiveGroup =
            MakeGroup(UserControl, name("GroupBoxUCReceiveP"), QStringLiteral("Port %1 Receive").arg(port));
        c.receiveGroup->setFixedWidth(PortColumnWidth);
        auto *receive = new QGridLayout(c.receiveGroup);
        c.UCReadyRec = MakeCheck(c.receiveGroup, name("UCReadyRecP"), QStringLiteral("Ready"));
        c.UCBusyRec = MakeCheck(c.receiveGroup, name("UCBusyRecP"), QStringLiteral("Receive"));
        SetTag(c.UCBusyRec, port);
        receive->addWidget(c.UCReadyRec, 0, 0);
        receive->addWidget(c.UCBusyRec, 0, 1);
        c.UCPartnerRec = setUpEdit(c.receiveGroup, name("UCPartnerRecP"), firstRegister + 11);
        c.UCRxReg = setUpEdit(c.receiveGroup, name("UCRxRegP"), firstRegister + 12);
        c.UCLengthRec = setUpEdit(c.receiveGroup, name("UCLengthRecP"), firstRegister + 13);
        addField(receive, 1, QStringLiteral("Partner:"), c.UCPartnerRec);
        addField(receive, 2, QStringLiteral("Rx Register"), c.UCRxReg);
        addField(receive, 3, QStringLiteral("Length"), c.UCLengthRec);
        c.UCRxSend = MakeButton(c.receiveGroup, name("UCRxSendP"), QStringLiteral("Write"));
        receive->addWidget(c.UCRxSend, 4, 1, Qt::AlignLeft);
        c.UCErrorStatusRec = statusLine(receive, 5, c.receiveGroup, name("UCErrorStatusRecP"));
        c.UCErrorDetailRec = statusLine(receive, 6, c.receiveGroup, name("UCErrorDetailRecP"));
        c.UCErrorDetailRec->setFixedWidth(PortColumnWidth - 20);
        c.UCErrorDetailRec->setWordWrap(false);
        SetFontColor(c.UCErrorDetailRec, ErrorDetailColor);
        c.UCDataReceived = statusLine(receive, 7, c.receiveGroup, name("UCDataReceivedP"));
        c.UCRxPending = statusLine(receive, 8, c.receiveGroup, name("UCRxPendingP"));
        c.UCOldestPar = statusLine(receive, 9, c.receiveGroup, name("UCOldestParP"));

        column->addWidget(c.sendGroup);
        column->addWidget(*portCaptions[port - 1]);
        column->addWidget(c.receiveGroup);
        column->addStretch(1);
        pageRow->addLayout(column);

        connect(c.UCTxSend, &QPushButton::clicked, this,
                [this, port] { Guarded(&TForm1::UCTxSendClick, port); });
        connect(c.UCRxSend, &QPushButton::clicked, this,
                [this, port] { Guarded(&TForm1::UCRxSendClick, port); });
        QCheckBox *busy = c.UCBusy;
        QCheckBox *busyRec = c.UCBusyRec;
        connect(busy, &QCheckBox::toggled, this, [this, busy] { Guarded(&TForm1::UCBusyP1Click, busy); });
        connect(busyRec, &QCheckBox::toggled, this,
                [this, busyRec] { Guarded(&TForm1::UCBusyRecP1Click, busyRec); });
    }

    // The two test areas: title, grid, then first register and port, then quantity and "Write Array".
    struct Area {
        QLabel **title;
        QTableWidget **grid;
        QLineEdit **first, **port, **quantity;
        QPushButton **write;
        int firstEdit, portEdit, quantityEdit, button;
        const char *firstText;
    };
    const Area areas[Hub::UCAreaCount] = {
        {&UCAreaTitle1, &UCDataAreaGrid1, &Edit31, &Edit32, &Edit35, &Button28, 31, 32, 35, 28, "2000"},
        {&UCAreaTitle2, &UCDataAreaGrid2, &Edit33, &Edit34, &Edit36, &Button29, 33, 34, 36, 29, "3000"}};
    Button30 = MakeButton(UserControl, QStringLiteral("Button30"), QStringLiteral("Refresh"));
    for (int a = 0; a < Hub::UCAreaCount; ++a) {
        const Area &area = areas[a];
        const QString number = QString::number(a + 1);
        auto *column = new QVBoxLayout;
        auto *titleRow = new QHBoxLayout;
        *area.title = MakeLabel(UserControl, QStringLiteral("UCAreaTitle") + number,
                                QStringLiteral("Test Area ") + number);
        SetBold(*area.title);
        titleRow->addWidget(*area.title);
        titleRow->addStretch(1);
        // Both titles stand as high as "Refresh" beside the second, so that the two grids start level.
        (*area.title)->setMinimumHeight(Button30->sizeHint().height());
        if (a == Hub::UCAreaCount - 1)
            titleRow->addWidget(Button30);
        column->addLayout(titleRow);

        // The header row's captions come with the other grids' at start-up.
        QTableWidget *grid =
            MakeTextGrid(UserControl, QStringLiteral("UCDataAreaGrid") + number, 2, TestAreaGridRows,
                         TestAreaRowHeight, CaptionRow::Stays, GridUse::Choose);
        grid->setColumnWidth(0, 80);
        grid->setAccessibleName((*area.title)->text());
        grid->horizontalHeader()->setStretchLastSection(true);
        *area.grid = grid;
        column->addWidget(grid, 1);

        *area.first = MakeEdit(UserControl, QStringLiteral("Edit%1").arg(area.firstEdit),
                               QString::fromLatin1(area.firstText), 50);
        *area.port =
            MakeEdit(UserControl, QStringLiteral("Edit%1").arg(area.portEdit), QStringLiteral("1"), 24);
        (*area.port)->setMaxLength(1);
        *area.quantity =
            MakeEdit(UserControl, QStringLiteral("Edit%1").arg(area.quantityEdit), QStringLiteral("100"), 50);
        for (QLineEdit *edit : {*area.first, *area.port, *area.quantity})
            digitsOnly(edit);
        *area.write = MakeButton(UserControl, QStringLiteral("Button%1").arg(area.button),
                                 QStringLiteral("Write Array"));

        auto *fields = new QGridLayout;
        // The two areas' fields share the page: each is named with its area's title as well.
        const QString areaTitle = (*area.title)->text();
        const auto field = [&areaTitle](QLineEdit *edit, const QString &caption) {
            QLabel *label = CaptionFor(edit, caption);
            edit->setAccessibleName(areaTitle + QStringLiteral(", ") + caption);
            return label;
        };
        (*area.write)->setAccessibleName(areaTitle + QStringLiteral(", ") + (*area.write)->text());
        fields->addWidget(field(*area.first, QStringLiteral("Register:")), 0, 0);
        fields->addWidget(*area.first, 0, 1);
        fields->addWidget(field(*area.port, QStringLiteral("Port(1-4):")), 0, 2);
        fields->addWidget(*area.port, 0, 3);
        fields->addWidget(field(*area.quantity, QStringLiteral("Quantity:")), 1, 0);
        fields->addWidget(*area.quantity, 1, 1);
        fields->addWidget(*area.write, 1, 2, 1, 2);
        fields->setColumnStretch(4, 1);
        column->addLayout(fields);
        pageRow->addLayout(column, 1);
    }

    connect(Button28, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button28Click); });
    connect(Button29, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button29Click); });
    connect(Button30, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button30Click); });
    connect(UserControlDataTimer, &QTimer::timeout, this,
            [this] { Guarded(&TForm1::UserControlDataTimerTimer); });
}
