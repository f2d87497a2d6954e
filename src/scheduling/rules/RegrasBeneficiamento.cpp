/*
 * Links the invoices that ship an order's material to a third party, and those that bring it back,
 * to that order, using SQL text, checks and row filling. The methods share the connection and the
 * order id given to the constructor. A shipment starts with the entity id from terceiro, which
 * novaRemessa demands and parametrosNotaSaida binds to the invoice search; copiaNotaSaida then
 * fills the row and validaRemessa checks it. Returns follow the same path but need a stored
 * shipment first, and their items must have a consumption type before verificaTiposRetorno lets
 * the order end. Rows are filled and checked here but not posted, so the caller saves them after
 * the checks.
 */
#include "scheduling/rules/RegrasBeneficiamento.h"

#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/Apoio.h"

namespace qelta::scheduling {

namespace {

using apoio::numero;
using apoio::u8;
using apoio::vazio;

// Title given with the missing-field errors of validaRemessa and validaRetorno; the other refusals
// pass the message text alone.
const QString kTitulo = u8("Programação da Produção");

QVariant campo(db::DataSet& ds, const char* nome) {
    return ds.fieldByName(QLatin1String(nome)).value();
}

void define(db::DataSet& ds, const char* nome, const QVariant& v) {
    ds.fieldByName(QLatin1String(nome)).setValue(v);
}

// Doubles each quote inside the text, so D'Agua becomes 'D''Agua' and cannot end the SQL literal
// early. Needed because sqlFormaEmissao writes server texts straight into a statement instead of
// binding them.
QString literal(const QString& texto) {
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Asks the dialect for the statement, so the same call works on either backend. Each call takes a
// new number from the sequence, so callers make their checks first.
QVariant proximo(db::Connection& c, const char* sequencia) {
    return c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), QLatin1String(sequencia)}}).scalar();
}

// The joins of an invoice N (outgoing or incoming): C its client, NF its electronic
// invoice, CP its category; the model of the electronic invoice, else the category's.
const char* const kJuntaSaida =
    "LEFT JOIN QELTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = N.CODIGO_CLIENTE\n"
    "LEFT JOIN QELTA_NFE.NOTA_FISCAL NF ON NF.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA_SAIDA\n"
    "LEFT JOIN QELTA_VEN.CATEGORIA_PEDIDO CP ON CP.SEQUENCIAL_CATEGORIA_PEDIDO = N.SEQUENCIAL_CATEGORIA_PEDIDO\n"
    "LEFT JOIN QELTA_FIS.MODELO_DOCUMENTO_EFD M1 ON M1.ID_MODELO_DOCUMENTO_EFD = NF.ID_MODELO_DOCUMENTO_EFD\n"
    "LEFT JOIN QELTA_FIS.MODELO_DOCUMENTO_EFD M2 ON M2.ID_MODELO_DOCUMENTO_EFD = CP.ID_MODELO_DOCUMENTO_EFD\n";

// The supplier F stands where the outgoing joins have the client, and the category is CE. The
// joins are LEFT so that an invoice without an electronic document or category still appears, with
// those columns null. The closing line break matters: copiaNotaEntrada appends its WHERE directly
// after this text, while the lists trim it.
const char* const kJuntaEntrada =
    "LEFT JOIN QELTA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = N.CODIGO_FORNECEDOR\n"
    "LEFT JOIN QELTA_NFE.NOTA_FISCAL NF ON NF.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA\n"
    "LEFT JOIN QELTA_MAT.CATEGORIA_ENTRADA CE ON CE.SEQUENCIAL_CATEGORIA_ENTRADA = "
    "N.SEQUENCIAL_CATEGORIA_ENTRADA\n"
    "LEFT JOIN QELTA_FIS.MODELO_DOCUMENTO_EFD M1 ON M1.ID_MODELO_DOCUMENTO_EFD = NF.ID_MODELO_DOCUMENTO_EFD\n"
    "LEFT JOIN QELTA_FIS.MODELO_DOCUMENTO_EFD M2 ON M2.ID_MODELO_DOCUMENTO_EFD = CE.ID_MODELO_DOCUMENTO_EFD\n";

