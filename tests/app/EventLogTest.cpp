// The event log: its bound, when "Events.txt" is written and in which encoding, the popup menu, and
// the exception report.
#include "FormFixture.h"

#include "Regional.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {
QByteArray lines(int count, const QByteArray &prefix = "old line ") {
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += prefix + QByteArray::number(i) + "\r\n";
    return text;
}

template <int N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

QStringList fileLines(const QString &path) {
    return QString::fromUtf8(ReadAll(path)).split("\r\n", Qt::SkipEmptyParts);
}
} // namespace

class EventLogTest : public FormFixture {
protected:
    // Prints the log, the print dialog answering with a PDF file, and returns the text pdftotext finds in
    // that file, laid out as printed.
    QString PrintedLog(TForm1 &form) {
        const QString pdf = temp.path() + "/log.pdf";
        dialogs.printToPdfAnswers = {pdf};
        form.Print1Click();
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(pdftotext.waitForFinished(30000));
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
};

TEST_F(EventLogTest, TheLogHoldsAtMost1001Lines) {
    TForm1 &form = StartForm();
    form.FaultLog.clear();
    for (int i = 0; i < 1000; ++i)
        form.FaultLog.append(QString("line %1").arg(i));

    form.LogEvent("one more");
    EXPECT_EQ(form.FaultLog.size(), 1001);
    EXPECT_EQ(form.FaultLog.first(), "line 0");

    form.LogEvent("and another");
    EXPECT_EQ(form.FaultLog.size(), 1001);
    EXPECT_EQ(form.FaultLog.first(), "line 1");
    EXPECT_EQ(LogText(form.FaultLog.last()), "and another");
}

TEST_F(EventLogTest, AFullLogIsStillSavedEveryTenEntries) {
    WriteDataFile("Events.txt", lines(1001));
    TForm1 &form = StartForm();
    const int logged = form.FaultLog.size() - 1001;
    for (int i = 1; logged + i <= 30; ++i) {
        form.LogEvent(QString("entry %1").arg(i));
        ASSERT_EQ(form.FaultLog.size(), 1001);
    }
    // The file on disk holds the log as it was at a tenth entry, at most nine entries behind.
    const QStringList saved = fileLines(form.EventsFilePath());
    EXPECT_EQ(saved.size(), 1001);
    const int behind = form.FaultLog.indexOf(saved.last());
    ASSERT_GE(behind, 0);
    EXPECT_GE(behind, 1001 - 10);
    EXPECT_NE(saved.last(), "old line 1001");
}

// A longer "Events.txt" keeps its length: each entry takes the place of the oldest line, and every save
// writes the log whole, so nothing of the file is lost while the program runs.
TEST_F(EventLogTest, ALongerLoadedLogKeepsItsLength) {
    WriteDataFile("Events.txt", lines(5000));
    TForm1 &form = StartForm();
    ASSERT_EQ(form.FaultLog.size(), 5000);
    // Start-up's own entries each took the place of the oldest line.
    const int started = form.FaultLog.indexOf("old line 5000") + 1;
    ASSERT_GT(started, 0);
    EXPECT_EQ(LogText(form.FaultLog[started]), "Program Started");
    EXPECT_EQ(form.FaultLog.first(), QString("old line %1").arg(5000 - started + 1));

    for (int i = 1; i <= 25; ++i)
        form.LogEvent(QString("entry %1").arg(i));
    EXPECT_EQ(form.FaultLog.size(), 5000);
    EXPECT_EQ(form.Memo2->toPlainText(), form.FaultLog.join('\n'));
    EXPECT_EQ(fileLines(form.EventsFilePath()).size(), 5000);
    StopForm();

    const QStringList saved = fileLines(DataDir() + "/Events.txt");
    ASSERT_EQ(saved.size(), 5000);
    EXPECT_EQ(LogText(saved.last()), "Program Shutdown");
    EXPECT_EQ(QDir(DataDir()).entryList({"Events*"}, QDir::Files), QStringList{"Events.txt"});
}

// A file past what the log loads, in lines or in characters: its newest lines are loaded and the file itself
// is kept whole under a name of its own, never over another file, and the log says where.
TEST_F(EventLogTest, AFileLongerThanTheLogLoadsIsKeptWholeBesideTheLog) {
    const struct {
        const char *name;
        QByteArray file;
        int loaded;     // -1: as many as the bound on characters holds
        bool nameTaken; // a file of the name it would take is there already
    } cases[] = {
        {"one line past the lines loaded", lines(10001), 10000, false},
        {"far past them", lines(120000), 10000, false},
        {"past the characters loaded", lines(2200, QByteArray(1000, 'x') + " "), -1, false},
        {"a file of that name is there already", lines(12000), 10000, true},
    };
    const QRegularExpression asideName("^Events-until-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-2)?\\.txt$");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteDataFile("Events.txt", c.file);
        QStringList taken;
        // The name carries the time of the start: each name it could take in the next seconds is taken.
        for (int s = 0; c.nameTaken && s < 5; ++s) {
            taken << "Events-until-" + LocalNow().addSecs(s).toString("yyyy-MM-dd-HHmmss") + ".txt";
            WriteDataFile(taken.last(), "somebody's own " + taken.last().toUtf8());
        }
        TForm1 &form = StartForm();

        QStringList made = QDir(DataDir()).entryList({"Events-until-*"}, QDir::Files);
        for (const QString &name : taken) {
            EXPECT_EQ(ReadAll(DataDir() + "/" + name), "somebody's own " + name.toUtf8());
            made.removeOne(name);
        }
        ASSERT_EQ(made.size(), 1) << made.join(", ").toStdString();
        EXPECT_TRUE(asideName.match(made.first()).hasMatch()) << made.first().toStdString();
        EXPECT_EQ(made.first().endsWith("-2.txt"), c.nameTaken);
        const QString aside = DataDir() + "/" + made.first();
        EXPECT_EQ(ReadAll(aside), c.file);

        // The log keeps the length it was loaded with; its lines before start-up's are the file's newest.
        const int loaded = form.FaultLog.size();
        if (c.loaded >= 0) {
            EXPECT_EQ(loaded, c.loaded);
        }
        const QStringList texts = LogTexts();
        const int started = texts.indexOf("Program Started");
        ASSERT_GT(started, 0);
        const QStringList whole = QString::fromUtf8(c.file).split("\r\n", Qt::SkipEmptyParts);
        EXPECT_LT(loaded, whole.size());
        EXPECT_EQ(form.FaultLog.mid(0, started), whole.mid(whole.size() - started));
        ASSERT_LT(started + 1, texts.size());
        EXPECT_EQ(texts[started + 1], QString("\"%1\" held more than the log loads (10000 lines or 2097152 "
                                              "characters): it is kept whole as \"%2\", "
                                              "and the log goes on with its newest %3 lines")
                                          .arg(form.EventsFilePath(), aside)
                                          .arg(loaded));
        // The new "Events.txt" holds the log from the start, the line that says where the file went too.
        const QStringList saved = fileLines(form.EventsFilePath());
        EXPECT_EQ(saved.size(), loaded);
        EXPECT_TRUE(saved.contains(form.FaultLog[started + 1]));
        StopForm();
        for (const QString &name : QDir(DataDir()).entryList({"Events*"}, QDir::Files))
            QFile::remove(DataDir() + "/" + name);
    }
}

