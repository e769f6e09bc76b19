// Decoders of the unit information, statistics, run-time error and unit name blocks.
#include "MainFormCode.h"

#include "ControlEvents.h"
#include "Dialogs.h"
#include "Excerpt.h"
#include "FormWidgets.h"
#include "FramePainting.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <utility>

namespace {
// The second version part of the maker's sibling product, which this program must not drive.
constexpr short CarrowinVersion = 60;
constexpr short FirmwareEthernetStats = 22; // Ethernet counters, no flash counters
constexpr short FirmwareFlashStats = 23;    // Ethernet and flash counters

// Positions in the unit information reply.
constexpr short Idx_Version = 0;
constexpr short Idx_CheckLow = 4;
constexpr short Idx_CheckHigh = 5;
constexpr short Idx_Mac = 8;
constexpr short Idx_Status1 = 11;
constexpr short Idx_Status2 = 12;
constexpr short Idx_IPInUse = 13;
constexpr short Idx_RouterInUse = 17;
constexpr short Idx_MaskInUse = 21;
constexpr short Idx_LEDs = 25;

// Positions in the statistics reply.
constexpr short Idx_BlockedIP = 18;
constexpr short Idx_LastBlockedClient = 19;
constexpr short Idx_Ethernet = 24;

// Positions in the run-time error reply.
constexpr short Idx_RunTimeCount = 0;
constexpr short Idx_RunTimeLine = 1;
constexpr short Idx_RunTimeFile = 2;
constexpr int RunTimeFileRegisters = 8;

const QString UnitNotAvailable =
    QStringLiteral("Flash memory statistics not available upgrade attached unit firmware");

// Status bits that are logged when they change, with their lines for becoming 1 and becoming 0. Bit 3
// (reboot request) only shows its button.
struct StatusEdge {
    int bit;
    const char *rising;
    const char *falling;
};
const StatusEdge StatusEdges[] = {
    {0, "Date and Time not set in unit", "Date and Time are set in unit"},
    {1, "Network cable not present", "Network cable is present"},
    {2, "Ethernet timeout", "Ethernet communicating"},
    {4, "Flash memory CRC error", "Flash memory CRC OK"},
};

// A count the statistics block holds, the label that shows it and the caption before the number.
template <typename Field> struct Counter {
    Field TForm1::*field;
    QLabel *TForm1::*label;
    const char *caption;
};
// The hub's counters, from the block's first register on.
const Counter<short> HubCounters[] = {
    {&TForm1::Stats_TxCount, &TForm1::Label12, "Number of Transmissions: "},
    {&TForm1::Stats_RxCount, &TForm1::Label13, "Number of Receptions:  "},
    {&TForm1::Stats_TXErrors, &TForm1::Label14, "Number of Tx Errors: "},
    {&TForm1::Stats_RXErrors, &TForm1::Label15, "Number of Rx Errors: "},
    {&TForm1::Stats_Timeouts, &TForm1::Label16, "Number of Timeouts: "},
    {&TForm1::Stats_PowerOnCount, &TForm1::Label17, "Power on Counter: "},
    {&TForm1::Stats_WDCount, &TForm1::Label18, "Watchdog Counter: "},
    {&TForm1::Stats_RunTimeErrors, &TForm1::Label19, "Runtime Errors: "},
};

// The Ethernet, Modbus TCP/IP and flash counters, from the block's Ethernet part on.
const Counter<unsigned short> EthernetCounters[] = {
    {&TForm1::Stats_ActiveConnections, &TForm1::Label164, "Active Connections: "},
    {&TForm1::Stats_RxWhileTx, &TForm1::Label166, "Receiving when transmitting: "},
    {&TForm1::Stats_TotalConnections, &TForm1::Label165, "Total Connections: "},
    {&TForm1::Stats_MTx, &TForm1::Label167, "Modbus TCP/IP Tx: "},
    {&TForm1::Stats_MreTx, &TForm1::Label168, "Modbus TCP/IP ReTx: "},
    {&TForm1::Stats_TotalAck, &TForm1::Label169, "Modbus TCP/IP Total Acks: "},
    {&TForm1::Stats_MRx, &TForm1::Label170, "Modbus TCP/IP Rx: "},
    {&TForm1::Stats_TCPIPTimeouts, &TForm1::Label171, "Modbus TCP/IP Timeouts: "},
    {&TForm1::Stats_Closings, &TForm1::Label172, "Modbus TCP/IP connection Closures: "},
    {&TForm1::Stats_Aborts, &TForm1::Label173, "Modbus TCP/IP connection aborts: "},
    {&TForm1::Stats_NewIPAddAllocations, &TForm1::Label174, "Modbus TCP/IP address allocations: "},
    {&TForm1::Stats_FlashWrites, &TForm1::Label176, "Flash memory writes: "},
    {&TForm1::Stats_FlashCRCErrors, &TForm1::Label177, "Flash memory CRC Errors: "},
};

// Every count is shown as an unsigned 16-bit number.
const QString WidestCount = QStringLiteral("65535");

QString unsignedText(short value) {
    return QString::number(static_cast<quint16>(value));
}
QString hexByte(short value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

void setTextColor(QLabel *label, const QString &text, const QColor &color) {
    label->setText(text);
    SetFontColor(label, color);
}
} // namespace

void TForm1::DecodeUnitInfo() {
    const auto reg = [this](short index) { return Mbaxp1->Register(Hub::Handle_UnitInfo, index); };
    const auto bitOn = [this](short word, int bit) {
        return Useful->IsBitOn(static_cast<quint16>(word), bit);
    };
    const auto lowByte = [this](short word) { return static_cast<short>(Useful->LowByte(word)); };
    const auto highByte = [this](short word) { return static_cast<short>(Useful->HighByte(word)); };
    {
        HubFill fill(*this);
        Info_V1 = reg(Idx_Version);
        Info_V2 = reg(Idx_Version + 1);
        Info_V3 = reg(Idx_Version + 2);
        Info_V4 = reg(Idx_Version + 3);
        productVersion = static_cast<short>((Info_V3 - 1) * 100 + Info_V4);

        // The firmware decides which counters the hub keeps, and so how much of the statistics block
        // exists and which notes warn that the rest is missing.
        short statisticsLength = Hub::Qty_StatisticsOther;
        if (productVersion == FirmwareEthernetStats) {
            setTextColor(Label175, QStringLiteral("Click on Item to Reset, or use button to reset all"),
                         Colors::Navy);
            setTextColor(Label180, UnitNotAvailable, Colors::Red);
            statisticsLength = Hub::Qty_StatisticsFw22;
        } else if (productVersion == FirmwareFlashStats) {
            setTextColor(Label180, QStringLiteral("Flash Memory Diagnostics"), Colors::Black);
            statisticsLength = Hub::Qty_StatisticsFw23;
        } else {
            setTextColor(Label175,
                         QStringLiteral("Above not available with this unit, upgrade firmare to enable"),
                         Colors::Red);
            setTextColor(Label180, UnitNotAvailable, Colors::Red);
        }
        Mbaxp1->ReadHoldingRegisters(Hub::Handle_Statistics, Hub::UnitHub, Hub::Addr_Statistics,
                                     statisticsLength, Hub::ReadUpdateRate);
        Mbaxp1->UpdateOnce(Hub::Handle_Statistics);

        Label8->setText(QStringLiteral("%1:%2:%3:%4").arg(Info_V1).arg(Info_V2).arg(Info_V3).arg(Info_V4));

        Info_CheckLow = static_cast<quint16>(reg(Idx_CheckLow));
        Info_CheckHigh = static_cast<quint16>(reg(Idx_CheckHigh));
        Info_CheckSum = static_cast<qint64>(Info_CheckHigh) * 65536 + Info_CheckLow;
        Label11->setText(QStringLiteral("%1 (%2)")
                             .arg(Info_CheckSum)
                             .arg(Info_CheckSum, 8, 16, QLatin1Char('0'))
                             .toUpper());

        const short mac12 = reg(Idx_Mac), mac34 = reg(Idx_Mac + 1), mac56 = reg(Idx_Mac + 2);
        Info_Mac1 = lowByte(mac12);
        Info_Mac2 = highByte(mac12);
        Info_Mac3 = lowByte(mac34);
        Info_Mac4 = highByte(mac34);
        Info_Mac5 = lowByte(mac56);
        Info_Mac6 = highByte(mac56);
        Info_Status1 = reg(Idx_Status1);
        Info_Status2 = reg(Idx_Status2);
        Info_LEDPower = reg(Idx_LEDs);
        Info_LEDNetwork = reg(Idx_LEDs + 1);
        Info_LEDGB1 = reg(Idx_LEDs + 2);
        Info_LEDGB2 = reg(Idx_LEDs + 3);
        Info_LEDGB3 = reg(Idx_LEDs + 4);
        Info_LEDGB4 = reg(Idx_LEDs + 5);
        const std::pair<TLED *, short> leds[] = {{&PowerLED, Info_LEDPower}, {&NetLED, Info_LEDNetwork},
                                                 {&ZDLink1LED, Info_LEDGB1}, {&ZDLink2LED, Info_LEDGB2},
                                                 {&ZDLink3LED, Info_LEDGB3}, {&ZDLink4LED, Info_LEDGB4}};
        for (const auto &[led, word] : leds) {
            led->LowB = lowByte(word);
            led->HighB = highByte(word);
        }

        Label48->setText(QStringList{hexByte(Info_Mac1), hexByte(Info_Mac2), hexByte(Info_Mac3),
                                     hexByte(Info_Mac4), hexByte(Info_Mac5), hexByte(Info_Mac6)}
                             .join(QLatin1Char(':')));

        DateandTimeNeeded = bitOn(Info_Status1, 0);
        NetworkCableMissing = bitOn(Info_Status1, 1);
        EthernetTimeout = bitOn(Info_Status1, 2);
        RebootRequest = bitOn(Info_Status1, 3);
        FlashMemoryCRCErrors = bitOn(Info_Status1, 4);
        Label41->setText(NetworkCableMissing ? QStringLiteral("Ethernet Cable: Missing")
                                             : QStringLiteral("Ethernet Cable: Present"));
        Label42->setVisible(EthernetTimeout);
        Button5->setVisible(RebootRequest);
        Label179->setVisible(FlashMemoryCRCErrors);
    }

    // A hub that lost its clock is set again on every reply until it reports the clock set; this is a
    // click like the user's, so it writes.
    if (DateandTimeNeeded && CheckBox3 && CheckBox3->isChecked() && Btn_UpdateTime)
        Btn_UpdateTime->click();

    {
        HubFill fill(*this);
        QLineEdit *const inUse[] = {Edit11, Edit12, Edit13, Edit14, Edit17, Edit18,
                                    Edit19, Edit20, Edit21, Edit22, Edit23, Edit24};
        static_assert(Idx_RouterInUse == Idx_IPInUse + 4 && Idx_MaskInUse == Idx_RouterInUse + 4);
        for (short i = 0; i < 12; ++i)
            inUse[i]->setText(QString::number(reg(Idx_IPInUse + i)));

        Label44->setText(QStringLiteral("Vorelix Status: ") + QString::number(Info_Status1));
    }

    if (Info_Status1 != Info_Status1OLD) {
        const short rising = static_cast<short>(Info_Status1 & ~Info_Status1OLD);
        const short falling = static_cast<short>(Info_Status1OLD & ~Info_Status1);
        for (const StatusEdge &edge : StatusEdges)
            if (bitOn(rising, edge.bit))
                LogEvent(QString::fromLatin1(edge.rising));
        for (const StatusEdge &edge : StatusEdges)
            if (bitOn(falling, edge.bit))
                LogEvent(QString::fromLatin1(edge.falling));
        Info_Status1OLD = Info_Status1;
    }

    if (Info_V2 == CarrowinVersion && !SiblingRefused) {
        SiblingRefused = true;
        ProgramShutDown = true;
        Dialogs().ShowMessage(
            this, QStringLiteral("Error"),
            QStringLiteral("This is a Carrowin, not an Vorelix.\r\n"
                           "Although it is another quality product, it cannot be used with this "
                           "application.\r\n"
                           "Application will terminate."),
            MsgIcon::Error);
        LogEvent(QStringLiteral("Connected device is a Carrowin not an Vorelix"));
        // The main window is the program's last window: closing it ends the message loop, and the
        // shutdown runs as the window is destroyed.
        close();
    }
}

void TForm1::DecodeStatistics() {
    const auto reg = [this](short index) { return Mbaxp1->Register(Hub::Handle_Statistics, index); };
    HubFill fill(*this);

    short index = 0;
    for (const auto &counter : HubCounters) {
        this->*counter.field = reg(index++);
        (this->*counter.label)
            ->setText(QString::fromLatin1(counter.caption) + unsignedText(this->*counter.field));
    }

    BlockedIPConnections = reg(Idx_BlockedIP);
    if (BlockedIPConnections <= 0) {
        if (GroupBox27)
            GroupBox27->setVisible(false);
    } else {
        if (Label161)
            Label161->setText(QStringLiteral("Blocks: ") + QString::number(BlockedIPConnections));
        QLineEdit *const client[] = {InvalidIP1, InvalidIP2, InvalidIP3, InvalidIP4, InvalidIP5};
        for (short i = 0; i < 5; ++i) {
            const short value = reg(Idx_LastBlockedClient + i);
            if (client[i])
                client[i]->setText(QString::number(value));
        }
        if (GroupBox27)
            GroupBox27->setVisible(true);
    }

    // Older firmware answers with a shorter block; the counters it does not have keep what they showed,
    // and the red version title tells the engineer that this unit's statistics are incomplete.
    try {
        index = Idx_Ethernet;
        for (const auto &counter : EthernetCounters)
            this->*counter.field = static_cast<quint16>(reg(index++));
    } catch (const EModbusError &) {
        SetFontColor(Label9, Colors::Red);
    }
    for (const auto &counter : EthernetCounters)
        (this->*counter.label)
            ->setText(QString::fromLatin1(counter.caption) + QString::number(this->*counter.field));
}

void TForm1::keepCounterSizes() {
    // A count changes on nearly every reply. With room for the largest it asks no layout for new room,
    // and over a picture of what lies behind it it repaints alone, not the window, page and group under it.
    const auto keep = [this](QLabel *TForm1::*label, const char *caption) {
        KeepLabelSize(this->*label, {QString::fromLatin1(caption) + WidestCount});
        PaintAlone(this->*label);
    };
    for (const auto &counter : HubCounters)
        keep(counter.label, counter.caption);
    for (const auto &counter : EthernetCounters)
        keep(counter.label, counter.caption);
}

void TForm1::DecodeRunTimeError() {
    const auto reg = [this](short index) { return Mbaxp1->Register(Hub::Handle_RunTimeError, index); };
    QString fileName;
    short lineNumber = 0;
    {
        HubFill fill(*this);
        RunTimeErrorCount = reg(Idx_RunTimeCount);
        Memo1->setVisible(RunTimeErrorCount != 0);
        // Two characters per register, low byte first; every byte is kept, code 0 included, since the
        // hub pads the name with whatever its buffer holds.
        for (int i = 0; i < RunTimeFileRegisters; ++i) {
            const quint16 pair = static_cast<quint16>(reg(static_cast<short>(Idx_RunTimeFile + i)));
            fileName.append(QChar(pair & 0xFF));
            fileName.append(QChar(pair >> 8));
        }
        lineNumber = reg(Idx_RunTimeLine);
        QString report;
        if (RunTimeErrorCount != 0)
            report =
                QStringList{QStringLiteral("Run time message available"),
                            QStringLiteral("Run Time Error Count: ") + QString::number(RunTimeErrorCount),
                            QStringLiteral("Line Number: ") + QString::number(lineNumber),
                            QStringLiteral("program File name: ") + fileName}
                    .join(QLatin1Char('\n'));
        // Setting a text, even the same one, builds the memo's document again.
        if (Memo1->toPlainText() != report)
            Memo1->setPlainText(report);
    }

    // Any change is news, a report being cleared included.
    if (RunTimeErrorCount != OldRunTimeErrorCount) {
        OldRunTimeErrorCount = RunTimeErrorCount;
        Dialogs().Beep();
        if (CheckBox4->isChecked())
            SelectPage(PageControl1, TabSheet7);
        LogEvent(QStringLiteral("Runtime Error: ") + Excerpt(fileName) + QStringLiteral(" : Line ") +
                 QString::number(lineNumber) + QStringLiteral(" : Count ") +
                 QString::number(RunTimeErrorCount));
    }
}

void TForm1::DecodeUnitName() {
    // The user may be typing a new name; a refresh must not take it away, also not while a dialog or
    // another program is in front.
    if (IsFocusWidget(Edit15))
        return;
    QString name;
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        name.append(QChar(static_cast<quint16>(Mbaxp1->Register(Hub::Handle_UnitName, i))));
    HubFill fill(*this);
    Edit15->setText(name);
    UnitNameKnown = true;
}
