/*
 * Holds the lookups behind the fields of a production order item: sales order, layout, chamber,
 * address, process, product and technical sheet. The methods whose names start with pesquisa only
 * build SELECT text with quoted column titles, writing their values in as literals because the
 * text travels without parameters. Most others run a query with bound parameters and return what
 * was found, or throw RecusaItem with the message for the user. They share the order in m_ordem,
 * which supplies company, line, warehouse and family, and the connection m_c; a typed value is
 * checked under much the same conditions as its search list.
 */
#include "scheduling/rules/ConsultasItem.h"

#include "platform/db/Values.h"
#include "platform/server/ServerCode.h"

#include <QSet>
#include <algorithm>

namespace qelta::scheduling {

namespace {

bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}

// A number of the order or item as a literal of the statement (never typed text).
QString numeroSql(const QVariant& v) {
    // An empty value becomes 0 and text that is not a number becomes NULL, which no equality
    // matches, so a bad value finds nothing instead of breaking the statement. Fifteen digits keep
    // long ids whole: 123456789 stays as it is, where the default six would give 1.23457e+08.
    bool ok = false;
    const double d = vazio(v) ? 0.0 : v.toDouble(&ok);
    return ok || vazio(v) ? QString::number(d, 'g', 15) : QStringLiteral("NULL");
}

// Marked noreturn because callers go on to read the first row right after their test for an empty
// result, without an else.
[[noreturn]] void recusa(const QString& message, TipoMensagem kind = TipoMensagem::Aviso) {
    throw RecusaItem(message, kind);
}

} // namespace

// The operation goes between quotes as text, unlike the company, which passes through numeroSql.
// It comes from the order and not from a field the user types in.
QString ConsultasItem::pesquisaLote() const {
    return QStringLiteral(
               "SELECT NUMERO_LOTE AS \"Número do Lote\", DESCRICAO AS \"Descrição\", ORIGEM AS \"Origem\", "
               "OPERACAO AS \"Operação\" FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = %1 "
               "AND OPERACAO = '%2'")
        .arg(numeroSql(m_ordem.codigoEmpresaLinha), m_ordem.operacaoLote());
}

QString ConsultasItem::pesquisaLayout(bool somenteAtivos) {
    return QStringLiteral("SELECT ID_LAYOUT_EXP AS \"Código\", DESCRICAO AS \"Descrição\", CODIGO_EMPRESA AS "
                          "\"Empresa\" FROM QELTA_VEN.LAYOUT_EXP") +
           (somenteAtivos ? QStringLiteral(" WHERE ATIVO = 1") : QString());
}

// Joins the languages listed for the product with the one set for its label; UNION drops the
// repeated ones. The single argument fills both places marked %1.
QString ConsultasItem::pesquisaIdioma(const QVariant& produto) {
    return QStringLiteral(
               "SELECT ID.ID_IDIOMA AS \"Código\", ID.DESCRICAO AS \"Descrição\" FROM QELTA_PCP.IDIOMA ID "
               "WHERE ID.ID_IDIOMA IN (SELECT PP.ID_IDIOMA FROM QELTA_VEN.PRODUTO_PCP PP "
               "WHERE PP.SEQUENCIAL_PRODUTO = %1 UNION SELECT P.ID_IDIOMA_ETIQUETA FROM QELTA_VEN.PRODUTO P "
               "WHERE P.SEQUENCIAL_PRODUTO = %1)")
        .arg(numeroSql(produto));
}

// Lists the sales orders that contain the product and whose shipping is not concluded; a null
// situation counts as open. The company condition is the optional second argument, empty when the
// filter is off. unicaOrdemVenda runs this same text, so a change here also changes which order it
// finds.
QString ConsultasItem::pesquisaOrdemVenda(const QVariant& produto, bool filtraEmpresa) const {
    return QStringLiteral(
               "SELECT OV.ID_ORDEM_VENDA AS \"Código\", OV.DESCRICAO AS \"Descrição\" "
               "FROM QELTA_VEN.ORDEM_VENDA OV WHERE COALESCE(OV.SITUACAO_CONCLUSAO_EXPEDICAO, '0') = '0' "
               "AND EXISTS (SELECT 1 FROM QELTA_VEN.ORDEM_VENDA_ITEM OI WHERE OI.ID_ORDEM_VENDA = "
               "OV.ID_ORDEM_VENDA AND OI.SEQUENCIAL_PRODUTO = %1)%2")
        .arg(numeroSql(produto),
             filtraEmpresa
                 ? QStringLiteral(" AND OV.CODIGO_EMPRESA = %1").arg(numeroSql(m_ordem.codigoEmpresa))
                 : QString());
}

