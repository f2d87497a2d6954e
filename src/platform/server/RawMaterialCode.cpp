/*
 * Recalculates the raw material and items of a production order and answers lookups about
 * slaughter lots and cattle purchases, as routines called by name with a list of arguments. The
 * two recalculations first add up a target quantity per product in memory, from technical sheets
 * or from cutting mixes, and then reconcile the stored rows with it by update, insert and delete.
 * Both pass their raw material through ajustaMateriaPrima; the mix routine then treats the order's
 * items in a similar way itself. The lot and purchase routines only read. Statements run one by
 * one on the caller's connection, and no transaction is begun or committed here.
 */
#include "platform/db/DateTime.h"
#include "platform/db/Values.h"
#include "platform/server/StoredCode.h"

#include <QMap>

namespace qelta::server {

namespace {

// An argument the caller left off the end of the list becomes an invalid QVariant instead of an
// out-of-range read, so routines can be called with fewer arguments than they look at.
QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}
// Null, invalid and non-numeric values all count as 0, which lets sums over missing quantities go
// on. It also turns product numbers into map keys, so a null product would land under key 0.
double numero(const QVariant& v) {
    return v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
}
// Draws a new number from the sequence on each call. It is called only on the insert paths, so
// updating existing rows uses up no numbers.
QVariant proximo(db::Connection& c, const char* sequencia) {
    return c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), QLatin1String(sequencia)}})
        .scalar();
}

// What a raw-material row of the order is to become.
struct MateriaCalculada {
    // Starts at 0 because the callers add to it, once for each source row of the same product.
    double quantidade = 0;
    // This and the three values below may stay null: an update then keeps what the row already
    // has, while an insert stores the null.
    QVariant unidade;
    QVariant lote;
    QVariant procedencia;
    QVariant dataAbate;
};

// A raw material nothing refers to (no weighings, slaughter lots or terminals) may go.
const char* kSemDependentes = "NOT EXISTS (SELECT 1 FROM QELTA_PEC.PESAGEM_DESOSSA PD WHERE "
                              "PD.ID_ORDEM_PRODUCAO = M.ID_ORDEM_PRODUCAO) "
                              "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE OL WHERE "
                              "OL.ID_ORDEM_PRODUCAO = M.ID_ORDEM_PRODUCAO) "
                              "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.ORDEM_PRODUCAO_TERMINAL OT WHERE "
                              "OT.ID_ORDEM_PRODUCAO = M.ID_ORDEM_PRODUCAO)";

