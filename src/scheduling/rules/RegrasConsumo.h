#pragma once

#include "scheduling/rules/RegrasFechamento.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

namespace qelta::scheduling {

// The typing and finalisation of an order's input consumption (or of one of its partial
// closings), whichever screen asks.
class RegrasConsumo {
public:
    // `encerramento` 0 or null: the order's own consumption.
    RegrasConsumo(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& encerramento);

    // The list of orders: the filter's checks; returns the situation 'P' pending, 'F' finalised
    // or 'T' both.
    static QString situacaoFiltro(const QDate& inicio, const QDate& fim, bool pendente, bool finalizado);
    // The orders ended in a period (:linha 0 = every line, :op 0 = every order, :inicio, :fim (the day
    // after the period), :situacao).
    static QStringList sqlOrdens();
    // The lines offered by the list (the screen adds "< Todas > ", key 0, after them).
    static QString sqlLinhas();
    // The inputs whose consumption is typed (:op, :enc, 0 = none).
    static QStringList sqlDetalhe();

    // Whether the consumption is finalised (the closing's when one is given).
    bool finalizado() const;
    // Checks every input and records the finalisation; refuses with the first failing input.
    void finaliza();
    // Clears the finalisation unless the order (or its closing) is already closed.
    void reabre();

    // A warehouse typed for an input of an order of the company `empresaLinha`.
    static void validaAlmoxarifado(db::Connection& c, const QVariant& codigo, const QVariant& empresaLinha);
    // A cost object typed for an input.
    static void validaObjetoCusto(db::Connection& c, const QVariant& codigo);

private:
    db::Connection& m_c;
    QVariant m_op;
    QVariant m_enc; // null: none
};

} // namespace qelta::scheduling
