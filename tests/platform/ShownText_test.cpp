/*
 * Checks that ShownText returns a text unchanged when it fits within the given number of UTF-16
 * units, and otherwise keeps its start and end around one "..." within that bound. The checks
 * cover very long texts and texts whose cut points fall inside surrogate pairs.
 */
#include "platform/ShownText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, KeepsShortTextsAndBoundsLongOnesAroundThreeDots)
{
    const QString ten = QStringLiteral("0123456789");
    struct Row { QString text; qsizetype max; QString expected; };
    const Row rows[] = {
        {QString(), 5, QString()},
        {ten, 10, ten},
        {ten, 11, ten},
        {ten, 9, QStringLiteral("012...789")},
        {ten, 8, QStringLiteral("012...89")},
        {ten, 4, QStringLiteral("0...")},
        {ten, 3, QStringLiteral("...")},
    };
    // With max 8, five units remain beside the dots: the head takes three ("012") and the tail two
    // ("89"), so an odd remainder goes to the head.
    for (const Row& r : rows)
        EXPECT_EQ(ShownText(r.text, r.max), r.expected) << r.text.toStdString() << " max " << r.max;

    // Five million units with distinct first and last characters, so each bound must still keep
    // the very first and very last character.
    QString huge(5'000'000, QLatin1Char('N'));
    huge[0] = QLatin1Char('A');
    huge[huge.size() - 1] = QLatin1Char('Z');
    for (qsizetype max : {ShownTextMax, ShownMessageMax}) {
        const QString shown = ShownText(huge, max);
        EXPECT_EQ(shown.size(), max);
        EXPECT_TRUE(shown.startsWith(QLatin1Char('A')) && shown.endsWith(QLatin1Char('Z'))) << max;
        EXPECT_EQ(shown.count(QStringLiteral("...")), 1) << max;
    }
}

TEST(ShownText, NeverCutsASurrogatePair)
{
    // U+1F332 (an evergreen tree) is two UTF-16 units.
    const QString tree = QString::fromUcs4(U"\U0001F332");
    ASSERT_EQ(tree.size(), 2);
    const QString texts[] = {tree.repeated(20), QLatin1Char('a') + tree.repeated(20), tree.repeated(20) + QLatin1Char('a')};
    for (const QString& text : texts)
        for (qsizetype max = 3; max < 12; ++max) {
            const QString shown = ShownText(text, max);
            const qsizetype dots = shown.indexOf(QStringLiteral("..."));
            ASSERT_GE(dots, 0) << "max " << max;
            // A pair that would straddle a cut is left out whole, so the result may fall below
            // max, by at most two units here, but never above it.
            EXPECT_GE(shown.size(), max - 2) << "max " << max;
            EXPECT_LE(shown.size(), max) << "max " << max;
            // Head and tail are the text's own, each made of whole characters.
            const QString head = shown.left(dots), tail = shown.mid(dots + 3);
            EXPECT_TRUE(text.startsWith(head) && text.endsWith(tail)) << "max " << max;
            for (const QString& part : {head, tail})
                EXPECT_TRUE(part.isEmpty() || (!part.front().isLowSurrogate() && !part.back().isHighSurrogate()))
                    << "max " << max;
        }
}

} // namespace
