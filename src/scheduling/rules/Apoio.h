#pragma once

// Value helpers of the order rules (no widgets).

#include "platform/db/DataSet.h"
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

// The statements that write a table's records back: every stored column, keyed on `chave` and
// written only while the row is still as read (else "changed by another user"). With
// `colunaOrdem` (the order's id column) rows of a released order are neither changed nor deleted
// (the rules refuse new ones before they are posted).
db::UpdateSql gravacaoDaTabela(db::Connection& c, const QString& tabela, const QString& chave,
                               const QString& colunaOrdem = {});

} // namespace qelta::scheduling::apoio
