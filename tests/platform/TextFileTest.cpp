/*
 * Exercises the text-file layer. DecodeText picks the encoding from a byte-order mark, or without
 * one reads valid UTF-8 as UTF-8 and anything else as Windows-1252, still reporting Utf8. It
 * splits lines at CR LF, LF or a lone CR. EncodeTextLines reverses this, ending every line with CR
 * LF. ReadTextFile and WriteTextFile wrap the two around whole-file I/O; reads refuse files over
 * TextFileReadLimit and non-regular files, and failures raise EFOpenError or EFCreateError naming
 * the path. ReadTextFileTail is checked line for line against a whole read, and WriteWholeFile for
 * keeping the mode and symlink of the file it replaces.
 */
#include "TextFile.h"
#include "FileWriter.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// With a size, embedded NUL bytes are kept; without one, the text stops at the first NUL, so each
// UTF-16 literal below passes its length.
QByteArray bytes(const char *data, int size = -1) {
    return size < 0 ? QByteArray(data) : QByteArray(data, size);
}

// One DecodeText case: the input bytes, the encoding it must report, and the lines it must yield.
struct Decoded {
    QByteArray input;
    TextEncoding encoding;
    QStringList lines;
};

TEST(DecodeText, PicksEncodingAndSplitsLines) {
    // A final line break adds no empty line, but a break after a break does. For example,
    // 'a\rb\r\r' yields a, b and one empty line, and '\r\r\n' reads as a CR followed by a CR LF.
    // Each malformed UTF-8 form below sends the whole input through Windows-1252, byte for byte.
    const Decoded cases[] = {
        {bytes(""), TextEncoding::Utf8, {}},
        {bytes("one"), TextEncoding::Utf8, {"one"}},
        {bytes("a\r\nb"), TextEncoding::Utf8, {"a", "b"}},
        {bytes("a\nb\n"), TextEncoding::Utf8, {"a", "b"}},
        {bytes("a\rb\r\r"), TextEncoding::Utf8, {"a", "b", ""}},
        {bytes("a\r\r\nb"), TextEncoding::Utf8, {"a", "", "b"}},
        {bytes("\r\n"), TextEncoding::Utf8, {""}},
        {bytes("\n\n"), TextEncoding::Utf8, {"", ""}},
        {bytes("Gr\xC3\xBC\xC3\x9F"
               "e"),
         TextEncoding::Utf8,
         {QStringLiteral("Grüße")}},
        {bytes("\xEF\xBB\xBF\xC3\xA9\r\n"), TextEncoding::Utf8WithBom, {QStringLiteral("é")}},
        {bytes("\xFF\xFE"
               "A\0\r\0\n\0\xAC\x20",
               10),
         TextEncoding::Utf16LE,
         {"A", QStringLiteral("€")}},
        {bytes("\xFE\xFF\0A\0\n\x20\xAC", 8), TextEncoding::Utf16BE, {"A", QStringLiteral("€")}},
        // Not UTF-8, so Windows-1252: the files of the Windows program.
        {bytes("\x80 \xE9\x93x\x94"), TextEncoding::Utf8, {QStringLiteral("€ é“x”")}},
        {bytes("\xC0\xAF"), TextEncoding::Utf8, {QStringLiteral("À¯")}},                // overlong form
        {bytes("\xED\xA0\x80"), TextEncoding::Utf8, {QStringLiteral("í\u00A0€")}},      // encoded surrogate
        {bytes("abc\xE2\x82"), TextEncoding::Utf8, {QStringLiteral("abcâ‚")}},          // cut-off sequence
        {bytes("\xF4\x90\x80\x80"), TextEncoding::Utf8, {QStringLiteral("ô\u0090€€")}}, // above U+10FFFF
        {bytes("\x81\x8D\x8F\x90\x9D"),
         TextEncoding::Utf8,
         {QStringLiteral("\u0081\u008D\u008F\u0090\u009D")}},
    };
    for (const Decoded &c : cases) {
        const TextFileContent content = DecodeText(c.input);
        // The input is printed as hex because its bytes may not be printable.
        EXPECT_EQ(content.encoding, c.encoding) << c.input.toHex().constData();
        EXPECT_EQ(content.lines, c.lines) << c.input.toHex().constData();
    }
}

