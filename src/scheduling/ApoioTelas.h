#pragma once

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

// What the editor's tabs and dialogs build their screens from.
namespace qelta::scheduling::apoio {

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}
bool vazio(const QVariant& v);
double numero(const QVariant& v);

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

// The statements that write a table's records back: every stored column, keyed on `chave` as read.
db::UpdateSql gravacaoDaTabela(db::Connection& c, const QString& tabela, const QString& chave);

} // namespace qelta::scheduling::apoio
