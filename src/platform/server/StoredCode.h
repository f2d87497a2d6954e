#pragma once

#include "platform/server/ServerCode.h"

// Registration of the stand-in stored code, one function per area of the server.
namespace qelta::server {

using Add = std::function<void(const QString&, Procedure)>;

void registerSessionCode(const Add& add);    // QELTA: session, company, permissions, errors
void registerAccountingCode(const Add& add); // QELTA_FIS: accounting inconsistencies
void registerScaleCode(const Add& add);      // QELTA_PCP: scale terminals
void registerProductionCode(const Add& add); // QELTA_PCP, QELTA_VEN: production hours, allocation, traceability
void registerLayoutCode(const Add& add);     // QELTA_VEN: label layouts

} // namespace qelta::server