TEST(DecodeText, OddByteOfUtf16IsShownNotDropped) {
    // Five bytes: a two-byte mark, one whole UTF-16 unit and a lone trailing byte, which must come
    // out as U+FFFD.
    const TextFileContent content = DecodeText(bytes("\xFF\xFE"
                                                     "A\0B",
                                                     5));
    EXPECT_EQ(content.lines, QStringList{QStringLiteral("A\uFFFD")});
}

TEST(DecodeWindows1252, MapsTheWholeUpperHalf) {
    // Bytes 0xA0 to 0xFF must map to the code points of the same value, 96 in all. The 0x80-0x9F
    // range, where Windows-1252 differs from Latin-1, is checked separately below.
    QByteArray all;
    for (int b = 0xA0; b <= 0xFF; ++b)
        all.append(char(b));
    const QString text = DecodeWindows1252(all);
    ASSERT_EQ(text.size(), 96);
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(text.at(i).unicode(), 0xA0 + i);
    EXPECT_EQ(DecodeWindows1252(bytes("\x80\x8A\x99\x9F")), QStringLiteral("€Š™Ÿ"));
}

TEST(EncodeTextLines, EndsEveryLineWithCrLfAndMarksAllButPlainUtf8) {
    // An empty line still gets its own CR LF, so two lines give two terminators, and an empty list
    // gives no bytes at all.
    const QStringList lines{"A", ""};
    EXPECT_EQ(EncodeTextLines(lines, TextEncoding::Utf8), bytes("A\r\n\r\n"));
    EXPECT_EQ(EncodeTextLines(lines, TextEncoding::Utf8WithBom), bytes("\xEF\xBB\xBF"
                                                                       "A\r\n\r\n"));
    // In UTF-16 the mark and each line-break character take two bytes, laid out in the chosen byte
    // order.
    EXPECT_EQ(EncodeTextLines({"A"}, TextEncoding::Utf16LE), bytes("\xFF\xFE"
                                                                   "A\0\r\0\n\0",
                                                                   8));
    EXPECT_EQ(EncodeTextLines({"A"}, TextEncoding::Utf16BE), bytes("\xFE\xFF\0A\0\r\0\n", 8));
    EXPECT_EQ(EncodeTextLines({}, TextEncoding::Utf8), QByteArray());
}

TEST(EncodeTextLines, EveryEncodingReadsBackTheSameLines) {
    // Covers a character outside the BMP (a surrogate pair), an empty line and spaces at both
    // ends. All of them must survive, and each encoding must be detected again from the bytes
    // alone.
    const QStringList lines{QStringLiteral("Grüße €"), QString(), QStringLiteral("line 3 \U0001F600"),
                            "  x  "};
    for (TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Utf8WithBom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const TextFileContent content = DecodeText(EncodeTextLines(lines, encoding));
        EXPECT_EQ(content.encoding, encoding);
        EXPECT_EQ(content.lines, lines);
    }
}

// A line is saved as it is, but for a line break inside it, so one line given is one line read back; a
// new log entry's text and the log page show control characters and line separators as stand-ins.
TEST(EncodeTextLines, ALineKeepsItsCharactersButForALineBreak) {
    const QString nul(QChar(0));
    // line is the input, visible is what VisibleControlCharacters shows for it, and written is
    // what reads back from the file. Only CR and LF inside a line are replaced when writing; NUL,
    // tab, DEL, C1 controls and U+2028/U+2029 are stored unchanged.
    const struct {
        QString line;
        QString visible;
        QString written;
    } rows[] = {
        {QStringLiteral("a\r\nb"), QString::fromUtf8("a\u240D\u240Ab"), QString::fromUtf8("a\u240D\u240Ab")},
        {"x" + nul + "y", QString::fromUtf8("x\u2400y"), "x" + nul + "y"},
        {QStringLiteral("tab\there\x7F"), QString::fromUtf8("tab\u2409here\u2421"),
         QStringLiteral("tab\there\x7F")},
        {QString("c1") + QChar(0x85) + QChar(0x9D), QString::fromUtf8("c1\uFFFD\uFFFD"),
         QString("c1") + QChar(0x85) + QChar(0x9D)},
        {QString::fromUtf8("7\u2028late\u2029"), QString::fromUtf8("7\u2424late\u2424"),
         QString::fromUtf8("7\u2028late\u2029")},
        {QString::fromUtf8("Grüße"), QString::fromUtf8("Grüße"), QString::fromUtf8("Grüße")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        EXPECT_EQ(VisibleControlCharacters(row.line), row.visible);
        for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE}) {
            // The trailing 'next' line shows that the first line neither split nor swallowed the
            // line after it.
            const TextFileContent back =
                DecodeText(EncodeTextLines({row.line, QStringLiteral("next")}, encoding));
            EXPECT_EQ(back.lines, QStringList({row.written, QStringLiteral("next")}));
        }
    }
}

TEST(TextFile, WritesAndReadsWholeFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir removes the folder and its files when dir goes out of scope.
    const QString path = dir.filePath(QStringLiteral("Events.txt"));

    // The default encoding is plain UTF-8 with no mark, and every line ends in CR LF.
    WriteTextFile(path, {"first", QStringLiteral("zweite Zeile ü")});
    EXPECT_EQ(ReadAll(path), bytes("first\r\nzweite Zeile \xC3\xBC\r\n"));

    // A second write replaces the content instead of appending to it.
    WriteTextFile(path, {"replaced"}, TextEncoding::Utf16LE);
    const TextFileContent content = ReadTextFile(path);
    EXPECT_EQ(content.encoding, TextEncoding::Utf16LE);
    EXPECT_EQ(content.lines, QStringList{"replaced"});
    // No temporary file is left beside the result.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Events.txt"});
}

TEST(TextFile, FailuresNameTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    // The error message must contain the missing path itself.
    try {
        ReadTextFile(missing);
        ADD_FAILURE() << "read a missing file";
    } catch (const EFOpenError &e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
    }
    // A folder is refused just like a missing file.
    EXPECT_THROW(ReadTextFile(dir.path()), EFOpenError);

    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/out.txt"));
    try {
        WriteTextFile(inMissingFolder, {"x"});
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const EFCreateError &e) {
        EXPECT_TRUE(e.Message().contains(inMissingFolder)) << e.Message().toStdString();
    }
    // Writing to a folder's path fails with EFCreateError and leaves the folder in place.
    EXPECT_THROW(WriteTextFile(dir.path(), {"x"}), EFCreateError);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// A file larger than a reader takes is refused before any of it is read, with a message that names it;
// one of exactly the limit still reads. The large files are sparse, so they cost the disk nothing.
TEST(TextFile, AFileLargerThanTheLimitIsRefusedUnreadAndNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString atLimit = dir.filePath(QStringLiteral("at limit.txt"));
    QFile file(atLimit);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray firstLine = "first\r\n";
    // firstLine, the filler and the closing CR LF add up to exactly TextFileReadLimit bytes.
    file.write(firstLine + QByteArray(TextFileReadLimit - firstLine.size() - 2, 'x') + "\r\n");
    file.close();
    ASSERT_EQ(QFileInfo(atLimit).size(), TextFileReadLimit);
    const TextFileContent content = ReadTextFile(atLimit);
    // The filler forms the second line, and reading it shows that the limit itself is allowed.
    ASSERT_EQ(content.lines.size(), 2);
    EXPECT_EQ(content.lines.first(), "first");

    const struct {
        const char *name;
        qint64 size;
    } tooLarge[] = {{"one byte past", TextFileReadLimit + 1}, {"500 MB", 500LL * 1000 * 1000}};
    for (const auto &c : tooLarge) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.txt").arg(QLatin1String(c.name)));
        QFile sparse(path);
        // resize extends the empty file to the wanted size without writing any data.
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(c.size));
        sparse.close();
        try {
            ReadTextFile(path);
            ADD_FAILURE() << "read a file of " << c.size << " bytes";
        } catch (const EFOpenError &e) {
            // %L groups digits by the default locale, and the expected text is built the same way,
            // so the comparison holds under any locale.
            EXPECT_EQ(e.Message(),
                      QStringLiteral("The file \"%1\" is not read: it holds %L2 bytes, more than the "
                                     "%L3 bytes a file of its kind may hold")
                          .arg(path)
                          .arg(c.size)
                          .arg(TextFileReadLimit));
        }
    }
    // A device has no size to go by, and may act on being opened: it is not opened at all.
    try {
        // The path is a POSIX character device, so this check relies on such a system.
        ReadTextFile(QStringLiteral("/dev/zero"));
        ADD_FAILURE() << "read /dev/zero";
    } catch (const EFOpenError &e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"/dev/zero\". It is a character device, not a regular file");
    }
}

} // namespace