// A null or unlisted code falls to ELSE and reads 'Divergente'. The 'I' shown here as 'Autorizada'
// is the situation sqlPesquisaNotaSaida asks for.
const char* const kSituacaoSaida =
    "CASE N.SITUACAO WHEN 'G' THEN 'Gerada' WHEN 'I' THEN 'Autorizada' WHEN 'C' THEN 'Cancelada' "
    "WHEN 'R' THEN 'Denegada' ELSE 'Divergente' END";
// Here ELSE means closed: 'F', the code sqlPesquisaNotaEntrada looks for, has no branch of its own
// and reads 'Fechada', as does a null or any other unlisted code.
const char* const kSituacaoEntrada =
    "CASE N.SITUACAO WHEN 'A' THEN 'Aberta' WHEN 'C' THEN 'Cancelada' WHEN 'R' THEN 'Denegada' "
    "WHEN 'D' THEN 'Divergente' WHEN 'V' THEN 'Advertencia' ELSE 'Fechada' END";

// The columns of the invoice, as a shipping or return row shows them (besides the link's own).
QString colunasSaida(const QString& forma) {
    // Both texts go in through one arg call, which replaces the markers in a single pass; with two
    // chained calls, a percent sign and digit inside the first text could be taken for a marker.
    // The column order is a contract with kDetalhesSaida.
    return QStringLiteral("COALESCE(M1.CODIGO, M2.CODIGO) AS CODIGO_MODELO, N.ESPECIE, N.SERIE, N.NOTA_SAIDA, "
                          "N.SITUACAO, %1 AS DESCRICAO_SITUACAO, N.SEQUENCIAL_CATEGORIA_PEDIDO, "
                          "N.CODIGO_CLIENTE, C.RAZAO_SOCIAL, N.DATA_EMISSAO, N.DATA_SAIDA, %2 AS FORMA_EMISSAO, "
                          "C.ID_ENTIDADE AS ID_ENTIDADE_CLIENTE")
        .arg(QLatin1String(kSituacaoSaida), forma);
}

QString colunasEntrada(const QString& forma) {
    // Same single-pass filling as colunasSaida, over the aliases of kJuntaEntrada. A column added,
    // removed or moved here needs the same change in kDetalhesEntrada.
    return QStringLiteral("COALESCE(M1.CODIGO, M2.CODIGO) AS CODIGO_MODELO, N.ESPECIE, N.SERIE, "
                          "N.NOTA_ENTRADA, N.SITUACAO, %1 AS DESCRICAO_SITUACAO, "
                          "N.SEQUENCIAL_CATEGORIA_ENTRADA, N.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, N.DATA_EMISSAO, "
                          "N.DATA_ENTRADA, %2 AS FORMA_EMISSAO")
        .arg(QLatin1String(kSituacaoEntrada), forma);
}

// Field names in the exact order of colunasSaida, because copiaNotaSaida pairs them by position:
// index 3 is NOTA_SAIDA in both. A mismatch would not fail to compile; it would put values in the
// wrong fields.
const char* const kDetalhesSaida[] = {"CODIGO_MODELO", "ESPECIE", "SERIE", "NOTA_SAIDA", "SITUACAO",
                                      "DESCRICAO_SITUACAO", "SEQUENCIAL_CATEGORIA_PEDIDO", "CODIGO_CLIENTE",
                                      "RAZAO_SOCIAL", "DATA_EMISSAO", "DATA_SAIDA", "FORMA_EMISSAO",
                                      "ID_ENTIDADE_CLIENTE"};
// Pairs by position with colunasEntrada in copiaNotaEntrada. It has one name fewer than the
// outgoing list, as no entity id is selected for the supplier.
const char* const kDetalhesEntrada[] = {"CODIGO_MODELO", "ESPECIE", "SERIE", "NOTA_ENTRADA", "SITUACAO",
                                        "DESCRICAO_SITUACAO", "SEQUENCIAL_CATEGORIA_ENTRADA",
                                        "CODIGO_FORNECEDOR", "RAZAO_SOCIAL", "DATA_EMISSAO", "DATA_ENTRADA",
                                        "FORMA_EMISSAO"};

} // namespace

