/*
 * Turns the rows of a layout's data query into printer text without asking the database to format
 * them. GeraSQLFormatado is called once per field and appends a column to a FormattingSelect;
 * apply then runs each column over every data row through valueFor. The resulting text columns go
 * to assembleLines, or to assembleUnicodeText for Unicode printing. Both rely on the column names,
 * which carry the record number, and on the order in which the fields were added.
 */
#include "labels/FieldFormatting.h"

#include "labels/OracleMask.h"
#include "platform/db/DbError.h"

#include <QHash>

namespace qelta::labels {

// Strips only the blank character, unlike QString::trimmed, so tabs and line breaks at the ends of
// a field survive.
QString trimBlanks(const QString& text) {
    int begin = 0;
    int end = int(text.size());
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString rightPad(const QString& text, const QVariant& width) {
    bool ok = false;
    const int w = width.isValid() ? int(width.toDouble(&ok)) : 0;
    if (!ok || w <= 0) // no width given: the value as it is
        return text;
    // Cuts as well as pads: at width 4, "AB" becomes "AB" plus two blanks, and "ABCDE" becomes
    // "ABCD".
    return text.left(w).leftJustified(w, QLatin1Char(' '));
}

QVariant FormattedColumn::valueFor(const QVector<QVariant>& dataRow, const QString& exactNumber) const {
    QString v;
    const QVariant raw = source == Source::FixedText ? QVariant(text) : dataRow.value(dataColumn);
    if (raw.isValid() && !raw.isNull()) {
        switch (source) {
        case Source::Number:
            v = exactNumber.isEmpty() ? toCharNumber(raw.toDouble(), mask) : toCharNumber(exactNumber, mask);
            break;
        case Source::Date:
            v = toCharDate(raw.toDateTime(), mask);
            break;
        case Source::Text:
        case Source::FixedText:
            v = db::valueText(raw);
            break;
        }
    }
    // Trimming wins over padding when a field asks for both.
    if (trim)
        return trimBlanks(v);
    if (fixed)
        return rightPad(source == Source::Number ? trimBlanks(v) : v, width);
    return v;
}

void GeraSQLFormatado(FormattingSelect& select, const LayoutField& field,
                      const QVector<db::Column>& dataColumns, FieldRule rule) {
    const QString tipo = field.tipo.trimmed().toUpper();
    // Under the pallet and product rules a 'U' field is not a column and takes the fixed-text
    // branch below.
    const bool unicode = tipo == QLatin1String("U") && rule == FieldRule::BoxLabel;
    const bool isColumn = tipo == QLatin1String("V") || unicode;

    FormattedColumn col;
    col.alias = QStringLiteral("X%1").arg(field.ordemRegistro);
    col.mask = field.formato;
    col.width = field.tamanho;
    col.fixed = field.fixo || rule == FieldRule::ProductLabel;
    col.trim = field.eliminaEspacoVazio && rule == FieldRule::BoxLabel;
    if (isColumn) {
        int index = -1;
        for (int i = 0; i < dataColumns.size(); ++i)
            if (dataColumns[i].name.compare(field.conteudo.trimmed(), Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        if (index < 0)
            throw db::UserError(
                QStringLiteral("A coluna \"%1\" do campo %2 do registro %3 não existe no SQL do layout")
                    .arg(field.conteudo.trimmed())
                    .arg(field.ordem)
                    .arg(field.ordemRegistro));
        // The index is a position, so the result later given to apply must have its columns in the
        // same order as dataColumns.
        col.dataColumn = index;
        switch (dataColumns[index].type) {
        case db::FieldType::Number:
            col.source = FormattedColumn::Source::Number;
            break;
        case db::FieldType::DateTime:
            col.source = FormattedColumn::Source::Date;
            break;
        case db::FieldType::Text:
        case db::FieldType::Unknown: // a column the backend could not type holds only nulls
            col.source = FormattedColumn::Source::Text;
            break;
        case db::FieldType::Blob:
            return;
        }
        // Reached only by a column that will be appended, so a skipped field never switches the
        // print to Unicode.
        if (unicode) {
            col.alias += QStringLiteral("UNICODE");
            select.unicode = true;
        }
    } else {
        col.source = FormattedColumn::Source::FixedText;
        col.text = field.conteudo;
    }
    select.columns.append(col);
}

db::ResultSet FormattingSelect::apply(const db::ResultSet& data) const {
    db::ResultSet out;
    if (columns.isEmpty()) {
        out.columns.append(db::Column{QStringLiteral("LINHA"), db::FieldType::Text});
        for (int r = 0; r < data.rows.size(); ++r)
            out.rows.append(QVector<QVariant>{QVariant()});
        return out;
    }
    QHash<QString, int> seen;
    for (const FormattedColumn& c : columns) {
        // Holds how often the alias came before: 0 keeps X1 as it is, 1 makes X1_1.
        const int n = seen[c.alias]++;
        out.columns.append(
            db::Column{n == 0 ? c.alias : QStringLiteral("%1_%2").arg(c.alias).arg(n), db::FieldType::Text});
    }
    for (int r = 0; r < data.rows.size(); ++r) {
        QVector<QVariant> values;
        values.reserve(columns.size());
        for (const FormattedColumn& c : columns)
            values.append(c.valueFor(data.rows[r],
                                     c.dataColumn >= 0 ? data.exactNumberText(r, c.dataColumn) : QString()));
        out.rows.append(std::move(values));
    }
    return out;
}

QString recordKey(const QString& columnName) {
    const int underscore = columnName.indexOf(QLatin1Char('_'));
    return underscore < 0 ? columnName : columnName.left(underscore);
}

// Only neighbouring columns are joined: X1 "AB", X1_1 "CD", X2 "E" give the lines "ABCD" and "E",
// while X1, X2, X1_1 would give three lines.
QStringList assembleLines(const db::ResultSet& formatted) {
    QStringList lines;
    for (const auto& row : formatted.rows) {
        QString buffer;
        QString previousKey;
        for (int c = 0; c < formatted.columns.size(); ++c) {
            const QString key = recordKey(formatted.columns[c].name);
            const QString value = row.value(c).toString();
            // Without the test on c, the empty starting key would put an empty line before each
            // row's first record.
            if (c > 0 && key != previousKey) {
                lines.append(buffer.trimmed());
                buffer = value;
            } else {
                buffer += value;
            }
            previousKey = key;
        }
        // The row's last record has no key change after it, so it is written here.
        lines.append(buffer.trimmed());
    }
    return lines;
}

// Characters that are not hexadecimal digits are skipped, and an incomplete last group is dropped:
// "41 00 4" decodes to "A".
QString decodeHexUnicode(const QString& hex) {
    QByteArray digits;
    for (QChar c : hex)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            digits.append(char(c.toLatin1()));
    digits.truncate(digits.size() - digits.size() % 4); // a character is four digits
    const QByteArray bytes = QByteArray::fromHex(digits);
    QString out;
    out.reserve(bytes.size() / 2);
    // The low byte comes first: "AC20" gives 0x20AC, the euro sign. Surrogate pairs pass through
    // as their two units.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return out;
}

// Nothing is trimmed and no separator is added between records or rows, so line breaks must come
// from the values themselves.
QString assembleUnicodeText(const db::ResultSet& formatted) {
    QString text;
    for (const auto& row : formatted.rows)
        for (int c = 0; c < formatted.columns.size(); ++c) {
            const QString value = row.value(c).toString();
            // The key drops the repeat suffix, so X1UNICODE_1 is still decoded.
            text += recordKey(formatted.columns[c].name).endsWith(QLatin1String("UNICODE"))
                        ? decodeHexUnicode(value)
                        : value;
        }
    return text;
}

} // namespace qelta::labels