QString ConsultasItem::pesquisaContraMarca(const QVariant& ordemVenda, const QVariant& produto) {
    return QStringLiteral(
               "SELECT CMI.ID_OV_CONTRA_MARCA_ITEM AS \"Id\", CM.CONTRA_MARCA AS \"Contra Marca\", "
               "P.CODIGO_PRODUTO AS \"Produto\" FROM QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA CM "
               "JOIN QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA_ITEM CMI ON CMI.ID_OV_CONTRA_MARCA = "
               "CM.ID_OV_CONTRA_MARCA JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
               "CMI.SEQUENCIAL_PRODUTO WHERE CM.ID_ORDEM_VENDA = %1 AND CMI.SEQUENCIAL_PRODUTO = %2")
        .arg(numeroSql(ordemVenda), numeroSql(produto));
}

// DISTINCT is needed because the join yields a row for each active address of a chamber in the
// production warehouse. The join to EMPRESAS_PERMITIDAS has no link to the chamber: it returns
// rows only while the line's company is among those permitted.
QString ConsultasItem::pesquisaCamara() const {
    return QStringLiteral(
               "SELECT DISTINCT C.ID_CAMARA AS \"Código\", C.DESCRICAO AS \"Descrição\", C.NUMERO_CAMARA AS "
               "\"Número Câmara\", E.CODIGO_EMPRESA AS \"Empresa\" FROM QELTA_MAT.CAMARA C "
               "JOIN QELTA_MAT.ENDERECO_ALMOXARIFADO EA ON EA.ID_CAMARA = C.ID_CAMARA AND EA.ATIVO = 1 "
               "AND EA.CODIGO_ALMOXARIFADO = %1 JOIN QELTA.EMPRESAS_PERMITIDAS E ON E.CODIGO_EMPRESA = %2 "
               "WHERE C.ATIVO = 1 ORDER BY 2")
        .arg(numeroSql(m_ordem.almoxarifadoProducao), numeroSql(m_ordem.codigoEmpresaLinha));
}

// The code shown is BUSCA, the text that endereco receives and turns into the address id.
QString ConsultasItem::pesquisaEndereco(const QVariant& camara) const {
    return QStringLiteral(
               "SELECT EA.BUSCA AS \"Código\", EA.DESCRICAO AS \"Descrição\" FROM "
               "QELTA_MAT.ENDERECO_ALMOXARIFADO EA WHERE EA.ATIVO = 1 AND EA.CODIGO_ALMOXARIFADO = %1 "
               "AND EA.ID_CAMARA = %2")
        .arg(numeroSql(m_ordem.almoxarifadoProducao), numeroSql(camara));
}

QString ConsultasItem::pesquisaProcesso() const {
    return QStringLiteral(
               "SELECT P.ID_PROCESSO AS \"Código\", P.DESCRICAO AS \"Descrição\", LP.AGRUPAR AS \"Grupo\" "
               "FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP JOIN QELTA_PCP.PROCESSO P ON P.ID_PROCESSO = "
               "LP.ID_PROCESSO WHERE LP.ID_LINHA_PRODUCAO = %1 ORDER BY LP.SEQUENCIA")
        .arg(numeroSql(m_ordem.idLinha));
}

