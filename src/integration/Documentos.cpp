/*
 * Builds the JSON documents for a production order and for a product reclassification from the
 * database, posts them to the webhook API, and turns integration and database failures into a text
 * for the caller. A post opens one TConexao, asks whether the resource is configured, builds the
 * document and hands it to posta. The order document is put together section by section: raw
 * material is summed first into maps keyed by code, warehouse, process and type, and those maps
 * are read again at the end for the consolidated consumption. Database values are matched to
 * members by column position, so a SELECT list and the code that reads it must change together.
 */
#include "integration/Documentos.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace qelta::integration {

namespace {

// The document decides which of these a member is, whatever type the database column has: a
// product code is sent as a number in the order and as text in the reclassification.
enum class Tipo { Numero, Texto, DataHora, Data };

// A value by the documents' rules: numbers as JSON numbers (whole numbers without a fraction),
// texts as strings, date-times "yyyy-mm-dd hh:nn:ss", dates "YYYY-MM-DD"; an empty date is null,
// an empty number null or 0 as the document wants.
Json valor(const QVariant& v, Tipo tipo, bool numeroNuloZero) {
    // Nulls are settled before any conversion, because Qt would turn a null into 0 or an empty
    // text and the receiver could not tell it from a real value. The order document passes false
    // and sends null for a missing number; the reclassification passes true for its warehouses,
    // quantities and weights and sends 0.
    if (!v.isValid() || v.isNull()) {
        if (tipo == Tipo::Numero && numeroNuloZero)
            return 0;
        return nullptr;
    }
    switch (tipo) {
    case Tipo::Numero: {
        bool ok = false;
        double d =
            v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
        // A text that does not parse as a number, such as "A12", is sent as that text instead of
        // as 0, so an alphanumeric code survives in a numeric member. Infinities and NaN also
        // leave here, since JSON has no number for them.
        if (!ok || !std::isfinite(d))
            return v.toString().toStdString();
        // Sums of binary fractions carry noise in their last digits (0.1 + 0.2): what the plant
        // typed has no more than a few decimals.
        if (std::fabs(d) < 1e9)
            d = std::round(d * 1e9) / 1e9;
        // After the rounding, 12.0 goes out as 12 and 12.5 stays a fraction. The limit is 2 to the
        // 53rd power: below it a whole double is exact and fits a long long, while a much larger
        // one could overflow the cast, so it stays a double.
        if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return static_cast<long long>(d);
        return d;
    }
    case Tipo::DataHora:
        // In Qt formats MM is the month and mm the minutes, and HH gives the 24-hour clock;
        // changing the case of a letter changes the value sent.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    case Tipo::Data:
        return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    case Tipo::Texto:
        break;
    }
    if (v.typeId() == QMetaType::Double) {
        // A code kept as a number by the database is still a code: its digits, as text.
        const double d = v.toDouble();
        // 7001.0 becomes "7001". A value with a fraction, such as 12.5, skips this branch and
        // takes the general text conversion below.
        if (d == std::floor(d))
            return QString::number(static_cast<long long>(d)).toStdString();
    }
    return v.toString().toStdString();
}

// Pairs a JSON member name with its type. The position in the list, not the name, selects the
// column.
struct Membro {
    const char* nome;
    Tipo tipo;
};

// The row as an object: one member per column, in column order.
Json objeto(const db::ResultSet& rs, int linha, std::initializer_list<Membro> membros, bool numeroNuloZero) {
    // The list may be shorter than the row: the order header selects ten columns and names seven
    // members, leaving the last three for the code alone. With more members than columns,
    // QVector::value would give an invalid QVariant, which valor writes as null or 0 instead of
    // failing.
    Json o = Json::object();
    int i = 0;
    for (const Membro& m : membros)
        o[m.nome] = valor(rs.rows.at(linha).value(i++), m.tipo, numeroNuloZero);
    return o;
}

// One named binding serves a statement that uses :id more than once, as the quartered carcass
// query does.
db::Params id(double idTabelaPcp) {
    return {{QStringLiteral("id"), idTabelaPcp}};
}

// Sums of rows gathered from several sources, per (code, warehouse, process[, type]), ordered by
// those keys.
struct Soma {
    std::optional<double> quantidade; // empty: no source gave one
    std::optional<double> peso;
};

// Codes in numeric order (900 before 7001); a code that is not a number after the numbers, as
// text.
bool codigoMenor(const QString& a, const QString& b) {
    // With 900 and 7001 both parse, so 900 comes first, although as text "7001" would. With 900
    // and "A1" just one parses and the number wins, whichever side it is on. An empty code, which
    // stands for a null, does not parse and so falls after the numbers.
    bool na = false, nb = false;
    const double da = a.toDouble(&na), dbl = b.toDouble(&nb);
    if (na && nb)
        return da < dbl;
    if (na != nb)
        return na;
    return a < b;
}
// The type takes no part in this order. Raw material rows all have type "M", and the consolidated
// list compares the types itself before calling this. Rows that tie here keep the order of the
// map, because the callers use a stable sort.
bool chaveMenor(const std::tuple<QString, QString, QString, QString>& a,
                const std::tuple<QString, QString, QString, QString>& b) {
    if (std::get<0>(a) != std::get<0>(b))
        return codigoMenor(std::get<0>(a), std::get<0>(b));
    if (std::get<1>(a) != std::get<1>(b))
        return codigoMenor(std::get<1>(a), std::get<1>(b));
    return codigoMenor(std::get<2>(a), std::get<2>(b));
}
using Chave = std::tuple<QString, QString, QString, QString>; // code, warehouse, process, type
// A null becomes an empty key part, so rows without a process or warehouse still meet under one
// key.
QString chaveTexto(const QVariant& v) {
    return v.isNull() ? QString() : db::valueText(v);
}

// Adds one source row to the sum of its key and keeps the key's original values beside it. The two
// maps share their keys: somas holds the totals, valores the untouched QVariants that objetoSoma
// later writes, so a null warehouse is sent as null and not as the empty text of the key.
void acumula(std::map<Chave, Soma>& somas, std::map<Chave, QVector<QVariant>>& valores,
             const QVariant& codigo, const QVariant& quantidade, const QVariant& peso,
             const QVariant& almoxarifado, const QVariant& processo, const QVariant& tipo) {
    const Chave k{chaveTexto(codigo), chaveTexto(almoxarifado), chaveTexto(processo), chaveTexto(tipo)};
    Soma& s = somas[k];
    // A null adds nothing and does not start a sum: 10, null and 5 give 15, while nulls alone
    // leave the optional empty and the member is sent as null. Starting from 0 would claim a
    // measured zero.
    if (!quantidade.isNull())
        s.quantidade = s.quantidade.value_or(0) + quantidade.toDouble();
    if (!peso.isNull())
        s.peso = s.peso.value_or(0) + peso.toDouble();
    // The order here is code, warehouse, process, type, the same as in Chave; objetoSoma reads
    // these positions.
    valores[k] = {codigo, almoxarifado, processo, tipo};
}

// The raw material of an order: weighings, slaughter lots, quartered carcasses, invoices of
// external processing, summed per code, warehouse and process.
std::map<Chave, Soma> materiaPrima(db::Connection& c, const db::ResultSet& cabeca,
                                   std::map<Chave, QVector<QVariant>>& valores) {
    const double idOp = cabeca.value(0, QStringLiteral("NUMERO_OP")).toDouble();
    // Two different letters steer the choice of sources: TIPO_LINHA is the untranslated process
    // type of the line, and ORIGEM_OP is the origin stored on the order itself. The translated
    // ORIGEM column of the header is for the document and must not be tested here.
    const QString linha = cabeca.value(0, QStringLiteral("TIPO_LINHA")).toString();
    const QString operacao = cabeca.value(0, QStringLiteral("OPERACAO")).toString();
    const QString origem = cabeca.value(0, QStringLiteral("ORIGEM_OP")).toString();
    std::map<Chave, Soma> somas;
    // Every query passed to junta must give code, quantity, weight, warehouse and process in its
    // first five columns, with NULL where a source has no such value. Rows of different queries
    // with the same code, warehouse and process are added together.
    const auto junta = [&](const db::ResultSet& rs) {
        for (int r = 0; r < rs.rows.size(); ++r)
            acumula(somas, valores, rs.rows[r][0], rs.rows[r][1], rs.rows[r][2], rs.rows[r][3], rs.rows[r][4],
                    QStringLiteral("M"));
    };
    // The quantity is the number of weighings and the weight their sum. The warehouse comes from
    // the entry lots of the weighings, and from the product when none of them has one. The left
    // joins keep weighings that have no lot or no process on the line.
    const QString pesagens = QStringLiteral(
        "SELECT P.CODIGO_MATERIAL, COUNT(*), SUM(PD.PESO), "
        "COALESCE(MAX(LE.CODIGO_ALMOXARIFADO), MAX(P.CODIGO_ALMOXARIFADO)), MAX(LPP.SEQUENCIA) "
        "FROM QELTA_PEC.PESAGEM_DESOSSA PD "
        "JOIN QELTA_PCP.ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO "
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = OP.ID_TABELA_PCP "
        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = OP.SEQUENCIAL_PRODUTO "
        "LEFT JOIN QELTA_PCP.LOTE_ENTRADA LE ON LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA "
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LPP ON LPP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
        "AND LPP.ID_PROCESSO = OP.ID_PROCESSO "
        "WHERE OP.ID_TABELA_PCP = :id AND PD.PESO > 0 "
        "GROUP BY P.CODIGO_MATERIAL, OP.ID_PROCESSO, T.ID_LINHA_PRODUCAO");
    // Lines of a type other than "M" take the weighings. On an "M" line the operation decides: "P"
    // with origin "M" takes the slaughter lots, "R" takes the weighings, and any other case adds
    // nothing here and goes straight to the quartered carcasses, which are read for all lines.
    if (linha != QLatin1String("M")) {
        junta(c.execute(pesagens, id(idOp)));
    } else if (operacao == QLatin1String("P") && origem == QLatin1String("M")) {
        // The scheduled day is searched as a half-open range, from midnight up to but not
        // including the next midnight, so a lot dated 23:59 counts and one at 00:00 of the
        // following day does not.
        const QDate dia = cabeca.value(0, QStringLiteral("DATA_PROGRAMACAO")).toDateTime().date();
        // The grouping is finer than the key, by purchase order and species, so several rows may
        // carry the same code; junta merges them. The weight is NULL, which leaves the weight of
        // these sums empty unless another source supplies one.
        junta(c.execute(
            QStringLiteral(
                "SELECT E.CODIGO_MATERIAL_RECEBIMENTO, SUM(C.QUANTIDADE), NULL, MAX(P.CODIGO_ALMOXARIFADO), "
                "NULL "
                "FROM QELTA_PEC.LOTE_ABATE LA "
                "JOIN QELTA_PCP.TABELA_PCP T ON T.CODIGO_EMPRESA = LA.CODIGO_EMPRESA "
                "JOIN QELTA_PEC.ITEM_ORDEM_COMPRA_GADO IC ON IC.ID_ORDEM_COMPRA_GADO = "
                "LA.ID_ORDEM_COMPRA_GADO "
                "JOIN QELTA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = IC.ID_ESPECIE_GADO "
                "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = E.SEQUENCIAL_PRODUTO "
                "JOIN QELTA_PEC.LOTE_ABATE_CURRAL C ON C.ID_LOTE_ABATE = LA.ID_LOTE_ABATE "
                "WHERE T.ID_TABELA_PCP = :id AND LA.DATA >= :inicio AND LA.DATA < :fim "
                "AND EXISTS (SELECT 1 FROM QELTA_PCP.FAMILIA_MATERIA_PRIMA F "
                "WHERE F.SEQUENCIAL_PRODUTO = E.SEQUENCIAL_PRODUTO) "
                "GROUP BY LA.ID_ORDEM_COMPRA_GADO, E.ID_ESPECIE_GADO, E.CODIGO_MATERIAL_RECEBIMENTO"),
            {{QStringLiteral("id"), idOp},
             {QStringLiteral("inicio"), db::naive(QDateTime(dia, QTime(0, 0)))},
             {QStringLiteral("fim"), db::naive(QDateTime(dia.addDays(1), QTime(0, 0)))}}));
    } else if (operacao == QLatin1String("R")) {
        // The carcass query after this takes the lowest species id of the purchase order. Joining
        // its items directly would repeat a carcass for each item and inflate both count and
        // weight.
        junta(c.execute(pesagens, id(idOp)));
    }
    // Carcasses quartered for the order or for its boxes.
    junta(c.execute(
        QStringLiteral(
            "SELECT P.CODIGO_MATERIAL, COUNT(*), SUM(COALESCE(CP.PESO1, 0) + COALESCE(CP.PESO2, 0)), "
            "MAX(CP.CODIGO_ALMOXARIFADO), NULL "
            "FROM QELTA_PCP.QUARTEIO Q "
            "JOIN QELTA_PEC.CARCACA_PESAGEM CP ON CP.ID_CARCACA_PESAGEM = Q.ID_CARCACA_PESAGEM "
            "JOIN QELTA_PEC.REGISTRO_ABATE RA ON RA.ID_REGISTRO_ABATE = CP.ID_REGISTRO_ABATE "
            "JOIN QELTA_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = RA.ID_LOTE_ABATE "
            "JOIN QELTA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = (SELECT MIN(IC.ID_ESPECIE_GADO) "
            "FROM QELTA_PEC.ITEM_ORDEM_COMPRA_GADO IC WHERE IC.ID_ORDEM_COMPRA_GADO = "
            "LA.ID_ORDEM_COMPRA_GADO) "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = E.SEQUENCIAL_PRODUTO "
            "WHERE COALESCE(Q.ESTORNADO, 0) = 0 AND (Q.ID_TABELA_PCP = :id OR Q.ID_LOTE_ENTRADA IN "
            "(SELECT LE.ID_LOTE_ENTRADA FROM QELTA_PCP.LOTE_ENTRADA LE WHERE LE.ID_TABELA_PCP = :id)) "
            "GROUP BY P.CODIGO_MATERIAL, CP.CODIGO_ALMOXARIFADO"),
        id(idOp)));
    // For these lines the number of invoice items is sent as the quantity and the invoiced
    // quantity goes into the weight column.
    if (linha == QLatin1String("B"))
        junta(c.execute(
            QStringLiteral("SELECT I.CODIGO_MATERIAL, COUNT(*), SUM(I.QUANTIDADE), "
                           "MAX(M.CODIGO_ALMOXARIFADO), NULL "
                           "FROM QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO R "
                           "JOIN QELTA_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_NOTA_SAIDA = R.SEQUENCIAL_NOTA_SAIDA "
                           "JOIN QELTA_NFE.ITEM_NOTA I ON I.SEQUENCIAL_NOTA_SAIDA = N.SEQUENCIAL_NOTA_SAIDA "
                           "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL "
                           "WHERE R.ID_TABELA_PCP = :id GROUP BY I.CODIGO_MATERIAL"),
            id(idOp)));
    return somas;
}

// A summed row: {"codigo", "quantidade", "peso", "almoxarifado", "tipo", "id_processo"}.
Json objetoSoma(const QVector<QVariant>& v, const Soma& s) {
    // Expects v in the order that acumula stores: code, warehouse, process, type. The sums pass
    // through valor as well, so 0.1 + 0.2 goes out as 0.3 and a whole total without a fraction.
    Json o = Json::object();
    o["codigo"] = valor(v[0], Tipo::Numero, false);
    o["quantidade"] = s.quantidade ? valor(*s.quantidade, Tipo::Numero, false) : Json(nullptr);
    o["peso"] = s.peso ? valor(*s.peso, Tipo::Numero, false) : Json(nullptr);
    o["almoxarifado"] = valor(v[1], Tipo::Numero, false);
    o["tipo"] = valor(v[3], Tipo::Texto, false);
    o["id_processo"] = valor(v[2], Tipo::Numero, false);
    return o;
}

} // namespace

