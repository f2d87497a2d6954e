/*
 * Prepares and runs copies of production orders and keeps mother orders, which group orders of the
 * same line, company, family and date. For a bulk copy, the chosen orders are first written to
 * QELTA.CLAUSULA_IN under the current database session. The repeated-product query then reads that
 * set, so both steps need the same session. Before a copy, the query functions list the products
 * it would leave out and the planner is asked to accept them; the date checks return a message, or
 * an empty text when they pass. Each function that writes opens its own transaction and commits it
 * as its last database step.
 */
#include "scheduling/rules/CopiaOrdem.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"

namespace qelta::scheduling::copia_ordem {

namespace {

// An invalid QDate becomes a null QVariant, so a date left open reaches the database as null
// instead of as a bogus value.
QVariant data(const QDate& d) {
    return d.isValid() ? QVariant(db::naive(d)) : QVariant();
}

// Expects the columns CODIGO_PRODUTO and DESCRICAO by name, so both product queries below have to
// select them. Code 120 with description Picanha gives "   120 - Picanha"; no rows give an empty
// list.
QStringList linhasProdutos(const db::ResultSet& rs) {
    QStringList out;
    for (int r = 0; r < rs.rows.size(); ++r)
        out << QStringLiteral("   ") + db::valueText(rs.value(r, QStringLiteral("CODIGO_PRODUTO"))) +
                   QStringLiteral(" - ") + db::valueText(rs.value(r, QStringLiteral("DESCRICAO")));
    return out;
}

// Each line gets its own "\r", the last one included. The "\r" that opens the closing question in
// both texts therefore shows as a blank line after the list.
QString listaProdutos(const QStringList& linhas) {
    QString s;
    for (const QString& l : linhas)
        s += l + QLatin1Char('\r');
    return s;
}

} // namespace

// Emptying and filling share one transaction, so other sessions never see a half-filled set. An
// empty list simply leaves the session without a selection.
void defineSelecao(db::Connection& c, const QVector<double>& ordens) {
    db::Transaction tx(c);
    // The old rows must go first, or orders from an earlier selection would be taken along with
    // the new ones. Only this session's rows under this key are removed.
    c.execute(
        QStringLiteral("DELETE FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND CHAVE = :k"),
        {{QStringLiteral("k"), kChaveSelecao}});
    for (double id : ordens)
        c.execute(QStringLiteral("INSERT INTO QELTA.CLAUSULA_IN (ID_SESSAO, CHAVE, NUMERO) VALUES "
                                 "(qelta_session_id(), :k, :n)"),
                  {{QStringLiteral("k"), kChaveSelecao}, {QStringLiteral("n"), id}});
    tx.commit();
}

QString rotuloSelecao(db::Connection& c) {
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT NUMERO FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND CHAVE = :k"),
        {{QStringLiteral("k"), kChaveSelecao}});
    QStringList ids;
    for (const auto& row : rs.rows)
        ids << db::valueText(row[0]);
    return ids.join(QLatin1Char(','));
}