// An unpaired surrogate (a hub's register can hold 0xD800) cannot be carried by any encoding: it is
// written as U+FFFD, so every file stays well-formed and reads back as it was written. A pair stays.
TEST(EncodeTextLines, AnUnpairedSurrogateIsWrittenAsAReplacementCharacterInEveryEncoding) {
    // 0xD800 is a high surrogate and 0xDC00 a low one.
    const QChar high(0xD800), low(0xDC00), fffd(QChar::ReplacementCharacter);
    // A low surrogate followed by a high one is not a pair, so both are replaced; only a high
    // followed by a low is kept.
    const struct {
        QString line;
        QString written;
    } rows[] = {
        {QString("AB") + high + "CD", QString("AB") + fffd + "CD"},
        {QString("AB") + low + "CD", QString("AB") + fffd + "CD"},
        {QString("end") + high, QString("end") + fffd},
        {QString(low) + high, QString(fffd) + fffd},
        {QString("pair ") + high + low, QString("pair ") + high + low},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.written.toStdString());
        EXPECT_EQ(WithoutUnpairedSurrogates(row.line), row.written);
        for (TextEncoding encoding :
             {TextEncoding::Utf8, TextEncoding::Utf8WithBom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
            const QByteArray file = EncodeTextLines({row.line}, encoding);
            const bool utf16 = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
            // A strict, stateless Qt decoder of the matching form checks that the bytes are
            // well-formed by themselves, without DecodeText's fallbacks.
            QStringDecoder strict(utf16 ? (encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                                             : QStringDecoder::Utf16BE)
                                        : QStringDecoder::Utf8,
                                  QStringDecoder::Flag::Stateless);
            const QString decoded = strict.decode(file);
            // An empty result would mean nothing was decoded, so it also counts as a failure.
            EXPECT_FALSE(strict.hasError() || decoded.isEmpty()) << "encoding " << int(encoding);
            EXPECT_EQ(DecodeText(file).lines, QStringList{row.written}) << "encoding " << int(encoding);
        }
    }
}

namespace {
// Lines of different lengths with characters of one, two and three bytes in UTF-8, so that a tail can
// start inside a character.
QStringList varied(int count, int width = 0) {
    // Line i holds its number, fixed text and i % 37 + width copies of é, so line lengths cycle
    // over 37 values. With width 500, each line is about 1 KB in UTF-8 because é takes two bytes.
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("%1 Gr\u00fc\u00dfe \u20ac%2 ")
                     .arg(i)
                     .arg(QString(i % 37 + width, QChar(u'\u00e9')));
    return lines;
}

// The same lines with CR LF, LF and CR by turns, as files edited elsewhere may have them.
QByteArray mixedEndings(const QStringList &lines, const QByteArray &mark = QByteArray()) {
    // mark goes first as raw bytes, so a byte-order mark can be given; line i then ends with
    // endings[i % 3].
    QByteArray bytes = mark;
    const char *endings[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < lines.size(); ++i)
        bytes += lines[i].toUtf8() + endings[i % 3];
    return bytes;
}

// How many of a file's newest lines hold at most `maxCharacters` characters in all.
int newestLinesWithin(const QStringList &lines, qint64 maxCharacters) {
    // Counts back from the last line and stops at the first line that would push the total past
    // maxCharacters; line breaks are not counted. For sizes 5, 3, 4 with a bound of 7, the running
    // totals are 4, then 7, then 12 > 7, giving 2.
    int count = 0;
    for (qint64 characters = 0; count < lines.size(); ++count) {
        characters += lines[lines.size() - 1 - count].size();
        if (characters > maxCharacters)
            break;
    }
    return count;
}

QByteArray windows1252(int count) {
    // Each line has a 0xE9 byte followed by a space, which is invalid UTF-8, so the file decodes
    // as Windows-1252.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QByteArray::number(i) + " caf\xE9 \x80\r\n";
    return bytes;
}
} // namespace

// maxLines and maxCharacters are the two bounds passed to ReadTextFileTail.
struct TailCase {
    const char *name;
    QByteArray file;
    int maxLines;
    qint64 maxCharacters;
    int expectedLines; // the newest lines of the whole file that come back; -1: all that fit the bound
};

