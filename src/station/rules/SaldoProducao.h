#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>
#include <QVector>

// The production balance of the station's order and product: planned, produced and missing,
// per order, contract and client.
namespace qelta::station {

struct SaldoProducao {
    QVariant ordem;
    QString contrato; // "<id> - <description>", empty without a contract
    QString cliente;  // "<code> - <name>", empty without a client
    double produzir = 0;
    double produzida = 0; // boxes for items counted in units ("U"), kilograms for weighed ones ("P")
    double falta = 0;
};

// The balance of the order's items of the product. One query, read on the session given.
QVector<SaldoProducao> saldoProducao(db::Connection& c, const QVariant& ordem, const QVariant& produto);

} // namespace qelta::station
