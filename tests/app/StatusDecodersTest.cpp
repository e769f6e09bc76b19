// The decoders of the status page: unit information (identity, firmware, status flags, LED bytes and
// the refusal of a sibling unit), statistics, the run-time error report and the unit name. Every reply
// goes in through the Modbus control and the window's own dispatcher.
#include "FormFixture.h"
#include "TextFile.h"

#include "FormWidgets.h"
#include "FrontPanel.h"
#include "ILLed.h"
#include "Mbaxp.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

namespace {
// A unit information reply (31 registers from address 499); each case sets what it is about.
struct UnitInfo {
    // The defaults describe a normal hub on firmware 1.2.1.23. registers() places version at 0 to
    // 3, the checksum at 4 and 5, the MAC at 8 to 10, status at 11, the twelve in-use values at 13
    // to 24 and the LEDs at 25 to 30; registers 6, 7 and 12 stay zero.
    quint16 version[4] = {1, 2, 1, 23};
    quint16 checkLow = 0x1234, checkHigh = 0;
    quint16 mac[3] = {0x2211, 0x4433, 0x6655};
    quint16 status = 0;
    // These are the twelve values the address edits show, in order (Edit11 to Edit14, then Edit17
    // to Edit24).
    quint16 inUse[12] = {10, 0, 0, 7, 10, 0, 0, 1, 255, 255, 255, 0};
    quint16 leds[6] = {};

    QVector<quint16> registers() const {
        QVector<quint16> r(Hub::Qty_UnitInfo, 0);
        std::copy(std::begin(version), std::end(version), r.begin());
        r[4] = checkLow;
        r[5] = checkHigh;
        std::copy(std::begin(mac), std::end(mac), r.begin() + 8);
        r[11] = status;
        std::copy(std::begin(inUse), std::end(inUse), r.begin() + 13);
        std::copy(std::begin(leds), std::end(leds), r.begin() + 25);
        return r;
    }
};

// A statistics reply of the given length whose register i holds base + i.
QVector<quint16> statistics(int length, quint16 base) {
    // Values wrap modulo 65536. For example, statistics(37, 1000) has r[24] = 1024, the "Active
    // Connections" value the counter tests expect.
    QVector<quint16> r(length);
    for (int i = 0; i < length; ++i)
        r[i] = static_cast<quint16>(base + i);
    // Register 18 is the block count, so it is forced to zero to keep the blocked-client group
    // hidden. The index needs a length of at least 19; every caller passes 24 or more.
    r[18] = 0; // no blocked client
    return r;
}

// A run-time error reply: count, line number and the eight registers of the file name.
QVector<quint16> runTimeError(quint16 count, quint16 line, std::initializer_list<quint16> name) {
    QVector<quint16> r{count, line};
    r += QVector<quint16>(name);
    // The name is padded with 0x2020 (two blanks per register) up to Hub::Qty_RunTimeError
    // registers.
    r.resize(Hub::Qty_RunTimeError, 0x2020);
    return r;
}

QVector<quint16> unitName(const QString &name) {
    QVector<quint16> r;
    // The name is padded with blanks or cut to Hub::Qty_UnitName characters (truncate is true),
    // one UTF-16 code unit per register.
    for (QChar c : name.leftJustified(Hub::Qty_UnitName, QLatin1Char(' '), true))
        r.append(c.unicode());
    return r;
}

// Records the window's state at the moment a message box appears.
class SnapshotDialogs : public ScriptedDialogs {
public:
    std::function<void()> onMessage;
    // The base class records the call first, so a snapshot taken by onMessage sees the window
    // exactly as it is while the box is up.
    void ShowMessage(QWidget *parent, const QString &title, const QString &text, MsgIcon icon) override {
        ScriptedDialogs::ShowMessage(parent, title, text, icon);
        if (onMessage)
            onMessage();
    }
};

// Notes that a Close event reached the window; it returns false so the event still goes on to the
// window.
class CloseWatcher : public QObject {
public:
    bool closed = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Close)
            closed = true;
        return false;
    }
};
} // namespace

class StatusDecodersTest : public FormFixture {
protected:
    // The window fires its shutdown write as it goes, and the list that records it must still exist.
    ~StatusDecodersTest() override { StopForm(); }

