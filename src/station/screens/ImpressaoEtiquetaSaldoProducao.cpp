/*
 * Shows the production balance as a table that refreshes itself while the window is visible.
 * Showing the window reads once and starts the timer, each tick reads again, and hiding stops it.
 * Every read goes through atualiza(), called inside the core's protegido(), and rewrites the table
 * from the result of saldoProducao().
 */
#include "station/screens/ImpressaoEtiquetaSaldoProducao.h"

#include "platform/text/Format.h"
#include "shell/CommonRoutines.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/SaldoProducao.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qelta::station {

namespace {
constexpr int kIntervalo = 2000;
} // namespace

TF_ImpressaoEtiquetaSaldoProducao::TF_ImpressaoEtiquetaSaldoProducao(EstacaoCore& core, QWidget* parent)
    : TF_Single_Form5(parent), m_core(core) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaSaldoProducao"));
    setWindowTitle(QString::fromUtf8("Saldo Produção"));
    setModal(false);
    grade = new QTableWidget(0, 6, ClientArea);
    grade->setObjectName(QStringLiteral("grade"));
    grade->setHorizontalHeaderLabels({QStringLiteral("O.P."), QStringLiteral("Contrato"), QStringLiteral("Cliente"),
                                      QStringLiteral("Qtde. Produzir"), QStringLiteral("Qtde. Produzida"),
                                      QStringLiteral("Falta Produzir")});
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->verticalHeader()->hide();
    grade->horizontalHeader()->setStretchLastSection(true);
    ClientLayout->addWidget(grade);
    // Only sets the interval, in milliseconds; the timer does not run until showEvent starts it.
    m_timer.setInterval(kIntervalo);
    // A timer's tick enters the station like any of its own: inside its error boundary.
    connect(&m_timer, &QTimer::timeout, this, [this] { m_core.protegido([this] { atualiza(); }); });
    resize(760, 180);
}

void TF_ImpressaoEtiquetaSaldoProducao::atualiza() {
    // Counted before the query, so a read that fails is counted too.
    ++m_leituras;
    // Asked of the core at each read, so the open window follows a change of order or product by
    // the next tick.
    const Registro& d = m_core.detalhesProduto();
    const QVector<SaldoProducao> saldos =
        saldoProducao(shell::Data_Base(), d.valor(QStringLiteral("ID_TABELA_PCP")),
                      d.valor(QStringLiteral("SEQUENCIAL_PRODUTO")));
    const QString formato = QStringLiteral("###,###,###,##0.000");
    // Going from three rows to one deletes the last two with their items; an empty result leaves
    // just the headings.
    grade->setRowCount(int(saldos.size()));
    for (int i = 0; i < saldos.size(); ++i) {
        const SaldoProducao& s = saldos[i];
        // The order must match the column headings set in the constructor.
        const QStringList textos{s.ordem.toString(),
                                 s.contrato,
                                 s.cliente,
                                 text::formatFloatStation(formato, s.produzir),
                                 text::formatFloatStation(formato, s.produzida),
                                 text::formatFloatStation(formato, s.falta)};
        for (int c = 0; c < textos.size(); ++c) {
            auto* item = new QTableWidgetItem(textos[c]);
            // Columns 3 to 5 hold the quantities and line up on the right; 0 to 2 are text.
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the item and deletes the one it replaces, so repeated reads do not
            // pile up items.
            grade->setItem(i, c, item);
        }
    }
}

void TF_ImpressaoEtiquetaSaldoProducao::showEvent(QShowEvent* event) {
    TF_Single_Form5::showEvent(event);
    // Read at once, or the table would stay empty or old until the first tick.
    m_core.protegido([this] { atualiza(); });
    m_timer.start();
}

void TF_ImpressaoEtiquetaSaldoProducao::hideEvent(QHideEvent* event) {
    // Without this a hidden window would go on querying the database.
    m_timer.stop();
    TF_Single_Form5::hideEvent(event);
}

} // namespace qelta::station
