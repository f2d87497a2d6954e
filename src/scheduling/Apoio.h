#pragma once

// Value helpers of the inputs, closing and consumption rules (no widgets).

#include "platform/db/Values.h"

#include <QString>
#include <QVariant>

namespace qelta::scheduling::apoio {

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}
// Null, or a text of blanks.
inline bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}
// A number; null reads 0.
inline double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}

} // namespace qelta::scheduling::apoio
