// Excerpt: what a message may quote of a text the program did not make.
#include "Excerpt.h"

#include <gtest/gtest.h>

TEST(Excerpt, KeepsAShortTextAndCutsALongOneAfterItsFirstEightyCharacters) {
    const QString ellipsis(QChar(0x2026));
    const QString eighty(80, QLatin1Char('7'));
    const struct {
        QString text;
        QString excerpt;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {eighty, eighty},
        {eighty + QLatin1Char('8'), eighty + ellipsis},
        {QString(20000000, QLatin1Char('7')), eighty + ellipsis},
        // A character outside the basic plane across the cut is left out whole.
        {QString(79, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QLatin1Char('b'),
         QString(79, QLatin1Char('a')) + ellipsis},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Excerpt(c.text), c.excerpt) << c.text.left(100).toStdString();
}