TEST(ReadTextFileTail, GivesTheNewestLinesAsTheWholeFileWouldInEveryEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Events.txt"));
    // Many lines under a small line bound make the tail start deep inside the file. 'one line past
    // the character bound' is a single 300000-character line over the 262144 bound, so nothing
    // comes back.
    const TailCase cases[] = {
        {"utf8, many lines", mixedEndings(varied(100000)), 1001, 1 << 20, 1001},
        {"utf8 with mark", mixedEndings(varied(20000), "\xEF\xBB\xBF"), 1001, 1 << 20, 1001},
        {"utf16le", EncodeTextLines(varied(20000), TextEncoding::Utf16LE), 1001, 1 << 20, 1001},
        {"utf16be", EncodeTextLines(varied(20000), TextEncoding::Utf16BE), 1001, 1 << 20, 1001},
        {"windows-1252", windows1252(50000), 1001, 1 << 20, 1001},
        {"fewer lines than asked", mixedEndings(varied(10)), 1001, 1 << 20, 10},
        {"utf16 with fewer lines", EncodeTextLines(varied(10), TextEncoding::Utf16BE), 1001, 1 << 20, 10},
        {"as many lines as asked", mixedEndings(varied(1001)), 1001, 1 << 20, 1001},
        {"empty", QByteArray(), 1001, 1 << 20, 0},
        {"only a mark", QByteArray("\xFF\xFE"), 1001, 1 << 20, 0},
        // Lines of about 500 characters, 1 KiB in UTF-8: only the newest 256 Ki characters of them come back.
        {"character bound", mixedEndings(varied(3000, 500)), 1001, 256 * 1024, -1},
        {"one line past the character bound", QByteArray(300000, 'x') + "\r\n", 1001, 256 * 1024, 0},
        // The bound is the text's, not its bytes': a file of more bytes than that comes back whole.
        {"utf16 of twice the bytes", EncodeTextLines(varied(450, 500), TextEncoding::Utf16LE), 1001,
         256 * 1024, 450},
        {"utf8 of twice the bytes", mixedEndings(varied(450, 500)), 1001, 256 * 1024, 450},
    };
    for (const TailCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.file), c.file.size());
        file.close();

        // The whole file, larger here than a file read whole may be.
        const TextFileContent whole = ReadTextFile(path, 64 * 1024 * 1024);
        // The whole read is the reference: the tail must report the same encoding and equal its
        // newest lines exactly.
        const TextFileTail tail = ReadTextFileTail(path, c.maxLines, c.maxCharacters);
        EXPECT_EQ(tail.encoding, whole.encoding);
        const int expected =
            c.expectedLines >= 0 ? c.expectedLines : newestLinesWithin(whole.lines, c.maxCharacters);
        EXPECT_EQ(tail.lines.size(), expected);
        EXPECT_EQ(tail.lines, whole.lines.mid(whole.lines.size() - tail.lines.size()));
        // olderLinesLeftOut must be set exactly when some line of the file was not returned.
        EXPECT_EQ(tail.olderLinesLeftOut, tail.lines.size() < whole.lines.size());
    }
    // A missing path and a folder fail as they do for ReadTextFile.
    EXPECT_THROW(ReadTextFileTail(dir.filePath(QStringLiteral("missing.txt")), 10, 1 << 20), EFOpenError);
    EXPECT_THROW(ReadTextFileTail(dir.path(), 10, 1 << 20), EFOpenError);
}

namespace {
mode_t modeOf(const QString &path) {
    // stat follows symlinks; only the permission bits, including setuid, setgid and sticky, are
    // kept, and 0 is returned if stat fails.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}
} // namespace

TEST(WriteWholeFile, KeepsPermissionsAndLinksOfTheFileItReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    WriteWholeFile(path, "first");
    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file gets 0666 minus the umask, for example 0644 under umask 022.
    EXPECT_EQ(modeOf(path), 0666 & ~mask) << "a new file is made as any new file is";

    // After a chmod to 0640, replacing the content must keep that mode instead of going back to
    // the default.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    WriteWholeFile(path, "second");
    EXPECT_EQ(ReadAll(path), "second");
    EXPECT_EQ(modeOf(path), 0640u);

    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(path, link));
    // Writing through the link must update its target and leave the link itself a symlink.
    WriteWholeFile(link, "third");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(path), "third");
    // System and Hidden make the listing include a dangling link or a leftover hidden file, so
    // exactly these two names must remain.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Settings.ini", "link.ini"}));
}
