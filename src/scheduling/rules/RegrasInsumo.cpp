/*
 * Maintains the material input rows of a production order: it has the server recompute them,
 * prepares and validates rows typed by hand, deletes them and supplies the SQL that lists and
 * stores them. The methods read the order's key, line, cost object and warehouse from the shared
 * m_ordem. A manual row first gets its defaults and key from valoresNovoInsumo, and valida then
 * checks it and fills in its account. ORIGEM runs through these rules: 'M' rows are open to
 * material changes, while exclui refuses 'A' rows. Refusals are thrown as RecusaInsumo with the
 * text shown to the user.
 */
#include "scheduling/rules/RegrasInsumo.h"

#include "platform/db/DataSet.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/Apoio.h"

namespace qelta::scheduling {

namespace {

using apoio::numero;
using apoio::u8;
using apoio::vazio;

QVariant campo(db::DataSet& ds, const char* nome) {
    return ds.fieldByName(QLatin1String(nome)).value();
}

// Ends in a dot, so a routine name can be appended directly.
const QString kPacote = QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.");

} // namespace

// The newest closing is the one with the highest key, whatever its dates say. MAX over no rows
// still returns one row holding null, so an order without closings yields null and callers test
// for that.
QVariant RegrasInsumo::encerramentoMaisNovo() const {
    return m_c
        .execute(
            QStringLiteral("SELECT MAX(ID_TABELA_PCP_ENCERRAMENTO) FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                           "WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), m_ordem.id}})
        .scalar();
}

// Delegates the computation to the database package. Orders whose operation is 'C' are left
// untouched in both modes.
void RegrasInsumo::recalcula(bool encerrando, bool parcial) {
    if (m_ordem.operacao == QLatin1String("C"))
        return;
    // The whole-order routine takes just the order and the end flag as 1 or 0; the partial one
    // further down also needs to know which closing it computes for.
    if (!parcial) {
        server::call(m_c, kPacote + QStringLiteral("CALC_FICHA_TECNICA_CONSUMIDO"),
                     {m_ordem.id, encerrando ? 1 : 0});
        return;
    }
    // A partial recomputation always targets the newest closing. When the order has none, nothing
    // is called and the existing rows stay as they are.
    const QVariant encerramento = encerramentoMaisNovo();
    if (!vazio(encerramento))
        server::call(m_c, kPacote + QStringLiteral("CALC_FICHA_TECNICA_CONSUM_PARC"),
                     {m_ordem.id, encerrando ? 1 : 0, encerramento});
}

// A product counts as lacking a sheet only when both links are missing: its own ID_FICHA_TECNICA
// is null and no FICHA_TECNICA row points to it. DISTINCT makes a product repeated on several
// items of the order appear once in the message.
QStringList RegrasInsumo::produtosSemFicha() const {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT DISTINCT P.CODIGO_PRODUTO FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                       "WHERE I.ID_TABELA_PCP = :op AND P.ID_FICHA_TECNICA IS NULL "
                       "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.FICHA_TECNICA F "
                       "WHERE F.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO) ORDER BY P.CODIGO_PRODUTO"),
        {{QStringLiteral("op"), m_ordem.id}});
    QStringList codigos;
    for (const auto& row : rs.rows)
        codigos << db::valueText(row.value(0));
    return codigos;
}

QString RegrasInsumo::mensagemSemFicha(const QStringList& codigos) {
    return u8("Não foi Possível gerar os Insumos pois o(s) Produto(s) \r") +
           codigos.join(QStringLiteral(", ")) + QStringLiteral("\r") + u8(" não possuem Ficha Técnica.");
}

