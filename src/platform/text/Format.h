#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qelta::text {

// Number display formats as the screens write them: "0" a forced digit, "#" an optional one,
// "." the decimal point, "," anywhere in the integer part for thousands grouping, quoted or
// other characters as literal text, and up to three sections "positive;negative;zero".
// Output uses the plant's separators: "." for thousands and "," for decimals.
// ",0.000" of 1234.5 is "1.234,500"; "Total:,0" of 1234 is "Total:1.234". An empty format
// gives the shortest exact form with a decimal comma.
QString formatFloat(const QString& format, double value);
// The same with other separators in the output (the format's notation does not change).
QString formatFloat(const QString& format, double value, QChar decimal, QChar thousands);
// The label station's separators, which its screen sets while it exists: "." for decimals and ","
// for thousands. ",0.000" of 1234.5 is "1,234.500". Every text the station and the label engine
// show an operator uses them.
QString formatFloatStation(const QString& format, double value);
// The sections of a number format ("positive;negative;zero"), quotes respected.
QStringList splitSections(const QString& format);

// Date display formats in the screens' notation: d dd ddd dddd, m mm mmm mmmm (minutes when
// right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, quoted literals. Names are Portuguese.
QString formatDateTime(const QString& format, const QDateTime& value);

// Parses "dd/mm/yyyy", "dd/mm/yy", optionally followed by " hh:nn" or " hh:nn:ss".
QDateTime parseDisplayDate(const QString& text);

} // namespace qelta::text