// Brings the order's ordinary raw material to the products and quantities given: rows of those
// products are updated (the first of each product) or inserted, rows of other products that
// nothing refers to are deleted with their permitted origins.
void ajustaMateriaPrima(db::Connection& c, const QVariant& op, const QMap<double, MateriaCalculada>& alvo) {
    // Company, date and shifts are read first because inserted rows copy them. An unknown order
    // ends here, before anything is deleted.
    const db::ResultSet ordem =
        c.execute(QStringLiteral("SELECT CODIGO_EMPRESA, DATA_PROGRAMACAO, TURNO1, TURNO2, TURNO3, TURNO4 "
                                 "FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                  {{QStringLiteral("op"), op}});
    if (ordem.empty())
        return;
    // The shared condition names its columns through the alias M, so the table must keep that
    // alias here. Rows whose SOBRA is not 0 are left out and so are neither matched nor deleted.
    // The order by id makes the oldest number the row that is kept for a product.
    const db::ResultSet atuais = c.execute(
        QStringLiteral("SELECT M.ID_ORDEM_PRODUCAO, M.SEQUENCIAL_PRODUTO, CASE WHEN ") +
            QLatin1String(kSemDependentes) +
            QStringLiteral(
                " THEN 1 ELSE 0 END FROM QELTA_PCP.ORDEM_PRODUCAO M "
                "WHERE M.ID_TABELA_PCP = :op AND COALESCE(M.SOBRA, 0) = 0 ORDER BY M.ID_ORDEM_PRODUCAO"),
        {{QStringLiteral("op"), op}});
    // Maps each wanted product to the id of the row that will be updated. With rows 10 and 11 of
    // product A, row 12 of product B and a target of A and C, row 10 is updated, 11 and 12 are
    // deleted if nothing refers to them, and C is inserted.
    QMap<double, QVariant> existentes;
    QVariantList excluidos; // products of the items deleted
    for (const auto& row : atuais.rows) {
        const double produto = numero(row.value(1));
        // A second row of a wanted product fails this test and falls to the deletion branch, so
        // duplicates are cleared too. A row that is still referred to matches neither branch and
        // stays with its old quantity.
        if (alvo.contains(produto) && !existentes.contains(produto)) {
            existentes.insert(produto, row.value(0));
        } else if (row.value(2).toInt() == 1) {
            // The permitted origins go first, while the row they point to still exists.
            c.execute(QStringLiteral(
                          "DELETE FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA WHERE ID_ORDEM_PRODUCAO = :id"),
                      {{QStringLiteral("id"), row.value(0)}});
            c.execute(QStringLiteral("DELETE FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_ORDEM_PRODUCAO = :id"),
                      {{QStringLiteral("id"), row.value(0)}});
        }
    }
    // The map runs in ascending product number, so new rows get their ids in that order.
    for (auto it = alvo.cbegin(); it != alvo.cend(); ++it) {
        const MateriaCalculada& m = it.value();
        // These six parameters serve both statements; the id and the order's own values are added
        // afterwards, according to the branch taken.
        db::Params p{{QStringLiteral("q"), m.quantidade}, {QStringLiteral("u"), m.unidade},
                     {QStringLiteral("l"), m.lote},       {QStringLiteral("pr"), m.procedencia},
                     {QStringLiteral("d"), m.dataAbate},  {QStringLiteral("p"), it.key()}};
        if (existentes.contains(it.key())) {
            p.add(QStringLiteral("id"), existentes.value(it.key()));
            // The quantity is overwritten even with 0, whereas unit, lot, origin and slaughter
            // date change only when the calculation supplied one. Running the same calculation
            // again therefore does not wipe values it knows nothing about.
            c.execute(QStringLiteral("UPDATE QELTA_PCP.ORDEM_PRODUCAO SET QUANTIDADE = :q, "
                                     "CODIGO_UNIDADE_MEDIDA = COALESCE(:u, CODIGO_UNIDADE_MEDIDA), "
                                     "ID_PARAMETRO_LOTE = COALESCE(:l, ID_PARAMETRO_LOTE), "
                                     "ID_PROCEDENCIA = COALESCE(:pr, ID_PROCEDENCIA), "
                                     "DATA_ABATE = COALESCE(:d, DATA_ABATE) WHERE ID_ORDEM_PRODUCAO = :id"),
                      p);
            continue;
        }
        p.add(QStringLiteral("id"), proximo(c, "QELTA_PCP.SQ_ORDEM_PRODUCAO"));
        p.add(QStringLiteral("op"), op);
        p.add(QStringLiteral("e"), ordem.value(0, QStringLiteral("CODIGO_EMPRESA")));
        p.add(QStringLiteral("data"), ordem.value(0, QStringLiteral("DATA_PROGRAMACAO")));
        // Builds the names t1 to t4 from TURNO1 to TURNO4; a null shift is stored as 0.
        for (int t = 1; t <= 4; ++t)
            p.add(QStringLiteral("t%1").arg(t), numero(ordem.value(0, QStringLiteral("TURNO%1").arg(t))));
        // SOBRA is written as 0 so that the next recalculation finds this row among the ordinary
        // ones and updates it instead of inserting another.
        c.execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, CODIGO_EMPRESA, "
                "SEQUENCIAL_PRODUTO, CODIGO_UNIDADE_MEDIDA, QUANTIDADE, DATA, SITUACAO, ID_PARAMETRO_LOTE, "
                "ID_PROCEDENCIA, DATA_ABATE, SOBRA, IGNORA_PESAGEM_CONFERENCIA, IGNORA_LEITURA_ETIQUETA, "
                "TURNO1, TURNO2, TURNO3, TURNO4) VALUES (:id, :op, :e, :p, :u, :q, :data, 'P', :l, :pr, :d, "
                "0, 0, 0, :t1, :t2, :t3, :t4)"),
            p);
    }
}

