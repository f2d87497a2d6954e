/*
 * Decides when the input consumption of a production order, or of one of its partial closings, may
 * be marked finalised or reopened, and builds the SQL that lists orders and their inputs. An
 * object works on one order and, when m_enc is filled, on one closing of it; that field selects
 * the table read and the rows written. finaliza runs the query of sqlDetalhe, checks its rows one
 * after another and writes after the last has passed. A broken rule leaves as a RecusaFechamento
 * exception with the user's text, so a normal return means the rule was met.
 */
#include "scheduling/rules/RegrasConsumo.h"

#include "scheduling/rules/Apoio.h"

namespace qelta::scheduling {

namespace {

using apoio::numero;
using apoio::u8;
using apoio::vazio;


// Marked noreturn because the callers go on without an else: the code after a refused check may
// assume that the check held.
[[noreturn]] void recusa(const QString& m, TipoMensagem kind = TipoMensagem::Aviso) {
    throw RecusaFechamento(m, kind);
}

} // namespace

// A closing of 0 is stored as null, so the methods below can ask vazio(m_enc) alone to tell the
// order's own consumption from a closing's.
RegrasConsumo::RegrasConsumo(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& encerramento)
    : m_c(c), m_op(idTabelaPcp), m_enc(numero(encerramento) == 0 ? QVariant() : encerramento) {}

// The checks run in this order and the first failure decides the message. Equal dates pass, which
// allows a one-day period.
QString RegrasConsumo::situacaoFiltro(const QDate& inicio, const QDate& fim, bool pendente, bool finalizado) {
    if (!inicio.isValid() || !fim.isValid())
        recusa(u8("O período de encerramento deve ser informado corretamente!"));
    if (fim < inicio)
        recusa(u8("A data final deve ser maior que a data inicial!"));
    if (!pendente && !finalizado)
        recusa(u8("É Necessário Informar uma Situação!"));
    // Neither flag set was refused above, so the last branch can stand for finalised alone. Both
    // flags give 'T', which makes sqlOrdens skip the finalisation test.
    return pendente && finalizado ? QStringLiteral("T")
           : pendente             ? QStringLiteral("P")
                                  : QStringLiteral("F");
}

// A line is offered when it is active, controls inputs, belongs to a permitted company and is
// linked to the current user. The CASE puts the lines of the user's current company first; the
// description orders them within both groups.
QString RegrasConsumo::sqlLinhas() {
    return QStringLiteral(
        "SELECT L.ID_LINHA_PRODUCAO, L.DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO L "
        "WHERE L.ATIVA = 1 AND COALESCE(L.CONTROLAR_INSUMO, 0) = 1 "
        "AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM QELTA.EMPRESAS_PERMITIDAS) "
        "AND EXISTS (SELECT 1 FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO U WHERE U.ID_LINHA_PRODUCAO = "
        "L.ID_LINHA_PRODUCAO AND U.USUARIO = TRIM(qelta_user())) "
        "ORDER BY CASE WHEN L.CODIGO_EMPRESA = qelta_get_empresa() THEN 0 ELSE 1 END, L.DESCRICAO");
}

// One row per order ended in the period by its own end date, and one per partial closing dated
// in it; pending rows have no finalisation date (the closing's, else the order's).
QStringList RegrasConsumo::sqlOrdens() {
    // Kept in one place because both halves of the union below need the identical expression for
    // the PROCESSO column.
    const QString processo =
        u8("CASE L.TIPO_PROCESSO WHEN 'D' THEN 'Desossa' WHEN 'M' THEN 'Miúdos' WHEN 'T' THEN "
           "'Tendal' WHEN 'E' THEN 'Embutidos' WHEN 'I' THEN 'Industrializado' ELSE '' END");
    // PERMITE_FECHAR_OP_ELABORACAO splits the orders: lines without it (null counts as 0) feed the
    // first half from the order, lines with it feed the second from the closings, so no order
    // appears in both. The halves must keep the same columns in the same order, since the names
    // come from the first one; its typed nulls hold the place of the closing's columns. :fim is
    // exclusive: for 1 to 31 March it is 1 April, so an end at 18:00 on 31 March is still found.
    return {
        "SELECT * FROM (",
        "SELECT T.ID_TABELA_PCP, T.DESCRICAO, T.DATA_PROGRAMACAO, T.CODIGO_EMPRESA, " + processo +
            " AS PROCESSO,",
        "  T.ID_LINHA_PRODUCAO AS LINHA_PRODUCAO, T.DATA_FINALIZACAO_CONSUMO, T.USUARIO_FINALIZACAO_CONSUMO,",
        "  L.TIPO_MOVIMENTACAO_REQUISICAO AS CODIGO_TIPO_MOVIMENTACAO, T.DATA_ENCERRAMENTO,",
        "  CAST(NULL AS VARCHAR(30)) AS DESCRICAO_ELABORACAO, CAST(NULL AS NUMERIC) AS "
        "ID_TABELA_PCP_ENCERRAMENTO,",
        "  CAST(NULL AS VARCHAR(1)) AS TIPO_ENCERRAMENTO, T.PRODUCAO_CONJUNTA",
        "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = "
        "T.ID_LINHA_PRODUCAO",
        "WHERE COALESCE(L.CONTROLAR_INSUMO, 0) = 1 AND COALESCE(L.PERMITE_FECHAR_OP_ELABORACAO, 0) <> 1",
        "  AND (:linha = 0 OR T.ID_LINHA_PRODUCAO = :linha) AND (:op = 0 OR T.ID_TABELA_PCP = :op)",
        "  AND T.DATA_ENCERRAMENTO >= :inicio AND T.DATA_ENCERRAMENTO < :fim",
        "  AND (:situacao = 'T' OR (:situacao = 'P' AND T.DATA_FINALIZACAO_CONSUMO IS NULL)",
        "       OR (:situacao = 'F' AND T.DATA_FINALIZACAO_CONSUMO IS NOT NULL))",
        "UNION ALL",
        "SELECT T.ID_TABELA_PCP, T.DESCRICAO, T.DATA_PROGRAMACAO, T.CODIGO_EMPRESA, " + processo + ",",
        "  T.ID_LINHA_PRODUCAO, E.DATA_FINALIZACAO_CONSUMO, E.USUARIO_FINALIZACAO_CONSUMO,",
        "  L.TIPO_MOVIMENTACAO_REQUISICAO, E.DATA_ENCERRAMENTO,",
        u8("  CASE WHEN E.TIPO_ENCERRAMENTO = 'E' THEN 'Produção em Elaboração' ELSE 'Produçao Finalizada' "
           "END,"),
        "  E.ID_TABELA_PCP_ENCERRAMENTO, E.TIPO_ENCERRAMENTO, T.PRODUCAO_CONJUNTA",
        "FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO E",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = E.ID_TABELA_PCP",
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "WHERE COALESCE(L.CONTROLAR_INSUMO, 0) = 1 AND COALESCE(L.PERMITE_FECHAR_OP_ELABORACAO, 0) = 1",
        "  AND (:linha = 0 OR T.ID_LINHA_PRODUCAO = :linha) AND (:op = 0 OR T.ID_TABELA_PCP = :op)",
        "  AND E.DATA_ENCERRAMENTO >= :inicio AND E.DATA_ENCERRAMENTO < :fim",
        "  AND (:situacao = 'T' OR (:situacao = 'P' AND E.DATA_FINALIZACAO_CONSUMO IS NULL)",
        "       OR (:situacao = 'F' AND E.DATA_FINALIZACAO_CONSUMO IS NOT NULL))",
        ") ORDENS",
        "/* Clausula WHERE */",
        "/* Clausula ORDER BY */",
        "ORDER BY DATA_ENCERRAMENTO, ID_TABELA_PCP",
    };
}

// The CASE fixes where the real consumption comes from: 0 for a discarded input, the sum of the
// tracked entries for a tracked one, the typed value otherwise. With a closing, its own inputs are
// returned. Without one, the order must show production: a box not cancelled of the input's
// product (of whatever product under joint production) or an item whose product is moved by hand
// ('M'). The left joins keep inputs that lack a product or an account, so that finaliza can still
// see and refuse them.
QStringList RegrasConsumo::sqlDetalhe() {
    return {
        "SELECT I.ID_ITEM_TABELA_PCP_INSUMO, I.CODIGO_MATERIAL,",
        "  CAST(I.CODIGO_MATERIAL AS VARCHAR(20)) || ' - ' || M.NOME AS DESCRICAO_MATERIAL,",
        "  I.CODIGO_UNIDADE_MEDIDA, I.CONSUMO_TEORICO,",
        "  CASE WHEN COALESCE(I.DESCARTAR, 0) = 1 THEN 0",
        "       WHEN COALESCE(I.INSUMO_RASTREADO, 0) = 1 THEN (SELECT COALESCE(SUM(R.QUANTIDADE), 0)",
        "         FROM QELTA_PCP.ENTRADA_INSUMOS_RASTREADOS R",
        "         WHERE R.ID_ITEM_TABELA_PCP_INSUMO = I.ID_ITEM_TABELA_PCP_INSUMO)",
        "       ELSE I.CONSUMO_REAL END AS CONSUMO_REAL,",
        "  I.CODIGO_ALMOXARIFADO, I.CODIGO_CONTA_CONTABIL, CC.CONTA, COALESCE(CC.POSSUI_CENTRO_CUSTO, 0) AS "
        "POSSUI_CENTRO_CUSTO,",
        "  I.CODIGO_OBJETO_CUSTO, I.ORIGEM, P.CODIGO_PRODUTO || ' - ' || P.DESCRICAO AS PRODUTO,",
        "  I.CODIGO_ALMOXARIFADO_ANTERIOR, I.CODIGO_OBJETO_CUSTO_ANTERIOR,",
        "  COALESCE(I.DESCARTAR, 0) AS DESCARTAR, COALESCE(I.INSUMO_RASTREADO, 0) AS INSUMO_RASTREADO",
        "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_FIS.CONTA_CONTABIL CC ON CC.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
        "WHERE I.ID_TABELA_PCP = :op AND COALESCE(I.REQUISICAO, 0) = 1",
        "  AND (:enc = 0 OR I.ID_TABELA_PCP_ENCERRAMENTO = :enc)",
        "  AND (:enc <> 0",
        "       OR EXISTS (SELECT 1 FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "                  AND COALESCE(L.CANCELADO, 0) = 0 AND (COALESCE(T.PRODUCAO_CONJUNTA, 0) = 1",
        "                  OR L.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO))",
        "       OR EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP IT",
        "                  JOIN QELTA_VEN.PRODUTO PM ON PM.SEQUENCIAL_PRODUTO = IT.SEQUENCIAL_PRODUTO",
        "                  WHERE IT.ID_TABELA_PCP = I.ID_TABELA_PCP AND PM.MOVIMENTACAO_PRODUCAO = 'M'))",
        "ORDER BY I.CODIGO_MATERIAL, I.ID_ITEM_TABELA_PCP_INSUMO",
    };
}

// The statement and the id bound to :id switch together on m_enc; changing one without the other
// would look up a closing's id among the orders.
bool RegrasConsumo::finalizado() const {
    const QString sql = vazio(m_enc)
                            ? QStringLiteral("SELECT DATA_FINALIZACAO_CONSUMO FROM QELTA_PCP.TABELA_PCP "
                                             "WHERE ID_TABELA_PCP = :id")
                            : QStringLiteral("SELECT DATA_FINALIZACAO_CONSUMO FROM "
                                             "QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE "
                                             "ID_TABELA_PCP_ENCERRAMENTO = :id");
    return !vazio(m_c.execute(sql, {{QStringLiteral("id"), vazio(m_enc) ? m_op : m_enc}}).scalar());
}

// All checks come before the transaction, so a refusal at whichever input leaves the database
// untouched. The date and user are written to the order, to the closing or to both, depending on
// m_enc and the closing's type.
void RegrasConsumo::finaliza() {
    const db::Params op{{QStringLiteral("op"), m_op}};
    // MIN skips nulls, so the result is filled as soon as the order or one of its partial closings
    // has an end date. An order still open but with a partial closing therefore passes.
    const QVariant encerrada =
        m_c.execute(QStringLiteral("SELECT MIN(D) FROM (SELECT DATA_ENCERRAMENTO AS D FROM "
                                   "QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op UNION ALL "
                                   "SELECT DATA_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                                   "WHERE ID_TABELA_PCP = :op) DATAS"),
                    op)
            .scalar();
    if (vazio(encerrada))
        recusa(u8("Operação não permitida! Ordem de Produção não esta Encerrada."));
    // The movement type is left-joined so that a production line without one still returns its
    // row, and the user gets the message that names the missing setting.
    const db::ResultSet linha = m_c.execute(
        QStringLiteral(
            "SELECT T.CODIGO_EMPRESA, L.TIPO_MOVIMENTACAO_REQUISICAO, L.ID_GRUPO_CONTA_CONTABIL, "
            "COALESCE(TM.CONTABILIZAR, 0) AS CONTABILIZAR FROM QELTA_PCP.TABELA_PCP T "
            "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
            "LEFT JOIN QELTA_MAT.TIPO_MOVIMENTACAO TM "
            "ON TM.CODIGO_TIPO_MOVIMENTACAO = L.TIPO_MOVIMENTACAO_REQUISICAO WHERE T.ID_TABELA_PCP = :op"),
        op);
    if (linha.empty() || vazio(linha.value(0, QStringLiteral("TIPO_MOVIMENTACAO_REQUISICAO"))))
        recusa(u8("Atenção Tipo de Movimentação não informado na Linha de Produção - Aba \"Matéria-Prima / "
                  "Insumos\" - "
                  "Grupo \"Insumos\". Por Favor, verifique!"));
    // A movement type that posts to accounting makes the account, and possibly the cost object,
    // mandatory for the inputs checked below.
    const bool contabiliza = numero(linha.value(0, QStringLiteral("CONTABILIZAR"))) == 1;
    const QVariant empresa = linha.value(0, QStringLiteral("CODIGO_EMPRESA"));
    const QVariant grupo = linha.value(0, QStringLiteral("ID_GRUPO_CONTA_CONTABIL"));

    // A null closing is bound as 0, the value with which the query turns its closing filter off.
    const db::ResultSet insumos =
        m_c.execute(sqlDetalhe().join(QLatin1Char('\n')),
                    {{QStringLiteral("op"), m_op}, {QStringLiteral("enc"), numero(m_enc)}});
    for (int r = 0; r < insumos.rows.size(); ++r) {
        const auto v = [&](const char* col) { return insumos.value(r, QLatin1String(col)); };
        const QString material = db::valueText(v("DESCRICAO_MATERIAL"));
        // A planned input needs a real consumption above zero. Discarded inputs have to be
        // exempted here because the query reports their consumption as 0, which would refuse them
        // every time.
        if (numero(v("CONSUMO_TEORICO")) > 0 && numero(v("CONSUMO_REAL")) <= 0 &&
            numero(v("DESCARTAR")) != 1) {
            // A substitute of the material in the technical sheets may have been consumed instead.
            const double substitutos = numero(
                m_c.execute(
                       QStringLiteral(
                           "SELECT SUM(I.CONSUMO_REAL) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I "
                           "WHERE I.ID_TABELA_PCP = :op AND I.CODIGO_MATERIAL IN (SELECT S.CODIGO_MATERIAL "
                           "FROM QELTA_PCP.FICHA_TECNICA_ITEM_SUB S JOIN QELTA_PCP.FICHA_TECNICA_ITEM F "
                           "ON F.ID_FICHA_TECNICA_ITEM = S.ID_FICHA_TECNICA_ITEM "
                           "WHERE F.CODIGO_MATERIAL = :material)"),
                       {{QStringLiteral("op"), m_op}, {QStringLiteral("material"), v("CODIGO_MATERIAL")}})
                    .scalar());
            if (substitutos <= 0)
                recusa(u8("ATENÇÃO: O Consumo Real do Material ") + material +
                       u8(" deve ser maior que zero!"));
        }
        // Required of discarded inputs too, since this test has no exemption.
        if (numero(v("CODIGO_ALMOXARIFADO")) == 0)
            recusa(u8("ATENÇÃO: É necessário informar o Almoxarifado do Material ") + material);
        const QVariant conta = v("CODIGO_CONTA_CONTABIL");
        const QVariant objeto = v("CODIGO_OBJETO_CUSTO");
        // The account is tested before the cost object because the need for a cost object is a
        // property of the account: POSSUI_CENTRO_CUSTO comes from its row and is 0 when there is
        // none.
        if (contabiliza) {
            if (numero(conta) == 0)
                recusa(u8("ATENÇÃO: O Tipo de Movimentação informado exige que o campo Conta Contábil seja "
                          "informado "
                          "para o Material ") +
                           material + QStringLiteral("."),
                       TipoMensagem::Informacao);
            if (numero(v("POSSUI_CENTRO_CUSTO")) == 1 && numero(objeto) == 0)
                recusa(
                    u8("ATENÇÃO: A Conta Contábil informada necessita de Objeto de Custo para o Material ") +
                        material + u8(". Por favor, verifique !"),
                    TipoMensagem::Informacao);
        }
        // An account that was filled in is verified even when the movement type does not demand
        // one; an empty one skips this block together with the cost object test inside it.
        if (numero(conta) != 0) {
            // NO_GRUPO counts the account in the production line's account group for the order's
            // company. A line without a group compares against null, matches nothing and gives 0,
            // which is refused below.
            const db::ResultSet cc = m_c.execute(
                QStringLiteral(
                    "SELECT C.VISIVEL_FINANCEIRO, C.ULTIMO_NIVEL, C.ATIVA, C.VARIOS_OBJETOS_CUSTO, "
                    "(SELECT COUNT(*) FROM QELTA_FIS.GRUPO_CONTA_CONTABIL_ITEM G "
                    "WHERE G.ID_GRUPO_CONTA_CONTABIL = :grupo AND G.CODIGO_EMPRESA = :empresa "
                    "AND G.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL) AS NO_GRUPO "
                    "FROM QELTA_FIS.CONTA_CONTABIL C WHERE C.CODIGO_CONTA_CONTABIL = :conta"),
                {{QStringLiteral("grupo"), grupo},
                 {QStringLiteral("empresa"), empresa},
                 {QStringLiteral("conta"), conta}});
            // An account code that does not exist yields null for each column, so it is refused by
            // the group test that follows instead of reading a row that is not there.
            const auto c = [&](const char* col) {
                return cc.empty() ? QVariant() : cc.value(0, QLatin1String(col));
            };
            // The four account tests go from membership in the group to being active, and the
            // first that fails gives the message.
            if (numero(c("NO_GRUPO")) == 0)
                recusa(u8(
                    "ATENÇÃO: Conta contábil não cadastrada na Linha de Produção. Por favor, verifique !"));
            if (numero(c("VISIVEL_FINANCEIRO")) != 1)
                recusa(u8("ATENÇÃO: Conta contábil cadastrada na Linha de Produção não visível no módulo "
                          "financeiro. Por "
                          "favor, verifique !"));
            if (numero(c("ULTIMO_NIVEL")) != 1)
                recusa(u8("ATENÇÃO: Conta contábil cadastrada na Linha de Produção não é do último nível. "
                          "Por favor, "
                          "verifique !"));
            if (numero(c("ATIVA")) != 1)
                recusa(
                    u8("ATENÇÃO: Conta contábil cadastrada na Linha de Produção não está ativa. Por favor, "
                       "verifique !"));
            if (numero(objeto) != 0) {
                // One count covers three conditions: the object is active, it is linked to the
                // current user and, when the account has VARIOS_OBJETOS_CUSTO = 1, the pair of
                // account and object is registered. A zero does not tell which one failed, hence
                // the message that names them together.
                const int permitido =
                    m_c.execute(
                           QStringLiteral(
                               "SELECT COUNT(*) FROM QELTA_GER.OBJETO_CUSTO O "
                               "JOIN QELTA_GER.OBJETO_CUSTO_FUNCIONARIO F "
                               "ON F.CODIGO_OBJETO_CUSTO = O.CODIGO_OBJETO_CUSTO "
                               "JOIN QELTA_RH.FUNCIONARIO U ON U.ID_FUNCIONARIO = F.ID_FUNCIONARIO "
                               "WHERE O.CODIGO_OBJETO_CUSTO = :objeto AND COALESCE(O.ATIVO, 0) = 1 "
                               "AND UPPER(U.USERNAME) = UPPER(TRIM(qelta_user())) "
                               "AND (COALESCE(:varios, 0) <> 1 OR EXISTS (SELECT 1 FROM "
                               "QELTA_FIS.CONTA_CONTABIL_OBJETO_CUSTO CO WHERE "
                               "CO.CODIGO_CONTA_CONTABIL = :conta AND CO.CODIGO_OBJETO_CUSTO = :objeto))"),
                           {{QStringLiteral("objeto"), objeto},
                            {QStringLiteral("varios"), numero(c("VARIOS_OBJETOS_CUSTO"))},
                            {QStringLiteral("conta"), conta}})
                        .scalar()
                        .toInt();
                if (permitido == 0)
                    recusa(u8("Objeto custo não permitido para usuário OU objeto custo não permitido pra "
                              "conta informada "
                              "OU \robjeto custo não está ativo, por favor, verifique !"));
            }
        }
    }

    // The order and its closing are marked in one transaction, so that one is not left finalised
    // without the other.
    db::Transaction tx(m_c);
    // The date is cut to the day by the dialect's own expression. The fragment ends with a space
    // because a WHERE clause is appended straight to it.
    const QString define =
        QStringLiteral("SET DATA_FINALIZACAO_CONSUMO = %1, USUARIO_FINALIZACAO_CONSUMO = qelta_user() ")
            .arg(m_c.dialect().truncDay(QStringLiteral("qelta_sysdate()")));
    if (vazio(m_enc)) {
        m_c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP ") + define +
                        QStringLiteral("WHERE ID_TABELA_PCP = :op"),
                    op);
    } else {
        // The order itself is marked just for a final closing ('F'). Marking it for an 'E' closing
        // would block the order, as RegrasFechamento::verificaPermissao refuses to end or
        // reactivate one whose finalisation date is filled.
        m_c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP ") + define +
                        QStringLiteral(
                            "WHERE ID_TABELA_PCP = :op AND EXISTS (SELECT 1 FROM "
                            "QELTA_PCP.TABELA_PCP_ENCERRAMENTO E WHERE E.ID_TABELA_PCP_ENCERRAMENTO = :enc "
                            "AND E.TIPO_ENCERRAMENTO = 'F')"),
                    {{QStringLiteral("op"), m_op}, {QStringLiteral("enc"), m_enc}});
        m_c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO ") + define +
                        QStringLiteral("WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                    {{QStringLiteral("enc"), m_enc}});
    }
    tx.commit();
}

// The closing date consulted is that of the closing when one is given, else that of the order;
// once it is filled, the consumption can no longer be reopened.
void RegrasConsumo::reabre() {
    const QVariant fechada =
        vazio(m_enc)
            ? m_c.execute(QStringLiteral(
                              "SELECT DATA_FECHAMENTO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :id"),
                          {{QStringLiteral("id"), m_op}})
                  .scalar()
            : m_c.execute(QStringLiteral("SELECT DATA_FECHAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                                         "WHERE ID_TABELA_PCP_ENCERRAMENTO = :id"),
                          {{QStringLiteral("id"), m_enc}})
                  .scalar();
    if (!vazio(fechada))
        recusa(u8("ATENÇÃO: a finalização da digitação dos consumos não poderá ser desfeita, pois a ordem de "
                  "produção já "
                  "foi fechada."));
    db::Transaction tx(m_c);
    // The order's mark is cleared whatever the type of the closing, although finaliza sets it for
    // type 'F' alone.
    m_c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FINALIZACAO_CONSUMO = NULL, "
                               "USUARIO_FINALIZACAO_CONSUMO = NULL WHERE ID_TABELA_PCP = :op"),
                {{QStringLiteral("op"), m_op}});
    if (!vazio(m_enc))
        m_c.execute(
            QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FINALIZACAO_CONSUMO = NULL, "
                           "USUARIO_FINALIZACAO_CONSUMO = NULL WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
            {{QStringLiteral("enc"), m_enc}});
    tx.commit();
}

