/*
 * Reads the label station's data from the database and hands it back as Registro records, with
 * rules worked out in C++ where SQL alone does not give them. The functions keep no station state:
 * each takes the session and its keys as arguments, and a single-row lookup that finds nothing
 * gives an empty Registro. The login side goes from the employee to the permitted kinds, then to
 * the lines and their processes. Product entry first picks orders, stores their ids in a session
 * table with preencheClausulaIn, then reads them back in ordensCandidatas, so those two must run
 * in that order on the same session. detalhesProduto, taraProduto, produtosProcesso and
 * rastreabilidadePecas add calculated columns to the rows they read.
 */
#include "station/rules/EstacaoDados.h"
#include "station/rules/ApoioEstacao.h"

#include "platform/server/ServerCode.h"

#include <QLocale>
#include <cmath>

namespace qelta::station {

namespace {

// An order runs while it is not ended and has an open production-hours interval.
const char* kOrdemEmExecucao =
    "T.DATA_ENCERRAMENTO IS NULL AND EXISTS (SELECT 1 FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H "
    "WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP AND H.SITUACAO IN ('A', 'S') AND H.DATA_FIM IS NULL)";

} // namespace

// Copies one result row into the map, pairing column i with value i. Keys are stored in upper case
// whatever case the server reports, so lookups use upper-case names. The row index must exist and
// the row must hold a value for each column of the header; produtosProcesso depends on this when
// it widens a result.
Registro::Registro(const db::ResultSet& r, int row) {
    for (int i = 0; i < r.columns.size(); ++i)
        m_valores.insert(r.columns[i].name.toUpper(), r.rows[row][i]);
}

// True only for exactly 1. A null or invalid value is false, and so is another number such as 2,
// so a permission or option that was not filled in counts as off.
bool Registro::flag(const QString& coluna) const {
    const QVariant v = valor(coluna);
    return v.isValid() && !v.isNull() && v.toDouble() == 1;
}

// Keeps the order of the rows, so the ORDER BY of a query is also the order of the vector its
// caller receives.
QVector<Registro> registros(const db::ResultSet& r) {
    QVector<Registro> out;
    out.reserve(r.rows.size());
    for (int i = 0; i < r.rows.size(); ++i)
        out.append(Registro(r, i));
    return out;
}

// The table is a function-local static: built on the first call and alive until the program ends.
// That is why it can be returned by reference and why tipoLinha can give out pointers into it. Its
// order is also the order in which tiposPermitidos lists the kinds.
const QVector<TipoLinha>& tiposLinha() {
    static const QVector<TipoLinha> tipos{
        {QStringLiteral("D"), QStringLiteral("P"), QStringLiteral("Desossa"),
         QStringLiteral("IMPRIMIR_ETIQUETA_DESOSSA")},
        {QStringLiteral("M"), QStringLiteral("M"), u8("Miúdos"), QStringLiteral("IMPRIMIR_ETIQUETA_MIUDOS")},
        {QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("Tendal"),
         QStringLiteral("IMPRIMIR_ETIQUETA_TENDAL")},
        {QStringLiteral("E"), QStringLiteral("E"), QStringLiteral("Embutidos"),
         QStringLiteral("IMPRIMIR_ETIQUETA_EMBUTIDOS")},
        {QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("Industrializados"),
         QStringLiteral("IMPRIMIR_ETIQ_INDUSTRIALIZADO")},
    };
    return tipos;
}

// Exact, case-sensitive search. The pointer refers to the static table, so the caller must not
// delete it, and it is null for a code that is not in the table.
const TipoLinha* tipoLinha(const QString& tipoProcesso) {
    for (const TipoLinha& t : tiposLinha())
        if (t.tipoProcesso == tipoProcesso)
            return &t;
    return nullptr;
}

// The name is trimmed and upper-cased here and the column is upper-cased in the query, so " maria
// " finds a user stored as "Maria". No match gives an empty record, on which tiposPermitidos finds
// no right.
Registro funcionario(db::Connection& c, const QString& usuario) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT * FROM QELTA_RH.FUNCIONARIO WHERE UPPER(USERNAME) = :usuario"),
                  {{QStringLiteral("usuario"), usuario.trimmed().toUpper()}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// Each kind names the employee column that grants it (`direito`), and the kind is listed when that
// column is 1. The result feeds linhasUsuario, which answers an empty list with no lines.
QStringList tiposPermitidos(const Registro& f) {
    QStringList tipos;
    for (const TipoLinha& t : tiposLinha())
        if (f.flag(t.direito))
            tipos << t.tipoProcesso;
    return tipos;
}

// A line is offered when it is active, of a permitted kind, assigned to the user and of a company
// the server lets the session use. The first three conditions are in the query; the company is
// checked afterwards, row by row.
QVector<Registro> linhasUsuario(db::Connection& c, const QString& usuario, const QStringList& tipos) {
    // Without this return the query would contain "IN ()", which is not valid SQL.
    if (tipos.isEmpty())
        return {};
    // The kinds are the station's own one-letter codes, bound one by one.
    db::Params p{{QStringLiteral("usuario"), usuario.trimmed()}};
    // Builds one marker per kind together with its parameter. Two kinds give ":tipo0, :tipo1" and
    // the parameters tipo0 and tipo1, so the text and the bound values must be extended in the
    // same loop.
    QStringList marcas;
    for (int i = 0; i < tipos.size(); ++i) {
        marcas << QStringLiteral(":tipo%1").arg(i);
        p.add(QStringLiteral("tipo%1").arg(i), tipos[i]);
    }
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT L.* FROM QELTA_PCP.LINHA_PRODUCAO L "
                       "JOIN QELTA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
                       "WHERE L.ATIVA = 1 AND L.TIPO_PROCESSO IN (%1) AND EXISTS (SELECT 1 FROM "
                       "QELTA_PCP.USUARIO_LINHA_PRODUCAO U WHERE U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
                       "AND U.USUARIO = :usuario) ORDER BY L.DESCRICAO, L.ID_LINHA_PRODUCAO")
            .arg(marcas.join(QStringLiteral(", "))),
        p);
    // The company must pass the server's permission function.
    QHash<double, bool> permitida;
    QVector<Registro> linhas;
    for (const Registro& l : registros(r)) {
        // The server's answer is kept per company, so lines sharing a company cost one call.
        // Twelve lines spread over two companies make two calls, not twelve.
        const double empresa = l.numero(QStringLiteral("CODIGO_EMPRESA"));
        if (!permitida.contains(empresa))
            permitida.insert(
                empresa,
                server::call(c, QStringLiteral("QELTA.PERMISSAO_EMPRESA"), {empresa}).toDouble() == 1);
        if (permitida.value(empresa))
            linhas.append(l);
    }
    return linhas;
}

// Lists the steps of a line in sequence, but only those whose output weighing is manual ('M').
// DESC_PESAGEM_SAIDA therefore reads 'Manual' on each row returned here, while the entry
// description can be either; an entry mode other than 'A', null included, is described as
// 'Manual'.
QVector<Registro> processosLinha(db::Connection& c, const QVariant& idLinha) {
    return registros(c.execute(
        QStringLiteral(
            "SELECT LP.ID_LINHA_PRODUCAO_PROCESSO, LP.ID_LINHA_PRODUCAO, LP.ID_PROCESSO, P.DESCRICAO, "
            "LP.SEQUENCIA, LP.PESAGEM_ENTRADA, LP.PESAGEM_SAIDA, "
            "CASE WHEN LP.PESAGEM_ENTRADA = 'A' THEN 'Automática' ELSE 'Manual' END AS DESC_PESAGEM_ENTRADA, "
            "CASE WHEN LP.PESAGEM_SAIDA = 'A' THEN 'Automática' ELSE 'Manual' END AS DESC_PESAGEM_SAIDA, "
            "LP.AGRUPAR, LP.IMPRIMIR_ETIQUETA, LP.CODIGO_ALMOXARIFADO "
            "FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP JOIN QELTA_PCP.PROCESSO P ON P.ID_PROCESSO = "
            "LP.ID_PROCESSO "
            "WHERE LP.ID_LINHA_PRODUCAO = :linha AND LP.PESAGEM_SAIDA = 'M' ORDER BY LP.SEQUENCIA"),
        {{QStringLiteral("linha"), idLinha}}));
}

