/*
 * Builds the SQL the scheduling board reads and saves with, and binds its date windows. The main
 * query joins three SELECTs with UNION ALL: ordinary orders, industrialised orders and mother
 * orders, then derives the displayed state and the position within the day. The parts are matched
 * by column position and take their names from the first, so a column changed in one must change
 * in the others. defineJanela() supplies the four date limits; :TIPO, :ID_LINHA_PRODUCAO and
 * :SITUACAO have to be bound separately. The save statements compare the row with the values read
 * earlier, so they depend on how the query presents each column.
 */
#include "scheduling/rules/ProgramacaoSql.h"

#include "platform/db/DateTime.h"
#include "platform/db/Dialect.h"

namespace qelta::scheduling {

namespace {

// A code outside the list, or null, gives NULL, which is why the callers that concatenate the
// result wrap it in COALESCE. The texts must stay equal to those of descricaoTipoProcesso().
QString casoTipoProcesso(const QString& column) {
    return QStringLiteral("CASE %1 WHEN 'D' THEN 'Desossa' WHEN 'M' THEN 'Miúdos' WHEN 'T' THEN 'Tendal' "
                          "WHEN 'E' THEN 'Embutidos' WHEN 'I' THEN 'Industrializado' END")
        .arg(column);
}

// Columns of the order's line, its family and the texts of its codes, alike in every part.
QString colunasLinhaFamilia() {
    // The query that uses this list must alias the family as F and the production line as L.
    return QStringLiteral(
               "F.CODIGO_FAMILIA, F.DESCRICAO AS DESCRICAO_FAMILIA, F.PESO_MEDIO, F.RENDIMENTO_TOTAL, "
               "L.ID_LINHA_PRODUCAO, L.DESCRICAO AS DESCRICAO_LINHA, L.TIPO_PROCESSO, "
               "L.CODIGO_EMPRESA AS CODIGO_EMPRESA_LINHA, L.PESAGEM, L.GERA_REQUISICAO_AUTOMATICA, "
               "L.CODIGO_ALMOXARIFADO_INSUMO, L.CODIGO_OBJETO_CUSTO, L.FORMA_ENTRADA_PADRAO, "
               "L.DATA_PRODUCAO_IGUAL_PROGRAM, L.VALIDA_DATA_ENCERRAMENTO_OP, L.DIAS_LIMITE_DATA_ABATE, "
               "L.OBRIGA_ORDEM_RECEBIMENTO_OP, %1 AS DESC_TIPO_PROCESSO")
        .arg(casoTipoProcesso(QStringLiteral("L.TIPO_PROCESSO")));
}

// One of the two order parts: `industrializado` selects the orders whose ORIGEM is 'I'.
QString parteOrdens(const db::Dialect& d, bool industrializado) {
    const QString crlf = d.crlf();
    // What the production-hours package reports for an order: its state text and the code of
    // its newest interval.
    const QString textoPacote = QStringLiteral(
        "CASE WHEN EXISTS (SELECT 1 FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP "
        "AND H.DATA_FIM IS NULL) THEN 'Iniciada' "
        "WHEN EXISTS (SELECT 1 FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP) "
        "THEN 'Finalizada' ELSE 'Não Iniciada' END");
    // Newest means the highest interval id, not the latest date. An order without intervals yields
    // NULL here.
    const QString codigoHistorico = QStringLiteral(
        "(SELECT H.SITUACAO FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP "
        "ORDER BY H.ID_HISTORICO_HORAS_TABELA_PCP DESC LIMIT 1)");
    // Takes the first item, by id, that has a process, and prefixes the process's sequence in the
    // order's line: sequence 2 and description "Corte" read "2 - Corte". Without such an item the
    // text is a single space, as it is for orders that are not industrialised.
    const QString processo =
        industrializado
            ? QStringLiteral("COALESCE((SELECT CAST(LP.SEQUENCIA AS VARCHAR(20)) || ' - ' || P.DESCRICAO "
                             "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_PCP.PROCESSO P ON P.ID_PROCESSO = I.ID_PROCESSO "
                             "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                             "AND LP.ID_PROCESSO = I.ID_PROCESSO WHERE I.ID_TABELA_PCP = T.ID_TABELA_PCP "
                             "ORDER BY I.ID_ITEM_TABELA_PCP LIMIT 1), ' ')")
            : QStringLiteral("' '");
    // Shifts and weighing flags are stored for industrialised orders only.
    const auto armazenado = [&](const char* column) {
        // Keeps the column's name and position in both parts. "TURNO1" becomes "COALESCE(T.TURNO1,
        // 0) AS TURNO1" for industrialised orders and "0 AS TURNO1" for the others, whatever the
        // table holds.
        const QString c = QLatin1String(column);
        return (industrializado ? QStringLiteral("COALESCE(T.%1, 0)").arg(c) : QStringLiteral("0")) +
               QStringLiteral(" AS ") + c;
    };
    // The order of these entries is a contract with parteMaes(), whose list has the same groups in
    // the same sequence. The weights treat missing figures as zero: quantity 100, average weight
    // 12 and yield 70 give PESO_TOTAL 1200 and PESO_LIQUIDO 840.
    QStringList cols{
        QStringLiteral(":TIPO AS TIPO"),
        QStringLiteral("T.ID_TABELA_PCP"),
        QStringLiteral("T.OPERACAO, T.JUSTIFICATIVA_REPROCESSO, T.CODIGO_EMPRESA, T.ID_ORDEM_VENDA, T.SITUACAO, "
                       "T.PRIORIDADE, T.ORIGEM, T.DESCRICAO, T.FINALIZA_ORDEM_AUTOMATICO, T.DATA_PROGRAMACAO, "
                       "T.ID_FAMILIA, T.QUANTIDADE, T.LIBERADO, T.DATA_LIBERADO, T.USUARIO_LIBERADO, "
                       "T.ID_RECEPCAO_PRODUTO, T.ID_TABELA_PCP_MAE, T.PRODUCAO_CONJUNTA"),
        d.dateTimeText(QStringLiteral("T.DATA_ABERTURA")) + QStringLiteral(" AS DATA_ABERTURA"),
        d.dateTimeText(QStringLiteral("T.DATA_ENCERRAMENTO")) + QStringLiteral(" AS DATA_ENCERRAMENTO"),
        d.truncDay(QStringLiteral("T.DATA_ENCERRAMENTO")) + QStringLiteral(" AS DT_ENC_EXIBICAO"),
        QStringLiteral("T.DATA_FECHAMENTO, T.USUARIO_FECHAMENTO, T.DATA_FINALIZACAO_CONSUMO"),
        QStringLiteral("COALESCE(T.LOTE_ABATE_ETIQUETA, 0) AS LOTE_ABATE_ETIQUETA"),
        armazenado("TURNO1"), armazenado("TURNO2"), armazenado("TURNO3"), armazenado("TURNO4"),
        armazenado("ATIVA_ENTRADA"), armazenado("ATIVA_SAIDA"),
        industrializado ? QStringLiteral("CAST(NULL AS NUMERIC) AS ID_ENTIDADE_TERCEIRA, CAST(NULL AS NUMERIC) AS "
                                         "CODIGO_ENTIDADE_TERC, CAST(NULL AS VARCHAR(120)) AS NOME_FANTASIA")
                        : QStringLiteral("T.ID_ENTIDADE_TERCEIRA, TER.CODIGO_ENTIDADE AS CODIGO_ENTIDADE_TERC, "
                                         "TER.NOME AS NOME_FANTASIA"),
        QStringLiteral("FORN.NOME AS NOME_FORNECEDOR, REC.CERTIFICADO_SANITARIO"),
        QStringLiteral("CASE T.SITUACAO WHEN 'A' THEN 'Ativa' WHEN 'C' THEN 'Concluída' WHEN 'P' THEN 'Pausa' "
                       "WHEN 'W' THEN 'Ag.Aprovação' WHEN 'X' THEN 'Cancelada' END AS DESCRICAO_SITUACAO"),
        QStringLiteral("CASE T.ORIGEM WHEN 'P' THEN 'Produção' WHEN 'M' THEN 'Miúdos' WHEN 'T' THEN 'Tendal' "
                       "WHEN 'E' THEN 'Embutidos' END AS DESCRICAO_ORIGEM"),
        QStringLiteral("OV.DESCRICAO AS DESCRICAO_ORDEM_VENDA"),
        QStringLiteral("'OP: ' || CAST(T.ID_TABELA_PCP AS VARCHAR(20)) || %1 || 'Processo: ' || "
                       "COALESCE(%2, '') || %1 || %1 || COALESCE(SUBSTR(T.DESCRICAO, 1, 60), '') AS NUMERO_DESCRICAO_OP")
            .arg(crlf, casoTipoProcesso(QStringLiteral("L.TIPO_PROCESSO"))),
        colunasLinhaFamilia(),
        QStringLiteral("COALESCE(T.QUANTIDADE, 0) * COALESCE(F.PESO_MEDIO, 0) AS PESO_TOTAL"),
        QStringLiteral("COALESCE(T.QUANTIDADE, 0) * COALESCE(F.PESO_MEDIO, 0) * COALESCE(F.RENDIMENTO_TOTAL, 0) / 100 "
                       "AS PESO_LIQUIDO"),
        QStringLiteral("COALESCE((SELECT MAX(NB.PROCESSADO) FROM QELTA_PCP.NECESSIDADE_BRUTA NB "
                       "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = NB.ID_ITEM_TABELA_PCP "
                       "WHERE I.ID_TABELA_PCP = T.ID_TABELA_PCP), 0) AS PROCESSADO"),
        QStringLiteral("CAST(SUBSTR(%1, 1, 30) AS VARCHAR(30)) AS D_SITUACAO_TABELA_PCP").arg(textoPacote),
        QStringLiteral("CAST(SUBSTR(%1, 1, 1) AS VARCHAR(1)) AS SITUACAO_HISTORICO").arg(codigoHistorico),
        processo + QStringLiteral(" AS PROCESSO"),
        industrializado ? QStringLiteral("CASE WHEN T.DATA_ENCERRAMENTO IS NOT NULL THEN 1 ELSE 0 END AS SITUACAO_ENCERRADO, "
                                         "CASE WHEN T.DATA_FECHAMENTO IS NOT NULL AND T.USUARIO_FECHAMENTO IS NOT NULL "
                                         "THEN 1 ELSE 0 END AS SITUACAO_FECHAMENTO, "
                                         "CASE WHEN T.DATA_FINALIZACAO_CONSUMO IS NOT NULL AND "
                                         "T.USUARIO_FINALIZACAO_CONSUMO IS NOT NULL THEN 1 ELSE 0 END AS SITUACAO_INSUMOS, "
                                         "CASE WHEN EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO IN2 "
                                         "WHERE IN2.ID_TABELA_PCP = T.ID_TABELA_PCP) THEN 'Possui' ELSE '-' END "
                                         "AS DESC_POSSUI_INSUMOS")
                        : QStringLiteral("0 AS SITUACAO_ENCERRADO, 0 AS SITUACAO_FECHAMENTO, 0 AS SITUACAO_INSUMOS, "
                                         "' ' AS DESC_POSSUI_INSUMOS"),
        QStringLiteral("0 AS SELECIONADO, 0 AS TABELA_MAE"),
    };
    // The two order parts split on ORIGEM and must not overlap, since UNION ALL would show an
    // order twice. A null ORIGEM is turned into a space because NULL <> 'I' is not true and the
    // order would drop out of both. With :TIPO 'P' each part uses its own date window; 'G' brings
    // just the non-industrialised orders that have no programmed date and are in state :SITUACAO.
    QString where;
    if (industrializado)
        where = QStringLiteral("T.ORIGEM = 'I' AND :TIPO = 'P' AND T.DATA_PROGRAMACAO >= :DATA_INICIO "
                               "AND T.DATA_PROGRAMACAO < :DATA_FINAL_FIM");
    else
        where = QStringLiteral("COALESCE(T.ORIGEM, ' ') <> 'I' AND ((:TIPO = 'P' AND T.DATA_PROGRAMACAO >= :DATA_BASE_INICIO "
                               "AND T.DATA_PROGRAMACAO < :DATA_BASE_FIM) OR (:TIPO = 'G' AND T.DATA_PROGRAMACAO IS NULL "
                               "AND T.SITUACAO = :SITUACAO))");
    // Line id 0 stands for all lines. An order must have an existing line to appear, while a
    // missing family, sales order, third party or reception leaves null columns.
    return QStringLiteral("SELECT %1 FROM QELTA_PCP.TABELA_PCP T "
                          "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                          "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = T.ID_FAMILIA "
                          "LEFT JOIN QELTA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = T.ID_ORDEM_VENDA "
                          "LEFT JOIN QELTA_VEN.ENTIDADE TER ON TER.ID_ENTIDADE = T.ID_ENTIDADE_TERCEIRA "
                          "LEFT JOIN QELTA_VEN.RECEPCAO_PRODUTO REC ON REC.ID_RECEPCAO_PRODUTO = T.ID_RECEPCAO_PRODUTO "
                          "LEFT JOIN QELTA_VEN.ENTIDADE FORN ON FORN.ID_ENTIDADE = REC.ID_ENTIDADE_FORNECEDOR "
                          "WHERE (:ID_LINHA_PRODUCAO = 0 OR T.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO) AND %2")
        .arg(cols.join(QStringLiteral(", ")), where);
}

// Presents mother orders as rows of the same grid. The mother's id fills both ID_TABELA_PCP and
// ID_TABELA_PCP_MAE, so TABELA_MAE = 1 is what tells it from an order with the same number. Its
// process text comes from the first item among its child orders.
QString parteMaes(const db::Dialect& d) {
    const QString crlf = d.crlf();
    // Columns without a name here take theirs from parteOrdens(), so each NULL or 0 holds a place
    // and removing one shifts the values after it.
    QStringList cols{
        QStringLiteral(":TIPO AS TIPO"),
        QStringLiteral("M.ID_TABELA_PCP_MAE AS ID_TABELA_PCP"),
        QStringLiteral("NULL, NULL, M.CODIGO_EMPRESA, NULL, NULL, NULL, NULL, M.DESCRICAO, NULL, M.DATA_PROGRAMACAO, "
                       "M.ID_FAMILIA, 0, 0, NULL, NULL, NULL, M.ID_TABELA_PCP_MAE, 0"),
        QStringLiteral("NULL, NULL, NULL"),
        QStringLiteral("NULL, NULL, NULL"),
        QStringLiteral("NULL"),
        QStringLiteral("0, 0, 0, 0, 0, 0"),
        QStringLiteral("NULL, NULL, NULL"),
        QStringLiteral("NULL, NULL"),
        QStringLiteral("NULL"),
        QStringLiteral("NULL"),
        QStringLiteral("NULL"),
        QStringLiteral("'OP Mãe: ' || CAST(M.ID_TABELA_PCP_MAE AS VARCHAR(20)) || %1 || 'Processo: ' || COALESCE(%2, '') "
                       "|| %1 || %1 || COALESCE(SUBSTR(M.DESCRICAO, 1, 60), '')")
            .arg(crlf, casoTipoProcesso(QStringLiteral("L.TIPO_PROCESSO"))),
        colunasLinhaFamilia(),
        QStringLiteral("0, 0, 0"),
        QStringLiteral("NULL, NULL"),
        QStringLiteral("COALESCE((SELECT CAST(LP.SEQUENCIA AS VARCHAR(20)) || ' - ' || P.DESCRICAO "
                       "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_TABELA_PCP = T.ID_TABELA_PCP "
                       "JOIN QELTA_PCP.PROCESSO P ON P.ID_PROCESSO = I.ID_PROCESSO "
                       "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                       "AND LP.ID_PROCESSO = I.ID_PROCESSO WHERE T.ID_TABELA_PCP_MAE = M.ID_TABELA_PCP_MAE "
                       "ORDER BY I.ID_ITEM_TABELA_PCP LIMIT 1), ' ')"),
        QStringLiteral("0, 0, 0, ' '"),
        QStringLiteral("0, 1"),
    };
    // The window follows the line's process type here, whereas orders choose theirs by ORIGEM. A
    // mother whose line has no process type fits neither branch and is left out.
    return QStringLiteral("SELECT %1 FROM QELTA_PCP.TABELA_PCP_MAE M "
                          "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = M.ID_LINHA_PRODUCAO "
                          "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = M.ID_FAMILIA "
                          "WHERE :TIPO = 'P' AND (:ID_LINHA_PRODUCAO = 0 OR M.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO) AND "
                          "((L.TIPO_PROCESSO = 'I' AND M.DATA_PROGRAMACAO >= :DATA_INICIO "
                          "AND M.DATA_PROGRAMACAO < :DATA_FINAL_FIM) OR (L.TIPO_PROCESSO <> 'I' "
                          "AND M.DATA_PROGRAMACAO >= :DATA_BASE_INICIO AND M.DATA_PROGRAMACAO < :DATA_BASE_FIM))")
        .arg(cols.join(QStringLiteral(", ")));
}

} // namespace

// Surrounding spaces are ignored, but case counts; an unknown code gives an empty string.
QString descricaoTipoProcesso(const QString& tipo) {
    static const QHash<QString, QString> texts{{"D", "Desossa"},   {"M", QString::fromUtf8("Miúdos")},
                                               {"T", "Tendal"},    {"E", "Embutidos"},
                                               {"I", "Industrializado"}};
    return texts.value(tipo.trimmed());
}

// The same texts as the DESCRICAO_SITUACAO column of the main query, so both must change together.
QString descricaoSituacao(const QString& situacao) {
    static const QHash<QString, QString> texts{{"A", "Ativa"},
                                               {"C", QString::fromUtf8("Concluída")},
                                               {"P", "Pausa"},
                                               {"W", QString::fromUtf8("Ag.Aprovação")},
                                               {"X", "Cancelada"}};
    return texts.value(situacao.trimmed());
}

// A line is listed when it is active, belongs to a permitted company and is linked to the current
// user; failing one of the three hides it. Lines of the current company come first, then the rest,
// each group by description.
QStringList sqlLinhas() {
    return {
        "SELECT L.ID_LINHA_PRODUCAO, L.CODIGO_EMPRESA, L.DESCRICAO, L.CODIGO_ALMOXARIFADO_PRODUCAO, E.UF, E.SIF,",
        "       L.UTILIZA_TURNO_PRODUCAO, L.TIPO_PROCESSO, L.OPERACAO_PRODUCAO, L.OPERACAO_REPROCESSO,",
        "       L.OPERACAO_RECLASSIFICACAO, L.POSSUI_ETAPAS_PRODUCAO, L.DIAS_LIMITE_DATA_ABATE,",
        "       L.DIAS_FUTURO_DATA_ETIQUETA, L.PERMITE_FECHAR_OP_ELABORACAO",
        "FROM QELTA_PCP.LINHA_PRODUCAO L",
        "JOIN QELTA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = L.CODIGO_EMPRESA",
        "WHERE L.ATIVA = 1",
        "  AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM QELTA.EMPRESAS_PERMITIDAS)",
        "  AND EXISTS (SELECT 1 FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO U",
        "              WHERE U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO AND U.USUARIO = TRIM(qelta_user()))",
        "ORDER BY CASE WHEN L.CODIGO_EMPRESA = qelta_get_empresa() THEN 0 ELSE 1 END, L.DESCRICAO",
    };
}

// The board's main query, in three levels: the union B, a level that computes SITUACAO_TABELA_PCP
// and CAMPO_RESOURCE, and an outer SELECT where both can be used in conditions. CAMPO_RESOURCE
// counts from 0 within each DATA_PROGRAMACAO: a mother row and orders of priority 1 and 2 get 0, 1
// and 2. It is computed before conditions on the outer level apply, so rows filtered there leave
// gaps.
QStringList sqlPrincipal(db::Backend backend) {
    const db::Dialect& d = db::Dialect::of(backend);
    // The order of the CASE branches matters. On an industrialised line the end date outranks the
    // production intervals: ended without a closing date is 'Encerrada', with one 'Fechada'. On
    // other lines an open interval whose newest code is 'P' reads 'Programada', while code 'A'
    // leaves 'Iniciada'.
    return {
        "SELECT * FROM (",
        "SELECT B.*, CASE",
        "  WHEN B.TABELA_MAE = 1 THEN NULL",
        "  WHEN B.TIPO_PROCESSO = 'I' THEN CASE",
        "    WHEN B.DATA_ENCERRAMENTO IS NOT NULL AND B.DATA_FECHAMENTO IS NULL THEN 'Encerrada'",
        "    WHEN B.DATA_ENCERRAMENTO IS NOT NULL THEN 'Fechada'",
        "    WHEN B.D_SITUACAO_TABELA_PCP = 'Iniciada' AND B.SITUACAO_HISTORICO IN ('A', 'E', 'S') THEN 'Ativa'",
        "    WHEN B.D_SITUACAO_TABELA_PCP = 'Finalizada' AND B.SITUACAO_HISTORICO = 'P' THEN 'Desativada'",
        "    ELSE B.D_SITUACAO_TABELA_PCP END",
        "  WHEN B.D_SITUACAO_TABELA_PCP = 'Iniciada' AND COALESCE(B.SITUACAO_HISTORICO, ' ') NOT IN ('A', 'E')",
        "    THEN 'Programada'",
        "  ELSE B.D_SITUACAO_TABELA_PCP END AS SITUACAO_TABELA_PCP,",
        "  ROW_NUMBER() OVER (PARTITION BY B.DATA_PROGRAMACAO",
        "    ORDER BY B.TABELA_MAE DESC, COALESCE(B.PRIORIDADE, 0), B.ID_TABELA_PCP) - 1 AS CAMPO_RESOURCE",
        "FROM (",
        parteOrdens(d, false),
        "UNION ALL",
        parteOrdens(d, true),
        "UNION ALL",
        parteMaes(d),
        ") B",
        ") PROGRAMACAO",
        "/* Clausula WHERE */",
        "/* Clausula ORDER BY */",
        "ORDER BY DATA_PROGRAMACAO, TABELA_MAE DESC, COALESCE(PRIORIDADE, 0), ID_TABELA_PCP",
    };
}

// Parameters starting with OLD_ carry the values as read, the others the values to write. An
// update whose old values no longer match the table changes no row.
db::UpdateSql sqlGravacaoOrdem(db::Backend backend) {
    const db::Dialect& d = db::Dialect::of(backend);
    // The end date is read as text, so it is converted back for writing and compared as text in
    // the update's WHERE.
    const QString encerramento = d.dateTimeFromText(QStringLiteral(":DATA_ENCERRAMENTO"));
    db::UpdateSql u;
    // The release condition accepts two values so that a release made along with the save still
    // matches. Read as 0 and now 1 in both record and table, the row is found; read as 0 and still
    // 0 in the record while someone else set 1 in the table, it is not.
    u.modifySql = QStringList{
        "UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = :SITUACAO, PRIORIDADE = :PRIORIDADE, ORIGEM = :ORIGEM,",
        "  DESCRICAO = :DESCRICAO, OPERACAO = :OPERACAO, JUSTIFICATIVA_REPROCESSO = :JUSTIFICATIVA_REPROCESSO,",
        "  DATA_ENCERRAMENTO = " + encerramento + ",",
        "  FINALIZA_ORDEM_AUTOMATICO = :FINALIZA_ORDEM_AUTOMATICO, DATA_PROGRAMACAO = :DATA_PROGRAMACAO,",
        "  ID_FAMILIA = :ID_FAMILIA, QUANTIDADE = :QUANTIDADE, ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO,",
        "  CODIGO_EMPRESA = :CODIGO_EMPRESA, LOTE_ABATE_ETIQUETA = :LOTE_ABATE_ETIQUETA, TURNO1 = :TURNO1,",
        "  TURNO2 = :TURNO2, TURNO3 = :TURNO3, TURNO4 = :TURNO4, ID_ENTIDADE_TERCEIRA = :ID_ENTIDADE_TERCEIRA,",
        "  ID_RECEPCAO_PRODUTO = :ID_RECEPCAO_PRODUTO, PRODUCAO_CONJUNTA = :PRODUCAO_CONJUNTA",
        "WHERE ID_TABELA_PCP = :OLD_ID_TABELA_PCP AND :OLD_TABELA_MAE = 0",
        // Written only over what was read: an order another user ended, reopened, moved or
        // changed meanwhile is refused instead of being silently put back.
        "  AND COALESCE(SITUACAO, ' ') = COALESCE(:OLD_SITUACAO, ' ')",
        "  AND COALESCE(" + d.dateTimeText(QStringLiteral("DATA_ENCERRAMENTO")) + ", ' ') = COALESCE(:OLD_DATA_ENCERRAMENTO, ' ')",
        "  AND COALESCE(" + d.dateTimeText(QStringLiteral("DATA_PROGRAMACAO")) + ", ' ') = COALESCE(" +
            d.dateTimeText(QStringLiteral(":OLD_DATA_PROGRAMACAO")) + ", ' ')",
        "  AND COALESCE(ID_LINHA_PRODUCAO, 0) = COALESCE(:OLD_ID_LINHA_PRODUCAO, 0)",
        "  AND COALESCE(LOTE_ABATE_ETIQUETA, 0) = COALESCE(:OLD_LOTE_ABATE_ETIQUETA, 0)",
        // The release is not written here (the release writes it with the save): the row must
        // still be released or not as it was read or as the record now says; an editor opened
        // before another user released the order changes nothing.
        "  AND COALESCE(LIBERADO, 0) IN (COALESCE(:OLD_LIBERADO, 0), COALESCE(:LIBERADO, 0))",
    };
    // The other columns written, each as read (null equal to null). The shifts are read as
    // stored only on industrialised orders, the third party only on the others.
    const auto comoLido = [](const QString& coluna) {
        // For PRIORIDADE this gives "(PRIORIDADE = :OLD_PRIORIDADE OR (PRIORIDADE IS NULL AND
        // :OLD_PRIORIDADE IS NULL))". The second half is needed because null = null is not true in
        // SQL, and a row with an empty column could not be saved.
        return QStringLiteral("(%1 = :OLD_%1 OR (%1 IS NULL AND :OLD_%1 IS NULL))").arg(coluna);
    };
    // A column added to the SET list needs a comparison too, or a save would overwrite another
    // user's change to it unnoticed.
    for (const char* coluna : {"PRIORIDADE", "ORIGEM", "DESCRICAO", "OPERACAO", "JUSTIFICATIVA_REPROCESSO",
                               "FINALIZA_ORDEM_AUTOMATICO", "ID_FAMILIA", "QUANTIDADE", "CODIGO_EMPRESA",
                               "ID_RECEPCAO_PRODUTO", "PRODUCAO_CONJUNTA"})
        u.modifySql << QStringLiteral("  AND ") + comoLido(QLatin1String(coluna));
    // The origin as read decides, because it fixed how these columns were presented. An ordinary
    // order with TURNO1 = 1 in the table is read as 0, so comparing its shifts would match no row.
    u.modifySql << QStringLiteral("  AND (COALESCE(:OLD_ORIGEM, ' ') <> 'I' OR (COALESCE(TURNO1, 0) = "
                                  "COALESCE(:OLD_TURNO1, 0) AND COALESCE(TURNO2, 0) = COALESCE(:OLD_TURNO2, 0) "
                                  "AND COALESCE(TURNO3, 0) = COALESCE(:OLD_TURNO3, 0) AND COALESCE(TURNO4, 0) "
                                  "= COALESCE(:OLD_TURNO4, 0)))")
                << QStringLiteral("  AND (COALESCE(:OLD_ORIGEM, ' ') = 'I' OR ") +
                       comoLido(QStringLiteral("ID_ENTIDADE_TERCEIRA")) + QStringLiteral(")");
    // The new id must already be in the record, as it is not generated here. Unlike the update,
    // the insert writes LIBERADO, ATIVA_ENTRADA and ATIVA_SAIDA, and the opening date comes from
    // qelta_sysdate().
    u.insertSql = QStringList{
        "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, SITUACAO, PRIORIDADE, ORIGEM, DESCRICAO,",
        "  DATA_ENCERRAMENTO, FINALIZA_ORDEM_AUTOMATICO, DATA_PROGRAMACAO, ID_FAMILIA, QUANTIDADE, ID_LINHA_PRODUCAO,",
        "  OPERACAO, JUSTIFICATIVA_REPROCESSO, LOTE_ABATE_ETIQUETA, TURNO1, TURNO2, TURNO3, TURNO4, ATIVA_ENTRADA,",
        "  ATIVA_SAIDA, ID_ENTIDADE_TERCEIRA, LIBERADO, ID_RECEPCAO_PRODUTO, PRODUCAO_CONJUNTA, DATA_ABERTURA)",
        "VALUES (:ID_TABELA_PCP, :CODIGO_EMPRESA, :SITUACAO, :PRIORIDADE, :ORIGEM, :DESCRICAO,",
        "  " + encerramento + ", :FINALIZA_ORDEM_AUTOMATICO, :DATA_PROGRAMACAO, :ID_FAMILIA, :QUANTIDADE,",
        "  :ID_LINHA_PRODUCAO, :OPERACAO, :JUSTIFICATIVA_REPROCESSO, :LOTE_ABATE_ETIQUETA, :TURNO1, :TURNO2, :TURNO3,",
        "  :TURNO4, :ATIVA_ENTRADA, :ATIVA_SAIDA, :ID_ENTIDADE_TERCEIRA, :LIBERADO, :ID_RECEPCAO_PRODUTO,",
        "  :PRODUCAO_CONJUNTA, qelta_sysdate())",
    };
    // A mother row shares the grid (its id is the mother's): it never reaches these statements.
    u.deleteSql = QStringList{"DELETE FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :OLD_ID_TABELA_PCP AND :OLD_TABELA_MAE = 0"};
    // A mother's id can equal that of an unrelated order in TABELA_PCP, which is why the update
    // and the delete also require :OLD_TABELA_MAE = 0.
    u.noRowWhen = QStringLiteral("TABELA_MAE");
    return u;
}

// The maximum covers all orders of the line, whatever their date or state: a highest priority of 7
// gives 8.
double proximaPrioridade(db::Connection& c, const QVariant& idLinha) {
    const QVariant maior = c.execute(QStringLiteral("SELECT MAX(PRIORIDADE) FROM QELTA_PCP.TABELA_PCP "
                                                    "WHERE ID_LINHA_PRODUCAO = :linha"),
                                     {{QStringLiteral("linha"), idLinha}})
                               .scalar();
    // MAX gives null when the line has no orders or none with a priority, and numbering then
    // starts at 1.
    return maior.isValid() && !maior.isNull() ? maior.toDouble() + 1 : 1.0;
}

// Both windows include their start and exclude their end, matching the >= and < of the queries, so
// the end is moved one day on to keep the whole last day.
void defineJanela(db::DataSet& mainTable, const QDate& dataBase, const QDate& inicio, const QDate& fim) {
    mainTable.setParam(QStringLiteral("DATA_BASE_INICIO"), db::naive(dataBase.addMonths(-1)));
    // A base date of 15 March covers 15 February up to, but not including, 16 April. addMonths()
    // falls back to the last day of a shorter month, so 31 March ends before 1 May.
    mainTable.setParam(QStringLiteral("DATA_BASE_FIM"), db::naive(dataBase.addMonths(1).addDays(1)));
    mainTable.setParam(QStringLiteral("DATA_INICIO"), db::naive(inicio));
    // The given range is used as it stands: from day 10 to day 12 binds 10 and 13, and equal dates
    // select one day.
    mainTable.setParam(QStringLiteral("DATA_FINAL_FIM"), db::naive(fim.addDays(1)));
}

} // namespace qelta::scheduling