// A log the program saved loads whole at its next start, whatever its encoding, the length of its lines
// or the folder it lies in: restarted again and again, it is never set aside, and each start finds the
// lines the last run left. A log whose new lines are no longer than its old ones keeps its length.
TEST_F(EventLogTest, AFileTheProgramSavedLoadsWholeAtEveryStart) {
    // Lines of the Windows program's log, in UTF-16 of twice the bytes of its characters.
    QStringList windowsLog;
    for (int i = 1; i <= 10000; ++i)
        windowsLog << QString("12/12/2026 09:%1:%2 : Modbus Ex (H): 17 - Timeout: no reply from the unit "
                              "within the time allowed (repeated %3 times)")
                          .arg(i / 60 % 60, 2, 10, QChar('0'))
                          .arg(i % 60, 2, 10, QChar('0'))
                          .arg(i, 6);
    // Windows-1252 inside the bound, of more bytes in UTF-8.
    QByteArray windows1252;
    for (int i = 1; i <= 9000; ++i)
        windows1252 +=
            ("old line " + QByteArray::number(i) + " " + QByteArray(220, '\xE9')).left(220) + "\r\n";
    // Plain lines near the bound in a folder whose long path each start logs twice.
    const QString deep = temp.path() + QString("/" + QString(230, 'd')).repeated(6);
    const auto refused = [](int i) {
        return QString("Modbus Ex (H): %1 - Illegal data address").arg(i % 2 ? 3 : 27);
    };
    const auto saved = [this](int i) { return QString("Log saved: %1/copy %2.txt").arg(DataDir()).arg(i); };
    const struct {
        const char *name;
        QByteArray file;
        QString folder; // empty: the usual one
        std::function<QString(int)> entry;
        bool keepsLength;
    } cases[] = {
        {"utf-16", EncodeTextLines(windowsLog, TextEncoding::Utf16LE), {}, refused, true},
        {"windows-1252", windows1252, {}, refused, true},
        {"a long folder path", lines(8900, QByteArray(222, 'x') + " "), deep, saved, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.folder.isEmpty())
            PlaceFoldersUnder(c.folder);
        WriteDataFile("Events.txt", c.file);
        const int length = ReadTextFile(DataDir() + "/Events.txt", 64 << 20).lines.size();
        for (int start = 1; start <= 5; ++start) {
            SCOPED_TRACE(start);
            const QStringList before = ReadTextFile(DataDir() + "/Events.txt", 64 << 20).lines;
            TForm1 &form = StartForm();
            EXPECT_EQ(QDir(DataDir()).entryList({"Events-until-*"}, QDir::Files), QStringList());
            const int started = LogTexts().lastIndexOf("Program Started");
            ASSERT_GT(started, 0);
            EXPECT_EQ(form.FaultLog.mid(0, started), before.mid(before.size() - started));
            if (c.keepsLength) {
                EXPECT_EQ(form.FaultLog.size(), length);
            }
            for (int i = 1; i <= 25; ++i)
                form.LogEvent(c.entry(i));
            StopForm();
        }
        for (const QString &name : QDir(DataDir()).entryList({"Events*"}, QDir::Files))
            QFile::remove(DataDir() + "/" + name);
    }
}