// The rights are kept per user and company, so the same user can have a row in one company and
// none in another. An empty record means there is no row for this pair.
Registro direitosEstorno(db::Connection& c, const QString& usuario, const QVariant& empresa) {
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT CODIGO_EMPRESA, TIPO_PERMISSAO_ESTORNO, FORMA_LEITURA, USUARIO "
                       "FROM QELTA_PCP.PARAMETRO_USUARIO_ESTORNO WHERE UPPER(USUARIO) = :usuario AND "
                       "CODIGO_EMPRESA = :empresa"),
        {{QStringLiteral("usuario"), usuario.trimmed().toUpper()}, {QStringLiteral("empresa"), empresa}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// Joins the company's production parameters with one column of the QELTA_PEC parameters, renamed
// HABILITADO_UE_PEC so that it cannot clash with a column of P.*. It is 0 when that schema has no
// row for the company or the value is null. The subquery must find at most one row per company, or
// the statement fails.
Registro parametrosProducao(db::Connection& c, const QVariant& empresa) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT P.*, COALESCE((SELECT PP.HABILITADO_UE FROM QELTA_PEC.PARAMETROS PP "
                                 "WHERE PP.CODIGO_EMPRESA = P.CODIGO_EMPRESA), 0) AS HABILITADO_UE_PEC "
                                 "FROM QELTA_PCP.PARAMETROS P WHERE P.CODIGO_EMPRESA = :empresa"),
                  {{QStringLiteral("empresa"), empresa}});
    return r.empty() ? Registro() : Registro(r, 0);
}

QString especieMovimento(db::Connection& c, const QVariant& tipoMovimento) {
    // An unset movement type is answered without a query: in SQL a comparison with null matches no
    // row.
    if (!tipoMovimento.isValid() || tipoMovimento.isNull())
        return {};
    return c
        .execute(QStringLiteral("SELECT CODIGO_ESPECIE FROM QELTA_MAT.TIPO_MOVIMENTACAO WHERE "
                                "CODIGO_TIPO_MOVIMENTACAO = :tipo"),
                 {{QStringLiteral("tipo"), tipoMovimento}})
        .scalar()
        .toString();
}

Registro numeracaoCaixa(db::Connection& c, const QVariant& empresa) {
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT N.FORMATO_NUMERO_CAIXA, N.IMPRIME_EMPRESA FROM QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA N "
            "WHERE N.CODIGO_EMPRESA = :empresa"),
        {{QStringLiteral("empresa"), empresa}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// Tells whether the line has at least one running order. The shared condition kOrdemEmExecucao
// names its table T, so a query that inserts it must give TABELA_PCP that alias. Only the end date
// and the hours interval are tested here, not T.SITUACAO, which produtosProcesso checks as well.
bool existeOrdemAtiva(db::Connection& c, const QVariant& idLinha) {
    return !c.execute(QStringLiteral(
                          "SELECT 1 FROM QELTA_PCP.TABELA_PCP T WHERE T.ID_LINHA_PRODUCAO = :linha AND %1")
                          .arg(QLatin1String(kOrdemEmExecucao)),
                      {{QStringLiteral("linha"), idLinha}})
                .empty();
}

// The user's production places hang on the company's parameter row, hence the join through
// PARAMETROS. A user with several places gets the one with the lowest id, so the answer stays the
// same from call to call.
double localProducao(db::Connection& c, const QVariant& empresa, const QString& usuario) {
    const QVariant id =
        c.execute(
             QStringLiteral(
                 "SELECT L.ID_LOCAL_PRODUCAO FROM QELTA_PCP.LOCAL_PRODUCAO L "
                 "JOIN QELTA_PCP.LOCAL_PRODUCAO_USUARIO LU ON LU.ID_LOCAL_PRODUCAO = L.ID_LOCAL_PRODUCAO "
                 "JOIN QELTA_PCP.PARAMETROS P ON P.ID_PARAMETROS = LU.ID_PARAMETROS "
                 "WHERE P.CODIGO_EMPRESA = :empresa AND UPPER(LU.USUARIO) = :usuario "
                 "ORDER BY L.ID_LOCAL_PRODUCAO"),
             {{QStringLiteral("empresa"), empresa}, {QStringLiteral("usuario"), usuario.trimmed().toUpper()}})
            .scalar();
    // -1 stands for "no place"; callers must test for it before using the number as an id.
    return id.isValid() && !id.isNull() ? id.toDouble() : -1;
}

// The boxes of one order made on one terminal, newest first; boxes with the same label time are
// ordered by id, the higher first. A limit of 0 or less returns them all. Rows whose PRODUCAO is
// not 1 are left out.
QVector<Registro> resumoCaixas(db::Connection& c, const QVariant& idTabelaPcp, const QString& terminal,
                               const QVariant& idProcesso, int limite) {
    const bool porProcesso = idProcesso.isValid() && !idProcesso.isNull();
    db::Params p{{QStringLiteral("ordem"), idTabelaPcp}, {QStringLiteral("terminal"), terminal}};
    // The parameter is added only when the query text below contains :processo; both depend on the
    // same flag so that markers and values stay matched.
    if (porProcesso)
        p.add(QStringLiteral("processo"), idProcesso);
    // The process filter ends with a space because ORDER BY follows it directly in the text. The
    // limit goes into the text as a number, which is harmless to the syntax because it is an int.
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, L.PESO, L.DATA_ETIQUETA, P.CODIGO_PRODUTO "
                       "FROM QELTA_PCP.LOTE_ENTRADA L JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
                       "L.SEQUENCIAL_PRODUTO "
                       "WHERE L.ID_TABELA_PCP = :ordem AND L.NOME_TERMINAL = :terminal AND L.PRODUCAO = 1 %1"
                       "ORDER BY L.DATA_ETIQUETA DESC, L.ID_LOTE_ENTRADA DESC%2")
            .arg(porProcesso ? QStringLiteral("AND L.ID_PROCESSO = :processo ") : QString(),
                 limite > 0 ? QStringLiteral(" LIMIT %1").arg(limite) : QString()),
        p);
    QVector<Registro> out = registros(r);
    return out;
}

// The slaughter lots of one box with their pieces, last stored first. lotesUltimaCaixa reads the
// same table in the opposite order.
QVector<Registro> resumoLotes(db::Connection& c, const QVariant& idLoteEntrada) {
    return registros(c.execute(
        QStringLiteral("SELECT A.SEQUENCIA, LA.QUANTIDADE_PECA FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE LA "
                       "JOIN QELTA_PEC.LOTE_ABATE A ON A.ID_LOTE_ABATE = LA.ID_LOTE_ABATE "
                       "WHERE LA.ID_LOTE_ENTRADA = :caixa ORDER BY LA.ID_LOTE_ENTRADA_LOTE_ABATE DESC"),
        {{QStringLiteral("caixa"), idLoteEntrada}}));
}

// Follows the product list to the process terminal, from there to the scale whose ESTACAO is this
// terminal, and to the process that ties it to the line. One matching product on a terminal entry
// of type 'S' is enough.
bool terminalTemProdutos(db::Connection& c, const QVariant& idLinha, const QString& terminal) {
    return !c.execute(
                 QStringLiteral(
                     "SELECT 1 FROM QELTA_PCP.LINHA_PROC_TERMINAL_PRODUTO TP "
                     "JOIN QELTA_PCP.LINHA_PRODUCAO_PROC_TERMINAL PT "
                     "ON PT.ID_LINHA_PRODUCAO_PROC_TERM = TP.ID_LINHA_PRODUCAO_PROC_TERM "
                     "JOIN QELTA_PCP.PARAMETRO_BALANCA B ON B.ID_PARAMETRO_BALANCA = PT.ID_PARAMETRO_BALANCA "
                     "JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP "
                     "ON LP.ID_LINHA_PRODUCAO_PROCESSO = PT.ID_LINHA_PRODUCAO_PROCESSO "
                     "WHERE PT.TIPO = 'S' AND B.ESTACAO = :terminal AND LP.ID_LINHA_PRODUCAO = :linha"),
                 {{QStringLiteral("terminal"), terminal}, {QStringLiteral("linha"), idLinha}})
                .empty();
}