// Builds the list of products the order accepts. verificaFamiliaRendimento appends another AND to
// this text, so it must keep ending inside its WHERE clause, with no ORDER BY or grouping after
// it.
QString ConsultasItem::pesquisaProduto() const {
    QString sql = QStringLiteral("SELECT P.CODIGO_PRODUTO AS \"Código\", P.DESCRICAO AS \"Descrição\" "
                                 "FROM QELTA_VEN.PRODUTO P JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = "
                                 "P.SEQUENCIAL_LINHA WHERE L.ORIGEM IN ('P', 'M', 'E', 'I', 'T')");
    // The family matters only when the configuration uses yield. The product's group must then
    // have a family; if the order has one too, say 12, the group's must be 12 unless the product
    // is flagged as belonging to several families.
    if (db::valueText(
            m_c.execute(QStringLiteral("SELECT UTILIZA_RENDIMENTO FROM QELTA.CONFIG_QELTA")).scalar()) ==
        QLatin1String("1"))
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM QELTA_PCP.GRUPO G WHERE G.ID_GRUPO = P.ID_GRUPO "
                              "AND G.ID_FAMILIA IS NOT NULL%1)")
                   .arg(vazio(m_ordem.idFamilia)
                            ? QString()
                            : QStringLiteral(
                                  " AND (G.ID_FAMILIA = %1 OR COALESCE(P.PERTENCE_VARIAS_FAMILIAS, 0) = 1)")
                                  .arg(numeroSql(m_ordem.idFamilia)));
    // An order tied to a sales order accepts only products that appear among that sales order's
    // items.
    if (!vazio(m_ordem.idOrdemVenda))
        sql += QStringLiteral(
                   " AND EXISTS (SELECT 1 FROM QELTA_VEN.ORDEM_VENDA_ITEM OI WHERE OI.ID_ORDEM_VENDA = %1 "
                   "AND OI.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO)")
                   .arg(numeroSql(m_ordem.idOrdemVenda));
    return sql;
}

// Checks a typed product code against the same rules as the search list. It applies only to orders
// whose stored origin is P; the others return at once.
void ConsultasItem::verificaFamiliaRendimento(const QString& codigo) {
    if (m_ordem.origemGravada != QLatin1String("P"))
        return;
    const QString origem = db::valueText(
        m_c.execute(QStringLiteral("SELECT L.ORIGEM FROM QELTA_VEN.PRODUTO P JOIN QELTA_VEN.LINHA L "
                                   "ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA WHERE P.CODIGO_PRODUTO = :c"),
                    {{QStringLiteral("c"), codigo.trimmed()}})
            .scalar());
    // pesquisaProduto already filters by these five origins, but testing them first lets a wrong
    // origin get its own message instead of the one about the yield family. The two lists must
    // stay equal.
    if (!QStringList{QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("E"), QStringLiteral("I"),
                     QStringLiteral("T")}
             .contains(origem))
        throw RecusaItem(
            QStringLiteral("Operação não permitida! \rA linha informada no cadastro do produto não é de "
                           "origem Miúdos, Tendal, Embutidos e Industrializados."),
            TipoMensagem::Aviso, QStringLiteral("Programação de Produção"));
    if (m_c.execute(pesquisaProduto() + QStringLiteral(" AND P.CODIGO_PRODUTO = :c"),
                    {{QStringLiteral("c"), codigo.trimmed()}})
            .empty())
        recusa(QStringLiteral("Produto não cadastrado para a familia de rendimento! Verifique o cadastro de "
                              "produto ou linha."));
}

