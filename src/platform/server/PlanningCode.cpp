#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"

#include <QHash>
#include <QSet>

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

bool nulo(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}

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
// The products of an order's items that its yield family does not take: a product material
// ('P'), of a sales line of production origin, in the order's sales order when it has one and,
// when the plant works with yields, of a group of the order's family (or of several families).
QSet<QString> produtosForaDaFamilia(db::Connection& c, const QVariant& origem) {
    const bool rendimento =
        c.execute(QStringLiteral("SELECT UTILIZA_RENDIMENTO FROM QELTA.CONFIG_QELTA")).scalar().toDouble() == 1;
    QString cabe = QStringLiteral(
        "COALESCE(M.TIPO_MATERIAL, '') = 'P' AND COALESCE(L.ORIGEM, '') IN ('P', 'M', 'E', 'I', 'T') "
        "AND (T.ID_ORDEM_VENDA IS NULL OR EXISTS (SELECT 1 FROM QELTA_VEN.ORDEM_VENDA_ITEM OVI "
        "WHERE OVI.ID_ORDEM_VENDA = T.ID_ORDEM_VENDA AND OVI.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO))");
    if (rendimento)
        cabe += QStringLiteral(
            " AND G.ID_FAMILIA IS NOT NULL AND (T.ID_FAMILIA IS NULL OR G.ID_FAMILIA = T.ID_FAMILIA "
            "OR COALESCE(P.PERTENCE_VARIAS_FAMILIAS, 0) = 1)");
    const db::ResultSet fora = c.execute(
        QStringLiteral("SELECT DISTINCT I.SEQUENCIAL_PRODUTO FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                       "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
                       "LEFT JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
                       "LEFT JOIN QELTA_PCP.GRUPO G ON G.ID_GRUPO = P.ID_GRUPO "
                       "WHERE I.ID_TABELA_PCP = :op AND NOT (%1)")
            .arg(cabe),
        {{QStringLiteral("op"), origem}});
    QSet<QString> out;
    for (const auto& row : fora.rows)
        out.insert(db::valueText(row.value(0)));
    return out;
}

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
    const bool workflow =
        db::valueText(c.execute(QStringLiteral("SELECT UTILIZA_WF_PRODUCAO FROM QELTA.CONFIG_QELTA")).scalar())
            .trimmed() == QLatin1String("1");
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
        // A production order leaves out the products its family does not take (those the copy
        // dialog lists before asking).
        const QSet<QString> foraDaFamilia =
            ordem.value(0, QStringLiteral("ORIGEM")).toString() == QLatin1String("P")
                ? produtosForaDaFamilia(c, origem)
                : QSet<QString>();
        QSet<QString> produtos;
        QVector<int> copiados;
        for (int r = 0; r < itens.rows.size(); ++r) {
            const QString produto = db::valueText(itens.value(r, QStringLiteral("SEQUENCIAL_PRODUTO")));
            if (foraDaFamilia.contains(produto))
                continue;
            produtos.insert(produto);
            copiados << r;
        }
        // Under the approval workflow a reprocessing order, or one waiting for approval, is copied
        // waiting for approval as well.
        const QString situacaoCopia =
            workflow && (ordem.value(0, QStringLiteral("OPERACAO")).toString() == QLatin1String("R") ||
                         ordem.value(0, QStringLiteral("SITUACAO")).toString() == QLatin1String("W"))
                ? QStringLiteral("W")
                : QStringLiteral("A");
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
                {QStringLiteral("SITUACAO"), situacaoCopia},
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

            for (int r : std::as_const(copiados)) {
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

// The theoretical consumption of a company's open orders programmed for the base date: each
// order's computed inputs worked out again from the technical sheets (planned from what is to be
// produced, theoretical from what was produced), by the same stored code the editor's inputs use.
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
    for (const auto& ordem : ordens.rows)
        call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_CONSUMIDO"), {ordem[0], 0});
    return double(ordens.rows.size());
}

} // namespace

void registerPlanningCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.COPIAR_ORDEM_PRODUCAO"), copiarOrdemProducao);
    add(QStringLiteral("QELTA_PCP.PKG_FICHA_TECNICA.CONSUMO_TEORICO"), consumoTeorico);
}

} // namespace qelta::server
