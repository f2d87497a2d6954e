/*
 * Formats numbers and dates as text after Oracle-style masks, with Portuguese month and day names.
 * A number becomes a sign and a Decimal of digit strings, so rounding and layout work on decimal
 * digits; the mask is parsed into a NumberMask, and formatNumber joins sign, currency and digits
 * from the two. Dates are handled in one pass that matches mask elements from left to right. A
 * mask element that is not supported raises OracleMaskError, while a number too large for its mask
 * prints as a row of #.
 */
#include "labels/OracleMask.h"

#include <QVector>
#include <charconv>
#include <cmath>

namespace qelta::labels {

// The text is built twice, as UTF-8 for what() and as a QString for m_message. The two-argument
// form of arg fills both places in one step, so a %1 inside the mask itself is not replaced. Note
// that the element comes first in the text but second in the parameters.
OracleMaskError::OracleMaskError(const QString& mask, const QString& element)
    : std::runtime_error(QStringLiteral("Elemento \"%1\" da máscara de formato \"%2\" não é suportado")
                             .arg(element, mask)
                             .toStdString()),
      m_mask(mask), m_element(element),
      m_message(
          QStringLiteral("Elemento \"%1\" da máscara de formato \"%2\" não é suportado").arg(element, mask)) {
}

namespace {

// The element named in an error: the run of letters at `i`, or the single character there.
QString elementAt(const QString& mask, int i) {
    // Expects i to be a valid index into the mask.
    if (!mask.at(i).isLetter())
        return mask.mid(i, 1);
    int j = i;
    while (j < mask.size() && mask.at(j).isLetter())
        ++j;
    return mask.mid(i, j - i);
}

// ----- Decimal digits of a double -----------------------------------------------------------

// The value as the database had it: the shortest decimal text that reads back as the same
// double, so 2.675 rounds like the decimal 2.675 and not like its binary neighbour.
struct Decimal {
    // With both strings free of padding, zero is two empty strings, 0.05 is "" and "05", and 100
    // is "100" and "". Tests for zero and for overflow elsewhere rely on this form.
    QString intDigits;  // without leading zeros; empty for 0
    QString fracDigits; // without trailing zeros
};

// Takes a value without its sign, since a minus would end up among the integer digits. Called
// without a precision, to_chars writes the shortest text that reads back as the same double. In
// fixed form that stays below 400 characters even for the largest and smallest doubles, so the
// buffer is long enough.
Decimal decimalOf(double magnitude) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
    const QString text = QString::fromLatin1(buf, int(r.ptr - buf));
    const int dot = text.indexOf(QLatin1Char('.'));
    Decimal d;
    d.intDigits = dot < 0 ? text : text.left(dot);
    d.fracDigits = dot < 0 ? QString() : text.mid(dot + 1);
    while (d.intDigits.startsWith(QLatin1Char('0')))
        d.intDigits.remove(0, 1);
    while (d.fracDigits.endsWith(QLatin1Char('0')))
        d.fracDigits.chop(1);
    return d;
}

// The digits of an exact decimal text ("-123456789012345678.50"); false when it is not one.
bool decimalOfText(QString text, Decimal& d, bool& negative) {
    // Accepts forms such as "+5", ".5" and "5.", and refuses "", "-", "1e5" and "1.2.3", where the
    // second point is caught by the digit test. On false the output arguments may be partly filled
    // and must not be used. "-0.00" comes back as negative with no digits; the sign is dropped
    // later.
    text = text.trimmed();
    negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    const int dot = text.indexOf(QLatin1Char('.'));
    d.intDigits = dot < 0 ? text : text.left(dot);
    d.fracDigits = dot < 0 ? QString() : text.mid(dot + 1);
    if (d.intDigits.isEmpty() && d.fracDigits.isEmpty())
        return false;
    for (const QString* part : {&d.intDigits, &d.fracDigits})
        for (QChar c : *part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    while (d.intDigits.startsWith(QLatin1Char('0')))
        d.intDigits.remove(0, 1);
    while (d.fracDigits.endsWith(QLatin1Char('0')))
        d.fracDigits.chop(1);
    return true;
}

// Adds one to a string of decimal digits.
QString incremented(QString digits) {
    // Trailing nines turn to zeros and the digit before them goes up: "199" becomes "200". When
    // there are only nines the text grows by one digit, "99" to "100", which callers have to allow
    // for.
    int i = digits.size() - 1;
    while (i >= 0 && digits.at(i) == QLatin1Char('9'))
        digits[i--] = QLatin1Char('0');
    if (i < 0)
        digits.prepend(QLatin1Char('1'));
    else
        digits[i] = QChar(digits.at(i).unicode() + 1);
    return digits;
}

// Rounds half away from zero to `places` decimals; the fraction comes back exactly that long.
Decimal rounded(const Decimal& d, int places) {
    // Works on integer and fraction digits as one string, so a carry crosses the point by itself.
    // 2.675 to 2 places: the third decimal is 5, "267" becomes "268", giving 2 and 68. 0.999 to 2
    // places: "99" becomes "100", giving 1 and 00. One dropped digit decides, as the digits are
    // exact.
    Decimal out;
    QString frac = d.fracDigits;
    const bool up = frac.size() > places && frac.at(places) >= QLatin1Char('5');
    frac = frac.left(places).leftJustified(places, QLatin1Char('0'));
    QString all = d.intDigits + frac;
    if (up)
        all = incremented(all.isEmpty() ? QStringLiteral("0") : all);
    out.intDigits = all.left(all.size() - places);
    out.fracDigits = all.right(places);
    while (out.intDigits.startsWith(QLatin1Char('0')))
        out.intDigits.remove(0, 1);
    return out;
}

// An empty string counts as zero, which fixedCore needs for masks without decimals.
bool allZero(const QString& digits) {
    for (QChar c : digits)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

// ----- Number masks ----------------------------------------------------------------------------

struct NumberMask {
    // The sign styles exclude one another: the parser accepts a sign element only while this is
    // still Default.
    enum class Sign { Default, LeadingS, TrailingS, Minus, Brackets };
    enum class Kind { Digit9, Digit0, Group, Decimal };
    // Positions hold digits, group separators and the decimal sign. Currency, sign and exponent
    // are kept as flags instead, so the size of the list is the printed width of the number part.
    struct Position {
        Kind kind;
        QChar out; // what a group or decimal position prints
    };

    bool fm = false;
    bool dollar = false;
    bool local = false;
    bool eeee = false;
    bool hex = false;
    bool hexLower = false;
    bool hexZeros = false;
    // Counts the X places together with the zeros written before them.
    int hexDigits = 0;
    Sign sign = Sign::Default;
    QVector<Position> positions;
    int intDigits = 0;
    int fracDigits = 0;
    bool hasDecimal = false;
};

// Reads the mask from left to right in upper case, and uses the original spelling for error texts
// and for the case of hexadecimal digits. fail throws, so code after a call to it is not reached.
// An element in a place where it is not allowed, such as L after a digit or MI before the end,
// matches no branch and ends in the last else.
NumberMask parseNumberMask(const QString& mask, const NumericCharacters& chars) {
    NumberMask m;
    const QString up = mask.toUpper();
    const int n = up.size();
    bool usesLiteralSeparators = false; // "," or "."
    bool usesNlsSeparators = false;     // G or D
    int i = 0;
    auto fail = [&](int at) { throw OracleMaskError(mask, elementAt(mask, at)); };
    auto digitsSeen = [&] { return m.intDigits + m.fracDigits > 0 || m.hasDecimal; };
    while (i < n) {
        const QChar c = up.at(i);
        if (up.mid(i, 2) == QLatin1String("FM") && i == 0) {
            m.fm = true;
            i += 2;
        } else if (c == QLatin1Char('X')) {
            // Hexadecimal: only 0 digits and FM may come before, nothing but X after.
            for (const auto& p : m.positions)
                if (p.kind != NumberMask::Kind::Digit0)
                    fail(i);
            if (m.dollar || m.local || m.sign != NumberMask::Sign::Default)
                fail(i);
            // The zeros before X were first stored as digit positions; here they become
            // hexadecimal places and ask for zero fill. "000X" thus has 4 places and shows 10 as
            // 000A, after a blank for the sign.
            m.hex = true;
            m.hexLower = mask.at(i).isLower();
            m.hexZeros = !m.positions.isEmpty();
            m.hexDigits = int(m.positions.size());
            m.positions.clear();
            while (i < n && up.at(i) == QLatin1Char('X')) {
                ++m.hexDigits;
                ++i;
            }
            if (i < n)
                fail(i);
        } else if (c == QLatin1Char('9') || c == QLatin1Char('0')) {
            if (m.eeee)
                fail(i);
            m.positions.append(
                {c == QLatin1Char('9') ? NumberMask::Kind::Digit9 : NumberMask::Kind::Digit0, {}});
            (m.hasDecimal ? m.fracDigits : m.intDigits)++;
            ++i;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('G')) {
            // A group separator needs a digit before it and cannot follow the decimal.
            if (m.intDigits == 0 || m.hasDecimal || m.eeee)
                fail(i);
            (c == QLatin1Char(',') ? usesLiteralSeparators : usesNlsSeparators) = true;
            m.positions.append(
                {NumberMask::Kind::Group, c == QLatin1Char(',') ? QLatin1Char(',') : chars.group});
            ++i;
        } else if (c == QLatin1Char('.') || c == QLatin1Char('D')) {
            if (m.hasDecimal || m.eeee)
                fail(i);
            (c == QLatin1Char('.') ? usesLiteralSeparators : usesNlsSeparators) = true;
            m.positions.append(
                {NumberMask::Kind::Decimal, c == QLatin1Char('.') ? QLatin1Char('.') : chars.decimal});
            m.hasDecimal = true;
            ++i;
        } else if (c == QLatin1Char('$')) {
            if (m.dollar || m.local)
                fail(i);
            m.dollar = true;
            ++i;
        } else if (c == QLatin1Char('L') && !digitsSeen()) {
            if (m.dollar || m.local)
                fail(i);
            m.local = true;
            ++i;
        } else if (up.mid(i, 4) == QLatin1String("EEEE") && digitsSeen() && !m.eeee) {
            m.eeee = true;
            i += 4;
        } else if (c == QLatin1Char('S') && m.sign == NumberMask::Sign::Default) {
            // S is accepted before the first digit or as the very last character, and the place
            // decides on which side the sign prints.
            if (!digitsSeen()) {
                m.sign = NumberMask::Sign::LeadingS;
                ++i;
            } else if (i == n - 1) {
                m.sign = NumberMask::Sign::TrailingS;
                ++i;
            } else {
                fail(i);
            }
        } else if (up.mid(i, 2) == QLatin1String("MI") && i + 2 == n && digitsSeen() &&
                   m.sign == NumberMask::Sign::Default) {
            m.sign = NumberMask::Sign::Minus;
            i += 2;
        } else if (up.mid(i, 2) == QLatin1String("PR") && i + 2 == n && digitsSeen() &&
                   m.sign == NumberMask::Sign::Default) {
            m.sign = NumberMask::Sign::Brackets;
            i += 2;
        } else {
            fail(i);
        }
    }
    // Tested after the loop because the clash is known only once both sorts have been seen. The
    // error names the first G or D in the mask.
    if (usesLiteralSeparators && usesNlsSeparators) {
        // Oracle refuses masks that mix "," "." with G D.
        for (int k = 0; k < n; ++k)
            if (up.at(k) == QLatin1Char('G') || up.at(k) == QLatin1Char('D'))
                fail(k);
    }
    // Refuses masks that have no digit place, such as "FM", "$" or ".", and names the whole mask
    // as the element.
    if (!m.hex && m.intDigits + m.fracDigits == 0)
        throw OracleMaskError(mask, mask);
    return m;
}

QString hashes(int width) {
    return QString(width, QLatin1Char('#'));
}

// The value is rounded to a whole number first, so 9.5 prints as A, and -0.3 passes as 0 where a
// larger negative is refused. Without FM one extra place is kept in front: 255 with "XXXX" gives
// three blanks and FF. Too few places give # signs, one more than the mask's places, with or
// without FM.
QString hexText(double value, const NumberMask& m, const QString& mask) {
    const int width = m.hexDigits + (m.fm ? 0 : 1);
    const double r = std::floor(std::abs(value) + 0.5);
    if (value < 0 && r != 0)
        throw OracleMaskError(mask, QStringLiteral("X (valor negativo)"));
    // The limit is 2 to the power 64. It must be tested before the cast, because converting a
    // larger double to quint64 is undefined.
    if (r >= 18446744073709551616.0)
        return hashes(m.hexDigits + 1);
    QString digits = QString::number(quint64(r), 16);
    digits = m.hexLower ? digits.toLower() : digits.toUpper();
    if (digits.size() > m.hexDigits)
        return hashes(m.hexDigits + 1);
    if (m.hexZeros)
        digits = digits.rightJustified(m.hexDigits, QLatin1Char('0'));
    return m.fm ? digits : digits.rightJustified(width, QLatin1Char(' '));
}

// Mantissa and exponent of the scientific form.
QString scientificCore(const Decimal& d, const NumberMask& m, QChar decimalChar) {
    // One digit is put before the decimal sign, however many integer places the mask has, and the
    // mask's decimals set the rest. 1234.5 with "9.99EEEE" has exponent 3 and keeps "123", giving
    // 1.23E+03.
    int exponent = 0;
    QString mantissa;
    QString significant = d.intDigits + d.fracDigits;
    // Zero has no leading digit to find, so it is handled apart and keeps exponent 0: "9.99EEEE"
    // gives 0.00E+00. The search for the first nonzero digit below depends on this.
    if (allZero(significant)) {
        mantissa = QString(1 + m.fracDigits, QLatin1Char('0'));
    } else {
        int lead = 0;
        while (significant.at(lead) == QLatin1Char('0'))
            ++lead;
        // Leading zeros occur when the integer part is empty. For 0.0056 the digits are "0056",
        // lead is 2 and the exponent is 0 - 1 - 2 = -3.
        exponent = int(d.intDigits.size()) - 1 - lead;
        significant = significant.mid(lead);
        const int keep = 1 + m.fracDigits;
        const bool up = significant.size() > keep && significant.at(keep) >= QLatin1Char('5');
        mantissa = significant.left(keep).leftJustified(keep, QLatin1Char('0'));
        if (up) {
            mantissa = incremented(mantissa);
            if (mantissa.size() > keep) { // 9.99 became 10.00
                mantissa.chop(1);
                ++exponent;
            }
        }
    }
    QString text = mantissa.left(1);
    if (m.hasDecimal)
        text += decimalChar + mantissa.mid(1);
    text += QLatin1Char('E');
    text += exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
    text += QString::number(std::abs(exponent)).rightJustified(2, QLatin1Char('0'));
    return text;
}

// The digits of a fixed-point mask from the first printed position on; empty on overflow.
bool fixedCore(const Decimal& magnitude, const NumberMask& m, QString& core, bool& zero) {
    // Rounding comes before the size test because it can add a digit: 99.96 with "99.9" becomes
    // 100.0, which no longer fits in two places. The zero flag is also taken from the rounded
    // digits, so -0.001 with "9.99" prints without a minus.
    const Decimal d = rounded(magnitude, m.fracDigits);
    zero = d.intDigits.isEmpty() && allZero(d.fracDigits);
    if (d.intDigits.size() > m.intDigits)
        return false;
    // Finds the index of the first 0 among the integer places, not counting separators; it stays
    // at intDigits when there is none. From that place on zeros are printed even before the value
    // begins.
    int first0 = m.intDigits;
    int k = 0;
    for (const auto& p : m.positions) {
        if (p.kind == NumberMask::Kind::Decimal)
            break;
        if (p.kind == NumberMask::Kind::Digit0 && first0 == m.intDigits)
            first0 = k;
        if (p.kind != NumberMask::Kind::Group)
            ++k;
    }
    // Cannot be negative, since the overflow test above has passed. For 12 in four integer places
    // it is 2, so the first two places stand before the value.
    const int firstValueDigit = m.intDigits - int(d.intDigits.size());
    // A zero integer part prints one 0 when the mask has no decimals ("999" of 0 is "0").
    const bool lonelyZero = d.intDigits.isEmpty() && first0 == m.intDigits && m.fracDigits == 0;
    core.clear();
    // Stays false until the value's first digit or the mask's first 0, whichever comes earlier.
    // Separators met before that are dropped: 12 with "9,999" prints 12, while with "0,000" it
    // prints 0,012.
    bool printing = false;
    int digit = 0;
    int frac = 0;
    bool inFraction = false;
    QString fraction; // kept apart for FM's trailing-zero rule
    QVector<bool> fractionIsNine;
    for (const auto& p : m.positions) {
        switch (p.kind) {
        case NumberMask::Kind::Digit9:
        case NumberMask::Kind::Digit0:
            if (inFraction) {
                // The index stays in range because rounded returned exactly one digit for each
                // decimal place of the mask.
                fraction += d.fracDigits.at(frac++);
                fractionIsNine.append(p.kind == NumberMask::Kind::Digit9);
            } else {
                if (digit >= firstValueDigit || digit >= first0)
                    printing = true;
                if (lonelyZero && digit == m.intDigits - 1)
                    printing = true;
                if (printing)
                    core +=
                        digit >= firstValueDigit ? d.intDigits.at(digit - firstValueDigit) : QLatin1Char('0');
                ++digit;
            }
            break;
        case NumberMask::Kind::Group:
            if (printing)
                core += p.out;
            break;
        case NumberMask::Kind::Decimal:
            // Printed whether or not an integer digit came before it, so 0 with "999.99" gives
            // .00.
            core += p.out;
            inFraction = true;
            break;
        }
    }
    // FM removes trailing zeros that stand on a 9 and stops at the first 0 place: 2.5 prints as
    // 2.5 with "FM90.99" but as 2.50 with "FM90.90". The decimal sign itself stays, so 3 with
    // "FM99.99" gives "3.".
    if (m.fm) {
        int keep = int(fraction.size());
        while (keep > 0 && fractionIsNine.at(keep - 1) && fraction.at(keep - 1) == QLatin1Char('0'))
            --keep;
        fraction.truncate(keep);
    }
    core += fraction;
    return true;
}

// Used when there is no mask. No zero is put before the decimal sign, so 0.5 comes out as the
// decimal sign and 5, and a zero has no minus.
QString shortestNumber(const Decimal& d, bool negative, QChar decimalChar) {
    QString text = d.intDigits;
    if (!d.fracDigits.isEmpty())
        text += decimalChar + d.fracDigits;
    if (text.isEmpty())
        return QStringLiteral("0");
    return negative ? QLatin1Char('-') + text : text;
}

// The mask applied to a number given by its decimal digits; `value` is the same number as a
// double, for the hexadecimal form.
QString formatNumber(const Decimal& magnitude, bool negativeValue, double value, const QString& mask,
                     const NumericCharacters& chars) {
    if (mask.isEmpty())
        return shortestNumber(magnitude, negativeValue, chars.decimal);
    const NumberMask m = parseNumberMask(mask, chars);
    if (m.hex)
        return hexText(value, m, mask);

    // The width is that of the widest result the mask allows for, with a place for the sign even
    // when none prints. The exponent counts 5, enough for E, its sign and three digits; L reserves
    // 10 for the currency text. "9,990.00" has 8 positions and so width 9, and 1234.5 prints as
    // 1,234.50 after one blank.
    const int signWidth = m.sign == NumberMask::Sign::Brackets ? 2 : 1;
    const int width =
        int(m.positions.size()) + (m.eeee ? 5 : 0) + (m.dollar ? 1 : 0) + (m.local ? 10 : 0) + signWidth;

    QString core;
    bool zero = false;
    if (m.eeee) {
        QChar decimalChar = QLatin1Char('.');
        for (const auto& p : m.positions)
            if (p.kind == NumberMask::Kind::Decimal)
                decimalChar = p.out;
        core = scientificCore(magnitude, m, decimalChar);
        // Tested on the unrounded digits, because the scientific form keeps the leading digits of
        // even a tiny value and does not round it to zero.
        zero = magnitude.intDigits.isEmpty() && magnitude.fracDigits.isEmpty();
    } else if (!fixedCore(magnitude, m, core, zero)) {
        return hashes(width);
    }
    // Has to follow the formatting, as zero is known only then.
    const bool negative = negativeValue && !zero;

    QString lead, trail;
    switch (m.sign) {
    case NumberMask::Sign::Default:
        lead = negative ? QStringLiteral("-") : QString();
        break;
    case NumberMask::Sign::LeadingS:
        lead = negative ? QStringLiteral("-") : QStringLiteral("+");
        break;
    case NumberMask::Sign::TrailingS:
        trail = negative ? QStringLiteral("-") : QStringLiteral("+");
        break;
    case NumberMask::Sign::Minus:
        // A positive number gets a blank where the minus or the closing bracket would stand, so
        // that columns line up; FM leaves it out.
        trail = negative ? QStringLiteral("-") : (m.fm ? QString() : QStringLiteral(" "));
        break;
    case NumberMask::Sign::Brackets:
        lead = negative ? QStringLiteral("<") : QString();
        trail = negative ? QStringLiteral(">") : (m.fm ? QString() : QStringLiteral(" "));
        break;
    }
    const QString currency = m.dollar ? QStringLiteral("$") : (m.local ? chars.currency : QString());
    // The sign stands before the currency, as in -$5. Padding goes in front of the finished text,
    // which also supplies the blank for a positive number in the Default style.
    const QString text = lead + currency + core + trail;
    return m.fm ? text : text.rightJustified(width, QLatin1Char(' '));
}

} // namespace

QString toCharNumber(double value, const QString& mask, const NumericCharacters& chars) {
    // The mask is parsed before the value is refused, so a fault in the mask itself is reported
    // first.
    if (!mask.isEmpty() && (std::isnan(value) || std::isinf(value)) && !parseNumberMask(mask, chars).hex)
        throw OracleMaskError(mask, QString::number(value));
    if (mask.isEmpty() && (std::isnan(value) || std::isinf(value)))
        return QString::number(value);
    return formatNumber(decimalOf(std::abs(value)), value < 0, value, mask, chars);
}

// Formats from the digits of the text, which keeps numbers with more digits than a double can hold
// exact. Text that is not plain decimal, such as "1e5", goes through a double instead. The double
// built below serves the hexadecimal form.
QString toCharNumber(const QString& decimalText, const QString& mask, const NumericCharacters& chars) {
    Decimal d;
    bool negative = false;
    if (!decimalOfText(decimalText, d, negative))
        return toCharNumber(decimalText.toDouble(), mask, chars);
    return formatNumber(d, negative,
                        (negative ? -1 : 1) * (d.intDigits + QLatin1Char('.') + d.fracDigits).toDouble(),
                        mask, chars);
}

// ----- Date masks ------------------------------------------------------------------------------

namespace {

const char* const kMonths[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                               "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
const char* const kMonthsShort[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                    "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
// Sunday first, as the day-of-week number D counts.
const char* const kDays[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                             "QUINTA-FEIRA", "SEXTA-FEIRA",   "SÁBADO"};
const char* const kDaysShort[] = {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SÁB"};

// Counts characters after decoding UTF-8, not bytes, so the Ç in TERÇA-FEIRA counts once. This
// gives 9 for the months and 13 for the days.
int longestName(const char* const* names, int count) {
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, int(QString::fromUtf8(names[i]).size()));
    return longest;
}

// A name in the case the mask element was written in: MON, Mon or mon.
QString inCaseOf(const QString& element, const QString& upperName) {
    if (element.at(0).isLower())
        return upperName.toLower();
    // Looks at the first two letters as written in the mask. A character that is neither letter
    // nor digit starts a new word, so Day gives Segunda-Feira with both parts capitalised.
    if (element.size() > 1 && element.at(1).isLower()) {
        QString out = upperName.toLower();
        bool startOfWord = true;
        for (QChar& ch : out) {
            if (startOfWord && ch.isLetter())
                ch = ch.toUpper();
            startOfWord = !ch.isLetterOrNumber();
        }
        return out;
    }
    return upperName;
}

// Elements in the order they are tried: longer ones first where they share a beginning.
const char* const kDateElements[] = {"FM", "HH24", "HH12", "HH", "MI", "SS", "MONTH", "MON",
                                     "MM", "DDD",  "DAY",  "DD", "DY", "D",  "YYYY",  "YYY",
                                     "YY", "Y",    "RRRR", "RR", "AM", "PM"};

} // namespace

// Copies quoted text and separators as they are and replaces known elements, for example DD/MM/YY
// "as" HH24:MI. The first place that fits none of these raises an error, and no partial text is
// returned.
QString toCharDate(const QDateTime& value, const QString& mask) {
    if (mask.isEmpty())
        return toCharDate(value, QStringLiteral("DD/MM/YYYY"));
    const QDate date = value.date();
    const QTime time = value.time();
    const QString up = mask.toUpper();
    QString out;
    bool fm = false;
    int i = 0;
    // Pads with zeros on the left unless FM is on: day 5 prints as 05, or as 5 under FM.
    auto number = [&](int v, int width) {
        out += fm ? QString::number(v) : QString::number(v).rightJustified(width, QLatin1Char('0'));
    };
    // padTo 0 marks short names, which are not padded. Full names are filled with blanks to the
    // longest name, so text after them starts in the same column; FM turns this off.
    auto name = [&](const QString& element, const char* upperName, int padTo) {
        QString text = inCaseOf(element, QString::fromUtf8(upperName));
        out += fm || padTo == 0 ? text : text.leftJustified(padTo, QLatin1Char(' '));
    };
    while (i < mask.size()) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('"')) {
            // Quoted text is taken from the original mask, so its case is kept. A quote that is
            // not closed is an error naming the rest of the mask.
            const int end = mask.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                throw OracleMaskError(mask, mask.mid(i));
            out += mask.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (QStringLiteral("-/,.;: ").contains(c)) {
            out += c;
            ++i;
            continue;
        }
        QString element;
        // The first match wins, so HH24 must be listed before HH and DDD before DD. A new element
        // also needs a branch below, because the final else takes whatever is left as AM or PM.
        for (const char* e : kDateElements)
            if (up.mid(i, int(qstrlen(e))) == QLatin1String(e)) {
                element = QLatin1String(e);
                break;
            }
        if (element.isEmpty())
            throw OracleMaskError(mask, elementAt(mask, i));
        const QString written = mask.mid(i, element.size());
        i += int(element.size());
        // Qt counts Monday as 1 and Sunday as 7, so the remainder makes Sunday 0 and fits the day
        // tables. D prints one more: Sunday is 1, Saturday is 7.
        const int dow = date.dayOfWeek() % 7; // Sunday 0
        // FM is a switch: it holds for the elements after it until the next FM, so "FMDD/FMMM"
        // shortens the day and leaves the month with two digits.
        if (element == QLatin1String("FM"))
            fm = !fm;
        else if (element == QLatin1String("DD"))
            number(date.day(), 2);
        else if (element == QLatin1String("DDD"))
            number(date.dayOfYear(), 3);
        else if (element == QLatin1String("D"))
            number(dow + 1, 1);
        else if (element == QLatin1String("MM"))
            number(date.month(), 2);
        else if (element == QLatin1String("MON"))
            name(written, kMonthsShort[date.month() - 1], 0);
        else if (element == QLatin1String("MONTH"))
            name(written, kMonths[date.month() - 1], longestName(kMonths, 12));
        else if (element == QLatin1String("DY"))
            name(written, kDaysShort[dow], 0);
        else if (element == QLatin1String("DAY"))
            name(written, kDays[dow], longestName(kDays, 7));
        else if (element == QLatin1String("YYYY") || element == QLatin1String("RRRR"))
            number(date.year(), 4);
        else if (element == QLatin1String("YYY"))
            number(date.year() % 1000, 3);
        else if (element == QLatin1String("YY") || element == QLatin1String("RR"))
            number(date.year() % 100, 2);
        else if (element == QLatin1String("Y"))
            number(date.year() % 10, 1);
        else if (element == QLatin1String("HH24"))
            number(time.hour(), 2);
        else if (element == QLatin1String("HH") || element == QLatin1String("HH12"))
            number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
        else if (element == QLatin1String("MI"))
            number(time.minute(), 2);
        else if (element == QLatin1String("SS"))
            number(time.second(), 2);
        else // AM or PM: the meridian of the value, whichever of the two was written
            out += inCaseOf(written, time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
    return out;
}

} // namespace qelta::labels
