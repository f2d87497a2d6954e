#include "platform/db/Values.h"

#include "platform/db/DateTime.h"

#include <QLocale>
#include <cmath>

namespace qelta::db {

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

} // namespace qelta::db
