/*
 * Decides whether an item of a production order may be saved, deleted or re-tared, and fills in
 * what the planner did not type. A new item gets its defaults from valoresNovoItem. The save then
 * goes through valida, which works on the current record of the data set, asks the database for
 * what the record cannot tell, and leaves computed columns behind in the record. A broken rule is
 * thrown as a RecusaItem, so the first one met ends the call. The allocation SQL is built once and
 * shared between the check of one item and statements that compute it for a whole list. The
 * order's own data comes from m_ordem, read before these methods run.
 */
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/rules/Apoio.h"
#include "scheduling/rules/ConsultasItem.h"

#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/db/Values.h"
#include "platform/server/ServerCode.h"

#include <QLocale>

#include <cmath>

namespace qelta::scheduling {

namespace {

// Invalid, null and blank text all count as empty, but a zero does not: a column holding 0 passes
// a vazio test and fails a numero(...) != 0 test. Which of the two a rule uses therefore decides
// whether 0 means "not given".
bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}
// Flags are on at exactly 1; null, blank, 0 and any other number are off.
bool um(const QVariant& v) {
    return !vazio(v) && v.toDouble() == 1;
}
// Empty becomes 0, so comparisons through numero treat a null and a stored 0 as the same value. A
// change from null to 0 is not seen as a change by the rules that compare this way.
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}
// Three decimals, halves away from zero: 1500.0004 becomes 1500 and 1500.0006 becomes 1500.001. It
// keeps the residue of summed floating-point weights from deciding a comparison.
double arredonda3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}
QString texto(const QVariant& v) {
    return db::valueText(v);
}

// Captions handed to recusa by some of the rules; the others leave the caption empty.
const QString kAtencao = QStringLiteral("Atenção");
const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");

// Ends the rule by throwing, and [[noreturn]] tells the compiler so. The callers rely on it: code
// after a refusal goes on without an else, for instance reading the first row of a result just
// found not to be empty. The field, where given, is the column the message concerns.
[[noreturn]] void recusa(const QString& message, TipoMensagem kind = TipoMensagem::Aviso,
                         const QString& caption = {}, const QString& field = {}) {
    throw RecusaItem(message, kind, caption, field);
}

// First column of the first row, or an invalid QVariant when the query finds no row. Callers use
// this in two ways: isValid() asks whether a row exists, while numero() and um() turn a missing
// row into 0 or off. Queries that read the latest of several rows depend on their ORDER BY, as the
// other rows are ignored.
QVariant um_valor(db::Connection& c, const QString& sql, const db::Params& params) {
    const db::ResultSet rs = c.execute(sql, params);
    return rs.empty() ? QVariant() : rs.rows.first().value(0);
}

} // namespace

