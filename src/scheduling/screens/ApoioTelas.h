#pragma once

// Small pieces shared by the editor's tabs, dialogs and screens and their rules.

#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/Apoio.h"
#include "scheduling/rules/Interacao.h"

#include <QColor>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QTableView>
#include <functional>
#include <memory>

#include "platform/db/DataSet.h"

#include <QString>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QTableView;
class QToolButton;
class QWidget;

namespace qelta::db {
class DataSetModel;
}
namespace qelta::framework {
class TDBEdit;
}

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

// The order rules' messages and questions, through the library's message service.
Interacao& interacao();
ui::MessageKind tipoUi(TipoMensagem tipo);

// What the editor's tabs and dialogs build their screens from.


// A query on the library's connection ("Data_Base"), as every screen's query: it follows the
// connection when the host hands over another one.
db::DataSet* consultaDaBiblioteca(QObject* parent = nullptr);

// A field bound to a column of the record; a read-only one never takes the focus.
framework::TDBEdit* campo(db::DataSet* ds, const char* name, const char* field, bool leitura = false);
// A flat button of a tab's button bar.
QToolButton* botao(QWidget* parent, QBoxLayout* barra, const char* name, const char* caption);
// A search button for a field: F3 in the field presses it while it is enabled.
QToolButton* botaoPesquisa(QWidget* campo);

// A read-only grid over a data set whose current row follows the grid's.
QTableView* grade(QWidget* parent, const char* name, db::DataSet& ds, db::DataSetModel*& modelo);
// Shows only the columns given, in their order, with their captions.
void colunas(QTableView* g, db::DataSet& ds, db::DataSetModel* modelo,
             std::initializer_list<std::pair<const char*, const char*>> lista);

} // namespace qelta::scheduling::apoio
