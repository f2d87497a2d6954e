// The board's "Encerrar", "&Fechar"/"&Reabrir" and "Insumos" over the checked orders of the
// "Industrializados" grid: the screen side of the widget-free rules of FechamentoQuadro.
#include "platform/db/DataSet.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/Apoio.h"
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/screens/ConsumoInsumosOrdemProducao.h"
#include "scheduling/screens/FechamentoTela.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "shell/CommonRoutines.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>

namespace qelta::scheduling {

namespace {

// Keeps the order of the ids, which is the order in which the closing loops below handle them.
QVector<QVariant> comoVariantes(const QVector<double>& ids) {
    QVector<QVariant> v;
    for (double id : ids)
        v << id;
    return v;
}

} // namespace

// The caption is more than display: b_fecharClick hands it to the selection check that decides
// between closing and reopening. It is computed from the order's state as read at this moment, not
// from the grid row.
void TF_ProgramacaoOrdemProducao::setarCaptionBotaoFechar() {
    if (!ordemCorrente())
        return;
    const QVariant id = MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    b_fechar->setText(RegrasFechamento(MainTable->connection(), EstadoOrdem::le(MainTable->connection(), id))
                          .legendaBotaoFechar());
}

void TF_ProgramacaoOrdemProducao::B_EncerrarClick() {
    db::Connection& c = MainTable->connection();
    const QVector<QVariant> ids = comoVariantes(ordensMarcadas());
    try {
        // Runs before the question and the dialog, so a refusal leaves before any order is
        // touched.
        verificaSelecaoEncerrar(c, ids);
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        return;
    }
    if (!ui::question(QStringLiteral("Deseja Encerrar a(s) Ordem(ns) de Produção? ")))
        return;
    // The day comes from the database server, not from the workstation clock. It is read once, so
    // every order of the walk gets the same day.
    const QDate hoje = shell::DataHoraServidor().date();
    // The proposed day: the programmed day when production follows it, else the last production
    // day over the checked orders, else today.
    const QVariant atual = MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    // The current row supplies the rules for the whole dialog; the first checked order stands in
    // when there is no current row.
    const RegrasFechamento regrasAtual(c, EstadoOrdem::le(c, ordemCorrente() ? atual : ids.first()));
    const EstadoOrdem& o = regrasAtual.ordem();
    QDate proposta;
    if (o.dataProducaoIgualProgramacao) {
        proposta = o.dataProgramacao.toDateTime().date();
    } else {
        // Keeps the latest valid day: with 3 May, no production and 7 May, the proposal is 7 May.
        // Orders without production are passed over.
        for (const QVariant& id : ids) {
            // The order already read is not read again.
            const QDate d = db::valueText(id) == db::valueText(o.id)
                                ? regrasAtual.ultimaProducao()
                                : RegrasFechamento(c, EstadoOrdem::le(c, id)).ultimaProducao();
            if (d.isValid() && (!proposta.isValid() || d > proposta))
                proposta = d;
        }
    }
    // Covers an empty programmed date as well as a selection without any production.
    if (!proposta.isValid())
        proposta = hoje;
    TF_ProgramacaoOrdemProducaoDetalheEncerramento dialogo(this);
    dialogo.prepara(proposta,
                    !o.dataProducaoIgualProgramacao && o.validaDataEncerramento == QLatin1String("M"));
    ui::messages().execModal(dialogo);
    if (!dialogo.vConfirma)
        return;
    // Created only after confirmation, so a cancelled dialog does not reload the grid. From here
    // on it runs on every way out, including a refusal halfway. The inner guarded call is there
    // because an exception leaving a scope guard's destructor would end the program.
    const auto volta = qScopeGuard([this] { ui::guarded([this] { reabreNaOrdem(); }); });
    const GanchosFechamento ganchos = ganchosDaBiblioteca();
    for (const QVariant& id : ids) {
        try {
            EncerrarReabrirOP(c, id, dialogo.data(), hoje, ganchos);
        } catch (const RecusaFechamento& r) {
            // The walk stops at the order refused; the orders before it stay ended.
            mostraRecusa(r);
            return;
        }
    }
}

void TF_ProgramacaoOrdemProducao::b_fecharClick() {
    if (!MainTable->active() || MainTable->isEmpty())
        return;
    db::Connection& c = MainTable->connection();
    const QVector<QVariant> ids = comoVariantes(ordensMarcadas());
    bool fechar = false;
    try {
        // One decision holds for the whole selection, and it picks both the question's wording and
        // the 'F' or 'R' sent for each order.
        fechar = verificaSelecaoFechar(c, ids, b_fechar->text());
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        return;
    }
    if (!ui::question(fechar ? QStringLiteral("Deseja Fechar a(s) Ordem(ns) de Produção selecionada(s) ?")
                             : QStringLiteral("Deseja Reabrir a(s) Ordem(ns) de Produção selecionada(s) ?")))
        return;
    // Reloads the grid even when the loop stops early, since earlier orders may already have
    // changed.
    const auto volta = qScopeGuard([this] { ui::guarded([this] { reabreNaOrdem(); }); });
    // The board says which order it waits for while the server and the integration console answer.
    const auto aguarde = [this](const QString& texto) {
        // The loop blocks the event loop, so the label would not repaint without this call. User
        // input is excluded so that a second click cannot start another walk inside this one.
        lblAguarde->setText(texto);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Stops at the first order that reports failure; those already handled are not undone here.
    for (const QVariant& id : ids)
        if (!fecharReabrirNaTela(c, id, fechar ? QLatin1Char('F') : QLatin1Char('R'), aguarde))
            return;
}

void TF_ProgramacaoOrdemProducao::B_InsumosClick() {
    db::Connection& c = MainTable->connection();
    const QVector<double> ids = ordensMarcadas();
    // The checked orders serve only for this limit. The order worked on below is the grid's
    // current row.
    if (ids.size() > 1) {
        ui::error(QStringLiteral(
            "Atenção! Somente é possível finalizar o Consumo de Insumos de uma O.P. por vez!"));
        return;
    }
    if (!ordemCorrente())
        return;
    const QVariant id = MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    std::pair<QDate, QVariant> destino;
    try {
        // The rules either refuse or return the pair used below: a day, passed as both dates of
        // the consumption screen, and a value turned into a number.
        destino = RegrasFechamento(c, EstadoOrdem::le(c, id)).consumoInsumos();
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        return;
    }
    {
        // The inner block destroys the consumption screen before the grid is reloaded.
        TF_ConsumoInsumosOrdemProducao consumo(this);
        consumo.ExibeConsumoDentroOP(
            destino.first, destino.first, apoio::numero(destino.second),
            MainTable->fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value().toDouble(), id.toDouble());
    }
    reabreNaOrdem();
}

} // namespace qelta::scheduling
