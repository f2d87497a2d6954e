/*
 * Fills a label job with the stored values of a box that already exists. One query fetches the box
 * with its product, lot and line, and the first row is copied into the job column by column,
 * through helpers that normalise nulls and dates. Most values replace the job's own, while line,
 * company and language follow their own rules about which side wins. When no box is found the job
 * is left untouched.
 */
#include "labels/SegundaVia.h"

#include "platform/db/DateTime.h"
#include "platform/db/Values.h"

#include <cmath>

namespace qelta::labels {

namespace {
// Text made of blanks counts as empty too; a zero does not, since its text is "0".
bool vazio(const QVariant& v) {
    const QVariant n = db::normalized(v);
    return !n.isValid() || n.isNull() || n.toString().trimmed().isEmpty();
}
QDateTime data(const QVariant& v) {
    const QVariant n = db::normalized(v);
    return n.isNull() || !n.isValid() ? QDateTime() : db::naive(n.toDateTime());
}
// An absent date becomes an invalid QVariant, not a QVariant that holds an invalid date, so vazio
// and isValid both see it as missing.
QVariant dataOuNulo(const QVariant& v) {
    const QDateTime d = data(v);
    return d.isValid() ? QVariant(d) : QVariant();
}
} // namespace

bool carregaCaixaExistente(db::Connection& c, TEtiqueta& etq) {
    // The id wins when the job has both; the number is used only without an id.
    const bool porId = !vazio(etq.idLoteEntrada);
    if (!porId && etq.numeroCaixa.trimmed().isEmpty())
        return false;
    // The left joins keep the box when its product, lot or line row is missing. The order of the
    // columns matters, as the code below reads them by position.
    const db::ResultSet rs = c.execute(
        QStringLiteral("SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, L.PESO, L.TARA_TOTAL, L.TARA_EMBALAGEM, "
                       "L.TARA_CAIXA, L.QUANTIDADE, L.DATA_PRODUCAO, L.DATA_IMPRESSA, L.DATA_VALIDADE, "
                       "L.DATA_ABATE, L.DATA_CONGELAMENTO, L.SEXO, L.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, "
                       "PL.NUMERO_LOTE, L.ID_PARAMETRO_LOTE, L.ID_TABELA_PCP, L.ID_ITEM_TABELA_PCP, "
                       "L.ID_ORDEM_VENDA, L.ID_PALLET, L.ID_LINHA_PRODUCAO, LP.CODIGO_EMPRESA, L.CODIGO_SIF, "
                       "L.ID_LOCAL_PRODUCAO, L.TIPO_EMBALAGEM, L.ID_IDIOMA, L.TIPO_MOVIMENTO, "
                       "L.ESPECIE_MOVIMENTO FROM QELTA_PCP.LOTE_ENTRADA L "
                       "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                       "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = L.ID_PARAMETRO_LOTE "
                       "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
                       "WHERE ") +
            (porId ? QStringLiteral("L.ID_LOTE_ENTRADA = :caixa") : QStringLiteral("L.NUMERO_CAIXA = :caixa")),
        {{QStringLiteral("caixa"), porId ? etq.idLoteEntrada : QVariant(etq.numeroCaixa.trimmed())}});
    if (rs.empty())
        return false;
    const auto v = [&](int i) { return db::normalized(rs.rows[0][i]); };
    const auto n = [&](int i) { return v(i).toDouble(); };
    etq.idLoteEntrada = n(0);
    etq.numeroCaixa = v(1).toString();
    etq.pesoLiquido = n(2);
    etq.tara = n(3);
    // The gross weight is derived, not read: net plus tare, rounded to three decimals to drop
    // binary noise. A net of 0.1 and a tare of 0.2 give 0.3, not 0.30000000000000004.
    etq.pesoBruto = std::round((n(2) + n(3)) * 1000) / 1000;
    etq.taraEmbalagem = n(4);
    etq.taraCaixa = n(5);
    etq.qtdPC = int(n(6));
    etq.dataProducao = data(v(7));
    etq.dataImpressa = data(v(8));
    etq.dataValidade = data(v(9));
    etq.dataAbate = dataOuNulo(v(10));
    etq.dataCongelamento = dataOuNulo(v(11));
    // A null is kept as an invalid QVariant, because n() would turn it into 0 and make it look
    // like a value.
    etq.sexo = vazio(v(12)) ? QVariant() : v(12);
    etq.sequencialProduto = n(13);
    etq.codigoProduto = v(14).toString();
    etq.numeroLote = n(15);
    etq.idParametroLote = n(16);
    etq.idTabelaPcp = vazio(v(17)) ? QVariant() : v(17);
    etq.idItemTabelaPcp = vazio(v(18)) ? QVariant() : v(18);
    etq.idOrdemVenda = vazio(v(19)) ? QVariant() : v(19);
    etq.idPallet = vazio(v(20)) ? QVariant() : v(20);
    // The job's own line stays when the box has none; the company below works the same way.
    if (!vazio(v(21)))
        etq.idLinhaProducao = n(21);
    if (!vazio(v(22)))
        etq.codigoEmpresa = v(22);
    etq.codigoSif = v(23).toString();
    etq.idLocalProducao = vazio(v(24)) ? QVariant() : v(24);
    etq.tipoEmbalagem = vazio(v(25)) ? QVariant() : v(25);
    // Here the job has priority: the box's language only fills a gap.
    if (vazio(etq.idIdioma) && !vazio(v(26)))
        etq.idIdioma = v(26);
    etq.tipoMovimento = n(27);
    etq.especieMovimento = v(28).toString();
    return true;
}

} // namespace qelta::labels
