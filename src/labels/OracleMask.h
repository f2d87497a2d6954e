#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace qelta::labels {

// Layout fields carry Oracle TO_CHAR format masks. They are evaluated here, in C++, so a label
// prints the same characters whichever database the plant runs on.
//
// Number masks (letters in any case):
//   9        a digit; leading zeros print as blanks, except a zero integer part when the mask
//            has no decimals ("999" of 0 is "   0")
//   0        a digit; from the first 0 of the integer part on, leading zeros print
//   , .      group separator / decimal point, printed as those very characters
//   G D      group separator / decimal character of the numeric characters (default "." and ",")
//   $        dollar sign floating before the first digit
//   L        local currency symbol (default "R$"), floating, in a field of 10 characters
//   S        leading or trailing sign, "+" or "-"
//   MI       trailing minus: "-" for negatives, a blank otherwise
//   PR       negatives in angle brackets, positives between blanks
//   EEEE     scientific notation, mantissa with one integer digit ("9.9EEEE" of 123 is "  1.2E+02")
//   X        hexadecimal digits of the value rounded to an integer (0 and FM may precede)
//   FM       no leading or trailing blanks and no trailing zeros in 9 decimal positions
// Without S, MI or PR the result has one leading sign position: blank or a floating "-".
// A value with more integer digits than the mask has prints as a row of "#" of the result's width.
// An empty mask gives the shortest form of the number (Oracle's TO_CHAR without a mask).
//
// Date masks (letters in any case; names follow the case of the mask: MON, Mon, mon):
//   DD MM YYYY YYY YY Y RRRR RR HH24 HH HH12 MI SS D (day of week, Sunday = 1) DDD (day of year)
//   MON MONTH DY DAY (Portuguese names; MONTH and DAY padded to the longest name) AM PM
//   "quoted text", punctuation and blanks (- / , . ; : and space) as written
//   FM       switches padding off (and on again at the next FM): no leading zeros, no name padding
// An empty date mask gives "DD/MM/YYYY", the plant's date format.
//
// Any other element raises OracleMaskError naming it: a label never prints a half-understood mask.

class OracleMaskError : public std::runtime_error {
public:
    OracleMaskError(const QString& mask, const QString& element);
    const QString& mask() const { return m_mask; }
    const QString& element() const { return m_element; }
    const QString& message() const { return m_message; }

private:
    QString m_mask;
    QString m_element;
    QString m_message;
};

// The characters the number masks print for D, G and L.
struct NumericCharacters {
    QChar decimal = QLatin1Char(',');
    QChar group = QLatin1Char('.');
    QString currency = QStringLiteral("R$");
};

QString toCharNumber(double value, const QString& mask, const NumericCharacters& chars = {});
// The same for a number given as exact decimal text ("123456789012345678"), for values with
// more digits than a double keeps.
QString toCharNumber(const QString& decimalText, const QString& mask, const NumericCharacters& chars = {});
QString toCharDate(const QDateTime& value, const QString& mask);

} // namespace qelta::labels