    TForm1 &Start() {
        StartForm();
        // The connection is made after StartForm, so `fired` holds only the requests sent after
        // start-up, in the order they were fired.
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1,
                         [this](const MbaxpRequest &request) { fired.append(request); });
        return *form;
    }

    void Reply(short handle, const QVector<quint16> &registers) {
        form->Mbaxp1->InjectResultOk(handle, registers);
    }

    QList<MbaxpRequest> FiredOn(short handle) const {
        QList<MbaxpRequest> found;
        for (const MbaxpRequest &request : fired)
            if (request.handle == handle)
                found.append(request);
        return found;
    }

    // Returns the log texts appended since the given log size.
    QStringList NewLogTexts(int since) const { return LogTexts().mid(since); }

    QList<MbaxpRequest> fired;
};

TEST_F(StatusDecodersTest, FirmwareDecidesTheStatisticsLengthAndTheAvailabilityNotes) {
    TForm1 &form = Start();
    const QString ethernetNote = "Click on Item to Reset, or use button to reset all";
    const QString ethernetMissing = "Above not available with this unit, upgrade firmare to enable";
    const QString flashMissing = "Flash memory statistics not available upgrade attached unit firmware";
    struct Case {
        quint16 v3, v4;
        short productVersion;
        short length;
        QString note175;
        QColor colour175;
        QString heading180;
        QColor colour180;
    };
    // In sequence on one window: firmware 23 leaves the Ethernet note as the reply before it set it.
    const Case cases[] = {
        {1, 22, 22, 35, ethernetNote, Colors::Navy, flashMissing, Colors::Red},
        {1, 23, 23, 37, ethernetNote, Colors::Navy, "Flash Memory Diagnostics", Colors::Black},
        {2, 22, 122, 24, ethernetMissing, Colors::Red, flashMissing, Colors::Red},
        {1, 23, 23, 37, ethernetMissing, Colors::Red, "Flash Memory Diagnostics", Colors::Black},
        {1, 21, 21, 24, ethernetMissing, Colors::Red, flashMissing, Colors::Red},
        {1, 24, 24, 24, ethernetMissing, Colors::Red, flashMissing, Colors::Red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("firmware %1.%2").arg(c.v3).arg(c.v4).toStdString());
        UnitInfo info;
        info.version[2] = c.v3;
        info.version[3] = c.v4;
        fired.clear();
        Reply(Hub::Handle_UnitInfo, info.registers());

        EXPECT_EQ(form.productVersion, c.productVersion);
        const QList<MbaxpRequest> reads = FiredOn(Hub::Handle_Statistics);
        // Each unit information reply fires exactly one statistics read.
        ASSERT_EQ(reads.size(), 1);
        EXPECT_EQ(reads[0].kind, MbaxpRequest::ReadHolding);
        EXPECT_EQ(reads[0].slaveId, Hub::UnitHub);
        EXPECT_EQ(reads[0].address, 599);
        EXPECT_EQ(reads[0].quantity, c.length);
        EXPECT_EQ(reads[0].updateRate, 2500);
        EXPECT_EQ(form.Label175->text(), c.note175);
        EXPECT_EQ(FontColor(form.Label175), c.colour175);
        EXPECT_EQ(form.Label180->text(), c.heading180);
        EXPECT_EQ(FontColor(form.Label180), c.colour180);
    }
}