// The id is drawn from the sequence here, before the item is saved, because the checks in valida
// compare other rows with it (ID_ITEM_TABELA_PCP <> :item). With a null id that comparison is true
// for no row in SQL, and the searches for other items would find nothing. The steps below run from
// general to specific: fixed defaults, then the order's latest item, then the order and its line,
// then the raw material, each overwriting what came before.
void RegrasItem::valoresNovoItem(db::DataSet& item) {
    auto set = [&](const char* column, const QVariant& value) {
        item.fieldByName(QLatin1String(column)) = value;
    };
    set("ID_ITEM_TABELA_PCP",
        m_c.execute(m_c.dialect().nextValueSql(),
                    {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_ITEM_TABELA_PCP")}})
            .scalar());
    set("ID_TABELA_PCP", m_ordem.idGravado());
    set("CODIGO_EMPRESA", m_ordem.codigoEmpresa);
    set("SITUACAO", QStringLiteral("A"));
    // The two weight limits start at 0, which valida reads as not informed, so they have to be
    // typed before the item can be saved. The minimum of pieces is in the same position when the
    // order informs pieces; otherwise both piece limits start at 1 and pass.
    for (const char* zero :
         {"LIMITE_MINIMO_PESO", "LIMITE_MAXIMO_PESO", "PERCENTUAL_VARIACAO_EMBALAGEM", "PALLET_DISTINTO",
          "TOLERANCIA", "PERCENTUAL_DESOSSA", "IMPRIME_ETIQUETA_PALLET", "ENDERECAR_AUTOMATICAMENTE",
          "IMPRIMIR_DATA_ABATE_REPROCESSO", "GERA_CONSUMO_AUTO_OP_DESTINO"})
        set(zero, 0);
    set("QTD_MINIMA_PECAS", m_ordem.informaPecas ? 0 : 1);
    set("QTD_MAXIMA_PECAS", m_ordem.informaPecas ? 999999999 : 1);
    set("QUANTIDADE_PRODUZIR", kQuantidadeIlimitada);
    set("TIPO_UNIDADE_MEDIDA", QStringLiteral("P"));
    set("UNIDADE_PRODUZIDA_PALLET", QStringLiteral("C"));
    set("FORMATO_DATA_ETIQUETA", QStringLiteral("DD/MM/YYYY"));
    // Validity, production date and traceability are printed unless someone switches them off.
    for (const char* one : {"IMPRIME_VALIDADE", "IMPRIME_DATA_PRODUCAO", "IMPRIME_RASTREABILIDADE"})
        set(one, 1);

    // The order's latest item lends its product, lot, language and layouts.
    const db::ResultSet anterior = m_c.execute(
        QStringLiteral(
            "SELECT I.SEQUENCIAL_PRODUTO, I.ID_PARAMETRO_LOTE, I.ID_IDIOMA, I.ID_LAYOUT_EXP, I.ID_PROCESSO, "
            "I.ID_LAYOUT_ETQ_INTERNA, I.ID_LAYOUT_EXP_SECUNDARIO, I.ID_LAYOUT_ETIQUETA_PALLET, "
            "P.FATOR_RASTREABILIDADE_DESOSSA, P.CODIGO_PRODUTO, P.DESCRICAO AS NOME_PRODUTO, LT.NUMERO_LOTE, "
            "LT.DESCRICAO AS DESCRICAO_LOTE, ID.DESCRICAO AS DESCRICAO_IDIOMA, LY.DESCRICAO AS "
            "DESCRICAO_LAYOUT "
            "FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE LT ON LT.ID_PARAMETRO_LOTE = I.ID_PARAMETRO_LOTE "
            "LEFT JOIN QELTA_PCP.IDIOMA ID ON ID.ID_IDIOMA = I.ID_IDIOMA "
            "LEFT JOIN QELTA_VEN.LAYOUT_EXP LY ON LY.ID_LAYOUT_EXP = I.ID_LAYOUT_EXP "
            "WHERE I.ID_TABELA_PCP = :op ORDER BY I.ID_ITEM_TABELA_PCP DESC"),
        {{QStringLiteral("op"), m_ordem.idGravado()}});
    // For the first item of an order there is nothing to copy, and no priority is set here either.
    // The rows come newest first, so row 0 is the item added last.
    if (!anterior.empty()) {
        // Reads the previous item, not the new one; set writes to the new one.
        auto v = [&](const char* column) { return anterior.value(0, QLatin1String(column)); };
        // The list's display columns come along when the list has them.
        for (const char* column : {"SEQUENCIAL_PRODUTO", "ID_PARAMETRO_LOTE", "ID_IDIOMA", "ID_LAYOUT_EXP",
                                   "ID_PROCESSO", "CODIGO_PRODUTO", "NOME_PRODUTO", "NUMERO_LOTE",
                                   "DESCRICAO_LOTE", "DESCRICAO_IDIOMA", "DESCRICAO_LAYOUT"})
            if (item.fieldIndex(QLatin1String(column)) >= 0)
                set(column, v(column));
        set("FATOR_RASTREABILIDADE_DESOSSA", v("FATOR_RASTREABILIDADE_DESOSSA"));
        // A layout of 0 or null on the previous item is not carried over, which leaves the new
        // item's column as it was rather than storing a 0 as if it were a layout.
        for (const char* column :
             {"ID_LAYOUT_ETQ_INTERNA", "ID_LAYOUT_EXP_SECUNDARIO", "ID_LAYOUT_ETIQUETA_PALLET"})
            if (numero(v(column)) != 0)
                set(column, v(column));
        // One more in the order's priority of that product.
        const QVariant maior = um_valor(
            m_c,
            QStringLiteral("SELECT MAX(PRIORIDADE_PRODUCAO) FROM QELTA_PCP.ITEM_TABELA_PCP "
                           "WHERE ID_TABELA_PCP = :op AND SEQUENCIAL_PRODUTO = :p"),
            {{QStringLiteral("op"), m_ordem.idGravado()}, {QStringLiteral("p"), v("SEQUENCIAL_PRODUTO")}});
        set("PRIORIDADE_PRODUCAO", numero(maior) + 1);
    }
    // A first choice of SIF. In an order enabled for the EU the raw material's SIF, further down,
    // replaces it.
    if (!vazio(m_ordem.sifEmpresaLinha))
        set("SIF", m_ordem.sifEmpresaLinha);
    // Without this setting the production date is left alone here, and valida then measures the
    // label date from the programme date instead.
    if (m_ordem.dataProducaoIgualProgramacao)
        set("DATA_PRODUCAO", m_ordem.dataProgramacao);
    // The array counts from 0 and the columns from 1: turnos[0] goes to TURNO1 and turnos[3] to
    // TURNO4.
    for (int i = 0; i < 4; ++i)
        item.fieldByName(QStringLiteral("TURNO%1").arg(i + 1)) = m_ordem.turnos[i] ? 1 : 0;

    // An item added after the raw material takes its slaughter date (and, EU-enabled, its SIF)
    // with the traceability code, as the raw material's save gives them to the items already there.
    const db::ResultSet materia = m_c.execute(
        QStringLiteral("SELECT DATA_ABATE, SIF FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                       "AND COALESCE(SOBRA, 0) = 0 AND DATA_ABATE IS NOT NULL "
                       "ORDER BY DATA_ABATE, ID_ORDEM_PRODUCAO"),
        {{QStringLiteral("op"), m_ordem.idGravado()}});
    // The query leaves out leftovers (SOBRA) and raw material without a slaughter date, and sorts
    // by date, so the first row holds the oldest slaughter. Without such raw material the item
    // keeps no date from here and gets no code. The SIF has to be set before the code is asked
    // for, because the code is computed from the SIF then in the record.
    if (!materia.empty()) {
        // The SIF comes from the first row that has one, which need not be the row that gives the
        // date. With rows (1st, no SIF), (3rd, SIF 10) and (5th, SIF 20), the item takes the date
        // of the 1st and SIF 10.
        if (m_ordem.habilitadoUE) {
            for (const auto& row : materia.rows)
                if (!vazio(row.value(1))) {
                    set("SIF", row.value(1));
                    // Stopping here keeps the SIF of the oldest slaughter that has one; going on
                    // would leave the newest.
                    break;
                }
        }
        set("DATA_ABATE", materia.rows.first().value(0));
        set("RASTREABILIDADE", ConsultasItem(m_c, m_ordem)
                                   .rastreabilidade(item.fieldByName(QStringLiteral("SIF")).value(),
                                                    materia.rows.first().value(0)));
    }
}

// The order's own sales order wins, and the item's counts when the order has none (null or 0). The
// allocation SQL applies the same precedence with COALESCE(TA.ID_ORDEM_VENDA, IA.ID_ORDEM_VENDA),
// so both sides of a comparison speak of the same sales order. The rules that deal with the item's
// own column read ID_ORDEM_VENDA directly instead.
QVariant RegrasItem::ordemVendaEmVigor(db::DataSet& item) const {
    return numero(m_ordem.idOrdemVenda) != 0 ? m_ordem.idOrdemVenda
                                             : item.fieldByName(QStringLiteral("ID_ORDEM_VENDA")).value();
}

// The result is in the item's own unit: a count of lots when the unit is 'U', otherwise the sum of
// their weights. The condition PRODUCAO = 1 sits in the join and not in the WHERE, so an item
// without produced lots still gives a row, with 0. An id that does not exist also ends as 0. The
// unit is the stored one, not one just typed in the record.
double RegrasItem::quantidadeProduzida(const QVariant& idItem) {
    return numero(
        um_valor(m_c,
                 QStringLiteral("SELECT CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN COUNT(L.ID_LOTE_ENTRADA) "
                                "ELSE COALESCE(SUM(L.PESO), 0) END "
                                "FROM QELTA_PCP.ITEM_TABELA_PCP I "
                                "LEFT JOIN QELTA_PCP.LOTE_ENTRADA L ON L.ID_ITEM_TABELA_PCP = "
                                "I.ID_ITEM_TABELA_PCP AND L.PRODUCAO = 1 "
                                "WHERE I.ID_ITEM_TABELA_PCP = :item GROUP BY I.TIPO_UNIDADE_MEDIDA"),
                 {{QStringLiteral("item"), idItem}}));
}

// Writes TOTAL_ALOCADO, what all orders take of the product from the sales order including this
// item as typed, and SALDO_CONTRATO, what is then left. It refuses nothing; valida judges the
// balance afterwards. The sums come from stored rows, so the typed quantity has to be worked in by
// hand.
void RegrasItem::calculaAlocacao(db::DataSet& item, const EdicaoItem& edicao) {
    auto f = [&](const char* column) { return item.fieldByName(QLatin1String(column)); };
    const QVariant ov = ordemVendaEmVigor(item);
    // Without a sales order both columns are zeroed, so that values from a sales order since
    // removed do not stay on the item.
    if (numero(ov) == 0) {
        f("TOTAL_ALOCADO") = 0;
        f("SALDO_CONTRATO") = 0;
        return;
    }
    // Read from the record, so a product just changed is measured against its own share and not
    // against that of the old product.
    const QVariant produto = f("SEQUENCIAL_PRODUTO").value();
    // Decides both what is counted and what it is measured against: the line company's share or
    // the whole sales order.
    const bool distribui = um(um_valor(m_c, QStringLiteral("SELECT ") + sqlDistribui(QStringLiteral(":ov")),
                                       {{QStringLiteral("ov"), ov}}));
    // Company 0 switches the company filter off, since the SQL tests (:e = 0 OR LA.CODIGO_EMPRESA
    // = :e). Without distribution, orders on the lines of all companies are therefore added up.
    const db::Params params{{QStringLiteral("ov"), ov},
                            {QStringLiteral("p"), produto},
                            {QStringLiteral("e"), distribui ? m_ordem.codigoEmpresaLinha : QVariant(0)},
                            {QStringLiteral("d"), distribui ? 1 : 0}};
    // The arguments are placeholder names, so the returned text still holds :ov, :p, :e and :d to
    // be bound from params.
    const auto [sqlAlocado, sqlAlocar] =
        sqlAlocacao(QStringLiteral(":ov"), QStringLiteral(":p"), QStringLiteral(":e"), QStringLiteral(":d"));
    // Stored rows only: when an item is edited, its old quantity is already inside this sum,
    // provided the stored item is of this sales order and product.
    const double alocado = numero(um_valor(m_c, QStringLiteral("SELECT ") + sqlAlocado, params));
    const double alocar = numero(um_valor(m_c, QStringLiteral("SELECT ") + sqlAlocar, params));
    // An unlimited quantity (999999999) allocates nothing.
    const auto alocavel = [](const QVariant& q) { return numero(q) >= kQuantidadeIlimitada ? 0.0 : numero(q); };
    // The SQL skips stored quantities of 999999999 or more, and alocavel gives 0 for them here.
    // Both must agree, or an item changed from unlimited to 300 would have 999999999 subtracted
    // that was never added.
    const double quantidade = alocavel(f("QUANTIDADE_PRODUZIR").value());
    // After a change of sales order the stored row still belongs to the old one, so its old
    // quantity is not in the sum read for the new one and must not be subtracted. The same holds
    // for a change of product.
    const bool mudouOrdemVenda =
        !edicao.inserindo && f("ID_ORDEM_VENDA").value() != f("ID_ORDEM_VENDA").oldValue();
    const bool mudouProduto =
        !edicao.inserindo && f("SEQUENCIAL_PRODUTO").value() != f("SEQUENCIAL_PRODUTO").oldValue();
    // An edited item gives back its old quantity before the new one is added. With 500 stored, 200
    // of it from this item, and 300 typed, the total is 500 - 200 + 300 = 600. For a new item, or
    // one moved to another sales order or product, it is 500 + 300 = 800.
    const double total = edicao.inserindo || mudouOrdemVenda || mudouProduto
                             ? alocado + quantidade
                             : alocado - alocavel(edicao.quantidadeAnterior) + quantidade;
    // The balance may go negative: 1000 to give and 1100 taken leaves -100. valida refuses that
    // only where production is distributed; otherwise the negative balance stays in the record.
    f("TOTAL_ALOCADO") = total;
    f("SALDO_CONTRATO") = alocar - total;
}

// Gives the table, its key and the column of the owning order to the shared builder.
db::UpdateSql RegrasItem::gravacao(db::Connection& c) {
    return apoio::gravacaoDaTabela(c, QStringLiteral("QELTA_PCP.ITEM_TABELA_PCP"),
                                   QStringLiteral("ID_ITEM_TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"));
}

// A scalar subquery in parentheses, to be placed inside another statement. The argument is SQL
// text, a placeholder or a column, and is pasted in as it stands, so a value must be bound and not
// passed here. MAX with COALESCE makes it 0 when the sales order or its company's parameters are
// not found, which means no distribution.
QString RegrasItem::sqlDistribui(const QString& ov) {
    return QStringLiteral(
               "(SELECT COALESCE(MAX(PE.DISTRIBUI_PRODUCAO_ENCOMENDADA), 0) FROM QELTA_VEN.ORDEM_VENDA OVD "
               "JOIN QELTA_VEN.PARAMETRO_EXPORTACAO PE ON PE.CODIGO_EMPRESA = OVD.CODIGO_EMPRESA "
               "WHERE OVD.ID_ORDEM_VENDA = %1)")
        .arg(ov);
}

// Gives two scalar expressions, what is taken and what there is to give, so that one check and a
// list over many rows compute them alike. The arguments are SQL text inserted where needed,
// several of them more than once, so they should be expressions that can be repeated. An empresa
// of 0 counts all companies in the first expression. The second picks the share or the sales
// order's total by distribui.
std::pair<QString, QString> RegrasItem::sqlAlocacao(const QString& ov, const QString& produto,
                                                    const QString& empresa, const QString& distribui) {
    // What the orders of the sales order (cancelled ones aside) take of the product, on the
    // line company's lines when production is distributed by company.
    const QString alocado =
        QStringLiteral(
            "(SELECT COALESCE(SUM(IA.QUANTIDADE_PRODUZIR), 0) FROM QELTA_PCP.ITEM_TABELA_PCP IA "
            "JOIN QELTA_PCP.TABELA_PCP TA ON TA.ID_TABELA_PCP = IA.ID_TABELA_PCP "
            "JOIN QELTA_PCP.LINHA_PRODUCAO LA ON LA.ID_LINHA_PRODUCAO = TA.ID_LINHA_PRODUCAO "
            "WHERE COALESCE(TA.ID_ORDEM_VENDA, IA.ID_ORDEM_VENDA) = %1 AND IA.SEQUENCIAL_PRODUTO = %2 "
            "AND COALESCE(TA.SITUACAO, 'A') <> 'X' AND (%3 = 0 OR LA.CODIGO_EMPRESA = %3) "
            "AND COALESCE(IA.QUANTIDADE_PRODUZIR, 0) < 999999999)")
            .arg(ov, produto, empresa);
    // What it has to give: the company's distributed share, or all the sales order holds.
    const QString alocar =
        QStringLiteral(
            "(CASE WHEN %4 = 1 THEN (SELECT COALESCE(MAX(DP.QUANTIDADE), 0) "
            "FROM QELTA_VEN.ITEM_DISTRIBUICAO_PRODUCAO DP "
            "WHERE DP.ID_ORDEM_VENDA = %1 AND DP.CODIGO_EMPRESA = %3 AND DP.SEQUENCIAL_PRODUTO = %2) "
            "ELSE (SELECT COALESCE(SUM(OI.QUANTIDADE), 0) FROM QELTA_VEN.ORDEM_VENDA_ITEM OI "
            "WHERE OI.ID_ORDEM_VENDA = %1 AND OI.SEQUENCIAL_PRODUTO = %2) END)")
            .arg(ov, produto, empresa, distribui);
    // The order of the pair matters to callers: taken first, to give second.
    return {alocado, alocar};
}

// For statements that compute the allocation row by row, where nothing is known beforehand:
// whether production is distributed is itself a subquery on the row's sales order.
std::pair<QString, QString> RegrasItem::sqlAlocacaoNaLinha(const QString& ov, const QString& produto,
                                                           const QString& empresaLinha) {
    // The same subquery goes in twice below, once to pick the company and once to pick the source
    // of the quantity, so the two choices cannot disagree.
    const QString distribui = sqlDistribui(ov);
    // The same rule as in calculaAlocacao, written in SQL: the line's company when distributed, 0
    // for no filter when not.
    const QString empresa =
        QStringLiteral("CASE WHEN %1 = 1 THEN %2 ELSE 0 END").arg(distribui, empresaLinha);
    // The multi-argument arg() inside fills all markers in one pass, so a percent sign followed by
    // a digit in the inserted text would not be taken for a marker.
    return sqlAlocacao(ov, produto, empresa, distribui);
}

// Runs before the item is written and also changes it: it sets the allocation columns, may compute
// QUANTIDADE_PRODUZIR, fills or clears the traceability code, and clears process and destination
// columns that do not apply. The order of the checks decides which message is shown when several
// rules are broken. Step 21 in numbers: a boning share of 40, a yield of 50 and an order weight of
// 1000 give 0.40 * (1000 * 50 / 100) = 200. Changes are found by comparing a field with its
// oldValue, so the data set must still hold the values as read.
void RegrasItem::valida(db::DataSet& item, const EdicaoItem& edicao) {
    auto f = [&](const char* column) { return item.fieldByName(QLatin1String(column)); };
    auto v = [&](const char* column) { return f(column).value(); };
    // An order released since the editor read it takes no item change (its list's statements
    // refuse changes and deletions the same way).
    if (m_ordem.liberado != 0)
        recusa(db::kRegistroAlterado);
    // The sales order that binds the item, which may be the order's own even when the item's
    // column is empty. Steps 1, 13 and 14 use it; steps 16, 20, 28 and 29 look at the item's
    // column.
    const QVariant ov = ordemVendaEmVigor(item);
    const QVariant produto = v("SEQUENCIAL_PRODUTO");

    // 1. The slaughter destination of the sales order may want a counter-mark.
    if (numero(ov) != 0 && numero(v("ID_OV_CONTRA_MARCA_ITEM")) == 0 &&
        um(um_valor(
            m_c,
            QStringLiteral("SELECT D.EXIGE_CONTROLE_CONTRA_MARCA FROM QELTA_VEN.ORDEM_VENDA OV "
                           "JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
                           "WHERE OV.ID_ORDEM_VENDA = :ov"),
            {{QStringLiteral("ov"), ov}})))
        recusa(QStringLiteral("ATENÇÃO!  É necessário informar a Contra Marca. Por favor verifique."));

    // 2, 3. Production priority.
    const double prioridade = numero(v("PRIORIDADE_PRODUCAO"));
    // Outside the dialog a missing priority is let through, and the search for duplicates below is
    // then skipped as well.
    if (prioridade == 0 && edicao.dialogoAberto)
        recusa(
            QStringLiteral("ATENÇÃO!  É necessário informar a prioridade de produção. Por favor verifique."));
    // Priorities are unique per product within the order, not across the whole order: two
    // different products may both have priority 1. The item itself is left out of the search,
    // otherwise saving it again unchanged would find its own row.
    if (prioridade != 0) {
        const QVariant outro = um_valor(
            m_c,
            QStringLiteral(
                "SELECT P.CODIGO_PRODUTO FROM QELTA_PCP.ITEM_TABELA_PCP I "
                "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                "WHERE I.ID_TABELA_PCP = :op AND I.SEQUENCIAL_PRODUTO = :p AND I.PRIORIDADE_PRODUCAO = :pr "
                "AND I.ID_ITEM_TABELA_PCP <> :item"),
            {{QStringLiteral("op"), m_ordem.idGravado()},
             {QStringLiteral("p"), produto},
             {QStringLiteral("pr"), prioridade},
             {QStringLiteral("item"), v("ID_ITEM_TABELA_PCP")}});
        // Validity is tested, not content: finding a row is what matters, and the code read is for
        // the message.
        if (outro.isValid())
            recusa(QStringLiteral("ATENÇÃO! Já existe um produto \"%1\" com a prioridade \"%2\" cadastrado "
                                  "para está ordem de "
                                  "produção. Por favor verifique.")
                       .arg(texto(outro), texto(prioridade)),
                   TipoMensagem::Erro);
    }

    // 4. Pieces and weight limits.
    const struct {
        // The column is both what is checked and the field handed on with the refusal.
        const char* column;
        // Kept as plain UTF-8 bytes, hence the fromUtf8 when it is shown.
        const char* message;
    } limites[] = {
        {"QTD_MINIMA_PECAS", "Atenção! Quantidade mínima peças não informada na Aba Parâmetros Adicionais"},
        {"QTD_MAXIMA_PECAS", "Atenção! Quantidade máxima peças não informada na Aba Parâmetros Adicionais"},
        {"LIMITE_MINIMO_PESO", "Atenção! Limite Peso Mínimo não informado na Aba Parâmetros Adicionais."},
        {"LIMITE_MAXIMO_PESO", "Atenção! Limite Peso Máximo não informado na Aba Parâmetros Adicionais."},
    };
    // Zero counts as not informed, so a limit cannot be left at 0 to mean "no limit". The first
    // missing one in this order is reported.
    for (const auto& l : limites)
        if (numero(v(l.column)) == 0)
            recusa(QString::fromUtf8(l.message), TipoMensagem::Aviso, kAtencao, QLatin1String(l.column));

    // 5. Label and production dates are never before the slaughter.
    const QVariant abate = v("DATA_ABATE");
    // Equal dates pass. These comparisons include the time of day, unlike the one in step 9, which
    // compares whole days. A missing label or production date is not checked.
    if (!vazio(abate)) {
        if (!vazio(v("DATA_ETIQUETA")) && abate.toDateTime() > v("DATA_ETIQUETA").toDateTime())
            recusa(
                QStringLiteral(
                    "Atenção! Data Etiqueta inválida! A Data deve ser igual ou maior que a Data de Abate."),
                TipoMensagem::Aviso, kAtencao);
        // Checked separately from the label date, as either may be given without the other.
        if (!vazio(v("DATA_PRODUCAO")) && abate.toDateTime() > v("DATA_PRODUCAO").toDateTime())
            recusa(QStringLiteral("Atenção! Data de Produção inválida! A Data deve ser igual ou maior que a "
                                  "Data de Abate."),
                   TipoMensagem::Aviso, kAtencao);
    }

    // 6. Pallet labels.
    if (um(v("IMPRIME_ETIQUETA_PALLET"))) {
        // Pallet labels and slaughter-lot control exclude each other on a line, so this comes
        // before asking for the quantity: no quantity would make the choice valid.
        if (m_ordem.loteAbateLinha)
            recusa(QStringLiteral("Atenção! Não é possível utilizar impressão de etiqueta Pallet em uma "
                                  "Linha de Produção com "
                                  "o Controle de Lote Abate ativo!"),
                   TipoMensagem::Aviso, kAtencao);
        // Null and 0 are both refused here, since a pallet label needs a quantity per pallet.
        if (numero(v("QUANTIDADE_PRODUZIDA_PALLET")) == 0)
            recusa(
                QStringLiteral(
                    "Atenção! Foi marcado para gerar Etiqueta Pallet porém não foi informado a quantidade de "
                    "produção!"),
                TipoMensagem::Aviso, kAtencao);
    }

    // 7, 8. Storage address.
    const QVariant endereco = v("ID_ENDERECO_ALMOXARIFADO");
    // Together with the next check this leaves two valid states: flag and address both given, or
    // neither.
    if (um(v("ENDERECAR_AUTOMATICAMENTE")) && vazio(endereco))
        recusa(QStringLiteral(
                   "Atenção! Foi marcado para Endereçar Automaticamente porém não foi informado o Endereço!"),
               TipoMensagem::Aviso, kAtencao);
    // An address without the flag is refused rather than ignored, so a typed address is not
    // silently left without effect.
    if (!um(v("ENDERECAR_AUTOMATICAMENTE")) && !vazio(endereco))
        recusa(QStringLiteral(
                   "Atenção! Foi informado o Endereço porém não foi marcado para Endereçar Automaticamente!"),
               TipoMensagem::Aviso, kAtencao);
    // The history has a row for each block or release, and the newest one tells the present state.
    // Two rows of the same date are decided by the higher id. An address with no history is free.
    if (!vazio(endereco)) {
        const db::ResultSet bloqueio = m_c.execute(
            QStringLiteral("SELECT H.TIPO, M.DESCRICAO FROM QELTA_MAT.HISTORICO_BLOQUEIO_ENDERECO H "
                           "LEFT JOIN QELTA_MAT.MOTIVO_BLOQUEIO_ENDERECO M "
                           "ON M.ID_MOTIVO_BLOQUEIO_ENDERECO = H.ID_MOTIVO_BLOQUEIO_ENDERECO "
                           "WHERE H.ID_ENDERECO_ALMOXARIFADO = :e ORDER BY H.DATA DESC, "
                           "H.ID_HISTORICO_BLOQUEIO_ENDERECO DESC"),
            {{QStringLiteral("e"), endereco}});
        // The reason comes through a left join, so a block without a registered reason still
        // refuses, with an empty text between the quotes.
        if (!bloqueio.empty() && bloqueio.value(0, QStringLiteral("TIPO")).toString() == QLatin1String("B"))
            recusa(QStringLiteral("ATENÇÃO!  Endereço não pode ser utilizado porque ele está bloqueado pelo "
                                  "Motivo: \"%1\" !")
                       .arg(texto(bloqueio.value(0, QStringLiteral("DESCRICAO")))));
    }

    // 9. How far ahead a label may be dated, in whole days.
    if (!vazio(v("DATA_ETIQUETA"))) {
        // Set on the production line; 0 means the label may not be dated after the base date.
        const int d = m_ordem.diasFuturoDataEtiqueta;
        // The programme date stands in when the item has no production date, so the limit holds in
        // both cases.
        const QVariant base = vazio(v("DATA_PRODUCAO")) ? m_ordem.dataProgramacao : v("DATA_PRODUCAO");
        // With d = 2 and production on the 10th, a label dated the 12th passes and the 13th is
        // refused. The time of day is dropped on both sides, so a label late on the 12th still
        // passes. With neither base date there is nothing to measure from and the check is
        // skipped.
        if (!vazio(base) && v("DATA_ETIQUETA").toDateTime().date() > base.toDateTime().date().addDays(d))
            recusa(QStringLiteral("Data Etiqueta não pode ser maior que ( %1) dias da Data Produção, "
                                  "conforme parametrizado "
                                  "na Linha de Produção. Verifique! ")
                       .arg(d),
                   TipoMensagem::Aviso, kAtencao);
    }

    // 11, 12. The label's language, registered for the product.
    if (vazio(v("ID_IDIOMA")))
        recusa(QStringLiteral("Atenção! Informe o Idioma na aba \"Layout Etiquetas\""));
    // The language is accepted from either of two places: the product's list in PRODUTO_PCP or the
    // label language on the product itself. EXISTS keeps the count at one per language row,
    // however many times the product lists it.
    const int idiomas =
        um_valor(
            m_c,
            QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.IDIOMA ID WHERE ID.ID_IDIOMA = :i AND ("
                           "EXISTS (SELECT 1 FROM QELTA_VEN.PRODUTO_PCP PP WHERE PP.SEQUENCIAL_PRODUTO = :p "
                           "AND PP.ID_IDIOMA = ID.ID_IDIOMA) OR EXISTS (SELECT 1 FROM QELTA_VEN.PRODUTO P "
                           "WHERE P.SEQUENCIAL_PRODUTO = :p AND P.ID_IDIOMA_ETIQUETA = ID.ID_IDIOMA))"),
            {{QStringLiteral("i"), v("ID_IDIOMA")}, {QStringLiteral("p"), produto}})
            .toInt();
    // The message shows the language's id, not its description.
    if (idiomas == 0)
        recusa(QStringLiteral(
                   " Operação não permitida!\rÉ necessário cadastrar o idioma %1 no cadastro de produtos.")
                   .arg(texto(v("ID_IDIOMA"))),
               TipoMensagem::Aviso, kAdvertencia);

    // 13. A sales order in force: the distributed quantity and the counter-mark.
    bool distribui = false;
    // Left false when there is no sales order, which also switches off the balance check of step
    // 14 further down.
    if (numero(ov) != 0) {
        // The same question calculaAlocacao asks for itself; here it chooses whether a share must
        // exist and whether a negative balance is refused.
        distribui = um(um_valor(m_c, QStringLiteral("SELECT ") + sqlDistribui(QStringLiteral(":ov")),
                                {{QStringLiteral("ov"), ov}}));
        // Under distribution the line's company can produce only what it was given of the sales
        // order.
        if (distribui) {
            // Reads the share of the line's company, not that of the order's company, just as the
            // allocation does.
            const QVariant distribuida =
                um_valor(m_c,
                         QStringLiteral("SELECT QUANTIDADE FROM QELTA_VEN.ITEM_DISTRIBUICAO_PRODUCAO "
                                        "WHERE ID_ORDEM_VENDA = :ov AND CODIGO_EMPRESA = :e "
                                        "AND SEQUENCIAL_PRODUTO = :p"),
                         {{QStringLiteral("ov"), ov},
                          {QStringLiteral("e"), m_ordem.codigoEmpresaLinha},
                          {QStringLiteral("p"), produto}});
            // No row and a row with 0 are told apart: the first asks for the distribution to be
            // registered, the second goes on to the comparison below and refuses any positive
            // quantity.
            if (!distribuida.isValid())
                recusa(
                    QStringLiteral(
                        "Não existe Distribuição de Produção cadastrada para a empresa (%1)\rAcesse os "
                        "cadastros "
                        "de \"Ordem de Venda\" e \"Distribuição de Produção de Venda\" para poder continuar.")
                        .arg(texto(m_ordem.codigoEmpresaLinha)),
                    TipoMensagem::Aviso, kAdvertencia);
            // Compares this item alone with the share; what other items and orders take of it is
            // judged by the balance in step 14. An unlimited quantity of 999999999 is refused here
            // unless the share is as large.
            if (numero(v("QUANTIDADE_PRODUZIR")) > numero(distribuida))
                recusa(QStringLiteral("A quantidade distribuida na Ordem de Venda (%1) é menor do que a "
                                      "quantidade a produzir "
                                      "informada(%2)")
                           .arg(texto(distribuida), texto(v("QUANTIDADE_PRODUZIR"))));
        }
        // Applies to any sales order in force, distributed or not.
        verificaPrePagamento(item, ov);
        // The counter-mark is optional at this point: step 1 has already refused its absence where
        // the slaughter destination demands one.
        if (numero(v("ID_OV_CONTRA_MARCA_ITEM")) != 0) {
            // One row for the counter-mark's item, with the sum of the other order items that use
            // it. This item is left out of OUTROS because its stored quantity may differ from the
            // typed one, which is added below.
            const db::ResultSet cm = m_c.execute(
                QStringLiteral("SELECT CMI.QUANTIDADE, CM.ID_ORDEM_VENDA, CMI.SEQUENCIAL_PRODUTO, "
                               "(SELECT SUM(I.QUANTIDADE_PRODUZIR) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                               " WHERE I.ID_OV_CONTRA_MARCA_ITEM = CMI.ID_OV_CONTRA_MARCA_ITEM "
                               " AND I.ID_ITEM_TABELA_PCP <> :item) AS OUTROS "
                               "FROM QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA_ITEM CMI "
                               "JOIN QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA CM ON CM.ID_OV_CONTRA_MARCA = "
                               "CMI.ID_OV_CONTRA_MARCA "
                               "WHERE CMI.ID_OV_CONTRA_MARCA_ITEM = :cm"),
                {{QStringLiteral("item"), v("ID_ITEM_TABELA_PCP")},
                 {QStringLiteral("cm"), v("ID_OV_CONTRA_MARCA_ITEM")}});
            // A counter-mark item that is not found, or whose counter-mark is not found, skips the
            // three checks.
            if (!cm.empty()) {
                // OUTROS is null when no other item uses the counter-mark, and counts as 0. With
                // others at 300 and 200 typed the sum is 500.
                const double soma =
                    numero(cm.value(0, QStringLiteral("OUTROS"))) + numero(v("QUANTIDADE_PRODUZIR"));
                // Reaching the limit exactly is allowed: for 500, a sum of 500 passes and 501 is
                // refused.
                const double limite = numero(cm.value(0, QStringLiteral("QUANTIDADE")));
                // Affects the message alone; the quantities are compared as they stand, without
                // conversion between units.
                const QString unidade = v("TIPO_UNIDADE_MEDIDA").toString() == QLatin1String("P")
                                            ? QStringLiteral("Kg")
                                            : QStringLiteral("Caixas");
                // Both numbers are shown with two decimals, while the comparison uses the full
                // values.
                if (limite < soma)
                    recusa(QStringLiteral("Atenção! A Soma dos Itens a Produzir %1 %2, não pode ser maior "
                                          "que %3 %2 Informado "
                                          "na contra marca! ")
                               .arg(QString::number(soma, 'f', 2), unidade, QString::number(limite, 'f', 2)),
                           TipoMensagem::Erro);
                // Compared as numbers, so the same id read under two different types still
                // matches.
                if (cm.value(0, QStringLiteral("SEQUENCIAL_PRODUTO")).toDouble() != numero(produto))
                    recusa(QStringLiteral(
                               "Atenção! Produto informado no item é diferente do produto da contra marca! "),
                           TipoMensagem::Erro);
                // The comparison is with the sales order in force, so when the order has its own,
                // the counter-mark must belong to that one whatever the item's column says.
                if (cm.value(0, QStringLiteral("ID_ORDEM_VENDA")).toDouble() != numero(ov))
                    recusa(QStringLiteral("Atenção! Ordem de Venda informada no item é diferente do produto "
                                          "da contra marca! "),
                           TipoMensagem::Erro);
            }
        }
    }

    // 14, 15. Allocation against the sales order.
    calculaAlocacao(item, edicao);
    // The second figure is what still fits. With 1000 to give, 800 taken elsewhere and 300 typed,
    // the total is 1100 and the balance -100, so the message shows 300 - 100 = 200.
    if (distribui && numero(v("SALDO_CONTRATO")) < 0)
        recusa(QStringLiteral(
                   "A quantidade a produzir ultrapassou a quantidade programada para esta Ordem de Venda!\r"
                   "Programado: %1 A Programar: %2")
                   .arg(texto(v("TOTAL_ALOCADO")),
                        texto(numero(v("QUANTIDADE_PRODUZIR")) + numero(v("SALDO_CONTRATO")))),
               TipoMensagem::Informacao);

    // 16. Produced boxes keep their sales order.
    const double produzida = edicao.inserindo ? 0.0 : quantidadeProduzida(v("ID_ITEM_TABELA_PCP"));
    // Produced boxes already belong to the sales order they were made for. A new item has nothing
    // produced, so the query is not made for it. The value is kept because steps 19 and 23 compare
    // against it again.
    if (!edicao.inserindo && f("ID_ORDEM_VENDA").value() != f("ID_ORDEM_VENDA").oldValue() && produzida > 0)
        recusa(QStringLiteral(
            "Não é possível alterar a \"Ordem de Venda\", pois já existem itens Produzidos !!!"));

    // 17, 18. A registered product whose material is not blocked.
    const db::ResultSet prod = m_c.execute(
        QStringLiteral("SELECT P.CODIGO_PRODUTO, P.DESCRICAO, P.CODIGO_MATERIAL, P.ID_FICHA_TECNICA, "
                       "P.FORMA_MOVIMENTACAO, P.MOVIMENTACAO_PRODUCAO, "
                       "L.PRODUTO_EXPORTACAO FROM QELTA_VEN.PRODUTO P "
                       "LEFT JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
                       "WHERE P.SEQUENCIAL_PRODUTO = :p"),
        {{QStringLiteral("p"), produto}});
    // The row is needed by the steps that follow: the material here, the kind of movement and the
    // sheet in steps 23 and 25, the export line in step 28. An unknown product must therefore stop
    // here.
    if (prod.empty())
        recusa(
            QStringLiteral("Produto não cadastrado. Informe um produto para inclusão da ordem de produção."),
            TipoMensagem::Erro, {}, QStringLiteral("CODIGO_PRODUTO"));
    // The block is registered on the material and not on the product, so a product without a
    // material cannot be blocked by this rule.
    const QVariant material = prod.value(0, QStringLiteral("CODIGO_MATERIAL"));
    // As with the storage address, the newest history row decides, and a material without history
    // is not blocked.
    if (!vazio(material) &&
        um_valor(m_c,
                 QStringLiteral(
                     "SELECT TIPO FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL WHERE CODIGO_MATERIAL = :m "
                     "ORDER BY DATA DESC, ID_HISTORICO_BLOQUEIO_MATERIAL DESC"),
                 {{QStringLiteral("m"), material}})
                .toString() == QLatin1String("B"))
        recusa(
            QStringLiteral(
                "Operação não permitida. Este produto esta bloqueado: \r\nVerifique o cadastro de produtos."),
            TipoMensagem::Erro);

    // 19. Never less to produce than what was produced.
    if (!edicao.inserindo && arredonda3(produzida) > arredonda3(numero(v("QUANTIDADE_PRODUZIR"))))
        recusa(QStringLiteral(" Atenção: Quantidade à produzir menor que Quantidade produzida! "),
               TipoMensagem::Informacao, {}, QStringLiteral("QUANTIDADE_PRODUZIR"));

    // 20. The product of an item's sales order is in it.
    if (!vazio(v("ID_ORDEM_VENDA")) &&
        um_valor(m_c,
                 QStringLiteral("SELECT COUNT(*) FROM QELTA_VEN.ORDEM_VENDA_ITEM WHERE ID_ORDEM_VENDA = :ov "
                                "AND SEQUENCIAL_PRODUTO = :p"),
                 {{QStringLiteral("ov"), v("ID_ORDEM_VENDA")}, {QStringLiteral("p"), produto}})
                .toInt() == 0)
        recusa(QStringLiteral("Produto inexistente nesta ordem de venda !"), TipoMensagem::Erro);

    // 21. Quantity from the boning share of the order's yield.
    if (numero(v("PERCENTUAL_DESOSSA")) != 0 && numero(v("RENDIMENTO_PRODUTO")) != 0)
        f("QUANTIDADE_PRODUZIR") = numero(v("PERCENTUAL_DESOSSA")) / 100.0 *
                                   (m_ordem.pesoTotal * numero(v("RENDIMENTO_PRODUTO")) / 100.0);

    // 22. Without a slaughter date there is no traceability code; with one, an item without a
    // code gets it.
    if (vazio(abate))
        f("RASTREABILIDADE").clear();
    else if (vazio(v("RASTREABILIDADE")))
        f("RASTREABILIDADE") = ConsultasItem(m_c, m_ordem).rastreabilidade(v("SIF"), abate);

    // 23. What only the item dialog types.
    const QString movimentacao = texto(prod.value(0, QStringLiteral("FORMA_MOVIMENTACAO")));
    // These checks are for a row typed in the full dialog; a save from elsewhere skips them all,
    // including the reset of the produced quantity in f.
    if (edicao.dialogoAberto) {
        // a. A lot of the order's kind: production, reprocessing or reclassification.
        // The lot number is what the dialog shows; a list without it has the lot's id.
        const QVariant numeroLote =
            item.fieldIndex(QStringLiteral("NUMERO_LOTE")) >= 0
                ? v("NUMERO_LOTE")
                : um_valor(
                      m_c,
                      QStringLiteral(
                          "SELECT NUMERO_LOTE FROM QELTA_PCP.PARAMETRO_LOTE WHERE ID_PARAMETRO_LOTE = :l"),
                      {{QStringLiteral("l"), v("ID_PARAMETRO_LOTE")}});
        // Anything that is neither 'P' nor 'R' is treated as reclassification, both in the lot's
        // kind and in the message.
        const bool producao = m_ordem.operacao == QLatin1String("P");
        // The order's operation has one letter and the lot's has two: 'P' asks for 'PR', 'R' for
        // 'RP', and the rest for 'RC'.
        const bool reprocesso = m_ordem.operacao == QLatin1String("R");
        // The lot must belong to the line's company and not be one for production leftovers. Being
        // found by number means that a lot of the same number and the right kind is enough. An
        // empty number matches no row and is refused.
        if (um_valor(
                m_c,
                QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e "
                               "AND NUMERO_LOTE = :n AND OPERACAO = :o AND COALESCE(SOBRA_PRODUCAO, 0) = 0"),
                {{QStringLiteral("e"), m_ordem.codigoEmpresaLinha},
                 {QStringLiteral("n"), numeroLote},
                 {QStringLiteral("o"), producao     ? QStringLiteral("PR")
                                       : reprocesso ? QStringLiteral("RP")
                                                    : QStringLiteral("RC")}})
                .toInt() == 0)
            recusa(QStringLiteral("Lote não permitido! Utilize lotes que sejam do tipo \"%1\".")
                       .arg(producao     ? QStringLiteral("Produção")
                            : reprocesso ? QStringLiteral("Reprocesso")
                                         : QStringLiteral("Reclassificação")),
                   TipoMensagem::Aviso, {}, QStringLiteral("NUMERO_LOTE"));
        // b. The logistics code is one digit.
        const double logistica = numero(v("CODIGO_LOGISTICA"));
        // An empty code counts as 0 and passes.
        if (logistica < 0 || logistica > 9)
            recusa(QStringLiteral("O valor do Campo Código Logística só pode assumir os valores de 0 à 9! "),
                   TipoMensagem::Informacao);
        // c. The allocation again, with what the dialog typed.
        calculaAlocacao(item, edicao);
        // d. Produced boxes keep the choice of printing the slaughter date.
        if (!edicao.inserindo && produzida > 0 &&
            numero(v("IMPRIMIR_DATA_ABATE_REPROCESSO")) !=
                numero(f("IMPRIMIR_DATA_ABATE_REPROCESSO").oldValue()))
            recusa(QStringLiteral(
                       "Não é permitido alterar o parâmetro \"Imprime data abate na saída da produção "
                       "para ordens de reprocesso\" , pois existem  %1 peças produzidas.")
                       .arg(texto(produzida)));
        // e. With stock on line a production date goes back only so many days from the programme.
        if (m_ordem.estoqueOnLine && !vazio(v("DATA_PRODUCAO")) && !vazio(m_ordem.dataProgramacao)) {
            // How many days before the programme date production may still be dated.
            const int dias = m_ordem.diasLimiteProducaoRetroativa;
            // With 5 days and a programme date of the 20th the limit is the 15th: the 15th passes
            // and the 14th is refused.
            const QDate limite = m_ordem.dataProgramacao.toDateTime().date().addDays(-dias);
            // An item no longer in situation 'A' may keep an old date it already had, so that its
            // other columns can still be saved. Typing a new date before the limit is refused in
            // any situation.
            const bool mudouData = !edicao.inserindo && v("DATA_PRODUCAO") != f("DATA_PRODUCAO").oldValue();
            if (v("DATA_PRODUCAO").toDateTime().date() < limite &&
                (v("SITUACAO").toString() == QLatin1String("A") || mudouData))
                recusa(QStringLiteral(
                           "Operação não permitida!\r\nInforme uma data de produção maior ou igual a %1 "
                           "(data de programação menos %2 dias)")
                           .arg(limite.toString(QStringLiteral("dd/MM/yyyy")))
                           .arg(dias));
        }
        // f. Another product starts its production count anew.
        if (!edicao.inserindo &&
            numero(v("SEQUENCIAL_PRODUTO")) != numero(f("SEQUENCIAL_PRODUTO").oldValue())) {
            // The count in the table belonged to the former product, so it is nulled directly in
            // the table.
            m_c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = NULL "
                                       "WHERE ID_ITEM_TABELA_PCP = :i"),
                        {{QStringLiteral("i"), v("ID_ITEM_TABELA_PCP")}});
            // The record is cleared too, so that it does not go on showing the count just removed
            // from the table.
            f("QUANTIDADE_PRODUZIDA").clear();
        }
        // g. Products moved by box and labelled at production need the box layout.
        if (movimentacao == QLatin1String("C") &&
            texto(prod.value(0, QStringLiteral("MOVIMENTACAO_PRODUCAO"))) == QLatin1String("A") &&
            vazio(v("ID_LAYOUT_EXP")))
            recusa(QStringLiteral("Atenção! Layout Etiqueta Testeita Padrão não informado! "),
                   TipoMensagem::Erro);
        // h. Active layouts.
        for (const char* layout :
             {"ID_LAYOUT_EXP", "ID_LAYOUT_EXP_REPROCESSO", "ID_LAYOUT_ETIQUETA_PALLET"}) {
            // None of these layouts is required here; the box layout is demanded by g, and solely
            // for products moved by box.
            if (vazio(v(layout)))
                continue;
            // The secondary layout is not in this loop because step 24 checks it for any save,
            // with or without the dialog.
            const QVariant ativo = um_valor(
                m_c, QStringLiteral("SELECT ATIVO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :l"),
                {{QStringLiteral("l"), v(layout)}});
            // A layout that does not exist gives no row and so counts as inactive.
            if (numero(ativo) == 0)
                recusa(QString(QLatin1String(layout)) == QLatin1String("ID_LAYOUT_ETIQUETA_PALLET")
                           ? QStringLiteral(
                                 "O Layout Etiqueta Pallet (%1) encontra-se inativo! Por favor, verifique! ")
                                 .arg(texto(v(layout)))
                           : QStringLiteral("O Layout (%1) encontra-se inativo! Por favor, verifique! ")
                                 .arg(texto(v(layout))),
                       TipoMensagem::Erro);
        }
        // i. Products moved in groups by lot go on pallets.
        if (movimentacao == QLatin1String("L") && !um(v("IMPRIME_ETIQUETA_PALLET")))
            recusa(QStringLiteral(
                "Atenção! Este produto está configurado para gerar movimentação \"Agrupada por "
                "Lote\". Obrigatório marcar para gerar etiqueta pallet nos parametros adicionais. "
                "Verifique!"));
    }

    // 24. The secondary label layout.
    if (!vazio(v("ID_LAYOUT_EXP_SECUNDARIO"))) {
        // Three rules in turn: the layout is active, a standard one is given with it, and the two
        // differ. They run outside the dialog as well.
        const QVariant secundario = v("ID_LAYOUT_EXP_SECUNDARIO");
        // A missing layout gives 0 here too and is refused with the same message as an inactive
        // one.
        if (numero(um_valor(m_c,
                            QStringLiteral("SELECT ATIVO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :l"),
                            {{QStringLiteral("l"), secundario}})) == 0)
            recusa(QStringLiteral("O Layout (%1) encontra-se inativo! Por favor, verifique! ")
                       .arg(texto(secundario)),
                   TipoMensagem::Erro);
        // Tested before the comparison below, which means something only when both layouts are
        // given.
        if (vazio(v("ID_LAYOUT_EXP")))
            recusa(QStringLiteral(
                       "Não é permitido informar o Layout Testeira Secundário sem informar o Layout Testeira "
                       "Padrão! Por favor, verifique! "),
                   TipoMensagem::Erro);
        // Compared as numbers, so the same layout is recognised even if one id came as text and
        // the other as a number.
        if (numero(v("ID_LAYOUT_EXP")) == numero(secundario))
            recusa(QStringLiteral("Não é permitido informar o Layout Testeira Secundário igual ao Layout "
                                  "Testeira Padrão! Por "
                                  "favor, verifique! "),
                   TipoMensagem::Erro);
    }

    // 25. The process, where the line has production steps.
    if (!m_ordem.etapasProducao)
        f("ID_PROCESSO").clear();
    else
        verificaProcesso(item, prod);

    // 26. Automatic consumption in another order.
    if (!um(v("GERA_CONSUMO_AUTO_OP_DESTINO"))) {
        // Switching the flag off also drops the destination typed earlier, so a line or process is
        // not stored for a consumption that will not happen.
        f("ID_LINHA_PRODUCAO_DESTINO").clear();
        // Line and process are a pair: a process means something only on its line, so both go
        // together.
        f("ID_PROCESSO_DESTINO").clear();
    } else {
        // The line is asked for before the process, since the process is looked up on that line.
        if (vazio(v("ID_LINHA_PRODUCAO_DESTINO")))
            recusa(QStringLiteral("Operação não permitida! É obrigatório informar a Linha Produção Destino. "
                                  "Por favor verifique."));
        // Both keys have to be known before the query below.
        if (vazio(v("ID_PROCESSO_DESTINO")))
            recusa(QStringLiteral(
                "Operação não permitida! É obrigatório informar o Processo Destino. Por favor verifique."));
        // How the destination process weighs its input is set per line, so the pair is looked up
        // and not the process alone.
        const QVariant entrada =
            um_valor(m_c,
                     QStringLiteral("SELECT PESAGEM_ENTRADA FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO "
                                    "WHERE ID_LINHA_PRODUCAO = :l AND ID_PROCESSO = :p"),
                     {{QStringLiteral("l"), v("ID_LINHA_PRODUCAO_DESTINO")},
                      {QStringLiteral("p"), v("ID_PROCESSO_DESTINO")}});
        // A process that is not on the chosen line gives no row and an empty text, and is refused
        // by the same test.
        if (entrada.toString() != QLatin1String("A"))
            recusa(QStringLiteral(
                "Operação não permitida! O Processo Destino informado não está configurado como Entrada "
                "Automática. Por favor verifique."));
    }

    // 27. A running order keeps the product, process and consumption of its items.
    if (!edicao.inserindo &&
        (numero(v("SEQUENCIAL_PRODUTO")) != numero(f("SEQUENCIAL_PRODUTO").oldValue()) ||
         numero(v("GERA_CONSUMO_AUTO_OP_DESTINO")) != numero(f("GERA_CONSUMO_AUTO_OP_DESTINO").oldValue()) ||
         numero(v("ID_PROCESSO")) != numero(f("ID_PROCESSO").oldValue())) &&
        ativaNoControleProducao(m_c, m_ordem.idGravado()))
        recusa(QStringLiteral("Operação não Permitida! Esta O.P. esta Ativa no Controle de Produção."),
               TipoMensagem::Erro);

    // 28. Export products are made for a sales order.
    if (um(prod.value(0, QStringLiteral("PRODUTO_EXPORTACAO"))) && vazio(v("ID_ORDEM_VENDA")))
        recusa(QStringLiteral("O Produto %1 pertence a uma linha de exportação, sendo obrigatório informar a "
                              "Ordem de Venda "
                              "para produção!")
                   .arg(texto(prod.value(0, QStringLiteral("CODIGO_PRODUTO")))),
               TipoMensagem::Aviso, {}, QStringLiteral("ID_ORDEM_VENDA"));

    // 29. What the sales order's slaughter destination asks of the item.
    if (numero(v("ID_ORDEM_VENDA")) != 0) {
        // Both joins are inner: a sales order without a slaughter destination gives no row and the
        // step asks nothing. The same two rules are applied to items already stored by
        // verificaDestinoOrdemVenda; a change here belongs there as well.
        const db::ResultSet destino = m_c.execute(
            QStringLiteral(
                "SELECT D.CONTROLE_LOTE_POR_OP, D.QTDE_MAXIMA_KG_LOTE FROM QELTA_VEN.ORDEM_VENDA OV "
                "JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
                "WHERE OV.ID_ORDEM_VENDA = :ov"),
            {{QStringLiteral("ov"), v("ID_ORDEM_VENDA")}});
        // The limits hold only for destinations that control lots by production order.
        if (!destino.empty() && um(destino.value(0, QStringLiteral("CONTROLE_LOTE_POR_OP")))) {
            // The limit is in kilograms, so a quantity counted in another unit could not be
            // compared with it. That is why the unit is checked first.
            if (v("TIPO_UNIDADE_MEDIDA").toString() != QLatin1String("P"))
                recusa(QStringLiteral("Para esse Destino da Ordem de Venda, é necessário informar a "
                                      "quantidade a produzir por KG"),
                       TipoMensagem::Erro);
            // The maximum itself is allowed. A destination without a maximum counts as 0, so any
            // positive quantity is refused until one is registered.
            if (numero(v("QUANTIDADE_PRODUZIR")) >
                numero(destino.value(0, QStringLiteral("QTDE_MAXIMA_KG_LOTE"))))
                recusa(QStringLiteral("Atenção! A Quantidade a Produzir não pode ser maior que a quantidade "
                                      "do Destino da Ordem "
                                      "de Venda!"),
                       TipoMensagem::Erro);
        }
    }
}

