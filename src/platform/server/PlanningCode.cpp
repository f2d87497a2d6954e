#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

bool nulo(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}

constexpr double kQuantidadeIlimitada = 999999999;

QVariant proximo(db::Connection& c, const char* sequencia) {
    return c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), QLatin1String(sequencia)}})
        .scalar();
}

// Inserts a copy of row `r` of `origem` into `tabela`, with some columns replaced (only those the
// table has). Every column travels, so columns added to the table later are copied too.
void insereCopia(db::Connection& c, const QString& tabela, const db::ResultSet& origem, int r,
                 const QHash<QString, QVariant>& troca) {
    QStringList colunas, valores;
    db::Params params;
    for (int i = 0; i < origem.columns.size(); ++i) {
        const QString nome = origem.columns[i].name.toUpper();
        const QString p = QStringLiteral("c%1").arg(i);
        colunas << nome;
        valores << QLatin1Char(':') + p;
        params.add(p, troca.contains(nome) ? troca.value(nome) : origem.rows[r][i]);
    }
    c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(tabela, colunas.join(QStringLiteral(", ")), valores.join(QStringLiteral(", "))),
              params);
}

QVariant usuarioSessao(db::Connection& c) {
    return c.execute(QStringLiteral("SELECT qelta_user()")).scalar();
}

QVariant agora(db::Connection& c) {
    return c.execute(QStringLiteral("SELECT ") + c.dialect().serverNow()).scalar();
}