TEST_F(StatusDecodersTest, IdentityAndAddressesInUseAreShown) {
    TForm1 &form = Start();
    UnitInfo info;
    info.mac[0] = 0x0A00; // bytes 1 and 2: 00, 0A
    info.mac[1] = 0x0F01;
    info.mac[2] = 0xFF10;
    info.status = 0x8000;
    info.inUse[0] = 192;
    info.inUse[11] = 0xFFFF;
    Reply(Hub::Handle_UnitInfo, info.registers());

    // The four version registers are joined with colons.
    EXPECT_EQ(form.Label8->text(), "1:2:1:23");
    // Each MAC register gives its low byte first, so 0xFF10 shows as 10:FF.
    EXPECT_EQ(form.Label48->text(), "00:0A:01:0F:10:FF");
    // The status register is shown as a signed value: 0x8000 gives -32768.
    EXPECT_EQ(form.Label44->text(), "Vorelix Status: -32768");
    const QStringList inUse = {form.Edit11->text(), form.Edit12->text(), form.Edit13->text(),
                               form.Edit14->text(), form.Edit17->text(), form.Edit18->text(),
                               form.Edit19->text(), form.Edit20->text(), form.Edit21->text(),
                               form.Edit22->text(), form.Edit23->text(), form.Edit24->text()};
    // The in-use values are signed as well: 0xFFFF shows as -1.
    EXPECT_EQ(inUse, QStringList({"192", "0", "0", "7", "10", "0", "0", "1", "255", "255", "255", "-1"}));
}

TEST_F(StatusDecodersTest, TheChecksumIsNeverNegativeAndAlwaysHasEightHexDigits) {
    TForm1 &form = Start();
    struct Case {
        quint16 low, high;
        qint64 value;
        QString text;
    };
    // The value is high * 65536 + low, kept unsigned. For example, 0x0001 and 0x8000 give 65536 +
    // 32768 = 98304, written as 00018000.
    const Case cases[] = {
        {0x0000, 0x0000, 0, "0 (00000000)"},
        {0x8000, 0x0001, 98304, "98304 (00018000)"},
        {0x1234, 0x8000, 2147488308, "2147488308 (80001234)"},
        {0xFFFF, 0xFFFF, 4294967295, "4294967295 (FFFFFFFF)"},
    };
    for (const Case &c : cases) {
        UnitInfo info;
        info.checkLow = c.low;
        info.checkHigh = c.high;
        Reply(Hub::Handle_UnitInfo, info.registers());
        EXPECT_EQ(form.Info_CheckSum, c.value);
        EXPECT_EQ(form.Label11->text(), c.text);
    }
}

TEST_F(StatusDecodersTest, StatusBitsShowTheirControlsAndLogTheirChanges) {
    TForm1 &form = Start();
    struct Case {
        quint16 status;
        QStringList lines;
        QString cable;
        bool timeout, reboot, flash;
    };
    const QString present = "Ethernet Cable: Present", missing = "Ethernet Cable: Missing";
    // Status 19 has bits 0, 1 and 4 set, so the three lines are logged and the cable shows
    // missing. Bit 2 shows the timeout label and bit 4 shows the flash label. A bit is logged only
    // when it changes, so a repeated bit 2 logs nothing.
    const Case cases[] = {
        {0, {}, present, false, false, false},
        {19,
         {"Date and Time not set in unit", "Network cable not present", "Flash memory CRC error"},
         missing,
         false,
         false,
         true},
        {0,
         {"Date and Time are set in unit", "Network cable is present", "Flash memory CRC OK"},
         present,
         false,
         false,
         false},
        {4, {"Ethernet timeout"}, present, true, false, false},
        // Bit 3 shows or hides the reboot button and logs nothing; nor do bits 5 to 15.
        {12, {}, present, true, true, false},
        {4, {}, present, true, false, false},
        {0x0024, {}, present, true, false, false},
        // Bits that rise are logged before bits that fall.
        {0x0003,
         {"Date and Time not set in unit", "Network cable not present", "Ethernet communicating"},
         missing,
         false,
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("status %1").arg(c.status).toStdString());
        const int before = form.FaultLog.size();
        UnitInfo info;
        info.status = c.status;
        // Info_Status1OLD keeps the last status as a short for the next comparison.
        Reply(Hub::Handle_UnitInfo, info.registers());

        EXPECT_EQ(NewLogTexts(before), c.lines);
        EXPECT_EQ(form.Label41->text(), c.cable);
        EXPECT_EQ(!form.Label42->isHidden(), c.timeout);
        EXPECT_EQ(!form.Button5->isHidden(), c.reboot);
        EXPECT_EQ(!form.Label179->isHidden(), c.flash);
        EXPECT_EQ(form.Info_Status1OLD, static_cast<short>(c.status));
    }
}

