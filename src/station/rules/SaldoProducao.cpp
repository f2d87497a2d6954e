/*
 * Computes how much of an order's product is planned, produced and still missing with one grouped
 * query, then copies the rows into plain structures. The database does all the arithmetic; the
 * code only maps columns by position and turns nulls into empty text or zero.
 */
#include "station/rules/SaldoProducao.h"

#include "platform/db/Values.h"

namespace qelta::station {

// Two "U" items planning 100 and 50, with 40 and 50 boxes, give 150 planned, 90 produced and 60
// missing. An item without boxes counts 0, as does one with another unit. Overproduction is not
// clamped: 10 planned and 12 made gives -2.
QVector<SaldoProducao> saldoProducao(db::Connection& c, const QVariant& ordem, const QVariant& produto) {
    // Per item first (its production boxes counted or weighed by its unit), then summed per
    // order, contract and client.
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT X.ID_TABELA_PCP, X.CONTRATO, X.CLIENTE, SUM(X.PRODUZIR) AS QUANTIDADE_PRODUZIR, "
            "SUM(X.PRODUZIDA) AS QUANTIDADE_PRODUZIDA, SUM(X.PRODUZIR) - SUM(X.PRODUZIDA) AS FALTA_PRODUZIR "
            "FROM (SELECT T.ID_TABELA_PCP, "
            "CAST(C.ID_CONTRATO AS VARCHAR(20)) || ' - ' || C.DESCRICAO AS CONTRATO, "
            "CAST(CL.CODIGO_CLIENTE AS VARCHAR(20)) || ' - ' || CL.RAZAO_SOCIAL AS CLIENTE, "
            "COALESCE(I.QUANTIDADE_PRODUZIR, 0) AS PRODUZIR, "
            "COALESCE((SELECT CASE I.TIPO_UNIDADE_MEDIDA WHEN 'U' THEN COUNT(*) "
            "WHEN 'P' THEN SUM(L.PESO) ELSE 0 END FROM QELTA_PCP.LOTE_ENTRADA L "
            "WHERE L.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP AND L.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "AND L.PRODUCAO = 1), 0) AS PRODUZIDA "
            "FROM QELTA_PCP.TABELA_PCP T "
            "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_TABELA_PCP = T.ID_TABELA_PCP "
            "LEFT JOIN QELTA_PCP.CONTRATO C ON C.ID_CONTRATO = T.ID_CONTRATO "
            "LEFT JOIN QELTA_FIN.CLIENTE CL ON CL.CODIGO_CLIENTE = C.CODIGO_CLIENTE "
            "WHERE T.ID_TABELA_PCP = :ordem AND I.SEQUENCIAL_PRODUTO = :produto) X "
            "GROUP BY X.ID_TABELA_PCP, X.CONTRATO, X.CLIENTE ORDER BY X.CONTRATO, X.CLIENTE"),
        {{QStringLiteral("ordem"), ordem}, {QStringLiteral("produto"), produto}});
    QVector<SaldoProducao> saldos;
    // Columns are read by index, so the outer SELECT's order must match these lines. No matching
    // item gives an empty vector.
    for (const auto& row : r.rows) {
        SaldoProducao s;
        s.ordem = db::normalized(row[0]);
        s.contrato = db::normalized(row[1]).toString();
        s.cliente = db::normalized(row[2]).toString();
        s.produzir = db::normalized(row[3]).toDouble();
        s.produzida = db::normalized(row[4]).toDouble();
        s.falta = db::normalized(row[5]).toDouble();
        saldos << s;
    }
    return saldos;
}

} // namespace qelta::station
