#pragma once

#include <QString>

namespace qelta::scales {

// A weight as the scale wrote it: blanks around, an optional sign, digits and at most one
// decimal point. Anything else (letters, "inf", exponents, overflow dashes) is not a weight.
bool leNumero(const QString& texto, double* valor);

// "###0.000": three decimals, no grouping, never "-0.000".
QString formataPeso(double kg);
// "#000.000": at least three integer digits ("012.340").
QString formataPesoTresDigitos(double kg);

} // namespace qelta::scales
