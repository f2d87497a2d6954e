#pragma once

#include "platform/db/Connection.h"
#include "station/rules/CaixaAtual.h"

#include <QString>
#include <QVector>
#include <functional>

// The conference of a box's internal labels without widgets: each 22-character code read
// (reader packet, keyboard or QR) is checked against the order item, the product of the labels
// already read and the server's internal labels, and collected.
namespace qelta::station {

class ConferenciaEtiquetas {
public:
    // `recusa` shows a refusal (the station's large message).
    ConferenciaEtiquetas(db::Connection& c, double idItem, QVector<TEtiquetaInterna> lidas,
                         std::function<void(const QString&)> recusa);

    // Checks a code and adds it to the list; false (with its message, the list unchanged) when
    // refused. An empty code does nothing. The QR buffer is emptied in every case.
    bool confere(const QString& codigo);
    const QVector<TEtiquetaInterna>& lidas() const { return m_lidas; }
    // The counter as shown ("003").
    QString contador() const;

    // The code of a serial reader packet: at most 22 characters after its first "=", or from its
    // start when it has none (the whole packet when that gives nothing); NUL characters dropped.
    static QString codigoDoPacote(const QString& pacote);

    // A key typed in the code field while reading a QR code: "=" with an empty buffer starts it
    // (the field is cleared), "&" stops it, digits go into the buffer. True when the key is
    // swallowed: a full buffer (22) takes nothing but Enter, and `campo` then shows the buffer.
    bool teclaQr(QChar c, bool enter, QString& campo);
    bool lendoQr() const { return m_lerQr; }

private:
    db::Connection& m_conn;
    double m_idItem;
    QVector<TEtiquetaInterna> m_lidas;
    std::function<void(const QString&)> m_recusa;
    QString m_qr;
    bool m_lerQr = false;
};

} // namespace qelta::station
