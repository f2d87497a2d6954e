/*
 * Runs parameterised SQL for the label station on the connection passed in and hands the rows back
 * as Registro maps. Results feed later calls: the employee row holds the flags tiposPermitidos
 * reads, its codes limit linhasUsuario, and a line's id leads to its steps, orders and products.
 * Lookups of one row answer an empty Registro when nothing matches. No state is kept between calls
 * except the constant table of line kinds.
 */
#include "station/EstacaoDados.h"

#include "platform/server/ServerCode.h"

#include <QLocale>
#include <cmath>

namespace qelta::station {

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// An order runs while it is not ended and has an open production-hours interval.
const char* kOrdemEmExecucao =
    "T.DATA_ENCERRAMENTO IS NULL AND EXISTS (SELECT 1 FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H "
    "WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP AND H.SITUACAO IN ('A', 'S') AND H.DATA_FIM IS NULL)";

} // namespace

// Keys are stored in upper case because valor looks them up that way. If a query returns two
// columns of the same name, the later one replaces the earlier. The row must exist, so the
// single-row lookups test empty() first.
Registro::Registro(const db::ResultSet& r, int row) {
    for (int i = 0; i < r.columns.size(); ++i)
        m_valores.insert(r.columns[i].name.toUpper(), r.rows[row][i]);
}

// A column missing from the row counts as off, so an empty Registro has no flag set. The
// comparison is numeric: 1 and the text "1" are on, 2 is off.
bool Registro::flag(const QString& coluna) const {
    const QVariant v = valor(coluna);
    return v.isValid() && !v.isNull() && v.toDouble() == 1;
}

QVector<Registro> registros(const db::ResultSet& r) {
    QVector<Registro> out;
    out.reserve(r.rows.size());
    for (int i = 0; i < r.rows.size(); ++i)
        out.append(Registro(r, i));
    return out;
}

// Built once and never changed, so the pointers tipoLinha returns stay valid while the program
// runs. The order of the entries is also the order of the list from tiposPermitidos. Only Desossa
// has an origin code that differs from its process code.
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

const TipoLinha* tipoLinha(const QString& tipoProcesso) {
    for (const TipoLinha& t : tiposLinha())
        if (t.tipoProcesso == tipoProcesso)
            return &t;
    return nullptr;
}

// The typed name is trimmed and put in upper case, so " operador1 " finds OPERADOR1. Without a
// match the empty Registro carries no rights, which ends in an empty list from tiposPermitidos.
Registro funcionario(db::Connection& c, const QString& usuario) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT * FROM QELTA_RH.FUNCIONARIO WHERE UPPER(USERNAME) = :usuario"),
                  {{QStringLiteral("usuario"), usuario.trimmed().toUpper()}});
    return r.empty() ? Registro() : Registro(r, 0);
}

QStringList tiposPermitidos(const Registro& f) {
    QStringList tipos;
    for (const TipoLinha& t : tiposLinha())
        if (f.flag(t.direito))
            tipos << t.tipoProcesso;
    return tipos;
}

QVector<Registro> linhasUsuario(db::Connection& c, const QString& usuario, const QStringList& tipos) {
    // An empty list would produce IN (), which is not valid SQL, and without an allowed kind there
    // is no line to show.
    if (tipos.isEmpty())
        return {};
    // The kinds are the station's own one-letter codes, bound one by one.
    db::Params p{{QStringLiteral("usuario"), usuario.trimmed()}};
    QStringList marcas;
    // The index ties placeholder and parameter together: for D and M the list becomes ":tipo0,
    // :tipo1", with tipo0 bound to D and tipo1 to M.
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
        const double empresa = l.numero(QStringLiteral("CODIGO_EMPRESA"));
        // Each company is asked about once and the answer kept for the rest of this call: ten
        // lines of two companies cost two server calls. Dropping rows leaves the order by
        // description intact.
        if (!permitida.contains(empresa))
            permitida.insert(
                empresa,
                server::call(c, QStringLiteral("QELTA.PERMISSAO_EMPRESA"), {empresa}).toDouble() == 1);
        if (permitida.value(empresa))
            linhas.append(l);
    }
    return linhas;
}