TEST_F(StatusDecodersTest, AHubWithoutItsClockIsSetOnEveryReplyWhileAutoUpdateIsTicked) {
    TForm1 &form = Start();
    ASSERT_TRUE(form.Btn_UpdateTime && form.CheckBox3);
    QSignalSpy clicks(form.Btn_UpdateTime, &QPushButton::clicked);
    struct Case {
        bool ticked;
        quint16 status;
        int clicks;
    };
    // With the box ticked, bit 0 clicks the update button on every reply, including an unchanged
    // second one; unticked, or with bit 0 clear, nothing is clicked.
    const Case cases[] = {{true, 1, 1}, {true, 1, 1}, {false, 1, 0}, {true, 0, 0}, {true, 0x0003, 1}};
    for (const Case &c : cases) {
        form.CheckBox3->setChecked(c.ticked);
        clicks.clear();
        UnitInfo info;
        info.status = c.status;
        Reply(Hub::Handle_UnitInfo, info.registers());
        EXPECT_EQ(clicks.size(), c.clicks) << "ticked " << c.ticked << ", status " << c.status;
    }
}

TEST_F(StatusDecodersTest, LedRegistersSplitIntoColourAndFlashMode) {
    TForm1 &form = Start();
    UnitInfo info;
    // In each LED register the low byte goes to LowB and the high byte to HighB, and StepPos
    // restarts at 0. For example, 0x0B02 gives 2 and 11.
    const quint16 leds[6] = {0x0204, 0x0401, 0x0203, 0x0B02, 0xFF03, 0x0000};
    std::copy(std::begin(leds), std::end(leds), std::begin(info.leds));
    Reply(Hub::Handle_UnitInfo, info.registers());

    const TLED *records[] = {&form.PowerLED,   &form.NetLED,     &form.ZDLink1LED,
                             &form.ZDLink2LED, &form.ZDLink3LED, &form.ZDLink4LED};
    const short expected[6][2] = {{4, 2}, {1, 4}, {3, 2}, {2, 11}, {3, 255}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(records[i]->LowB, expected[i][0]) << "LED " << i;
        EXPECT_EQ(records[i]->HighB, expected[i][1]) << "LED " << i;
        EXPECT_EQ(records[i]->StepPos, 0) << "LED " << i;
    }
}

TEST_F(StatusDecodersTest, ACarrowinIsRefusedAfterItsReplyHasBeenShown) {
    TForm1 &form = Start();
    SnapshotDialogs snapshot;
    // The snapshot service takes over only for this reply; the fixture's own service is restored
    // before the checks.
    SetDialogService(&snapshot);
    CloseWatcher watcher;
    form.installEventFilter(&watcher);

    struct AtMessage {
        bool seen = false;
        bool shutDown = false;
        int statisticsReads = 0;
        QString version, mac, status;
        QStringList log;
        bool closed = false;
    } atMessage;
    snapshot.onMessage = [&] {
        atMessage.seen = true;
        atMessage.shutDown = form.ProgramShutDown;
        atMessage.statisticsReads = FiredOn(Hub::Handle_Statistics).size();
        atMessage.version = form.Label8->text();
        atMessage.mac = form.Label48->text();
        atMessage.status = form.Label44->text();
        atMessage.log = LogTexts();
        atMessage.closed = watcher.closed;
    };

    UnitInfo info;
    // Version 1.60 is what marks the hub as the sibling unit in this test.
    info.version[1] = 60;
    info.status = 0x0002;
    const int before = form.FaultLog.size();
    Reply(Hub::Handle_UnitInfo, info.registers());
    SetDialogService(&dialogs);

    // When the box appears, the shutdown flag is already set, the statistics read has already
    // fired and the labels and the cable log line are updated. The refusal's log line is not yet
    // written and the window is not yet closed; both follow once the box returns.
    ASSERT_TRUE(atMessage.seen);
    EXPECT_TRUE(atMessage.shutDown);
    EXPECT_EQ(atMessage.statisticsReads, 1);
    EXPECT_EQ(atMessage.version, "1:60:1:23");
    // The default MAC registers, low byte first, give this text.
    EXPECT_EQ(atMessage.mac, "11:22:33:44:55:66");
    EXPECT_EQ(atMessage.status, "Vorelix Status: 2");
    EXPECT_EQ(atMessage.log.mid(before), QStringList{"Network cable not present"});
    EXPECT_FALSE(atMessage.closed);

    ASSERT_EQ(snapshot.Count("message"), 1);
    const ScriptedDialogs::Call &message = snapshot.calls.first();
    EXPECT_EQ(message.title, "Error");
    EXPECT_EQ(message.icon, MsgIcon::Error);
    EXPECT_EQ(message.text,
              "This is a Carrowin, not an Vorelix.\r\n"
              "Although it is another quality product, it cannot be used with this application.\r\n"
              "Application will terminate.");
    EXPECT_EQ(NewLogTexts(before),
              QStringList({"Network cable not present", "Connected device is a Carrowin not an Vorelix"}));
    EXPECT_TRUE(form.ProgramShutDown);
    EXPECT_TRUE(watcher.closed);
    form.removeEventFilter(&watcher);
}