QByteArray texto(const Json& documento) {
    return QByteArray::fromStdString(documento.dump());
}

Json documentoOrdemProducao(db::Connection& c, double idTabelaPcp, QChar operacao) {
    // The COALESCE calls keep orders whose operation or process type is null, since NULL <> 'C' is
    // not true in SQL and would drop them. Orders with operation 'C' are left out here; the "OP"
    // form of documentoReclassificacao is the one that requires it.
    const db::ResultSet cabeca = c.execute(
        QStringLiteral(
            "SELECT T.CODIGO_EMPRESA, T.ID_LINHA_PRODUCAO, T.ID_TABELA_PCP AS NUMERO_OP, T.DATA_PROGRAMACAO, "
            "T.DATA_ENCERRAMENTO, CASE L.TIPO_PROCESSO WHEN 'M' THEN 'A' WHEN 'T' THEN 'Q' "
            "ELSE L.TIPO_PROCESSO END AS ORIGEM, T.OPERACAO, L.TIPO_PROCESSO AS TIPO_LINHA, "
            "T.ORIGEM AS ORIGEM_OP, T.ID_FAMILIA "
            "FROM QELTA_PCP.TABELA_PCP T "
            "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
            "WHERE T.ID_TABELA_PCP = :id AND COALESCE(T.OPERACAO, ' ') <> 'C' "
            "AND COALESCE(L.TIPO_PROCESSO, ' ') <> 'E'"),
        id(idTabelaPcp));
    // An order that exists but was excluded by the operation or process type filter also ends
    // here, with the same message as an unknown id.
    if (cabeca.empty())
        throw FalhaIntegracao(
            QStringLiteral("Não foi localizado a Ordem de Produção %1").arg(db::valueText(idTabelaPcp)));
    const QString linha = cabeca.value(0, QStringLiteral("TIPO_LINHA")).toString();

    // These seven members match the first seven columns in order, so data_producao takes
    // DATA_ENCERRAMENTO. A column inserted among them would shift all the members after it.
    Json dados = objeto(cabeca, 0,
                        {{"codigo_empresa", Tipo::Numero},
                         {"id_linha_producao", Tipo::Numero},
                         {"numero_op", Tipo::Numero},
                         {"data_programacao", Tipo::Data},
                         {"data_producao", Tipo::DataHora},
                         {"origem", Tipo::Texto},
                         {"operacao", Tipo::Texto}},
                        false);

    // Raw material.
    std::map<Chave, QVector<QVariant>> valoresMp;
    // mp and valoresMp stay in use until the consolidated consumption, which counts the raw
    // material from them without querying again.
    const std::map<Chave, Soma> mp = materiaPrima(c, cabeca, valoresMp);
    // The map orders its keys as text, with "7001" before "900", so the rows are copied out and
    // sorted again by numeric code.
    std::vector<std::pair<Chave, Soma>> ordenada(mp.begin(), mp.end());
    std::stable_sort(ordenada.begin(), ordenada.end(),
                     [](const auto& a, const auto& b) { return chaveMenor(a.first, b.first); });
    Json materia = Json::array();
    for (const auto& [k, s] : ordenada)
        materia.push_back(objetoSoma(valoresMp[k], s));
    // A section without rows is left out of the document instead of being sent as an empty array;
    // the other sections of dados follow the same rule.
    if (!materia.empty())
        dados["materia_prima"] = materia;

    // Inputs requisitioned for the order.
    const db::ResultSet requisicoes = c.execute(
        QStringLiteral("SELECT I.CODIGO_MATERIAL, SUM(I.QUANTIDADE_RETIRADA), I.CODIGO_ALMOXARIFADO "
                       "FROM QELTA_MAT.REQUISICAO R JOIN QELTA_MAT.ITEM_REQUISICAO I ON I.ID_REQUISICAO = "
                       "R.ID_REQUISICAO "
                       "WHERE R.ID_TABELA_PCP = :id AND R.TIPO_REQUISICAO = 'M' "
                       "GROUP BY I.CODIGO_MATERIAL, I.CODIGO_ALMOXARIFADO ORDER BY I.CODIGO_MATERIAL, "
                       "I.CODIGO_ALMOXARIFADO"),
        id(idTabelaPcp));
    // The type is fixed to "I" and the process to null, and the consolidated consumption gives the
    // same rows the same two values. Change both places together, or the two sections will
    // disagree.
    Json gerais = Json::array();
    for (int r = 0; r < requisicoes.rows.size(); ++r) {
        Json o = Json::object();
        o["codigo"] = valor(requisicoes.rows[r][0], Tipo::Numero, false);
        o["quantidade"] = valor(requisicoes.rows[r][1], Tipo::Numero, false);
        o["almoxarifado"] = valor(requisicoes.rows[r][2], Tipo::Numero, false);
        o["tipo"] = "I";
        o["id_processo"] = nullptr;
        gerais.push_back(o);
    }
    if (!gerais.empty())
        dados["insumos_gerais"] = gerais;

    // Products.
    db::ResultSet produtos;
    // Both branches must give the same six columns: code, quantity, weight, warehouse, process and
    // the product's sequential number, which is not sent but finds the product's inputs. On a "B"
    // line the planned quantity is sent as the quantity and the sum produced as the weight.
    if (linha == QLatin1String("B")) {
        produtos = c.execute(
            QStringLiteral(
                "SELECT P.CODIGO_PRODUTO, I.QUANTIDADE_PRODUZIR, SUM(I.QUANTIDADE_PRODUZIDA), "
                "P.CODIGO_ALMOXARIFADO, LPP.SEQUENCIA, P.SEQUENCIAL_PRODUTO "
                "FROM QELTA_PCP.ITEM_TABELA_PCP I "
                "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LPP ON LPP.ID_LINHA_PRODUCAO = "
                "T.ID_LINHA_PRODUCAO "
                "AND LPP.ID_PROCESSO = I.ID_PROCESSO "
                "WHERE I.ID_TABELA_PCP = :id "
                "GROUP BY P.CODIGO_PRODUTO, I.QUANTIDADE_PRODUZIR, P.CODIGO_ALMOXARIFADO, LPP.SEQUENCIA, "
                "P.SEQUENCIAL_PRODUTO "
                "ORDER BY P.CODIGO_ALMOXARIFADO, P.CODIGO_PRODUTO, LPP.SEQUENCIA"),
            id(idTabelaPcp));
    } else {
        // Here the quantity is the number of entry lots and the weight their sum, with cancelled
        // lots left out, so a product stored in two warehouses gives two rows.
        produtos = c.execute(
            QStringLiteral("SELECT P.CODIGO_PRODUTO, COUNT(*), SUM(LE.PESO), LE.CODIGO_ALMOXARIFADO, "
                           "MAX(LPP.SEQUENCIA), P.SEQUENCIAL_PRODUTO "
                           "FROM QELTA_PCP.LOTE_ENTRADA LE "
                           "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = LE.ID_ITEM_TABELA_PCP "
                           "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                           "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO "
                           "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LPP ON LPP.ID_LINHA_PRODUCAO = "
                           "T.ID_LINHA_PRODUCAO "
                           "AND LPP.ID_PROCESSO = LE.ID_PROCESSO "
                           "WHERE I.ID_TABELA_PCP = :id AND COALESCE(LE.CANCELADO, 0) = 0 "
                           "GROUP BY P.CODIGO_PRODUTO, LE.CODIGO_ALMOXARIFADO, P.SEQUENCIAL_PRODUTO "
                           "ORDER BY LE.CODIGO_ALMOXARIFADO, P.CODIGO_PRODUTO"),
            id(idTabelaPcp));
        // Yield rows have no entry lot, so they are appended with the product's own warehouse and
        // no process. They follow the lots as a second sorted block; the joined list is not sorted
        // again.
        if (linha == QLatin1String("D")) {
            const db::ResultSet rendimento = c.execute(
                QStringLiteral("SELECT P.CODIGO_PRODUTO, R.QUANTIDADE, R.PESO, P.CODIGO_ALMOXARIFADO, NULL, "
                               "P.SEQUENCIAL_PRODUTO "
                               "FROM QELTA_PCP.TABELA_PCP_RENDIMENTO R "
                               "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = R.SEQUENCIAL_PRODUTO "
                               "WHERE R.ID_TABELA_PCP = :id AND R.QUANTIDADE > 0 "
                               "ORDER BY P.CODIGO_ALMOXARIFADO, P.CODIGO_PRODUTO"),
                id(idTabelaPcp));
            produtos.rows += rendimento.rows;
        }
    }
    Json listaProdutos = Json::array();
    for (int r = 0; r < produtos.rows.size(); ++r) {
        const QVector<QVariant>& v = produtos.rows[r];
        // A null counts as 0 here. A row is dropped when neither value is positive: quantity 0
        // with weight 12.5 stays, and so does a planned quantity of 10 with nothing produced yet.
        if (v[1].toDouble() <= 0 && v[2].toDouble() <= 0)
            continue;
        Json o = Json::object();
        o["produto"] = valor(v[0], Tipo::Numero, false);
        o["quantidade"] = valor(v[1], Tipo::Numero, false);
        o["peso"] = valor(v[2], Tipo::Numero, false);
        o["almoxarifado"] = valor(v[3], Tipo::Numero, false);
        o["id_processo"] = valor(v[4], Tipo::Numero, false);
        // Inputs are found by order and product alone, so a product listed under two warehouses
        // carries the same list in both rows. Species 'M' is raw material, which has its own
        // section.
        const db::ResultSet insumos = c.execute(
            QStringLiteral(
                "SELECT IN1.CODIGO_MATERIAL, SUM(IN1.CONSUMO_REAL), IN1.CODIGO_ALMOXARIFADO, IN1.ESPECIE "
                "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO IN1 "
                "WHERE IN1.ID_TABELA_PCP = :id AND IN1.SEQUENCIAL_PRODUTO = :produto "
                "AND COALESCE(IN1.ESPECIE, ' ') <> 'M' AND COALESCE(IN1.DESCARTAR, 0) = 0 "
                "GROUP BY IN1.CODIGO_MATERIAL, IN1.CODIGO_ALMOXARIFADO, IN1.ESPECIE "
                "HAVING SUM(IN1.CONSUMO_REAL) > 0 ORDER BY IN1.CODIGO_MATERIAL"),
            {{QStringLiteral("id"), idTabelaPcp}, {QStringLiteral("produto"), v[5]}});
        Json lista = Json::array();
        for (int i = 0; i < insumos.rows.size(); ++i)
            lista.push_back(objeto(insumos, i,
                                   {{"codigo", Tipo::Numero},
                                    {"quantidade", Tipo::Numero},
                                    {"almoxarifado", Tipo::Numero},
                                    {"tipo", Tipo::Texto}},
                                   false));
        // Unlike the sections of dados, this list is set even when it is empty.
        o["insumos_produto"] = lista;
        listaProdutos.push_back(o);
    }
    if (!listaProdutos.empty())
        dados["produtos"] = listaProdutos;

    // Everything consumed: the raw material, the inputs and the requisitioned inputs.
    std::map<Chave, Soma> consumo;
    std::map<Chave, QVector<QVariant>> valoresConsumo;
    for (const auto& [k, s] : mp) {
        const QVector<QVariant>& v = valoresMp[k];
        // An empty sum is passed on as a null QVariant, so that acumula leaves it empty again
        // instead of turning it into 0.
        acumula(consumo, valoresConsumo, v[0], s.quantidade ? QVariant(*s.quantidade) : QVariant(),
                s.peso ? QVariant(*s.peso) : QVariant(), v[1], v[2], QStringLiteral("M"));
    }
    // Consumption is summed from the table and not from the products' lists, where a repeated
    // product would be counted twice. Species 'M' stays out because the raw material has just been
    // added from mp. DESCARTAR is not tested, so rows left out of the products' lists count here.
    const db::ResultSet insumosOrdem =
        c.execute(QStringLiteral("SELECT CODIGO_MATERIAL, SUM(CONSUMO_REAL), CODIGO_ALMOXARIFADO, ESPECIE "
                                 "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP = :id "
                                 "AND COALESCE(ESPECIE, ' ') <> 'M' AND CONSUMO_REAL > 0 "
                                 "GROUP BY CODIGO_MATERIAL, CODIGO_ALMOXARIFADO, ESPECIE"),
                  id(idTabelaPcp));
    for (const QVector<QVariant>& v : insumosOrdem.rows)
        acumula(consumo, valoresConsumo, v[0], v[1], QVariant(), v[2], QVariant(), v[3]);
    // A requisition meets an order input of species "I" when code and warehouse agree: 2.5
    // consumed and 4 requisitioned become one row of 6.5. Neither source has a weight or a
    // process, so both stay null.
    for (const QVector<QVariant>& v : requisicoes.rows)
        acumula(consumo, valoresConsumo, v[0], v[1], QVariant(), v[2], QVariant(), QStringLiteral("I"));
    std::vector<std::pair<Chave, Soma>> consolidado(consumo.begin(), consumo.end());
    // The types are compared as text from high to low, so raw material "M" comes before inputs "I"
    // and rows without a type come last. Within a type the numeric order of code, warehouse and
    // process applies.
    std::stable_sort(consolidado.begin(), consolidado.end(), [](const auto& a, const auto& b) {
        const QString& ta = std::get<3>(a.first);
        const QString& tb = std::get<3>(b.first);
        if (ta != tb)
            return ta > tb; // type descending
        return chaveMenor(a.first, b.first);
    });
    Json listaConsumo = Json::array();
    for (const auto& [k, s] : consolidado)
        listaConsumo.push_back(objetoSoma(valoresConsumo[k], s));
    if (!listaConsumo.empty())
        dados["consumo_consolidado"] = listaConsumo;

    Json doc = Json::object();
    doc["documento"] = "OP";
    doc["operacao"] = RetornaOperacao(operacao).toStdString();
    doc["id_integracao"] = valor(idTabelaPcp, Tipo::Numero, false);
    doc["dados"] = dados;
    return doc;
}

