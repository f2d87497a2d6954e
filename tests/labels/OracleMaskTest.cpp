/*
 * Checks the conversion of numbers and dates to text under Oracle-style format masks, comparing
 * results blank by blank. Numbers run as a parameterized suite, one case per value and mask; dates
 * loop over a table inside the test. The error tests require an exception that names the mask
 * element at fault. Expected texts use Portuguese day and month names, the decimal comma and R$.
 */
#include "labels/OracleMask.h"

#include <gtest/gtest.h>

using namespace qelta::labels;

namespace {

// The expected text includes leading and trailing blanks, because fixed-width labels depend on the
// exact length.
struct NumberCase {
    double value;
    const char* mask;
    const char* expected;
};

// The test framework finds this overload by argument type and uses it to describe a failing case;
// without it the struct would appear as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value << " '" << c.mask << "'";
}

class NumberMasks : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberMasks, PrintAsOracleDoes) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(toCharNumber(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected))
        << c.value << " '" << c.mask << "'";
}

INSTANTIATE_TEST_SUITE_P(
    , NumberMasks,
    // Entries marked doc are the examples of the "Results of Number Conversions" table in the
    // server vendor's SQL reference (Format Models chapter), with its published output; the
    // others apply the rules stated in that chapter (sign position, FM, G/D, overflow, X).
    ::testing::Values(
        // Sign position, zero rules, rounding half away from zero on the decimal value.
        NumberCase{5, "999", "   5"}, NumberCase{-5, "999", "  -5"}, NumberCase{0, "999", "   0"},
        NumberCase{0, "99.99", "   .00"} /*doc*/, NumberCase{0.1, "99.99", "   .10"} /*doc*/,
        NumberCase{-0.2, "99.99", "  -.20"} /*doc*/, NumberCase{0, "90.99", "  0.00"} /*doc*/,
        NumberCase{-0.2, "90.99", " -0.20"} /*doc*/, NumberCase{123.456, "999.999", " 123.456"} /*doc*/,
        NumberCase{-123.456, "999.999", "-123.456"} /*doc*/, NumberCase{2.675, "9.99", " 2.68"},
        NumberCase{-2.5, "9", "-3"}, NumberCase{-0.001, "9.99", "  .00"}, NumberCase{5, "0009", " 0005"},
        NumberCase{-5, "0009", "-0005"},
        // Group and decimal: "," "." print as written, G D with the plant's characters.
        NumberCase{1234.5, "9,999.99", " 1,234.50"}, NumberCase{12, "99,999", "     12"},
        NumberCase{1234.5, "9G999D99", " 1.234,50"}, NumberCase{1234567.891, "9G999G999D99", " 1.234.567,89"},
        NumberCase{12, "00G000", " 00.012"}, NumberCase{12.5, "999990D00", "     12,50"},
        // FM removes padding and the trailing zeros of 9 decimals.
        NumberCase{5, "FM999", "5"}, NumberCase{-5, "FM999", "-5"}, NumberCase{123.45, "FM999.009", "123.45"} /*doc*/,
        NumberCase{123, "FM999.009", "123.00"} /*doc*/, NumberCase{1, "FM9.99", "1."},
        NumberCase{0, "FM990.99", "0."}, NumberCase{1234.5, "FM9G999D99", "1.234,5"},
        // Overflow: a row of # as wide as the result.
        NumberCase{1000, "999", "####"}, NumberCase{99.996, "99.99", "######"},
        NumberCase{1000, "FM999", "####"},
        // Signs and currency.
        NumberCase{5, "S999", "  +5"}, NumberCase{-5, "S999", "  -5"}, NumberCase{5, "999S", "  5+"},
        NumberCase{-1234567890, "9999999999S", "1234567890-"}, NumberCase{-5, "999MI", "  5-"},
        NumberCase{5, "999MI", "  5 "}, NumberCase{5, "FM999MI", "5"}, NumberCase{-5, "999PR", "  <5>"},
        NumberCase{5, "999PR", "   5 "}, NumberCase{-5, "FM999PR", "<5>"}, NumberCase{5, "$999", "   $5"},
        NumberCase{-1, "$9", "-$1"}, NumberCase{123.45, "FML999D99", "R$123,45"},
        NumberCase{123.45, "L999D99", "         R$123,45"},
        // Scientific notation.
        NumberCase{123.456, "9.9EEEE", "  1.2E+02"} /*doc*/, NumberCase{1e123, "9.9EEEE", " 1.0E+123"} /*doc*/,
        NumberCase{123.456, "FM9.9EEEE", "1.2E+02"} /*doc*/, NumberCase{-0.000996, "9.99EEEE", " -9.96E-04"},
        NumberCase{9.96, "9.9EEEE", "  1.0E+01"}, NumberCase{0, "9.9EEEE", "  0.0E+00"},
        // Hexadecimal.
        NumberCase{255, "XXX", "  FF"}, NumberCase{255, "xx", " ff"}, NumberCase{255, "0XXX", " 00FF"},
        NumberCase{255, "FMXXX", "FF"}, NumberCase{4096, "XX", "###"}, NumberCase{10.5, "X", " B"},
        // No mask: the shortest form with the decimal comma.
        NumberCase{1234.5, "", "1234,5"}, NumberCase{0.5, "", ",5"}, NumberCase{-0.5, "", "-,5"},
        NumberCase{0, "", "0"}));