// The products of a process in the running orders of a line, with the figures their tiles show.
// The query gives the quantities and sums; the loop at the end adds weight, pieces, percentage and
// text to each row. Unlike the order queries further down, items without a process are not
// included, and a null idProcesso matches nothing.
QVector<Registro> produtosProcesso(db::Connection& c, const QVariant& idLinha, const QVariant& idTabelaPcp,
                                   const QVariant& idProcesso, bool minhaEstacao, OrdemProdutosProcesso ordem,
                                   const QString& terminal) {
    QString ordenacao;
    // A column list for ORDER BY cannot be bound as a parameter, so it is chosen from fixed texts.
    // The switch has no default: a new value of the enumeration needs its own case, or the query
    // would end in an empty ORDER BY.
    switch (ordem) {
    case OrdemProdutosProcesso::DESCRICAO:
        ordenacao = QStringLiteral("DESCRICAO, CODIGO_PRODUTO");
        break;
    case OrdemProdutosProcesso::CODIGO_PRODUTO:
        ordenacao = QStringLiteral("CODIGO_PRODUTO");
        break;
    case OrdemProdutosProcesso::MAIS_PRODUZIDO:
        ordenacao = QStringLiteral("PESO_PRODUZIDO DESC, DESCRICAO");
        break;
    }
    // -1 switches the order filter off through ":ordem = -1 OR ..." in the query, so a null order
    // means all running orders of the line. `:minha` works the same way with 0.
    const double ordemId = idTabelaPcp.isValid() && !idTabelaPcp.isNull() ? idTabelaPcp.toDouble() : -1;
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT * FROM (SELECT P.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.DESCRICAO, "
            "P.CODIGO_UNIDADE_MEDIDA, "
            "I.ID_ITEM_TABELA_PCP, I.SITUACAO, I.TIPO_UNIDADE_MEDIDA, I.QUANTIDADE_PRODUZIR, P.PESO_BRUTO, "
            "COALESCE((SELECT SUM(L.PESO) FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_ITEM_TABELA_PCP = "
            "I.ID_ITEM_TABELA_PCP "
            "AND L.PRODUCAO = 1), 0) AS PESO_PRODUZIDO, "
            "(SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_ITEM_TABELA_PCP = "
            "I.ID_ITEM_TABELA_PCP "
            "AND L.PRODUCAO = 1) AS CAIXAS "
            "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = "
            "I.ID_TABELA_PCP "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "WHERE T.ID_LINHA_PRODUCAO = :linha AND T.SITUACAO = 'A' AND %1 "
            "AND (:ordem = -1 OR T.ID_TABELA_PCP = :ordem) AND I.ID_PROCESSO = :processo "
            "AND (:minha = 0 OR P.SEQUENCIAL_PRODUTO IN (SELECT TP.SEQUENCIAL_PRODUTO "
            "FROM QELTA_PCP.LINHA_PROC_TERMINAL_PRODUTO TP JOIN QELTA_PCP.LINHA_PRODUCAO_PROC_TERMINAL PT "
            "ON PT.ID_LINHA_PRODUCAO_PROC_TERM = TP.ID_LINHA_PRODUCAO_PROC_TERM "
            "JOIN QELTA_PCP.PARAMETRO_BALANCA B ON B.ID_PARAMETRO_BALANCA = PT.ID_PARAMETRO_BALANCA "
            "WHERE PT.TIPO = 'S' AND B.ESTACAO = :terminal))) X ORDER BY %2")
            .arg(QLatin1String(kOrdemEmExecucao), ordenacao),
        {{QStringLiteral("linha"), idLinha},
         {QStringLiteral("ordem"), ordemId},
         {QStringLiteral("processo"), idProcesso},
         {QStringLiteral("minha"), minhaEstacao ? 1 : 0},
         {QStringLiteral("terminal"), terminal}});
    // Figures per product as the tiles show them.
    QVector<Registro> out;
    // Fixed to Brazilian formatting regardless of the machine's locale: 1234.5 is shown as
    // "1.234,5".
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    // The calculated columns go into a copy. The original result keeps rows and header of equal
    // length, so `base` can be read from it while the copy is still being widened.
    db::ResultSet conta = r;
    const QStringList extras{QStringLiteral("PESO_PRODUZIR"), QStringLiteral("PECAS_PRODUZIR"),
                             QStringLiteral("PERCENTUAL_PRODUZIDO"), QStringLiteral("DESCRICAO_PERCENTUAL")};
    // The header gets its four extra names before any row gets its values. Until a row of `conta`
    // has been extended it is shorter than the header and must not be turned into a Registro.
    for (const QString& e : extras)
        conta.columns.append(
            {e, e == QLatin1String("DESCRICAO_PERCENTUAL") ? db::FieldType::Text : db::FieldType::Number});
    for (int i = 0; i < conta.rows.size(); ++i) {
        Registro base(r, i);
        const double qtd = base.numero(QStringLiteral("QUANTIDADE_PRODUZIR"));
        const double bruto = base.numero(QStringLiteral("PESO_BRUTO"));
        const QString tipo = base.texto(QStringLiteral("TIPO_UNIDADE_MEDIDA"));
        const double produzido = base.numero(QStringLiteral("PESO_PRODUZIDO"));
        // The weight to produce. For unit type 'P' the quantity is already a weight; otherwise it
        // is multiplied by the gross weight of one unit and rounded to a whole number: 40 units of
        // 12.3 give 492, and 7 units give 86.1, rounded to 86.
        const double pesoProduzir = tipo == QLatin1String("P") ? qtd : std::round(qtd * bruto);
        // The pieces to produce, the opposite conversion: 'U' is already a count, otherwise 500 kg
        // at 12.3 each give 40.65, rounded to 41. A product without gross weight gets 0, which
        // also avoids dividing by zero.
        const double pecas = bruto == 0 ? 0 : (tipo == QLatin1String("U") ? qtd : std::round(qtd / bruto));
        // An item in situation 'C' shows 100 whatever was weighed. Otherwise the share is rounded
        // to two decimals: 123.4 of 492 is 25.0813, kept as 25.08. Production above the target
        // gives more than 100. With nothing to produce the divisor becomes 1 to avoid a division
        // by zero.
        const double percentual =
            base.texto(QStringLiteral("SITUACAO")) == QLatin1String("C")
                ? 100
                : std::round(produzido / (pesoProduzir == 0 ? 1 : pesoProduzir) * 100 * 100) / 100;
        // With 123.4 produced of 492 the text is "123,4 / 492,0 KG".
        const QString descricao = br.toString(produzido, 'f', 1) + QStringLiteral(" / ") +
                                  br.toString(pesoProduzir, 'f', 1) + QStringLiteral(" KG");
        // The order must be that of `extras`, because Registro pairs names and values by position.
        // Swapping two of them here would put each under the other's name without an error.
        conta.rows[i] << pesoProduzir << pecas << percentual << descricao;
        out.append(Registro(conta, i));
    }
    return out;
}

} // namespace qelta::station

// Product entry and box inputs

