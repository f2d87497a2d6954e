/*
 * Checks number and date formatting, and the parsing of typed and stored dates, by comparing
 * results with expected text or values. Screen numbers use a comma for decimals and points for
 * thousands, station numbers the reverse, and screen dates are day first.
 */
#include "platform/db/DateTime.h"
#include "platform/text/Format.h"

#include <gtest/gtest.h>

using namespace qelta;

TEST(Format, NumbersFollowTheScreensFormats) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // In the format a comma asks for grouping and a point marks the decimals; the output swaps
    // them. Halves round away from zero: 9.5 gives 10. A 0 forces a digit and # does not, so 0.5
    // under #.## has no leading zero. Sections split by semicolons serve positive, negative and
    // zero values, and the negative one supplies its own marks: -2.25 gives (2,3). A value that
    // rounds to zero loses its minus.
    const Case cases[] = {
        {",0.000", 1234.5, "1.234,500"},
        {",0.000", -1234567.0625, "-1.234.567,063"},
        {",0.000", 0, "0,000"},
        {"0.00", 2.005, "2,01"}, // rounded as written, not as stored in binary
        {"0.000", 0.0005, "0,001"},
        {"0", 9.5, "10"},
        {"#,##0.00", 999999.999, "1.000.000,00"},
        {"00000", 42, "00042"},
        {"Total:,0", 1234, "Total:1.234"},
        {"#.##", 0.5, ",5"},
        {"0.##", 3, "3"},
        {"0.0;(0.0);zero", -2.25, "(2,3)"},
        {",0", 1e15, "1.000.000.000.000.000"},
        {"0.0;(0.0);zero", 0, "zero"},
        {"0.0", -0.01, "0,0"},
        {"'R$ ',0.00", 10, "R$ 10,00"},
        {"", 0.1, "0,1"},
        {"", 12345678, "12345678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::formatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected)) << c.format;
}

// The label station's separators swap only the output's marks; literal text is kept as written.
TEST(Format, StationNumbersUseAPointForDecimals) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // The minus goes before the whole text, quoted part included, so -1.25 gives -a,b.c 1.3.
    const Case cases[] = {
        {",0.000", 1234.5, "1,234.500"},
        {"###,###,###,##0.000", 10, "10.000"},
        {"#####0.00", 100, "100.00"},
        {"0.000 Kg", 12.499, "12.499 Kg"},
        {"'a,b.c' 0.0", -1.25, "-a,b.c 1.3"},
        {"", 2.5, "2.5"},
        {"0", 1234, "1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::formatFloatStation(QString::fromUtf8(c.format), c.value),
                  QString::fromUtf8(c.expected))
            << c.format;
}

TEST(Format, DatesFollowTheScreensFormats) {
    // Day, month, hour, minute and second are all single digits, so missing padding would show.
    const QDateTime t = db::naive(QDate(2026, 3, 7), QTime(9, 5, 3));
    EXPECT_EQ(text::formatDateTime("dd/mm/yyyy", t), "07/03/2026");
    EXPECT_EQ(text::formatDateTime("dd/mm/yyyy hh:nn:ss", t), "07/03/2026 09:05:03");
    EXPECT_EQ(text::formatDateTime("hh:mm", t), "09:05"); // minutes right after an hour
    EXPECT_EQ(text::formatDateTime("d/m/yy", t), "7/3/26");
    EXPECT_EQ(text::formatDateTime("dddd, d 'de' mmmm", t), QString::fromUtf8("sábado, 7 de março"));
    EXPECT_EQ(text::formatDateTime("ddd mmm", t), QString::fromUtf8("sáb mar"));
}

TEST(Format, TypedDatesParseOrFail) {
    EXPECT_EQ(text::parseDisplayDate("07/03/2026"), db::naive(QDate(2026, 3, 7)));
    // Outer spaces are ignored and a two-digit year 26 is read as 2026.
    EXPECT_EQ(text::parseDisplayDate(" 7/3/26 14:30 "), db::naive(QDate(2026, 3, 7), QTime(14, 30)));
    EXPECT_EQ(text::parseDisplayDate("31/12/1999 23:59:59"), db::naive(QDate(1999, 12, 31), QTime(23, 59, 59)));
    // A day the month lacks, an hour past 23, year-first order and empty text all give an invalid
    // date instead of a corrected one.
    for (const char* bad : {"31/02/2026", "2026-03-07", "07/03/2026 25:00", "abc", ""})
        EXPECT_FALSE(text::parseDisplayDate(QString::fromUtf8(bad)).isValid()) << bad;
    // The fraction of a second is dropped.
    EXPECT_EQ(db::fromDbText("2026-03-07 09:05:03.123"), db::naive(QDate(2026, 3, 7), QTime(9, 5, 3)));
    EXPECT_FALSE(db::fromDbText("2026-13-07").isValid());
}
