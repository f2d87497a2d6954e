#pragma once

#include "scheduling/rules/RegrasFechamento.h"

#include <QDate>
#include <QStringList>
#include <QVector>
#include <functional>

// Ending, closing and reopening production orders from the board: the checks over the checked
// orders, the samples of pre-weighed production, and the close or reopen of one order through
// the server with its announcement to the integration console. No widgets: refusals are
// RecusaFechamento with the message, its kind and title; the screen shows them.
namespace qelta::scheduling {

// A close refused because consumed inputs have no stock: the screen shows the message and the
// list of those inputs ("Insumos Sem Estoque").
class InsumosSemEstoque : public RecusaFechamento {
public:
    InsumosSemEstoque()
        : RecusaFechamento(QStringLiteral("Não possui estoque disponível para alguns insumos consumidos! Por "
                                          "favor, verifique!"),
                           TipoMensagem::Erro) {}
};

// What the steps call outside the order's own rules: the audit trail, the ERP's integration
// procedure and the webhooks. The screen passes the library's routines; tests their own.
struct GanchosFechamento {
    // Writes an audit entry ("(Reabertura) - Ordem de Produção: 12").
    std::function<void(const QString& log)> auditoria;
    // The ERP's integration procedure is configured.
    std::function<bool()> protheusAtiva;
    // Runs it for the order: `recurso` "DESOSSA", "QUARTEIO", "ABATE", "REPROCESSO" or
    // "RECLASSIFICACAO", `operacao` 0 insert / 2 delete; false when it failed (it said why).
    std::function<bool(const QString& recurso, const QString& chave, int operacao, const QString& extra)>
        protheus;
    // Announces a closed ('I') or reopened ('D') order to the webhooks; "OK" or the failure's text.
    std::function<QString(db::Connection& c, const QVariant& id, QChar letra)> webhooks;
};

// The webhook announcement of a closed or reopened order: the reclassification document of the
// weighed compositions ("EP") and the production order document, or the reclassification
// document ("OP") of a reclassification order. "OK" or the text of the first failure.
QString anunciaWebhooks(db::Connection& c, const QVariant& id, QChar letra);

// The checked orders of the board before "Encerrar": none, closed or already ended are refused
// (the lists joined with ", ").
void verificaSelecaoEncerrar(db::Connection& c, const QVector<QVariant>& ids);
// Before "&Fechar"/"&Reabrir" (by the caption): not ended, already closed or already open are
// refused. True when the caption closes.
bool verificaSelecaoFechar(db::Connection& c, const QVector<QVariant>& ids, const QString& legenda);

// The samples of pre-weighed boxes a slaughter destination asks for, chosen and marked when the
// order ends (each change written at once). Raises the pending-samples refusal when some sample
// was not collected yet; the marks and the separation lots' states stay either way.
void verificaAmostras(db::Connection& c, const QVariant& id);

// Ends one order on `data` from the board: already ended or closed are said (information), the
// end date against the last production day, the permission, the samples, the audit entry, then
// the end itself (items, production interval, state, inputs) in one transaction.
void EncerrarReabrirOP(db::Connection& c, const QVariant& id, const QDate& data, const QDate& hoje,
                       const GanchosFechamento& ganchos);

// Closes ('F') or reopens ('R') one order through the server, announcing it to the webhooks; the
// whole step is undone when any part fails. False when it was refused with a message that is not
// an error (the order is already closed).
bool FecharReabrirOPOriginal(db::Connection& c, const QVariant& id, QChar operacao, const QDate& hoje,
                             const GanchosFechamento& ganchos);
// The list of inputs without stock a refused close left in session `de`, for the dialog that
// reads it on session `para`.
void copiaInsumosSemEstoque(db::Connection& de, db::Connection& para);
// The same, then the ERP's integration procedure; when that fails the step is undone by the
// opposite one (a closed order is reopened, a reopened one closed again).
bool FecharReabrirOP(db::Connection& c, const QVariant& id, QChar operacao, const QDate& hoje,
                     const GanchosFechamento& ganchos);

} // namespace qelta::scheduling
