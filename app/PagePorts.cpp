// The four port pages: the settings of one serial port with the hub's configuration-error flags on the
// left, its link statistics and activity on the right. One builder serves the four ports.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "RadioGroup.h"
#include "TextGrid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The channel types in the order of their register values. Only port 3 runs Modbus RTU at 57.6k.
const QStringList ChannelTypeItems = {
    QStringLiteral("Not in use"),      QStringLiteral("HDLC 48k NRZI"),    QStringLiteral("HDLC 48k FM0"),
    QStringLiteral("HDLC 48k FM1"),    QStringLiteral("HDLC 180k NRZI"),   QStringLiteral("HDLC 180k FM0"),
    QStringLiteral("HDLC 180k FM1"),   QStringLiteral("ESP 1.2k"),         QStringLiteral("ESP 2.4k"),
    QStringLiteral("ESP 4.8k"),        QStringLiteral("ESP 9.6k"),         QStringLiteral("ESP 19.2k"),
    QStringLiteral("Modbus RTU 1.2k"), QStringLiteral("Modbus RTU 2.4k"),  QStringLiteral("Modbus RTU 4.8k"),
    QStringLiteral("Modbus RTU 9.6k"), QStringLiteral("Modbus RTU 19.2k"), QStringLiteral("Modbus RTU 38.4k"),
};
const QString ChannelType57k6 = QStringLiteral("Modbus RTU 57.6k");
constexpr int ChannelTypePort57k6 = 3;
// Ports 2 and 4 have no 180k HDLC: those three items are hidden there.
constexpr int First180kItem = 4;
constexpr int Last180kItem = 6;

// Item n stands for interface mode n - 4.
const QStringList InterfaceModeItems = {
    QStringLiteral("Master (allowing Trib address 0)"),
    QStringLiteral("HDLC or ESP Multi slave table exchange"),
    QStringLiteral("ESP Table Exchange user control"),
    QStringLiteral("HDLC or ESP Table exchange mode free"),
    QStringLiteral("HDLC or ESP user control mode"),
    QStringLiteral("HDLC Broadcast without response"),
    QStringLiteral("HDLC Broadcast with response"),
    QStringLiteral("HDLC User control mode"),
};

const QStringList QueueModeItems = {QStringLiteral("Queue"), QStringLiteral("Overwrite")};
const QStringList PLCTimeoutItems = {QStringLiteral("Keep running"), QStringLiteral("Data invalidate")};

// The configuration-error flags by bit; each name follows "P<n>".
struct ConfigErrorBox {
    const char *name;
    const char *caption;
};
const ConfigErrorBox ConfigErrorBoxes[TForm1::ConfigErrorCount] = {
    {"InvalidPort", "Invalid Port Number"},
    {"InvalidPortAddress", "Invalid Port Address"},
    {"InvalidPartnersAmount", "Invalid Partners Amount"},
    {"InvalidType", "Invalid Type"},
    {"180KRestriction", "180k Restriction"},
    {"InvalidInterface", "Invalid Interface Mode"},
    {"48kRestriction", "48k Restriction"},
};

// The names the pages have always had: they differ from port to port.
struct PortPageNames {
    int settingsGroup;
    const char *settingsCaption;
    int linkGroup;
    const char *clearStats;
    const char *clearActivity;
};
const PortPageNames PageNames[Hub::PortCount] = {
    {2, "Connector 1 Parameters", 6, "ClearStatsP1", "ClearActivityP1"},
    {3, "Connector 2 Parameters", 8, "Button17", "Button18"},
    {4, "Connector 1 Parameters", 9, "Button19", "Button20"},
    {5, "Connector 1 Parameters", 10, "Button21", "Button22"},
};

constexpr int StatsRows = 31;    // the header and 30 counters
constexpr int ActivityRows = 33; // the header, the primary and addresses 1 to 31
constexpr int CaptionColumnWidth = 150;
constexpr int ValueColumnWidth = 123;
constexpr int GridRowHeight = 19;
constexpr int CellPadding = 8;      // room either side of a caption, as the style draws cells
constexpr int GridMinimumRows = 12; // a grid never shrinks below this many rows on a low screen
const QColor Silver(192, 192, 192);

TRadioGroup *portGroup(QWidget *parent, const QString &name, const QString &caption, const QStringList &items,
                       int unit) {
    auto *group = new TRadioGroup(caption, items, parent);
    group->setObjectName(name);
    SetTag(group, unit);
    return group;
}

// A two-column grid of captions and values that the user only reads, short enough for its caption row
// to scroll with it.
QTableWidget *makeGrid(QWidget *parent, const QString &name, int rows) {
    QTableWidget *grid =
        MakeTextGrid(parent, name, 2, rows, GridRowHeight, CaptionRow::Scrolls, GridUse::Display);
    grid->setColumnWidth(0, CaptionColumnWidth);
    grid->setColumnWidth(1, ValueColumnWidth);
    // The rows keep their height where a large font would ask for more: the floor goes down first, or
    // the height would be raised to it.
    grid->verticalHeader()->setMinimumSectionSize(GridRowHeight);
    grid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    return grid;
}