// Fills a new manual row with its defaults, including the key. The values go into the data set
// only; nothing is stored here, though a sequence number is consumed on each call.
void RegrasInsumo::valoresNovoInsumo(db::DataSet& insumo, const QVariant& encerramento, bool parcial) {
    // Remains null when closings are not in use or the order has none yet. sqlLista shows such
    // rows whichever closing is selected.
    QVariant fechamento;
    if (parcial) {
        const QVariant maisNovo = encerramentoMaisNovo();
        if (!vazio(maisNovo)) {
            // The closing chosen by the caller wins, and 0 means none chosen. With newest closing
            // 57, an argument of 0 tags the row with 57, while 55 keeps it on 55.
            fechamento = numero(encerramento) != 0 ? encerramento : maisNovo;
            if (numero(fechamento) == 0)
                throw RecusaInsumo(u8("Operação não permitida! Informe o Encerramento!"),
                                   TipoMensagem::Aviso);
        }
    }
    // The key is drawn before the row is stored because valida compares stored rows against it
    // when looking for duplicates.
    const QVariant id =
        m_c.execute(m_c.dialect().nextValueSql(),
                    {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_ITEM_TABELA_PCP_INSUMO")}})
            .scalar();
    // 'M' marks the row as entered by hand: materialDigitado then lets its material change, and
    // valida applies the weighing check to it. Cost object and warehouse are copied from the
    // order.
    const std::pair<const char*, QVariant> valores[] = {
        {"ID_ITEM_TABELA_PCP_INSUMO", id},
        {"DESCARTAR", 0},
        {"CONSUMO_PREVISTO", 0},
        {"CONSUMO_TEORICO", 0},
        {"CONSUMO_REAL", 0},
        {"ORIGEM", QStringLiteral("M")},
        {"PERMITE_ALTERACAO", 1},
        {"ID_TABELA_PCP", m_ordem.id},
        {"REQUISICAO", 0},
        {"ESPECIE", QStringLiteral("I")},
        {"CODIGO_OBJETO_CUSTO", m_ordem.objetoCusto},
        {"CODIGO_ALMOXARIFADO", m_ordem.almoxarifadoInsumo},
        {"ID_TABELA_PCP_ENCERRAMENTO", fechamento},
    };
    // Columns the data set does not carry are skipped, so the same defaults serve queries with
    // different column lists.
    for (const auto& [nome, valor] : valores)
        if (insumo.fieldIndex(QLatin1String(nome)) >= 0)
            insumo.fieldByName(QLatin1String(nome)) = valor;
}

// Checks a row before it is stored and completes it with the account. The cheap checks on product
// and material come first because the queries below rely on both being filled in.
void RegrasInsumo::valida(db::DataSet& insumo) {
    const QVariant produto = campo(insumo, "SEQUENCIAL_PRODUTO");
    const QVariant material = campo(insumo, "CODIGO_MATERIAL");
    // A joint order (conjunta) may have inputs tied to no product, so both this check and the
    // membership check below are skipped for it.
    if (!m_ordem.conjunta && numero(produto) == 0)
        throw RecusaInsumo(u8("ATENÇÃO! É necessário informar um produto."));
    if (numero(material) <= 0)
        throw RecusaInsumo(u8("ATENÇÃO! É necessário informar um material."));
    if (!m_ordem.conjunta &&
        m_c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP = :op "
                                   "AND SEQUENCIAL_PRODUTO = :produto"),
                    {{QStringLiteral("op"), m_ordem.id}, {QStringLiteral("produto"), produto}})
                .scalar()
                .toInt() == 0)
        throw RecusaInsumo(
            u8("ATENÇÃO! Este produto não está relacionado na lista de \"Produtos a Produzir\"."));
    // Looks for the same product and material on the order, for rows being inserted only. A
    // missing product is compared as 0 on both sides, since null never equals null in SQL; two
    // product-less rows with material 120 therefore collide. The row's own key is excluded.
    if (insumo.state() == db::DataSet::State::Insert) {
        const db::ResultSet repetido = m_c.execute(
            QStringLiteral("SELECT P.CODIGO_PRODUTO, P.DESCRICAO FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I "
                           "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                           "WHERE I.ID_TABELA_PCP = :op AND COALESCE(I.SEQUENCIAL_PRODUTO, 0) = :produto "
                           "AND I.CODIGO_MATERIAL = :material AND I.ID_ITEM_TABELA_PCP_INSUMO <> :id"),
            {{QStringLiteral("op"), m_ordem.id},
             {QStringLiteral("produto"), numero(produto)},
             {QStringLiteral("material"), material},
             {QStringLiteral("id"), numero(campo(insumo, "ID_ITEM_TABELA_PCP_INSUMO"))}});
        if (!repetido.empty())
            throw RecusaInsumo(u8("ATENÇÃO! Material já relacionado como insumo para o produto ") +
                               db::valueText(repetido.value(0, QStringLiteral("CODIGO_PRODUTO"))) +
                               QStringLiteral("-") +
                               db::valueText(repetido.value(0, QStringLiteral("DESCRICAO"))));
    }
    // The order's own consumption account takes precedence. The server is asked to derive one from
    // material, cost object and company only when that account is 0, and a result of 0 again
    // refuses the row.
    QVariant conta = m_ordem.contaConsumo;
    if (numero(conta) == 0)
        conta = server::call(m_c, kPacote + QStringLiteral("CONTA_CONTABIL_INSUMO"),
                             {material, m_ordem.objetoCusto, m_ordem.codigoEmpresaLinha});
    if (numero(conta) == 0)
        throw RecusaInsumo(u8("Conta Contábil não Cadastrada! Verifique o Cadastro de Linha de Produção."),
                           TipoMensagem::Aviso, true);
    // A manual input is refused when its material already has a weighed lot on this order, matched
    // through the CODIGO_MATERIAL of the lot's product. Cancelled lots do not count, and a row
    // with DESCARTAR at 1 is exempt.
    if (db::valueText(campo(insumo, "ORIGEM")) == QLatin1String("M") &&
        numero(campo(insumo, "DESCARTAR")) != 1 &&
        m_c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L "
                                   "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                                   "WHERE L.ID_TABELA_PCP = :op AND COALESCE(L.CANCELADO, 0) = 0 "
                                   "AND P.CODIGO_MATERIAL = :material"),
                    {{QStringLiteral("op"), m_ordem.id}, {QStringLiteral("material"), material}})
                .scalar()
                .toInt() > 0)
        throw RecusaInsumo(
            u8("\"Operação não permitida! Já existe pesagem registrada para este produto nesta Ordem "
               "de Produção!"),
            TipoMensagem::Aviso, true);
    insumo.fieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL")) = conta;
    // A cost object of 0 is turned into null so that the column holds either a real code or
    // nothing.
    if (numero(campo(insumo, "CODIGO_OBJETO_CUSTO")) == 0)
        insumo.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")) = QVariant();
    // The message names the production line because valoresNovoInsumo takes the row's default
    // warehouse from the order's almoxarifadoInsumo.
    if (numero(campo(insumo, "CODIGO_ALMOXARIFADO")) == 0)
        throw RecusaInsumo(u8("Almoxarifado de Insumos não preenchido na Linha Produção: ") +
                               db::valueText(m_ordem.idLinha) + QStringLiteral(" - ") +
                               m_ordem.descricaoLinha + u8(". Por favor Verifique!"),
                           TipoMensagem::Aviso, true);
}

