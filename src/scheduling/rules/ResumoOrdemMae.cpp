/*
 * Builds the summaries of a mother order by joining SQL fragments into one statement, binding the
 * mother's id and returning the result as the database gives it. Orders are reached through
 * TABELA_PCP.ID_TABELA_PCP_MAE; weighings and produced boxes are aggregated in subqueries before
 * the join, so they cannot inflate the summed quantities. The slaughter schedule takes another
 * path: it reads the mother's date, company and family, asks RegrasMateriaPrima for the lots and
 * copies them into a result built by hand. Nothing is kept between calls.
 */
#include "scheduling/rules/ResumoOrdemMae.h"

#include "scheduling/rules/Apoio.h"
#include "scheduling/rules/RegrasInsumo.h"
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/rules/RegrasMateriaPrima.h"

#include <QStringList>

namespace qelta::scheduling::resumo_mae {

namespace {

// The line break doubles as the blank between fragments, so a fragment needs no space at its end.
// Literals side by side without a comma form one fragment and must carry that blank themselves.
QString junta(const QStringList& partes) {
    return partes.join(QLatin1Char('\n'));
}

// "sequence - process" of a process on the order's line, null without a process.
QString descricaoProcesso(const char* processo, const char* sequencia) {
    // %1 is the alias of the process table, %2 that of the line's process table. A process at
    // position 3 described as Desossa reads "3 - Desossa"; one without a sequence on the line
    // reads "0 - Desossa". A query that groups needs the process id, description and sequence in
    // its GROUP BY.
    return QStringLiteral("CASE WHEN %1.ID_PROCESSO IS NULL THEN NULL ELSE CAST(COALESCE(%2.SEQUENCIA, 0) AS "
                          "VARCHAR(10)) || ' - ' || %1.DESCRICAO END")
        .arg(QLatin1String(processo), QLatin1String(sequencia));
}

} // namespace

// The values follow the field order of Abas: escalaAbate first, then agrupaProcesso. Type 'M' with
// steps 1 gives {true, true}.
Abas abas(const QString& tipoProcesso, const QVariant& possuiEtapas) {
    return {tipoProcesso == QLatin1String("M"), apoio::numero(possuiEtapas) == 1};
}

Abas abasDaLinha(db::Connection& c, const QVariant& idLinha) {
    const db::ResultSet l = c.execute(QStringLiteral("SELECT TIPO_PROCESSO, POSSUI_ETAPAS_PRODUCAO FROM "
                                                     "QELTA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :l"),
                                      {{QStringLiteral("l"), idLinha}});
    // An unknown line leaves both flags false: raw material is shown, without grouping.
    if (l.empty())
        return {};
    return abas(l.value(0, QStringLiteral("TIPO_PROCESSO")).toString(),
                l.value(0, QStringLiteral("POSSUI_ETAPAS_PRODUCAO")));
}

db::ResultSet materiaPrima(db::Connection& c, double idMae, bool sobra) {
    const QString processo = descricaoProcesso("PRC", "LP");
    // Weighings are counted per raw-material row before the join. Joined one by one, a row of 500
    // with 3 weighings would enter the sum three times and give 1500; this way it gives 500 and 3.
    // A new column outside a SUM must be added to the GROUP BY as well. The left joins keep rows
    // that have no reception, origin, lot or process.
    const QString sql = junta({
        "SELECT COALESCE(LP.SEQUENCIA, 0) AS SEQUENCIA_PROCESSO, " + processo + " AS DESCRICAO_PROCESSO,",
        "  P.CODIGO_PRODUTO, P.DESCRICAO AS DESCRICAO_PRODUTO, SUM(M.QUANTIDADE) AS QUANTIDADE,",
        "  SUM(COALESCE(PM.PESAGENS, 0)) AS QTDE_CONSUMIDA, M.CODIGO_UNIDADE_MEDIDA,",
        "  COALESCE(M.IGNORA_PESAGEM_CONFERENCIA, 0) AS IGNORA_PESAGEM_CONFERENCIA,",
        "  COALESCE(M.IGNORA_LEITURA_ETIQUETA, 0) AS IGNORA_LEITURA_ETIQUETA,",
        "  PL.DESCRICAO AS DESCRICAO_LOTE, PR.DESCRICAO AS DESCRICAO_PROCEDENCIA, M.DATA_ABATE, M.PLACA,",
        "  SUBSTR(M.OBSERVACAO, 1, 250) AS OBSERVACAO_REDUZIDA, M.ID_RECEPCAO_PRODUTO,",
        "  EF.NOME AS NOME_FORNECEDOR, EPC.NOME AS PECUARISTA_GRID",
        "FROM QELTA_PCP.ORDEM_PRODUCAO M",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = M.ID_TABELA_PCP",
        "LEFT JOIN (SELECT ID_ORDEM_PRODUCAO, COUNT(*) AS PESAGENS FROM QELTA_PEC.PESAGEM_DESOSSA",
        "  WHERE FORMA_ENTRADA = 'M' GROUP BY ID_ORDEM_PRODUCAO) PM ON PM.ID_ORDEM_PRODUCAO = "
        "M.ID_ORDEM_PRODUCAO",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = M.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PROCEDENCIA PR ON PR.ID_PROCEDENCIA = M.ID_PROCEDENCIA",
        "LEFT JOIN QELTA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = M.ID_RECEPCAO_PRODUTO",
        "LEFT JOIN QELTA_VEN.ENTIDADE EF ON EF.ID_ENTIDADE = R.ID_ENTIDADE_FORNECEDOR",
        "LEFT JOIN QELTA_PEC.PECUARISTA PEC ON PEC.ID_PECUARISTA = R.ID_PECUARISTA",
        "LEFT JOIN QELTA_VEN.ENTIDADE EPC ON EPC.ID_ENTIDADE = PEC.ID_ENTIDADE",
        "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = M.ID_PARAMETRO_LOTE",
        "LEFT JOIN QELTA_PCP.PROCESSO PRC ON PRC.ID_PROCESSO = M.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = M.ID_PROCESSO",
        "WHERE T.ID_TABELA_PCP_MAE = :mae AND COALESCE(M.SOBRA, 0) = :sobra",
        "GROUP BY LP.SEQUENCIA, PRC.ID_PROCESSO, PRC.DESCRICAO, M.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO,",
        "  P.DESCRICAO, M.CODIGO_UNIDADE_MEDIDA, COALESCE(M.IGNORA_PESAGEM_CONFERENCIA, 0),",
        "  COALESCE(M.IGNORA_LEITURA_ETIQUETA, 0), PL.DESCRICAO, PR.DESCRICAO, M.DATA_ABATE, M.PLACA,",
        "  SUBSTR(M.OBSERVACAO, 1, 250), M.ID_RECEPCAO_PRODUTO, EF.NOME, EPC.NOME",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), P.CODIGO_PRODUTO, M.DATA_ABATE, M.PLACA",
    });
    return c.execute(sql, {{QStringLiteral("mae"), idMae}, {QStringLiteral("sobra"), sobra ? 1 : 0}});
}