// Sizes a grid once its captions are in: the caption column grows where the font needs more room, and
// the grid keeps room for its scroll bar, so that a page lower than the grid never hides the values.
void fitGrid(QTableWidget *grid) {
    int captionWidth = CaptionColumnWidth;
    for (int row = 0; row < grid->rowCount(); ++row)
        captionWidth = qMax(captionWidth, grid->fontMetrics().horizontalAdvance(GridCell(grid, 0, row)) +
                                              2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                                              CellPadding);
    grid->setColumnWidth(0, captionWidth);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int frame = 2 * grid->frameWidth();
    grid->setFixedWidth(captionWidth + ValueColumnWidth + frame +
                        grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid));
    grid->setMinimumHeight(qMin(grid->rowCount(), GridMinimumRows) * GridRowHeight + frame);
}
} // namespace

void TForm1::buildPortPage(int port, QWidget *page) {
    PortPageControls &c = PortPages[port - 1];
    const PortPageNames &names = PageNames[port - 1];
    const int unit = Hub::UnitPort(port);
    const auto named = [port](const char *suffix) {
        return QStringLiteral("P%1").arg(port) + QLatin1String(suffix);
    };

    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);

    // ---- settings ----
    c.Settings = MakeGroup(page, QStringLiteral("GroupBox%1").arg(names.settingsGroup),
                           QString::fromLatin1(names.settingsCaption));
    auto *settings = new QGridLayout(c.Settings);
    settings->setHorizontalSpacing(12);
    settings->setVerticalSpacing(8);

    c.PortNumber = MakeEdit(c.Settings, QStringLiteral("ZDL%1Port").arg(port), QStringLiteral("1"), 60);
    c.PortNumber->setReadOnly(true);
    SetReadOnlyBackground(c.PortNumber, Silver);
    // Tagged with the register's address itself, as the form has always had it; nothing writes it.
    SetTag(c.PortNumber, Hub::Addr_PortSettings);
    c.Address = MakeEdit(c.Settings, named("Address"), QStringLiteral("1"), 60);
    c.Partners = MakeEdit(c.Settings, named("Partners"), QStringLiteral("1"), 60);
    SetTag(c.Address, unit);
    SetTag(c.Partners, unit);
    auto *edits = new QGridLayout;
    edits->setHorizontalSpacing(16);
    const QString editCaptions[] = {QStringLiteral("Port Number:"), QStringLiteral("Port Address:"),
                                    QStringLiteral("Link Partners:")};
    QLineEdit *const editRow[] = {c.PortNumber, c.Address, c.Partners};
    for (int i = 0; i < 3; ++i) {
        edits->addWidget(CaptionFor(editRow[i], editCaptions[i]), 0, i);
        edits->addWidget(editRow[i], 1, i);
    }
    edits->setColumnStretch(3, 1);
    settings->addLayout(edits, 0, 0, 1, 2);

    QStringList channelTypes = ChannelTypeItems;
    if (port == ChannelTypePort57k6)
        channelTypes.append(ChannelType57k6);
    c.ChannelType =
        portGroup(c.Settings, named("ChannelType"), QStringLiteral("Channel Type"), channelTypes, unit);
    if (port % 2 == 0) {
        // The items keep their room, so the list reads the same on every page with a gap where 180k is.
        for (int item = First180kItem; item <= Last180kItem; ++item) {
            QRadioButton *button = c.ChannelType->Button(item);
            QSizePolicy policy = button->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            button->setSizePolicy(policy);
            button->hide();
        }
    }
    c.InterfaceMode = portGroup(c.Settings, named("InterfaceMode"), QStringLiteral("Interface Mode"),
                                InterfaceModeItems, unit);
    c.PLCTimeoutAction = portGroup(c.Settings, named("PLCTimeoutAction"),
                                   QStringLiteral("PLC Timeout Action"), PLCTimeoutItems, unit);
    c.TransmitMode =
        portGroup(c.Settings, named("TransmitMode"), QStringLiteral("Transmit Mode"), QueueModeItems, unit);
    c.ReceiveMode =
        portGroup(c.Settings, named("ReceiveMode"), QStringLiteral("Receive Mode"), QueueModeItems, unit);

    auto *modes = new QVBoxLayout;
    modes->setSpacing(8);
    modes->addWidget(c.InterfaceMode);
    modes->addWidget(c.PLCTimeoutAction);
    auto *queues = new QHBoxLayout;
    queues->addWidget(c.TransmitMode);
    queues->addWidget(c.ReceiveMode);
    modes->addLayout(queues);

    // The hub's verdict on the settings above; only the hub sets these flags.
    auto *errors = new QVBoxLayout;
    errors->setSpacing(4);
    for (int bit = 0; bit < ConfigErrorCount; ++bit) {
        QCheckBox *box = MakeCheck(c.Settings, named(ConfigErrorBoxes[bit].name),
                                   QString::fromLatin1(ConfigErrorBoxes[bit].caption));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        c.ConfigErrors[bit] = box;
        errors->addWidget(box);
    }
    modes->addLayout(errors);
    modes->addStretch(1);

    settings->addWidget(c.ChannelType, 1, 0, Qt::AlignTop);
    settings->addLayout(modes, 1, 1);
    settings->setRowStretch(1, 1);
    // Closed until the settings-change lock opens.
    c.Settings->setEnabled(false);
    row->addWidget(c.Settings, 1);

    // ---- link statistics and activity ----
    c.LinkInformation = MakeGroup(page, QStringLiteral("GroupBox%1").arg(names.linkGroup),
                                  QStringLiteral("Link Information"));
    auto *link = new QGridLayout(c.LinkInformation);
    link->setHorizontalSpacing(12);
    c.Stats = makeGrid(c.LinkInformation, named("Stats"), StatsRows);
    c.Activity = makeGrid(c.LinkInformation, named("Activity"), ActivityRows);
    c.Stats->setAccessibleName(QStringLiteral("Port %1 link statistics").arg(port));
    c.Activity->setAccessibleName(QStringLiteral("Port %1 partner activity").arg(port));
    c.ClearStats =
        MakeButton(c.LinkInformation, QString::fromLatin1(names.clearStats), QStringLiteral("Clear Stats"));
    c.ClearActivity = MakeButton(c.LinkInformation, QString::fromLatin1(names.clearActivity),
                                 QStringLiteral("Clear Activity"));
    SetTag(c.ClearStats, unit);
    SetTag(c.ClearActivity, unit);
    link->addWidget(c.Stats, 0, 0);
    link->addWidget(c.Activity, 0, 1);
    link->addWidget(c.ClearStats, 1, 0, Qt::AlignLeft);
    link->addWidget(c.ClearActivity, 1, 1, Qt::AlignLeft);
    link->setRowStretch(0, 1);
    row->addWidget(c.LinkInformation);

    // ---- writers ----
    connect(c.Address, &QLineEdit::textChanged, this,
            [this, s = c.Address] { Guarded(&TForm1::P1AddressChange, s); });
    connect(c.Partners, &QLineEdit::textChanged, this,
            [this, s = c.Partners] { Guarded(&TForm1::P1PartnersChange, s); });
    connect(c.ChannelType, &TRadioGroup::Click, this,
            [this, s = c.ChannelType] { Guarded(&TForm1::P1ChannelTypeClick, s); });
    connect(c.TransmitMode, &TRadioGroup::Click, this,
            [this, s = c.TransmitMode] { Guarded(&TForm1::P1TransmitModeClick, s); });
    connect(c.ReceiveMode, &TRadioGroup::Click, this,
            [this, s = c.ReceiveMode] { Guarded(&TForm1::P1ReceiveModeClick, s); });
    connect(c.InterfaceMode, &TRadioGroup::Click, this,
            [this, s = c.InterfaceMode] { Guarded(&TForm1::P1InterfaceModeClick, s); });
    connect(c.PLCTimeoutAction, &TRadioGroup::Click, this,
            [this, s = c.PLCTimeoutAction] { Guarded(&TForm1::P1PLCTimeoutActionClick, s); });
    connect(c.ClearStats, &QPushButton::clicked, this,
            [this, s = c.ClearStats] { Guarded(&TForm1::ClearStatsP1Click, s); });
    connect(c.ClearActivity, &QPushButton::clicked, this,
            [this, s = c.ClearActivity] { Guarded(&TForm1::ClearActivityP1Click, s); });
}

