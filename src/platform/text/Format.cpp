/*
 * Turns numbers and dates into display text by the screens' format notation, and reads typed dates
 * back. A number goes through formatFloat, which picks a section of the format by the value's
 * sign; formatSection then lays out the digits that roundedDecimal produced as text. Dates are
 * walked letter run by letter run in formatDateTime. Nothing here depends on the system locale:
 * separators come in as arguments and the names are in the code.
 */
#include "platform/text/Format.h"

#include "platform/db/DateTime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace qelta::text {

namespace {


// Drops the quotes and keeps what they enclose. A quote of the other kind inside is ordinary text,
// and an unclosed quote runs to the end.
QString unquote(const QString& literal) {
    QString out;
    QChar quote;
    for (QChar c : literal) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// Expects bare digits, without sign or point. A separator goes in wherever the digits left are a
// multiple of three: "1234567" gets one before index 1 (six left) and index 4 (three left), giving
// "1.234.567".
QString groupThousands(const QString& digits, QChar separator) {
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

// The value with `decimals` decimals as "int.frac", rounded half away from zero on its
// 15-significant-digit decimal form (so 2.005 rounds to 2.01, as people expect).
QString roundedDecimal(double value, int decimals) {
    QString digits;
    int pointPos = 1; // digits before the decimal point
    if (value != 0) {
        // The exponent form always carries 15 digits, so 2.005 gives "2.00500000000000e+00": the
        // digits 2005 followed by zeros, with the point after the first.
        const QString e = QString::number(value, 'e', 14);
        const int epos = int(e.indexOf(u'e'));
        pointPos = e.mid(epos + 1).toInt() + 1;
        digits = e.left(epos).remove(u'.');
    } else {
        digits = QStringLiteral("0");
    }
    // Values below 1 need their leading zeros written out. For 0.05 the exponent is -2 and
    // pointPos is -1, so two zeros go in front and the digits start "005", with the point after
    // the first.
    if (pointPos <= 0) {
        digits = QString(-pointPos + 1, u'0') + digits;
        pointPos = 1;
    }
    const int keep = pointPos + decimals;
    // Guarantees that the digit at index keep exists, since it decides the rounding.
    while (digits.size() <= keep)
        digits += u'0';
    const bool up = digits.at(keep) >= u'5';
    digits.truncate(keep);
    // Carries by hand on the text, so no binary error comes back in. 2.005 with two decimals keeps
    // "200", sees the 5 and becomes "201", that is 2.01.
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        // The carry ran through nines only: 9.99 with one decimal keeps "99", turns to "00" and
        // then "100", and the point moves right to give 10.0.
        if (i < 0) {
            digits.prepend(u'1');
            ++pointPos;
        }
    }
    QString intPart = digits.left(pointPos);
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    return decimals > 0 ? intPart + u'.' + digits.mid(pointPos) : intPart;
}

// Takes the absolute value; any sign is the caller's business. The pattern between the first and
// last placeholder is only counted, never copied, so literal text shows only before or after it.
QString formatSection(const QString& section, double absValue, QChar decimal, QChar thousands) {
    // Locate the number pattern: from the first to the last placeholder outside quotes.
    int first = -1, last = -1;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A section without placeholders is plain text and shows no number at all, such as "-" for
    // zero.
    if (first < 0)
        return unquote(section);
    const QString prefix = unquote(section.left(first));
    const QString suffix = unquote(section.mid(last + 1));
    const QString pattern = section.mid(first, last - first + 1);
    const int point = int(pattern.indexOf(u'.'));
    const QString intPart = point < 0 ? pattern : pattern.left(point);
    const QString decPart = point < 0 ? QString() : pattern.mid(point + 1);
    const bool grouping = intPart.contains(u',');
    // Zeros set the least number of digits, and zeros plus "#" the most decimals. "0.0##" has
    // decMin 1 and decMax 3, so 2.5 is rounded to "2.500" and then trimmed to "2.5".
    const int intMin = int(intPart.count(u'0'));
    const int decMin = int(decPart.count(u'0'));
    const int decMax = int(decPart.count(u'0') + decPart.count(u'#'));

    const QString fixed = roundedDecimal(absValue, decMax);
    const int dot = int(fixed.indexOf(u'.'));
    QString digits = dot < 0 ? fixed : fixed.left(dot);
    QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
    while (frac.size() > decMin && frac.endsWith(u'0'))
        frac.chop(1);
    // Without a forced integer digit a lone zero disappears: "#.00" of 0.5 shows ",50" with the
    // plant's separators.
    if (digits == QLatin1String("0") && intMin == 0)
        digits.clear();
    while (digits.size() < intMin)
        digits.prepend(u'0');
    // Grouping comes after the padding, so forced zeros are grouped too: "0,000" of 7 shows
    // "0.007" with the plant's separators.
    if (grouping)
        digits = groupThousands(digits, thousands);
    return prefix + digits + (frac.isEmpty() ? QString() : decimal + frac) + suffix;
}

} // namespace

// Quotes stay in the pieces because formatSection still has to interpret them. There is at least
// one section, even for an empty format, so callers can read the first without checking.
QStringList splitSections(const QString& format) {
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

QString formatFloat(const QString& format, double value) {
    return formatFloat(format, value, u',', u'.');
}

QString formatFloatStation(const QString& format, double value) {
    return formatFloat(format, value, u'.', u',');
}

QString formatFloat(const QString& format, double value, QChar decimal, QChar thousands) {
    // Infinity and NaN have no digits for roundedDecimal to take apart, so they leave here.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    if (format.isEmpty()) {
        QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
        // The shortest form may use an exponent, as in "1e-07"; it is rewritten in fixed notation
        // and its trailing zeros are cut, giving "0.0000001".
        if (s.contains(u'e'))
            s = QString::number(value, 'f', 15).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
        return s.replace(u'.', decimal);
    }
    const QStringList sections = splitSections(format);
    // The negative section gets the value without its sign and none is added, so the section must
    // show it itself: "0;(0)" of -5 gives "(5)". An empty section falls back to the first.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formatSection(sections[1], -value, decimal, thousands);
    // Tests the exact value, not the rounded one: 0.001 under "0.00" still uses the first section.
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatSection(sections[2], 0, decimal, thousands);
    const QString body = formatSection(sections[0], std::fabs(value), decimal, thousands);
    // A negative value that rounds to zero shows no sign.
    const bool anyDigit = body.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // The minus goes before the whole text, literal prefix included.
    return (value < 0 && anyDigit) ? QStringLiteral("-") + body : body;
}

QString formatDateTime(const QString& format, const QDateTime& value) {
    static const char* days[] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                 "quinta-feira", "sexta-feira", "sábado"};
    static const char* months[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                   "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    // Set by an hour and left alone by separators, so in "hh:mm" the "mm" means minutes. A date
    // field or the minutes clear it, so in "hh:nn dd/mm" it means the month.
    bool afterHour = false;
    int i = 0;
    const int n = int(format.size());
    auto run = [&](QChar c) {
        int j = i;
        while (j < n && format.at(j).toLower() == c)
            ++j;
        return j - i;
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    while (i < n) {
        const QChar c = format.at(i).toLower();
        if (format.at(i) == u'\'' || format.at(i) == u'"') {
            const QChar q = format.at(i);
            int j = int(format.indexOf(q, i + 1));
            // An unclosed quote takes the rest of the format as literal text.
            if (j < 0)
                j = n;
            out += format.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        const int len = run(c);
        switch (c.unicode()) {
        case 'd': {
            // Qt numbers Monday 1 to Sunday 7; the remainder moves Sunday to 0, where the table
            // starts. Names are decoded before being shortened, so "sábado" is cut by characters,
            // not bytes.
            const int dow = d.dayOfWeek() % 7;
            if (len == 1)
                out += QString::number(d.day());
            else if (len == 2)
                out += two(d.day());
            else if (len == 3)
                out += QString::fromUtf8(days[dow]).left(3);
            else
                out += QString::fromUtf8(days[dow]);
            afterHour = false;
            break;
        }
        case 'm':
            if (afterHour && len <= 2)
                out += len == 1 ? QString::number(t.minute()) : two(t.minute());
            else if (len == 1)
                out += QString::number(d.month());
            else if (len == 2)
                out += two(d.month());
            else if (len == 3)
                out += QString::fromUtf8(months[d.month() - 1]).left(3);
            else
                out += QString::fromUtf8(months[d.month() - 1]);
            afterHour = false;
            break;
        case 'y':
            out += len <= 2 ? two(d.year() % 100) : QString::number(d.year());
            afterHour = false;
            break;
        case 'h':
            out += len == 1 ? QString::number(t.hour()) : two(t.hour());
            afterHour = true;
            break;
        case 'n':
            out += len == 1 ? QString::number(t.minute()) : two(t.minute());
            afterHour = false;
            break;
        case 's':
            out += len == 1 ? QString::number(t.second()) : two(t.second());
            afterHour = false;
            break;
        case 'z':
            out += len >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')) : QString::number(t.msec());
            break;
        default:
            // Copied from the format itself, since c was lower-cased.
            out += format.mid(i, len);
            break;
        }
        i += len;
    }
    return out;
}

// Day comes first. Text that does not match, or an impossible date such as 31/02/2024, gives an
// invalid QDateTime.
QDateTime parseDisplayDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    // Two-digit years split at 50: 49 is 2049 and 50 is 1950.
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    // A missing time means midnight, and missing seconds mean zero.
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return db::naive(date, time);
}

} // namespace qelta::text