// Resolves a typed product code, ignoring surrounding blanks, to its key and description. The
// subquery counts the order's items for that product in the same round trip.
std::pair<QVariant, QString> RegrasInsumo::produtoDoItem(const QString& codigo) const {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral(
            "SELECT P.SEQUENCIAL_PRODUTO, P.DESCRICAO, (SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "WHERE I.ID_TABELA_PCP = :op AND I.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO) AS ITENS "
            "FROM QELTA_VEN.PRODUTO P WHERE P.CODIGO_PRODUTO = :codigo"),
        {{QStringLiteral("op"), m_ordem.id}, {QStringLiteral("codigo"), codigo.trimmed()}});
    // An unknown code and a known product that is not on the order receive the same refusal.
    if (rs.empty() || numero(rs.value(0, QStringLiteral("ITENS"))) == 0)
        throw RecusaInsumo(
            u8("ATENÇÃO! Este produto não está relacionado na lista de \"Produtos a Produzir\"."));
    return {rs.value(0, QStringLiteral("SEQUENCIAL_PRODUTO")),
            rs.value(0, QStringLiteral("DESCRICAO")).toString()};
}

// Returns name and unit of a material about to be added for a product. An absent or unknown
// material gives an empty pair instead of a refusal, so callers must be ready for null values.
std::pair<QVariant, QVariant> RegrasInsumo::materialDoInsumo(const QVariant& produto,
                                                             const QString& codigoProduto,
                                                             const QString& descricaoProduto,
                                                             const QVariant& material) const {
    if (numero(material) <= 0)
        return {};
    // Uses the same product and material key as the duplicate check in valida, but excludes no
    // row. Called for a row already stored under that pair, it would find the row itself and
    // refuse.
    if (m_c.execute(QStringLiteral(
                        "SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP = :op "
                        "AND COALESCE(SEQUENCIAL_PRODUTO, 0) = :produto AND CODIGO_MATERIAL = :material"),
                    {{QStringLiteral("op"), m_ordem.id},
                     {QStringLiteral("produto"), numero(produto)},
                     {QStringLiteral("material"), material}})
            .scalar()
            .toInt() > 0)
        throw RecusaInsumo(u8("ATENÇÃO! Material já relacionado como insumo para o produto ") +
                           codigoProduto + QStringLiteral("-") + descricaoProduto);
    const db::ResultSet rs = m_c.execute(
        QStringLiteral(
            "SELECT NOME, CODIGO_UNIDADE_MEDIDA FROM QELTA_MAT.MATERIAL WHERE CODIGO_MATERIAL = :m"),
        {{QStringLiteral("m"), material}});
    if (rs.empty())
        return {};
    return {rs.value(0, QStringLiteral("NOME")), rs.value(0, QStringLiteral("CODIGO_UNIDADE_MEDIDA"))};
}