// The tests go from empty to unknown to wrong company, so each message fits the first thing amiss.
// Both company codes pass through numero, which lets a code held as text match one held as a
// number.
void RegrasConsumo::validaAlmoxarifado(db::Connection& c, const QVariant& codigo,
                                       const QVariant& empresaLinha) {
    if (vazio(codigo))
        recusa(u8("Atenção! É necessário informar o almoxarifado."));
    const db::ResultSet rs = c.execute(
        QStringLiteral("SELECT CODIGO_EMPRESA FROM QELTA_MAT.V_ALMOXARIFADO WHERE CODIGO_ALMOXARIFADO = :a"),
        {{QStringLiteral("a"), numero(codigo)}});
    if (rs.empty())
        recusa(u8("Atenção! Almoxarifado não cadastrado."));
    if (numero(rs.scalar()) != numero(empresaLinha))
        recusa(u8("Atenção! Almoxarifado não pertence a mesma Empresa da Linha de Produção."));
}

// An empty cost object is accepted here because whether one is required depends on the movement
// type and the account, which finaliza checks. The user's right to the object is also left to
// finaliza.
void RegrasConsumo::validaObjetoCusto(db::Connection& c, const QVariant& codigo) {
    if (vazio(codigo))
        return;
    const db::ResultSet rs =
        c.execute(QStringLiteral(
                      "SELECT COALESCE(ATIVO, 0) FROM QELTA_GER.OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO = :o"),
                  {{QStringLiteral("o"), numero(codigo)}});
    if (rs.empty())
        recusa(u8("Objeto de Custo não encontrado!!"));
    if (numero(rs.scalar()) != 1)
        recusa(u8("Objeto de Custo não esta Ativo!!"));
}

} // namespace qelta::scheduling
