/*
 * Fills a read-only grid with the slaughter schedule that belongs to the order in the editor's
 * MainTable. The constructor builds an empty model, abre replaces its rows with the entries
 * RegrasMateriaPrima::escalaAbate returns, and fecha empties it. The rows are text copied when
 * abre runs, so a later change of the order's date, line company or family shows only after
 * another abre.
 */
#include "scheduling/screens/AbaEscalaAbate.h"

#include "platform/db/Database.h"
#include "platform/db/Values.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/rules/RegrasMateriaPrima.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qelta::scheduling {

AbaEscalaAbate::AbaEscalaAbate(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("AbaEscalaAbate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxGridEscala = new QTableView(this);
    cxGridEscala->setObjectName(QStringLiteral("cxGridEscala"));
    modelo = new QStandardItemModel(0, 11, cxGridEscala);
    modelo->setHorizontalHeaderLabels(
        {QString::fromUtf8("Sequência"), QStringLiteral("Lote"), QStringLiteral("Curral"),
         QStringLiteral("O.C."), QStringLiteral("Pecuarista"), QString::fromUtf8("Observação"),
         QString::fromUtf8("Espécie"), QStringLiteral("Quantidade"), QStringLiteral("Rastreado"),
         QStringLiteral("Destino"), QString::fromUtf8("Previsão Início")});
    cxGridEscala->setModel(modelo);
    cxGridEscala->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridEscala->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridEscala->verticalHeader()->hide();
    layout->addWidget(cxGridEscala);
}

void AbaEscalaAbate::fecha() {
    // Removing the rows keeps the header labels set in the constructor; clear() on the model would
    // drop those too.
    modelo->removeRows(0, modelo->rowCount());
}

void AbaEscalaAbate::abre() {
    fecha();
    db::DataSet& ordem = *m_editor.MainTable;
    const auto escala = RegrasMateriaPrima::escalaAbate(
        ordem.connection(), ordem.fieldByName(QStringLiteral("DATA_PROGRAMACAO")).value(),
        ordem.fieldByName(QStringLiteral("CODIGO_EMPRESA_LINHA")).value(),
        ordem.fieldByName(QStringLiteral("ID_FAMILIA")).value());
    for (const auto& l : escala) {
        QList<QStandardItem*> linha;
        // A missing start leaves the cell empty. In the pattern MM is the month and mm the
        // minutes, and HH counts 24 hours, so half past two in the afternoon ends in 14:30.
        const QString previsao =
            l.previsaoInicio.isNull() || !l.previsaoInicio.isValid()
                ? QString()
                : l.previsaoInicio.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        // The order of this list must match the header labels, since each text lands in the column
        // of its position.
        for (const QString& t :
             {db::valueText(l.sequencia), db::valueText(l.lote), db::valueText(l.curral),
              db::valueText(l.ordemCompra), db::valueText(l.pecuarista), db::valueText(l.observacao),
              db::valueText(l.especie), db::valueText(l.quantidade), db::valueText(l.rastreado),
              db::valueText(l.destino), previsao})
            linha << new QStandardItem(t);
        modelo->appendRow(linha);
    }
}

} // namespace qelta::scheduling
