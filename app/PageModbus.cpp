// The "Modbus and related" page: connection settings and serial ports, communication errors and link
// time, the addresses the hub uses, its Ethernet and flash statistics, the run-time error report and the
// settings-change lock, the settings file and the factory reset.
#include "MainFormCode.h"

#include "ClickableLabel.h"
#include "ControlEvents.h"
#include "FormWidgets.h"
#include "HubMap.h"
#include "SerialPortDelegate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int OctetWidth = 36;
constexpr int PortWidth = 50;

QLineEdit *readOnlyOctet(QWidget *parent, const QString &name) {
    auto *edit = MakeEdit(parent, name, QString(), OctetWidth);
    edit->setReadOnly(true);
    return edit;
}
} // namespace

void TForm1::buildModbusPage() {
    auto *grid = new QGridLayout(TabSheet7);

    // ---- Modbus connection settings ----
    auto *connection =
        MakeGroup(TabSheet7, QStringLiteral("GroupBox1"), QStringLiteral("Modbus connection settings"));
    auto *connGrid = new QGridLayout(connection);
    int row = 0;
    // One TCP/IP unit: its choice, its description, and a row of four octets, ":" and the TCP port.
    struct UnitRow {
        QRadioButton *&choice;
        const char *choiceName, *caption, *description;
        QLineEdit *&o1, *&o2, *&o3, *&o4;
        int firstOctetEdit;
        QLabel *&colon;
        const char *colonName;
        QLineEdit *&tcpPort;
        const char *tcpPortName;
    };
    const UnitRow units[] = {
        {RadioButton1, "RadioButton1", "TCP/IP Unit 1", "Connect using Modbus TCP/IP to the primary unit",
         Edit1, Edit2, Edit3, Edit4, 1, Label95, "Label95", Edit16, "Edit16"},
        {RadioButton3, "RadioButton3", "TCP/IP Unit 2", "Connect using Modbus TCP/IP to an additional unit",
         Edit7, Edit8, Edit9, Edit10, 7, Label96, "Label96", Edit25, "Edit25"},
    };
    const char *const formOctets[4] = {"192", "168", "1", "10"};
    for (const UnitRow &unit : units) {
        unit.choice =
            MakeRadio(connection, QString::fromLatin1(unit.choiceName), QString::fromLatin1(unit.caption));
        connGrid->addWidget(unit.choice, row, 0);
        connGrid->addWidget(MakeText(connection, QString::fromLatin1(unit.description)), row++, 1, 1, 2);
        auto *octets = new QHBoxLayout;
        QLineEdit **edits[4] = {&unit.o1, &unit.o2, &unit.o3, &unit.o4};
        for (int i = 0; i < 4; ++i) {
            *edits[i] = MakeEdit(connection, QStringLiteral("Edit%1").arg(unit.firstOctetEdit + i),
                                 QString::fromLatin1(formOctets[i]), OctetWidth);
            (*edits[i])->setAccessibleName(OctetName(QString::fromLatin1(unit.caption), i + 1));
            octets->addWidget(*edits[i]);
        }
        unit.colon = MakeLabel(connection, QString::fromLatin1(unit.colonName), QStringLiteral(":"));
        unit.tcpPort =
            MakeEdit(connection, QString::fromLatin1(unit.tcpPortName), QStringLiteral("502"), PortWidth);
        unit.tcpPort->setAccessibleName(QString::fromLatin1(unit.caption) + QStringLiteral(", TCP port"));
        octets->addWidget(unit.colon);
        octets->addWidget(unit.tcpPort);
        octets->addStretch();
        connGrid->addLayout(octets, row++, 1, 1, 2);
    }

    Label2 = MakeLabel(connection, QStringLiteral("Label2"), QStringLiteral("TCP/IP Timeout (ms)"));
    Edit5 = MakeEdit(connection, QStringLiteral("Edit5"), QStringLiteral("1000"), PortWidth);
    Edit5->setToolTip(
        QStringLiteral("How long a Modbus TCP/IP request or connection attempt waits for the hub"));
    Label2->setBuddy(Edit5);
    connGrid->addWidget(Label2, row, 1);
    connGrid->addWidget(Edit5, row++, 2, Qt::AlignLeft);

    RadioButton2 = MakeRadio(connection, QStringLiteral("RadioButton2"), QStringLiteral("RTU"), true);
    connGrid->addWidget(RadioButton2, row, 0);
    connGrid->addWidget(
        MakeText(connection,
                 QStringLiteral("Connect using Modbus RTU to a unit connected using USB A-B cable")),
        row++, 1, 1, 2);
    Label3 = MakeLabel(connection, QStringLiteral("Label3"), QStringLiteral("ComPort"));
    Edit6 = MakeEdit(connection, QStringLiteral("Edit6"), QStringLiteral("3"), PortWidth);
    Label3->setBuddy(Edit6);
    connGrid->addWidget(Label3, row, 1);
    connGrid->addWidget(Edit6, row++, 2, Qt::AlignLeft);

    Button2 = MakeButton(connection, QStringLiteral("Button2"), QStringLiteral("Apply to Port"));
    CheckBox2 = MakeCheck(connection, QStringLiteral("CheckBox2"), QStringLiteral("Read Time Constantly"));
    connGrid->addWidget(Button2, row, 0);
    connGrid->addWidget(CheckBox2, row++, 1);
    connGrid->setColumnStretch(2, 1);

    // ---- serial ports ----
    // No frame of its own: the serial controls show only for RTU, and an empty frame would remain.
    auto *ports = new QWidget(TabSheet7);
    ports->setObjectName(QStringLiteral("SerialPorts"));
    auto *portsColumn = new QVBoxLayout(ports);
    ListBox1 = new QListWidget(ports);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox2 = new QListWidget(ports);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setVisible(false);
    ListBox1->setAccessibleName(QStringLiteral("Serial ports"));
    ListBox2->setAccessibleName(QStringLiteral("Serial port device names"));
    for (QListWidget *list : {ListBox1, ListBox2}) {
        list->setItemDelegate(new SerialPortDelegate(list));
        list->setUniformItemSizes(true);
    }
    CheckBox5 = MakeCheck(ports, QStringLiteral("CheckBox5"), QStringLiteral("Only List USB Ports"));
    Label59 = MakeClickLabel(ports, QStringLiteral("Label59"), QStringLiteral("No ports found"));
    Label62 = MakeLabel(
        ports, QStringLiteral("Label62"),
        QStringLiteral("Double click on required port then click on Apply to port if you wish to use "
                       "that port for communications."));
    Label62->setWordWrap(true);
    portsColumn->addWidget(ListBox1, 1);
    portsColumn->addWidget(CheckBox5);
    portsColumn->addWidget(Label59);
    portsColumn->addWidget(Label62);

    // ---- communication errors ----
    auto *errors = MakeGroup(TabSheet7, QStringLiteral("GroupBox13"), QStringLiteral("Communication Errors"));
    auto *errorsColumn = new QVBoxLayout(errors);
    auto *label4 = MakeClickLabel(errors, QStringLiteral("Label4"), QStringLiteral("No Issues"));
    label4->setToolTip(QStringLiteral("Click to Reset"));
    label4->setWordWrap(true);
    Label4 = label4;
    auto *elapsed = new QHBoxLayout;
    Label89 = MakeLabel(errors, QStringLiteral("Label89"), QStringLiteral("ms since last good message"));
    // Its wording changes whenever the link time passes a second, as a late tick makes it do: at the size
    // of its longest wording it changes without laying out the page around it.
    int captionWidth = 0;
    for (const QString &caption : {Label89->text(), LinkTimeInMilliseconds, LinkTimeInSeconds})
        captionWidth = qMax(captionWidth, Label89->fontMetrics().horizontalAdvance(caption));
    Label89->setFixedSize(captionWidth, Label89->sizeHint().height());
    Label90 = MakeLabel(errors, QStringLiteral("Label90"), QStringLiteral("0"));
    // The link time changes ten times a second; at a fixed size it repaints itself alone, without laying
    // out the page around it. The size holds the longest count it can show: before the first reply it
    // counts from 1899, ten digits already.
    Label90->setFixedSize(Label90->fontMetrics().horizontalAdvance(QString::number(LinkSecondsMax)),
                          Label90->sizeHint().height());
    elapsed->addWidget(Label89);
    elapsed->addWidget(Label90);
    elapsed->addStretch();
    CheckBox6 = MakeCheck(errors, QStringLiteral("CheckBox6"), QStringLiteral("Log Modbus Exceptions"), true);
    Label149 = MakeLabel(errors, QStringLiteral("Label149"), QString());
    Label149->setWordWrap(true);
    SetFontColor(Label149, Colors::Red);
    Label149->setVisible(false);
    errorsColumn->addWidget(Label4);
    errorsColumn->addLayout(elapsed);
    errorsColumn->addWidget(CheckBox6);
    errorsColumn->addWidget(Label149);

    // ---- addresses the hub is using ----
    auto *inUnit = MakeGroup(TabSheet7, QStringLiteral("GroupBox14"), QStringLiteral("IP Address In Unit"));
    auto *inUnitGrid = new QGridLayout(inUnit);
    const QStringList rowCaptions = {QStringLiteral("IP Address"), QStringLiteral("Router"),
                                     QStringLiteral("Subnet Mask")};
    QLineEdit **octets[3][4] = {{&Edit11, &Edit12, &Edit13, &Edit14},
                                {&Edit17, &Edit18, &Edit19, &Edit20},
                                {&Edit21, &Edit22, &Edit23, &Edit24}};
    const int firstEdit[3] = {11, 17, 21};
    for (int r = 0; r < 3; ++r) {
        inUnitGrid->addWidget(MakeText(inUnit, rowCaptions[r]), r, 0);
        for (int c = 0; c < 4; ++c) {
            *octets[r][c] = readOnlyOctet(inUnit, QStringLiteral("Edit%1").arg(firstEdit[r] + c));
            (*octets[r][c])->setAccessibleName(OctetName(rowCaptions[r], c + 1));
            inUnitGrid->addWidget(*octets[r][c], r, c + 1);
        }
    }
    inUnitGrid->setColumnStretch(5, 1);

    // ---- Ethernet and Modbus TCP/IP statistics ----
    auto *ethernet = MakeGroup(TabSheet7, QStringLiteral("GroupBox28"), QString());
    auto *ethernetColumn = new QVBoxLayout(ethernet);
    Label181 = MakeLabel(ethernet, QStringLiteral("Label181"), QStringLiteral("Ethernet Information"));
    // The group shows no caption of its own: its heading names it.
    ethernet->setAccessibleName(Label181->text());
    SetFontColor(Label181, Colors::Navy);
    SetBold(Label181);
    ethernetColumn->addWidget(Label181);
    // Each counter's label carries the counter's register number; a click resets it. The count of
    // active connections cannot be reset, so its label takes no clicks.
    Label164 = MakeLabel(ethernet, QStringLiteral("Label164"), QStringLiteral("Active Connections: "));
    SetTag(Label164, 623 + 1);
    ethernetColumn->addWidget(Label164);
    struct Counter {
        QLabel **label;
        const char *name;
        const char *caption;
        int address;
    };
    const Counter counters[] = {
        {&Label165, "Label165", "Total Connections:", 625},
        {&Label166, "Label166", "Receiving when transmitting: ", 624},
        {&Label167, "Label167", "Modbus TCP/IP Tx: ", 626},
        {&Label168, "Label168", "Modbus TCP/IP ReTx: ", 627},
        {&Label169, "Label169", "Modbus TCP/IP Total Acks: ", 628},
        {&Label170, "Label170", "Modbus TCP/IP Rx: ", 629},
        {&Label171, "Label171", "Modbus TCP/IP Timeouts: ", 630},
        {&Label172, "Label172", "Modbus TCP/IP connection Closures: ", 631},
        {&Label173, "Label173", "Modbus TCP/IP connection aborts: ", 632},
        {&Label174, "Label174", "Modbus TCP/IP address allocations: ", 633},
    };
    const auto resettable = [this](QWidget *parent, const char *name, const char *caption, int address) {
        ClickableLabel *label =
            MakeClickLabel(parent, QString::fromLatin1(name), QString::fromLatin1(caption));
        SetTag(label, address + 1);
        connect(label, &ClickableLabel::clicked, this,
                [this, label] { Guarded(&TForm1::Label165Click, label); });
        return label;
    };
    for (const Counter &counter : counters) {
        *counter.label = resettable(ethernet, counter.name, counter.caption, counter.address);
        ethernetColumn->addWidget(*counter.label);
    }
    Label175 = MakeLabel(ethernet, QStringLiteral("Label175"),
                         QStringLiteral("Click on Item to Reset, or use button to reset all"));
    SetFontColor(Label175, Colors::Navy);
    SetBold(Label175);
    Label175->setWordWrap(true);
    ethernetColumn->addWidget(Label175);
    Button44 = MakeButton(ethernet, QStringLiteral("Button44"), QStringLiteral("Reset"));
    Button44->setToolTip(QStringLiteral("Reset the Ethernet and Modbus TCP/IP counters"));
    ethernetColumn->addWidget(Button44, 0, Qt::AlignLeft);
    connect(Button44, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button44Click); });

    // ---- flash memory diagnostics ----
    auto *flash = MakeGroup(TabSheet7, QStringLiteral("GroupBox29"), QString());
    auto *flashColumn = new QVBoxLayout(flash);
    Label180 = MakeLabel(flash, QStringLiteral("Label180"), QStringLiteral("Flash Memory Diagnostics"));
    flash->setAccessibleName(Label180->text());
    SetFontColor(Label180, Colors::Navy);
    SetBold(Label180);
    Label180->setWordWrap(true);
    Label176 = resettable(flash, "Label176", "Flash Writes: ", 634);
    Label177 = resettable(flash, "Label177", "Flash Read CRC Errors:", 635);
    flashColumn->addWidget(Label180);
    flashColumn->addWidget(Label176);
    flashColumn->addWidget(Label177);

    // ---- run-time error report and the settings-change lock ----
    auto *runTime = MakeGroup(TabSheet7, QStringLiteral("GroupBox30"), QStringLiteral("Runtime Errors"));
    auto *runTimeColumn = new QVBoxLayout(runTime);
    Memo1 = new QPlainTextEdit(runTime);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(90);
    SetTag(Memo1, Hub::Addr_RunTimeError + 1);
    Memo1->setAccessibleName(QStringLiteral("Runtime error report"));
    Memo1->setToolTip(QStringLiteral("Double click to clear the unit's report"));
    WatchDoubleClick(Memo1->viewport(), this, [this] { Guarded(&TForm1::Memo1DblClick); });
    // The memo shows only while the hub reports an error; its place stays so nothing below moves.
    QSizePolicy keepPlace = Memo1->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Memo1->setSizePolicy(keepPlace);
    CheckBox4 =
        MakeCheck(runTime, QStringLiteral("CheckBox4"), QStringLiteral("Jump to this page on Runtime error"));
    runTimeColumn->addWidget(Memo1);
    runTimeColumn->addWidget(CheckBox4);

    auto *lock = MakeGroup(TabSheet7, QStringLiteral("GroupBox31"), QStringLiteral("Settings Change"));
    auto *lockColumn = new QVBoxLayout(lock);
    AllowConfig = MakeCheck(lock, QStringLiteral("AllowConfig"), QStringLiteral("Allow Settings Change"));
    lockColumn->addWidget(AllowConfig);
    connect(AllowConfig, &QCheckBox::toggled, this, [this] { Guarded(&TForm1::AllowConfigClick); });

    QGroupBox *files = buildSettingsFileGroup(TabSheet7);

    auto *factory = new QHBoxLayout;
    Label58 =
        MakeLabel(TabSheet7, QStringLiteral("Label58"), QStringLiteral("Reset to factory default settings"));
    Button24 = MakeButton(TabSheet7, QStringLiteral("Button24"), QStringLiteral("Reset"));
    // "Reset" alone would not say that this one erases the unit's settings.
    Button24->setAccessibleName(Label58->text());
    factory->addWidget(Label58);
    factory->addWidget(Button24);
    factory->addStretch();
    connect(Button24, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button24Click); });

    // Three columns: the link and what the hub uses; errors and the lock; the hub's statistics.
    auto *linkColumn = new QVBoxLayout;
    auto *connectionRow = new QHBoxLayout;
    connectionRow->addWidget(connection, 3);
    connectionRow->addWidget(ports, 2);
    linkColumn->addLayout(connectionRow);
    linkColumn->addWidget(inUnit);
    linkColumn->addStretch();
    auto *errorsColumn2 = new QVBoxLayout;
    errorsColumn2->addWidget(errors);
    errorsColumn2->addWidget(runTime);
    errorsColumn2->addWidget(lock);
    errorsColumn2->addWidget(files);
    errorsColumn2->addLayout(factory);
    errorsColumn2->addStretch();
    auto *statsColumn = new QVBoxLayout;
    statsColumn->addWidget(ethernet);
    statsColumn->addWidget(flash);
    statsColumn->addStretch();
    grid->addLayout(linkColumn, 0, 0);
    grid->addLayout(errorsColumn2, 0, 1);
    grid->addLayout(statsColumn, 0, 2);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);

    // The form starts with the RTU controls but for the "ComPort" caption; a change of the connection
    // kind applies the visibility rule (RadioButton1Click).
    const ConnectionControls shown = connectionControls();
    for (const QList<QWidget *> &hidden : {shown.unit1, shown.unit2, shown.tcp})
        for (QWidget *w : hidden)
            w->setVisible(false);
    Label3->setVisible(false);
}