namespace qelta::station {

namespace {

// A QVariant that holds nothing and one that holds a typed null are treated alike, so callers need
// a single test for "no value".
bool nulo(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// An order passes the order-hours control when it is started and its newest interval runs.
bool ordemIniciada(db::Connection& c, const QVariant& ordem) {
    // The cheaper exit comes first: an order whose state is not "Iniciada" is refused without
    // asking for its interval.
    if (server::call(c, QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"),
                     {ordem})
            .toString() != QLatin1String("Iniciada"))
        return false;
    const QString h =
        server::call(c, QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO"),
                     {ordem})
            .toString();
    // The same two interval codes that kOrdemEmExecucao accepts in SQL; a change to one rule needs
    // the same change in the other.
    return h == QLatin1String("A") || h == QLatin1String("S");
}

// Asks the server whether the order may be shown on this line under the shift rules. An answer
// other than 1, null included, hides the order.
bool visivelNoTurno(db::Connection& c, const QVariant& ordem, const QVariant& linha) {
    return server::call(c, QStringLiteral("QELTA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO"),
                        {ordem, linha, QStringLiteral("I")})
               .toDouble() == 1;
}

// The common part of the default and priority order queries.
db::ResultSet consultaItensAtivos(db::Connection& c, const ConsultaOrdens& q, bool porEmpresa,
                                  const QString& ordenacao) {
    // The day runs from `inicio` up to but not including `fim`. The query derives two sort keys
    // from it: GRUPO is 0 for an order programmed within the day and 1 for another date or none,
    // and DATA_ORDEM replaces a missing label date by the start of the day.
    db::Params p{{QStringLiteral("linha"), q.idLinha},
                 {QStringLiteral("inicio"), q.inicioDia},
                 {QStringLiteral("fim"), q.fimDia}};
    // Each optional filter adds its text and its parameter in the same block. The filters land in
    // the WHERE clause before ORDER BY, so each one starts with " AND".
    QString filtros;
    if (porEmpresa) {
        filtros += QStringLiteral(" AND T.CODIGO_EMPRESA = :empresa");
        p.add(QStringLiteral("empresa"), q.empresa);
    }
    if (!q.produto.isEmpty()) {
        filtros += QStringLiteral(" AND P.CODIGO_PRODUTO = :produto");
        p.add(QStringLiteral("produto"), q.produto);
    }
    // With a process given, items that have no process still pass; only items of another process
    // are dropped.
    if (!nulo(q.idProcesso)) {
        filtros += QStringLiteral(" AND (I.ID_PROCESSO IS NULL OR I.ID_PROCESSO = :processo)");
        p.add(QStringLiteral("processo"), q.idProcesso);
    }
    // Both the order and the item must be in situation 'A'. The result has one row per item, so an
    // order with three matching items appears three times.
    return c.execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, T.DATA_PROGRAMACAO, T.PRIORIDADE, I.ID_ITEM_TABELA_PCP, "
            "I.DATA_ETIQUETA, "
            "I.PRIORIDADE_PRODUCAO, P.CODIGO_PRODUTO, "
            "CASE WHEN T.DATA_PROGRAMACAO >= :inicio AND T.DATA_PROGRAMACAO < :fim THEN 0 ELSE 1 END AS "
            "GRUPO, "
            "CASE WHEN I.DATA_ETIQUETA IS NULL THEN :inicio ELSE I.DATA_ETIQUETA END AS DATA_ORDEM "
            "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_TABELA_PCP = "
            "T.ID_TABELA_PCP "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "WHERE T.ID_LINHA_PRODUCAO = :linha AND T.SITUACAO = 'A' AND I.SITUACAO = 'A'%1 ORDER BY %2")
            .arg(filtros, ordenacao),
        p);
}

QVector<Registro> filtraOrdens(db::Connection& c, const db::ResultSet& r, const ConsultaOrdens& q,
                               bool turno) {
    QVector<Registro> out;
    // The verdict is kept per order because several rows can belong to the same one; the server is
    // then asked once for an order, not once for each of its items.
    QHash<double, bool> aceita;
    for (const Registro& l : registros(r)) {
        const double ordem = l.numero(QStringLiteral("ID_TABELA_PCP"));
        // The hours control is tested only when q.controleProducao is set and the shift only when
        // `turno` is set; with both off the rows pass without a server call. An order that fails
        // the hours control is not asked about the shift.
        if (!aceita.contains(ordem))
            aceita.insert(ordem, (!q.controleProducao || ordemIniciada(c, ordem)) &&
                                     (!turno || visivelNoTurno(c, ordem, q.idLinha)));
        if (aceita.value(ordem))
            out.append(l);
    }
    return out;
}

} // namespace

// Restricted to the company and without the shift check. Orders of the day come first whatever
// their priority: one of today with priority 5 precedes one of yesterday with priority 1.
QVector<Registro> ordensPadrao(db::Connection& c, const ConsultaOrdens& q) {
    return filtraOrdens(c,
                        consultaItensAtivos(c, q, true,
                                            QStringLiteral("GRUPO, T.PRIORIDADE, I.PRIORIDADE_PRODUCAO, "
                                                           "T.ID_TABELA_PCP, I.ID_ITEM_TABELA_PCP")),
                        q, false);
}

// Without the company filter but with the shift check. Here priority comes before the date, so in
// the same case yesterday's order with priority 1 comes first.
QVector<Registro> ordensPrioritarias(db::Connection& c, const ConsultaOrdens& q) {
    return filtraOrdens(c,
                        consultaItensAtivos(c, q, false,
                                            QStringLiteral("T.PRIORIDADE, I.PRIORIDADE_PRODUCAO, DATA_ORDEM, "
                                                           "T.ID_TABELA_PCP, I.ID_ITEM_TABELA_PCP")),
                        q, true);
}

// Replaces the list of numbers this session keeps under a key; queries such as ordensCandidatas
// then use it in place of a long IN list. An empty vector just clears the key. The insert does not
// name ID_SESSAO, so the table itself has to fill in the session by which the rows are later
// found.
void preencheClausulaIn(db::Connection& c, int chave, const QVector<double>& valores) {
    // The delete and the inserts are committed together, so a list that is only partly written is
    // not committed.
    db::Transaction t(c);
    c.execute(QStringLiteral(
                  "DELETE FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND CHAVE = :chave"),
              {{QStringLiteral("chave"), chave}});
    for (const double v : valores)
        c.execute(QStringLiteral("INSERT INTO QELTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:chave, :numero)"),
                  {{QStringLiteral("chave"), chave}, {QStringLiteral("numero"), v}});
    t.commit();
}

// The orders are those stored under key 9 of CLAUSULA_IN for this session, so preencheClausulaIn
// must have filled that key first; a list left from an earlier product would be read just the
// same. Orders without a date are kept, and dated ones must lie before `fimDia`.
QVector<Registro> ordensCandidatas(db::Connection& c, const QVariant& idLinha, const QString& produto,
                                   const QDateTime& fimDia, bool permiteSelecionar) {
    // The conditions on product and item situation stand in the LEFT JOIN, not in WHERE. An order
    // with no usable item of the product thus stays in the result with null item columns; moved to
    // WHERE, they would drop it.
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, CAST(T.ID_TABELA_PCP AS VARCHAR(20)) || ' - ' || COALESCE(T.DESCRICAO, "
            "'') "
            "AS DESCRICAO_OP, T.OPERACAO, T.DATA_PROGRAMACAO, I.ID_ITEM_TABELA_PCP, I.DATA_ETIQUETA, "
            "I.SITUACAO, P.CODIGO_PRODUTO, "
            "I.PRIORIDADE_PRODUCAO, M.CODIGO_ALMOXARIFADO, I.IMPRIME_ETIQUETA_PALLET, "
            "I.ID_LAYOUT_ETIQUETA_PALLET, I.QUANTIDADE_PRODUZIDA_PALLET, "
            "CASE WHEN I.UNIDADE_PRODUZIDA_PALLET = 'C' THEN 'Cx' ELSE 'Kg' END AS UNIDADE_PRODUZIDA_PALLET, "
            "COALESCE(I.ENDERECAR_AUTOMATICAMENTE, 0) AS ENDERECAR_AUTOMATICAMENTE, "
            "I.ID_ENDERECO_ALMOXARIFADO, "
            "I.PALLET_DISTINTO, D.EXIGE_ETIQUETA_INTERNA "
            "FROM QELTA_PCP.TABELA_PCP T "
            "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_TABELA_PCP = T.ID_TABELA_PCP AND I.SITUACAO <> "
            "'C' "
            "AND I.SEQUENCIAL_PRODUTO IN (SELECT SEQUENCIAL_PRODUTO FROM QELTA_VEN.PRODUTO WHERE "
            "CODIGO_PRODUTO = "
            ":produto) "
            "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
            "LEFT JOIN QELTA_VEN.ORDEM_VENDA V ON V.ID_ORDEM_VENDA = COALESCE(I.ID_ORDEM_VENDA, "
            "T.ID_ORDEM_VENDA) "
            "LEFT JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = V.ID_DESTINO_ABATE "
            "WHERE T.ID_TABELA_PCP IN (SELECT K.NUMERO FROM QELTA.CLAUSULA_IN K WHERE K.ID_SESSAO = "
            "qelta_session_id() AND K.CHAVE = 9) "
            "AND (T.DATA_PROGRAMACAO IS NULL OR T.DATA_PROGRAMACAO < :fim) "
            "ORDER BY T.PRIORIDADE, I.PRIORIDADE_PRODUCAO, T.ID_TABELA_PCP, I.ID_ITEM_TABELA_PCP"),
        {{QStringLiteral("produto"), produto}, {QStringLiteral("fim"), fimDia}});
    QVector<Registro> out;
    for (const Registro& l : registros(r)) {
        if (!visivelNoTurno(c, l.valor(QStringLiteral("ID_TABELA_PCP")), idLinha))
            continue;
        out.append(l);
        // When the operator may not choose, the first order visible in the shift is the answer.
        // The check comes after the shift test, so if the first of three orders is hidden the
        // second is returned, alone.
        if (!permiteSelecionar)
            break;
    }
    return out;
}