// Checks that the advance of a sales order paid before production exists and is large enough for
// this item. It refuses by throwing and returns quietly when the rule does not apply. Called from
// valida for the sales order in force, which need not be the one in the item's column.
void RegrasItem::verificaPrePagamento(db::DataSet& item, const QVariant& ov) {
    // A sales order without a kind of prepayment counts as 'P', before production. The payment
    // condition is joined on the left, so its absence gives no percentage but still a row.
    const db::ResultSet ordem = m_c.execute(
        QStringLiteral(
            "SELECT COALESCE(OV.PRE_PAGAMENTO, 'P'), F.PERCENTUAL_ADIANTAMENTO FROM QELTA_VEN.ORDEM_VENDA OV "
            "LEFT JOIN QELTA_VEN.FORMA_PAGAMENTO_EXPORTACAO F "
            "ON F.ID_FORMA_PAGAMENTO_EXPORTACAO = OV.ID_FORMA_PAGAMENTO_EXPORTACAO "
            "WHERE OV.ID_ORDEM_VENDA = :ov"),
        {{QStringLiteral("ov"), ov}});
    // An unknown sales order has no prepayment to check here.
    if (ordem.empty())
        return;
    // Kept as text because it is compared twice: 'F' leaves the method, and anything but 'P' is
    // refused.
    const QString prePagamento = texto(ordem.rows.first().value(0));
    // The server function decides whether prepayment has to be validated at all; any result other
    // than 1 ends the check. A prepayment of kind 'F' ends it too.
    if (!um(server::call(m_c, QStringLiteral("QELTA_VEN.PKG_ORDEM_VENDA.VALIDA_PRE_PAGTO_FATURAMENTO"),
                         {ov})) ||
        prePagamento == QLatin1String("F"))
        return;
    // c. Paid before production: an advance payment order linked to the sales order or one of
    // its invoices.
    const db::Params params{{QStringLiteral("ov"), ov}};
    // Advances are the payment items of type 'A'. They may hang on the sales order itself or on an
    // invoice of it, and either is enough to show that one exists.
    const QString adiantamentos = QStringLiteral(
        "FROM QELTA_FIN.ORDEM_PAGAMENTO_ITEM OP WHERE OP.TIPO = 'A' AND (OP.ID_ORDEM_VENDA = :ov "
        "OR OP.ID_INVOICE IN (SELECT I.ID_INVOICE FROM QELTA_VEN.INVOICE I WHERE I.ID_ORDEM_VENDA = :ov))");
    // At least one linked advance is asked for before any amount is worked out, so a missing
    // advance and a short one give different messages.
    if (prePagamento != QLatin1String("P") ||
        um_valor(m_c, QStringLiteral("SELECT COUNT(*) ") + adiantamentos, params).toInt() == 0)
        recusa(
            QStringLiteral("Ordem Venda (%1) está utilizando o Pré-Pagamento como \"Produção\" e a mesma não "
                           "possui uma ordem de pagamento de adiantamento vinculada!")
                .arg(texto(ov)),
            TipoMensagem::Aviso, kAdvertencia);
    // d. The advance paid covers the condition's share of what this item produces.
    auto v = [&](const char* column) { return item.fieldByName(QLatin1String(column)).value(); };
    const double quantidade = numero(
        v(v("SITUACAO").toString() == QLatin1String("f") ? "QUANTIDADE_PRODUZIDA" : "QUANTIDADE_PRODUZIR"));
    // The product may be on several lines of the sales order; the one with the lowest id gives the
    // price. Without a line, or without a price, this is 0 and so is the advance due.
    const double unitario = numero(um_valor(
        m_c,
        QStringLiteral("SELECT VALOR_UNITARIO FROM QELTA_VEN.ORDEM_VENDA_ITEM WHERE ID_ORDEM_VENDA = :ov "
                       "AND SEQUENCIAL_PRODUTO = :p ORDER BY ID_ORDEM_VENDA_ITEM"),
        {{QStringLiteral("ov"), ov}, {QStringLiteral("p"), v("SEQUENCIAL_PRODUTO")}}));
    // Read from the payment condition; when it is missing the share is 0 and nothing is demanded
    // beyond the existence of an advance.
    const double percentual = numero(ordem.rows.first().value(1));
    // The share of the item's value, rounded to cents: 1000 units at 5.25 with 30 percent give
    // 5250 * 30 / 100 = 1575.00. The division by 100 turns the percentage into a share; the later
    // multiplication and division by 100 do the rounding.
    const double adiantamento = std::round(quantidade * unitario * percentual / 100.0 * 100.0) / 100.0;
    // SUM gives null when nothing matches, which numero below takes as 0.
    const QVariant pago =
        um_valor(m_c,
                 QStringLiteral("SELECT SUM(OP.VALOR_VINCULADO) FROM QELTA_FIN.ORDEM_PAGAMENTO_ITEM OP "
                                "WHERE OP.TIPO = 'A' AND OP.ID_ORDEM_VENDA = :ov"),
                 params);
    // Paying exactly the amount due passes; one cent less is refused.
    if (adiantamento > numero(pago)) {
        // Amounts are shown the Brazilian way, 1575 as 1.575,00, whatever the locale of the
        // machine.
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        recusa(QStringLiteral(
                   "Ordem Venda de Destino, esta utilizando o Pré-Pagamento como \"Produção\" e o valor "
                   "referente ao Adiantamento pago não corresponde aos %1% conforme condição de "
                   "pagamento! Valor Adiantamento Calculado R$%2 Valor Adiantamento Pago R$%3")
                   .arg(texto(percentual), br.toString(adiantamento, 'f', 2),
                        numero(pago) == 0 ? QStringLiteral("0") : br.toString(numero(pago), 'f', 2)),
               TipoMensagem::Aviso, kAdvertencia);
    }
}

