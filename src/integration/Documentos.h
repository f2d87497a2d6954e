#pragma once

#include "integration/Conexao.h"

#include <nlohmann/json.hpp>

// The documents a closed or reopened production order is announced with to the webhooks API of
// the integration console, and their posts. Members keep the order written here (ordered JSON).
namespace qelta::integration {

using Json = nlohmann::ordered_json;

inline constexpr const char* kApiWebhooks = "OndaveriWebhooks";

// The production order document ("documento" "OP") of an order; raises FalhaIntegracao
// "Não foi localizado a Ordem de Produção <id>" when the order has no head (a reclassification
// order, or a line of kind 'E'). Read on the session given (the integration session).
Json documentoOrdemProducao(db::Connection& c, double idTabelaPcp, QChar operacao);

// The reclassification document of kind "OP" or "EP"; null when the order has nothing to
// reclassify of that kind. Raises FalhaIntegracao when the head exists but has no items.
Json documentoReclassificacao(db::Connection& c, double idTabelaPcp, QChar operacao, const QString& tipo);

// The posts: "OK" when the document was accepted or nothing had to be sent, otherwise the text
// of the failure. The order post reads the order through the integration session (what was
// committed); the reclassification post through `compartilhada`, inside its transaction.
QString Post_Ordem_Producao(db::Connection& compartilhada, const QString& idTabelaPcp, QChar operacao,
                            const QString& jsonRetorno = QStringLiteral("N"),
                            ConfiguracaoHttp http = ConfiguracaoHttp::daInstalacao());
QString Post_Reclassificacao(db::Connection& compartilhada, const QString& idReclassificacao, QChar operacao,
                             const QString& jsonRetorno, const QString& tipo,
                             ConfiguracaoHttp http = ConfiguracaoHttp::daInstalacao());

// A JSON text of the document, compact, UTF-8.
QByteArray texto(const Json& documento);

} // namespace qelta::integration