// The filter is on the output weighing only; the input may be of either kind. In the captions
// anything but 'A', null included, reads as Manual.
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

Registro direitosEstorno(db::Connection& c, const QString& usuario, const QVariant& empresa) {
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT CODIGO_EMPRESA, TIPO_PERMISSAO_ESTORNO, FORMA_LEITURA, USUARIO "
                       "FROM QELTA_PCP.PARAMETRO_USUARIO_ESTORNO WHERE UPPER(USUARIO) = :usuario AND "
                       "CODIGO_EMPRESA = :empresa"),
        {{QStringLiteral("usuario"), usuario.trimmed().toUpper()}, {QStringLiteral("empresa"), empresa}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// The value from the second parameter table gets an alias of its own because P.* brings in all
// columns of the first and Registro keeps one value per name. COALESCE makes a missing row or a
// null read as 0.
Registro parametrosProducao(db::Connection& c, const QVariant& empresa) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT P.*, COALESCE((SELECT PP.HABILITADO_UE FROM QELTA_PEC.PARAMETROS PP "
                                 "WHERE PP.CODIGO_EMPRESA = P.CODIGO_EMPRESA), 0) AS HABILITADO_UE_PEC "
                                 "FROM QELTA_PCP.PARAMETROS P WHERE P.CODIGO_EMPRESA = :empresa"),
                  {{QStringLiteral("empresa"), empresa}});
    return r.empty() ? Registro() : Registro(r, 0);
}

QString especieMovimento(db::Connection& c, const QVariant& tipoMovimento) {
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

// The shared condition refers to the order as T, so a query that inserts it must give TABELA_PCP
// that alias. Only whether a row comes back matters, hence SELECT 1.
bool existeOrdemAtiva(db::Connection& c, const QVariant& idLinha) {
    return !c.execute(QStringLiteral(
                          "SELECT 1 FROM QELTA_PCP.TABELA_PCP T WHERE T.ID_LINHA_PRODUCAO = :linha AND %1")
                          .arg(QLatin1String(kOrdemEmExecucao)),
                      {{QStringLiteral("linha"), idLinha}})
                .empty();
}

// The join through PARAMETROS is what limits the user's places to the company asked for. With
// several places the sort puts the lowest id first for scalar().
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
    return id.isValid() && !id.isNull() ? id.toDouble() : -1;
}

QVector<Registro> resumoCaixas(db::Connection& c, const QVariant& idTabelaPcp, const QString& terminal,
                               const QVariant& idProcesso) {
    // Without a step both the placeholder and its parameter are left out, so the bound names match
    // the SQL text. The inserted fragment ends in a space because ORDER BY follows %1 directly.
    const bool porProcesso = idProcesso.isValid() && !idProcesso.isNull();
    db::Params p{{QStringLiteral("ordem"), idTabelaPcp}, {QStringLiteral("terminal"), terminal}};
    if (porProcesso)
        p.add(QStringLiteral("processo"), idProcesso);
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, L.PESO, L.DATA_ETIQUETA, P.CODIGO_PRODUTO "
                       "FROM QELTA_PCP.LOTE_ENTRADA L JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
                       "L.SEQUENCIAL_PRODUTO "
                       "WHERE L.ID_TABELA_PCP = :ordem AND L.NOME_TERMINAL = :terminal AND L.PRODUCAO = 1 %1"
                       "ORDER BY L.DATA_ETIQUETA DESC, L.ID_LOTE_ENTRADA DESC")
            .arg(porProcesso ? QStringLiteral("AND L.ID_PROCESSO = :processo ") : QString()),
        p);
    QVector<Registro> out = registros(r);
    return out;
}