// Called on lines with production steps, after valida has found the product, whose row supplies
// the technical sheet here. It changes nothing in the item. Two questions are settled: whether the
// process fits the group already in use on the order, and whether the product can follow a step
// that weighs its output automatically.
void RegrasItem::verificaProcesso(db::DataSet& item, const db::ResultSet& produto) {
    auto v = [&](const char* column) { return item.fieldByName(QLatin1String(column)).value(); };
    // Required on these lines; on lines without steps valida clears the column instead.
    if (vazio(v("ID_PROCESSO")))
        recusa(
            QStringLiteral("Operação não permitida! É obrigatório informar o Processo. Por favor verifique."),
            TipoMensagem::Erro);
    // The order's items and raw material all belong to one group of the line's processes.
    const db::Params params{{QStringLiteral("l"), m_ordem.idLinha},
                            {QStringLiteral("p"), v("ID_PROCESSO")},
                            {QStringLiteral("op"), m_ordem.idGravado()},
                            {QStringLiteral("item"), v("ID_ITEM_TABELA_PCP")}};
    // One row for the process on the order's line, with the group already used by the raw material
    // and by the other items. MIN stands for the whole set because the rule keeps each set within
    // one group. The item being saved is left out, so the sole item of an order without raw
    // material may move to another group.
    const db::ResultSet processo = m_c.execute(
        QStringLiteral("SELECT LP.AGRUPAR, LP.SEQUENCIA, "
                       "(SELECT MIN(X.AGRUPAR) FROM QELTA_PCP.ORDEM_PRODUCAO M "
                       " JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO X ON X.ID_PROCESSO = M.ID_PROCESSO "
                       " AND X.ID_LINHA_PRODUCAO = :l WHERE M.ID_TABELA_PCP = :op) AS GRUPO_MATERIA, "
                       "(SELECT MIN(X.AGRUPAR) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       " JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO X ON X.ID_PROCESSO = I.ID_PROCESSO "
                       " AND X.ID_LINHA_PRODUCAO = :l WHERE I.ID_TABELA_PCP = :op "
                       " AND I.ID_ITEM_TABELA_PCP <> :item) AS GRUPO_ITENS "
                       "FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP "
                       "WHERE LP.ID_LINHA_PRODUCAO = :l AND LP.ID_PROCESSO = :p"),
        params);
    // No row means that the process does not exist or is not set up on this line; the group and
    // sequence read below need that row.
    if (processo.empty())
        recusa(QStringLiteral(
                   "ATENÇÃO! Processo não localizado ou não parametrizado na Linha de Produção. Por favor "
                   "verifique."),
               TipoMensagem::Erro);
    // Groups are compared as text, so a null becomes an empty text and means that no group is in
    // use yet.
    const QString grupo = texto(processo.value(0, QStringLiteral("AGRUPAR")));
    const QString grupoItens = texto(processo.value(0, QStringLiteral("GRUPO_ITENS")));
    const QString grupoMateria = texto(processo.value(0, QStringLiteral("GRUPO_MATERIA")));
    // The first item of an order fixes the group and the later ones have to follow it. With items
    // in group 1, a process of group 2 is refused and the message names group 1.
    if (!grupoItens.isEmpty() && grupoItens != grupo)
        recusa(QStringLiteral(
                   "OPERAÇÃO NÃO PERMITIDA! Já foi(ram) incluído(s) iten(s) a produzir para o Grupo de "
                   "Processo \"%1\", somente é permitido incluír processos pertencentes a este grupo. Por "
                   "favor verifique.")
                   .arg(grupoItens),
               TipoMensagem::Erro);
    // The same rule against the raw material, with its own message so that the planner knows which
    // of the two lists holds the other group.
    if (!grupoMateria.isEmpty() && grupoMateria != grupo)
        recusa(QStringLiteral(
                   "OPERAÇÃO NÃO PERMITIDA! Já foi(ram) incluído(s) matéria(s)-prima(s) para o Grupo de "
                   "Processo \"%1\", somente é permitido incluír processos pertencentes a este grupo. Por "
                   "favor verifique.")
                   .arg(grupoMateria),
               TipoMensagem::Erro);
    // After an earlier step of the group that weighs its output by itself, the product takes
    // exactly one raw material of its technical sheet.
    const int anteriores =
        um_valor(
            m_c,
            QStringLiteral(
                "SELECT COUNT(*) FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP WHERE LP.ID_LINHA_PRODUCAO = :l "
                "AND LP.AGRUPAR = :g AND LP.PESAGEM_SAIDA = 'A' AND LP.SEQUENCIA < :s"),
            {{QStringLiteral("l"), m_ordem.idLinha},
             {QStringLiteral("g"), grupo},
             {QStringLiteral("s"), processo.value(0, QStringLiteral("SEQUENCIA"))}})
            .toInt();
    // Without an earlier step of that kind in the group, the technical sheet is not looked at.
    if (anteriores == 0)
        return;
    // Counts the sheet's items of kind 'M'. A product without a sheet counts 0, since a null id
    // matches no row, and gets the message below about having none.
    const int materias =
        um_valor(
            m_c,
            QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.FICHA_TECNICA_ITEM WHERE ID_FICHA_TECNICA = :f "
                           "AND ESPECIE = 'M'"),
            {{QStringLiteral("f"), produto.value(0, QStringLiteral("ID_FICHA_TECNICA"))}})
            .toInt();
    const QString nome = texto(produto.value(0, QStringLiteral("CODIGO_PRODUTO"))) + QStringLiteral(" - ") +
                         texto(produto.value(0, QStringLiteral("DESCRICAO")));
    // None and more than one are refused apart because they are corrected in different ways on the
    // sheet.
    if (materias == 0)
        recusa(QStringLiteral("OPERAÇÃO NÃO PERMITIDA! O Produto %1 não possui nenhum item configurado como "
                              "\"Matéria-Prima\" dentro da Ficha Técnica. Por favor verifique.")
                   .arg(nome),
               TipoMensagem::Erro);
    // With two raw materials on the sheet, the output of the earlier step could not be matched to
    // a single one.
    if (materias > 1)
        recusa(QStringLiteral("OPERAÇÃO NÃO PERMITIDA! O Produto %1 possui mais de um item configurado como "
                              "\"Matéria-Prima\" dentro da Ficha Técnica. Por favor verifique.")
                   .arg(nome),
               TipoMensagem::Erro);
}