// The company comes from the order's own record, not from the session, so the invoice searches
// stay within the company that owns the order.
QVariant RegrasBeneficiamento::empresa() const {
    return m_c
        .execute(QStringLiteral("SELECT CODIGO_EMPRESA FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                 {{QStringLiteral("op"), m_ordem}})
        .scalar();
}

// The emission mode's text as the electronic-invoice function gives it, for each known code,
// cut to 100 characters.
QString RegrasBeneficiamento::sqlFormaEmissao(const QString& coluna) const {
    // If the function gives 'A' for code 1 and nothing for code 2, the text starts CASE
    // NF.FORMA_EMISSAO WHEN '1' THEN 'A' and code 2 gets no branch. There is no ELSE, so a code
    // without a branch, or an invoice without an electronic document, shows null.
    QString sql = QStringLiteral("CASE %1").arg(coluna);
    for (const char* codigo : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        // One server call per code, nine each time the expression is built, which happens for both
        // invoice lists and for every invoice copied into a row.
        const QVariant texto = server::call(m_c, QStringLiteral("QELTA_NFE.PKG_NFE.DESCRICAO_FORMA_EMISSAO"),
                                            {QString::fromLatin1(codigo)});
        // The cut to 100 comes before the quoting, so it can never split a doubled quote and leave
        // the literal open.
        if (!vazio(texto))
            sql += QStringLiteral(" WHEN '%1' THEN %2").arg(QLatin1String(codigo),
                                                            literal(texto.toString().left(100)));
    }
    return sql + QStringLiteral(" END");
}

// EXISTS rather than joins keeps an entity to one row, even when it is both client and supplier or
// has several records of either kind.
QString RegrasBeneficiamento::sqlPesquisaTerceiro() {
    return u8("SELECT E.CODIGO_ENTIDADE AS \"Código\", E.NOME AS \"Nome\" FROM QELTA_VEN.ENTIDADE E "
              "WHERE EXISTS (SELECT 1 FROM QELTA_FIN.CLIENTE C WHERE C.ID_ENTIDADE = E.ID_ENTIDADE) "
              "OR EXISTS (SELECT 1 FROM QELTA_MAT.FORNECEDOR F WHERE F.ID_ENTIDADE = E.ID_ENTIDADE) "
              "/* Clausula WHERE */ ORDER BY E.NOME /* Clausula ORDER BY */");
}

// Takes the code the user types but returns the internal ID_ENTIDADE first; that id, not the code,
// is what the invoice searches compare.
std::pair<QVariant, QString> RegrasBeneficiamento::terceiro(const QVariant& codigo) const {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT E.ID_ENTIDADE, E.NOME_FANTASIA FROM QELTA_VEN.ENTIDADE E WHERE E.CODIGO_ENTIDADE = "
                       ":codigo AND (EXISTS (SELECT 1 FROM QELTA_FIN.CLIENTE C WHERE C.ID_ENTIDADE = "
                       "E.ID_ENTIDADE) OR EXISTS (SELECT 1 FROM QELTA_MAT.FORNECEDOR F WHERE F.ID_ENTIDADE = "
                       "E.ID_ENTIDADE))"),
        {{QStringLiteral("codigo"), numero(codigo)}});
    // Emptiness is tested on the code itself, so an empty entry is refused whatever number it was
    // bound as in the query.
    if (vazio(codigo) || rs.empty())
        throw RecusaRegra(u8("Entidade não cadastrada como Fornecedor ou Cliente!"));
    return {rs.rows[0].value(0), db::valueText(rs.rows[0].value(1))};
}

// Looks at the link rows alone, without the company condition of sqlRemessas, and at what the
// database holds: a shipment still unsaved in a data set does not count.
bool RegrasBeneficiamento::possuiRemessas() const {
    return !m_c
                .execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO WHERE "
                                        "ID_TABELA_PCP = :op"),
                         {{QStringLiteral("op"), m_ordem}})
                .empty();
}

