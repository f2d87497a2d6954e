#pragma once

#include "platform/db/Values.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace qelta::labels {

// One field of a record layout, as the field query reads it (joined to its record).
struct LayoutField {
    int ordemRegistro = 0;           // the record's ORDEM: the record number in the column alias
    bool fixo = false;               // fixed-width record: fields padded to their width
    int ordem = 0;                   // field order within the record
    QString tipo;                    // 'V' column, 'U' column of hexadecimal Unicode text, other: fixed text
    QString conteudo;                // the column name, or the fixed text
    QString formato;                 // TO_CHAR mask for number and date columns
    QVariant tamanho;                // width in characters (null: none)
    bool eliminaEspacoVazio = false; // trim instead of padding
};

// The three renderers that print record layouts apply the field rule in different strengths:
// the box label in full; the pallet label without 'U' fields and without trimming; the product
// label of the order editor like the pallet label, and padding every field as if fixed.
enum class FieldRule { BoxLabel, PalletLabel, ProductLabel };

// One output column of the formatting select: how a field turns a data row into text.
struct FormattedColumn {
    enum class Source { Number, Date, Text, FixedText };
    QString alias; // X<record>, or X<record>UNICODE for a 'U' field
    Source source = Source::Text;
    int dataColumn = -1; // index in the data row (not for fixed text)
    QString text;        // the fixed text
    QString mask;
    QVariant width;
    bool fixed = false;
    bool trim = false;

    // The column's value for one row of the data query; null where the database gives null.
    // `exactNumber` is the database's decimal text of a number with more digits than a double
    // keeps (ResultSet::exactNumberText); it is printed instead of the double.
    QVariant valueFor(const QVector<QVariant>& dataRow, const QString& exactNumber = {}) const;
};

// The columns that wrap the layout's data query, one per usable field, in field order.
struct FormattingSelect {
    QVector<FormattedColumn> columns;
    bool unicode = false; // a 'U' field switches the print to Unicode mode

    // The final result: the formatted columns for every data row, repeated aliases told apart
    // as X1, X1_1, X1_2; a single null LINHA column per row when no field was usable.
    db::ResultSet apply(const db::ResultSet& data) const;
};

// Adds the column of one field to the select. A column field whose data column has a type
// other than number, date-time or text adds nothing. A column field whose column the data query
// does not have (names compared without regard to case) raises db::UserError naming it: the
// label would print without that field.
void GeraSQLFormatado(FormattingSelect& select, const LayoutField& field,
                      const QVector<db::Column>& dataColumns, FieldRule rule = FieldRule::BoxLabel);

// Oracle's TRIM and RPAD on blanks, with the one difference that a missing value is padded too,
// so a fixed record never loses a field's width.
QString trimBlanks(const QString& text);
QString rightPad(const QString& text, const QVariant& width);

// The record key of a result column: its name up to the first '_'.
QString recordKey(const QString& columnName);

// Lines of printer text, one per record of each row: columns of one record are joined, each
// line trimmed.
QStringList assembleLines(const db::ResultSet& formatted);

// Unicode mode: every value of every row joined in order, the 'U' columns decoded.
QString assembleUnicodeText(const db::ResultSet& formatted);

// Text given as the hexadecimal digits of its UTF-16 little-endian bytes ("4100" is "A").
QString decodeHexUnicode(const QString& hex);

} // namespace qelta::labels