// The raw material of the order from the technical sheets of its items' products: each raw
// material line of a sheet (ESPECIE M) takes its quantity per unit times the item's quantity
// to produce, in the product that carries the line's material. An item of unlimited quantity
// (999999999) asks for none.
QVariant calcFichaTecnicaMatPrima(db::Connection& c, const QVariantList& args) {
    const QVariant op = arg(args, 0);
    // When several products carry the same material, the lowest product number stands for it, so
    // repeated runs agree on the row. Items of SITUACAO X are skipped, and a null status counts as
    // A. The sort order matters below, where the first unit found is the one kept.
    const db::ResultSet rs =
        c.execute(QStringLiteral(
                      "SELECT (SELECT MIN(PM.SEQUENCIAL_PRODUTO) FROM QELTA_VEN.PRODUTO PM "
                      "        WHERE PM.CODIGO_MATERIAL = FI.CODIGO_MATERIAL) AS PRODUTO_MP, "
                      "FI.QUANTIDADE * CASE WHEN I.QUANTIDADE_PRODUZIR >= 999999999 THEN 0 "
                      "ELSE COALESCE(I.QUANTIDADE_PRODUZIR, 0) END AS QUANTIDADE, FI.CODIGO_UNIDADE_MEDIDA, "
                      "I.ID_PARAMETRO_LOTE "
                      "FROM QELTA_PCP.ITEM_TABELA_PCP I "
                      "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                      "JOIN QELTA_PCP.FICHA_TECNICA_ITEM FI ON FI.ID_FICHA_TECNICA = P.ID_FICHA_TECNICA "
                      "WHERE I.ID_TABELA_PCP = :op AND FI.ESPECIE = 'M' AND COALESCE(I.SITUACAO, 'A') <> 'X' "
                      "ORDER BY I.ID_ITEM_TABELA_PCP, FI.SEQUENCIA, FI.ID_FICHA_TECNICA_ITEM"),
                  {{QStringLiteral("op"), op}});
    // Sheet lines that lead to the same product add up across items. An item of 200 with 1.5 per
    // unit gives 300, another of 100 with 0.5 gives 50, and the product ends with 350.
    QMap<double, MateriaCalculada> alvo;
    for (const auto& row : rs.rows) {
        if (row.value(0).isNull())
            continue; // a material no product carries
        // The entry is created even when the line adds 0. The material of an unlimited item
        // therefore keeps its row, with quantity 0, instead of being removed as unwanted.
        MateriaCalculada& m = alvo[numero(row.value(0))];
        m.quantidade += numero(row.value(1));
        // The first line that has a unit decides it. Quantities are added as they are, with no
        // conversion between units.
        if (m.unidade.isNull() || !m.unidade.isValid())
            m.unidade = row.value(2);
    }
    // This runs for an empty target as well: an order whose items need no raw material loses all
    // its ordinary rows that nothing refers to.
    ajustaMateriaPrima(c, op, alvo);
    return {};
}