// Names the raw materials that have no slaughter lot, as code and description joined by a hyphen.
// When some have lots the list is returned for the caller to deal with; when none has, it is
// refused here. Orders whose line does not use this control (setting other than 1) give an empty
// list without a query.
QStringList RegrasItem::materiasSemLoteAbate() {
    if (m_ordem.loteAbateEtiqueta != 1)
        return {};
    // Lots are counted per raw material in a subquery, so one without lots still gives a row, with
    // 0.
    const db::ResultSet rs = m_c.execute(
        QStringLiteral(
            "SELECT P.CODIGO_PRODUTO, P.DESCRICAO, (SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE L "
            "WHERE L.ID_ORDEM_PRODUCAO = M.ID_ORDEM_PRODUCAO) AS LOTES FROM QELTA_PCP.ORDEM_PRODUCAO M "
            "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = M.SEQUENCIAL_PRODUTO "
            "WHERE M.ID_TABELA_PCP = :op ORDER BY M.ID_ORDEM_PRODUCAO"),
        {{QStringLiteral("op"), m_ordem.idGravado()}});
    QStringList sem;
    // Of three raw materials with 2, 0 and 1 lots, the second goes into the list.
    for (const auto& row : rs.rows)
        if (numero(row.value(2)) == 0)
            sem << texto(row.value(0)) + QLatin1Char('-') + texto(row.value(1));
    // Equal sizes mean that not one raw material has a lot. An order without raw material is
    // refused as well, since 0 equals 0.
    if (sem.size() == rs.rows.size())
        recusa(QStringLiteral(
            "Atenção! Para esta OP é obrigatório informar Lote Abate na Aba \"Matéria Prima\""));
    return sem;
}