TEST_F(StatusDecodersTest, ACarrowinIsRefusedOnlyOnceWhateverRepliesFollow) {
    // Replies already under way when the refusal's box opens must not open a second box.
    TForm1 &form = Start();
    UnitInfo info;
    info.version[1] = 60;
    // The second reply follows the first refusal and must find the flag already set.
    Reply(Hub::Handle_UnitInfo, info.registers());
    Reply(Hub::Handle_UnitInfo, info.registers());
    EXPECT_EQ(dialogs.Count("message"), 1);
    EXPECT_EQ(LogTexts().count("Connected device is a Carrowin not an Vorelix"), 1);
    EXPECT_TRUE(form.ProgramShutDown);
}

TEST_F(StatusDecodersTest, AShortUnitReplyIsReportedAndLaterFieldsKeepTheirState) {
    TForm1 &form = Start();
    const QVector<quint16> full = UnitInfo().registers();
    // Five registers carry the version and the checksum's low word only. The checksum label keeps
    // its caption, the statistics read still fires, and the short reply is logged as an
    // EModbusError.
    Reply(Hub::Handle_UnitInfo, full.mid(0, 5));

    EXPECT_EQ(form.Label8->text(), "1:2:1:23");
    EXPECT_EQ(form.Label11->text(), "Check Sum:");
    EXPECT_EQ(FiredOn(Hub::Handle_Statistics).size(), 1);
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EModbusError : ")) << LastLogText();
}

TEST_F(StatusDecodersTest, CountersAreShownUnsigned) {
    TForm1 &form = Start();
    QVector<quint16> r = statistics(37, 1000);
    // The raw registers are chosen to exceed 32767, so a signed display would show negative
    // numbers.
    r[0] = 0xFFFF;
    r[6] = 0x8000;
    r[24] = 0xFFFF;
    r[36] = 0xFFFE;
    Reply(Hub::Handle_Statistics, r);

    EXPECT_EQ(form.Label12->text(), "Number of Transmissions: 65535");
    EXPECT_EQ(form.Label13->text(), "Number of Receptions:  1001");
    // The label shows the watchdog count unsigned, while Stats_WDCount keeps it as a signed short.
    EXPECT_EQ(form.Label18->text(), "Watchdog Counter: 32768");
    EXPECT_EQ(form.Stats_WDCount, -32768);
    EXPECT_EQ(form.Label19->text(), "Runtime Errors: 1007");
    EXPECT_EQ(form.Label164->text(), "Active Connections: 65535");
    EXPECT_EQ(form.Label166->text(), "Receiving when transmitting: 1025");
    EXPECT_EQ(form.Label165->text(), "Total Connections: 1026");
    EXPECT_EQ(form.Label174->text(), "Modbus TCP/IP address allocations: 1034");
    EXPECT_EQ(form.Label176->text(), "Flash memory writes: 1035");
    EXPECT_EQ(form.Label177->text(), "Flash memory CRC Errors: 65534");
    // A full 37-register block leaves the version title in its normal colour.
    EXPECT_NE(FontColor(form.Label9), Colors::Red);
}