// Checks that the sales order holds the product and returns what the item takes from it. With
// mantida true, a sales order already shipped is still accepted; otherwise it is refused.
ConsultasItem::ItemOrdemVenda ConsultasItem::ordemVenda(const QVariant& ordemVenda, const QVariant& produto,
                                                        bool filtraEmpresa, bool mantida) {
    // Passing 0 as :e switches the company condition off, so one statement serves both cases. When
    // the product appears in several items of the sales order, the item with the lowest id is the
    // one read.
    const db::ResultSet rs = m_c.execute(
        QStringLiteral(
            "SELECT OV.DESCRICAO, OI.LAYOUT_TESTEIRA, LY.DESCRICAO AS DESCRICAO_LAYOUT, LY.ATIVO, "
            "OV.SITUACAO_CONCLUSAO_EXPEDICAO, D.EXIGE_CONTROLE_CONTRA_MARCA FROM QELTA_VEN.ORDEM_VENDA OV "
            "JOIN QELTA_VEN.ORDEM_VENDA_ITEM OI ON OI.ID_ORDEM_VENDA = OV.ID_ORDEM_VENDA "
            "LEFT JOIN QELTA_VEN.LAYOUT_EXP LY ON LY.ID_LAYOUT_EXP = OI.LAYOUT_TESTEIRA "
            "LEFT JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
            "WHERE OV.ID_ORDEM_VENDA = :ov AND OI.SEQUENCIAL_PRODUTO = :p AND (:e = 0 OR OV.CODIGO_EMPRESA = "
            ":e) "
            "ORDER BY OI.ID_ORDEM_VENDA_ITEM"),
        {{QStringLiteral("ov"), ordemVenda},
         {QStringLiteral("p"), produto},
         {QStringLiteral("e"), filtraEmpresa ? m_ordem.codigoEmpresa : QVariant(0)}});
    if (rs.empty())
        recusa(QStringLiteral("Produto inexistente nesta ordem de venda !"), TipoMensagem::Erro);
    auto v = [&](const char* coluna) { return rs.value(0, QLatin1String(coluna)); };
    if (db::valueText(v("SITUACAO_CONCLUSAO_EXPEDICAO")) == QLatin1String("1") && !mantida)
        recusa(QStringLiteral("Operação não Permitida!\r\nOrdem de Venda Expedida."));
    ItemOrdemVenda item;
    item.descricao = db::valueText(v("DESCRICAO"));
    item.layout = v("LAYOUT_TESTEIRA");
    item.descricaoLayout = db::valueText(v("DESCRICAO_LAYOUT"));
    // No layout counts as active, and so does a null flag; only an explicit 0 makes the layout
    // inactive.
    item.layoutAtivo = vazio(item.layout) || db::valueText(v("ATIVO")) != QLatin1String("0");
    // The destination is a left join, so a sales order without one reads null here and asks for no
    // countermark.
    item.exigeContraMarca = db::valueText(v("EXIGE_CONTROLE_CONTRA_MARCA")) == QLatin1String("1");
    return item;
}

// Gives a sales order only when there is exactly one candidate; with none or several the result is
// null and the choice stays open.
QVariant ConsultasItem::unicaOrdemVenda(const QVariant& produto, bool filtraEmpresa) {
    const db::ResultSet rs = m_c.execute(pesquisaOrdemVenda(produto, filtraEmpresa));
    return rs.rows.size() == 1 ? rs.rows.first().value(0) : QVariant();
}

// Decides from the item's situation and the order's date. Without a date, situations A, P and C
// are locked and the rest are editable. With a date, C and P stay locked, A depends on the entries
// found below, and the rest are editable.
bool ConsultasItem::ordemVendaEditavel(const QString& situacaoItem, const QVariant& produto) {
    const bool emCurso = situacaoItem == QLatin1String("A") || situacaoItem == QLatin1String("P") ||
                         situacaoItem == QLatin1String("C");
    if (vazio(m_ordem.dataProgramacao))
        return !emCurso;
    if (situacaoItem == QLatin1String("C") || situacaoItem == QLatin1String("P"))
        return false;
    if (situacaoItem != QLatin1String("A"))
        return true;
    // An item in situation A stays editable until a production entry exists for this product in
    // the order; a count of 0 means there is none.
    return m_c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :op "
                                      "AND SEQUENCIAL_PRODUTO = :p AND PRODUCAO = 1"),
                       {{QStringLiteral("op"), m_ordem.idGravado()}, {QStringLiteral("p"), produto}})
               .scalar()
               .toInt() == 0;
}

