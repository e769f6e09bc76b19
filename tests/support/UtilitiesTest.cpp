// TUtilities: the operations that compute (bits, bytes, clamping, BCD, CRC, MD5, text, version, keys).
#include "RecordingSystemActions.h"
#include "Utilities1.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// Writes a file into the folder and gives its path.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open or a short write reports a non-fatal failure, so the path is still returned
    // and the calling loop goes on to its next row.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

} // namespace

// Each row pairs a call with its expected int; booleans are converted to 0 or 1 so one table
// covers predicates and counts alike.
TEST(TUtilities, BitOperations) {
    const TUtilities useful;
    struct Row {
        const char *what;
        // std::function lets each row call a different member with its own arguments while the
        // loop below stays uniform.
        std::function<int()> op;
        int expected;
    };
    // The rows pin down an uneven contract: PutBitOff with a bit below 16, and SetBit with false,
    // return only the low 16 bits (0x12345 with bit 0 off gives 0x2344, 0x10008 with bit 3 off
    // gives 0), while PutBitOn, SetBit with true and BitToggle keep all 32. Bit numbers wrap
    // modulo 32, so 32 acts as 0, 33 as 1 and -1 as 31. BitsOn counts only bits 0..15, so -1 gives
    // 16 and 0x10000 gives 0, whereas HighestBitOn looks at all 32 bits and gives -1 for zero.
    const Row rows[] = {
        {"PutBitOff $12345 bit 0", [&] { return useful.PutBitOff(0x12345, 0); }, 0x2344},
        {"PutBitOn $12345 bit 1", [&] { return useful.PutBitOn(0x12345, 1); }, 0x12347},
        {"PutBitOn keeps bits 16..31", [&] { return useful.PutBitOn(0x7FFF0000, 0); }, 0x7FFF0001},
        {"PutBitOn bit 31", [&] { return useful.PutBitOn(0, 31); }, INT_MIN},
        {"PutBitOn bit 32 is bit 0", [&] { return useful.PutBitOn(0, 32); }, 1},
        {"PutBitOff drops bits 16..31", [&] { return useful.PutBitOff(int(0xFFFFFFFF), 15); }, 0x7FFF},
        {"PutBitOff bit 16 keeps the low word and bit 16", [&] { return useful.PutBitOff(0x3FFFF, 16); },
         0x1FFFF},
        {"SetBit on $10000 bit 3", [&] { return useful.SetBit(0x10000, 3, true); }, 0x10008},
        {"SetBit off $10008 bit 3", [&] { return useful.SetBit(0x10008, 3, false); }, 0},
        {"SetBit on an already set bit", [&] { return useful.SetBit(0x0008, 3, true); }, 0x0008},
        {"SetBit off a clear bit", [&] { return useful.SetBit(0x0001, 3, false); }, 0x0001},
        {"BitToggle sets", [&] { return useful.BitToggle(0x12345, 1); }, 0x12347},
        {"BitToggle clears", [&] { return useful.BitToggle(0x12345, 0); }, 0x12344},
        {"BitToggle bit 31", [&] { return useful.BitToggle(0, 31); }, INT_MIN},
        {"BitToggle bit 33 is bit 1", [&] { return useful.BitToggle(0, 33); }, 2},
        {"IsBitOn $8000 bit 15", [&] { return int(useful.IsBitOn(0x8000, 15)); }, 1},
        {"IsBitOn $8000 bit 14", [&] { return int(useful.IsBitOn(0x8000, 14)); }, 0},
        {"IsBitOn -1 bit 31", [&] { return int(useful.IsBitOn(-1, 31)); }, 1},
        {"IsBitOn bit 32 is bit 0", [&] { return int(useful.IsBitOn(1, 32)); }, 1},
        {"IsBitOn bit -1 is bit 31", [&] { return int(useful.IsBitOn(INT_MIN, -1)); }, 1},
        {"IsBitOnByte $80 bit 7", [&] { return int(useful.IsBitOnByte(0x80, 7)); }, 1},
        {"IsBitOnByte $80 bit 8", [&] { return int(useful.IsBitOnByte(0x80, 8)); }, 0},
        {"IsBitOnByte bit 32 is bit 0", [&] { return int(useful.IsBitOnByte(0x01, 32)); }, 1},
        {"BitsOn $1FFFF", [&] { return int(useful.BitsOn(0x1FFFF)); }, 16},
        {"BitsOn -1", [&] { return int(useful.BitsOn(-1)); }, 16},
        {"BitsOn $10000", [&] { return int(useful.BitsOn(0x10000)); }, 0},
        {"BitsOn $8001", [&] { return int(useful.BitsOn(0x8001)); }, 2},
        {"BitsOn 0", [&] { return int(useful.BitsOn(0)); }, 0},
        {"HighestBitOn 0", [&] { return int(useful.HighestBitOn(0)); }, -1},
        {"HighestBitOn $80000000", [&] { return int(useful.HighestBitOn(INT_MIN)); }, 31},
        {"HighestBitOn 1", [&] { return int(useful.HighestBitOn(1)); }, 0},
        {"HighestBitOn $1234", [&] { return int(useful.HighestBitOn(0x1234)); }, 12},
        {"HighestBitOn $10000", [&] { return int(useful.HighestBitOn(0x10000)); }, 16},
    };
    for (const Row &row : rows) {
        // Every row shares the one EXPECT_EQ below, so the trace is what names the failing row in
        // the output.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.op(), row.expected);
    }
}