QStringList RegrasBeneficiamento::sqlRemessas() const {
    // The link row's own columns come first, then the invoice details read from the invoice
    // tables. The order is joined just to compare companies, so a linked invoice of another
    // company is left out of the list. The link id settles the order among equal invoice numbers.
    return {QStringLiteral("SELECT R.ID_TABELA_PCP_REM_BENEFI, R.ID_TABELA_PCP, R.SEQUENCIAL_NOTA_SAIDA, R.USUARIO, "
                           "R.DATA_CRIACAO, ") +
                colunasSaida(sqlFormaEmissao(QStringLiteral("NF.FORMA_EMISSAO"))),
            QStringLiteral("FROM QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO R"),
            QStringLiteral("JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = R.ID_TABELA_PCP"),
            QStringLiteral("JOIN QELTA_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_NOTA_SAIDA = R.SEQUENCIAL_NOTA_SAIDA"),
            QString::fromLatin1(kJuntaSaida).trimmed(),
            QStringLiteral("WHERE R.ID_TABELA_PCP = :ID_TABELA_PCP AND N.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
            QStringLiteral("ORDER BY N.NOTA_SAIDA, R.ID_TABELA_PCP_REM_BENEFI")};
}

// Gives the items of all the order's shipping invoices in one list, with the invoice number to
// tell them apart. An item whose material has no record stays, with a null name.
QStringList RegrasBeneficiamento::sqlItensRemessa() {
    return {QStringLiteral("SELECT I.ID_ITEM_NOTA, N.NOTA_SAIDA, I.CODIGO_MATERIAL, M.NOME, I.QUANTIDADE, "
                           "I.UNIDADE_MEDIDA, I.CFOP"),
            QStringLiteral("FROM QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO R"),
            QStringLiteral("JOIN QELTA_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_NOTA_SAIDA = R.SEQUENCIAL_NOTA_SAIDA"),
            QStringLiteral("JOIN QELTA_NFE.ITEM_NOTA I ON I.SEQUENCIAL_NOTA_SAIDA = R.SEQUENCIAL_NOTA_SAIDA"),
            QStringLiteral("LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL"),
            QStringLiteral("WHERE R.ID_TABELA_PCP = :ID_TABELA_PCP"),
            QStringLiteral("ORDER BY N.NOTA_SAIDA, I.ID_ITEM_NOTA")};
}

// Mirrors sqlRemessas for incoming invoices, including the company condition, and adds
// TIPO_RETORNO, which belongs to the link row and which validaRetorno requires.
QStringList RegrasBeneficiamento::sqlRetornos() const {
    return {QStringLiteral("SELECT R.ID_TABELA_PCP_RET_BENEFI, R.ID_TABELA_PCP, R.SEQUENCIAL_NOTA_ENTRADA, "
                           "R.TIPO_RETORNO, R.USUARIO, R.DATA_CRIACAO, ") +
                colunasEntrada(sqlFormaEmissao(QStringLiteral("NF.FORMA_EMISSAO"))),
            QStringLiteral("FROM QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO R"),
            QStringLiteral("JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = R.ID_TABELA_PCP"),
            QStringLiteral(
                "JOIN QELTA_MAT.NOTA_ENTRADA N ON N.SEQUENCIAL_NOTA_ENTRADA = R.SEQUENCIAL_NOTA_ENTRADA"),
            QString::fromLatin1(kJuntaEntrada).trimmed(),
            QStringLiteral("WHERE R.ID_TABELA_PCP = :ID_TABELA_PCP AND N.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
            QStringLiteral("ORDER BY N.NOTA_ENTRADA, R.ID_TABELA_PCP_RET_BENEFI")};
}

// ID_ITEM_NOTA has to stay among the columns, since gravacaoItemRetorno finds the item to update
// by it.
QStringList RegrasBeneficiamento::sqlItensRetorno() {
    return {QStringLiteral("SELECT I.ID_ITEM_NOTA, I.TIPO_RETORNO_PRODUCAO_EXTERNA, N.NOTA_ENTRADA, "
                           "I.CODIGO_MATERIAL, M.NOME, I.QUANTIDADE, I.UNIDADE_MEDIDA, I.CFOP"),
            QStringLiteral("FROM QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO R"),
            QStringLiteral(
                "JOIN QELTA_MAT.NOTA_ENTRADA N ON N.SEQUENCIAL_NOTA_ENTRADA = R.SEQUENCIAL_NOTA_ENTRADA"),
            QStringLiteral("JOIN QELTA_NFE.ITEM_NOTA I ON I.SEQUENCIAL_NOTA_ENTRADA = R.SEQUENCIAL_NOTA_ENTRADA"),
            QStringLiteral("LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL"),
            QStringLiteral("WHERE R.ID_TABELA_PCP = :ID_TABELA_PCP"),
            QStringLiteral("ORDER BY N.NOTA_ENTRADA, I.ID_ITEM_NOTA")};
}

// Only the link table and its key are named; the invoice details that sqlRemessas joins in belong
// to other tables.
db::UpdateSql RegrasBeneficiamento::gravacaoRemessa(db::Connection& c) {
    return apoio::gravacaoDaTabela(c, QStringLiteral("QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO"),
                                   QStringLiteral("ID_TABELA_PCP_REM_BENEFI"));
}

db::UpdateSql RegrasBeneficiamento::gravacaoRetorno(db::Connection& c) {
    return apoio::gravacaoDaTabela(c, QStringLiteral("QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO"),
                                   QStringLiteral("ID_TABELA_PCP_RET_BENEFI"));
}

// Sets no insert or delete statement: the items belong to the invoice, and this list may change
// just one column of them.
db::UpdateSql RegrasBeneficiamento::gravacaoItemRetorno() {
    db::UpdateSql u;
    u.modifySql = {QStringLiteral("UPDATE QELTA_NFE.ITEM_NOTA SET TIPO_RETORNO_PRODUCAO_EXTERNA = "
                                  ":TIPO_RETORNO_PRODUCAO_EXTERNA WHERE ID_ITEM_NOTA = :OLD_ID_ITEM_NOTA")};
    return u;
}

void RegrasBeneficiamento::novaRemessa(db::DataSet& remessa, const QVariant& terceiro, const QString& usuario,
                                       const QDate& hoje) const {
    // Checked before anything is written, so a refusal leaves the row untouched and uses no
    // sequence number. The third party is not stored in the row; it only has to be present.
    if (numero(terceiro) == 0)
        throw RecusaRegra(u8("É Necessário informar a entidade de terceiro!"));
    define(remessa, "ID_TABELA_PCP", m_ordem);
    define(remessa, "ID_TABELA_PCP_REM_BENEFI", proximo(m_c, "QELTA_PCP.SQ_TABELA_PCP_REM_BENEF"));
    define(remessa, "DATA_CRIACAO", db::naive(hoje));
    define(remessa, "USUARIO", usuario);
}

void RegrasBeneficiamento::verificaRemessas() const {
    if (!possuiRemessas())
        throw RecusaRegra(u8("É Necessário Informar as Notas de Remessa!"));
}

void RegrasBeneficiamento::novoRetorno(db::DataSet& retorno, const QString& usuario, const QDate& hoje) const {
    // Must come first: a refused return then takes no sequence number and leaves the row as it
    // was.
    verificaRemessas();
    define(retorno, "ID_TABELA_PCP", m_ordem);
    define(retorno, "ID_TABELA_PCP_RET_BENEFI", proximo(m_c, "QELTA_PCP.SQ_TABELA_PCP_RET_BENEF"));
    define(retorno, "DATA_CRIACAO", db::naive(hoje));
    define(retorno, "USUARIO", usuario);
}

// Binds :terceiro and :empresa, which parametrosNotaSaida supplies under the same names. An
// invoice already linked to an order is still offered; validaRemessa refuses the repeat within one
// order, while another order may link the same invoice.
QString RegrasBeneficiamento::sqlPesquisaNotaSaida() {
    return u8("SELECT N.NOTA_SAIDA AS \"Nota Saída\", N.DATA_EMISSAO AS \"Data Emissão\", C.RAZAO_SOCIAL AS "
              "\"Razão Social\", N.SEQUENCIAL_NOTA_SAIDA AS \"Código\" FROM QELTA_MAT.NOTA_SAIDA N "
              "JOIN QELTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = N.CODIGO_CLIENTE "
              "JOIN QELTA_VEN.CATEGORIA_PEDIDO CP ON CP.SEQUENCIAL_CATEGORIA_PEDIDO = "
              "N.SEQUENCIAL_CATEGORIA_PEDIDO "
              "WHERE N.SITUACAO = 'I' AND CP.BENEFICIAMENTO_EXTERNO = 1 AND C.ID_ENTIDADE = :terceiro "
              "AND N.CODIGO_EMPRESA = :empresa /* Clausula WHERE */ "
              "ORDER BY N.NOTA_SAIDA /* Clausula ORDER BY */");
}

// Expects the ID_ENTIDADE that terceiro returns first; the typed entity code would be compared
// with the wrong column.
db::Params RegrasBeneficiamento::parametrosNotaSaida(const QVariant& terceiro) const {
    return {{QStringLiteral("terceiro"), numero(terceiro)}, {QStringLiteral("empresa"), empresa()}};
}

// The NOT EXISTS has no order condition, so an invoice taken by a return of any order disappears
// from the search, including the one already saved in the row being edited.
QString RegrasBeneficiamento::sqlPesquisaNotaEntrada() {
    return u8("SELECT N.NOTA_ENTRADA AS \"Nota Entrada\", N.DATA_EMISSAO AS \"Data Emissão\", F.RAZAO_SOCIAL AS "
              "\"Razão Social\", N.SEQUENCIAL_NOTA_ENTRADA AS \"Código\" FROM QELTA_MAT.NOTA_ENTRADA N "
              "JOIN QELTA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = N.CODIGO_FORNECEDOR "
              "WHERE N.SITUACAO = 'F' AND F.ID_ENTIDADE = :entidade AND N.CODIGO_EMPRESA = :empresa "
              "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO X "
              "WHERE X.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA) /* Clausula WHERE */ "
              "ORDER BY N.NOTA_ENTRADA /* Clausula ORDER BY */");
}

// The argument is an entity id such as the ID_ENTIDADE_CLIENTE of a shipping row. The client
// shipped to and the supplier returning the goods are different records, and the shared entity is
// what connects them.
db::Params RegrasBeneficiamento::parametrosNotaEntrada(const QVariant& entidadeCliente) const {
    verificaRemessas();
    return {{QStringLiteral("entidade"), numero(entidadeCliente)}, {QStringLiteral("empresa"), empresa()}};
}

void RegrasBeneficiamento::copiaNotaSaida(db::DataSet& remessa, const QVariant& sequencial) const {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT ") + colunasSaida(sqlFormaEmissao(QStringLiteral("NF.FORMA_EMISSAO"))) +
            QStringLiteral(" FROM QELTA_MAT.NOTA_SAIDA N\n") + QLatin1String(kJuntaSaida) +
            QStringLiteral("WHERE N.SEQUENCIAL_NOTA_SAIDA = :nota"),
        {{QStringLiteral("nota"), numero(sequencial)}});
    // An unknown invoice leaves the row exactly as it was, with no message, so details of an
    // earlier choice remain.
    if (rs.empty())
        return;
    define(remessa, "SEQUENCIAL_NOTA_SAIDA", sequencial);
    // Column i of the result goes to name i of the array, so the data set must have a field for
    // every name listed.
    for (int i = 0; i < int(std::size(kDetalhesSaida)); ++i)
        define(remessa, kDetalhesSaida[i], rs.rows[0].value(i));
}

void RegrasBeneficiamento::copiaNotaEntrada(db::DataSet& retorno, const QVariant& sequencial) const {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT ") + colunasEntrada(sqlFormaEmissao(QStringLiteral("NF.FORMA_EMISSAO"))) +
            QStringLiteral(" FROM QELTA_MAT.NOTA_ENTRADA N\n") + QLatin1String(kJuntaEntrada) +
            QStringLiteral("WHERE N.SEQUENCIAL_NOTA_ENTRADA = :nota"),
        {{QStringLiteral("nota"), numero(sequencial)}});
    // As for shipments, nothing is changed when the invoice is not found.
    if (rs.empty())
        return;
    define(retorno, "SEQUENCIAL_NOTA_ENTRADA", sequencial);
    for (int i = 0; i < int(std::size(kDetalhesEntrada)); ++i)
        define(retorno, kDetalhesEntrada[i], rs.rows[0].value(i));
}