// Repeats the conditions of pesquisaCamara for a typed code: active chamber, active address in the
// production warehouse, permitted company. EXISTS replaces the join, so a chamber with many
// addresses still gives one row.
QString ConsultasItem::camara(const QVariant& codigo) {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT C.DESCRICAO FROM QELTA_MAT.CAMARA C WHERE C.ID_CAMARA = :c AND C.ATIVO = 1 "
                       "AND EXISTS (SELECT 1 FROM QELTA_MAT.ENDERECO_ALMOXARIFADO EA "
                       "JOIN QELTA.EMPRESAS_PERMITIDAS E ON E.CODIGO_EMPRESA = :e "
                       "WHERE EA.ID_CAMARA = C.ID_CAMARA AND EA.ATIVO = 1 AND EA.CODIGO_ALMOXARIFADO = :a)"),
        {{QStringLiteral("c"), codigo},
         {QStringLiteral("e"), m_ordem.codigoEmpresaLinha},
         {QStringLiteral("a"), m_ordem.almoxarifadoProducao}});
    if (rs.empty())
        recusa(QStringLiteral(
            "Atenção! Câmara não encontrada ou não pertence a Empresa conectada. Por favor, verifique!"));
    const QString descricao = db::valueText(rs.scalar());
    // A chamber that exists but has a blank description is refused too, so the returned text is
    // never blank.
    if (descricao.trimmed().isEmpty())
        recusa(QStringLiteral("Código de Câmara não cadastrado no sistema!"));
    return descricao;
}

// The chamber must come first because the code is looked up inside that chamber and the production
// warehouse. The caller gets the address id to store, with the description to show.
ConsultasItem::Endereco ConsultasItem::endereco(const QVariant& camara, const QString& codigo) {
    if (vazio(camara))
        recusa(QStringLiteral("Atenção! É necessário informar a Câmara!"));
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT ID_ENDERECO_ALMOXARIFADO, DESCRICAO FROM QELTA_MAT.ENDERECO_ALMOXARIFADO "
                       "WHERE BUSCA = :b AND CODIGO_ALMOXARIFADO = :a AND ID_CAMARA = :c AND ATIVO = 1"),
        {{QStringLiteral("b"), codigo.trimmed()},
         {QStringLiteral("a"), m_ordem.almoxarifadoProducao},
         {QStringLiteral("c"), camara}});
    if (rs.empty())
        recusa(QStringLiteral(
                   "Endereço não cadastrado no sistema ou não pertence ao almoxarifado de produção: %1 "
                   "configurado na linha de produção ou não está ativo! Verifique!")
                   .arg(db::valueText(m_ordem.almoxarifadoProducao)));
    return {rs.value(0, QStringLiteral("ID_ENDERECO_ALMOXARIFADO")),
            db::valueText(rs.value(0, QStringLiteral("DESCRICAO")))};
}

// A process is accepted only when it is linked to the order's own line, the same set that
// pesquisaProcesso offers.
QString ConsultasItem::processo(const QVariant& id) {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral(
            "SELECT P.DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP JOIN QELTA_PCP.PROCESSO P "
            "ON P.ID_PROCESSO = LP.ID_PROCESSO WHERE LP.ID_LINHA_PRODUCAO = :l AND LP.ID_PROCESSO = :p"),
        {{QStringLiteral("l"), m_ordem.idLinha}, {QStringLiteral("p"), id}});
    if (rs.empty())
        recusa(QStringLiteral("ATENÇÃO! Processo não localizado. Por favor verifique."));
    return db::valueText(rs.scalar());
}

