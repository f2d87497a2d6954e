/*
 * Decides whether a box may be produced and labelled, before anything is written for it.
 * ValidaTesteira runs a fixed sequence of checks on the job and stops refusing after the first
 * refusal, so the operator sees at most one message. Two helpers compute balances from the
 * database: pecasRestantesItem the pieces an order's item may still yield, and saldoRastreioOrigem
 * the weight still to be produced from a traced receipt. Which checks run depends on flags in the
 * job and on the process of the line. The result tells whether the box is valid, whether it closes
 * the order's item, and whether the run must end.
 */
#include "labels/ValidacaoCaixa.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/text/Format.h"

#include <cmath>
#include <optional>

namespace qelta::labels {

namespace {

// A null becomes 0, which lets a SUM over no rows count as nothing instead of needing a test at
// each use.
double num(const QVariant& v) {
    return db::normalized(v).toDouble();
}

// Halves are rounded away from zero, so a negative balance is rounded symmetrically to a positive
// one.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Numbers in messages: the shortest general form, with the station's separators.
QString geral(double v) {
    return text::formatFloatStation(QString(), v);
}
QString geral(const QVariant& v) {
    const QVariant n = db::normalized(v);
    // A null gives empty text here, whereas the overload for doubles would print it as 0.
    if (!n.isValid())
        return {};
    if (db::typeOf(n) == db::FieldType::Number)
        return geral(n.toDouble());
    return db::valueText(n);
}

QString dataCurta(const QDateTime& d) {
    // A job without a date carries the calendar's day zero, as the station's dates do.
    return text::formatDateTime(QStringLiteral("dd/mm/yyyy"),
                                d.isValid() ? d : db::naive(QDate(1899, 12, 30)));
}

// Takes the first column of the first row. Callers hand the same parameter set to several queries,
// each of which names only some of its entries.
double sumOf(db::Connection& c, const QString& sql, const db::Params& p) {
    return num(c.execute(sql, p).scalar());
}

} // namespace

TRastreioOrigem saldoRastreioOrigem(db::Connection& c, const QVariant& idRastreioOrigem) {
    // One pass over the boxes tied to the traced item splits their weight in two. A box with a
    // receipt item counts as received; one without it, but with a production order and no return
    // item, counts as produced. Other boxes add nothing to either sum. The grouping is by the
    // traced item and its receipt and unit, and items flagged to be ignored are left out.
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT R.ID_RECEPCAO_PRODUTO, R.DATA_RECEPCAO, RI.ID_RECEPCAO_ITEM_RASTREADO, "
            "P.CODIGO_UNIDADE_MEDIDA, "
            "SUM(CASE WHEN L.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL THEN L.PESO ELSE 0 END) AS RECEPCIONADO, "
            "SUM(CASE WHEN L.ID_ITEM_RECEPCAO_PRODUTO IS NULL AND L.ID_TABELA_PCP IS NOT NULL "
            "AND L.ID_ITEM_LOTE_DEVOLUCAO IS NULL THEN L.PESO ELSE 0 END) AS PRODUZIDO "
            "FROM QELTA_PCP.RECEPCAO_ITEM_RASTREADO RI "
            "JOIN QELTA_PCP.LOTE_ENTRADA L ON L.ID_RASTREIO_ORIGEM = RI.ID_RECEPCAO_ITEM_RASTREADO "
            "LEFT JOIN QELTA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = RI.ID_RECEPCAO_PRODUTO "
            "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = RI.SEQUENCIAL_PRODUTO "
            "WHERE RI.ID_RECEPCAO_ITEM_RASTREADO = :id AND COALESCE(RI.IGNORAR_RECEPCAO, 0) = 0 "
            "GROUP BY R.ID_RECEPCAO_PRODUTO, R.DATA_RECEPCAO, RI.ID_RECEPCAO_ITEM_RASTREADO, "
            "P.CODIGO_UNIDADE_MEDIDA"),
        {{QStringLiteral("id"), idRastreioOrigem}});
    TRastreioOrigem out;
    if (rs.empty())
        return out;
    out.idOrdemRecebimento = num(rs.rows[0][0]);
    out.dataRecebimento = rs.rows[0][1].toDateTime();
    out.idRastreioOrigem = num(rs.rows[0][2]);
    out.unidadeMedida = rs.rows[0][3].toString();
    out.pesoRecepcionado = num(rs.rows[0][4]);
    out.pesoProduzido = num(rs.rows[0][5]);
    // Receipts of 500 and 300 with 120 produced leave 680. The result is negative when more was
    // produced than received.
    out.saldoProduzir = out.pesoRecepcionado - out.pesoProduzido;
    return out;
}