TEST_F(StatusDecodersTest, CountersMissingFromAShortBlockKeepTheirValuesAndTurnTheVersionTitleRed) {
    TForm1 &form = Start();
    struct Case {
        int length;
        quint16 base;
        QString transmissions, activeConnections, flashWrites;
    };
    // In sequence: each shorter reply updates only what it holds.
    const Case cases[] = {
        {37, 1000, "Number of Transmissions: 1000", "Active Connections: 1024", "Flash memory writes: 1035"},
        {35, 2000, "Number of Transmissions: 2000", "Active Connections: 2024", "Flash memory writes: 1035"},
        {24, 3000, "Number of Transmissions: 3000", "Active Connections: 2024", "Flash memory writes: 1035"},
        {37, 4000, "Number of Transmissions: 4000", "Active Connections: 4024", "Flash memory writes: 4035"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        Reply(Hub::Handle_Statistics, statistics(c.length, c.base));
        EXPECT_EQ(form.Label12->text(), c.transmissions);
        EXPECT_EQ(form.Label164->text(), c.activeConnections);
        EXPECT_EQ(form.Label176->text(), c.flashWrites);
        // Red from the first short block on, for the rest of the run.
        EXPECT_EQ(FontColor(form.Label9) == Colors::Red, c.base >= 2000);
    }
    EXPECT_FALSE(LastLogText().contains("Exception")) << "the missing counters are no error";
}

TEST_F(StatusDecodersTest, TheLastBlockedClientShowsOnlyWhileThereAreBlocks) {
    TForm1 &form = Start();
    ASSERT_TRUE(form.GroupBox27 && form.Label161 && form.InvalidIP1);
    struct Case {
        quint16 blocks;
        bool shown;
    };
    // The group shows for counts 1 and 3; 0xFFFF hides it just as 0 does. Registers 19 to 23 hold
    // the client's four octets and port.
    const Case cases[] = {{1, true}, {0, false}, {3, true}, {0xFFFF, false}};
    for (const Case &c : cases) {
        QVector<quint16> r = statistics(24, 0);
        r[18] = c.blocks;
        const quint16 client[] = {192, 168, 1, 20, 502};
        std::copy(std::begin(client), std::end(client), r.begin() + 19);
        Reply(Hub::Handle_Statistics, r);

        EXPECT_EQ(!form.GroupBox27->isHidden(), c.shown) << "blocks " << c.blocks;
        if (c.shown) {
            EXPECT_EQ(form.Label161->text(), QString("Blocks: %1").arg(c.blocks));
            const QStringList values = {form.InvalidIP1->text(), form.InvalidIP2->text(),
                                        form.InvalidIP3->text(), form.InvalidIP4->text(),
                                        form.InvalidIP5->text()};
            EXPECT_EQ(values, QStringList({"192", "168", "1", "20", "502"}));
        }
    }
}

TEST_F(StatusDecodersTest, EveryChangeOfTheRunTimeErrorCountBeepsAndLogsOnce) {
    TForm1 &form = Start();
    form.CheckBox4->setChecked(true);
    // Three name registers and five padding registers make 16 characters: "main.c" and ten blanks.
    const QString name = "main.c" + QString(10, ' ');
    struct Case {
        quint16 count;
        bool reported;
    };
    // Only a change of count is reported, and a drop back to 0 counts as a change. The first reply
    // of 0 matches the starting state and reports nothing.
    const Case cases[] = {{0, false}, {0, false}, {2, true}, {2, false}, {3, true}, {0, true}};
    int beeps = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        // The page is set to TabSheet8 before each reply, so a switch to TabSheet7 shows that the
        // report made the jump.
        form.PageControl1->setCurrentWidget(form.TabSheet8);
        const int before = form.FaultLog.size();
        Reply(Hub::Handle_RunTimeError, runTimeError(c.count, 120, {0x616D, 0x6E69, 0x632E}));

        beeps += c.reported ? 1 : 0;
        EXPECT_EQ(dialogs.Count("beep"), beeps);
        const QStringList expected =
            c.reported
                ? QStringList{QString("Runtime Error: %1 : Line 120 : Count %2").arg(name).arg(c.count)}
                : QStringList{};
        EXPECT_EQ(NewLogTexts(before), expected);
        EXPECT_EQ(form.PageControl1->currentWidget(), c.reported ? form.TabSheet7 : form.TabSheet8);
        EXPECT_EQ(!form.Memo1->isHidden(), c.count != 0);
        const QString report = c.count == 0 ? QString()
                                            : QString("Run time message available\nRun Time Error Count: %1\n"
                                                      "Line Number: 120\nprogram File name: %2")
                                                  .arg(c.count)
                                                  .arg(name);
        EXPECT_EQ(form.Memo1->toPlainText(), report);
    }
}

