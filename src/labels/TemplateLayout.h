#pragma once

#include "labels/ParametrosEtiqueta.h"
#include "platform/db/Connection.h"

namespace qelta::labels {

// The printer resolution code of a station ("1" 203 dpi, "2" 300 dpi, "3" 600 dpi); "1" when the
// station has no terminal row for the company.
QString resolucaoImpressora(db::Connection& c, const QVariant& codigoEmpresa, const QString& estacao);

// Binds the SQL's parameters from the list, each with its entry's type. Raises db::UserError
// when a name is not in the list or a value does not fit its type.
db::Params bindTemplateParams(const QString& sql, const TParametrosEtiquetaList& list);

// The template with every <<COLUMN>> of the row replaced by the column's text and every
// <<UNICODE COLUMN>> by the column's hexadecimal Unicode value decoded; names match without
// regard to case, placeholders of other names stay as written. Values are inserted as they
// are: a value that looks like a placeholder is not expanded again.
QString fillTemplate(const QString& modelo, const db::ResultSet& rs, int row);

// The labels of a template layout, one text per row of its SQL, as they go to the port. Raises
// db::UserError with the operator's message when the layout cannot be printed.
QStringList renderTemplateLayout(db::Connection& c, const TParametrosEtiquetaList& params, double idLayoutExp,
                                 const QString& resolucao);

// Prints a template layout: one label per row of its SQL, each sent to the port and recorded
// as a use of the layout. Raises db::UserError with the operator's message on any failure.
// Returns false when the SQL gave no row (nothing printed).
bool printTemplateLayout(db::Connection& c, const TParametrosEtiquetaList& params, const QString& porta,
                         double idLayoutExp, const QString& resolucao);

} // namespace qelta::labels
