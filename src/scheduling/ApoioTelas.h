#pragma once

// Small pieces shared by the inputs, closing and consumption screens and their rules.

#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "scheduling/Apoio.h"

#include <QColor>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QTableView>
#include <functional>
#include <memory>

namespace qelta::scheduling::apoio {

// A screen's query on the library's connection.
inline std::unique_ptr<db::DataSet> novoDataSet() {
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        return std::make_unique<db::DataSet>(*database);
    return std::make_unique<db::DataSet>(
        []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); });
}

// A date field "dd/MM/yyyy"; with `vazia` its lowest date stands for no date.
inline QDateEdit* campoData(QWidget* parent, const char* name, bool vazia) {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    e->setCalendarPopup(true);
    if (vazia) {
        e->setMinimumDate(QDate(1899, 12, 30));
        e->setSpecialValueText(QStringLiteral(" "));
    }
    return e;
}
inline QDate dataDoCampo(const QDateEdit* e) {
    return e->date() == e->minimumDate() ? QDate() : e->date();
}

// A grid whose cells are typed only where the screen says; a refused row goes back to what it was
// instead of leaving an edit open in the grid.
class GradeEditavel : public db::DataSetModel {
public:
    using DataSetModel::DataSetModel;
    std::function<bool(int row, int column)> editavel;
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (editavel && index.isValid() && editavel(index.row(), index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        bool feito = false;
        ui::guarded([&] {
            try {
                feito = DataSetModel::setData(index, value, role);
            } catch (...) {
                if (dataSet().state() != db::DataSet::State::Browse)
                    dataSet().cancel();
                throw;
            }
        });
        return feito;
    }
};

// The colour of an input's row in the inputs grids: discarded grey, typed by hand blue, computed
// black (green when `verdeAlteravel` and the technical sheet lets it be changed).
inline QColor corDoInsumo(const db::DataSet& ds, int row, bool verdeAlteravel) {
    const auto v = [&](const char* c) { return ds.value(row, ds.fieldIndex(QLatin1String(c))); };
    if (numero(v("DESCARTAR")) == 1)
        return Qt::gray;
    if (v("ORIGEM").toString() == QLatin1String("M"))
        return Qt::blue;
    if (verdeAlteravel && numero(v("PERMITE_ALTERACAO")) == 1)
        return QColor(0, 128, 0);
    return Qt::black;
}

// Shows the named columns of a list, in this order and with these captions; hides the others.
inline void mostraColunas(QTableView* g, db::DataSetModel* m, db::DataSet& ds,
                          std::initializer_list<std::pair<const char*, const char*>> lista) {
    for (int c = 0; c < ds.fieldCount(); ++c)
        g->setColumnHidden(c, true);
    int posicao = 0;
    for (const auto& [campo, titulo] : lista) {
        const int c = ds.fieldIndex(QLatin1String(campo));
        if (c < 0)
            continue;
        m->setCaption(QLatin1String(campo), u8(titulo));
        g->setColumnHidden(c, false);
        g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), posicao++);
    }
    g->resizeColumnsToContents();
}

} // namespace qelta::scheduling::apoio
