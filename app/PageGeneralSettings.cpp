// The "General Settings" page: hub clock, network settings, client-access ranges, port transmission
// control and LED test.
#include "MainFormCode.h"

#include "ControlEvents.h"
#include "FormWidgets.h"
#include "HubMap.h"
#include "RadioGroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int OctetWidth = 34;
constexpr int NumberWidth = 48;

// The hub's own address as the form proposes it; the first reply replaces it.
const QString DefaultOctets[4] = {QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("1"),
                                  QStringLiteral("4")};

const QStringList LinkControlItems = {
    QStringLiteral("No Transmission"),
    QStringLiteral("Transmissions enabled disabled next power cycle"),
    QStringLiteral("Transmission enabled and auto enabled after power cycle"),
};

const QStringList LEDTestItems = {
    QStringLiteral("Do Not Test"),        QStringLiteral("All six LEDs green"),
    QStringLiteral("All Six LEDs red"),   QStringLiteral("All six LEDs yellow"),
    QStringLiteral("All Six LEDs cycle"),
};

QLineEdit *registerEdit(QWidget *parent, const QString &name, const QString &text, int width, int address) {
    QLineEdit *edit = MakeEdit(parent, name, text, width);
    edit->setAlignment(Qt::AlignRight);
    SetTag(edit, address + 1);
    return edit;
}

// Four octet edits in a row, bound to four consecutive registers from `firstAddress`; the row's caption
// names them.
QHBoxLayout *octetRow(QWidget *parent, QLineEdit *(&edits)[4], const QStringList &names, int firstAddress,
                      const QString &caption) {
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    for (int i = 0; i < 4; ++i) {
        edits[i] = registerEdit(parent, names.at(i), DefaultOctets[i], OctetWidth, firstAddress + i);
        edits[i]->setAccessibleName(OctetName(caption, i + 1));
        row->addWidget(edits[i]);
        if (i < 3)
            row->addWidget(MakeText(parent, QStringLiteral(".")));
    }
    row->addStretch();
    return row;
}
} // namespace