TEST_F(StatusDecodersTest, WithoutJumpTheRunTimeErrorLeavesThePageAlone) {
    TForm1 &form = Start();
    form.CheckBox4->setChecked(false);
    // With jumping off, a changed count still beeps once but leaves the page as it is.
    Reply(Hub::Handle_RunTimeError, runTimeError(5, 1, {}));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);
    EXPECT_EQ(dialogs.Count("beep"), 1);
}

// The report arrives every second; the same report again leaves the memo's document as it is (setting
// even the same text builds the document again), a new one is shown.
TEST_F(StatusDecodersTest, TheSameRunTimeReportIsNotSetAgain) {
    TForm1 &form = Start();
    for (quint16 count : {0, 3}) {
        SCOPED_TRACE(count);
        Reply(Hub::Handle_RunTimeError, runTimeError(count, 12, {0x616D}));
        const int revision = form.Memo1->document()->revision();
        Reply(Hub::Handle_RunTimeError, runTimeError(count, 12, {0x616D}));
        // An unchanged document revision shows the memo text was not set again.
        EXPECT_EQ(form.Memo1->document()->revision(), revision);
    }
    EXPECT_TRUE(form.Memo1->toPlainText().contains("Run Time Error Count: 3"));
}

TEST_F(StatusDecodersTest, ControlCharactersFromTheHubCannotSplitOrHideInALogLine) {
    TForm1 &form = Start();
    // "po", NUL, CR LF and a forged time stamp in the file name of the run-time error report.
    QVector<quint16> r = runTimeError(1, 7, {0x6F70, 0x0000, 0x0A0D, 0x3031, 0x3A20, 0x7846});
    // The registers from 8 on become zero, giving four NUL characters at the end of the name.
    for (int i = 8; i < r.size(); ++i)
        r[i] = 0;
    const int before = form.FaultLog.size();
    Reply(Hub::Handle_RunTimeError, r);

    ASSERT_EQ(form.FaultLog.size(), before + 1);
    // In the log, each control character becomes its Control Pictures symbol (NUL as U+2400, CR as
    // U+240D, LF as U+240A), so the entry cannot break the line.
    QString name = QString::fromUtf8("po\u2400\u2400\u240D\u240A10 :Fx");
    name += QString(4, QChar(0x2400));
    EXPECT_EQ(LastLogText(), "Runtime Error: " + name + " : Line 7 : Count 1");
    // The page keeps the file name as the hub gave it.
    EXPECT_TRUE(form.Memo1->toPlainText().contains(QString("po") + QChar(0)));

    // In "Events.txt" the entry is still one line.
    form.LogEvent("flush", true);
    const QStringList lines = ReadTextFile(form.EventsFilePath()).lines;
    // One line per log entry in the events file shows that no entry was split.
    EXPECT_EQ(lines.size(), form.FaultLog.size());
    EXPECT_FALSE(ReadAll(form.EventsFilePath()).contains('\0'));
}

TEST_F(StatusDecodersTest, TheUnitNameIsRefreshedOnlyWhileTheEditorHasNoFocus) {
    TForm1 &form = Start();
    EXPECT_FALSE(form.UnitNameKnown);
    Reply(Hub::Handle_UnitName, unitName("Pump house"));
    EXPECT_EQ(form.Edit15->text(), "Pump house     ");
    EXPECT_TRUE(form.UnitNameKnown);

    form.show();
    form.activateWindow();
    // Focus only comes to a shown, active window, so the test waits for both before typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
    form.Edit15->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Edit15->hasFocus(); }, 5000));
    form.Edit15->selectAll();
    QTest::keyClicks(form.Edit15, "Well 7");
    // The same reply arriving while the editor has focus must not overwrite what the user typed.
    Reply(Hub::Handle_UnitName, unitName("Pump house"));
    EXPECT_EQ(form.Edit15->text(), "Well 7");

    form.Edit15->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Edit15->hasFocus(); }, 5000));
    Reply(Hub::Handle_UnitName, unitName("Pump house"));
    EXPECT_EQ(form.Edit15->text(), "Pump house     ");
}