// The raw material and the items of an order planned by cutting mix: each mix row of the order
// gives its raw-material products (TIPO M) and its products (TIPO P) their share of the
// programmed quantity; the raw material takes the mix row's lot, origin and slaughter date.
QVariant atualizarProdutosMix(db::Connection& c, const QVariantList& args) {
    const QVariant op = arg(args, 0);
    // The percentage applies to the programmed quantity of the mix row: 1000 at 30 percent gives
    // 300. The left join keeps mix products that have no product record, with a null unit.
    const db::ResultSet rs =
        c.execute(QStringLiteral(
                      "SELECT MP.TIPO, MP.SEQUENCIAL_PRODUTO, X.QUANTIDADE_PROGRAMADA * MP.PERCENTUAL / 100, "
                      "X.ID_PARAMETRO_LOTE, X.ID_PROCEDENCIA, X.DATA_ABATE, P.CODIGO_UNIDADE_MEDIDA "
                      "FROM QELTA_PCP.ITEM_TABELA_PCP_MIX X "
                      "JOIN QELTA_PCP.MIX_CORTE_PRODUTO MP ON MP.ID_MIX_CORTE = X.ID_MIX_CORTE "
                      "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = MP.SEQUENCIAL_PRODUTO "
                      "WHERE X.ID_TABELA_PCP = :op ORDER BY X.ID_MIX_CORTE, MP.ID_MIX_CORTE_PRODUTO"),
                  {{QStringLiteral("op"), op}});
    QMap<double, MateriaCalculada> materia, itens;
    for (const auto& row : rs.rows) {
        // Only TIPO M counts as raw material; any other value, null included, goes to the items.
        QMap<double, MateriaCalculada>& alvo =
            row.value(0).toString() == QLatin1String("M") ? materia : itens;
        // This must be asked before the next line, because operator[] inserts the missing entry
        // and the product would then never look new.
        const bool novo = !alvo.contains(numero(row.value(1)));
        MateriaCalculada& m = alvo[numero(row.value(1))];
        m.quantidade += numero(row.value(2));
        // When a product comes from several mix rows, their quantities add up but lot, origin,
        // slaughter date and unit stay those of the first row in the query's order, even where
        // that row has nulls.
        if (novo) {
            m.lote = row.value(3);
            m.procedencia = row.value(4);
            m.dataAbate = row.value(5);
            m.unidade = row.value(6);
        }
    }
    ajustaMateriaPrima(c, op, materia);

    // Items: the first of each product takes the new quantity; others without boxes go.
    const db::ResultSet ordem = c.execute(
        QStringLiteral("SELECT CODIGO_EMPRESA, TURNO1, TURNO2, TURNO3, TURNO4 FROM QELTA_PCP.TABELA_PCP "
                       "WHERE ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), op}});
    if (ordem.empty())
        return {};
    // The count of LOTE_ENTRADA rows decides whether an unwanted item may be deleted. As with the
    // raw material, the order by id makes the lowest id the one kept for a product.
    const db::ResultSet atuais = c.execute(
        QStringLiteral("SELECT I.ID_ITEM_TABELA_PCP, I.SEQUENCIAL_PRODUTO, (SELECT COUNT(*) FROM "
                       "QELTA_PCP.LOTE_ENTRADA L "
                       " WHERE L.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "WHERE I.ID_TABELA_PCP = :op ORDER BY I.ID_ITEM_TABELA_PCP"),
        {{QStringLiteral("op"), op}});
    QMap<double, QVariant> existentes;
    QVariantList excluidos; // products of the items deleted
    for (const auto& row : atuais.rows) {
        const double produto = numero(row.value(1));
        if (itens.contains(produto) && !existentes.contains(produto))
            existentes.insert(produto, row.value(0));
        else if (row.value(2).toInt() == 0) {
            // Only an item with a count of 0 gets deleted. One that has entries stays in the order
            // with its old quantity, even if its product is no longer in the mix.
            c.execute(QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = :id"),
                      {{QStringLiteral("id"), row.value(0)}});
            // Remembered for the step after this loop, which can judge whether a product has left
            // the order only once all deletions are done. A product whose duplicate was deleted
            // also gets here, and the NOT EXISTS there protects its inputs.
            excluidos << row.value(1);
        }
    }
    // The inputs typed by hand for a product that left the order go with it.
    for (const QVariant& produto : std::as_const(excluidos))
        c.execute(QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP = :op "
                                 "AND ORIGEM = 'M' AND SEQUENCIAL_PRODUTO = :p AND NOT EXISTS (SELECT 1 FROM "
                                 "QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = :op AND "
                                 "I.SEQUENCIAL_PRODUTO = :p)"),
                  {{QStringLiteral("op"), op}, {QStringLiteral("p"), produto}});
    for (auto it = itens.cbegin(); it != itens.cend(); ++it) {
        // Unit and origin of the calculated row are not written to items; only quantity, lot and
        // slaughter date are.
        db::Params p{{QStringLiteral("q"), it.value().quantidade},
                     {QStringLiteral("l"), it.value().lote},
                     {QStringLiteral("d"), it.value().dataAbate},
                     {QStringLiteral("p"), it.key()}};
        if (existentes.contains(it.key())) {
            p.add(QStringLiteral("id"), existentes.value(it.key()));
            // A mix row without lot or slaughter date leaves the item's own values in place.
            c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = :q, "
                                     "ID_PARAMETRO_LOTE = COALESCE(:l, ID_PARAMETRO_LOTE), "
                                     "DATA_ABATE = COALESCE(:d, DATA_ABATE) WHERE ID_ITEM_TABELA_PCP = :id"),
                      p);
            continue;
        }
        p.add(QStringLiteral("id"), proximo(c, "QELTA_PCP.SQ_ITEM_TABELA_PCP"));
        p.add(QStringLiteral("op"), op);
        p.add(QStringLiteral("e"), ordem.value(0, QStringLiteral("CODIGO_EMPRESA")));
        for (int t = 1; t <= 4; ++t)
            p.add(QStringLiteral("t%1").arg(t), numero(ordem.value(0, QStringLiteral("TURNO%1").arg(t))));
        // A new item starts with SITUACAO A and fixed defaults for piece limits, priority and
        // label printing. An update does not touch these, so settings changed later survive a
        // recalculation.
        c.execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, CODIGO_EMPRESA, "
                "SEQUENCIAL_PRODUTO, ID_PARAMETRO_LOTE, QUANTIDADE_PRODUZIR, DATA_ABATE, SITUACAO, "
                "TIPO_UNIDADE_MEDIDA, PRIORIDADE_PRODUCAO, QTD_MINIMA_PECAS, QTD_MAXIMA_PECAS, "
                "FORMATO_DATA_ETIQUETA, IMPRIME_VALIDADE, IMPRIME_DATA_PRODUCAO, IMPRIME_RASTREABILIDADE, "
                "TURNO1, TURNO2, TURNO3, TURNO4) VALUES (:id, :op, :e, :p, :l, :q, :d, 'A', 'P', 1, 1, 1, "
                "'DD/MM/YYYY', 1, 1, 1, :t1, :t2, :t3, :t4)"),
            p);
    }
    return {};
}