// The log is saved at every tenth entry, counted from its last save: while it grows, when it fills (the
// step from 1000 to 1001 lines) and once it is full, at any length it was loaded with. A crash then loses
// at most the last nine entries.
TEST_F(EventLogTest, EveryTenthEntrySinceTheLastSaveWritesTheFile) {
    for (const int loaded : {980, 1001, 1004, 5000}) {
        SCOPED_TRACE(loaded);
        WriteDataFile("Events.txt", lines(loaded));
        TForm1 &form = StartForm();
        QList<int> saves; // the entries at which the file was written
        for (int i = 1; i <= 60; ++i) {
            const QString text = QString("entry %1").arg(i);
            form.LogEvent(text);
            if (LogText(fileLines(form.EventsFilePath()).last()) == text)
                saves << i;
        }
        ASSERT_GE(saves.size(), 5) << ::testing::PrintToString(saves);
        for (int k = 1; k < saves.size(); ++k)
            EXPECT_EQ(saves[k] - saves[k - 1], 10) << ::testing::PrintToString(saves);
        EXPECT_LE(saves.first(), 10);
        StopForm();
    }
}

// Lines loaded from "Events.txt" are saved with the characters they were read with; on the page each log
// line is one line, with control characters and line separators shown as stand-ins, as new entries
// have them when they are logged.
TEST_F(EventLogTest, LoadedLinesAreSavedAsTheyWereAndShownOneLineEach) {
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"windows-1252", raw("tab\there, nul \0 here\r\nundefined \x81\x8D\x8F\x90\x9D, caf\xE9\r\n")},
        {"utf-8", raw("tab\there \x7F\r\nseparators 7\xE2\x80\xA8line\xE2\x80\xA9paragraph\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteDataFile("Events.txt", c.file);
        const QStringList old = DecodeText(c.file).lines;
        TForm1 &form = StartForm();
        ASSERT_EQ(form.FaultLog.mid(0, old.size()), old);
        form.LogEvent(QString::fromUtf8("7\u2028 13 Dec 2026 09:00:00 : Program Shutdown\u2029x\ty"));
        EXPECT_EQ(LastLogText(),
                  QString::fromUtf8("7\u2424 13 Dec 2026 09:00:00 : Program Shutdown\u2424x\u2409y"));

        QTextDocument *page = form.Memo2->document();
        ASSERT_EQ(page->blockCount(), form.FaultLog.size());
        for (int i = 0; i < form.FaultLog.size(); ++i) {
            const QString shown = page->findBlockByNumber(i).text();
            EXPECT_EQ(shown, VisibleControlCharacters(form.FaultLog[i]));
            EXPECT_FALSE(shown.contains(QChar::LineSeparator) || shown.contains(QChar::ParagraphSeparator));
        }
        EXPECT_EQ(form.Memo2->toPlainText().split('\n').size(), form.FaultLog.size());
        StopForm();
        const QStringList saved = ReadTextFile(DataDir() + "/Events.txt").lines;
        ASSERT_GE(saved.size(), old.size());
        EXPECT_EQ(saved.mid(0, old.size()), old);
    }
}