// Two results without a document must be told apart: a null Json means the order does not qualify
// and there is nothing to send, while an order that qualifies but has no item to reclassify raises
// FalhaIntegracao.
Json documentoReclassificacao(db::Connection& c, double idTabelaPcp, QChar operacao, const QString& tipo) {
    const bool op = tipo == QLatin1String("OP");
    // For "OP" the order must have operation 'C' and at least one entry lot; for any other type it
    // needs a deboning weighing of a product that has a composition.
    const db::ResultSet cabeca = c.execute(
        op ? QStringLiteral(
                 "SELECT T.CODIGO_EMPRESA, T.DATA_CRIACAO FROM QELTA_PCP.TABELA_PCP T "
                 "WHERE T.ID_TABELA_PCP = :id AND T.OPERACAO = 'C' AND EXISTS ("
                 "SELECT 1 FROM QELTA_PCP.LOTE_ENTRADA LE "
                 "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = LE.ID_ITEM_TABELA_PCP "
                 "JOIN QELTA_PCP.ORDEM_PRODUCAO OP ON OP.ID_TABELA_PCP = I.ID_TABELA_PCP "
                 "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = OP.SEQUENCIAL_PRODUTO "
                 "JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
                 "JOIN QELTA_FIS.TIPO_ITEM_EFD TE ON TE.ID_TIPO_ITEM_EFD = M.ID_TIPO_ITEM_EFD "
                 "WHERE I.ID_TABELA_PCP = T.ID_TABELA_PCP)")
           : QStringLiteral(
                 "SELECT T.CODIGO_EMPRESA, T.DATA_CRIACAO FROM QELTA_PCP.TABELA_PCP T "
                 "WHERE T.ID_TABELA_PCP = :id AND EXISTS (SELECT 1 FROM QELTA_PEC.PESAGEM_DESOSSA PD "
                 "JOIN QELTA_PCP.ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO "
                 "JOIN QELTA_VEN.COMPOSICAO CO ON CO.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO "
                 "WHERE OP.ID_TABELA_PCP = T.ID_TABELA_PCP)"),
        id(idTabelaPcp));
    if (cabeca.empty())
        return nullptr;
    // Both forms give origin, warehouse, destination, count and weight in that order. The DISTINCT
    // in the "OP" form matters: an order with several production rows for one product would
    // otherwise repeat its lots and multiply count and weight.
    const db::ResultSet itens = c.execute(
        op ? QStringLiteral(
                 "SELECT PO.CODIGO_PRODUTO AS ORIGEM, LE.CODIGO_ALMOXARIFADO, PD.CODIGO_PRODUTO AS DESTINO, "
                 "COUNT(*), SUM(LE.PESO) "
                 "FROM QELTA_PCP.LOTE_ENTRADA LE "
                 "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = LE.ID_ITEM_TABELA_PCP "
                 "JOIN (SELECT DISTINCT ID_TABELA_PCP, SEQUENCIAL_PRODUTO FROM QELTA_PCP.ORDEM_PRODUCAO) OP "
                 "ON OP.ID_TABELA_PCP = I.ID_TABELA_PCP "
                 "JOIN QELTA_VEN.PRODUTO PO ON PO.SEQUENCIAL_PRODUTO = OP.SEQUENCIAL_PRODUTO "
                 "JOIN QELTA_VEN.PRODUTO PD ON PD.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO "
                 "WHERE I.ID_TABELA_PCP = :id AND COALESCE(LE.CANCELADO, 0) = 0 "
                 "GROUP BY PO.CODIGO_PRODUTO, PD.CODIGO_PRODUTO, LE.CODIGO_ALMOXARIFADO "
                 "ORDER BY PO.CODIGO_PRODUTO, PD.CODIGO_PRODUTO")
           : QStringLiteral(
                 "SELECT MF.CODIGO_MATERIAL AS ORIGEM, PC.CODIGO_ALMOXARIFADO, PC.CODIGO_PRODUTO AS DESTINO, "
                 "COUNT(*), SUM(PD.PESO) "
                 "FROM QELTA_PEC.PESAGEM_DESOSSA PD "
                 "JOIN QELTA_PCP.ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO "
                 "JOIN QELTA_VEN.PRODUTO PC ON PC.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO "
                 "JOIN QELTA_VEN.COMPOSICAO CO ON CO.SEQUENCIAL_PRODUTO = PC.SEQUENCIAL_PRODUTO "
                 "JOIN QELTA_VEN.PRODUTO PF ON PF.SEQUENCIAL_PRODUTO = CO.SEQUENCIAL_PRODUTO_FILHO "
                 "JOIN QELTA_MAT.MATERIAL MF ON MF.CODIGO_MATERIAL = PF.CODIGO_MATERIAL "
                 "WHERE OP.ID_TABELA_PCP = :id AND EXISTS (SELECT 1 FROM QELTA_VEN.CONTA_CORRENTE_PRODUTO CC "
                 "JOIN QELTA_MAT.TIPO_MOVIMENTACAO TM ON TM.CODIGO_TIPO_MOVIMENTACAO = "
                 "CC.CODIGO_TIPO_MOVIMENTACAO "
                 "WHERE CC.ID_PESAGEM_DESOSSA = PD.ID_PESAGEM_DESOSSA "
                 "AND CC.SEQUENCIAL_PRODUTO = PF.SEQUENCIAL_PRODUTO AND CC.OPERACAO = 'S' "
                 "AND CC.QUANTIDADE > 0 AND CC.PESO > 0 AND TM.CLASSIFICACAO = 'R') "
                 "GROUP BY MF.CODIGO_MATERIAL, PC.CODIGO_PRODUTO, PC.CODIGO_ALMOXARIFADO, "
                 "CO.CODIGO_ALMOXARIFADO "
                 "ORDER BY MF.CODIGO_MATERIAL, PC.CODIGO_PRODUTO"),
        id(idTabelaPcp));
    Json lista = Json::array();
    for (const QVector<QVariant>& v : itens.rows) {
        const Json origem = valor(v[0], Tipo::Texto, true);
        const Json destino = valor(v[2], Tipo::Texto, true);
        // A product that keeps its code has not been reclassified. Both sides were made text by
        // valor first, so a code stored as the number 7001 equals one stored as "7001".
        if (origem == destino)
            continue;
        Json o = Json::object();
        o["codigo_produto_origem"] = origem;
        o["codigo_almoxarifado_origem"] = valor(v[1], Tipo::Numero, true);
        o["id_endereco_origem"] = " ";
        o["codigo_produto_destino"] = destino;
        // The query gives one warehouse per row, so origin and destination carry the same one.
        o["codigo_almoxarifado_destino"] = valor(v[1], Tipo::Numero, true);
        o["id_endereco_destino"] = " ";
        o["quantidade"] = valor(v[3], Tipo::Numero, true);
        o["peso"] = valor(v[4], Tipo::Numero, true);
        lista.push_back(o);
    }
    // This is also reached when rows were found but all of them had equal origin and destination.
    if (lista.empty())
        throw FalhaIntegracao(QStringLiteral("Não foi encontrado o item para a Reclassificacao informada: %1")
                                  .arg(db::valueText(idTabelaPcp)));
    Json dados = Json::object();
    dados["codigo_empresa"] = valor(cabeca.rows[0][0], Tipo::Numero, true);
    dados["data"] = valor(cabeca.rows[0][1], Tipo::DataHora, true);
    // The type prefix keeps the document numbers of the two forms apart for the same order id;
    // id_integracao below carries the bare id.
    dados["documento"] = (tipo + db::valueText(idTabelaPcp)).toStdString();
    dados["itens"] = lista;
    Json doc = Json::object();
    doc["documento"] = "Reclassificacao";
    doc["operacao"] = RetornaOperacao(operacao).toStdString();
    doc["id_integracao"] = valor(idTabelaPcp, Tipo::Numero, false);
    doc["dados"] = dados;
    return doc;
}