// Records in the audit log that the label registration of a product changed. It takes the
// connection and the ids as arguments, so it can be used without the rules of a loaded order.
void RegrasItem::auditaRegistroRotulo(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& produto,
                                      const QVariant& anterior, const QVariant& atual) {
    // A first registration, from empty to a value, is not logged, while clearing an existing one
    // is. The setting that turns the log on is tested last, so it is read from the database only
    // when there is a change to log.
    if (vazio(anterior) || texto(anterior) == texto(atual) ||
        numero(c.execute(QStringLiteral("SELECT ATIVA_LOG_AUDITORIA FROM QELTA.CONFIG_QELTA")).scalar()) == 0)
        return;
    const db::ResultSet p = c.execute(
        QStringLiteral(
            "SELECT CODIGO_PRODUTO, DESCRICAO FROM QELTA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = :p"),
        {{QStringLiteral("p"), produto}});
    // Cut to 2000 characters before the insert, so a long description shortens the note.
    const QString observacao =
        (QStringLiteral("Ordem de Produção: ") + texto(idTabelaPcp) + QStringLiteral("; Produto: ") +
         texto(p.value(0, QStringLiteral("CODIGO_PRODUTO"))) + QStringLiteral(" - ") +
         texto(p.value(0, QStringLiteral("DESCRICAO"))))
            .left(2000);
    // User and time are taken by the database in the statement itself, not from this machine.
    c.execute(
        QStringLiteral("INSERT INTO QELTA.LOG_QELTA (USUARIO, DATA, FORM, ACTION, OBSERVACAO, CAMPO, "
                       "VALOR_ANTERIOR, VALOR_ATUAL) VALUES (qelta_user(), qelta_sysdate(), :form, 'UPDATE', "
                       ":obs, 'REGISTRO_ROTULO', :antes, :depois)"),
        {{QStringLiteral("form"), QStringLiteral("F_ProgramacaoOrdemProducaoDetalhe")},
         {QStringLiteral("obs"), observacao},
         {QStringLiteral("antes"), texto(anterior)},
         {QStringLiteral("depois"), texto(atual)}});
}