// Gathers the product with what the order and the item change in it. Order and item are
// left-joined, so a product without an order still has details, and an item counts only if it
// belongs to the given order. The origin must match the order's, or the product line's when the
// order has none; otherwise the record is empty.
Registro detalhesProduto(db::Connection& c, double ordem, double item, const QString& produto,
                         const QString& origem) {
    // Some columns already carry a rule: QUANTIDADE_PRODUZIR includes the item's tolerance, so
    // 1000 with 5 percent is returned as 1050, and DIAS_VALIDADE takes the item's days before the
    // product's. Reading the raw columns elsewhere would give different figures.
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT P.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.DESCRICAO, P.CODIGO_BARRA, P.CODIGO_MATERIAL, "
            "P.ID_EMBALAGEM, P.PERMITE_PESO_PADRAO, P.TIPO_PESO_PADRAO, P.QUANTIDADE_EMBALAGEM, "
            "P.EMBALAGEM_INDIVIDUAL, P.EMBALAGEM_COLETIVA, P.PESO_LIQUIDO, P.PESO_BRUTO, "
            "P.TIPO_CLASSIFICACAO, "
            "P.UTILIZA_GANCHEIRA, P.TARA_GANCHEIRA, P.TARA_CARRETILHA, P.VALIDA_PRODUCAO_PESO_PADRAO, "
            "P.VARIACAO_PESO_PADRAO_MINIMO, P.VARIACAO_PESO_PADRAO_MAXIMO, P.CALCULA_VALIDADE_SOBRE, "
            "P.QUANTIDADE_MINIMA_PECAS, P.QUANTIDADE_MAXIMA_PECAS, P.EXIGE_ETIQUETA_INTERNA AS "
            "EXIGE_ETIQUETA_INTERNA_PRODUTO, P.UTILIZA_PRE_PESAGEM, P.IMPRIMIR_ETIQUETA_PRODUCAO, "
            "P.UTILIZA_RECIPIENTE_INDUSTRIAL, P.TARA_VARA, P.ID_GRUPO, P.SEQUENCIAL_LINHA, L.ORIGEM, "
            "M.ID_LAYOUT_EXP, M.CODIGO_ALMOXARIFADO, "
            "T.ID_TABELA_PCP, T.DATA_PROGRAMACAO, T.OPERACAO, I.ID_ITEM_TABELA_PCP, "
            "COALESCE(I.ID_ORDEM_VENDA, T.ID_ORDEM_VENDA) AS ID_ORDEM_VENDA, I.DATA_PRODUCAO, "
            "COALESCE(I.QTD_MINIMA_PECAS, 0) AS QTD_MINIMA_PECAS, COALESCE(I.QTD_MAXIMA_PECAS, 0) AS "
            "QTD_MAXIMA_PECAS, I.QUANTIDADE_PRODUZIR * (100 + COALESCE(I.TOLERANCIA, 0)) / 100 AS "
            "QUANTIDADE_PRODUZIR, COALESCE(I.DIAS_VALIDADE, P.DIAS_VALIDADE) AS DIAS_VALIDADE, "
            "COALESCE(I.TIPO_UNIDADE_MEDIDA, 'U') AS TIPO_UNIDADE_MEDIDA, "
            "COALESCE(I.LIMITE_MINIMO_PESO, 0) AS LIMITE_MINIMO_PESO, COALESCE(I.LIMITE_MAXIMO_PESO, 0) AS "
            "LIMITE_MAXIMO_PESO, PL.NUMERO_LOTE, PL.OPERACAO AS OPERACAO_LOTE, I.ID_PARAMETRO_LOTE, "
            "COALESCE(I.TARA_ORDEM_PRODUCAO, 0) AS TARA_ORDEM_PRODUCAO, "
            "COALESCE(I.ID_IDIOMA, (SELECT LE.ID_IDIOMA FROM QELTA_VEN.LAYOUT_EXP LE WHERE LE.ID_LAYOUT_EXP "
            "= "
            "M.ID_LAYOUT_EXP)) AS ID_IDIOMA, I.DATA_ETIQUETA, COALESCE(I.IMPRIME_VALIDADE, 1) AS "
            "IMPRIME_VALIDADE, "
            "I.TARA_EMBALAGEM, I.DATA_ABATE, I.DIAS_CONGELAMENTO, I.SEXO, I.PERCENTUAL_VARIACAO_EMBALAGEM, "
            "I.FATOR_RASTREABILIDADE_DESOSSA, COALESCE(T.LOTE_ABATE_ETIQUETA, 0) AS LOTE_ABATE_ETIQUETA, "
            "D.EXIGE_ETIQUETA_INTERNA AS EXIGE_ETIQUETA_INTERNA_DESTINO "
            "FROM QELTA_VEN.PRODUTO P "
            "LEFT JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
            "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
            "LEFT JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = :ordem "
            "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = :item AND I.ID_TABELA_PCP = "
            "T.ID_TABELA_PCP "
            "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = I.ID_PARAMETRO_LOTE "
            "LEFT JOIN QELTA_VEN.ORDEM_VENDA V ON V.ID_ORDEM_VENDA = COALESCE(I.ID_ORDEM_VENDA, "
            "T.ID_ORDEM_VENDA) "
            "LEFT JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = V.ID_DESTINO_ABATE "
            "WHERE P.CODIGO_PRODUTO = :produto AND COALESCE(T.ORIGEM, L.ORIGEM) = :origem"),
        {{QStringLiteral("ordem"), ordem},
         {QStringLiteral("item"), item},
         {QStringLiteral("produto"), produto},
         {QStringLiteral("origem"), origem}});
    if (r.empty())
        return {};
    Registro d(r, 0);
    // Expiry: from the label date unless the product counts it from the slaughter.
    const QString sobre = d.texto(QStringLiteral("CALCULA_VALIDADE_SOBRE"));
    const QVariant base = sobre.isEmpty() || sobre == QLatin1String("E")
                              ? d.valor(QStringLiteral("DATA_ETIQUETA"))
                              : d.valor(QStringLiteral("DATA_ABATE"));
    const QVariant dias = d.valor(QStringLiteral("DIAS_VALIDADE"));
    // Without a base date or a number of days the expiry is left null instead of being calculated
    // from a default. The days are cut to a whole number: 10.7 counts as 10.
    d.define(QStringLiteral("DATA_VALIDADE"),
             nulo(base) || nulo(dias) ? QVariant()
                                      : QVariant(base.toDateTime().addDays(qint64(dias.toDouble()))));
    // The lowest acceptable weight.
    const double bruto = d.numero(QStringLiteral("PESO_BRUTO"));
    // 0 means no lower limit and stays so when the product has no gross weight, as the limits
    // below are derived from it.
    double limite = 0;
    // Origin 'T' accepts down to a tenth of the gross weight: 100 gives 10. With an order item its
    // own minimum applies, or, if that is 0, the gross weight less the item's variation: 20 with 5
    // percent gives 19, and with 0 percent the full 20. Without an item 30 percent is enough: 20
    // gives 6. The order of the tests matters, since origin 'T' wins even when there is an item.
    if (bruto != 0) {
        if (d.texto(QStringLiteral("ORIGEM")) == QLatin1String("T"))
            limite = bruto - bruto * 90 / 100;
        else if (!nulo(d.valor(QStringLiteral("ID_ITEM_TABELA_PCP"))))
            limite = d.numero(QStringLiteral("LIMITE_MINIMO_PESO")) != 0
                         ? d.numero(QStringLiteral("LIMITE_MINIMO_PESO"))
                         : bruto - bruto * d.numero(QStringLiteral("PERCENTUAL_VARIACAO_EMBALAGEM")) / 100;
        else
            limite = bruto - bruto * 70 / 100;
    }
    d.define(QStringLiteral("LIMITE_PESO"), limite);
    // Internal labels are asked for only in orders with operation 'P', and then when either the
    // product or the slaughter destination demands them. The two sources have suffixed names in
    // the query, which leaves the plain name free for the combined answer.
    const bool exige = d.texto(QStringLiteral("OPERACAO")) == QLatin1String("P") &&
                       (d.flag(QStringLiteral("EXIGE_ETIQUETA_INTERNA_PRODUTO")) ||
                        d.flag(QStringLiteral("EXIGE_ETIQUETA_INTERNA_DESTINO")));
    // Stored as 1 or 0 so that Registro::flag can read it like a database column.
    d.define(QStringLiteral("EXIGE_ETIQUETA_INTERNA"), exige ? 1 : 0);
    return d;
}