// Copies orders to a line and dates: `quantidade` new orders per origin order (the one given, or
// with 0 every order of the session's set under key 11). A copy starts afresh: open, not released,
// not ended, without mother order and without what was produced; its items are the origin's except
// products that occur in more than one item; its raw material only when asked, without slaughter
// lots and traced reception items; its inputs those added by hand, without real consumption (the
// computed ones come back with the theoretical consumption). A date left empty is empty on the
// copy. Raises an error, and copies nothing, when an origin or the line does not exist.
QVariant copiarOrdemProducao(db::Connection& c, const QVariantList& args) {
    const QVariant idOrigem = arg(args, 0);
    const QVariant dataProducao = arg(args, 1);
    const QVariant dataAbate = arg(args, 2);
    const QVariant dataProgramacao = arg(args, 3);
    const QVariant idLinha = arg(args, 4);
    const QVariant dataEtiqueta = arg(args, 5);
    const bool copiarMateriaPrima = arg(args, 6).toDouble() == 1;
    const int quantidade = nulo(arg(args, 7)) ? 1 : arg(args, 7).toInt();
    if (quantidade < 1)
        throw db::DbError(QStringLiteral("Quantidade de cópias inválida: %1").arg(quantidade));

    const db::ResultSet linha =
        c.execute(QStringLiteral("SELECT CODIGO_EMPRESA, TIPO_PROCESSO FROM QELTA_PCP.LINHA_PRODUCAO "
                                 "WHERE ID_LINHA_PRODUCAO = :l AND ATIVA = 1"),
                  {{QStringLiteral("l"), idLinha}});
    if (linha.empty())
        throw db::DbError(QStringLiteral("Linha de Produção %1 não existe ou está desativada!")
                              .arg(db::valueText(idLinha)));
    const QVariant empresa = linha.value(0, QStringLiteral("CODIGO_EMPRESA"));
    const QString tipo = linha.value(0, QStringLiteral("TIPO_PROCESSO")).toString();

    QVector<QVariant> origens;
    if (nulo(idOrigem) || idOrigem.toDouble() == 0) {
        const db::ResultSet set = c.execute(QStringLiteral(
            "SELECT DISTINCT NUMERO FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() "
            "AND CHAVE = 11 AND NUMERO IS NOT NULL ORDER BY NUMERO"));
        for (const auto& row : set.rows)
            origens << row[0];
    } else {
        origens << idOrigem;
    }
    if (origens.isEmpty())
        throw db::DbError(QStringLiteral("Nenhuma Ordem de Produção para copiar!"));

    const QVariant usuario = usuarioSessao(c);
    const QVariant momento = agora(c);
    for (const QVariant& origem : origens) {
        const db::ResultSet ordem =
            c.execute(QStringLiteral("SELECT * FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                      {{QStringLiteral("op"), origem}});
        if (ordem.empty())
            throw db::DbError(QStringLiteral("Ordem de Produção %1 não existe!").arg(db::valueText(origem)));
        const db::ResultSet itens = c.execute(
            QStringLiteral(
                "SELECT * FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = :op AND "
                "(SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP D WHERE D.ID_TABELA_PCP = I.ID_TABELA_PCP "
                "AND D.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO) = 1 ORDER BY I.ID_ITEM_TABELA_PCP"),
            {{QStringLiteral("op"), origem}});
        QSet<QString> produtos;
        for (int r = 0; r < itens.rows.size(); ++r)
            produtos.insert(db::valueText(itens.value(r, QStringLiteral("SEQUENCIAL_PRODUTO"))));
        const db::ResultSet materia =
            copiarMateriaPrima
                ? c.execute(QStringLiteral("SELECT * FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                                           "ORDER BY ID_ORDEM_PRODUCAO"),
                            {{QStringLiteral("op"), origem}})
                : db::ResultSet();
        const db::ResultSet insumos = c.execute(
            QStringLiteral("SELECT * FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP = :op "
                           "AND ORIGEM = 'M' ORDER BY ID_ITEM_TABELA_PCP_INSUMO"),
            {{QStringLiteral("op"), origem}});
        for (int k = 0; k < quantidade; ++k) {
            const QVariant novo = proximo(c, "QELTA_PCP.SQ_TABELA_PCP");
            const QVariant prioridade =
                c.execute(QStringLiteral("SELECT COALESCE(MAX(PRIORIDADE), 0) + 1 FROM QELTA_PCP.TABELA_PCP "
                                         "WHERE ID_LINHA_PRODUCAO = :l"),
                          {{QStringLiteral("l"), idLinha}})
                    .scalar();
            QHash<QString, QVariant> troca{
                {QStringLiteral("ID_TABELA_PCP"), novo},
                {QStringLiteral("ID_LINHA_PRODUCAO"), idLinha},
                {QStringLiteral("CODIGO_EMPRESA"), empresa},
                {QStringLiteral("DATA_PROGRAMACAO"), dataProgramacao},
                {QStringLiteral("DATA_ABERTURA"), momento},
                {QStringLiteral("DATA_CRIACAO"), momento},
                {QStringLiteral("SITUACAO"), QStringLiteral("A")},
                {QStringLiteral("PRIORIDADE"), prioridade},
                {QStringLiteral("LIBERADO"), 0},
                {QStringLiteral("ATIVA_ENTRADA"), 0},
                {QStringLiteral("ATIVA_SAIDA"), 0},
            };
            if (!tipo.isEmpty())
                troca.insert(QStringLiteral("ORIGEM"),
                             tipo == QLatin1String("D") ? QStringLiteral("P") : tipo);
            for (const char* limpa : {"DATA_LIBERADO", "USUARIO_LIBERADO", "DATA_ENCERRAMENTO",
                                      "DATA_FECHAMENTO", "USUARIO_FECHAMENTO", "DATA_FINALIZACAO_CONSUMO",
                                      "USUARIO_FINALIZACAO_CONSUMO", "ID_TABELA_PCP_MAE"})
                troca.insert(QLatin1String(limpa), QVariant());
            insereCopia(c, QStringLiteral("QELTA_PCP.TABELA_PCP"), ordem, 0, troca);

            for (int r = 0; r < itens.rows.size(); ++r) {
                QHash<QString, QVariant> t{
                    {QStringLiteral("ID_ITEM_TABELA_PCP"), proximo(c, "QELTA_PCP.SQ_ITEM_TABELA_PCP")},
                    {QStringLiteral("ID_TABELA_PCP"), novo},
                    {QStringLiteral("CODIGO_EMPRESA"), empresa},
                    {QStringLiteral("SITUACAO"), QStringLiteral("A")},
                    {QStringLiteral("QUANTIDADE_PRODUZIDA"), 0},
                    {QStringLiteral("PECAS_PRODUZIDAS"), 0},
                    {QStringLiteral("QUANTIDADE_PRODUZIDA_PALLET"), 0},
                    {QStringLiteral("INICIO_PRODUCAO"), QVariant()},
                    {QStringLiteral("DATA_PRODUCAO"), dataProducao},
                    {QStringLiteral("DATA_ETIQUETA"), dataEtiqueta},
                    {QStringLiteral("DATA_ABATE"), dataAbate},
                };
                insereCopia(c, QStringLiteral("QELTA_PCP.ITEM_TABELA_PCP"), itens, r, t);
            }
            for (int r = 0; r < materia.rows.size(); ++r) {
                QHash<QString, QVariant> t{
                    {QStringLiteral("ID_ORDEM_PRODUCAO"), proximo(c, "QELTA_PCP.SQ_ORDEM_PRODUCAO")},
                    {QStringLiteral("ID_TABELA_PCP"), novo},
                    {QStringLiteral("CODIGO_EMPRESA"), empresa},
                    {QStringLiteral("SITUACAO"), QStringLiteral("P")},
                    {QStringLiteral("DATA"), momento},
                    {QStringLiteral("USUARIO"), usuario},
                    {QStringLiteral("DATA_ABATE"), dataAbate},
                    {QStringLiteral("ID_LOTE_ABATE"), QVariant()},
                    {QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO"), QVariant()},
                };
                insereCopia(c, QStringLiteral("QELTA_PCP.ORDEM_PRODUCAO"), materia, r, t);
            }
            for (int r = 0; r < insumos.rows.size(); ++r) {
                const QVariant produto = insumos.value(r, QStringLiteral("SEQUENCIAL_PRODUTO"));
                if (!nulo(produto) && !produtos.contains(db::valueText(produto)))
                    continue; // the input of a product that is not copied
                QHash<QString, QVariant> t{
                    {QStringLiteral("ID_ITEM_TABELA_PCP_INSUMO"),
                     proximo(c, "QELTA_PCP.SQ_ITEM_TABELA_PCP_INSUMO")},
                    {QStringLiteral("ID_TABELA_PCP"), novo},
                    {QStringLiteral("CONSUMO_REAL"), QVariant()},
                    {QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO"), QVariant()},
                    {QStringLiteral("USUARIO"), usuario},
                    {QStringLiteral("DATA_CRIACAO"), momento},
                };
                insereCopia(c, QStringLiteral("QELTA_PCP.ITEM_TABELA_PCP_INSUMO"), insumos, r, t);
            }
        }
    }
    return {};
}

// The materials a technical sheet consumes per unit of its product: leaves with a material add
// their quantity; a component (C) brings its own sheet's materials and a group (G) its children's,
// both multiplied by their quantity (1 when empty).
struct Consumo {
    double quantidade = 0;
    QVariant unidade;
    QVariant especie;
};

void expandeFicha(db::Connection& c, const QVariant& ficha, const QVariant& pai, double fator,
                  int profundidade, QMap<double, Consumo>& out) {
    if (profundidade > 20)
        throw db::DbError(
            QStringLiteral("Ficha técnica %1 com referência circular!").arg(db::valueText(ficha)));
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA_COMPONENTE, TIPO, ESPECIE, CODIGO_MATERIAL, "
            "QUANTIDADE, CODIGO_UNIDADE_MEDIDA FROM QELTA_PCP.FICHA_TECNICA_ITEM WHERE ID_FICHA_TECNICA = :f "
            "AND %1 ORDER BY SEQUENCIA, ID_FICHA_TECNICA_ITEM")
            .arg(nulo(pai) ? QStringLiteral("ID_FICHA_TECNICA_ITEM_PAI IS NULL")
                           : QStringLiteral("ID_FICHA_TECNICA_ITEM_PAI = :pai")),
        nulo(pai) ? db::Params{{QStringLiteral("f"), ficha}}
                  : db::Params{{QStringLiteral("f"), ficha}, {QStringLiteral("pai"), pai}});
    for (int r = 0; r < rs.rows.size(); ++r) {
        const QString tipo = rs.value(r, QStringLiteral("TIPO")).toString();
        const QVariant q = rs.value(r, QStringLiteral("QUANTIDADE"));
        const double quantidade = fator * (nulo(q) ? 1.0 : q.toDouble());
        if (tipo == QLatin1String("C") && !nulo(rs.value(r, QStringLiteral("ID_FICHA_TECNICA_COMPONENTE")))) {
            expandeFicha(c, rs.value(r, QStringLiteral("ID_FICHA_TECNICA_COMPONENTE")), {}, quantidade,
                         profundidade + 1, out);
        } else if (tipo == QLatin1String("G")) {
            expandeFicha(c, ficha, rs.value(r, QStringLiteral("ID_FICHA_TECNICA_ITEM")), quantidade,
                         profundidade + 1, out);
        } else if (!nulo(rs.value(r, QStringLiteral("CODIGO_MATERIAL")))) {
            Consumo& k = out[rs.value(r, QStringLiteral("CODIGO_MATERIAL")).toDouble()];
            k.quantidade += quantidade;
            k.unidade = rs.value(r, QStringLiteral("CODIGO_UNIDADE_MEDIDA"));
            k.especie = rs.value(r, QStringLiteral("ESPECIE"));
        }
    }
}

// The theoretical consumption of a company's open orders programmed for the base date: for each
// item of limited quantity whose product has a technical sheet, the quantity to produce times the
// sheet's quantity of each material, written as the item's input (CONSUMO_TEORICO; a computed
// input, ORIGEM A, is added when the order has none for that product and material). The orders'
// theoretical figures are computed afresh on each run.
QVariant consumoTeorico(db::Connection& c, const QVariantList& args) {
    const QVariant empresa = arg(args, 0);
    const QVariant base = arg(args, 1);
    if (nulo(empresa) || nulo(base))
        throw db::DbError(QStringLiteral("Empresa e data base são obrigatórias para o consumo teórico!"));
    const QDate dia = base.toDateTime().date().isValid() ? base.toDateTime().date() : base.toDate();
    const db::ResultSet ordens = c.execute(
        QStringLiteral("SELECT ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP WHERE CODIGO_EMPRESA = :e "
                       "AND DATA_PROGRAMACAO >= :d0 AND DATA_PROGRAMACAO < :d1 AND DATA_ENCERRAMENTO IS NULL "
                       "AND DATA_FECHAMENTO IS NULL ORDER BY ID_TABELA_PCP"),
        {{QStringLiteral("e"), empresa},
         {QStringLiteral("d0"), db::naive(dia)},
         {QStringLiteral("d1"), db::naive(dia.addDays(1))}});
    const QVariant usuario = usuarioSessao(c);
    const QVariant momento = agora(c);
    for (const auto& linhaOrdem : ordens.rows) {
        const QVariant op = linhaOrdem[0];
        c.execute(
            QStringLiteral(
                "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_TEORICO = 0 WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), op}});
        const db::ResultSet itens = c.execute(
            QStringLiteral(
                "SELECT I.SEQUENCIAL_PRODUTO, SUM(I.QUANTIDADE_PRODUZIR) AS QUANTIDADE, P.ID_FICHA_TECNICA "
                "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_VEN.PRODUTO P "
                "ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO WHERE I.ID_TABELA_PCP = :op "
                "AND P.ID_FICHA_TECNICA IS NOT NULL AND I.QUANTIDADE_PRODUZIR < :ilimitado "
                "GROUP BY I.SEQUENCIAL_PRODUTO, P.ID_FICHA_TECNICA ORDER BY I.SEQUENCIAL_PRODUTO"),
            {{QStringLiteral("op"), op}, {QStringLiteral("ilimitado"), kQuantidadeIlimitada}});
        for (int r = 0; r < itens.rows.size(); ++r) {
            const QVariant produto = itens.value(r, QStringLiteral("SEQUENCIAL_PRODUTO"));
            QMap<double, Consumo> consumo;
            expandeFicha(c, itens.value(r, QStringLiteral("ID_FICHA_TECNICA")), {},
                         itens.value(r, QStringLiteral("QUANTIDADE")).toDouble(), 0, consumo);
            for (auto it = consumo.cbegin(); it != consumo.cend(); ++it) {
                const db::Params chave{{QStringLiteral("op"), op},
                                       {QStringLiteral("p"), produto},
                                       {QStringLiteral("m"), it.key()},
                                       {QStringLiteral("q"), it->quantidade}};
                const qint64 alteradas =
                    c.execute(
                         QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_TEORICO = :q "
                                        "WHERE ID_TABELA_PCP = :op AND SEQUENCIAL_PRODUTO = :p AND "
                                        "CODIGO_MATERIAL = :m"),
                         chave)
                        .rowsAffected;
                if (alteradas > 0)
                    continue;
                c.execute(
                    QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, "
                                   "ID_TABELA_PCP, "
                                   "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, CODIGO_UNIDADE_MEDIDA, ESPECIE, "
                                   "CONSUMO_TEORICO, "
                                   "ORIGEM, PERMITE_ALTERACAO, DESCARTAR, REQUISICAO, USUARIO, DATA_CRIACAO) "
                                   "VALUES (:id, :op, :p, :m, :u, :esp, :q, 'A', 0, 0, 0, :usuario, :agora)"),
                    {{QStringLiteral("id"), proximo(c, "QELTA_PCP.SQ_ITEM_TABELA_PCP_INSUMO")},
                     {QStringLiteral("op"), op},
                     {QStringLiteral("p"), produto},
                     {QStringLiteral("m"), it.key()},
                     {QStringLiteral("u"), it->unidade},
                     {QStringLiteral("esp"), it->especie},
                     {QStringLiteral("q"), it->quantidade},
                     {QStringLiteral("usuario"), usuario},
                     {QStringLiteral("agora"), momento}});
            }
        }
    }
    return ordens.rows.size();
}

} // namespace

void registerPlanningCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.COPIAR_ORDEM_PRODUCAO"), copiarOrdemProducao);
    add(QStringLiteral("QELTA_PCP.PKG_FICHA_TECNICA.CONSUMO_TEORICO"), consumoTeorico);
}

} // namespace qelta::server