// Builds the query of materials still available to the order. Only the latest block-history entry
// decides: with entry 10 of type 'B' and entry 11 of another type the material is offered, and a
// later 'B' hides it again. With porProduto a material is hidden only if used for that product,
// and the caller must also bind :produto.
QString RegrasInsumo::sqlMateriaisLivres(bool porProduto) {
    return u8("SELECT M.CODIGO_MATERIAL AS \"Código\", M.NOME AS \"Descrição\", M.CODIGO_UNIDADE_MEDIDA AS "
              "\"Und\" "
              "FROM QELTA_MAT.MATERIAL M "
              "WHERE NOT EXISTS (SELECT 1 FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL H "
              "WHERE H.CODIGO_MATERIAL = M.CODIGO_MATERIAL AND H.TIPO = 'B' "
              "AND H.ID_HISTORICO_BLOQUEIO_MATERIAL = (SELECT MAX(H2.ID_HISTORICO_BLOQUEIO_MATERIAL) "
              "FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL H2 WHERE H2.CODIGO_MATERIAL = M.CODIGO_MATERIAL)) "
              "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I WHERE I.ID_TABELA_PCP = :op "
              "AND I.CODIGO_MATERIAL = M.CODIGO_MATERIAL") +
           (porProduto ? QStringLiteral(" AND COALESCE(I.SEQUENCIAL_PRODUTO, 0) = :produto") : QString()) +
           QStringLiteral(")");
}