// "Save" and "Load" of the settings file and "To Excel", with the progress of a save and a load.
QGroupBox *TForm1::buildSettingsFileGroup(QWidget *page) {
    auto *files = MakeGroup(page, QStringLiteral("GroupBoxFiles"), QStringLiteral("Settings File"));
    auto *filesGrid = new QGridLayout(files);
    auto note = [files](const QString &name, const QString &text) {
        QLabel *label = MakeLabel(files, name, text);
        SetFontColor(label, ReadableOn(QColor(128, 128, 128), label->palette().color(QPalette::Window)));
        return label;
    };
    Button40 = MakeButton(files, QStringLiteral("Button40"), QStringLiteral("Save"));
    Button39 = MakeButton(files, QStringLiteral("Button39"), QStringLiteral("Load"));
    Button41 = MakeButton(files, QStringLiteral("Button41"), QStringLiteral("To Excel"));
    Button41->setToolTip(QStringLiteral("Fill the settings sheet and open it in the spreadsheet program"));
    Label163 = MakeLabel(files, QStringLiteral("Label163"), QStringLiteral("Progress:"));
    Label162 = MakeLabel(files, QStringLiteral("Label162"), QStringLiteral("Progress:"));
    // Hidden until first used; their place stays, so nothing moves when they appear.
    for (QLabel *progress : {Label162, Label163}) {
        QSizePolicy keep = progress->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        progress->setSizePolicy(keep);
        progress->setVisible(false);
    }
    filesGrid->addWidget(Button40, 0, 0);
    filesGrid->addWidget(Label163, 0, 1);
    filesGrid->addWidget(note(QStringLiteral("Label160"), QStringLiteral("Save Settings to file")), 1, 0, 1,
                         2);
    filesGrid->addWidget(Button39, 2, 0);
    filesGrid->addWidget(Label162, 2, 1);
    filesGrid->addWidget(
        note(QStringLiteral("Label159"), QStringLiteral("Load from file into attached Carrowin")), 3, 0, 1,
        2);
    filesGrid->addWidget(Button41, 4, 0);
    filesGrid->setColumnStretch(1, 1);
    connect(Button40, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button40Click); });
    connect(Button39, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button39Click); });
    connect(Button41, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button41Click); });
    return files;
}