// The tare figures of a product, with the item's own values where there are any. An item that does
// not exist still gives a row, with the product's and packaging's values. In PESO_EMBALAGEM the
// order's tare, when not zero, takes the place of the packaging's weight.
Registro taraProduto(db::Connection& c, const QString& produto, double item, const QVariant& pecas) {
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT P.SEQUENCIAL_PRODUTO, COALESCE(E.UTILIZA_EMBALAGEM_PLASTICA, 0) AS "
            "UTILIZA_EMBALAGEM_PLASTICA, "
            "COALESCE(E.PESO_EMBALAGEM_PLASTICA, 0) AS PESO_EMBALAGEM_PLASTICA, "
            "CASE WHEN COALESCE(I.TARA_ORDEM_PRODUCAO, 0) <> 0 THEN I.TARA_ORDEM_PRODUCAO ELSE "
            "COALESCE(E.PESO, 0) "
            "END AS PESO_EMBALAGEM, COALESCE(P.QUANTIDADE_EMBALAGEM, 0) AS QUANTIDADE_EMBALAGEM, "
            "COALESCE(P.EMBALAGEM_INDIVIDUAL, 0) AS EMBALAGEM_INDIVIDUAL, COALESCE(P.EMBALAGEM_COLETIVA, 0) "
            "AS "
            "EMBALAGEM_COLETIVA, COALESCE(I.TARA_EMBALAGEM, 0) + COALESCE(I.TARA_ORDEM_PRODUCAO, 0) AS "
            "TARA_EMBALAGEM_PRG, I.TARA_EMBALAGEM AS TARA_EMBALAGEM_ITEM, COALESCE(I.TARA_ORDEM_PRODUCAO, 0) "
            "AS "
            "TARA_ORDEM_PRODUCAO, P.TIPO_CLASSIFICACAO, P.UTILIZA_GANCHEIRA, P.TARA_GANCHEIRA, "
            "P.TARA_CARRETILHA "
            "FROM QELTA_VEN.PRODUTO P LEFT JOIN QELTA_VEN.EMBALAGEM E ON E.ID_EMBALAGEM = P.ID_EMBALAGEM "
            "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = :item "
            "WHERE P.CODIGO_PRODUTO = :produto"),
        {{QStringLiteral("produto"), produto}, {QStringLiteral("item"), item}});
    if (r.empty())
        return {};
    Registro t(r, 0);
    const QVariant seq = t.valor(QStringLiteral("SEQUENCIAL_PRODUTO"));
    const QString bruto = QStringLiteral("QELTA_VEN.PESO_BRUTO_PRODUTO");
    // Read without COALESCE in the query, so that an item tare of 0 that was entered can be told
    // from one that was never set.
    const QVariant taraItem = t.valor(QStringLiteral("TARA_EMBALAGEM_ITEM"));
    // An item tare is used as it is, even 0. Otherwise it is the server function's result less the
    // packaging weight: 0.850 less 0.600 gives 0.250. PESO_EMBALAGEM must stay a separate column
    // for this, as it is taken off again here.
    t.define(QStringLiteral("TARA_EMBALAGEM"),
             !nulo(taraItem)
                 ? taraItem.toDouble()
                 : server::call(c, bruto, {seq, 0, pecas, 1, t.numero(QStringLiteral("TARA_ORDEM_PRODUCAO"))})
                           .toDouble() -
                       t.numero(QStringLiteral("PESO_EMBALAGEM")));
    // The call passes 0 where the one above passes the order's tare, so the two results can differ
    // for the same product and pieces.
    t.define(QStringLiteral("TARA_TOTAL"), server::call(c, bruto, {seq, 0, pecas, 1, 0}).toDouble());
    return t;
}

// The length of the scanned code is part of the key: a 13-character code is looked up with PADRAO
// 13. The caller must therefore pass the code without padding or extra characters. If several
// products share it, the lowest SEQUENCIAL_PRODUTO wins.
QString produtoPorGtin(db::Connection& c, const QVariant& empresa, const QString& codigo) {
    return c
        .execute(QStringLiteral(
                     "SELECT P.CODIGO_PRODUTO FROM QELTA_VEN.PRODUTO_EAN E JOIN QELTA_VEN.PRODUTO P ON "
                     "P.SEQUENCIAL_PRODUTO = E.SEQUENCIAL_PRODUTO WHERE E.CODIGO_EMPRESA = :empresa AND "
                     "E.PADRAO = :padrao AND E.CODIGO_EAN = :codigo ORDER BY P.SEQUENCIAL_PRODUTO"),
                 {{QStringLiteral("empresa"), empresa},
                  {QStringLiteral("padrao"), int(codigo.size())},
                  {QStringLiteral("codigo"), codigo}})
        .scalar()
        .toString();
}

// A wider search than produtoPorGtin: neither the company nor the length of the code matters. Ties
// are settled the same way, by the lowest SEQUENCIAL_PRODUTO.
QString produtoPorCodigoBarra(db::Connection& c, const QString& codigo) {
    return c
        .execute(QStringLiteral(
                     "SELECT P.CODIGO_PRODUTO FROM QELTA_VEN.PRODUTO_EAN E JOIN QELTA_VEN.PRODUTO P ON "
                     "P.SEQUENCIAL_PRODUTO = E.SEQUENCIAL_PRODUTO WHERE E.CODIGO_EAN = :codigo ORDER BY "
                     "P.SEQUENCIAL_PRODUTO"),
                 {{QStringLiteral("codigo"), codigo}})
        .scalar()
        .toString();
}