// Validates a material code typed into a row and returns its description, or an empty string when
// there is nothing to look up.
QString RegrasInsumo::materialDigitado(const QString& origem, const QVariant& anterior,
                                       const QVariant& novo) const {
    // Rows of any origin other than 'M' must keep their material; retyping the same code passes
    // without a query.
    if (origem != QLatin1String("M")) {
        if (numero(anterior) != numero(novo))
            throw RecusaInsumo(u8("Não é Permitido alterar um Material inserido pela Ficha Técnica."),
                               TipoMensagem::Aviso);
        return QString();
    }
    if (vazio(novo))
        return QString();
    // Passing false excludes materials already used anywhere on the order, whichever product they
    // serve.
    QString sql = sqlMateriaisLivres(false);
    // The filter uses the column alias "Código", which SQL cannot reference in the WHERE of the
    // query defining it, hence the outer SELECT. Renaming that alias or "Descrição" in
    // sqlMateriaisLivres breaks this method.
    sql = QStringLiteral("SELECT * FROM (") + sql + u8(") LIVRES WHERE \"Código\" = :material");
    const db::ResultSet rs =
        m_c.execute(sql, {{QStringLiteral("op"), m_ordem.id}, {QStringLiteral("material"), numero(novo)}});
    // No row means the code is unknown, blocked or already on the order; the user sees one message
    // for all three.
    if (rs.empty())
        throw RecusaInsumo(u8("Código Inválido"), TipoMensagem::Erro);
    return rs.value(0, u8("Descrição")).toString();
}

void RegrasInsumo::verificaAlteracao(const QVariant& permiteAlteracao) {
    if (numero(permiteAlteracao) == 0)
        throw RecusaInsumo(
            u8("Operação não permitida! Este item não possui permissão para sofrer alteração na produção "
               "no seu cadastro da ficha técnica."),
            TipoMensagem::Aviso);
}

// Deletes the selected inputs as a unit.
void RegrasInsumo::exclui(const QVector<double>& ids) {
    if (ids.isEmpty())
        throw RecusaInsumo(u8("É necessário selecionar o(s) insumo(s) a ser(em) excluído(s)!"));
    // Every id is checked before the first delete. With ids 5 and 8, where 8 has origin 'A', the
    // refusal also leaves 5 in place.
    for (double id : ids)
        if (m_c.execute(QStringLiteral("SELECT ORIGEM FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
                                       "WHERE ID_ITEM_TABELA_PCP_INSUMO = :id"),
                        {{QStringLiteral("id"), id}})
                .scalar()
                .toString() == QLatin1String("A"))
            throw RecusaInsumo(u8("Não é permitido excluir um insumo inserido pela Ficha Técnica!"),
                               TipoMensagem::Aviso);
    db::Transaction tx(m_c);
    // The order key in the condition keeps an id belonging to another order from being deleted.
    // The commit comes only after the last delete.
    for (double id : ids)
        m_c.execute(QStringLiteral(
                        "DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_ITEM_TABELA_PCP_INSUMO = :id "
                        "AND ID_TABELA_PCP = :op"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("op"), m_ordem.id}});
    tx.commit();
}

// Generates the insert, update and delete statements from the table's current columns, so a new
// column is written without changes here. Joined display columns of sqlLista such as PROCESSO are
// not in the table and therefore stay out.
db::UpdateSql RegrasInsumo::gravacao(db::Connection& c) {
    QStringList colunas, valores, atribuicoes;
    // The condition 1 = 0 fetches the column list without any rows.
    for (const db::Column& coluna :
         c.execute(QStringLiteral("SELECT * FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE 1 = 0")).columns) {
        const QString nome = coluna.name.toUpper();
        // Each column adds one entry to all three lists: DESCARTAR gives DESCARTAR, :DESCARTAR and
        // DESCARTAR = :DESCARTAR. Keeping them in step is what pairs the insert's columns with its
        // values.
        colunas << nome;
        valores << QLatin1Char(':') + nome;
        atribuicoes << nome + QStringLiteral(" = :") + nome;
    }
    db::UpdateSql u;
    u.insertSql = {QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (%1)")
                       .arg(colunas.join(QStringLiteral(", "))),
                   QStringLiteral("VALUES (%1)").arg(valores.join(QStringLiteral(", ")))};
    // The row is located through the OLD_ parameter because the key column itself is also among
    // the assignments.
    u.modifySql = {QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET %1")
                       .arg(atribuicoes.join(QStringLiteral(", "))),
                   QStringLiteral("WHERE ID_ITEM_TABELA_PCP_INSUMO = :OLD_ID_ITEM_TABELA_PCP_INSUMO")};
    u.deleteSql = {QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
                                  "WHERE ID_ITEM_TABELA_PCP_INSUMO = :OLD_ID_ITEM_TABELA_PCP_INSUMO")};
    return u;
}