// Slaughter-lot texts.

// The pens of a lot, joined by ", ".
QVariant currais(db::Connection& c, const QVariantList& args) {
    // Sorted by the id of the pen row, not by pen name, and a pen entered twice appears twice. A
    // lot without pens gives an empty string, not null.
    const db::ResultSet rs =
        c.execute(QStringLiteral("SELECT CURRAL FROM QELTA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :l "
                                 "ORDER BY ID_LOTE_ABATE_CURRAL"),
                  {{QStringLiteral("l"), arg(args, 0)}});
    QStringList out;
    for (const auto& row : rs.rows)
        out << db::valueText(row.value(0));
    return out.join(QStringLiteral(", "));
}

// Heads received for the lot through its pens.
QVariant quantidadeCabecas(db::Connection& c, const QVariantList& args) {
    // SUM over no rows is null, so numero turns a lot without pens into 0.
    return numero(c.execute(QStringLiteral("SELECT SUM(QUANTIDADE) FROM QELTA_PEC.LOTE_ABATE_CURRAL "
                                           "WHERE ID_LOTE_ABATE = :l"),
                            {{QStringLiteral("l"), arg(args, 0)}})
                      .scalar());
}

// The lot's farmer, else the purchase order's, else the agent's name when there is no owner.
QVariant pecuarista(db::Connection& c, const QVariantList& args) {
    // The left joins keep the lot's row when the farmer or the purchase order is missing, so
    // COALESCE can move on to the next source. If the order has an owner but neither farmer has a
    // name, the result is null rather than the agent.
    return c
        .execute(QStringLiteral("SELECT COALESCE(EL.NOME, EO.NOME, CASE WHEN OC.ID_ENTIDADE_PROPRIETARIO IS "
                                "NULL THEN EA.NOME END) "
                                "FROM QELTA_PEC.LOTE_ABATE LA "
                                "LEFT JOIN QELTA_PEC.PECUARISTA PL ON PL.ID_PECUARISTA = LA.ID_PECUARISTA "
                                "LEFT JOIN QELTA_VEN.ENTIDADE EL ON EL.ID_ENTIDADE = PL.ID_ENTIDADE "
                                "LEFT JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = "
                                "LA.ID_ORDEM_COMPRA_GADO "
                                "LEFT JOIN QELTA_PEC.PECUARISTA PO ON PO.ID_PECUARISTA = OC.ID_PECUARISTA "
                                "LEFT JOIN QELTA_VEN.ENTIDADE EO ON EO.ID_ENTIDADE = PO.ID_ENTIDADE "
                                "LEFT JOIN QELTA_VEN.ENTIDADE EA ON EA.ID_ENTIDADE = OC.ID_ENTIDADE_AGENTE "
                                "WHERE LA.ID_LOTE_ABATE = :l"),
                 {{QStringLiteral("l"), arg(args, 0)}})
        .scalar();
}