TEST(TUtilities, ByteHalves) {
    const TUtilities useful;
    struct Row {
        int input;
        int low;
        int high;
    };
    // LowByte is bits 0..7 and HighByte bits 8..15; anything above bit 15 is ignored, so 0x123456
    // splits into 0x56 and 0x34, and -1 gives 255 for both.
    const Row rows[] = {
        {-1, 255, 255},         {0x1234, 0x34, 0x12}, {0, 0, 0},
        {0x123456, 0x56, 0x34}, {0xFF00, 0, 255},     {0x00FF, 255, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(useful.LowByte(row.input), row.low);
        EXPECT_EQ(useful.HighByte(row.input), row.high);
    }
}

TEST(TUtilities, Limit) {
    const TUtilities useful;
    struct Row {
        int low, high, input, defaultValue, expected;
    };
    // With Low <= High the result is Low below the range, High above it and the input itself
    // inside, both bounds inclusive; the default value never changes the result in these rows, and
    // INT_MIN and INT_MAX check the clamp at the extremes of int.
    const Row rows[] = {
        {1, 125, 0, 0, 1},
        {1, 125, 0, 77, 1},
        {1, 125, 200, 0, 125},
        {1, 125, 200, 77, 125},
        {1, 125, 50, 0, 50},
        {1, 125, 50, 77, 50},
        {1, 125, 1, 77, 1},
        {1, 125, 125, 77, 125},
        {-10, 10, INT_MIN, 0, -10},
        {-10, 10, INT_MAX, 0, 10},
        {5, 5, 4, 0, 5},
        {5, 5, 6, 0, 5},
        // High below Low: a value above High gives High, any other gives Low; Default never comes back.
        {10, 5, 20, 99, 5},
        {10, 5, 7, 99, 5},
        {10, 5, 5, 99, 10},
        {10, 5, 3, 99, 10},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "Limit(" << row.low << ", " << row.high << ", " << row.input
                                        << ", " << row.defaultValue << ")");
        EXPECT_EQ(useful.Limit(row.low, row.high, row.input, row.defaultValue), row.expected);
    }
}