TEST(NumberMaskErrors, UnsupportedOrMalformedElementsAreNamed) {
    // The value passed is always 1, which fits any of these masks, so the exception must come from
    // the mask itself. "9,999D99" fails at D because a literal comma and the D element may not be
    // mixed.
    const struct {
        const char* mask;
        const char* element;
    } cases[] = {{"9V99", "V"},    {"RN", "RN"},  {"B999", "B"},    {"9,999D99", "D"},
                 {"99.99.9", "."}, {",999", ","}, {"999.9,9", ","}, {"9C99", "C"},
                 {"9X", "X"},      {"9#9", "#"},  {"TM", "TM"}};
    for (const auto& c : cases) {
        try {
            toCharNumber(1, QString::fromLatin1(c.mask));
            ADD_FAILURE() << c.mask << " was accepted";
        } catch (const OracleMaskError& e) {
            EXPECT_EQ(e.element(), QString::fromLatin1(c.element)) << c.mask;
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.element)));
        }
    }
    // Here the mask is valid and the value is at fault: a negative number has no hexadecimal form.
    EXPECT_THROW(toCharNumber(-1, QStringLiteral("XX")), OracleMaskError);
}

TEST(DateMasks, ElementsPaddingCaseAndLiterals) {
    // In the leap year 2024 this is day 31 + 29 + 5 = 65, hence "065" for DDD, and Tuesday is day
    // 3 in a week that starts on Sunday.
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC); // a Tuesday
    // Half past midnight must print as 12:30 am, not 00:30, and the last day of a common year is
    // day 365.
    const QDateTime morning(QDate(2009, 12, 31), QTime(0, 30, 0), Qt::UTC);
    // Names are padded to the longest one, counted in characters: TERÇA-FEIRA has 11 and gets two
    // blanks to reach 13, MARÇO gets four to reach 9. FM works as a switch: in "FMDD/MM FMDD" the
    // first turns padding off and the second turns it on again, giving "5/3 05". An empty mask
    // falls back to DD/MM/YYYY.
    const struct {
        QDateTime value;
        const char* mask;
        const char* expected;
    } cases[] = {
        {t, "DD/MM/YYYY", "05/03/2024"},
        {t, "DD/MM/YY HH24:MI:SS", "05/03/24 14:07:09"},
        {t, "RR-MON-YYYY", "24-MAR-2024"},
        {t, "Mon mon", "Mar mar"},
        {t, "HH HH12 AM", "02 02 PM"},
        {morning, "HH:MI am", "12:30 am"},
        {t, "D DDD DY Dy", "3 065 TER Ter"},
        {t, "DAY\"|\"", "TERÇA-FEIRA  |"},
        {t, "Day", "Terça-Feira  "},
        {t, "FMDAY\"|\"", "TERÇA-FEIRA|"},
        {t, "MONTH.", "MARÇO    ."},
        {t, "FMDD/MM FMDD", "5/3 05"},
        {t, "\"Lote \"DD\".\"MM", "Lote 05.03"},
        {t, "YYY Y", "024 4"},
        {morning, "DDD", "365"},
        {t, "", "05/03/2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCharDate(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected)) << c.mask;
}

TEST(DateMasks, UnsupportedElementsAreNamed) {
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // The element reported is the unknown letters or sign alone, not the whole mask. For a quote
    // that is never closed it is everything from the quote to the end.
    const struct {
        const char* mask;
        const char* element;
    } cases[] = {
        {"DD/MM/YYYY WW", "WW"}, {"Q", "Q"}, {"DD#", "#"}, {"\"open", "\"open"}, {"HH:MI:SS.FF", "FF"}};
    for (const auto& c : cases) {
        try {
            toCharDate(t, QString::fromLatin1(c.mask));
            ADD_FAILURE() << c.mask << " was accepted";
        } catch (const OracleMaskError& e) {
            EXPECT_EQ(e.element(), QString::fromLatin1(c.element)) << c.mask;
        }
    }
}

} // namespace
