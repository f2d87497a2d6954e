#pragma once

#include "platform/server/ServerCode.h"

// Registration of the stand-in stored code, one function per area of the server.
namespace qelta::server {

using Add = std::function<void(const QString&, Procedure)>;

void registerSessionCode(const Add& add);    // QELTA: session, company, permissions
void registerErrorCode(const Add& add);      // QELTA: database messages in the user's words
void registerAccountingCode(const Add& add); // QELTA_FIS: accounting inconsistencies
void registerScaleCode(const Add& add);      // QELTA_PCP: scale terminals
void registerProductionCode(const Add& add);   // QELTA_PCP, QELTA_VEN: production hours, allocation, traceability
void registerLayoutCode(const Add& add);       // QELTA_VEN: label layouts
void registerBoxCode(const Add& add);          // QELTA_PCP: produced boxes
void registerStationCode(const Add& add);      // QELTA_PCP: the label station's lines and pallets
void registerInputsCode(const Add& add);       // QELTA_PCP: an order's inputs from the technical sheets, stock
void registerRawMaterialCode(const Add& add);  // QELTA_PCP, QELTA_PEC: raw material, cutting mix, slaughter lots
void registerOrderClosingCode(const Add& add); // QELTA_PCP: closing and reopening orders
void registerPlanningCode(const Add& add);     // QELTA_PCP: copying orders, theoretical consumption
void registerInvoiceCode(const Add& add);      // QELTA_NFE: electronic invoices

// The user's message for a raw database error (the raw text when it is not a known one).
QString mensagemErro(const QString& raw);

} // namespace qelta::server
