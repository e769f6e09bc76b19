// "Store Data": the 350-line statistics file with its fixed line positions and firmware warnings.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "Regional.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>

namespace {
const QString Below = "*** Firmware needs updating for following to be valid ***";
const QString Above = "*** Firmware needs updating for above to be valid ***";
} // namespace

// Store, Firmware and Lines wrap the three steps every test here takes: set up a hub reply, run
// "Store Data" to a path in the temporary folder, and read the file back as lines.
class StatisticsFileTest : public FormFixture {
protected:
    // The path is queued as the answer to the next save dialog before the action fires, so the
    // action writes there with no real dialog. The path is returned even when the write fails,
    // which the unwritable-folder test relies on.
    QString Store(const QString &name = "stats.txt") {
        const QString path = temp.path() + "/" + name;
        dialogs.saveFileAnswers = {path};
        form->StoreData1->trigger();
        return path;
    }

    // Unit information from a hub whose firmware is 1.2.1.<build>: 21 lacks the Ethernet counters.
    void Firmware(quint16 build) {
        QVector<quint16> info(31, 0);
        // Only the four version registers are set; the other 27 stay zero.
        info[0] = 1, info[1] = 2, info[2] = 1, info[3] = build;
        form->Mbaxp1->InjectResultOk(2, info);
    }

    QStringList Lines(const QString &path) {
        const QByteArray bytes = ReadAll(path);
        // The file must have no UTF-8 byte order mark and must end in CRLF.
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split("\r\n");
        // The final CRLF leaves an empty string after the split; dropping it gives 350 entries for
        // a 350-line file.
        lines.removeLast();
        return lines;
    }
};