void RegrasBeneficiamento::validaRemessa(db::DataSet& remessa) const {
    const QVariant nota = campo(remessa, "SEQUENCIAL_NOTA_SAIDA");
    if (vazio(nota))
        throw RecusaRegra(u8("É necessario informar a Nota de Saída."), TipoMensagem::Erro, kTitulo);
    // Saving a row whose invoice did not change skips the query. The old value is the one before
    // this edit, so the test must run before the row is posted.
    const bool mudou = remessa.state() == db::DataSet::State::Insert ||
                       remessa.fieldByName(QStringLiteral("SEQUENCIAL_NOTA_SAIDA")).oldValue() != nota;
    // The row's own id is excluded, so it must already be set, as novaRemessa does. With invoice
    // 700 stored in row 5 of the order, a new row 6 for 700 finds row 5 and is refused; row 5
    // changed to an invoice the order lacks passes.
    if (mudou && !m_c.execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO WHERE "
                                             "ID_TABELA_PCP = :op AND SEQUENCIAL_NOTA_SAIDA = :nota AND "
                                             "ID_TABELA_PCP_REM_BENEFI <> :id"),
                              {{QStringLiteral("op"), m_ordem},
                               {QStringLiteral("nota"), numero(nota)},
                               {QStringLiteral("id"), numero(campo(remessa, "ID_TABELA_PCP_REM_BENEFI"))}})
                     .empty())
        throw RecusaRegra(u8("Atenção! Esta nota já esta lançada para esta O.P!"));
}