// Works in two levels: the inner query G sums the items, the outer one adds the allocation
// computed from G's keys. The production line is an inner join, so items of an order without a
// line do not appear.
db::ResultSet itens(db::Connection& c, double idMae, const QString& tipoOrdem) {
    // Boxes for items counted in boxes, kilograms otherwise; nothing on the generic board.
    const QString produzido =
        tipoOrdem == QLatin1String("G")
            ? QStringLiteral("0")
            : QStringLiteral("CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN COALESCE(LE.CAIXAS, 0) "
                             "ELSE COALESCE(LE.PESO, 0) END");
    // The quantity above uses the same test on 'U', so number and unit agree: 12 boxes weighing
    // 240 kg show as 12 CX for a 'U' item and as 240 KG for another.
    const QString unidade = QStringLiteral("CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN 'CX' ELSE 'KG' END");
    // Kept in one string because the SELECT and the GROUP BY need the identical expression.
    const QString ordemVenda = QStringLiteral("COALESCE(I.ID_ORDEM_VENDA, T.ID_ORDEM_VENDA)");
    // The shifts are built twice, with an alias for the SELECT and without one for the GROUP BY.
    // For t = 2 they are COALESCE(I.TURNO2, 0) AS TURNO2 and COALESCE(I.TURNO2, 0).
    QStringList turnos, turnosGrupo;
    for (int t = 1; t <= 4; ++t) {
        turnos << QStringLiteral("COALESCE(I.TURNO%1, 0) AS TURNO%1").arg(t);
        turnosGrupo << QStringLiteral("COALESCE(I.TURNO%1, 0)").arg(t);
    }
    // The allocation of a product against a sales order is the sales order's, whatever number
    // of items of the mother's orders ask for it: taken once per summed row.
    const auto [alocado, alocar] = RegrasItem::sqlAlocacaoNaLinha(QStringLiteral("G.ID_ORDEM_VENDA"),
                                                                  QStringLiteral("G.SEQUENCIAL_PRODUTO"),
                                                                  QStringLiteral("G.CODIGO_EMPRESA_LINHA"));
    // The allocation expressions refer to G.ID_ORDEM_VENDA, G.SEQUENCIAL_PRODUTO and
    // G.CODIGO_EMPRESA_LINHA, so the inner query must go on returning these names. Rows without a
    // sales order get 0 in both columns; with 1000 to allocate and 400 allocated, TOTAL_ALOCADO is
    // 400 and SALDO_CONTRATO 600. LOTE_ENTRADA is reduced to one row per item first, so an item
    // with many boxes still adds its QUANTIDADE_PRODUZIR once.
    const QString sql = junta({
        "SELECT G.*, CASE WHEN G.ID_ORDEM_VENDA IS NULL THEN 0 ELSE " + alocado + " END AS TOTAL_ALOCADO,",
        "  CASE WHEN G.ID_ORDEM_VENDA IS NULL THEN 0 ELSE " + alocar + " - " + alocado +
            " END AS SALDO_CONTRATO",
        "FROM (SELECT COALESCE(LP.SEQUENCIA, 0) AS SEQUENCIA_PROCESSO, " + descricaoProcesso("PR", "LP") +
            " AS DESCRICAO_PROCESSO,",
        "  I.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.DESCRICAO AS NOME_PRODUTO, " + unidade +
            " AS UNIDADE_MEDIDA,",
        "  " + ordemVenda + " AS ID_ORDEM_VENDA, I.SIF, " + turnos.join(QStringLiteral(", ")) + ",",
        "  L.CODIGO_EMPRESA AS CODIGO_EMPRESA_LINHA, SUM(I.QUANTIDADE_PRODUZIR) AS QUANTIDADE_PRODUZIR,",
        "  SUM(" + produzido + ") AS QUANTIDADE_PRODUZIDA",
        "FROM QELTA_PCP.ITEM_TABELA_PCP I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "LEFT JOIN (SELECT ID_ITEM_TABELA_PCP, COUNT(*) AS CAIXAS, SUM(PESO) AS PESO FROM "
        "QELTA_PCP.LOTE_ENTRADA",
        "  WHERE PRODUCAO = 1 GROUP BY ID_ITEM_TABELA_PCP) LE ON LE.ID_ITEM_TABELA_PCP = "
        "I.ID_ITEM_TABELA_PCP",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PROCESSO PR ON PR.ID_PROCESSO = I.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = I.ID_PROCESSO",
        "WHERE T.ID_TABELA_PCP_MAE = :mae",
        "GROUP BY LP.SEQUENCIA, PR.ID_PROCESSO, PR.DESCRICAO, I.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, "
        "P.DESCRICAO,",
        "  " + unidade + ", " + ordemVenda + ", I.SIF, " + turnosGrupo.join(QStringLiteral(", ")) +
            ", L.CODIGO_EMPRESA) G",
        "ORDER BY G.SEQUENCIA_PROCESSO, G.CODIGO_PRODUTO, COALESCE(G.ID_ORDEM_VENDA, 0)",
    });
    return c.execute(sql, {{QStringLiteral("mae"), idMae}});
}

db::ResultSet insumos(db::Connection& c, double idMae) {
    // The aliases PR and LP are not joined in this text: they must come from the fragment
    // RegrasInsumo::sqlProcessoDoInsumo returns, and renaming them there breaks this query. A kind
    // other than 'E' or 'I' shows null. The sums skip null consumption, and a group with nothing
    // but nulls gives null, not 0.
    const QString sql = junta({
        "SELECT COALESCE(LP.SEQUENCIA, 0) AS SEQUENCIA_PROCESSO, " + descricaoProcesso("PR", "LP") +
            " AS PROCESSO,",
        "  SUBSTR(P.CODIGO_PRODUTO || ' - ' || P.DESCRICAO, 1, 255) AS DESCRICAO_PRODUTO,",
        "  SUBSTR(CAST(I.CODIGO_MATERIAL AS VARCHAR(20)) || ' - ' || MT.NOME, 1, 255) AS DESCRICAO_MATERIAL,",
        "  I.CODIGO_UNIDADE_MEDIDA, CASE I.ESPECIE WHEN 'E' THEN 'Embalagem' WHEN 'I' THEN 'Insumo' END AS "
        "ESPECIE,",
        "  COALESCE(I.DESCARTAR, 0) AS DESCARTAR, COALESCE(I.REQUISICAO, 0) AS REQUISICAO,",
        "  COALESCE(I.PERMITE_ALTERACAO, 0) AS PERMITE_ALTERACAO, I.ORIGEM,",
        "  SUM(I.CONSUMO_PREVISTO) AS CONSUMO_PREVISTO, SUM(I.CONSUMO_TEORICO) AS CONSUMO_TEORICO,",
        "  SUM(I.CONSUMO_REAL) AS CONSUMO_REAL",
        "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_MAT.MATERIAL MT ON MT.CODIGO_MATERIAL = I.CODIGO_MATERIAL",
        RegrasInsumo::sqlProcessoDoInsumo(),
        "WHERE T.ID_TABELA_PCP_MAE = :mae",
        "GROUP BY LP.SEQUENCIA, PR.ID_PROCESSO, PR.DESCRICAO, I.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, "
        "P.DESCRICAO,",
        "  I.CODIGO_MATERIAL, MT.NOME, I.CODIGO_UNIDADE_MEDIDA, I.ESPECIE, COALESCE(I.DESCARTAR, 0),",
        "  COALESCE(I.REQUISICAO, 0), COALESCE(I.PERMITE_ALTERACAO, 0), I.ORIGEM",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), I.CODIGO_MATERIAL, P.CODIGO_PRODUTO",
    });
    return c.execute(sql, {{QStringLiteral("mae"), idMae}});
}

