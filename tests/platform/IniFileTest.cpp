/*
 * Tests the settings-file layer: TIniFile reads and rewrites one file, TIniFileStore keeps an open
 * set of values and writes them on Flush or Close, and DecodeUtf7 and EncodeUtf7 carry values that
 * a plain line cannot hold. Each test starts from exact bytes put on disk, works through the class
 * under test, then compares the file's raw bytes or rereads it with a new TIniFile. The store
 * tests follow its call order: SetIniFileName, an explicit or implicit Open, writes, then Flush or
 * Close, including what happens when the file cannot be read or written.
 */
#include "IniFile.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

// Puts the bytes on disk exactly as given, with no encoding or line-ending change, so a test can
// start from a file the store did not write; an ASSERT failure here only returns from this helper,
// and the calling test carries on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A settings file as a user may have left it: edited by hand, with comments, odd spacing, a damaged
// line and a value from the Windows program's store.
const char kHandEdited[] = "stray line before any section\r\n"
                           "[TForm1]\r\n"
                           "Edit1.Text = 192 \r\n"
                           "edit16.text=502\r\n"
                           "; a comment = not a key\r\n"
                           "this line is damaged\r\n"
                           "Edit5.Text=1,000\r\n"
                           "Edit1.Text=shadowed\r\n"
                           "\r\n"
                           "[Port Descriptions]  \r\n"
                           "Port 1=UTF7-coded:Hi Mom -+Jjo--!\r\n"
                           "Port 2=\r\n"
                           "[dravelle]\r\n"
                           "config=10\r\n";

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, removed when the fixture is destroyed, so no
    // settings file is carried from one test to the next.
    QTemporaryDir dir;
    // Only a name inside the directory; the file exists only once a test writes it.
    QString path() const { return dir.filePath(QStringLiteral("Settings.ini")); }
};

// Spaces around keys and values are trimmed ("Edit1.Text = 192 " reads as 192), the first of two
// equal keys wins over the later "shadowed" one, and a value with the UTF7-coded: prefix is
// decoded.
TEST_F(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
    writeBytes(path(), kHandEdited);
    const TIniFile ini(path());

    EXPECT_EQ(ini.ReadString("tform1", "EDIT1.TEXT", "x"), "192");
    EXPECT_EQ(ini.ReadString("TForm1", "Edit16.Text", "x"), "502");
    EXPECT_EQ(ini.ReadString("TForm1", "Edit5.Text", "x"), "1,000");
    EXPECT_EQ(ini.ReadString("Port Descriptions", "Port 1", "x"), QStringLiteral("Hi Mom -☺-!"));
    EXPECT_EQ(ini.ReadString("Port Descriptions", "Port 2", "x"), "");
    EXPECT_EQ(ini.ReadString("Port Descriptions", "Port 3", "Port 3"), "Port 3");
    EXPECT_EQ(ini.ReadString("Dravelle", "config", ""), "10");
    EXPECT_EQ(ini.ReadString("Vorelix", "Application", "absent"), "absent");

    // Lines before any section, comments and lines without '=' are not keys; names keep the file's
    // spelling and order, and the repeated Edit1.Text is listed once.
    EXPECT_EQ(ini.Sections(), (QStringList{"TForm1", "Port Descriptions", "dravelle"}));
    EXPECT_EQ(ini.Keys("TForm1"), (QStringList{"Edit1.Text", "edit16.text", "Edit5.Text"}));
    EXPECT_TRUE(ini.SectionExists("DRAVELLE"));
    EXPECT_TRUE(ini.ValueExists("port descriptions", "port 2"));
    EXPECT_FALSE(ini.ValueExists("TForm1", "this line is damaged"));
    EXPECT_FALSE(ini.ValueExists("TForm1", "; a comment"));
}