// Builds the traceability code through a server function. Without a slaughter date there is no
// code, and the server is not called.
QVariant ConsultasItem::rastreabilidade(const QVariant& sif, const QVariant& dataAbate) {
    if (vazio(dataAbate))
        return {};
    // Of the slaughter lots tied to the order's raw material, the one with the lowest link id is
    // used.
    const QVariant lote =
        m_c.execute(QStringLiteral("SELECT LA.NUMERO_LOTE FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE OL "
                                   "JOIN QELTA_PCP.ORDEM_PRODUCAO M ON M.ID_ORDEM_PRODUCAO = "
                                   "OL.ID_ORDEM_PRODUCAO JOIN QELTA_PEC.LOTE_ABATE LA ON "
                                   "LA.ID_LOTE_ABATE = OL.ID_LOTE_ABATE WHERE M.ID_TABELA_PCP = :op "
                                   "ORDER BY OL.ID_ORDEM_PRODUCAO_LOTE"),
                    {{QStringLiteral("op"), m_ordem.idGravado()}})
            .scalar();
    // Pads to two digits without cutting longer numbers: 7 becomes 07 and 123 stays 123. With no
    // lot the server receives an empty text.
    const QString numeroLote = vazio(lote) ? QString() : db::valueText(lote).rightJustified(2, u'0');
    return server::call(m_c, QStringLiteral("QELTA_PCP.PKG_PARAMETROS.FORMATA_COD_RASTREABILIDADE"),
                        {m_ordem.codigoEmpresa, sif, dataAbate, numeroLote});
}

// Lists the active lines the user may work with, except the order's own. The user name is trimmed
// and put in capitals to match the UPPER in the statement.
QVector<std::pair<QVariant, QString>> ConsultasItem::linhasDestino(const QString& usuario) {
    // The CASE places lines of the order's company first, and the description sorts within each
    // group.
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT L.ID_LINHA_PRODUCAO, L.DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO L "
                       "JOIN QELTA.EMPRESAS_PERMITIDAS E ON E.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
                       "JOIN QELTA_PCP.USUARIO_LINHA_PRODUCAO U ON U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
                       "AND UPPER(U.USUARIO) = :u WHERE L.ATIVA = 1 AND L.ID_LINHA_PRODUCAO <> :l "
                       "ORDER BY CASE WHEN L.CODIGO_EMPRESA = :e THEN 0 ELSE 1 END, L.DESCRICAO"),
        {{QStringLiteral("u"), usuario.trimmed().toUpper()},
         {QStringLiteral("l"), m_ordem.idLinha},
         {QStringLiteral("e"), m_ordem.codigoEmpresa}});
    QVector<std::pair<QVariant, QString>> linhas;
    for (const auto& row : rs.rows)
        linhas.append({row.value(0), db::valueText(row.value(1))});
    return linhas;
}

// Takes the line as an argument because the destination is another line than the order's; the
// processes come in that line's own sequence.
QVector<std::pair<QVariant, QString>> ConsultasItem::processosDestino(const QVariant& linha) {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT P.ID_PROCESSO, P.DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP "
                       "JOIN QELTA_PCP.PROCESSO P ON P.ID_PROCESSO = LP.ID_PROCESSO "
                       "WHERE LP.ID_LINHA_PRODUCAO = :l ORDER BY LP.SEQUENCIA"),
        {{QStringLiteral("l"), linha}});
    QVector<std::pair<QVariant, QString>> processos;
    for (const auto& row : rs.rows)
        processos.append({row.value(0), db::valueText(row.value(1))});
    return processos;
}

