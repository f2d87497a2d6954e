/*
 * Feeds a data set's columns, values and texts to Qt's views without keeping a copy of them. Reads
 * go to the data set whenever a view asks, so the model mainly has to pass on the data set's
 * signals, as a reset or as one changed row. Edits go the other way through setData(), which emits
 * nothing itself and leaves the repaint to those signals.
 */
#include "platform/db/DataSetModel.h"

namespace qelta::db {

DataSetModel::DataSetModel(DataSet& dataSet, QObject* parent) : QAbstractTableModel(parent), m_ds(dataSet) {
    auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(&m_ds, &DataSet::rowsChanged, this, reset);
    // Opening and closing can change the columns as well as the rows, so they need a full reset.
    connect(&m_ds, &DataSet::opened, this, reset);
    connect(&m_ds, &DataSet::closed, this, reset);
    connect(&m_ds, &DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DataSetModel::setCaption(const QString& field, const QString& caption) {
    // The upper-case key matches the lookup in headerData(). The caption is stored even when the
    // field is absent now, and only the header signal is skipped.
    m_captions.insert(field.toUpper(), caption);
    if (const int c = m_ds.fieldIndex(field); c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // With 3 records, an insert under way makes this 4, and row 3 is the new record.
    return m_ds.recordCount() + (m_ds.state() == DataSet::State::Insert ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_ds.fieldCount(); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_ds.displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_ds.value(index.row(), index.column());
    case DisplayFormatRole:
        return m_ds.displayFormat(index.column());
    case Qt::TextAlignmentRole:
        if (m_ds.columns().value(index.column()).type == FieldType::Number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const QString name = m_ds.columns().value(section).name;
    return m_captions.value(name.toUpper(), name);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || m_readOnly)
        return false;
    // The row of a record being inserted equals recordCount(), so it causes no move. Moving only
    // when the row differs leaves the current record's state alone.
    if (index.row() < m_ds.recordCount() && index.row() != m_ds.recNo())
        m_ds.moveTo(index.row());
    m_ds.field(index.column()).setValue(value);
    m_ds.post();
    return true;
}

} // namespace qelta::db