db::ResultSet escalaAbate(db::Connection& c, double idMae) {
    db::ResultSet rs;
    // The columns are set before anything is read, so the early return below still gives the
    // caller its column names.
    for (const char* nome :
         {"SEQUENCIA", "NUMERO_LOTE", "CURRAL", "ID_ORDEM_COMPRA_GADO", "PECUARISTA", "OBSERVACAO", "ESPECIE",
          "QUANTIDADE", "RASTREADO", "DESTINO", "PREVISAO_INICIO"})
        rs.columns.append({QLatin1String(nome)});
    const db::ResultSet mae =
        c.execute(QStringLiteral("SELECT DATA_PROGRAMACAO, CODIGO_EMPRESA, ID_FAMILIA FROM "
                                 "QELTA_PCP.TABELA_PCP_MAE WHERE ID_TABELA_PCP_MAE = :m"),
                  {{QStringLiteral("m"), idMae}});
    // The schedule is asked for by family, so a mother order that is not found or has no family
    // yields columns without rows.
    if (mae.empty() || apoio::vazio(mae.value(0, QStringLiteral("ID_FAMILIA"))))
        return rs;
    const auto escala = RegrasMateriaPrima::escalaAbate(
        c, db::normalized(mae.value(0, QStringLiteral("DATA_PROGRAMACAO"))),
        mae.value(0, QStringLiteral("CODIGO_EMPRESA")), mae.value(0, QStringLiteral("ID_FAMILIA")));
    // Values meet their columns by position, not by name: l.sequencia falls under SEQUENCIA and
    // l.previsaoInicio, the eleventh, under PREVISAO_INICIO. A column added above needs its value
    // at the same place here.
    for (const auto& l : escala)
        rs.rows.append({l.sequencia, l.lote, l.curral, l.ordemCompra, l.pecuarista, l.observacao, l.especie,
                        l.quantidade, l.rastreado, l.destino, l.previsaoInicio});
    return rs;
}

} // namespace qelta::scheduling::resumo_mae