// Flattens the tree of a technical sheet into a list. A node is appended before its children, so
// `pai` is the index of an earlier entry, or -1 at the top. Items 10, 11 under 10, and 12 give
// that same order, with levels 1, 2, 1 and parents -1, 0, -1. An empty id gives an empty list.
QVector<NoFichaTecnica> ConsultasItem::fichaTecnica(const QVariant& idFicha) {
    QVector<NoFichaTecnica> nos;
    // One sheet's items under `pai`, depth first, each level by type and sequence; `caminho`
    // holds the sheets being expanded, so a sheet that contains itself stops there.
    std::function<void(const QVariant&, int, int, QSet<double>&)> adiciona = [&](const QVariant& ficha,
                                                                                 int pai, int nivelBase,
                                                                                 QSet<double>& caminho) {
        // All items of the sheet are read at once and the levels are picked from the rows in
        // memory, so the ORDER BY also holds among the children of one parent.
        const db::ResultSet rs = m_c.execute(
            QStringLiteral(
                "SELECT I.ID_FICHA_TECNICA_ITEM, I.ID_FICHA_TECNICA_ITEM_PAI, I.ID_FICHA_TECNICA_COMPONENTE, "
                "I.TIPO, CASE I.TIPO WHEN 'C' THEN FC.DESCRICAO WHEN 'M' THEN M.NOME ELSE I.DESCRICAO END, "
                "I.QUANTIDADE, I.CODIGO_UNIDADE_MEDIDA, COR.DESCRICAO "
                "FROM QELTA_PCP.FICHA_TECNICA_ITEM I "
                "LEFT JOIN QELTA_PCP.FICHA_TECNICA FC ON FC.ID_FICHA_TECNICA = I.ID_FICHA_TECNICA_COMPONENTE "
                "LEFT JOIN QELTA_PCP.COR COR ON COR.ID_COR = FC.ID_COR "
                "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL "
                "WHERE I.ID_FICHA_TECNICA = :f ORDER BY I.TIPO, I.SEQUENCIA, I.ID_FICHA_TECNICA_ITEM"),
            {{QStringLiteral("f"), ficha}});
        caminho.insert(ficha.toDouble());
        // Walks one level of the current sheet and calls itself for the next. An empty idPai
        // stands for the top level, where only rows without a parent qualify.
        std::function<void(const QVariant&, int, int)> filhos = [&](const QVariant& idPai, int noPai,
                                                                    int nivel) {
            for (const auto& row : rs.rows) {
                const bool raiz = vazio(row.value(1));
                if (vazio(idPai) ? !raiz : (raiz || row.value(1).toDouble() != idPai.toDouble()))
                    continue;
                NoFichaTecnica no;
                no.idItem = row.value(0);
                no.idFichaComponente = row.value(2);
                no.tipo = db::valueText(row.value(3));
                no.descricao = db::valueText(row.value(4));
                no.quantidade = row.value(5);
                no.unidade = db::valueText(row.value(6));
                no.cor = db::valueText(row.value(7));
                no.nivel = nivel;
                no.pai = noPai;
                nos.append(no);
                // Taken right after the append and before the recursion, which adds more nodes;
                // the children need the position of this one.
                const int indice = int(nos.size()) - 1;
                filhos(no.idItem, indice, nivel + 1);
                // A component item also receives the items of its own sheet, one level below it
                // and after its direct children. A sheet already open on this path is not expanded
                // again, though the item that names it is still listed.
                if (no.tipo == QLatin1String("C") && !vazio(no.idFichaComponente) &&
                    !caminho.contains(no.idFichaComponente.toDouble()))
                    adiciona(no.idFichaComponente, indice, nivel + 1, caminho);
            }
        };
        filhos({}, pai, nivelBase);
        // Removed once the sheet is finished, so the same component can be expanded again in
        // another branch; only a cycle on the current path is cut.
        caminho.remove(ficha.toDouble());
    };
    QSet<double> caminho;
    if (!vazio(idFicha))
        adiciona(idFicha, -1, 1, caminho);
    return nos;
}

// Adds the shelf life to the slaughter date when calculaSobre is A, and to the label date for any
// other value. Slaughter on 1 March with 30 days gives 31 March. The time of day is dropped, and
// so is any fraction of a day.
QDate ConsultasItem::validade(const QString& calculaSobre, const QVariant& dataAbate,
                              const QVariant& dataEtiqueta, const QVariant& dias) {
    const QVariant base = calculaSobre == QLatin1String("A") ? dataAbate : dataEtiqueta;
    // A missing date or number of days gives an invalid QDate, which callers must test for; 0 days
    // is not empty and returns the base date itself.
    if (vazio(base) || vazio(dias))
        return {};
    return base.toDateTime().date().addDays(qint64(dias.toDouble()));
}

// An order in situation C or a released one locks the item in any case. Produced quantity and
// internal labels count only while an existing item is being changed: with 5 produced, a change is
// locked but a new item is not.
bool ConsultasItem::somenteLeitura(const QString& situacaoOrdem, bool liberado, bool alterando,
                                   double produzida, double etiquetasInternas) {
    return situacaoOrdem == QLatin1String("C") || liberado ||
           (alterando && (produzida > 0 || etiquetasInternas > 0));
}

} // namespace qelta::scheduling