namespace {

// Sends a document to the resource's service path; "OK" or the failure's text.
QString posta(TConexao& conexao, const QString& recurso, const Json& documento, QChar operacao,
              const QString& jsonRetorno, const QString& chave) {
    const QString servico = conexao.RetornaNomeServico(QLatin1String(kApiWebhooks), recurso);
    int status = 0;
    // The first letter is fixed to 'I', so the request is a POST for updates and deletions too.
    // The real operation travels inside the document, as "delete" for 'D', and in the letter
    // written to the log. A failed exchange raises FalhaIntegracao through this function, and the
    // Post functions turn it into text.
    return conexao.RequestJson(QLatin1String(kApiWebhooks), QLatin1Char('I'), jsonRetorno, operacao, status,
                               texto(documento), chave, servico);
}

double numero(const QString& texto) {
    bool ok = false;
    const double v = texto.trimmed().toDouble(&ok);
    // A text that is not a number becomes -1 and the search goes on with it. If no order has that
    // id, the order post returns the not-found message, while the reclassification gets a null
    // document and returns "OK".
    return ok ? v : -1;
}

} // namespace

QString Post_Ordem_Producao(db::Connection& compartilhada, const QString& idTabelaPcp, QChar operacao,
                            const QString& jsonRetorno, ConfiguracaoHttp http) {
    // The connection is created inside the try so that a database error while it is being set up
    // also comes back as text. Exceptions of other kinds still reach the caller.
    try {
        TConexao conexao(compartilhada, std::move(http));
        // A plant that has not configured the resource gets the same "OK" as an accepted post, so
        // callers need no check of their own before calling.
        if (!conexao.RecursoHabilitado(QLatin1String(kApiWebhooks), QStringLiteral("OrdemProducao")))
            return QStringLiteral("OK");
        // The order is read on the integration session, outside the caller's transaction, whereas
        // Post_Reclassificacao reads on the shared one. Switching the session of either changes
        // whether the document can include rows the caller has not committed yet.
        const Json doc = documentoOrdemProducao(conexao.sessao(), numero(idTabelaPcp), operacao);
        return posta(conexao, QStringLiteral("OrdemProducao"), doc, operacao, jsonRetorno,
                     idTabelaPcp.trimmed());
    } catch (const FalhaIntegracao& e) {
        return e.mensagem();
    } catch (const db::DbError& e) {
        return e.serverMessage();
    } catch (const db::UserError& e) {
        return e.message();
    }
}

QString Post_Reclassificacao(db::Connection& compartilhada, const QString& idReclassificacao, QChar operacao,
                             const QString& jsonRetorno, const QString& tipo, ConfiguracaoHttp http) {
    try {
        TConexao conexao(compartilhada, std::move(http));
        if (!conexao.RecursoHabilitado(QLatin1String(kApiWebhooks), QStringLiteral("Reclassificacao")))
            return QStringLiteral("OK");
        const Json doc = documentoReclassificacao(compartilhada, numero(idReclassificacao), operacao, tipo);
        // An order that does not qualify is not an error: nothing is sent, no exchange takes place
        // and the caller sees "OK".
        if (doc.is_null())
            return QStringLiteral("OK");
        // The log key is the trimmed id text, as in the order post, so that later posts of the
        // same id find the earlier pending rows that the log resolves by key.
        return posta(conexao, QStringLiteral("Reclassificacao"), doc, operacao, jsonRetorno,
                     idReclassificacao.trimmed());
    } catch (const FalhaIntegracao& e) {
        return e.mensagem();
    } catch (const db::DbError& e) {
        return e.serverMessage();
    } catch (const db::UserError& e) {
        return e.message();
    }
}

} // namespace qelta::integration
