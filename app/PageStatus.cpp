// The status page: the hub's front panel with its LEDs, identity, counters and the unit name.
#include "MainFormCode.h"

#include "ClickableLabel.h"
#include "ControlEvents.h"
#include "FormWidgets.h"
#include "FrontPanel.h"
#include "HubMap.h"
#include "ILLed.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int BannerWidth = 380;
constexpr int BannerHeight = 49;
constexpr int UnitNameLength = Hub::Qty_UnitName;
constexpr int SideFontPixels = 13;

// A warning that comes and goes with a status bit keeps its room, so the lines below it stay put.
void keepRoomWhenHidden(QWidget *control) {
    QSizePolicy policy = control->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    control->setSizePolicy(policy);
    control->setVisible(false);
}

QLabel *valueLabel(QWidget *parent, const QString &name, const QString &text) {
    QLabel *label = MakeLabel(parent, name, text);
    SetBold(label);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

void TForm1::buildStatusPage() {
    auto *row = new QHBoxLayout(TabSheet8);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(10);

    Image2 = new FrontPanel(TabSheet8);
    Image2->setObjectName(QStringLiteral("Image2"));
    struct Lamp {
        TILLed **led;
        const char *name;
        FrontPanel::Lamp place;
        const char *spoken;
    };
    const Lamp lamps[] = {
        {&ILLed2, "ILLed2", FrontPanel::Lamp::Power, "Power LED"},
        {&ILLed3, "ILLed3", FrontPanel::Lamp::Port1, "Port 1 LED"},
        {&ILLed4, "ILLed4", FrontPanel::Lamp::Port2, "Port 2 LED"},
        {&ILLed5, "ILLed5", FrontPanel::Lamp::Port3, "Port 3 LED"},
        {&ILLed6, "ILLed6", FrontPanel::Lamp::Port4, "Port 4 LED"},
        {&Net_LED, "Net_LED", FrontPanel::Lamp::Network, "Network LED"},
    };
    for (const Lamp &lamp : lamps) {
        *lamp.led = new TILLed(Image2);
        (*lamp.led)->setObjectName(QString::fromLatin1(lamp.name));
        (*lamp.led)->setAccessibleName(QString::fromLatin1(lamp.spoken));
        Image2->attach(*lamp.led, lamp.place);
    }
    buildPortDescriptions();
    row->addWidget(Image2, 0, Qt::AlignTop);

    // The column beside the picture reads from arm's length on a site laptop: a size up from the window.
    auto *side = new QWidget(TabSheet8);
    side->setObjectName(QStringLiteral("StatusColumn"));
    QFont sideFont = side->font();
    sideFont.setPixelSize(SideFontPixels);
    side->setFont(sideFont);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    row->addWidget(side, 1);

    // ---- identity and unit name ----
    auto *identity = MakeGroup(side, QStringLiteral("GroupBoxIdentity"), QStringLiteral("Unit"));
    auto *identityGrid = new QGridLayout(identity);
    identityGrid->setHorizontalSpacing(10);
    Label9 = MakeLabel(identity, QStringLiteral("Label9"), QStringLiteral("Version:"));
    Label8 = valueLabel(identity, QStringLiteral("Label8"), QStringLiteral("Version:"));
    Label11 = valueLabel(identity, QStringLiteral("Label11"), QStringLiteral("Check Sum:"));
    Label48 = valueLabel(identity, QStringLiteral("Label48"), QStringLiteral("MAC Address:"));
    identityGrid->addWidget(Label9, 0, 0);
    identityGrid->addWidget(Label8, 0, 1, 1, 3);
    identityGrid->addWidget(
        MakeLabel(identity, QStringLiteral("ChecksumTitle"), QStringLiteral("Check Sum:")), 1, 0);
    identityGrid->addWidget(Label11, 1, 1, 1, 3);
    identityGrid->addWidget(MakeLabel(identity, QStringLiteral("MacTitle"), QStringLiteral("MAC Address:")),
                            2, 0);
    identityGrid->addWidget(Label48, 2, 1, 1, 3);

    // The editor takes any length: the hub keeps the first characters of the name and the next reply
    // shows what it kept.
    Edit15 = MakeEdit(identity, QStringLiteral("Edit15"), QString(), 150);
    Edit15->setToolTip(
        QStringLiteral("The unit's name; the unit keeps its first %1 characters").arg(UnitNameLength));
    // Only a name the user typed or the hub reported is written back at shutdown.
    connect(Edit15, &QLineEdit::textEdited, this, [this] { UnitNameKnown = true; });
    Button38 = MakeButton(identity, QStringLiteral("Button38"), QStringLiteral("Apply"));
    Button25 = MakeButton(identity, QStringLiteral("Button25"), QStringLiteral("Cancel"));
    keepRoomWhenHidden(Button38);
    keepRoomWhenHidden(Button25);
    QLabel *unitNameTitle =
        MakeLabel(identity, QStringLiteral("UnitNameTitle"), QStringLiteral("Unit Name:"));
    unitNameTitle->setBuddy(Edit15);
    identityGrid->addWidget(unitNameTitle, 3, 0);
    identityGrid->addWidget(Edit15, 3, 1);
    identityGrid->addWidget(Button38, 3, 2);
    identityGrid->addWidget(Button25, 3, 3);
    identityGrid->setColumnStretch(1, 1);
    column->addWidget(identity);

    // ---- status flags ----
    auto *status = MakeGroup(side, QStringLiteral("GroupBoxStatus"), QStringLiteral("Status"));
    auto *statusColumn = new QVBoxLayout(status);
    Label44 = MakeLabel(status, QStringLiteral("Label44"), QStringLiteral("Vorelix Status:"));
    Label41 = MakeLabel(status, QStringLiteral("Label41"), QStringLiteral("Ethernet cable: "));
    Label42 = MakeLabel(status, QStringLiteral("Label42"), QStringLiteral("Ethernet timeout"));
    Label179 =
        MakeLabel(status, QStringLiteral("Label179"), QStringLiteral("Flash memory CRC errors present"));
    for (QLabel *warning : {Label42, Label179}) {
        SetFontColor(warning, Colors::Red);
        SetBold(warning);
        keepRoomWhenHidden(warning);
    }
    Button5 = MakeButton(status, QStringLiteral("Button5"), QStringLiteral("Reboot Required"));
    Button5->setToolTip(QStringLiteral("The unit asks for a reboot; click to send the reboot command"));
    keepRoomWhenHidden(Button5);
    statusColumn->addWidget(Label44);
    statusColumn->addWidget(Label41);
    statusColumn->addWidget(Label42);
    statusColumn->addWidget(Label179);
    statusColumn->addWidget(Button5, 0, Qt::AlignLeft);
    column->addWidget(status);

    // ---- counters ----
    auto *counters = MakeGroup(side, QStringLiteral("GroupBoxCounters"), QStringLiteral("Counters"));
    auto *countersColumn = new QVBoxLayout(counters);
    Label49 = MakeLabel(counters, QStringLiteral("Label49"),
                        QStringLiteral("Click on Item to Reset, or use button to reset all"));
    countersColumn->addWidget(Label49);
    struct Counter {
        QLabel **label;
        const char *name;
        const char *caption;
    };
    const Counter counterLabels[] = {
        {&Label12, "Label12", "Number of Transmissions: "}, {&Label13, "Label13", "Number of Receptions: "},
        {&Label14, "Label14", "Number of Tx Errors: "},     {&Label15, "Label15", "Number of Rx Errors: "},
        {&Label16, "Label16", "Number of Timeouts: "},      {&Label17, "Label17", "Power on Counter: "},
        {&Label18, "Label18", "Watchdog Counter: "},        {&Label19, "Label19", "Runtime Errors: "},
    };
    int address = Hub::Addr_Statistics;
    for (const Counter &counter : counterLabels) {
        ClickableLabel *label =
            MakeClickLabel(counters, QString::fromLatin1(counter.name), QString::fromLatin1(counter.caption));
        SetFontColor(label, Colors::Navy);
        SetTag(label, address + 1);
        label->setToolTip(QStringLiteral("Click to Reset to zero"));
        *counter.label = label;
        countersColumn->addWidget(label);
        ++address;
    }
    Label19->setToolTip(
        QStringLiteral("More detail can be found on the Modbus and Related tab. Click to reset."));
    Button8 = MakeButton(counters, QStringLiteral("Button8"), QStringLiteral("Reset All"));
    countersColumn->addWidget(Button8, 0, Qt::AlignLeft);
    column->addWidget(counters);
    column->addStretch(1);

    // ---- banner ----
    Label88 =
        MakeLabel(side, QStringLiteral("Label88"), QStringLiteral("Communications error - check Vorelix"));
    Label88->setFixedSize(BannerWidth, BannerHeight);
    Label88->setWordWrap(true);
    Label88->setAlignment(Qt::AlignCenter);
    Label88->setAutoFillBackground(true);
    QPalette bannerPalette = Label88->palette();
    bannerPalette.setColor(QPalette::Window, Colors::Red);
    Label88->setPalette(bannerPalette);
    SetFontColor(Label88, Colors::White);
    QFont bannerFont = Label88->font();
    bannerFont.setPixelSize(15);
    bannerFont.setBold(true);
    Label88->setFont(bannerFont);
    keepRoomWhenHidden(Label88);
    column->addWidget(Label88, 0, Qt::AlignHCenter);

    // ---- commands ----
    WatchKeyDown(Edit15, this, [this](int key, const QString &text) {
        Guarded([this, key, &text] {
            Edit15KeyDown();
            // Keys that type, erase, confirm or escape count; moving the cursor or the focus does not.
            if (!text.isEmpty() && key != Qt::Key_Delete && key != Qt::Key_Tab && key != Qt::Key_Backtab)
                Edit15KeyPress();
        });
    });
    connect(Button38, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button38Click); });
    connect(Button25, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button25Click); });
    connect(Button5, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button5Click); });
    connect(Button8, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button8Click); });
    for (QLabel *counter : {Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19})
        connect(static_cast<ClickableLabel *>(counter), &ClickableLabel::clicked, this,
                [this, counter] { Guarded(&TForm1::Label12Click, counter); });
}