// The balance is the heads that entered, times the item's factor, less the pieces already out. The
// pieces out are added up from the product itself, the other products of its group and the
// products linked through the composition table. With 40 heads, a factor of 2 and 30, 10 and 0
// pieces out, 40 pieces remain.
double pecasRestantesItem(db::Connection& c, const QVariant& idItemTabelaPcp, const QString& codigoProduto) {
    const db::ResultSet item = c.execute(
        QStringLiteral("SELECT I.ID_TABELA_PCP, I.SEQUENCIAL_PRODUTO, I.FATOR_RASTREABILIDADE_DESOSSA, "
                       "I.ID_ORDEM_VENDA, P.ID_GRUPO, T.DATA_PROGRAMACAO, T.CODIGO_EMPRESA, L.TIPO_PROCESSO "
                       "FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                       "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                       "WHERE I.ID_ITEM_TABELA_PCP = :item AND P.CODIGO_PRODUTO = :codigo"),
        {{QStringLiteral("item"), idItemTabelaPcp}, {QStringLiteral("codigo"), codigoProduto}});
    // No item with this product means no pieces are left, so the caller refuses a box with a
    // positive quantity.
    if (item.empty())
        return 0;
    const auto& row = item.rows[0];
    const QVariant op = row[0], produto = row[1], grupo = row[4], dataProgramacao = row[5], empresa = row[6];
    const QVariant fatorRaw = db::normalized(row[2]);
    // The factor is the number of pieces per head. It also converts other products of the group:
    // 20 pieces at their factor 4 are 5 heads, which at a factor of 2 here count as 10 pieces. A
    // null factor means 1, but a stored 0 stays 0, and then the heads contribute nothing.
    const double fator = fatorRaw.isValid() ? fatorRaw.toDouble() : 1.0;
    const bool temOrdemVenda = db::normalized(row[3]).isValid();
    const bool linhaMiudos = row[7].toString() == QLatin1String("M");
    // One set serves all the queries below, so a name used in any of them has to be added here.
    const db::Params p{{QStringLiteral("op"), op},
                       {QStringLiteral("produto"), produto},
                       {QStringLiteral("grupo"), grupo},
                       {QStringLiteral("item"), idItemTabelaPcp},
                       {QStringLiteral("data"), dataProgramacao},
                       {QStringLiteral("empresa"), empresa},
                       {QStringLiteral("ov"), row[3]}};

    // Counts by order and product, not by item, so boxes of the same product under another item of
    // the order are included.
    const double saidaProduto =
        sumOf(c,
              QStringLiteral("SELECT SUM(QUANTIDADE) FROM QELTA_PCP.LOTE_ENTRADA "
                             "WHERE ID_TABELA_PCP = :op AND SEQUENCIAL_PRODUTO = :produto"),
              p);
    // Other products of the group, each in the unit of its own item's factor.
    const double saidaGrupo = round2(
        sumOf(
            c,
            QStringLiteral(
                "SELECT SUM(CASE WHEN COALESCE(I2.FATOR_RASTREABILIDADE_DESOSSA, 1) = 0 THEN L.QUANTIDADE "
                "ELSE L.QUANTIDADE * 1.0 / COALESCE(I2.FATOR_RASTREABILIDADE_DESOSSA, 1) END) "
                "FROM QELTA_PCP.LOTE_ENTRADA L "
                "JOIN QELTA_VEN.PRODUTO P2 ON P2.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                "JOIN QELTA_PCP.ITEM_TABELA_PCP I2 ON I2.ID_TABELA_PCP = L.ID_TABELA_PCP "
                "AND I2.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                "AND I2.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP "
                "WHERE L.ID_TABELA_PCP = :op AND P2.ID_GRUPO = :grupo AND L.SEQUENCIAL_PRODUTO <> :produto"),
            p) *
        fator);
    // The composition table is followed in both directions. First come products whose group is
    // listed for this product: only the one with the most pieces counts, so 12 and 8 pieces give
    // 12. Then come products that list this product's group, whose pieces are summed. With 5 of
    // those the total is 17.
    const double saidaComposicao =
        sumOf(c,
              QStringLiteral(
                  "SELECT MAX(S.PECAS) FROM (SELECT L.SEQUENCIAL_PRODUTO, SUM(L.QUANTIDADE) AS PECAS "
                  "FROM QELTA_PCP.LOTE_ENTRADA L "
                  "JOIN QELTA_VEN.PRODUTO P2 ON P2.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                  "JOIN QELTA_PCP.FAMILIA_COMPOSICAO_PRODUTO F ON F.ID_GRUPO = P2.ID_GRUPO "
                  "WHERE L.ID_TABELA_PCP = :op AND F.SEQUENCIAL_PRODUTO = :produto "
                  "GROUP BY L.SEQUENCIAL_PRODUTO) S"),
              p) +
        sumOf(
            c,
            QStringLiteral(
                "SELECT SUM(L.QUANTIDADE) FROM QELTA_PCP.LOTE_ENTRADA L "
                "JOIN QELTA_PCP.FAMILIA_COMPOSICAO_PRODUTO F ON F.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                "WHERE L.ID_TABELA_PCP = :op AND F.ID_GRUPO = :grupo"),
            p);

    // Heads entered: boning weighings of the order's raw material (one count per raw-material
    // row of the group that matches, and one per weighing of other products) ...
    const QString pesagens =
        QStringLiteral("FROM QELTA_PEC.PESAGEM_DESOSSA D "
                       "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_ORDEM_PRODUCAO = D.ID_ORDEM_PRODUCAO "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = O.ID_TABELA_PCP "
                       "JOIN QELTA_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO AND "
                       "LP.TIPO_PROCESSO = 'D' ");
    // The two counts split the weighings by whether their product is a raw material of the group,
    // so a weighing falls into one or the other. The shared text ends inside a join condition,
    // which is why each query continues with a JOIN or a WHERE.
    double cabecas =
        sumOf(c,
              QStringLiteral("SELECT COUNT(*) ") + pesagens +
                  QStringLiteral(
                      "JOIN QELTA_PCP.GRUPO_MATERIA_PRIMA G ON G.SEQUENCIAL_PRODUTO = D.SEQUENCIAL_PRODUTO "
                      "AND G.ID_GRUPO = :grupo WHERE O.ID_TABELA_PCP = :op"),
              p) +
        sumOf(
            c,
            QStringLiteral("SELECT COUNT(*) ") + pesagens +
                QStringLiteral("WHERE O.ID_TABELA_PCP = :op AND NOT EXISTS (SELECT 1 FROM "
                               "QELTA_PCP.GRUPO_MATERIA_PRIMA G "
                               "WHERE G.SEQUENCIAL_PRODUTO = D.SEQUENCIAL_PRODUTO AND G.ID_GRUPO = :grupo)"),
            p);
    // ... and, on an offal line, the carcasses slaughtered on the order's day for its company.
    if (linhaMiudos) {
        // Ends inside the WHERE clause, so both branches below have to continue it with AND.
        const QString carcacas = QStringLiteral(
            "SELECT COUNT(*) FROM QELTA_PEC.CARCACA_PESAGEM C "
            "JOIN QELTA_PEC.REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = C.ID_REGISTRO_ABATE "
            "JOIN QELTA_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
            "JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO "
            "WHERE OC.DATA_ABATE = :data AND OC.CODIGO_EMPRESA = :empresa ");
        // With a sales order, its slaughter destination selects the carcasses by classification:
        // model 'N' accepts 'EX' and 'NR', models 'S' and 'B' accept 'EX' alone. EXISTS keeps the
        // count at one per carcass, which a join could multiply.
        if (temOrdemVenda) {
            cabecas += sumOf(
                c,
                carcacas + QStringLiteral(
                               "AND EXISTS (SELECT 1 FROM QELTA_VEN.ORDEM_VENDA OV "
                               "JOIN QELTA_PEC.DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
                               "WHERE OV.ID_ORDEM_VENDA = :ov AND ((DA.MODELO_RASTREABILIDADE = 'N' "
                               "AND C.RESULTADO_CLASSIFICACAO IN ('EX', 'NR')) OR (DA.MODELO_RASTREABILIDADE "
                               "IN ('S', 'B') "
                               "AND C.RESULTADO_CLASSIFICACAO = 'EX')))"),
                p);
        } else {
            // One count per carcass, provided the plant has a home-market boning destination.
            cabecas +=
                sumOf(c,
                      carcacas + QStringLiteral("AND EXISTS (SELECT 1 FROM QELTA_PEC.DESTINO_ABATE DA "
                                                "WHERE DA.MERCADO_INTERNO = 1 AND DA.TIPO_DESTINO = 'D')"),
                      p);
        }
    }
    // The result can be fractional or negative: 10 heads at a factor of 2, less 12 and 5.5 pieces
    // out, leave 2.5. Rounding comes last so that the comparison with whole pieces is not upset by
    // binary noise.
    return round2(cabecas * fator - (saidaProduto + saidaGrupo + saidaComposicao));
}

// The order of the checks is part of the behaviour, since it decides which message the operator
// gets. Nothing here sets valida back to true, so a new check must test it first or a refused box
// could produce a second message.
ResultadoValidacao ValidaTesteira(db::Connection& c, const TEtiqueta& etq, const MensagemOperador& mensagem) {
    ResultadoValidacao r;
    auto recusa = [&](const QString& texto, int fonte) {
        r.valida = false;
        mensagem(texto, fonte, true);
    };
    // The server's clock, read once, with the order and the lot in the same round trip; when that
    // read fails each is asked on its own below, as the checks have it.
    QDateTime agora;
    // Empty means the combined read failed and the question is still open, which is different from
    // false, where the row is known to be absent.
    std::optional<bool> ordemLida, loteLido;
    try {
        // Counting makes the absence of a row an ordinary 0, so one query can answer for the order
        // and the lot without either hiding the other.
        const db::ResultSet rs = c.execute(
            QStringLiteral("SELECT ") + c.dialect().serverNow() +
                QStringLiteral(
                    " AS AGORA, (SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op) AS OP, "
                    "(SELECT COUNT(*) FROM QELTA_PCP.PARAMETRO_LOTE WHERE NUMERO_LOTE = :lote) AS LOTE"),
            {{QStringLiteral("op"), etq.idTabelaPcp}, {QStringLiteral("lote"), etq.numeroLote}});
        agora = rs.rows[0][0].toDateTime();
        ordemLida = num(rs.rows[0][1]) > 0;
        loteLido = num(rs.rows[0][2]) > 0;
    } catch (const std::exception&) {
        // This read is not guarded: without the server's time the expiry cannot be judged, so a
        // second failure goes to the caller as an exception.
        agora = c.execute(QStringLiteral("SELECT ") + c.dialect().serverNow()).scalar().toDateTime();
    }

    // Pieces against the raw material traced into the order.
    if (etq.validaPcPrdRastreabilidade) {
        try {
            const double restante = pecasRestantesItem(c, etq.idItemTabelaPcp, etq.codigoProduto);
            // A box that uses up the balance exactly still passes: with 12 pieces remaining, 12
            // are accepted and 13 refused.
            if (restante < etq.qtdPC)
                recusa(QStringLiteral(
                           "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (") +
                           QString::number(etq.qtdPC) +
                           QStringLiteral(") ultrapassou a quantidade restante possível(") + geral(restante) +
                           QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!"),
                       18);
        } catch (const std::exception&) {
            r.valida = false; // refused without a message
        }
    }

    // A line with process "T" skips the checks on order, lot, product, pieces, weight and item in
    // the other branch. It is held only to the factory code, and then joins the checks common to
    // all lines further down.
    if (r.valida && etq.origemProcessoLinha == QLatin1String("T")) {
        if (etq.imprimeCodigoFabricaCodBar && etq.codigoFabricaCodBar.isEmpty())
            recusa(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de "
                                  "Produção! Linha código => ") +
                       geral(etq.idLinhaProducao),
                   20);
    } else if (r.valida) {
        bool ordemExiste = ordemLida.value_or(false);
        // Runs only after the combined read failed. A second failure is swallowed and leaves
        // ordemExiste false, so an order that cannot be confirmed is refused with the same message
        // as a missing one.
        if (!ordemLida) {
            try {
                ordemExiste = c.execute(QStringLiteral("SELECT ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP "
                                                       "WHERE ID_TABELA_PCP = :op"),
                                        {{QStringLiteral("op"), etq.idTabelaPcp}})
                                  .scalar()
                                  .isValid();
            } catch (const std::exception&) {
            }
        }
        if (!ordemExiste)
            recusa(QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24);
        // Unlike the order's query, this one lets a database failure reach the caller.
        if (r.valida && !loteLido)
            loteLido = c.execute(QStringLiteral("SELECT ID_PARAMETRO_LOTE FROM QELTA_PCP.PARAMETRO_LOTE "
                                                "WHERE NUMERO_LOTE = :lote"),
                                 {{QStringLiteral("lote"), etq.numeroLote}})
                           .scalar()
                           .isValid();
        // The optional holds a value whenever it is read here: valida is tested first, and while
        // it is true the statement above has filled any gap left by the combined read.
        if (r.valida && !*loteLido)
            recusa(QStringLiteral("Informe o Lote!"), 35);
        if (r.valida && etq.codigoProduto.trimmed().isEmpty())
            recusa(QStringLiteral("Informe o Produto!"), 35);
        if (r.valida && etq.qtdPC == 0)
            recusa(QStringLiteral("Informe a Quantidade de Peças!"), 35);
        // A tare of zero is accepted; only a negative one is refused.
        if (r.valida && etq.validaTara && etq.tara < 0)
            recusa(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
        if (r.valida && etq.validaPeso && etq.pesoLiquido == 0)
            recusa(QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30);
        // The minimum itself is enough: with a minimum of 10, a box of 10 pieces passes and one of
        // 9 is refused. The maximum below is inclusive in the same way.
        if (r.valida && etq.validaQtdMinima && etq.qtdPC < etq.qtdPcMinima)
            recusa(QStringLiteral(
                       "Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: ") +
                       QString::number(etq.qtdPcMinima) + QStringLiteral(" )"),
                   20);
        if (r.valida && etq.validaQtdMaxima && etq.qtdPC > etq.qtdPcMaxima)
            recusa(QStringLiteral(
                       "Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                       QString::number(etq.qtdPcMaxima) + QStringLiteral(" )"),
                   20);
        // Shared by the two item queries below; the order's id is needed only by the second.
        const db::Params item{{QStringLiteral("item"), etq.idItemTabelaPcp},
                              {QStringLiteral("codigo"), etq.codigoProduto},
                              {QStringLiteral("op"), etq.idTabelaPcp}};
        if (r.valida) {
            try {
                const db::ResultSet rs = c.execute(
                    QStringLiteral(
                        "SELECT I.SITUACAO, I.QUANTIDADE_PRODUZIDA FROM QELTA_PCP.ITEM_TABELA_PCP I "
                        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                        "WHERE I.ID_ITEM_TABELA_PCP = :item AND P.CODIGO_PRODUTO = :codigo"),
                    item);
                // An item that is not found passes this step. For one that is found, a pause or a
                // conclusion is reported before any quantity entered by hand, because the tests
                // are chained.
                if (!rs.empty()) {
                    const QString situacao = rs.rows[0][0].toString();
                    if (situacao == QLatin1String("P"))
                        recusa(QStringLiteral("Item em Pausa!"), 35);
                    else if (situacao == QLatin1String("C"))
                        recusa(QStringLiteral("Item já concluído!"), 35);
                    else if (num(rs.rows[0][1]) > 0)
                        recusa(QStringLiteral(
                                   "Operação não permitida! Já existe lançamento de produção manual para "
                                   "este produto ") +
                                   etq.codigoProduto + QStringLiteral(" e OP ") + geral(etq.idTabelaPcp) +
                                   QStringLiteral(" !"),
                               18);
                }
            } catch (const db::DbError& e) {
                // Only database errors become a message, in the server's own words; another
                // exception leaves the function.
                recusa(e.serverMessage(), 12);
            }
        }
        // A generic order's item is closed by the box that reaches its quantity (the box passes);
        // the closing is written with the box, in its transaction.
        if (r.valida && etq.OrdemProducaoGenerica) {
            // This block never refuses the box. A failure is swallowed, and the item then simply
            // stays open.
            try {
                const db::ResultSet rs = c.execute(
                    QStringLiteral(
                        "SELECT COUNT(L.ID_LOTE_ENTRADA), SUM(L.PESO), I.SITUACAO, "
                        "I.QUANTIDADE_PRODUZIR + I.QUANTIDADE_PRODUZIR * COALESCE(I.TOLERANCIA, 0) / 100 "
                        "FROM QELTA_PCP.LOTE_ENTRADA L "
                        "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP "
                        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                        "WHERE L.ID_TABELA_PCP = :op AND L.ID_ITEM_TABELA_PCP = :item "
                        "AND P.CODIGO_PRODUTO = :codigo "
                        "GROUP BY I.SITUACAO, I.QUANTIDADE_PRODUZIR, I.TOLERANCIA"),
                    item);
                // Only an item in state 'A' can be closed here; in another state the flag is left
                // as it was.
                if (!rs.empty() && rs.rows[0][2].toString() == QLatin1String("A")) {
                    // Products with unit 'U' are measured in boxes, where this one adds 1; others
                    // are measured by weight, where it adds its net weight. The box being checked
                    // is not stored yet, so it has to be added by hand.
                    const double produzido = etq.unidadeMedidaProduto == QLatin1String("U")
                                                 ? num(rs.rows[0][0]) + 1
                                                 : num(rs.rows[0][1]) + etq.pesoLiquido;
                    // The limit includes the tolerance as a percentage: 1000 with a tolerance of 5
                    // gives 1050. With 1040 already produced, a box of 12 brings the total to
                    // 1052, which is past the limit and closes the item.
                    r.encerraItem = num(rs.rows[0][3]) < produzido;
                }
            } catch (const std::exception&) {
            }
        }
        // Both limits belong to the allowed range, so a box that weighs exactly the minimum or the
        // maximum passes.
        if (r.valida && etq.validaPesoMinimoMaximo &&
            (etq.pesoLiquido < etq.pesoMinimo || etq.pesoLiquido > etq.pesoMaximo))
            recusa(QStringLiteral("Peso inválido!\rDeve estar entre ") +
                       text::formatFloatStation(QStringLiteral("0.000 Kg"), etq.pesoMinimo) +
                       QStringLiteral(" e ") +
                       text::formatFloatStation(QStringLiteral("0.000 Kg"), etq.pesoMaximo),
                   23);
    }

    // Every line.
    // Both as plant wall-clock times: an expiry given in the process's local time is compared by
    // its date and hour, never shifted by the process's time zone.
    const QDateTime validade =
        etq.dataValidade.isValid() ? db::naive(etq.dataValidade) : db::naive(QDate(1899, 12, 30));
    // The time of day counts: an expiry of today at 00:00 is refused at 08:00, and one equal to
    // the current instant passes. A job without an expiry date carries the year 1899 here and is
    // therefore refused, with that date in the message.
    if (r.valida && validade < db::naive(agora))
        recusa(QStringLiteral("Data de Validade(") + dataCurta(etq.dataValidade) +
                   QStringLiteral(") inválida!!"),
               20);
    // Both yield checks below need the job's flag and a line with process "D"; on other lines they
    // are skipped.
    const bool rendimento = etq.utilizaRendimento && etq.origemProcessoLinha == QLatin1String("D");
    if (r.valida && rendimento) {
        try {
            // A failure of the server routine skips this check instead of refusing the box, and
            // the remaining checks go on.
            const QString situacao =
                server::call(c,
                             QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"),
                             {etq.idTabelaPcp})
                    .toString()
                    .left(30);
            // The match is exact, including the capital letter, so any other state or an empty
            // answer refuses the box.
            if (situacao != QLatin1String("Iniciada"))
                recusa(QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
        } catch (const std::exception&) {
        }
    }
    if (r.valida && rendimento && etq.producao == 1) {
        try {
            // The joins run from the product through its group and family to the family's raw
            // materials and back to the products made of them. A missing link anywhere gives 0.
            // Multiple matches can inflate the count, so only zero or not zero carries meaning. As
            // above, a failed query lets the box through.
            const double alcancados =
                num(c.execute(QStringLiteral(
                                  "SELECT COUNT(*) FROM QELTA_VEN.PRODUTO P "
                                  "JOIN QELTA_PCP.GRUPO G ON G.ID_GRUPO = P.ID_GRUPO "
                                  "JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = G.ID_FAMILIA "
                                  "JOIN QELTA_PCP.FAMILIA_MATERIA_PRIMA FM ON FM.ID_FAMILIA = F.ID_FAMILIA "
                                  "JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = FM.CODIGO_MATERIAL "
                                  "JOIN QELTA_VEN.PRODUTO P2 ON P2.CODIGO_MATERIAL = M.CODIGO_MATERIAL "
                                  "WHERE P.CODIGO_PRODUTO = :codigo"),
                              {{QStringLiteral("codigo"), etq.codigoProduto}})
                        .scalar());
            if (alcancados == 0)
                recusa(QStringLiteral("Rendimento ativado!!!\rProduto ") + etq.codigoProduto.trimmed() +
                           QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") +
                           QStringLiteral("\r") + QStringLiteral("Processo abortado!"),
                       25);
        } catch (const std::exception&) {
        }
    }
    // Applies only to a box tied to a traced receipt; a null origin skips the balance.
    if (r.valida && db::normalized(etq.idRastreioOrigem).isValid()) {
        TRastreioOrigem saldo;
        try {
            saldo = saldoRastreioOrigem(c, etq.idRastreioOrigem);
        } catch (const std::exception&) {
            // The one failure that also ends the run: it returns at once without a message, so the
            // caller has to look at encerraExecucao to tell it from an ordinary refusal.
            r.valida = false;
            r.encerraExecucao = true;
            return r;
        }
        // The balance is a weight, so it binds only products measured in kilograms, whatever the
        // case of the unit's text. With 800 received and 680 produced, a box of 120 passes and one
        // of 120.5 is refused.
        if (etq.pesoLiquido > saldo.saldoProduzir && saldo.unidadeMedida.toUpper() == QLatin1String("KG"))
            recusa(QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
                       text::formatFloatStation(QStringLiteral("#####0.00"), saldo.pesoRecepcionado) +
                       QStringLiteral(" Kg, Quantidade Produzida ") +
                       text::formatFloatStation(QStringLiteral("#####0.00"), saldo.pesoProduzido) +
                       QStringLiteral(" Kg. Ordem de Recebimento ") + geral(saldo.idOrdemRecebimento) +
                       QStringLiteral(" de ") + dataCurta(saldo.dataRecebimento) +
                       QStringLiteral(" ID. Rastreio: ") + geral(etq.idRastreioOrigem),
                   18);
    }
    // The closing flag may have been set before a later check refused the box, so encerraItem
    // means something only while valida is true.
    return r;
}

} // namespace qelta::labels
