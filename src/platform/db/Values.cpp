/*
 * Sorts variants into the field types of the database layer and implements the lookups of
 * parameter lists and result sets. typeOf makes the decision that normalized and valueText branch
 * on. Parameter and column names match regardless of case, and the first match wins. ResultSet
 * also keeps a sparse side table with the exact text of numbers, and needsExactText tells which
 * decimal texts exceed what a double holds reliably.
 */
#include "platform/db/Values.h"

#include "platform/db/DateTime.h"

#include <QLocale>
#include <cmath>

namespace qelta::db {

// Looks at the declared type only, so a typed null still reports its type. Booleans count as
// numbers, and types not listed fall back to Text.
FieldType typeOf(const QVariant& value) {
    if (!value.isValid())
        return FieldType::Unknown;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return FieldType::Number;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

// Every number becomes a double, so integers beyond 2^53 may round: 9007199254740993 turns into
// 9007199254740992.
QVariant normalized(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (typeOf(value)) {
    case FieldType::Number:
        return value.toDouble();
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QDate)
            return naive(value.toDate());
        return naive(value.toDateTime());
    case FieldType::Blob:
        return value;
    default:
        return value.toString();
    }
}

QString valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (typeOf(value)) {
    case FieldType::Number: {
        double d = value.toDouble();
        // The limit is 2^53. Whole values below it fit qint64 and print in full, 5.0 as "5",
        // without an exponent.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case FieldType::DateTime:
        return toDisplayText(normalized(value).toDateTime());
    case FieldType::Blob:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

Params::Params(std::initializer_list<std::pair<QString, QVariant>> init) {
    for (const auto& [name, value] : init)
        add(name, value);
}

// Does not look for an existing entry of that name. The returned reference holds only until the
// list next grows.
Param& Params::add(const QString& name, const QVariant& value, FieldType type) {
    m_items.append(Param{name, value, type});
    return m_items.last();
}

Param& Params::byName(const QString& name) {
    for (auto& p : m_items)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return add(name);
}

const Param* Params::find(const QString& name) const {
    for (const auto& p : m_items)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// Rebuilds the list in the order of `names`: A=1, B=2 reshaped to b, C gives b=2 and an unset C,
// and A is dropped. The new list is built apart because `old` points into m_items.
void Params::reshape(const QStringList& names) {
    QVector<Param> next;
    for (const QString& name : names) {
        const Param* old = find(name);
        next.append(old ? Param{name, old->value, old->type} : Param{name, {}, FieldType::Unknown});
    }
    m_items = std::move(next);
}

int ResultSet::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultSet::scalar() const {
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().first();
}

QVariant ResultSet::value(int row, const QString& column) const {
    int c = columnIndex(column);
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row][c];
}

namespace {
// Row in the upper 32 bits, column in the lower: row 2, column 3 gives 0x200000003. The quint32
// casts prevent sign extension into the other half.
quint64 cellKey(int row, int column) {
    return (quint64(quint32(row)) << 32) | quint32(column);
}
} // namespace

QString ResultSet::exactNumberText(int row, int column) const {
    return m_exactNumbers.isEmpty() ? QString() : m_exactNumbers.value(cellKey(row, column));
}

void ResultSet::setExactNumberText(int row, int column, const QString& text) {
    m_exactNumbers.insert(cellKey(row, column), text);
}

// Counts the places from the first to the last significant digit; more than 15 may not survive a
// double. "0.00123" spans 3 places, "1000" spans 4, and "1234567890123456.50" spans 17, so only
// the last returns true. A zero value never sets `first` and returns false.
bool needsExactText(QStringView decimalText) {
    int first = -1, last = -1, digits = 0;
    bool fraction = false;
    for (int i = 0; i < decimalText.size(); ++i) {
        const QChar c = decimalText.at(i);
        if (c == u'.') {
            fraction = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            continue; // sign and blanks
        if (c != u'0') {
            if (first < 0)
                first = digits;
            last = digits;
        } else if (!fraction && first >= 0) {
            last = digits; // zeros of the integer part after the first digit are significant places
        }
        ++digits;
    }
    return first >= 0 && last - first + 1 > 15;
}

} // namespace qelta::db