TEST_F(IniFileTest, WritingKeepsEverythingElseAsFound) {
    writeBytes(path(), kHandEdited);
    TIniFile ini(path());
    // Only the changed line is rewritten, as Key=value without padding; every other line, the
    // damaged and duplicate ones included, comes back byte for byte.
    ini.WriteString("TFORM1", "edit5.text", "2000");           // replaces the value, keeps the key's spelling
    // Placed after the section's last key line, ahead of the blank line that ends the section.
    ini.WriteString("TForm1", "RadioButton1.Checked", "True"); // new key after the section's last key
    // A new section goes at the end, after an added blank line.
    ini.WriteString("Vorelix", "Application", "AutoCreated");  // new section at the end
    ini.UpdateFile();

    EXPECT_EQ(ReadAll(path()), QByteArray("stray line before any section\r\n"
                                          "[TForm1]\r\n"
                                          "Edit1.Text = 192 \r\n"
                                          "edit16.text=502\r\n"
                                          "; a comment = not a key\r\n"
                                          "this line is damaged\r\n"
                                          "Edit5.Text=2000\r\n"
                                          "Edit1.Text=shadowed\r\n"
                                          "RadioButton1.Checked=True\r\n"
                                          "\r\n"
                                          "[Port Descriptions]  \r\n"
                                          "Port 1=UTF7-coded:Hi Mom -+Jjo--!\r\n"
                                          "Port 2=\r\n"
                                          "[dravelle]\r\n"
                                          "config=10\r\n"
                                          "\r\n"
                                          "[Vorelix]\r\n"
                                          "Application=AutoCreated\r\n"));
}

// Found by fuzzing: a section or key line padded with control characters read as a section or key, but
// the write showed those characters as visible stand-ins, after which the line no longer read as one.
TEST_F(IniFileTest, SectionsAndKeysPaddedWithControlCharactersSurviveAWrite) {
    // The \x0b and \x0c around [Two] and b are trimmed on reading, and the expected bytes below
    // show those lines written out plain, while the \x01junk line is kept unchanged.
    writeBytes(path(), "[One]\r\na=1\r\n\x0b[Two]\x0c\r\n\x0b b = 2\r\n\x01junk\r\n");
    TIniFile ini(path());
    ASSERT_EQ(ini.Sections(), QStringList({"One", "Two"}));
    ini.WriteString("One", "a", "3");
    ini.UpdateFile();

    TIniFile again(path());
    EXPECT_EQ(again.Sections(), QStringList({"One", "Two"}));
    EXPECT_EQ(again.ReadString("Two", "b", "lost"), "2");
    EXPECT_EQ(again.ReadString("One", "a", "lost"), "3");
    // A line the store does not understand is written back as it was read.
    EXPECT_EQ(ReadAll(path()), QByteArray("[One]\r\na=3\r\n[Two]\r\nb=2\r\n\x01junk\r\n"));
}

// A file the store creates has no byte order mark, is UTF-8 and ends lines with CRLF.
TEST_F(IniFileTest, NewFileIsUtf8WithCrLf) {
    TIniFile ini(path());
    EXPECT_TRUE(ini.Sections().isEmpty());
    ini.WriteString("Port Descriptions", "Port 1", QStringLiteral("Kessel ü"));
    // The key ends at the first '=', so "a=b, c" is kept whole as the value.
    ini.WriteString("Port Descriptions", "Port 2", "a=b, c");
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path()),
              QByteArray("[Port Descriptions]\r\nPort 1=Kessel \xC3\xBC\r\nPort 2=a=b, c\r\n"));
}

// Each of these would be cut or altered on a plain line (line breaks, edge spaces, tabs, control
// characters, a lone surrogate) or read as coded (the literal prefix), so each is written with the
// UTF7-coded: prefix.
TEST_F(IniFileTest, ValuesAPlainLineCannotHoldTravelAsUtf7) {
    const QStringList values{QStringLiteral("two\r\nlines"),
                             QStringLiteral("  padded  "),
                             QStringLiteral("tab\t"),
                             QStringLiteral("in\tside"),
                             QStringLiteral("del\x7f c1\u0085"),
                             QStringLiteral("UTF7-coded:literal"),
                             QString(QChar(0xD800)) + "x"};
    {
        // The braces end this TIniFile before the file is read back.
        TIniFile ini(path());
        for (int i = 0; i < values.size(); ++i)
            ini.WriteString("S", QStringLiteral("K%1").arg(i), values.at(i));
        ini.UpdateFile();
    }
    const QByteArray written = ReadAll(path());
    EXPECT_EQ(written.count("=UTF7-coded:"), values.size()) << written.constData();
    // Seven values give eight line ends: one after [S] and one per key line.
    EXPECT_EQ(written.count("\r\n"), values.size() + 1); // no line breaks of the values themselves

    const TIniFile reread(path());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(reread.ReadString("S", QStringLiteral("K%1").arg(i), "?"), values.at(i)) << i;
}

// Bytes that are not valid UTF-8 are read as Windows-1252, where 0x80 is the euro sign; lone LF
// line ends are also accepted.
TEST_F(IniFileTest, Windows1252FileStillLoads) {
    writeBytes(path(), "[Port Descriptions]\nPort 1=Pumpe \x80\xE9\n");
    EXPECT_EQ(TIniFile(path()).ReadString("Port Descriptions", "Port 1", ""), QStringLiteral("Pumpe €é"));
}

