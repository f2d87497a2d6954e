#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>

namespace qelta::scheduling::resumo_mae {

// The read-only summaries of a mother order, over every order linked to it. Each is a result
// whose column names the mother editor's tabs show; rows in process-sequence order.

// Which tabs a mother order's line asks for: the slaughter schedule instead of the raw material
// on offal lines ('M'), and grouping by process on lines with process steps.
struct Abas {
    bool escalaAbate = false;
    bool agrupaProcesso = false;
};
Abas abas(const QString& tipoProcesso, const QVariant& possuiEtapas);
Abas abasDaLinha(db::Connection& c, const QVariant& idLinha);

// "Matéria-Prima" (`sobra` false: SOBRA 0 or null) and "Sobras" (SOBRA 1): quantities summed per
// process, product, unit, ignore flags, lot, origin, slaughter date, plate, observation (250
// characters), reception, supplier and cattle owner. QTDE_CONSUMIDA counts the manual weighings
// of the rows summed.
db::ResultSet materiaPrima(db::Connection& c, double idMae, bool sobra);

// "Itens a Produzir": the items summed per process, product, unit ("CX"/"KG"), sales order (the
// item's, else the order's), SIF and shifts, with the produced quantity (0 on the generic board,
// `tipoOrdem` 'G') and the allocation of the product against that sales order.
db::ResultSet itens(db::Connection& c, double idMae, const QString& tipoOrdem);

// "Outros Insumos": the inputs summed per process, product, material, unit, kind, discard,
// requisition, changeable flag and origin.
db::ResultSet insumos(db::Connection& c, double idMae);

// "Escala de Abate": the slaughter lots of the mother's company on its programmed date whose
// cattle belong to its family (empty without date or family).
db::ResultSet escalaAbate(db::Connection& c, double idMae);

} // namespace qelta::scheduling::resumo_mae
