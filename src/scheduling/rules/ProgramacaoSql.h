#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/SqlText.h"

#include <QDate>
#include <QStringList>

namespace qelta::scheduling {

// The statements of the production order board, written once for both backends.

// The lines the session user may work on: active, of an allowed company, assigned to the user;
// the session company's lines first, then by description.
QStringList sqlLinhas();

// The board's main query: programmed orders of the line around "Data Base", industrialised
// orders of the period and mother orders, or (TIPO 'G') the line's orders without programmed
// date in a situation. Parameters: TIPO, SITUACAO, ID_LINHA_PRODUCAO (0: every line),
// DATA_BASE_INICIO / DATA_BASE_FIM (the window around "Data Base", end exclusive),
// DATA_INICIO / DATA_FINAL_FIM (the period, end exclusive). Ends with the filter's markers.
QStringList sqlPrincipal(db::Backend backend);

// The order write statements (mother rows are never written through them).
db::UpdateSql sqlGravacaoOrdem(db::Backend backend);

// Sets the date parameters of the main query: one calendar month either side of "Data Base"
// (both days included) and the period from `inicio` to `fim` (both days included).
void defineJanela(db::DataSet& mainTable, const QDate& dataBase, const QDate& inicio, const QDate& fim);

// The priority a new order of the line takes: the line's highest + 1, or 1 for its first order.
double proximaPrioridade(db::Connection& c, const QVariant& idLinha);

// Texts the query writes for the codes, also used when a record is saved.
QString descricaoTipoProcesso(const QString& tipo);
QString descricaoSituacao(const QString& situacao);

} // namespace qelta::scheduling