// Keys that are empty, hold '=' or a line break, or start with '[' or ';', and sections that are
// empty or hold ']', would read back differently, so each write throws and nothing is stored.
TEST_F(IniFileTest, NamesALineCannotHoldAreRefused) {
    TIniFile ini(path());
    const char *badKeys[] = {"", "a=b", "two\nlines", "[x", ";x"};
    for (const char *key : badKeys)
        EXPECT_THROW(ini.WriteString("S", key, "v"), Exception) << key;
    EXPECT_THROW(ini.WriteString("a]b", "k", "v"), Exception);
    EXPECT_THROW(ini.WriteString("", "k", "v"), Exception);
    EXPECT_TRUE(ini.Sections().isEmpty());
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten) {
    // A directory in the file's place makes the file unreadable.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Settings.ini"));
    TIniFile ini(path());
    // Reads fall back to the default, but UpdateFile throws rather than putting a file where the
    // directory is.
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default");
    ini.WriteString("S", "K", "v");
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

struct Utf7Case {
    const char *encoded;
    QString text;
};

// "+-" stands for '+', a '-' after coded text is absorbed while '.' ends it and is kept, and in
// damaged input a trailing unfinished run is still decoded while a '+' that starts no valid run is
// dropped.
TEST(Utf7, DecodesTheRfcExamples) {
    const Utf7Case cases[] = {
        {"Hi Mom -+Jjo--!", QStringLiteral("Hi Mom -☺-!")},
        {"+ZeVnLIqe-", QStringLiteral("日本語")},
        {"A+ImIDkQ.", QStringLiteral("A≢Α.")},
        {"1 +- 1", QStringLiteral("1 + 1")},
        {"+2D3eAA-", QStringLiteral("\U0001F600")},
        {"", QString()},
        // Damaged input reads as far as it makes sense.
        {"+Jjo", QStringLiteral("☺")},
        {"end+", QStringLiteral("end")},
        {"+!x", QStringLiteral("!x")},
    };
    for (const Utf7Case &c : cases)
        EXPECT_EQ(DecodeUtf7(QString::fromLatin1(c.encoded)), c.text) << c.encoded;
}

// Encoded text must hold only printable ASCII (0x20 to 0x7E) and must not start or end with a
// space, since line reading trims values; every sample, a lone low surrogate included, must decode
// back unchanged.
TEST(Utf7, EncodesSoThatEveryTextComesBack) {
    EXPECT_EQ(EncodeUtf7(QStringLiteral("Hi Mom -☺-!")), "Hi Mom -+Jjo--!");
    EXPECT_EQ(EncodeUtf7(QStringLiteral("日本語")), "+ZeVnLIqe-");
    EXPECT_EQ(EncodeUtf7("1 + 1"), "1 +- 1");

    const QStringList texts{QStringLiteral("a\r\nb\nc"), QStringLiteral(" lead and trail \t "),
                            QStringLiteral("+-+"),       QStringLiteral("\U0001F600 ü ~\\"),
                            QString(QChar(0xDC00)),      QStringLiteral("A-B+C/D")};
    for (const QString &text : texts) {
        const QString encoded = EncodeUtf7(text);
        EXPECT_EQ(DecodeUtf7(encoded), text) << encoded.toStdString();
        EXPECT_EQ(encoded.trimmed(), encoded) << "a trimmed value would lose characters";
        for (const QChar c : encoded)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << encoded.toStdString();
    }
}

class IniFileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Same layout as the TIniFile fixture: a fresh directory for each test.
    QString path() const { return dir.filePath(QStringLiteral("Settings.ini")); }
};

TEST_F(IniFileStoreTest, WithoutAFileNameValuesStayInMemoryAndNoFileIsWritten) {
    const QString previous = QDir::currentPath();
    // Running in the empty directory lets the final check catch a file written under a relative or
    // empty name.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        TIniFileStore store;
        EXPECT_EQ(store.IniFileName(), "");
        // A write on a closed store opens it first.
        store.WriteString("TForm1", "Edit6.Text", "3"); // opens implicitly
        EXPECT_TRUE(store.IsOpen());
        EXPECT_EQ(store.ReadString("TForm1", "Edit6.Text", "x"), "3");
        store.Close();
    }
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Each store owns its file's values; a copy would have written them, and let go of them, twice.
static_assert(!std::is_copy_constructible_v<TIniFileStore> && !std::is_copy_assignable_v<TIniFileStore>,
              "a settings store cannot be copied");