TEST(TUtilities, BCD) {
    const TUtilities useful;
    const struct {
        quint8 input;
        const char *expected;
    } bytes[] = {{0x00, "0"},  {0x09, "9"},   {0x12, "12"}, {0x99, "99"},
                 {0x1F, "25"}, {0xA0, "100"}, {0xFF, "165"}};
    // BCDToString reads the byte as high nibble times ten plus low nibble without rejecting
    // nibbles above 9: 0x1F gives 1*10+15 = 25, 0xA0 gives 100 and 0xFF gives 165.
    for (const auto &row : bytes) {
        SCOPED_TRACE(int(row.input));
        EXPECT_EQ(useful.BCDToString(row.input), QString::fromLatin1(row.expected));
    }

    const struct {
        short input;
        short digit;
        const char *expected;
    } digits[] = {
        {0x1234, 0, "4"},         {0x1234, 1, "3"},        {0x1234, 2, "2"},   {0x1234, 3, "1"},
        {0x1234, 4, " "},         {0x1234, -1, " "},       {0x1234, 100, " "}, {short(0xF00A), 0, "10"},
        {short(0xF00A), 3, "15"}, {short(0xF00A), 1, "0"},
    };
    // ExtractBCDElement numbers digits from the lowest nibble (digit 0) to the highest (digit 3)
    // and returns the nibble's value in decimal, so 0xF00A gives "10" at digit 0 and "15" at digit
    // 3; a digit outside 0..3 gives a single space.
    for (const auto &row : digits) {
        SCOPED_TRACE(testing::Message() << row.input << " digit " << row.digit);
        EXPECT_EQ(useful.ExtractBCDElement(row.input, row.digit), QString::fromLatin1(row.expected));
    }
}

TEST(TUtilities, Texts) {
    const TUtilities useful;
    EXPECT_EQ(useful.BooleanToYesNo(true), QStringLiteral("Yes"));
    EXPECT_EQ(useful.BooleanToYesNo(false), QStringLiteral("No"));

    const struct {
        const char *text;
        char pad;
        int length;
        const char *expected;
    } pads[] = {
        {"ab", '*', 5, "ab***"}, {"abcdef", '*', 3, "abcdef"}, {"", 'x', 3, "xxx"}, {"abc", ' ', 3, "abc"},
        {"abc", ' ', 4, "abc "}, {"abc", ' ', -5, "abc"},      {"", ' ', 0, ""},
    };
    // RightPad appends the pad character up to the given length and never shortens the text: a
    // longer input, a length equal to the text's, zero or a negative length all come back
    // unchanged.
    for (const auto &row : pads) {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" to " << row.length);
        EXPECT_EQ(useful.RightPad(QString::fromLatin1(row.text), QLatin1Char(row.pad), row.length),
                  QString::fromLatin1(row.expected));
    }
}

TEST(TUtilities, SecondsOfTime) {
    const TUtilities useful;
    // Only the seconds field counts and milliseconds are truncated, so 59.999 gives 59; the rows
    // span dates from 1899 to 2030.
    EXPECT_EQ(useful.SecondsOfTime(QDateTime(QDate(2024, 1, 1), QTime(10, 20, 59, 999))), 59);
    EXPECT_EQ(useful.SecondsOfTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0);
    EXPECT_EQ(useful.SecondsOfTime(QDateTime(QDate(2030, 6, 15), QTime(23, 59, 7))), 7);
}

TEST(TUtilities, CRC16CoversAllBytes) {
    const TUtilities useful;
    // The expected values are checks over the ASCII string "123456789" and over a single 0x01
    // byte.
    const QByteArray check("123456789");
    const auto *bytes = reinterpret_cast<DataP>(check.constData());
    EXPECT_EQ(useful.CRC16(9, bytes), 0xBB3D);
    // The last byte counts too.
    EXPECT_NE(useful.CRC16(9, bytes), useful.CRC16(8, bytes));
    const quint8 one = 0x01;
    EXPECT_EQ(useful.CRC16(1, &one), 0xC0C1);
    // A count of zero gives 0, and so does a null buffer even with a nonzero count.
    EXPECT_EQ(useful.CRC16(0, bytes), 0);
    EXPECT_EQ(useful.CRC16(5, nullptr), 0);
}