// Counts per order, not across the set: a product once in order 10 and once in order 11 is not
// listed, while one that occurs twice in order 10 is. DISTINCT then reduces its several items to a
// single line.
QStringList produtosRepetidos(db::Connection& c, const QVariant& idOrigem) {
    const bool selecao = !idOrigem.isValid() || idOrigem.isNull() || idOrigem.toDouble() == 0;
    // The 11 inside the SQL text is kChaveSelecao written out; the two must change together, or
    // this query would read a different set from the one defineSelecao fills.
    const QString ordens = selecao ? QStringLiteral("IN (SELECT NUMERO FROM QELTA.CLAUSULA_IN WHERE "
                                                    "ID_SESSAO = qelta_session_id() AND CHAVE = 11)")
                                   : QStringLiteral("= :op");
    // Repeated within one order: an order's copy leaves out its own repeated products.
    return linhasProdutos(c.execute(
        QStringLiteral(
            "SELECT DISTINCT P.CODIGO_PRODUTO, P.DESCRICAO FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "WHERE I.ID_TABELA_PCP %1 AND (SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP D "
            "WHERE D.ID_TABELA_PCP = I.ID_TABELA_PCP AND D.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO) > 1 "
            "ORDER BY P.CODIGO_PRODUTO")
            .arg(ordens),
        selecao ? db::Params{} : db::Params{{QStringLiteral("op"), idOrigem}}));
}

// Builds the condition a product must meet and lists the items for which its negation holds. An
// order that is not found, or whose origin is not 'P', is not checked and gives an empty list.
QStringList produtosForaDaFamilia(db::Connection& c, const QVariant& idOrigem, bool utilizaRendimento) {
    const db::ResultSet ordem = c.execute(
        QStringLiteral(
            "SELECT ORIGEM, ID_ORDEM_VENDA, ID_FAMILIA FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), idOrigem}});
    if (ordem.empty() || ordem.value(0, QStringLiteral("ORIGEM")).toString() != QLatin1String("P"))
        return {};
    // What makes a product fit to be copied; the items that fail are listed.
    QString cabe = QStringLiteral(
        "COALESCE(M.TIPO_MATERIAL, '') = 'P' AND COALESCE(L.ORIGEM, '') IN ('P', 'M', 'E', 'I', 'T') "
        "AND (T.ID_ORDEM_VENDA IS NULL OR EXISTS (SELECT 1 FROM QELTA_VEN.ORDEM_VENDA_ITEM OVI "
        "WHERE OVI.ID_ORDEM_VENDA = T.ID_ORDEM_VENDA AND OVI.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO))");
    // With the yield setting, the product's group must have a family, even for a product flagged
    // as belonging to several. Beyond that, the family must equal the order's, unless the order
    // has none or the product carries that flag. With order family 5, a product of family 7 is
    // listed unless it is flagged.
    if (utilizaRendimento)
        cabe += QStringLiteral(
            " AND G.ID_FAMILIA IS NOT NULL AND (T.ID_FAMILIA IS NULL OR G.ID_FAMILIA = T.ID_FAMILIA "
            "OR COALESCE(P.PERTENCE_VARIAS_FAMILIAS, 0) = 1)");
    // The LEFT JOINs keep items whose product has no material, sales line or group. Inner joins
    // would drop exactly those rows before the condition could judge them.
    return linhasProdutos(c.execute(
        QStringLiteral("SELECT DISTINCT P.CODIGO_PRODUTO, P.DESCRICAO FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                       "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
                       "LEFT JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
                       "LEFT JOIN QELTA_PCP.GRUPO G ON G.ID_GRUPO = P.ID_GRUPO "
                       "WHERE I.ID_TABELA_PCP = :op AND NOT (%1) ORDER BY P.CODIGO_PRODUTO")
            .arg(cabe),
        {{QStringLiteral("op"), idOrigem}}));
}

// Builds the text whatever the list holds, so the caller has to check first that there is
// something to report.
QString perguntaRepetidos(const QStringList& linhas) {
    return QStringLiteral(
               "ATENÇÃO: Nesta ordem de produção, existe(m) produto(s) que não sera(ão) copiado(s) devido a "
               "existência de mais de um item do mesmo.\rAbaixo segue relação dos produtos: \r") +
           listaProdutos(linhas) + QStringLiteral("\rDeseja Continuar ?");
}

QString perguntaFamilia(const QStringList& linhas) {
    return QStringLiteral(
               "ATENÇÃO: Nesta ordem de produção, existe(m) produto(s) que não será(ão) copiado(s)! "
               "Produto(s) não cadastrado(s) para a familia de rendimento!\rAbaixo segue relação dos "
               "produtos: \r") +
           listaProdutos(linhas) + QStringLiteral("\rDeseja Continuar ?");
}

// `selecao` decides only whether the family check runs; produtosRepetidos looks at `idOrigem`
// itself to choose between one order and the set. The two arguments must agree: an empty or zero
// origin goes with `selecao` true.
bool confirmaProdutosDeixados(db::Connection& c, const QVariant& idOrigem, bool selecao, bool utilizaRendimento,
                              Interacao& i) {
    // The planner is asked only when the list has entries, and a refusal ends here, before the
    // family query runs.
    if (const QStringList rep = produtosRepetidos(c, idOrigem); !rep.isEmpty() && !i.pergunta(perguntaRepetidos(rep)))
        return false;
    // The family check compares products with the header of a single order, so it does not apply
    // to a set.
    if (selecao)
        return true;
    const QStringList fora = produtosForaDaFamilia(c, idOrigem, utilizaRendimento);
    return fora.isEmpty() || i.pergunta(perguntaFamilia(fora));
}

// Equal dates pass, and so does a pair in which either date is missing; only a slaughter date
// later than the production date is refused.
QString verificaDataAbate(const QDate& dataProducao, const QDate& dataAbate) {
    if (dataProducao.isValid() && dataAbate.isValid() && dataAbate > dataProducao)
        return QStringLiteral(
            "Atenção! Data de Produção inválida! A Data deve ser igual ou maior que a Data de Abate.");
    return {};
}

QString verificaDataRetroativa(const QDate& dataProgramacao, const QDate& dataProducao, int diasLimite) {
    if (!dataProgramacao.isValid() || !dataProducao.isValid())
        return {};
    // The limit day itself is still accepted: programmed for the 10th with 3 days gives the 7th,
    // so production on the 7th passes and on the 6th is refused.
    const QDate limite = dataProgramacao.addDays(-diasLimite);
    if (dataProducao >= limite)
        return {};
    return QStringLiteral("Operação não permitida!\r\nInforme uma data de produção maior ou igual a ") +
           limite.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" (data de programação menos ") +
           QString::number(diasLimite) + QStringLiteral(" dias)");
}

// The arguments are passed by position, so their order here must follow the parameters of the
// server procedure. Dates not given go as null, and the raw material flag as 1 or 0.
void copia(db::Connection& c, const Parametros& p) {
    db::Transaction tx(c);
    server::call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.COPIAR_ORDEM_PRODUCAO"),
                 {p.idOrigem, data(p.dataProducao), data(p.dataAbate), data(p.dataProgramacao), p.idLinha,
                  data(p.dataEtiqueta), p.copiarMateriaPrima ? 1 : 0, p.quantidade});
    tx.commit();
}

// The id is drawn from the sequence before the insert, so the same value can be stored and
// returned without reading the row back.
double criaMae(db::Connection& c, const Mae& mae, const QString& usuario) {
    db::Transaction tx(c);
    const double id = c.execute(c.dialect().nextValueSql(),
                                {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_TABELA_PCP_MAE")}})
                          .scalar()
                          .toDouble();
    // The creation time comes from the database server: serverNow() supplies SQL text that
    // replaces %1, while the other values are bound as parameters.
    c.execute(
        QStringLiteral("INSERT INTO QELTA_PCP.TABELA_PCP_MAE (ID_TABELA_PCP_MAE, CODIGO_EMPRESA, DESCRICAO, "
                       "ID_LINHA_PRODUCAO, DATA_PROGRAMACAO, ID_FAMILIA, DATA_CRIACAO, USUARIO_CRIACAO) "
                       "VALUES (:id, :e, :d, :l, :dt, :f, %1, :u)")
            .arg(c.dialect().serverNow()),
        {{QStringLiteral("id"), id},
         {QStringLiteral("e"), mae.codigoEmpresa},
         {QStringLiteral("d"), mae.descricao},
         {QStringLiteral("l"), mae.idLinha},
         {QStringLiteral("dt"), data(mae.dataProgramacao)},
         {QStringLiteral("f"), mae.idFamilia},
         {QStringLiteral("u"), usuario}});
    tx.commit();
    return id;
}

// Company and line are not updated. Orders already linked are left as they are too, since
// vinculaOrdem compares date and family only at the moment of linking.
void atualizaMae(db::Connection& c, double idMae, const Mae& mae) {
    db::Transaction tx(c);
    c.execute(
        QStringLiteral(
            "UPDATE QELTA_PCP.TABELA_PCP_MAE SET DESCRICAO = :d, DATA_PROGRAMACAO = :dt, ID_FAMILIA = :f "
            "WHERE ID_TABELA_PCP_MAE = :id"),
        {{QStringLiteral("d"), mae.descricao},
         {QStringLiteral("dt"), data(mae.dataProgramacao)},
         {QStringLiteral("f"), mae.idFamilia},
         {QStringLiteral("id"), idMae}});
    tx.commit();
}

// Tests only that both values are present, the date first; a family made up of blanks counts as
// missing. Whether they match the mother is decided by the UPDATE in vinculaOrdem.
QString verificaVinculo(const QDate& dataProgramacao, const QVariant& idFamilia) {
    if (!dataProgramacao.isValid())
        return QStringLiteral("É necessário informar a data de programação!");
    if (!idFamilia.isValid() || idFamilia.isNull() || db::valueText(idFamilia).trimmed().isEmpty())
        return QStringLiteral("É necessário informar a Família!");
    return {};
}

// The conditions are part of the UPDATE itself, so testing and linking happen in one statement. In
// SQL a null equals nothing, so an order without a family or programmed date does not qualify.
void vinculaOrdem(db::Connection& c, double idMae, double idTabelaPcp) {
    db::Transaction tx(c);
    // Only an order of the mother's line, company, family and date without a mother of its own.
    const qint64 n =
        c.execute(QStringLiteral(
                      "UPDATE QELTA_PCP.TABELA_PCP SET ID_TABELA_PCP_MAE = :mae WHERE ID_TABELA_PCP = :op "
                      "AND ID_TABELA_PCP_MAE IS NULL AND EXISTS (SELECT 1 FROM QELTA_PCP.TABELA_PCP_MAE M "
                      "WHERE M.ID_TABELA_PCP_MAE = :mae AND M.ID_LINHA_PRODUCAO = "
                      "QELTA_PCP.TABELA_PCP.ID_LINHA_PRODUCAO "
                      "AND M.CODIGO_EMPRESA = QELTA_PCP.TABELA_PCP.CODIGO_EMPRESA "
                      "AND M.ID_FAMILIA = QELTA_PCP.TABELA_PCP.ID_FAMILIA "
                      "AND M.DATA_PROGRAMACAO = QELTA_PCP.TABELA_PCP.DATA_PROGRAMACAO)"),
                  {{QStringLiteral("mae"), idMae}, {QStringLiteral("op"), idTabelaPcp}})
            .rowsAffected;
    // No row changed means that some condition failed, or that the order or the mother does not
    // exist. The exception leaves before the commit.
    if (n == 0)
        throw db::UserError(
            QStringLiteral("A Ordem de Produção %1 não pode ser incluída nesta OP Mãe: ela deve ser da mesma "
                           "linha, família e data de programação e não pertencer a outra OP Mãe!")
                .arg(db::valueText(idTabelaPcp)));
    tx.commit();
}

// The affected rows are not checked, so an unknown order or one without a mother passes without an
// error.
void desvinculaOrdem(db::Connection& c, double idTabelaPcp) {
    db::Transaction tx(c);
    c.execute(
        QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET ID_TABELA_PCP_MAE = NULL WHERE ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), idTabelaPcp}});
    tx.commit();
}

QVector<double> ordensDaMae(db::Connection& c, double idMae) {
    QVector<double> out;
    for (const auto& row :
         c.execute(
              QStringLiteral("SELECT ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP_MAE = :m "
                             "ORDER BY ID_TABELA_PCP"),
              {{QStringLiteral("m"), idMae}})
             .rows)
        out << row[0].toDouble();
    return out;
}

void excluiMae(db::Connection& c, double idMae) {
    db::Transaction tx(c);
    // The orders are released before the mother is deleted, and in the same transaction, so none
    // is left pointing to an id that no longer exists.
    c.execute(QStringLiteral(
                  "UPDATE QELTA_PCP.TABELA_PCP SET ID_TABELA_PCP_MAE = NULL WHERE ID_TABELA_PCP_MAE = :m"),
              {{QStringLiteral("m"), idMae}});
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.TABELA_PCP_MAE WHERE ID_TABELA_PCP_MAE = :m"),
              {{QStringLiteral("m"), idMae}});
    tx.commit();
}

} // namespace qelta::scheduling::copia_ordem