// Sorted by the id of the row that links box and lot, highest first; the lot's own SEQUENCIA plays
// no part in the order.
QVector<Registro> resumoLotes(db::Connection& c, const QVariant& idLoteEntrada) {
    return registros(c.execute(
        QStringLiteral("SELECT A.SEQUENCIA, LA.QUANTIDADE_PECA FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE LA "
                       "JOIN QELTA_PEC.LOTE_ABATE A ON A.ID_LOTE_ABATE = LA.ID_LOTE_ABATE "
                       "WHERE LA.ID_LOTE_ENTRADA = :caixa ORDER BY LA.ID_LOTE_ENTRADA_LOTE_ABATE DESC"),
        {{QStringLiteral("caixa"), idLoteEntrada}}));
}

// Follows the configuration from product to terminal, scale parameters (ESTACAO holds the terminal
// name), step and line. TIPO 'S' is also required by the terminal filter in produtosProcesso, so
// change the two together.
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

QVector<Registro> produtosProcesso(db::Connection& c, const QVariant& idLinha, const QVariant& idTabelaPcp,
                                   const QVariant& idProcesso, bool minhaEstacao, OrdemProdutosProcesso ordem,
                                   const QString& terminal) {
    // Sort columns cannot be bound as parameters, so the text comes from these fixed strings. The
    // outer SELECT lets ORDER BY use the calculated PESO_PRODUZIDO by name. A new enum value needs
    // a case here, or ORDER BY is left without columns.
    QString ordenacao;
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
    // With -1 the test ":ordem = -1 OR ..." is true for each row and the order filter drops out;
    // :minha does the same with 0 for the terminal filter.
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
    // The locale is fixed so the tile text has a decimal comma whatever the system language.
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    db::ResultSet conta = r;
    const QStringList extras{QStringLiteral("PESO_PRODUZIR"), QStringLiteral("PECAS_PRODUZIR"),
                             QStringLiteral("PERCENTUAL_PRODUZIDO"), QStringLiteral("DESCRICAO_PERCENTUAL")};
    for (const QString& e : extras)
        conta.columns.append(
            {e, e == QLatin1String("DESCRICAO_PERCENTUAL") ? db::FieldType::Text : db::FieldType::Number});
    for (int i = 0; i < conta.rows.size(); ++i) {
        // Reads from r, not conta: conta already has the extra columns, but its row i lacks their
        // values until the append below, and the Registro constructor indexes the row once per
        // column.
        Registro base(r, i);
        const double qtd = base.numero(QStringLiteral("QUANTIDADE_PRODUZIR"));
        const double bruto = base.numero(QStringLiteral("PESO_BRUTO"));
        const QString tipo = base.texto(QStringLiteral("TIPO_UNIDADE_MEDIDA"));
        const double produzido = base.numero(QStringLiteral("PESO_PRODUZIDO"));
        // Type 'P' means the quantity is already a weight. 80 of type 'U' at 25 gross give a
        // target of 80 * 25 = 2000 and 80 pieces; 2000 of type 'P' at 25 give a target of 2000 and
        // 2000 / 25 = 80 pieces. A null or zero gross weight gives 0 pieces instead of a division
        // by zero.
        const double pesoProduzir = tipo == QLatin1String("P") ? qtd : std::round(qtd * bruto);
        const double pecas = bruto == 0 ? 0 : (tipo == QLatin1String("U") ? qtd : std::round(qtd / bruto));
        // Situation 'C' shows 100 whatever was produced. Otherwise scaling by 100 around the
        // rounding keeps two decimals: 500 of 1500 gives 3333.33, rounded to 3333, so 33.33. A
        // zero target is replaced by 1 to avoid dividing by zero.
        const double percentual =
            base.texto(QStringLiteral("SITUACAO")) == QLatin1String("C")
                ? 100
                : std::round(produzido / (pesoProduzir == 0 ? 1 : pesoProduzir) * 100 * 100) / 100;
        const QString descricao = br.toString(produzido, 'f', 1) + QStringLiteral(" / ") +
                                  br.toString(pesoProduzir, 'f', 1) + QStringLiteral(" KG");
        // Append in the order of extras: the constructor pairs columns and values by position.
        conta.rows[i] << pesoProduzir << pecas << percentual << descricao;
        out.append(Registro(conta, i));
    }
    return out;
}

} // namespace qelta::station
