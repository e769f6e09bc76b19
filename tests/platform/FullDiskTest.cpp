// A full disk never costs a file: on a real small file system with little room left, every writer of the
// platform layer (text files, the settings store, workbooks) either replaces a file whole or leaves the
// old one as it was, reports the failure, and leaves no temporary file behind; so does the writer on a
// file system that cannot reserve room.
#include "FileWriter.h"
#include "IniFile.h"
#include "RestrictedChild.h"
#include "SmallFileSystem.h"
#include "Spreadsheet.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A 64 KiB file system with 4 KiB left: room for a small file, not for a settings file or a log.
constexpr qint64 FreeLeft = 4 * 1024;

QByteArray pattern(qint64 size, char first) {
    QByteArray bytes(size, first);
    for (qint64 i = 0; i < size; i += 64)
        bytes[i] = '\n';
    return bytes;
}

class FullDiskTest : public ::testing::Test {
protected:
    QString Path(const QString &name) const { return fs.Path() + QLatin1Char('/') + name; }

    // Puts the file there before the disk fills up.
    void Existing(const QString &name, const QByteArray &content) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    void Fill() { ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes() << " bytes free"; }

    // Nothing but the files the test made and the filler.
    QStringList Files() const {
        QStringList names = QDir(fs.Path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    SmallFileSystem fs;
};

} // namespace

struct WholeFileCase {
    const char *name;
    qint64 oldSize;
    qint64 newSize;
    bool fits;
};

class WholeFileOnFullDiskTest : public FullDiskTest, public ::testing::WithParamInterface<WholeFileCase> {};

// Sizes on both sides of what the disk still holds, and of the 16 KiB a buffered Qt file keeps in memory
// before it writes (the size at which QSaveFile noticed nothing).
TEST_P(WholeFileOnFullDiskTest, ReplacesTheFileWholeOrLeavesItAsItWas) {
    ON_SMALL_FILE_SYSTEM(fs);
    const WholeFileCase &c = GetParam();
    const QByteArray old = pattern(c.oldSize, 'o');
    Existing("Events.txt", old);
    Fill();

    const QByteArray replacement = pattern(c.newSize, 'n');
    if (c.fits) {
        WriteWholeFile(Path("Events.txt"), replacement);
        EXPECT_EQ(ReadAll(Path("Events.txt")), replacement);
    } else {
        try {
            WriteWholeFile(Path("Events.txt"), replacement);
            ADD_FAILURE() << "a write that cannot fit was taken";
        } catch (const EFCreateError &e) {
            EXPECT_TRUE(e.Message().contains(Path("Events.txt"))) << e.Message();
            EXPECT_TRUE(e.Message().contains("No space left on device")) << e.Message();
        }
        EXPECT_EQ(ReadAll(Path("Events.txt")).size(), old.size());
        EXPECT_EQ(ReadAll(Path("Events.txt")), old);
    }
    EXPECT_EQ(Files(), QStringList{"Events.txt"});
    if (!c.fits) {
        EXPECT_EQ(fs.FreeBytes(), FreeLeft) << "the temporary file's room is given back";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeFileOnFullDiskTest,
                         ::testing::Values(WholeFileCase{"SmallEnough", 8192, 2048, true},
                                           WholeFileCase{"EventsLog", 8800, 8800, false},
                                           WholeFileCase{"SettingsIni", 10057, 10057, false},
                                           WholeFileCase{"PastQtsBuffer", 2048, 40000, false},
                                           WholeFileCase{"OneByteTooMany", 0, FreeLeft + 1, false}),
                         CaseName);

TEST_F(FullDiskTest, TextFilesAndTheSettingsStoreKeepTheOldFile) {
    ON_SMALL_FILE_SYSTEM(fs);
    QStringList settingsLines{QStringLiteral("[TForm1]")};
    for (int i = 0; settingsLines.join("\r\n").size() < 10000; ++i)
        settingsLines << QStringLiteral("Key%1.Text=value %1").arg(i);
    WriteTextFile(Path("Settings.ini"), settingsLines);
    QStringList events;
    for (int i = 0; i < 110; ++i)
        events << QStringLiteral("12/12/2026 10:00:%1 : event %1").arg(i, 2, 10, QLatin1Char('0'));
    WriteTextFile(Path("Stats.txt"), events, TextEncoding::Utf16LE);
    const QByteArray settingsBefore = ReadAll(Path("Settings.ini"));
    const QByteArray statsBefore = ReadAll(Path("Stats.txt"));
    Fill();

    const std::function<void()> writes[] = {
        [&] { WriteTextFile(Path("Stats.txt"), events + QStringList{"one more"}, TextEncoding::Utf16LE); },
        [&] {
            TIniFile ini(Path("Settings.ini"));
            ini.WriteString("TForm1", "Edit6.Text", "4");
            ini.UpdateFile();
        },
        [&] {
            TIniFileStore store;
            store.SetIniFileName(Path("Settings.ini"));
            store.Open();
            store.WriteString("Port Descriptions", "Port 1", "Pump House");
            try {
                store.Close();
            } catch (const EFCreateError &) {
                EXPECT_TRUE(store.IsOpen()) << "the change is kept for a later try";
                throw;
            }
        },
    };
    for (const auto &write : writes)
        EXPECT_THROW(write(), EFCreateError);
    EXPECT_EQ(ReadAll(Path("Settings.ini")), settingsBefore);
    EXPECT_EQ(ReadAll(Path("Stats.txt")), statsBefore);
    EXPECT_EQ(Files(), (QStringList{"Settings.ini", "Stats.txt"}));
}

namespace {
struct InPlaceCase {
    const char *name;
    int restrictions; // FallocateUnsupported: a file system that cannot reserve room
};

void PrintTo(const InPlaceCase &c, std::ostream *os) {
    *os << c.name;
}
} // namespace

class InPlaceOnFullDiskTest : public FullDiskTest, public ::testing::WithParamInterface<InPlaceCase> {
protected:
    // Saves in a child held to the case's restrictions.
    ChildRun Save(const QByteArray &content) {
        return RunInChild([&] { WriteWholeFile(Path("Events.txt"), content); }, GetParam().restrictions);
    }
};

// A file written in place (here one with a second name, which replacing would split off) gets room for
// its whole new content before any of its old content is overwritten: a content that does not fit leaves
// the old one whole, and one that fits is written though a second copy beside the old would not fit. On
// a file system that cannot reserve room, the room is taken by writing past the old end first, and given
// back when it runs out.
TEST_P(InPlaceOnFullDiskTest, AFileWrittenInPlaceGetsItsRoomFirst) {
    ON_SMALL_FILE_SYSTEM(fs);
    const QByteArray old = pattern(8192, 'o');
    Existing("Events.txt", old);
    ASSERT_EQ(::link(QFile::encodeName(Path("Events.txt")).constData(),
                     QFile::encodeName(Path("Events.lnk")).constData()),
              0);
    Fill();

    const ChildRun refused = Save(pattern(old.size() + 2 * FreeLeft, 'n'));
    if (refused.outcome == ChildRun::Unavailable)
        SKIP_WITHOUT_FACILITY() << refused.detail;
    EXPECT_EQ(refused.outcome, ChildRun::Threw) << refused.detail;
    EXPECT_TRUE(refused.detail.startsWith("EFCreateError: ") &&
                refused.detail.contains("No space left on device"))
        << refused.detail;
    EXPECT_EQ(ReadAll(Path("Events.txt")), old);
    EXPECT_EQ(ReadAll(Path("Events.lnk")), old);
    EXPECT_EQ(fs.FreeBytes(), FreeLeft) << "the room taken for it is given back";

    for (const QByteArray &content : {pattern(old.size() + FreeLeft / 2, 'g'), pattern(1000, 's')}) {
        const ChildRun saved = Save(content);
        EXPECT_EQ(saved.outcome, ChildRun::Returned) << saved.detail;
        EXPECT_EQ(ReadAll(Path("Events.txt")), content);
        EXPECT_EQ(ReadAll(Path("Events.lnk")), content);
    }
    EXPECT_EQ(Files(), (QStringList{"Events.lnk", "Events.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Room, InPlaceOnFullDiskTest,
                         ::testing::Values(InPlaceCase{"Reserved", NoRestriction},
                                           InPlaceCase{"NotReservable", FallocateUnsupported}),
                         CaseName);

TEST_F(FullDiskTest, AWorkbookThatDoesNotFitLeavesTheOldOne) {
    ON_SMALL_FILE_SYSTEM(fs);
    SheetDesign design;
    design.cells = {{1, 1, QStringLiteral("Title"), SheetDesign::Title}};
    WriteWorkbook(Path("Vorelix.xlsx"), design);
    WriteWorkbook(Path("Filled.xlsx"), design);
    const QByteArray templateBytes = ReadAll(Path("Vorelix.xlsx"));
    const QByteArray filledBefore = ReadAll(Path("Filled.xlsx"));
    Fill();

    // Text that does not compress, so the filled sheet needs more room than is left.
    TWorkbook book = TWorkbook::Open(Path("Vorelix.xlsx"));
    QString noise;
    for (int i = 0; i < 3000; ++i)
        noise += QChar(0x4E00 + (i * 7919) % 20000);
    book.SetCell(2, 2, noise);
    EXPECT_THROW(book.SaveAs(Path("Filled.xlsx")), ESpreadsheetError);
    EXPECT_THROW(book.SaveAs(Path("New.xlsx")), ESpreadsheetError);
    design.cells.append({2, 2, noise, SheetDesign::Plain});
    EXPECT_THROW(WriteWorkbook(Path("Vorelix.xlsx"), design), ESpreadsheetError);

    EXPECT_EQ(ReadAll(Path("Filled.xlsx")), filledBefore);
    EXPECT_EQ(ReadAll(Path("Vorelix.xlsx")), templateBytes);
    EXPECT_EQ(Files(), (QStringList{"Filled.xlsx", "Vorelix.xlsx"}));
}