void TForm1::fillPortGridCaptions() {
    static const char *const statsCaptions[StatsRows - 1] = {
        "Frames Sent",
        "Frames Acknowledged",
        "Messages Acknowledged",
        "Acks Sent",
        "Frames Received",
        "Frames Processed",
        "Nak Replies",
        "Last Nak Reply Partner",
        "CRC Errors",
        "Last CRC Partner",
        "Timeouts",
        "Last Timeout Partner",
        "Receives Aborted",
        "Last Receive Abort Partner",
        "Sequence Fail",
        "Last Sequence Fail Partner",
        "Receive Queue Full",
        "Last Queue full Partner",
        "Re Transmissions",
        "Last Re Transmit Partner",
        "Re Connections",
        "Last Re connect Partner",
        "Resource failures",
        "Under runs",
        "Over runs",
        "Over flows",
        "TxTimeouts",
        "Last Partner Tx Timeout",
        "ENQ",
        "Last Partner ENQ",
    };
    for (const PortPageControls &c : PortPages) {
        SetGridRow(c.Stats, 0, {QStringLiteral("Item"), QStringLiteral("Value")});
        for (int row = 1; row < StatsRows; ++row)
            SetGridCell(c.Stats, 0, row, QString::fromLatin1(statsCaptions[row - 1]));
        SetGridRow(c.Activity, 0, {QStringLiteral("Partner"), QStringLiteral("Activity")});
        SetGridCell(c.Activity, 0, 1, QStringLiteral("Primary"));
        for (int row = 2; row < ActivityRows; ++row)
            SetGridCell(c.Activity, 0, row, QStringLiteral("Address: ") + QString::number(row - 1));
        fitGrid(c.Stats);
        fitGrid(c.Activity);
    }
}