// The purchase order's reception remark, else the pens' remarks.
QVariant observacao(db::Connection& c, const QVariantList& args) {
    const QVariant oc =
        c.execute(QStringLiteral("SELECT OC.OBSERVACAO_RECEPCAO FROM QELTA_PEC.LOTE_ABATE LA "
                                 "JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = "
                                 "LA.ID_ORDEM_COMPRA_GADO WHERE LA.ID_LOTE_ABATE = :l"),
                  {{QStringLiteral("l"), arg(args, 0)}})
            .scalar();
    // A remark of blanks only counts as none. Trimming serves this test alone: a real remark is
    // returned as stored.
    if (!db::valueText(oc).trimmed().isEmpty())
        return oc;
    const db::ResultSet rs =
        c.execute(QStringLiteral("SELECT OBSERVACAO FROM QELTA_PEC.LOTE_ABATE_CURRAL WHERE "
                                 "ID_LOTE_ABATE = :l AND OBSERVACAO IS NOT NULL "
                                 "ORDER BY ID_LOTE_ABATE_CURRAL"),
                  {{QStringLiteral("l"), arg(args, 0)}});
    QStringList out;
    for (const auto& row : rs.rows)
        out << db::valueText(row.value(0));
    return out.join(QStringLiteral("; "));
}