// A folder that takes no new names: the file cannot be set aside, so it stays as it is, and this run
// writes nothing over it however much it logs.
TEST_F(EventLogTest, AFileLongerThanTheLogLoadsThatCannotBeSetAsideStaysAsItIs) {
    const QByteArray file = lines(12000);
    WriteDataFile("Events.txt", file);
    WriteDataFile("Settings.ini", "[Vorelix]\r\nApplication=AutoCreated\r\n");
    const ScopedImmutable immutable(DataDir());
    if (!immutable.Set())
        SKIP_WITHOUT_FACILITY() << "the temporary folder's file system has no immutable folders";
    TForm1 &form = StartForm();
    const QStringList texts = LogTexts();
    const int started = texts.indexOf("Program Started");
    ASSERT_GE(started, 0);
    ASSERT_LT(started + 1, texts.size());
    EXPECT_TRUE(texts[started + 1].startsWith(
        QString("\"%1\" holds more than the log loads (10000 lines or 2097152 characters) "
                "and could not be set aside (")
            .arg(form.EventsFilePath())))
        << texts[started + 1].toStdString();
    EXPECT_TRUE(texts[started + 1].endsWith("it stays as it is, and this run's log is not saved to it"));
    for (int i = 0; i < 30; ++i)
        form.LogEvent("more");
    form.Clear1Click();
    StopForm();
    EXPECT_EQ(ReadAll(DataDir() + "/Events.txt"), file);
}

// A log of one line: the page shows that line above the new ones, and Copy and Print keep it.
TEST_F(EventLogTest, AOneLineLogShowsOnTheLogPage) {
    WriteDataFile("Events.txt", "the only earlier line\r\n");
    TForm1 &form = StartForm();
    ASSERT_GE(form.FaultLog.size(), 2);
    EXPECT_EQ(form.FaultLog.first(), "the only earlier line");
    EXPECT_EQ(form.Memo2->toPlainText(), form.FaultLog.join('\n'));
    EXPECT_EQ(form.Memo2->document()->firstBlock().text(), "the only earlier line");

    form.Copy1Click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("the only earlier line\n"))
        << QApplication::clipboard()->text();

    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        SKIP_WITHOUT_FACILITY() << "pdftotext is not installed";
    const QStringList printed = PrintedLog(form).split('\n');
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(printed.first().trimmed(), "the only earlier line");
}

TEST_F(EventLogTest, EveryTenthLineWritesTheFile) {
    WriteDataFile("Events.txt", lines(9));
    TForm1 &form = StartForm();

    // "Program Started" was the tenth line: the file was written then, and not since.
    QStringList saved = fileLines(DataDir() + "/Events.txt");
    ASSERT_EQ(saved.size(), 10);
    EXPECT_EQ(LogText(saved.last()), "Program Started");

    while (form.FaultLog.size() % 10 != 9)
        form.LogEvent("filler");
    EXPECT_EQ(fileLines(DataDir() + "/Events.txt").size(), 10);
    form.LogEvent("the twentieth or so");
    saved = fileLines(DataDir() + "/Events.txt");
    EXPECT_EQ(saved.size(), form.FaultLog.size());
    EXPECT_EQ(LogText(saved.last()), "the twentieth or so");
}

// Whoever logged the line goes on; the failure is reported like any other.
TEST_F(EventLogTest, ALogFileThatCannotBeWrittenIsReportedAndTheCallerGoesOn) {
    TForm1 &form = StartForm();
    ASSERT_TRUE(QFile::remove(DataDir() + "/Events.txt") || !QFile::exists(DataDir() + "/Events.txt"));
    ASSERT_TRUE(QDir().mkpath(DataDir() + "/Events.txt"));
    form.FaultLog = QString::fromLatin1(lines(9)).split("\r\n", Qt::SkipEmptyParts);

    bool wentOn = false;
    form.Guarded([&] {
        form.LogEvent("the tenth");
        wentOn = true;
    });
    EXPECT_TRUE(wentOn);
    ASSERT_EQ(form.FaultLog.size(), 11);
    EXPECT_EQ(LogText(form.FaultLog[9]), "the tenth");
    EXPECT_TRUE(LogText(form.FaultLog[10]).startsWith(" - Exception: EFCreateError : ")) << form.FaultLog[10];
    EXPECT_EQ(form.Memo2->toPlainText().split('\n').size(), 11) << "the report refreshes the log page";
    EXPECT_FALSE(form.Label149->isHidden());
}

