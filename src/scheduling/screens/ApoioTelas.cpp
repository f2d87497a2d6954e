/*
 * Builds the fields, buttons and grids the scheduling screens share, and carries the order rules'
 * messages and questions to the message service. A screen calls grade first and then passes the
 * grid and the model it gets back to colunas, which needs the data set's fields to be known
 * because it works by field index. The widgets come back already wired: the search button to its
 * field's F3, the grid's current row to the data set's record.
 */
#include "scheduling/screens/ApoioTelas.h"

#include "framework/DataControls.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/Values.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

namespace qelta::scheduling::apoio {

namespace {
class InteracaoTelas final : public Interacao {
public:
    void mensagem(TipoMensagem tipo, const QString& texto, const QString& titulo) override {
        ui::messages().message(tipoUi(tipo), texto, ui::Ok, titulo);
    }
    bool pergunta(const QString& texto) override {
        return ui::messages().message(ui::MessageKind::Question, texto, ui::Yes | ui::No) == ui::Yes;
    }
};
} // namespace

Interacao& interacao() {
    // One instance serves every caller; it is built on the first call and holds no state of its
    // own.
    static InteracaoTelas telas;
    return telas;
}

ui::MessageKind tipoUi(TipoMensagem tipo) {
    switch (tipo) {
    case TipoMensagem::Informacao:
        return ui::MessageKind::Information;
    case TipoMensagem::Erro:
        return ui::MessageKind::Error;
    case TipoMensagem::Aviso:
        break;
    }
    // Aviso leaves the switch to end here, as would a value outside the enumeration.
    return ui::MessageKind::Warning;
}

db::DataSet* consultaDaBiblioteca(QObject* parent) {
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        return new db::DataSet(*database, parent);
    return new db::DataSet(
        []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); }, parent);
}

framework::TDBEdit* campo(db::DataSet* ds, const char* name, const char* field, bool leitura) {
    auto* e = new framework::TDBEdit;
    e->setObjectName(QLatin1String(name));
    e->setDataField(ds, QLatin1String(field));
    if (leitura) {
        e->setReadOnly(true);
        // The property marks the field as fixed in addition to its being read-only.
        e->setProperty("fixo", true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

QToolButton* botao(QWidget* parent, QBoxLayout* barra, const char* name, const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(u8(caption));
    b->setAutoRaise(true);
    barra->addWidget(b);
    return b;
}

QToolButton* botaoPesquisa(QWidget* campo) {
    auto* b = new QToolButton;
    b->setText(QStringLiteral("..."));
    b->setObjectName(campo->objectName() + QStringLiteral("_Pesquisa"));
    auto* f3 = new QAction(campo);
    f3->setShortcut(Qt::Key_F3);
    // Widget scope keeps F3 to the field that has the focus, so several search fields can sit on
    // one screen without their shortcuts clashing.
    f3->setShortcutContext(Qt::WidgetShortcut);
    campo->addAction(f3);
    // The button is the connection's context: once it is destroyed the link goes with it, though
    // the action belongs to the field.
    QObject::connect(f3, &QAction::triggered, b, [b] {
        if (b->isEnabled())
            b->click();
    });
    return b;
}

QTableView* grade(QWidget* parent, const char* name, db::DataSet& ds, db::DataSetModel*& modelo) {
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    modelo = new db::DataSetModel(ds, g);
    modelo->setReadOnly(true);
    g->setModel(modelo);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    // Connected after setModel, because setModel gives the view a new selection model and a link
    // to the earlier one would go silent.
    QObject::connect(
        g->selectionModel(), &QItemSelectionModel::currentRowChanged, g, [&ds](const QModelIndex& atual) {
            // A record being edited is never left by a click in the grid, and a move to the row
            // already current is skipped.
            if (atual.isValid() && ds.state() == db::DataSet::State::Browse && atual.row() != ds.recNo())
                ds.moveTo(atual.row());
        });
    return g;
}

void colunas(QTableView* g, db::DataSet& ds, db::DataSetModel* modelo,
             std::initializer_list<std::pair<const char*, const char*>> lista) {
    for (int c = 0; c < ds.fieldCount(); ++c)
        g->setColumnHidden(c, true);
    int posicao = 0;
    for (const auto& [field, caption] : lista) {
        // A field the query does not return is passed over without using up a position.
        const int c = ds.fieldIndex(QLatin1String(field));
        if (c < 0)
            continue;
        modelo->setCaption(QLatin1String(field), u8(caption));
        g->setColumnHidden(c, false);
        // Earlier moves shift the sections, so the present visual index is looked up each time.
        // With fields at columns 4 and 1, column 4 goes to place 0 and column 1 to place 1.
        g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), posicao++);
    }
}

} // namespace qelta::scheduling::apoio