TEST_F(StatusDecodersTest, TypingAUnitNameMarksItForTheShutdownWrite) {
    TForm1 &form = Start();
    QTest::keyClicks(form.Edit15, "North station 12345");
    // The editor keeps a name longer than the hub holds; only the write cuts it.
    EXPECT_EQ(form.Edit15->text(), "North station 12345");
    EXPECT_TRUE(form.UnitNameKnown);
}

TEST_F(StatusDecodersTest, TheUnitNameIsWrittenAsFifteenCharactersPaddedWithBlanks) {
    TForm1 &form = Start();
    const QString nonAscii = QStringLiteral("Z\u00fcrich \u03a9");
    struct Case {
        QString text, sent;
    };
    // The written name is cut or padded to exactly 15 code units. The Greek and accented example
    // is 8 units, so 7 blanks follow it.
    const Case cases[] = {
        {"ABC", "ABC" + QString(12, ' ')},
        {"", QString(15, ' ')},
        {"North station 12345", "North station 1"},
        // One UTF-16 code unit per register, not bytes.
        {nonAscii, nonAscii + QString(7, ' ')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        form.Edit15->setText(c.text);
        fired.clear();
        const int logLines = form.FaultLog.size();
        form.WriteUnitName();

        const QList<MbaxpRequest> writes = FiredOn(Hub::Handle_Write);
        ASSERT_EQ(writes.size(), 1);
        EXPECT_EQ(writes[0].kind, MbaxpRequest::PresetMultiple);
        // The write goes to slave 16 at address 8999 as a preset of 15 registers at rate 1000.
        EXPECT_EQ(writes[0].slaveId, 16);
        EXPECT_EQ(writes[0].address, 8999);
        EXPECT_EQ(writes[0].quantity, 15);
        EXPECT_EQ(writes[0].updateRate, 1000);
        EXPECT_EQ(writes[0].values, unitName(c.sent));
        EXPECT_EQ(form.FaultLog.size(), logLines) << "the write logs nothing";
    }
}

TEST_F(StatusDecodersTest, TheStatusPageStartsAsTheFormDefinesIt) {
    TForm1 &form = Start();
    QLabel *const counters[] = {form.Label12, form.Label13, form.Label14, form.Label15,
                                form.Label16, form.Label17, form.Label18, form.Label19};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(counters[i]->objectName(), QString("Label%1").arg(12 + i));
        // Label12 to Label19 carry tags 600 to 607.
        EXPECT_EQ(Tag(counters[i]), 600 + i);
        EXPECT_EQ(FontColor(counters[i]), Colors::Navy);
    }
    EXPECT_EQ(form.Label41->text(), "Ethernet cable: ");
    for (QWidget *hidden : {static_cast<QWidget *>(form.Label42), static_cast<QWidget *>(form.Label179),
                            static_cast<QWidget *>(form.Button5), static_cast<QWidget *>(form.Label88)})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(form.Label88->text(), "Communications error - check Vorelix");
    EXPECT_EQ(form.Label88->size(), QSize(380, 49));
    EXPECT_TRUE(form.Label88->wordWrap());

    // Each lamp sits on the panel picture in a place of its own.
    QList<QRect> places;
    // Each lamp must lie within Image2 and overlap no lamp checked before it.
    for (TILLed *lamp : {form.ILLed2, form.ILLed3, form.ILLed4, form.ILLed5, form.ILLed6, form.Net_LED}) {
        ASSERT_EQ(lamp->parentWidget(), static_cast<QWidget *>(form.Image2));
        const QRect place = lamp->geometry();
        EXPECT_TRUE(form.Image2->rect().contains(place));
        for (const QRect &other : places)
            EXPECT_FALSE(other.intersects(place));
        places.append(place);
    }
    EXPECT_EQ(form.Image2->size(), QSize(1000, 633));
}
