/*
 * Collects the internal labels of one box, taking codes from reader packets, typed keys or QR
 * input. Packet and key handling only extract or buffer characters; confere decides whether a code
 * joins the list. Its checks run from the cheapest to the database lookup, and the first failure
 * ends them. The QR buffer and its reading flag persist between keys until confere resets them.
 */
#include "station/rules/ConferenciaEtiquetas.h"
#include "station/rules/ApoioEstacao.h"

#include "platform/db/Values.h"

namespace qelta::station {

namespace {
// Positions 1 to 10 hold the order item and 11 to 18 the product; the last four are not
// interpreted here.
constexpr int kTamanhoCodigo = 22;

// A numeric part of a code; 0 when it is not a number.
double numeroDe(const QString& t) {
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    return ok ? v : 0;
}
} // namespace

// The list is this object's own, so callers fetch the result through lidas(). The connection is
// held by reference and must outlive the object.
ConferenciaEtiquetas::ConferenciaEtiquetas(db::Connection& c, double idItem, QVector<TEtiquetaInterna> lidas,
                                           std::function<void(const QString&)> recusa)
    : m_conn(c), m_idItem(idItem), m_lidas(std::move(lidas)), m_recusa(std::move(recusa)) {}

QString ConferenciaEtiquetas::contador() const {
    // Three digits is a minimum width: 7 gives "007", 1000 gives "1000".
    return QStringLiteral("%1").arg(m_lidas.size(), 3, 10, QLatin1Char('0'));
}

QString ConferenciaEtiquetas::codigoDoPacote(const QString& pacote) {
    QString limpo = pacote;
    // NULs go first, so they neither use up the 22 positions nor hide the "=".
    limpo.remove(QChar(0));
    const qsizetype igual = limpo.indexOf(QLatin1Char('='));
    QString codigo = (igual >= 0 ? limpo.mid(igual + 1) : limpo).left(kTamanhoCodigo);
    // A packet such as "AB=" has nothing after the sign, so the whole text is returned and confere
    // refuses it by its length.
    if (codigo.isEmpty())
        codigo = limpo;
    return codigo;
}

bool ConferenciaEtiquetas::teclaQr(QChar c, bool enter, QString& campo) {
    if (c == QLatin1Char('=') && m_qr.isEmpty()) {
        m_lerQr = true;
        campo.clear();
        return true;
    }
    if (c == QLatin1Char('&')) {
        m_lerQr = false;
        return true;
    }
    if (!m_lerQr)
        return false;
    // Enter is let through with the field already holding the buffered code, ready to be checked.
    if (m_qr.size() >= kTamanhoCodigo) {
        campo = m_qr;
        return !enter;
    }
    // The digit is buffered and also reaches the field, since the key is not swallowed.
    if (c.isDigit())
        m_qr += c;
    return false;
}

bool ConferenciaEtiquetas::confere(const QString& lido) {
    m_qr.clear();
    m_lerQr = false;
    const QString codigo = lido.trimmed().toUpper();
    if (codigo.isEmpty())
        return false;
    // Returns false so that each check can report and leave in one statement.
    const auto recusa = [&](const QString& m) {
        if (m_recusa)
            m_recusa(m);
        return false;
    };
    // 1.
    if (codigo.size() != kTamanhoCodigo)
        return recusa(u8("Código de Barras Inválido, deverá possuir 22 posições!"));
    // 2.
    for (const TEtiquetaInterna& e : std::as_const(m_lidas))
        if (e.CODIGO_BARRA == codigo)
            return recusa(u8("Etiqueta já Lida!"));
    // 3. The labels of a box are of one product.
    const double produto = numeroDe(codigo.mid(10, 8));
    // Comparing with the last label is enough, as each one added here had to match the one before
    // it. A stored product that is not a positive number skips the comparison.
    if (!m_lidas.isEmpty()) {
        const double atual = numeroDe(m_lidas.last().CODIGO_PRODUTO);
        if (atual > 0 && produto != atual)
            return recusa(QStringLiteral("Etiqueta pertence ao produto (") + QString::number(produto, 'f', 0) +
                          u8("), diferente do produto da produção!"));
    }
    // 4.
    if (numeroDe(codigo.left(10)) != m_idItem)
        return recusa(u8("Etiqueta Lida não pertence a ordem de Produção Selecionada !"));
    // 5.
    const db::ResultSet r = m_conn.execute(
        QStringLiteral("SELECT E.ID_ETIQUETA_INTERNA, E.ID_LOTE_ENTRADA, L.NUMERO_CAIXA "
                       "FROM QELTA_PCP.ETIQUETA_INTERNA E LEFT JOIN QELTA_PCP.LOTE_ENTRADA L "
                       "ON L.ID_LOTE_ENTRADA = E.ID_LOTE_ENTRADA WHERE E.CODIGO_BARRA = :codigo"),
        {{QStringLiteral("codigo"), codigo}});
    if (r.rows.isEmpty())
        return recusa(u8("Etiqueta Interna não encontrada!"));
    const Registro e(r, 0);
    // The left join keeps labels that have no entry lot, so a non-zero ID marks one already used
    // in a box, whose number goes into the message.
    if (e.numero(QStringLiteral("ID_LOTE_ENTRADA")) != 0)
        return recusa(u8("Etiqueta interna já foi lida já na montagem da caixa ( ") +
                      e.texto(QStringLiteral("NUMERO_CAIXA")) + QStringLiteral(")!"));
    // 6.
    m_lidas.append({e.numero(QStringLiteral("ID_ETIQUETA_INTERNA")), QString::number(produto, 'f', 0), codigo});
    return true;
}

} // namespace qelta::station