// An order is running when its hours history has an active entry that has started and not ended.
// valida asks this last in step 27, after finding that product, process or automatic consumption
// changed, so an ordinary save does not query it.
bool RegrasItem::ativaNoControleProducao(db::Connection& c, const QVariant& idTabelaPcp) {
    return um_valor(c,
                    QStringLiteral(
                        "SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = :op "
                        "AND SITUACAO = 'A' AND DATA_INICIO IS NOT NULL AND DATA_FIM IS NULL"),
                    {{QStringLiteral("op"), idTabelaPcp}})
               .toInt() > 0;
}

// Applies step 29 of valida to items as stored, for one item or, when idItem is empty, for the
// whole order. It reads the table and not a record being edited, so changes not yet saved are not
// seen.
void RegrasItem::verificaDestinoOrdemVenda(db::Connection& c, const QVariant& idTabelaPcp,
                                           const QVariant& idItem) {
    // The marker after the 1 takes either nothing or the item condition, giving "= 1 ORDER BY" or
    // "= 1 AND I.ID_ITEM_TABELA_PCP = :item ORDER BY". The leading space in the inserted text
    // keeps the 1 and the AND apart.
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT I.TIPO_UNIDADE_MEDIDA, I.QUANTIDADE_PRODUZIR, D.QTDE_MAXIMA_KG_LOTE "
            "FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "JOIN QELTA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA "
            "JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
            "WHERE I.ID_TABELA_PCP = :op AND D.CONTROLE_LOTE_POR_OP = 1%1 ORDER BY I.ID_ITEM_TABELA_PCP")
            .arg(vazio(idItem) ? QString() : QStringLiteral(" AND I.ID_ITEM_TABELA_PCP = :item")),
        {{QStringLiteral("op"), idTabelaPcp}, {QStringLiteral("item"), idItem}});
    // Items come in order of id and the first that breaks a rule is the one reported; with no
    // rows, nothing is asked.
    for (const auto& row : rs.rows) {
        // Checked before the quantity, because the maximum is in kilograms.
        if (row.value(0).toString() != QLatin1String("P"))
            recusa(QStringLiteral("Para esse Destino da Ordem de Venda, é necessário informar a quantidade a "
                                  "produzir por KG"),
                   TipoMensagem::Erro);
        // As in valida, the maximum itself passes and a missing maximum counts as 0.
        if (numero(row.value(1)) > numero(row.value(2)))
            recusa(QStringLiteral("Atenção! A Quantidade a Produzir não pode ser maior que a quantidade do "
                                  "Destino da Ordem de "
                                  "Venda!"),
                   TipoMensagem::Erro);
    }
}

