#pragma once

#include "labels/Etiqueta.h"
#include "platform/db/Connection.h"

namespace qelta::labels {

// A second copy prints the label of a box that exists: the box is read by its id (else by its
// number) and the job takes the box's own values (number, weights, tares, dates, lot, product,
// order, pallet, line), so the copy prints what the first label printed. The job keeps its
// layouts, language, port and terminal. False when there is no such box.
bool carregaCaixaExistente(db::Connection& c, TEtiqueta& etq);

} // namespace qelta::labels