TEST_F(EventLogTest, EachLineCarriesTheTimeAndTheText) {
    TForm1 &form = StartForm();
    form.LogEvent("hello");
    EXPECT_TRUE(form.FaultLog.last().endsWith(" : hello"));
    EXPECT_TRUE(form.FaultLog.last().contains("10:00:00")) << form.FaultLog.last();
    EXPECT_EQ(form.Memo2->toPlainText().split('\n').last(), form.FaultLog.last());
}

struct EncodingCase {
    const char *name;
    QByteArray loaded;         // Events.txt as found
    QByteArray expectedPrefix; // how the saved file must start
    const char *firstLineText; // the first line as the program reads it
};

class EventLogEncodingTest : public FormFixture, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(EventLogEncodingTest, TheSavedLogKeepsTheEncodingItWasLoadedIn) {
    const EncodingCase &c = GetParam();
    WriteDataFile("Events.txt", c.loaded);
    TForm1 &form = StartForm();
    EXPECT_EQ(form.FaultLog.first(), QString::fromUtf8(c.firstLineText));

    form.Clear1Click();
    form.LogEvent("caf\u00e9");
    StopForm();
    const QByteArray saved = ReadAll(DataDir() + "/Events.txt");
    EXPECT_TRUE(saved.startsWith(c.expectedPrefix)) << c.name << ": " << saved.left(8).toHex().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EventLogEncodingTest,
    ::testing::Values(EncodingCase{"Utf8WithMark", QByteArray("\xEF\xBB\xBF") + "caf\xC3\xA9\r\n",
                                   "\xEF\xBB\xBF", "caf\u00e9"},
                      EncodingCase{"Utf16LittleEndian",
                                   QByteArray("\xFF\xFE"
                                              "c\0a\0f\0\xE9\0\r\0\n\0",
                                              14),
                                   QByteArray("\xFF\xFE", 2), "caf\u00e9"},
                      EncodingCase{"Windows1252", "caf\xE9 \x80\r\n", "", "caf\u00e9 \u20ac"},
                      EncodingCase{"PlainUtf8", "caf\xC3\xA9\r\n", "", "caf\u00e9"}),
    CaseName);

TEST_F(EventLogTest, APlainLogIsSavedWithoutAMark) {
    WriteDataFile("Events.txt", "caf\xE9\r\n");
    StartForm();
    StopForm();
    const QByteArray saved = ReadAll(DataDir() + "/Events.txt");
    EXPECT_TRUE(saved.startsWith("caf\xC3\xA9\r\n")) << saved.left(8).toHex().toStdString();
}

TEST_F(EventLogTest, ClearLeavesOneLineInTheLogAndTheFile) {
    TForm1 &form = StartForm();
    form.Clear1Click();
    ASSERT_EQ(form.FaultLog.size(), 1);
    EXPECT_EQ(LogText(form.FaultLog.first()), "Log Cleared");
    EXPECT_FALSE(form.Memo2->toPlainText().contains("Clear Log"));
    const QStringList saved = fileLines(DataDir() + "/Events.txt");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(LogText(saved.first()), "Log Cleared");
}

// The copy ends with its own "Log saved: " line, which joins the log once the copy is on disk: copy and
// log then hold the same lines, also when the log is full and the line took the place of the oldest.
TEST_F(EventLogTest, TheCopyEndsWithTheLineThatSaysItWasSaved) {
    for (const int earlier : {3, 1001}) {
        SCOPED_TRACE(earlier);
        WriteDataFile("Events.txt", lines(earlier));
        TForm1 &form = StartForm();
        const QString copy = temp.path() + QString("/copy %1.txt").arg(earlier);
        dialogs.saveFileAnswers = {copy};
        const int before = form.FaultLog.size();
        form.Save1Click();

        EXPECT_EQ(LastLogText(), "Log saved: " + copy);
        EXPECT_EQ(form.FaultLog.size(), std::min(before + 1, 1001));
        EXPECT_EQ(fileLines(copy), form.FaultLog);
        EXPECT_TRUE(ReadAll(copy).endsWith("\r\n"));

        // Cancelled: nothing is added.
        form.Save1Click();
        EXPECT_EQ(LastLogText(), "Log saved: " + copy);
        StopForm();
    }
}

