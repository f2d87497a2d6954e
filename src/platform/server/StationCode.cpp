#include "platform/db/Values.h"
#include "platform/server/StoredCode.h"

#include <cmath>

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

// visualizaOpTurno(order, line, kind): 1 when the order of the line is shown in the current
// shift, null otherwise. The plant's shift hours are not part of the reference schema, so every
// order of the line is shown; an order of another line is not.
QVariant visualizaOpTurno(db::Connection& c, const QVariantList& args) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.TABELA_PCP T WHERE T.ID_TABELA_PCP = :ordem AND "
                                 "T.ID_LINHA_PRODUCAO = :linha"),
                  {{QStringLiteral("ordem"), arg(args, 0)}, {QStringLiteral("linha"), arg(args, 1)}});
    if (r.empty())
        return {};
    return 1.0;
}

// Gross weight of a product (QELTA_VEN): product, net weight, pieces, boxes, order tare.
// gross = net + boxes × (the order tare when positive, else the packaging weight)
//         + pieces × individual packaging + boxes × collective packaging.
// Pieces null: the product's pieces per package. Each term is rounded to grams.
QVariant pesoBrutoProduto(db::Connection& c, const QVariantList& args) {
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT COALESCE(E.PESO, 0) AS PESO, COALESCE(P.QUANTIDADE_EMBALAGEM, 0) AS "
            "QUANTIDADE_EMBALAGEM, COALESCE(P.EMBALAGEM_INDIVIDUAL, 0) AS EMBALAGEM_INDIVIDUAL, "
            "COALESCE(P.EMBALAGEM_COLETIVA, 0) AS EMBALAGEM_COLETIVA FROM QELTA_VEN.PRODUTO P LEFT JOIN "
            "QELTA_VEN.EMBALAGEM E ON E.ID_EMBALAGEM = P.ID_EMBALAGEM WHERE P.SEQUENCIAL_PRODUTO = :p"),
        {{QStringLiteral("p"), arg(args, 0)}});
    if (r.empty())
        return {};
    const auto g = [](double v) { return std::round(v * 1000) / 1000; };
    const auto num = [&](const char* coluna) { return r.value(0, QLatin1String(coluna)).toDouble(); };
    const QVariant pecasArg = arg(args, 2);
    const double pecas =
        pecasArg.isValid() && !pecasArg.isNull() ? pecasArg.toDouble() : num("QUANTIDADE_EMBALAGEM");
    const double caixas = arg(args, 3).isNull() ? 1 : arg(args, 3).toDouble();
    const double taraOrdem = arg(args, 4).toDouble();
    const double embalagem = taraOrdem > 0 ? taraOrdem : num("PESO");
    return g(g(arg(args, 1).toDouble()) + g(caixas * embalagem) + g(pecas * num("EMBALAGEM_INDIVIDUAL")) +
             g(caixas * num("EMBALAGEM_COLETIVA")));
}

// alocar_pallet(pallet, address, chamber): stores a finished pallet at the warehouse address and
// its chamber.
QVariant alocarPallet(db::Connection& c, const QVariantList& args) {
    c.execute(QStringLiteral("UPDATE QELTA_PCP.PALLET SET ID_ENDERECO_ALMOXARIFADO = :endereco, ID_CAMARA = "
                             ":camara WHERE ID_PALLET = :pallet"),
              {{QStringLiteral("pallet"), arg(args, 0)},
               {QStringLiteral("endereco"), arg(args, 1)},
               {QStringLiteral("camara"), arg(args, 2)}});
    return {};
}

} // namespace

void registerStationCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO"), visualizaOpTurno);
    add(QStringLiteral("QELTA_VEN.PESO_BRUTO_PRODUTO"), pesoBrutoProduto);
    add(QStringLiteral("QELTA_PCP.PKG_PALLET.ALOCAR_PALLET"), alocarPallet);
}

} // namespace qelta::server