// When the lot's slaughter starts: the purchase order's slaughter day at the company's start
// time, plus the hours the earlier lots of that day take (their heads over the heads per hour).
// Null without a start time.
QVariant previsaoInicio(db::Connection& c, const QVariantList& args) {
    // The start time and hourly rate come from the parameters of the purchase order's company, so
    // a lot without a purchase order has neither.
    const db::ResultSet lote = c.execute(
        QStringLiteral(
            "SELECT LA.CODIGO_EMPRESA, LA.DATA, COALESCE(LA.SEQUENCIA, 0), LA.NUMERO_LOTE, OC.DATA_ABATE, "
            "P.HORA_INICIO_ABATE, COALESCE(P.QUANTIDADE_CABECA_ABATE_HORA, 1) "
            "FROM QELTA_PEC.LOTE_ABATE LA "
            "LEFT JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO "
            "LEFT JOIN QELTA_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = OC.CODIGO_EMPRESA "
            "WHERE LA.ID_LOTE_ABATE = :l"),
        {{QStringLiteral("l"), arg(args, 0)}});
    if (lote.empty())
        return {};
    const auto& r = lote.rows[0];
    // The stored text must be exactly hours and minutes, such as 06:00, apart from surrounding
    // blanks. Anything else, such as a time with seconds, is invalid and gives a null forecast.
    const QTime inicio = QTime::fromString(db::valueText(r.value(5)).trimmed(), QStringLiteral("HH:mm"));
    if (!inicio.isValid() || r.value(4).isNull())
        return {};
    // A rate of zero or below becomes 1 head per hour, which keeps the division below from
    // failing.
    const double porHora = numero(r.value(6)) > 0 ? numero(r.value(6)) : 1;
    // Earlier lots share the company and DATA of this one and have a lower sequence, or the same
    // sequence and a lower lot number. A null sequence counts as 0 on both sides. The first lot of
    // the day gets a null sum, hence 0 and no delay.
    const double cabecasAntes = numero(
        c.execute(QStringLiteral(
                      "SELECT SUM(LC.QUANTIDADE) FROM QELTA_PEC.LOTE_ABATE LA "
                      "JOIN QELTA_PEC.LOTE_ABATE_CURRAL LC ON LC.ID_LOTE_ABATE = LA.ID_LOTE_ABATE "
                      "WHERE LA.CODIGO_EMPRESA = :e AND LA.DATA = :d AND (COALESCE(LA.SEQUENCIA, 0) < :s "
                      "OR (COALESCE(LA.SEQUENCIA, 0) = :s AND LA.NUMERO_LOTE < :n))"),
                  {{QStringLiteral("e"), r.value(0)},
                   {QStringLiteral("d"), r.value(1)},
                   {QStringLiteral("s"), numero(r.value(2))},
                   {QStringLiteral("n"), r.value(3)}})
            .scalar());
    // Only the day is taken from the purchase order's slaughter date; its time part gives way to
    // the start time.
    const QDateTime dia(r.value(4).toDateTime().date(), inicio);
    // With 120 heads before it at 80 per hour, the wait is 1.5 hours or 5400 seconds, so a 06:00
    // start becomes 07:30. Fractions of a second are cut off.
    return db::naive(dia.addSecs(qint64(cabecasAntes / porHora * 3600.0)));
}

// The species of a purchase order, joined by ", ".
QVariant especies(db::Connection& c, const QVariantList& args) {
    // Takes a purchase order id, unlike the lot routines above. DISTINCT names a species once
    // however many items of the order have it.
    const db::ResultSet rs =
        c.execute(QStringLiteral("SELECT DISTINCT E.DESCRICAO FROM QELTA_PEC.ITEM_ORDEM_COMPRA_GADO I "
                                 "JOIN QELTA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
                                 "WHERE I.ID_ORDEM_COMPRA_GADO = :oc ORDER BY E.DESCRICAO"),
                  {{QStringLiteral("oc"), arg(args, 0)}});
    QStringList out;
    for (const auto& row : rs.rows)
        out << db::valueText(row.value(0));
    return out.join(QStringLiteral(", "));
}

} // namespace

// Callers reach these routines by the full text of these names, so a changed name breaks them at
// run time, not when compiling. Each routine reads only its first argument: the order for the
// first two, the lot for those of PKG_LOTE_ABATE, and the purchase order for the species.
void registerRawMaterialCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_MAT_PRIMA"), calcFichaTecnicaMatPrima);
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_PRODUTOS_MIX"), atualizarProdutosMix);
    add(QStringLiteral("QELTA_PEC.PKG_LOTE_ABATE.CURRAIS"), currais);
    add(QStringLiteral("QELTA_PEC.PKG_LOTE_ABATE.QUANTIDADE_CABECAS"), quantidadeCabecas);
    add(QStringLiteral("QELTA_PEC.PKG_LOTE_ABATE.PECUARISTA"), pecuarista);
    add(QStringLiteral("QELTA_PEC.PKG_LOTE_ABATE.OBSERVACAO"), observacao);
    add(QStringLiteral("QELTA_PEC.PKG_LOTE_ABATE.PREVISAO_INICIO"), previsaoInicio);
    add(QStringLiteral("QELTA_PEC.PKG_ESPECIE_GADO.DESCRICAO_ESPECIES"), especies);
}

} // namespace qelta::server