TEST(TUtilities, MD5OfFiles) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QByteArray content;
        const char *digest;
    } rows[] = {
        {QByteArray(), "d41d8cd98f00b204e9800998ecf8427e"},
        {QByteArray("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {QByteArray("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6"},
        {QByteArray(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // n gives each row its own file name so no row reads another row's content.
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.digest);
        const QString path = WriteFile(dir, QStringLiteral("file%1.bin").arg(n++), row.content);
        EXPECT_EQ(useful.MD5(path), QString::fromLatin1(row.digest));
    }
}

TEST(TUtilities, MD5RaisesWhenTheFileCannotBeOpened) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    // FAIL() ends the test if MD5 returns normally; the catch checks that the exception carries
    // the exact path asked for and names it in its message.
    try {
        useful.MD5(missing);
        FAIL() << "no error raised";
    } catch (const EFileOpenError &e) {
        EXPECT_EQ(e.FileName(), missing);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(missing)) << e.what();
    }
    // A directory cannot be read as a file either; here any exception derived from
    // std::runtime_error is accepted.
    EXPECT_THROW(useful.MD5(dir.path()), std::runtime_error);
}

TEST(TUtilities, VersionInfoIsTheBuildsVersion) {
    const TUtilities useful;
    const QString version = useful.VersionInfo();
    // VersionInfo must be the four build version macros joined by dots; the regular expression
    // then checks the plain-decimal shape independently of the macros' values.
    EXPECT_EQ(version, QStringLiteral("%1.%2.%3.%4")
                           .arg(VORELIX_VERSION_MAJOR)
                           .arg(VORELIX_VERSION_MINOR)
                           .arg(VORELIX_VERSION_PATCH)
                           .arg(VORELIX_VERSION_BUILD));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
}

TEST(TUtilities, CommonAppDataPathFollowsXdgDataHome) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    // An absolute XDG_DATA_HOME is used with a trailing slash removed; unset, or set to a relative
    // path, the result falls back to .local/share under HOME, which points at the temporary folder
    // so the fallback is predictable.
    const struct {
        QByteArray xdgDataHome;
        bool set;
        QString expected;
    } rows[] = {
        {QFile::encodeName(data), true, data},
        {QFile::encodeName(data + QStringLiteral("/")), true, data},
        {QByteArray(), false, dir.path() + QStringLiteral("/.local/share")},
        // A relative value is invalid and ignored.
        {QByteArrayLiteral("relative/data"), true, dir.path() + QStringLiteral("/.local/share")},
    };
    // The HOME guard lives across the whole loop, while each row builds its own XDG_DATA_HOME
    // guard that ends with its iteration.
    const ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.xdgDataHome.constData());
        const ScopedEnv xdg("XDG_DATA_HOME", row.xdgDataHome, row.set);
        const QString path = useful.CommonAppDataPath();
        EXPECT_EQ(path, row.expected);
        EXPECT_FALSE(path.endsWith(QLatin1Char('/')));
        EXPECT_FALSE(path.endsWith(QLatin1Char('\\')));
    }
    // Checked once more after the loop, when no row's XDG_DATA_HOME guard is alive any more.
    EXPECT_FALSE(useful.CommonAppDataPath().endsWith(QLatin1Char('/')));
}

TEST(TUtilities, KeyStateFollowsTheKeyboardModifiers) {
    const TUtilities useful;
    QWindow window;
    window.resize(50, 50);
    window.show();
    // Key events go to this window, so the test waits until it is exposed before the first press.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        std::function<bool()> down;
    } rows[] = {
        {Qt::Key_Alt, Qt::AltModifier, [&] { return useful.AltDown(); }},
        {Qt::Key_Control, Qt::ControlModifier, [&] { return useful.CtrlDown(); }},
        {Qt::Key_Shift, Qt::ShiftModifier, [&] { return useful.ShiftDown(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        // Before each press no modifier may read as down, which also checks that the previous
        // row's release took effect.
        EXPECT_FALSE(useful.AltDown() || useful.CtrlDown() || useful.ShiftDown());
        QTest::keyPress(&window, row.key, row.modifier);
        EXPECT_TRUE(row.down());
        // Exactly one of the three queries may report down, so a key is never taken for another
        // modifier.
        EXPECT_EQ(int(useful.AltDown()) + int(useful.CtrlDown()) + int(useful.ShiftDown()), 1);
        // The release carries no modifiers, leaving the modifier state empty for the next row.
        QTest::keyRelease(&window, row.key, Qt::NoModifier);
        EXPECT_FALSE(row.down());
    }
}