// Needs neither connection nor order, as it tests just the two required fields; the invoice is
// tested first, so when both are missing its message is the one shown.
void RegrasBeneficiamento::validaRetorno(db::DataSet& retorno) {
    if (vazio(campo(retorno, "SEQUENCIAL_NOTA_ENTRADA")))
        throw RecusaRegra(u8("É necessario informar a Nota de Entrada."), TipoMensagem::Erro, kTitulo);
    if (vazio(campo(retorno, "TIPO_RETORNO")))
        throw RecusaRegra(u8("É necessario informar o Tipo de Retorno"), TipoMensagem::Erro, kTitulo);
}

// Fills the missing types on every return invoice of the order and keeps those already chosen.
// With five items, two of them without a type, it returns 2, and a second run returns 0. The
// update goes straight to the table, so an item list already loaded must be read again to show it.
int RegrasBeneficiamento::completaTiposRetorno() const {
    return int(m_c.execute(QStringLiteral("UPDATE QELTA_NFE.ITEM_NOTA SET TIPO_RETORNO_PRODUCAO_EXTERNA = 'MP' "
                                          "WHERE (TIPO_RETORNO_PRODUCAO_EXTERNA IS NULL OR "
                                          "TIPO_RETORNO_PRODUCAO_EXTERNA = '') AND SEQUENCIAL_NOTA_ENTRADA IN "
                                          "(SELECT R.SEQUENCIAL_NOTA_ENTRADA FROM "
                                          "QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO R WHERE R.ID_TABELA_PCP = :op)"),
                           {{QStringLiteral("op"), m_ordem}})
                   .rowsAffected);
}

// Uses the same test for a missing type as completaTiposRetorno, so running that first on the same
// connection lets this pass; change both together. An order without returns, or whose return
// invoices have no items, finds no row and passes too.
void RegrasBeneficiamento::verificaTiposRetorno() const {
    if (!m_c.execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO R "
                                    "JOIN QELTA_NFE.ITEM_NOTA I ON I.SEQUENCIAL_NOTA_ENTRADA = "
                                    "R.SEQUENCIAL_NOTA_ENTRADA WHERE R.ID_TABELA_PCP = :op AND "
                                    "(I.TIPO_RETORNO_PRODUCAO_EXTERNA IS NULL OR I.TIPO_RETORNO_PRODUCAO_EXTERNA = '')"),
                     {{QStringLiteral("op"), m_ordem}})
             .empty())
        throw RecusaRegra(u8("Atenção! Exite(m) item(s) de retorno beneficiamento externo que não foi(ram) "
                             "preenchido(s) o Tipo Consumo. Por favor verifique!"));
}

} // namespace qelta::scheduling