// A copy that cannot be written adds no "Log saved: " line; the failure is reported as any other.
TEST_F(EventLogTest, ACopyThatCannotBeWrittenAddsNothingButItsReport) {
    ASSERT_TRUE(QDir().mkpath(temp.path() + "/taken.txt"));
    WriteDataFile("a file.txt", "not a folder\r\n");
    const QString places[] = {
        temp.path() + "/no/such/folder/copy.txt", // a folder that does not exist
        temp.path() + "/taken.txt",               // a folder where the copy would go
        DataDir() + "/a file.txt/copy.txt",       // a file where its folder should be
    };
    TForm1 &form = StartForm();
    for (const QString &place : places) {
        SCOPED_TRACE(place.toStdString());
        dialogs.saveFileAnswers = {place};
        form.Guarded([&] { form.Save1Click(); });
        const QStringList texts = LogTexts();
        EXPECT_TRUE(texts.filter("Log saved: ").isEmpty())
            << texts.filter("Log saved: ").join("\n").toStdString();
        EXPECT_TRUE(texts.last().startsWith(" - Exception: EFCreateError : ")) << texts.last().toStdString();
        EXPECT_TRUE(texts.last().contains(place)) << texts.last().toStdString();
        EXPECT_FALSE(form.Label149->isHidden());
    }
    EXPECT_TRUE(QFileInfo(temp.path() + "/taken.txt").isDir());
}

TEST_F(EventLogTest, CopyTakesTheMemoAsShown) {
    TForm1 &form = StartForm();
    form.Memo2->setPlainText("edited by the user");
    form.Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "edited by the user");
    EXPECT_FALSE(form.Memo2->textCursor().hasSelection());
}

TEST_F(EventLogTest, PrintWritesEveryLineOfTheLog) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        SKIP_WITHOUT_FACILITY() << "pdftotext is not installed";
    TForm1 &form = StartForm();
    for (int i = 0; i < 120; ++i)
        form.LogEvent(QString("printed entry %1").arg(i));
    const QString text = PrintedLog(form);
    EXPECT_TRUE(text.contains("printed entry 0"));
    EXPECT_TRUE(text.contains("printed entry 119"));
    EXPECT_TRUE(text.contains("\f")) << "120 lines take more than one page";

    // Cancelled: nothing printed, nothing logged.
    const int before = form.FaultLog.size();
    form.Print1Click();
    EXPECT_EQ(form.FaultLog.size(), before);
}

TEST_F(EventLogTest, AnExceptionFromATimerBecomesALogLineAndTheProgramGoesOn) {
    TForm1 &form = StartForm();
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    bool fired = false;
    QTimer::singleShot(0, &form, [&] {
        fired = true;
        throw EConvertError("'abc' is not a valid integer value");
    });
    ASSERT_TRUE(WaitFor([&] { return fired; }, 5000));
    QCoreApplication::processEvents();

    EXPECT_EQ(LastLogText(), " - Exception: EConvertError : 'abc' is not a valid integer value");
    EXPECT_FALSE(form.Label149->isHidden());
    EXPECT_EQ(form.Label149->text(), "Exception: EConvertError : 'abc' is not a valid integer value");
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1)
        << "the page stays when the box is not ticked";

    form.CheckBox4->setChecked(true);
    form.Guarded([] { throw EStringListError("List index out of bounds (21)"); });
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet7);
    form.LogEvent("still running");
    EXPECT_EQ(LastLogText(), "still running");
}

TEST_F(EventLogTest, TheLogPageAlwaysShowsTheWholeLog) {
    TForm1 &form = StartForm();
    const auto shown = [&] { return form.Memo2->toPlainText(); };
    const auto whole = [&] { return form.FaultLog.join('\n'); };

    // Across the bound, where every entry also removes the oldest line.
    for (int i = 0; i < 1010; ++i)
        form.LogEvent(QString("entry %1").arg(i));
    EXPECT_EQ(form.FaultLog.size(), 1001);
    EXPECT_EQ(shown(), whole());

    // A user's edit lasts until the next entry, which shows the log again without it.
    form.Memo2->appendPlainText("typed by the user");
    EXPECT_NE(shown(), whole());
    form.LogEvent("after the edit");
    EXPECT_EQ(shown(), whole());

    form.Clear1Click();
    EXPECT_EQ(shown(), whole());
    form.LogEvent("first after clearing");
    EXPECT_EQ(shown(), whole());
}