// The bare product row, with no condition on order or origin, so it also finds products for which
// detalhesProduto returns nothing.
Registro produtoPorCodigo(db::Connection& c, const QString& codigo) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT * FROM QELTA_VEN.PRODUTO WHERE CODIGO_PRODUTO = :codigo"),
                  {{QStringLiteral("codigo"), codigo}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// A code registered for any company counts, because the query looks only at the product.
bool produtoTemEan(db::Connection& c, const QVariant& sequencialProduto) {
    return !c.execute(QStringLiteral("SELECT 1 FROM QELTA_VEN.PRODUTO_EAN WHERE SEQUENCIAL_PRODUTO = :p"),
                      {{QStringLiteral("p"), sequencialProduto}})
                .empty();
}

// The newest history entry decides: a material blocked and later released is free, and so is one
// without history. sqlPesquisaProduto applies the same rule inside its query, so both must be
// changed together.
bool materialBloqueado(db::Connection& c, const QVariant& codigoMaterial) {
    return c.execute(QStringLiteral(
                         "SELECT TIPO FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL WHERE CODIGO_MATERIAL = "
                         ":m ORDER BY ID_HISTORICO_BLOQUEIO_MATERIAL DESC"),
                     {{QStringLiteral("m"), codigoMaterial}})
               .scalar()
               .toString() == QLatin1String("B");
}

// Reads the order's situation from the database at each call, so a change made on another terminal
// and committed is seen.
QString situacaoOrdem(db::Connection& c, double ordem) {
    return c
        .execute(QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :o"),
                 {{QStringLiteral("o"), ordem}})
        .scalar()
        .toString();
}

Registro parametroLote(db::Connection& c, const QVariant& empresa, const QVariant& numeroLote) {
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT * FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e AND NUMERO_LOTE = :n"),
        {{QStringLiteral("e"), empresa}, {QStringLiteral("n"), numeroLote}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// The lots a user may work with. If the item fixes a lot, only that one is considered; otherwise
// the lots of the operation are. The user's permission is required in both cases, so a fixed lot
// the user may not use gives an empty list. A lot without origin fits any origin.
QVector<Registro> lotesLegenda(db::Connection& c, const QVariant& empresa, const QString& origem,
                               const QVariant& idParametroLoteItem, const QString& operacao,
                               const QString& usuario) {
    const QString permitido = QStringLiteral("EXISTS (SELECT 1 FROM QELTA_PCP.PARAMETRO_LOTE_USUARIO U WHERE "
                                             "U.ID_PARAMETRO_LOTE = PL.ID_PARAMETRO_LOTE "
                                             "AND UPPER(U.USUARIO) = :usuario)");
    // `:lote` or `:operacao` is added in the branch that writes the matching filter, since only
    // one of them appears in the final text.
    db::Params p{{QStringLiteral("empresa"), empresa},
                 {QStringLiteral("origem"), origem},
                 {QStringLiteral("usuario"), usuario.trimmed().toUpper()}};
    QString filtro;
    if (!nulo(idParametroLoteItem)) {
        filtro = QStringLiteral("PL.ID_PARAMETRO_LOTE = :lote");
        p.add(QStringLiteral("lote"), idParametroLoteItem);
    } else {
        filtro = QStringLiteral("UPPER(COALESCE(PL.OPERACAO, '')) = :operacao");
        p.add(QStringLiteral("operacao"), operacao.toUpper());
    }
    return registros(c.execute(
        QStringLiteral("SELECT PL.* FROM QELTA_PCP.PARAMETRO_LOTE PL WHERE PL.CODIGO_EMPRESA = :empresa AND "
                       "(PL.ORIGEM IS NULL OR PL.ORIGEM = :origem) AND %1 AND %2 ORDER BY PL.NUMERO_LOTE")
            .arg(filtro, permitido),
        p));
}

// With a sales order the destination is the one it names; if it names none the record is empty and
// the default is not used. The default, the domestic destination of type 'D' with the lowest id,
// applies only when there is no sales order.
Registro destinoAbate(db::Connection& c, const QVariant& idOrdemVenda) {
    db::ResultSet r;
    if (!nulo(idOrdemVenda))
        r = c.execute(
            QStringLiteral("SELECT D.* FROM QELTA_VEN.ORDEM_VENDA V JOIN QELTA_PEC.DESTINO_ABATE D ON "
                           "D.ID_DESTINO_ABATE = V.ID_DESTINO_ABATE WHERE V.ID_ORDEM_VENDA = :ov"),
            {{QStringLiteral("ov"), idOrdemVenda}});
    else
        r = c.execute(
            QStringLiteral("SELECT D.* FROM QELTA_PEC.DESTINO_ABATE D WHERE D.MERCADO_INTERNO = 1 AND "
                           "D.TIPO_DESTINO = 'D' ORDER BY D.ID_DESTINO_ABATE"));
    return r.empty() ? Registro() : Registro(r, 0);
}

// The slaughter lots behind an order, reached through its production orders. DISTINCT is needed
// because the same lot can be linked to more than one of them and would otherwise be repeated.
QVector<Registro> lotesAbateOrdem(db::Connection& c, double ordem, const QString& sequencia) {
    db::Params p{{QStringLiteral("ordem"), ordem}};
    QString filtro;
    if (!sequencia.isEmpty()) {
        filtro = QStringLiteral(" AND A.SEQUENCIA = :sequencia");
        // Compared as a number, so "007" finds sequence 7. Text that is not a number becomes 0.
        p.add(QStringLiteral("sequencia"), sequencia.toDouble());
    }
    return registros(c.execute(
        QStringLiteral(
            "SELECT DISTINCT A.ID_LOTE_ABATE, A.NUMERO_LOTE, A.SEQUENCIA FROM QELTA_PCP.ORDEM_PRODUCAO O "
            "JOIN QELTA_PCP.ORDEM_PRODUCAO_LOTE OL ON OL.ID_ORDEM_PRODUCAO = O.ID_ORDEM_PRODUCAO "
            "JOIN QELTA_PEC.LOTE_ABATE A ON A.ID_LOTE_ABATE = OL.ID_LOTE_ABATE "
            "WHERE O.ID_TABELA_PCP = :ordem%1 ORDER BY A.NUMERO_LOTE DESC, A.ID_LOTE_ABATE DESC")
            .arg(filtro),
        p));
}

// Takes the lots of the box with the highest id for this order and product, in the order in which
// they were stored. If that box has no lots the list is empty; earlier boxes are not searched.
QVector<Registro> lotesUltimaCaixa(db::Connection& c, double ordem, const QVariant& sequencialProduto) {
    return registros(c.execute(
        QStringLiteral(
            "SELECT A.SEQUENCIA, LA.QUANTIDADE_PECA FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE LA "
            "JOIN QELTA_PEC.LOTE_ABATE A ON A.ID_LOTE_ABATE = LA.ID_LOTE_ABATE "
            "WHERE LA.ID_LOTE_ENTRADA = (SELECT MAX(L.ID_LOTE_ENTRADA) FROM QELTA_PCP.LOTE_ENTRADA L "
            "WHERE L.ID_TABELA_PCP = :ordem AND L.SEQUENCIAL_PRODUTO = :produto AND L.PRODUCAO = 1) "
            "ORDER BY LA.ID_LOTE_ENTRADA_LOTE_ABATE"),
        {{QStringLiteral("ordem"), ordem}, {QStringLiteral("produto"), sequencialProduto}}));
}

QVector<Registro> recipientesIndustriais(db::Connection& c) {
    return registros(c.execute(QStringLiteral("SELECT ID_RECIPIENTE_INDUSTRIAL, CODIGO, DESCRICAO, PESO FROM "
                                              "QELTA_PCP.RECIPIENTE_INDUSTRIAL ORDER BY CODIGO")));
}

// The container and rods of the product's latest box on the line, whichever order it belonged to,
// within a period that includes `inicioDia` but not `fimDia`. The newest box decides even if it
// had no container, so both columns can be null in a record that is not empty.
Registro ultimoRecipiente(db::Connection& c, const QVariant& idLinha, const QVariant& sequencialProduto,
                          const QDateTime& inicioDia, const QDateTime& fimDia) {
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT L.ID_RECIPIENTE_INDUSTRIAL, L.QTDE_VARA FROM QELTA_PCP.LOTE_ENTRADA L "
            "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = L.ID_TABELA_PCP "
            "WHERE T.ID_LINHA_PRODUCAO = :linha AND L.SEQUENCIAL_PRODUTO = :produto AND "
            "L.DATA_PRODUCAO >= :inicio AND L.DATA_PRODUCAO < :fim ORDER BY L.ID_LOTE_ENTRADA DESC"),
        {{QStringLiteral("linha"), idLinha},
         {QStringLiteral("produto"), sequencialProduto},
         {QStringLiteral("inicio"), inicioDia},
         {QStringLiteral("fim"), fimDia}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// The balance is kept for the whole order, not for the item alone: the item supplies the order and
// the factor. A missing item gives an empty record.
Registro rastreabilidadePecas(db::Connection& c, double item, const QVariant& sequencialProduto) {
    // Heads slaughtered for the order (the lots of its raw material) times the item's factor;
    // pieces produced of the product; pieces of the product's group converted by the factor.
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT COALESCE((SELECT SUM(C.QUANTIDADE) FROM QELTA_PCP.ORDEM_PRODUCAO O "
            "JOIN QELTA_PCP.ORDEM_PRODUCAO_LOTE OL ON OL.ID_ORDEM_PRODUCAO = O.ID_ORDEM_PRODUCAO "
            "JOIN QELTA_PEC.LOTE_ABATE_CURRAL C ON C.ID_LOTE_ABATE = OL.ID_LOTE_ABATE "
            "WHERE O.ID_TABELA_PCP = I.ID_TABELA_PCP), 0) * COALESCE(I.FATOR_RASTREABILIDADE_DESOSSA, 1) AS "
            "QUANTIDADE_PC_ENTRADA_CONV, "
            "COALESCE((SELECT SUM(L.QUANTIDADE) FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_TABELA_PCP = "
            "I.ID_TABELA_PCP AND L.SEQUENCIAL_PRODUTO = :produto AND L.PRODUCAO = 1), 0) AS "
            "QUANTIDADE_PC_SAIDA_PRODUTO, "
            "COALESCE((SELECT SUM(L.QUANTIDADE * COALESCE(PG.FATOR_RASTREABILIDADE_DESOSSA, 1)) FROM "
            "QELTA_PCP.LOTE_ENTRADA L JOIN QELTA_VEN.PRODUTO PG ON PG.SEQUENCIAL_PRODUTO = "
            "L.SEQUENCIAL_PRODUTO "
            "WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP AND L.PRODUCAO = 1 AND L.SEQUENCIAL_PRODUTO <> :produto "
            "AND "
            "PG.ID_GRUPO = (SELECT P.ID_GRUPO FROM QELTA_VEN.PRODUTO P WHERE P.SEQUENCIAL_PRODUTO = "
            ":produto)), "
            "0) AS QUANTIDADE_PC_SAIDA_GRUPO "
            "FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_ITEM_TABELA_PCP = :item"),
        {{QStringLiteral("item"), item}, {QStringLiteral("produto"), sequencialProduto}});
    if (r.empty())
        return {};
    Registro t(r, 0);
    // 120 heads with a factor of 2 make 240 pieces; less 150 of the product and 40 of another
    // product of the group at 0.5, which count as 20, 70 remain. The group sum leaves out the
    // product itself, so its pieces are not subtracted twice. The result is negative when more was
    // produced than the heads account for.
    const double restante = t.numero(QStringLiteral("QUANTIDADE_PC_ENTRADA_CONV")) -
                            t.numero(QStringLiteral("QUANTIDADE_PC_SAIDA_PRODUTO")) -
                            t.numero(QStringLiteral("QUANTIDADE_PC_SAIDA_GRUPO"));
    // Factors may be fractions, so the balance is rounded to two decimals.
    t.define(QStringLiteral("QUANTIDADE_PC_RESTANTE"), std::round(restante * 100) / 100);
    return t;
}

// Returns only the text; whoever runs it must bind :empresa and :linha, and :processo only when
// `porProcesso` is true. Each product appears once with its best priority, even if several orders
// contain it. Products whose newest block entry is 'B' are left out.
QString sqlPesquisaProduto(bool porProcesso, bool controleProducao) {
    QString s = QStringLiteral(
        "SELECT P.CODIGO_PRODUTO AS \"Código\", P.DESCRICAO AS \"Descrição\", "
        "(SELECT MIN(E.CODIGO_EAN) FROM QELTA_VEN.PRODUTO_EAN E WHERE E.SEQUENCIAL_PRODUTO = "
        "P.SEQUENCIAL_PRODUTO "
        "AND E.CODIGO_EMPRESA = :empresa) AS \"Código de Barra\", MIN(I.PRIORIDADE_PRODUCAO) AS \"Prioridade "
        "Produção\" "
        "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_TABELA_PCP = T.ID_TABELA_PCP "
        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
        "WHERE T.ID_LINHA_PRODUCAO = :linha AND T.SITUACAO = 'A' AND I.SITUACAO NOT IN ('C', 'P') "
        "AND NOT EXISTS (SELECT 1 FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL B WHERE B.CODIGO_MATERIAL = "
        "P.CODIGO_MATERIAL AND B.TIPO = 'B' AND B.ID_HISTORICO_BLOQUEIO_MATERIAL = (SELECT "
        "MAX(B2.ID_HISTORICO_BLOQUEIO_MATERIAL) FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL B2 WHERE "
        "B2.CODIGO_MATERIAL = P.CODIGO_MATERIAL))");
    if (porProcesso)
        s += QStringLiteral(" AND (I.ID_PROCESSO IS NULL OR I.ID_PROCESSO = :processo)");
    // The shared condition needs the order table to be called T, as it is in the text above.
    if (controleProducao)
        s += QStringLiteral(" AND %1").arg(QLatin1String(kOrdemEmExecucao));
    // Added last because the optional conditions must come before GROUP BY. The sort is by
    // position: column 4 is the priority and column 1 the code, so moving a column in the SELECT
    // changes the order of the list.
    s += QStringLiteral(" GROUP BY P.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.DESCRICAO ORDER BY 4, 1");
    return s;
}

// Finds which products an order label leads to. A plain label gives the order's items that are not
// in situation 'C', by priority, and ignores `produto`. An "OP" label starts from the product read
// and follows the recorded weighings to the items they fed in the order.
QVector<Registro> produtosEtiquetaOP(db::Connection& c, double ordem, const QVariant& idProcesso,
                                     const QString& produto, bool etiquetaOP) {
    db::Params p{{QStringLiteral("ordem"), ordem}};
    const bool porProcesso = !nulo(idProcesso);
    // Without a process neither query filters by it; with one, items that have no process are
    // still accepted.
    if (porProcesso)
        p.add(QStringLiteral("processo"), idProcesso);
    if (!etiquetaOP)
        return registros(c.execute(
            QStringLiteral(
                "SELECT P.CODIGO_PRODUTO, I.ID_ITEM_TABELA_PCP FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN "
                "QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO WHERE I.ID_TABELA_PCP "
                "= :ordem AND I.SITUACAO <> 'C'%1 ORDER BY I.PRIORIDADE_PRODUCAO, I.ID_ITEM_TABELA_PCP")
                .arg(porProcesso ? QStringLiteral(" AND (I.ID_PROCESSO IS NULL OR I.ID_PROCESSO = :processo)")
                                 : QString()),
            p));
    // An "OP" label: the destination item of the order fed, through the boning weighing, from
    // the origin item of the product read, when that product is some sheet's raw material.
    p.add(QStringLiteral("produto"), produto);
    // EXISTS instead of a join keeps a product used in several technical sheets from multiplying
    // the rows. The rows follow the weighing links, the oldest id first, so an item fed by several
    // weighings can appear more than once. The process filter applies to the destination item, not
    // to the origin.
    return registros(c.execute(
        QStringLiteral(
            "SELECT PD.CODIGO_PRODUTO, ID.ID_ITEM_TABELA_PCP FROM QELTA_PCP.SAIDA_PRODUCAO_PROCESSOS S "
            "JOIN QELTA_PCP.ITEM_TABELA_PCP IO ON IO.ID_ITEM_TABELA_PCP = S.ID_ITEM_TABELA_PCP_ORIGEM "
            "JOIN QELTA_VEN.PRODUTO PO ON PO.SEQUENCIAL_PRODUTO = IO.SEQUENCIAL_PRODUTO "
            "JOIN QELTA_PCP.ITEM_TABELA_PCP ID ON ID.ID_ITEM_TABELA_PCP = S.ID_ITEM_TABELA_PCP_DESTINO "
            "JOIN QELTA_VEN.PRODUTO PD ON PD.SEQUENCIAL_PRODUTO = ID.SEQUENCIAL_PRODUTO "
            "WHERE ID.ID_TABELA_PCP = :ordem AND ID.SITUACAO <> 'C' AND PO.CODIGO_PRODUTO = :produto%1 "
            "AND EXISTS (SELECT 1 FROM QELTA_PCP.FICHA_TECNICA_ITEM FI WHERE FI.CODIGO_MATERIAL = "
            "PO.CODIGO_MATERIAL AND FI.ESPECIE = 'M') ORDER BY S.ID_SAIDA_PRODUCAO_PROCESSOS")
            .arg(porProcesso ? QStringLiteral(" AND (ID.ID_PROCESSO IS NULL OR ID.ID_PROCESSO = :processo)")
                             : QString()),
        p));
}

} // namespace qelta::station
