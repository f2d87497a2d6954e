#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

namespace qelta::db {

enum class FieldType { Unknown, Number, Text, DateTime, Blob };

// Type of a value as the database layer sees it: every number is a Number (ids and
// quantities are doubles), QDateTime is a DateTime, QByteArray a Blob, anything else Text.
FieldType typeOf(const QVariant& value);

// Values as the layer hands them out: numbers as double, dates as naive QDateTime,
// texts as QString, blobs as QByteArray, null as an invalid QVariant.
QVariant normalized(const QVariant& value);

// Text form of a value in the library's conventions: numbers in their shortest exact form
// with "." (what the server converts back to the same number), dates "dd/mm/yyyy[ hh:nn:ss]".
QString valueText(const QVariant& value);

// A named parameter. `type` is a hint used when the value is null.
struct Param {
    QString name;
    QVariant value;
    FieldType type = FieldType::Unknown;
};

// Parameters by name (case-insensitive) and by position.
class Params {
public:
    Params() = default;
    Params(std::initializer_list<std::pair<QString, QVariant>> init);

    Param& add(const QString& name, const QVariant& value = {}, FieldType type = FieldType::Unknown);
    // The parameter of that name, created when missing.
    Param& byName(const QString& name);
    const Param* find(const QString& name) const;
    Param& at(int index) { return m_items[index]; }
    const Param& at(int index) const { return m_items[index]; }
    int size() const { return int(m_items.size()); }
    void clear() { m_items.clear(); }
    // Keeps values of names still present, drops the others, adds new names in order.
    void reshape(const QStringList& names);

private:
    QVector<Param> m_items;
};

struct Column {
    QString name;
    FieldType type = FieldType::Unknown;
};

struct ResultSet {
    QVector<Column> columns;
    QVector<QVector<QVariant>> rows;
    qint64 rowsAffected = 0;

    int columnIndex(const QString& name) const; // -1 when absent; case-insensitive
    bool empty() const { return rows.isEmpty(); }
    // First column of the first row, null when there is no row.
    QVariant scalar() const;
    QVariant value(int row, const QString& column) const;

    // Numbers travel as doubles, which keep 15 significant digits. A number the database holds
    // with more (an 18-digit SSCC in a NUMERIC column) also keeps the database's own decimal
    // text ("123456789012345678", "-0.1234567890123456789"); empty for every other value.
    QString exactNumberText(int row, int column) const;
    void setExactNumberText(int row, int column, const QString& text);

private:
    QHash<quint64, QString> m_exactNumbers;
};

// True when a decimal text ("-12.500", "123456789012345678") has more significant digits than
// a double keeps exactly (15).
bool needsExactText(QStringView decimalText);

} // namespace qelta::db
