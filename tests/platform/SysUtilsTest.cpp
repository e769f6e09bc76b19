/*
 * Checks the integer parsing and exception reporting helpers against tables of inputs. Every
 * StrToInt case also runs through StrToIntDef, so the two must agree on each accepted and each
 * rejected text. A rejected text must raise EConvertError whose message quotes the input, and a
 * twenty-million-character input must be quoted only in part. ExceptionClassName and
 * ExceptionMessage must report the real class of an exception caught as std::exception, and
 * ListItem must raise EStringListError naming the index it was asked for.
 */
#include "SysUtils.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <limits>

namespace {

// One input text paired with the value that both StrToInt and StrToIntDef must return for it.
struct Converted {
    const char *text;
    int value;
};

TEST(StrToInt, AcceptsDecimalAndHexNumbers) {
    // Both '$' and '0x' in either case mark hexadecimal, and a sign or leading spaces may come
    // first. The int limits are accepted exactly in decimal, while '$FFFFFFFF' wraps to -1 instead
    // of overflowing.
    const Converted cases[] = {
        {"0", 0},
        {"42", 42},
        {" 12", 12},
        {"   -7", -7},
        {"+15", 15},
        {"007", 7},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"$1F", 31},
        {"$1f", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1}, // hexadecimal uses all 32 bits
    };
    for (const Converted &c : cases) {
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
        // No case expects 99, so a fallback to the default would show up as a mismatch.
        EXPECT_EQ(StrToIntDef(QString::fromLatin1(c.text), 99), c.value) << c.text;
    }
}

TEST(StrToInt, RejectsAnythingElseWithTheTextInTheMessage) {
    // Rejected forms include trailing or inner spaces, a tab, group separators, an exponent, a
    // sign or prefix with no digits, and decimal values one past either int limit. '$100000000'
    // has nine hex digits, which needs 33 bits.
    const char *cases[] = {"",           " ",   "12 ", "10 5", "1,000",      "abc",
                           "-",          "+",   "$",   "0x",   "2147483648", "-2147483649",
                           "$100000000", "1e3", "12a", "\t12", "$G",         "99999999999999999999",
                           "- 5",        "0x-5"};
    for (const char *text : cases) {
        const QString input = QString::fromLatin1(text);
        try {
            StrToInt(input);
            // Reached only if StrToInt returned instead of throwing.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(input));
        }
        // No text here could parse to -3, so getting -3 back proves that StrToIntDef fell back to
        // its default.
        EXPECT_EQ(StrToIntDef(input, -3), -3) << text;
    }
}

TEST(StrToInt, QuotesALongTextOnlyInPart) {
    // With twenty million digits, the message must quote only the first 80 characters followed by
    // U+2026, not the whole input.
    const QString digits(20000000, QLatin1Char('7'));
    try {
        StrToInt(digits);
        ADD_FAILURE() << "accepted twenty million digits";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("'%1' is not a valid integer value").arg(digits.left(80) + QChar(0x2026)));
    }
}

// Only ASCII 0-9 count as digits, even though Unicode classes these other characters as decimal
// digits too.
TEST(StrToInt, NonLatinDigitsAreNotNumbers) {
    EXPECT_THROW(StrToInt(QStringLiteral("١٢")), EConvertError);   // Arabic-Indic digits
    EXPECT_THROW(StrToInt(QStringLiteral("１２")), EConvertError); // full-width digits
}

// Declared in the anonymous namespace, so its demangled name carries the '(anonymous namespace)::'
// prefix checked below.
struct LocalFault : std::exception {
    const char *what() const noexcept override { return "local fault"; }
};

TEST(ExceptionReport, NamesOwnClassesAndDemanglesOthers) {
    // Classes of the SysUtils hierarchy come back by their bare names, and standard or local types
    // come back demangled with their namespace.
    EXPECT_EQ(ExceptionClassName(EConvertError(QStringLiteral("x"))), QStringLiteral("EConvertError"));
    EXPECT_EQ(ExceptionClassName(EFCreateError(QStringLiteral("x"))), QStringLiteral("EFCreateError"));
    EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), QStringLiteral("std::out_of_range"));
    EXPECT_EQ(ExceptionClassName(LocalFault()), QStringLiteral("(anonymous namespace)::LocalFault"));

    // Caught through the base class, the report still sees the real class.
    try {
        throw EFOpenError(QStringLiteral("Cannot open file \"ä.txt\""));
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionClassName(e), QStringLiteral("EFOpenError"));
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Cannot open file \"ä.txt\""));
    }
    // For a std::exception subclass outside the hierarchy, the message is its what() text.
    EXPECT_EQ(ExceptionMessage(LocalFault()), QStringLiteral("local fault"));
}

TEST(ListItem, ReportsTheIndexThatWasAskedFor) {
    const QStringList list{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(ListItem(list, 1), QStringLiteral("b"));
    // -1 and 2 sit just outside the two-item list and 21 lies well beyond it. The message must
    // quote the index as given, not a clamped one.
    for (int index : {-1, 2, 21}) {
        try {
            ListItem(list, index);
            ADD_FAILURE() << index;
        } catch (const EStringListError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }
}

} // namespace