void TForm1::buildGeneralSettingsPage() {
    // Three columns: clock, network settings and LED test; the four port controls; the client access.
    auto *page = new QHBoxLayout(TabSheet1);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(12);
    auto *left = new QVBoxLayout;
    auto *middle = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    for (QVBoxLayout *column : {left, middle, right}) {
        column->setSpacing(10);
        page->addLayout(column);
    }

    // ---- hub clock ----
    auto *clockGroup = MakeGroup(TabSheet1, QStringLiteral("GroupBoxClock"), QStringLiteral("Hub Clock"));
    auto *clockColumn = new QVBoxLayout(clockGroup);
    Label1 = MakeLabel(clockGroup, QStringLiteral("Label1"), QStringLiteral("Time and date"));
    // Not selectable: a selectable label lays its text out as a document, which the clock would pay for
    // every second.
    SetBold(Label1);
    Btn_UpdateTime = MakeButton(clockGroup, QStringLiteral("Btn_UpdateTime"), QStringLiteral("Update"));
    Btn_UpdateTime->setToolTip(QStringLiteral("Set the unit's clock to this PC's date and time"));
    CheckBox3 = MakeCheck(clockGroup, QStringLiteral("CheckBox3"), QStringLiteral("Auto Update Time"));
    CheckBox3->setToolTip(
        QStringLiteral("Send this PC's date and time whenever the unit reports its clock unset"));
    auto *clockRow = new QHBoxLayout;
    clockRow->addWidget(Btn_UpdateTime);
    clockRow->addWidget(CheckBox3);
    clockRow->addStretch();
    clockColumn->addWidget(Label1);
    clockColumn->addLayout(clockRow);
    left->addWidget(clockGroup);
    connect(Btn_UpdateTime, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Btn_UpdateTimeClick); });

    // ---- network settings ----
    auto *GroupBox11 =
        MakeGroup(TabSheet1, QStringLiteral("GroupBox11"), QStringLiteral("IP Address Request"));
    auto *network = new QGridLayout(GroupBox11);
    network->setHorizontalSpacing(10);
    CheckBox1 = MakeCheck(GroupBox11, QStringLiteral("CheckBox1"), QStringLiteral("Use Fixed IP"));
    SetTag(CheckBox1, Hub::Addr_DefineIP + 1);
    network->addWidget(CheckBox1, 0, 0, 1, 2);

    QLineEdit *ip[4], *router[4], *mask[4];
    const QString ipCaption = QStringLiteral("IP Address"), routerCaption = QStringLiteral("Router"),
                  maskCaption = QStringLiteral("Subnet Mask");
    network->addWidget(MakeText(GroupBox11, ipCaption), 1, 0);
    network->addLayout(octetRow(GroupBox11, ip, {"IP1", "IP2", "IP3", "IP4"}, Hub::Addr_IP, ipCaption), 1, 1);
    network->addWidget(MakeText(GroupBox11, routerCaption), 2, 0);
    network->addLayout(octetRow(GroupBox11, router, {"edtRouter1", "edtRouter2", "edtRouter3", "edtRouter4"},
                                Hub::Addr_Router, routerCaption),
                       2, 1);
    network->addWidget(MakeText(GroupBox11, maskCaption), 3, 0);
    network->addLayout(octetRow(GroupBox11, mask, {"edtMask1", "edtMask2", "edtmask3", "edtMask4"},
                                Hub::Addr_Mask, maskCaption),
                       3, 1);
    IP1 = ip[0], IP2 = ip[1], IP3 = ip[2], IP4 = ip[3];
    edtRouter1 = router[0], edtRouter2 = router[1], edtRouter3 = router[2], edtRouter4 = router[3];
    edtMask1 = mask[0], edtMask2 = mask[1], edtmask3 = mask[2], edtMask4 = mask[3];

    IP_Port = registerEdit(GroupBox11, QStringLiteral("IP_Port"), QStringLiteral("502"), NumberWidth,
                           Hub::Addr_IPPort);
    IPTimeout = registerEdit(GroupBox11, QStringLiteral("IPTimeout"), QStringLiteral("1000"), NumberWidth,
                             Hub::Addr_IPTimeout);
    network->addWidget(CaptionFor(IP_Port, QStringLiteral("Modbus TCP/IP Port")), 4, 0);
    network->addWidget(IP_Port, 4, 1, Qt::AlignLeft);
    network->addWidget(CaptionFor(IPTimeout, QStringLiteral("Timeout (ms)")), 5, 0);
    network->addWidget(IPTimeout, 5, 1, Qt::AlignLeft);
    network->setColumnStretch(1, 1);
    // Closed until the settings-change lock opens.
    GroupBox11->setEnabled(false);
    left->addWidget(GroupBox11);

    // ---- LED test ----
    LEDTest = new TRadioGroup(QStringLiteral("LED Test"), LEDTestItems, TabSheet1);
    LEDTest->setObjectName(QStringLiteral("LEDTest"));
    left->addWidget(LEDTest);
    left->addStretch(1);

    // ---- port transmission control ----
    TRadioGroup **linkGroups[Hub::PortCount] = {&Link1Control, &Link2Control, &Link3Control, &Link4Control};
    for (int port = 1; port <= Hub::PortCount; ++port) {
        auto *group =
            new TRadioGroup(QStringLiteral("Port %1 Control").arg(port), LinkControlItems, TabSheet1);
        group->setObjectName(QStringLiteral("Link%1Control").arg(port));
        SetTag(group, Hub::Addr_LinkControl + port);
        group->setEnabled(false);
        *linkGroups[port - 1] = group;
        middle->addWidget(group);
    }
    connectLinkControls();
    middle->addStretch(1);

    // ---- client access ----
    auto *GroupBox7 =
        MakeGroup(TabSheet1, QStringLiteral("GroupBox7"), QStringLiteral("Restrict Client Access"));
    auto *access = new QGridLayout(GroupBox7);
    access->setHorizontalSpacing(16);
    access->setVerticalSpacing(6);
    constexpr int LeftColumnRanges = 10;
    for (int r = 1; r <= Hub::RangeCount; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        QCheckBox *use =
            MakeCheck(GroupBox7, QStringLiteral("UserR%1").arg(r), QStringLiteral("Use Range %1").arg(r));
        UserRBoxes[r - 1] = use;
        row->addWidget(use);
        for (int k = 5 * r - 4; k <= 5 * r; ++k) {
            if (k == 5 * r)
                row->addWidget(MakeText(GroupBox7, QStringLiteral("to:")));
            else if (k > 5 * r - 4)
                row->addWidget(MakeText(GroupBox7, QStringLiteral(".")));
            QLineEdit *edit = registerEdit(GroupBox7, QStringLiteral("Range%1").arg(k), QStringLiteral("192"),
                                           OctetWidth, Hub::Addr_RangeEnable + k);
            RangeEdits[k - 1] = edit;
            row->addWidget(edit);
        }
        row->addStretch();
        const bool leftColumn = r <= LeftColumnRanges;
        access->addLayout(row, leftColumn ? r - 1 : r - 1 - LeftColumnRanges, leftColumn ? 0 : 1);
    }

    // The boxes share one width, so the edits of every row line up.
    int boxWidth = 0;
    for (QCheckBox *use : UserRBoxes)
        boxWidth = qMax(boxWidth, use->sizeHint().width());
    for (QCheckBox *use : UserRBoxes)
        use->setMinimumWidth(boxWidth);

    // A range is its first client address, four octets, and the last octet of its last client address.
    for (int k = 1; k <= Hub::RangeEdits; ++k) {
        const int range = (k + 4) / 5;
        const int place = k - 5 * (range - 1);
        RangeEdits[k - 1]->setAccessibleName(
            place < 5 ? OctetName(QStringLiteral("Range %1 from").arg(range), place)
                      : QStringLiteral("Range %1 to").arg(range));
    }

    auto *enables = new QHBoxLayout;
    Label150 = MakeLabel(GroupBox7, QStringLiteral("Label150"), QStringLiteral("Enables:"));
    // Room for the widest values the hub can report, so the table does not shift when they arrive.
    Label150->setMinimumWidth(
        Label150->fontMetrics().horizontalAdvance(QStringLiteral("Enable bits (40126): 65535 $FFFF")));
    Button42 = MakeButton(GroupBox7, QStringLiteral("Button42"), QStringLiteral("Clear"));
    Button42->setToolTip(QStringLiteral("Disable every range and set all its addresses to 0"));
    enables->addWidget(Label150);
    enables->addStretch();
    enables->addWidget(Button42);
    access->addLayout(enables, 6, 1);

    GroupBox27 = MakeGroup(GroupBox7, QStringLiteral("GroupBox27"), QStringLiteral("Last IP Block"));
    auto *block = new QHBoxLayout(GroupBox27);
    block->setSpacing(2);
    Label161 = MakeLabel(GroupBox27, QStringLiteral("Label161"), QStringLiteral("Blocks: "));
    Label161->setMinimumWidth(Label161->fontMetrics().horizontalAdvance(QStringLiteral("Blocks: -32768")));
    block->addWidget(Label161);
    block->addStretch();
    QLineEdit **blocked[5] = {&InvalidIP1, &InvalidIP2, &InvalidIP3, &InvalidIP4, &InvalidIP5};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            block->addWidget(MakeText(GroupBox27, i == 4 ? QStringLiteral(":") : QStringLiteral(".")));
        *blocked[i] = MakeEdit(GroupBox27, QStringLiteral("InvalidIP%1").arg(i + 1), QStringLiteral("192"),
                               i == 4 ? NumberWidth : OctetWidth);
        (*blocked[i])->setReadOnly(true);
        (*blocked[i])
            ->setAccessibleName(i == 4 ? QStringLiteral("Last blocked client, value after the colon")
                                       : OctetName(QStringLiteral("Last blocked client"), i + 1));
        (*blocked[i])->setAlignment(Qt::AlignRight);
        block->addWidget(*blocked[i]);
    }
    Button43 = MakeButton(GroupBox27, QStringLiteral("Button43"), QStringLiteral("Clear"));
    Button43->setToolTip(
        QStringLiteral("Reset the count of blocked connections and the last blocked client"));
    block->addSpacing(6);
    block->addWidget(Button43);
    access->addWidget(GroupBox27, 7, 1, 3, 1, Qt::AlignTop);
    access->setRowStretch(LeftColumnRanges, 1);
    right->addWidget(GroupBox7);
    right->addStretch(1);
    page->setStretch(0, 1);

    // ---- writers ----
    for (QLineEdit *edit : {IP1, IP2, IP3, IP4, IP_Port, IPTimeout, edtRouter1, edtRouter2, edtRouter3,
                            edtRouter4, edtMask1, edtMask2, edtmask3, edtMask4}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { Guarded(&TForm1::IP1Change, edit); });
        WatchEnterExit(edit, this, nullptr, [this, edit] { Guarded(&TForm1::IP1Exit, edit); });
    }
    // Being in any edit of the table holds back its refill, so a refresh never takes away a value being
    // typed and writes the hub's older value back.
    for (QLineEdit *edit : RangeEdits) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { Guarded(&TForm1::IP1Change, edit); });
        WatchEnterExit(
            edit, this, [this] { Guarded(&TForm1::Range1Enter); }, [this] { Guarded(&TForm1::Range1Exit); });
    }
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { Guarded(&TForm1::CheckBox1Click); });
    for (QCheckBox *use : UserRBoxes)
        connect(use, &QCheckBox::toggled, this, [this] { Guarded(&TForm1::UserR1Click); });
    connect(Button42, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button42Click); });
    connect(Button43, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button43Click); });
    connect(LEDTest, &TRadioGroup::Click, this, [this] { Guarded(&TForm1::LEDTestClick); });
}
