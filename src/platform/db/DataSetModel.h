#pragma once

#include "platform/db/DataSet.h"

#include <QAbstractTableModel>

namespace qelta::db {

// Shows a data set in Qt's views: one row per record (plus the record being inserted), one
// column per field, display texts through the field's display format. Editing a cell edits
// the record and posts it, as a grid does when the user leaves the cell.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The field's display format (",0.000", "dd/mm/yyyy"), for exports that keep it.
    static constexpr int DisplayFormatRole = Qt::UserRole + 1;

    explicit DataSetModel(DataSet& dataSet, QObject* parent = nullptr);

    // Captions of the columns; fields without one show their name.
    void setCaption(const QString& field, const QString& caption);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    DataSet& dataSet() const { return m_ds; }

private:
    DataSet& m_ds;
    QHash<QString, QString> m_captions;
    bool m_readOnly = false;
};

} // namespace qelta::db