QString RegrasInsumo::sqlProcessoDoInsumo() {
    return QStringLiteral(
        "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP IT ON IT.ID_ITEM_TABELA_PCP = (SELECT "
        "MIN(X.ID_ITEM_TABELA_PCP)\n"
        "  FROM QELTA_PCP.ITEM_TABELA_PCP X WHERE X.ID_TABELA_PCP = I.ID_TABELA_PCP\n"
        "  AND X.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO)\n"
        "LEFT JOIN QELTA_PCP.PROCESSO PR ON PR.ID_PROCESSO = IT.ID_PROCESSO\n"
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO\n"
        "  AND LP.ID_PROCESSO = IT.ID_PROCESSO");
}

// Lists an order's inputs, largest real consumption first. Closing 0 shows everything; closing 57
// shows the rows tagged 57 plus those with no closing. A process with no sequence on the line is
// shown with 0 in front. The process fragment has to follow the join of T, which it uses.
QStringList RegrasInsumo::sqlLista() {
    return {
        "SELECT I.*, SUBSTR(P.CODIGO_PRODUTO || ' - ' || P.DESCRICAO, 1, 255) AS DESCRICAO_PRODUTO,",
        "  SUBSTR(CAST(I.CODIGO_MATERIAL AS VARCHAR(20)) || ' - ' || M.NOME, 1, 255) AS DESCRICAO_MATERIAL,",
        "  P.CODIGO_PRODUTO, P.DESCRICAO AS PRODUTO, M.NOME AS MATERIAL, IT.ID_PROCESSO,",
        "  CASE WHEN PR.ID_PROCESSO IS NULL THEN NULL",
        "       ELSE CAST(COALESCE(LP.SEQUENCIA, 0) AS VARCHAR(10)) || ' - ' || PR.DESCRICAO END AS PROCESSO",
        "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL",
        sqlProcessoDoInsumo(),
        "WHERE I.ID_TABELA_PCP = :ID_TABELA_PCP",
        "  AND (I.ID_TABELA_PCP_ENCERRAMENTO IS NULL OR :ID_TABELA_PCP_ENCERRAMENTO = 0",
        "       OR I.ID_TABELA_PCP_ENCERRAMENTO = :ID_TABELA_PCP_ENCERRAMENTO)",
        "ORDER BY I.CONSUMO_REAL DESC, I.ID_ITEM_TABELA_PCP_INSUMO",
    };
}

// Tells whether the current database session has rows in the shortage table. The session filter
// keeps other users' results out, so the check must run on the same connection that filled the
// table.
bool VerificaInsumosSemEstoque(db::Connection& c) {
    return c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE "
                                    "WHERE ID_SESSAO = qelta_session_id()"))
               .scalar()
               .toInt() > 0;
}

// Details behind VerificaInsumosSemEstoque, with the same session filter. DIFERENCA is an absolute
// gap with nulls counted as 0: quantity 10 against balance 4 gives 6, and 10 against an empty
// balance gives 10.
QString sqlInsumosSemEstoque() {
    return QStringLiteral(
        "SELECT T.CODIGO_MATERIAL, M.NOME AS DESCRICAO, A.NOME AS ALMOXARIFADO, "
        "M.CODIGO_UNIDADE_MEDIDA AS UND, T.QUANTIDADE AS QTDE, T.SALDO AS QTDE_ESTOQUE, "
        "ABS(COALESCE(T.QUANTIDADE, 0) - COALESCE(T.SALDO, 0)) AS DIFERENCA "
        "FROM QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE T "
        "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = T.CODIGO_MATERIAL "
        "LEFT JOIN QELTA_MAT.V_ALMOXARIFADO A ON A.CODIGO_ALMOXARIFADO = T.CODIGO_ALMOXARIFADO "
        "WHERE T.ID_SESSAO = qelta_session_id() ORDER BY T.CODIGO_MATERIAL");
}

} // namespace qelta::scheduling