TEST_F(IniFileStoreTest, CloseWritesOnlyWhenSomethingChanged) {
    // The odd spacing and LF line ends show whether Close rewrote the file.
    writeBytes(path(), "[TForm1]\nEdit6.Text =  3\n");
    TIniFileStore store;
    store.SetIniFileName(path());
    EXPECT_EQ(store.IniFileName(), path());
    EXPECT_TRUE(store.Open());
    EXPECT_EQ(store.ReadString("TForm1", "Edit6.Text", ""), "3");
    EXPECT_TRUE(store.ValueExists("tform1", "edit6.text"));
    // Writing the value already held is no change, so the Close that follows leaves the bytes as
    // they were.
    store.WriteString("TForm1", "Edit6.Text", "3");
    store.Close();
    EXPECT_EQ(ReadAll(path()), QByteArray("[TForm1]\nEdit6.Text =  3\n"));

    store.WriteString("TForm1", "Edit6.Text", "4");
    // A real change rewrites the whole file in the store's form: CRLF line ends and no padding
    // around '='.
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(ReadAll(path()), QByteArray("[TForm1]\r\nEdit6.Text=4\r\n"));

    TIniFileStore reader;
    // A store that only read never creates its file on Close.
    reader.SetIniFileName(dir.filePath("never-written.ini"));
    EXPECT_EQ(reader.ReadString("S", "K", "d"), "d");
    reader.Close();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never-written.ini")));
}

// Flush and Close merge: the file is read again and only the store's own changes are applied, so
// keys another writer added or changed since Open survive.
TEST_F(IniFileStoreTest, WhatOthersWroteMeanwhileIsKept) {
    writeBytes(path(), "[TForm1]\r\nEdit6.Text=3\r\n");
    TIniFileStore store;
    store.SetIniFileName(path());
    store.Open();

    // The port names are renamed while the store is open.
    TIniFile other(path());
    other.WriteString("Port Descriptions", "Port 1", "Pump House");
    other.UpdateFile();

    store.WriteString("TForm1", "Edit6.Text", "4");
    store.Flush();
    // Unlike Close, Flush leaves the store open for more writes.
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(ReadAll(path()), QByteArray("[TForm1]\r\nEdit6.Text=4\r\n\r\n"
                                          "[Port Descriptions]\r\nPort 1=Pump House\r\n"));

    TIniFile again(path());
    again.WriteString("Port Descriptions", "Port 1", "Boiler");
    again.UpdateFile();
    store.WriteString("TForm1", "Edit5.Text", "750");
    store.Close();
    const TIniFile saved(path());
    EXPECT_EQ(saved.ReadString("Port Descriptions", "Port 1", ""), "Boiler");
    EXPECT_EQ(saved.ReadString("TForm1", "Edit6.Text", ""), "4");
    EXPECT_EQ(saved.ReadString("TForm1", "Edit5.Text", ""), "750");
}

// Opening says whether the file could be read, and why not; the store is open either way, and one that
// read nothing never writes over the file.
TEST_F(IniFileStoreTest, AFileThatCannotBeReadIsReportedWhenOpened) {
    // Open returns false with a reason in LoadError, each time it is asked, yet the store is open
    // and serves defaults; a store that read nothing throws on Close and leaves the directory in
    // place.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Settings.ini"));
    TIniFileStore store;
    store.SetIniFileName(path());
    EXPECT_FALSE(store.Open());
    EXPECT_TRUE(store.LoadError().startsWith("Cannot open file \"" + path() + "\"")) << store.LoadError();
    EXPECT_FALSE(store.Open()) << "asked again";
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(store.ReadString("TForm1", "Edit6.Text", "3"), "3");
    store.WriteString("TForm1", "Edit6.Text", "4");
    EXPECT_THROW(store.Close(), EFCreateError);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(IniFileStoreTest, FailedCloseKeepsTheChanges) {
    // The parent directory does not exist yet, so the first Close has to fail.
    const QString blocked = dir.filePath("blocked/Settings.ini");
    TIniFileStore store;
    store.SetIniFileName(blocked);
    store.WriteString("TForm1", "Edit6.Text", "7");
    EXPECT_THROW(store.Close(), EFCreateError);
    // A failed Close keeps the store open with its change, so a later Close can try again.
    EXPECT_TRUE(store.IsOpen());

    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    // With the directory now there, the same store writes the kept value.
    store.Close();
    EXPECT_EQ(ReadAll(blocked), QByteArray("[TForm1]\r\nEdit6.Text=7\r\n"));
}

} // namespace