// Deletes the selected items that have nothing produced and tells how many were deleted and how
// many were skipped. All the checks are made before the transaction opens, so a refusal leaves the
// table as it was.
RegrasItem::Exclusao RegrasItem::exclui(const QVector<double>& ids) {
    if (ids.isEmpty())
        recusa(QStringLiteral("É necessário selecionar o(s) item(s) a ser(em) excluídos!"),
               TipoMensagem::Informacao);
    Exclusao resultado;
    // The items that may go; the produced ones are only counted.
    QVector<double> livres;
    for (double id : ids) {
        // Any produced amount above 0 protects the item.
        if (quantidadeProduzida(id) > 0) {
            // With one item selected the planner gets a refusal, as nothing would be left to do.
            // With several, the produced ones are skipped: of 3 selected with 1 produced, the
            // result is 2 deleted and 1 produced.
            if (ids.size() == 1)
                recusa(QStringLiteral(" Exclusão não permitida, item já produzido!"),
                       TipoMensagem::Informacao);
            // Reported back in the result, so that the caller can tell which part of the selection
            // stayed.
            ++resultado.produzidos;
        } else {
            livres.append(id);
        }
    }
    // Unlike a produced item, one with printed internal labels stops the whole deletion, even when
    // the others are free.
    for (double id : std::as_const(livres))
        if (um_valor(m_c,
                     QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA WHERE "
                                    "ID_ITEM_TABELA_PCP = :i"),
                     {{QStringLiteral("i"), id}})
                .toInt() > 0)
            recusa(QStringLiteral(" Exclusão não permitida, existem etiquetas internas impressas!"),
                   TipoMensagem::Informacao);
    // All of them or none: the inputs typed by hand for the product go with the item.
    db::Transaction tx(m_c);
    // The inputs go first: their statement finds the order and product through the item's row, and
    // would match nothing once the item is gone. ORIGEM = 'M' limits it to inputs typed by hand.
    for (double id : std::as_const(livres)) {
        const db::Params p{{QStringLiteral("i"), id}};
        m_c.execute(
            QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ORIGEM = 'M' AND EXISTS ("
                           "SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_ITEM_TABELA_PCP = :i "
                           "AND I.ID_TABELA_PCP = QELTA_PCP.ITEM_TABELA_PCP_INSUMO.ID_TABELA_PCP "
                           "AND I.SEQUENCIAL_PRODUTO = QELTA_PCP.ITEM_TABELA_PCP_INSUMO.SEQUENCIAL_PRODUTO)"),
            p);
        m_c.execute(QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = :i"), p);
        ++resultado.excluidos;
    }
    // After the last item, so that the deletions take effect together.
    tx.commit();
    return resultado;
}

// Sets the tare of several items and returns a message for each that failed; an empty list means
// all went through. Unlike exclui, the items do not stand or fall together.
QStringList RegrasItem::alteraTara(const QVector<double>& ids, const QVariant& tara) {
    QStringList falhas;
    for (double id : ids) {
        // The try is inside the loop, so an error on one item is noted and the next is still
        // attempted.
        try {
            // One transaction per item: with three items and an error on the second, the first and
            // third keep the new tare.
            db::Transaction tx(m_c);
            // A blank tare is stored as null, which removes it, while a typed 0 is stored as 0.
            m_c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET TARA_ORDEM_PRODUCAO = :t WHERE "
                                       "ID_ITEM_TABELA_PCP = :i"),
                        {{QStringLiteral("t"), vazio(tara) ? QVariant() : tara}, {QStringLiteral("i"), id}});
            tx.commit();
        } catch (const std::exception& e) {
            // The text does not name the item, so two items failing for the same reason give two
            // equal lines.
            falhas << QStringLiteral("Falha ao atualizar a tara dos itens selecionados. Erro: ") +
                          QString::fromUtf8(e.what());
        }
    }
    return falhas;
}

} // namespace qelta::scheduling
