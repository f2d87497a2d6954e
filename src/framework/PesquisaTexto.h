#pragma once

#include <QString>
#include <QStringList>

namespace qelta::framework {

// How the search dialogs build and change their query text:
//   SELECT * FROM (
//   <the caller's SELECT>
//   ) PESQUISA
//   /* Clausula WHERE */
//   [WHERE <condition>]
//   /* Clausula ORDER BY */
//   [ORDER BY "<column>"]
// The markers are comments, so the text is valid in every state.
enum class CaixaPesquisa { Maiusculas, Minusculas, Identico };

// The operators offered, in order.
const QStringList& operadoresPesquisa();

QStringList montaTextoPesquisa(const QString& callerSql, const QString& orderField = {});

// Replaces the search condition. The column is quoted as an identifier and compared in the
// form the grid shows it (`asText`: an expression over the quoted column, "%1" standing for it;
// by default its plain text). The value is never put in the text: the condition compares with
// the parameter :valor_pesquisa, whose value (trimmed, case-converted, with the operator's "%")
// is returned. A "%" or "_" the user types is a wildcard, as in the filter.
QString aplicaPesquisa(QStringList& lines, const QString& column, const QString& op, CaixaPesquisa caixa,
                       const QString& typed,
                       const QString& asText = QStringLiteral("CAST(%1 AS VARCHAR(4000))"));

// Replaces the ordering, keeping the search condition.
void aplicaOrdem(QStringList& lines, const QString& column);

QString identificador(const QString& column);

} // namespace qelta::framework