TEST_F(StatisticsFileTest, BeforeAnyReplyTheFileHoldsTheCaptionsAtTheirFixedLines) {
    TForm1 &form = StartForm();
    const QString path = Store();
    const QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 350);

    const QString stamp = RegionalDateTime(clock);
    const struct {
        int line;
        QString text;
    } cases[] = {
        {0, stamp},
        {1, "Page 1"},
        {2, "Number of Transmissions: "},
        {3, "Number of Receptions: "},
        {4, "Number of Tx Errors: "},
        {5, "Number of Rx Errors: "},
        {6, "Number of Timeouts: "},
        {7, "Power on Counter: "},
        {8, "Runtime Errors: "},
        {9, "Watchdog Counter: "},
        {10, "Version:"},
        {11, "Check Sum:"},
        {12, "MAC Address:"},
        {13, form.Label44->text()}, // the status line
        {14, ""},                   // the unit name, none yet
        {15, "15"},
        {19, "19"},
        {20, stamp},
        {21, "Page M"},
        {22, "22"},
        {23, "Active Connections: "},
        {33, "Modbus TCP/IP address allocations: "},
        {34, "34"},
        {99, "99"},
        {100, stamp},
        {101, "Page P1"},
        {150, stamp},
        {151, "Page P2"},
        {201, "Page P3"},
        {251, "Page P4"},
        {282, "282"},
        {310, "Created with VorelixView Version: 1.0.4.28"},
        {311, "311"},
        {349, "349"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
    EXPECT_EQ(dialogs.calls.last().title, "Save Statistics");
    // A successful store logs its path as the last log line.
    EXPECT_EQ(LastLogText(), "Stats and diagnostic data saved to: " + path);
}

TEST_F(StatisticsFileTest, ThePortBlocksHoldEachStatisticsRowWithItsValueFromTheLastReply) {
    TForm1 &form = StartForm();
    // Port 2's link statistics: frames sent is a 32-bit value, low word first.
    QVector<quint16> stats(72, 0);
    stats[0] = 0x1234;
    stats[1] = 1;
    stats[2] = 7;
    form.Mbaxp1->InjectResultOk(28, stats);
    // With another page on view, the file must still come from port 2's grid and not from the page
    // shown.
    form.PageControl1->setCurrentWidget(form.TabSheet8); // port 2's page is not on view
    const QStringList lines = Lines(Store());
    ASSERT_EQ(lines.size(), 350);
    auto *grid = form.findChild<QTableWidget *>("P2Stats");
    ASSERT_TRUE(grid);
    for (int row = 1; row <= 30; ++row)
        EXPECT_EQ(lines[151 + row], grid->item(row, 0)->text() + " : " + grid->item(row, 1)->text()) << row;
    EXPECT_EQ(lines[152], grid->item(1, 0)->text() + " : 70196");
    EXPECT_EQ(lines[153], grid->item(2, 0)->text() + " : 7");
    EXPECT_TRUE(lines[102].endsWith(" : 0")) << lines[102];
    EXPECT_EQ(lines[132], "132");
    EXPECT_EQ(lines[182], "182");
}

TEST_F(StatisticsFileTest, FirmwareWithoutEthernetCountersMarksThemAndTheWarningsStayAfterAnUpgrade) {
    TForm1 &form = StartForm();
    // With build 21, each line from 23 to 33 gets a "* " prefix.
    Firmware(21);
    QStringList lines = Lines(Store("old.txt"));
    ASSERT_EQ(lines.size(), 350);
    EXPECT_EQ(lines[22], Below);
    EXPECT_EQ(lines[34], Above);
    EXPECT_EQ(lines[23], "* Active Connections: ");
    for (int line = 23; line <= 33; ++line)
        EXPECT_TRUE(lines[line].startsWith("* ")) << line;

    Firmware(22);
    form.Label164->setText("Active Connections: 3");
    lines = Lines(Store("new.txt"));
    EXPECT_EQ(lines[23], "Active Connections: 3");
    for (int line = 23; line <= 33; ++line)
        EXPECT_FALSE(lines[line].startsWith("* ")) << line;
    // The buffer lives for the run: the warnings of the earlier store are still there.
    EXPECT_EQ(lines[22], Below);
    EXPECT_EQ(lines[34], Above);
}

TEST_F(StatisticsFileTest, CancellingWritesAndLogsNothingAndAnExistingFileIsReplaced) {
    TForm1 &form = StartForm();
    const QStringList logBefore = form.FaultLog;
    // An empty answer stands for a cancelled dialog.
    dialogs.saveFileAnswers = {""};
    form.StoreData1->trigger();
    EXPECT_EQ(form.FaultLog, logBefore);
    EXPECT_EQ(form.UserRequestedStats[1], "Page 1") << "the buffer keeps what was put";

    const QString path = temp.path() + "/existing.txt";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new content, so the 350-line check shows it was truncated
    // and not overwritten in place.
    old.write(QByteArray(20000, 'x'));
    old.close();
    // The literal is split so that \x01 does not swallow the following 'F' as a further hex digit;
    // \x01 and the tab each become one space.
    form.Edit15->setText(QString("Tank\x01"
                                 "Farm\t2"));
    Store("existing.txt");
    const QStringList lines = Lines(path);
    EXPECT_EQ(lines.size(), 350);
    EXPECT_EQ(lines[14], "Tank Farm 2") << "control characters from the hub are replaced";
    EXPECT_EQ(dialogs.Count("message"), 0) << "no question before replacing";
}

// A unit name whose register holds a lone surrogate is written as U+FFFD: the file stays valid UTF-8.
TEST_F(StatisticsFileTest, ALoneSurrogateFromTheHubIsWrittenAsAReplacementCharacter) {
    TForm1 &form = StartForm();
    QVector<quint16> name(15, u' ');
    // This gives 'A', a lone high surrogate, 'B' and twelve blanks: 15 registers in all.
    name[0] = 'A', name[1] = 0xD800, name[2] = 'B';
    form.Mbaxp1->InjectResultOk(10, name);
    const QString path = Store();
    // A strict decoder sets hasError on any byte sequence that is not valid UTF-8, so the check
    // fails if the surrogate was written as raw bytes.
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict.decode(ReadAll(path));
    EXPECT_FALSE(strict.hasError());
    EXPECT_EQ(Lines(path).value(14),
              QString("A") + QChar(QChar::ReplacementCharacter) + "B" + QString(12, ' '));
    EXPECT_FALSE(text.isEmpty());
}

TEST_F(StatisticsFileTest, AFileThatCannotBeWrittenIsReportedAndNotLoggedAsSaved) {
    TForm1 &form = StartForm();
    // The folder does not exist, so creating the file fails. The failure must reach the log and
    // the status label, and no "saved" line may appear.
    Store("no-such-folder/stats.txt");
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EFCreateError : ")) << LastLogText();
    for (const QString &text : LogTexts())
        EXPECT_FALSE(text.startsWith("Stats and diagnostic data saved to: "));
    EXPECT_TRUE(form.Label149->text().startsWith("Exception: EFCreateError")) << form.Label149->text();
}
