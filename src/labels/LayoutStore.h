#pragma once

#include "labels/FieldFormatting.h"
#include "platform/db/Connection.h"

#include <optional>

namespace qelta::labels {

// A label layout as read for printing.
struct LayoutExp {
    double idLayoutExp = 0;
    QString descricao;
    QVariant codigoEmpresa;
    bool ativo = false;      // null reads as inactive
    QString sql;             // the data query
    bool novoLayout = false; // template layout; record layout when 0 or null
    QString layoutEtiqueta;  // template for 203 dpi printers
    QString layoutEtiqueta300dpi;
    QString layoutEtiqueta600dpi;
    QString prefixo, extensao, tipo;
    QVariant idIdioma;

    // The template for a printer resolution code: "2" 300 dpi, "3" 600 dpi, anything else 203 dpi.
    QString templateFor(const QString& resolucao) const;
};

// The layout of that id; none when it does not exist. With `templateOnly`, only a layout with
// NOVO_LAYOUT = 1 is found.
std::optional<LayoutExp> loadLayout(db::Connection& c, double idLayoutExp, bool templateOnly = false);

// All fields of all records of a layout, by record order then field order.
QVector<LayoutField> loadLayoutFields(db::Connection& c, double idLayoutExp);

// Records that the layout was printed (the server keeps its date of last use). Bookkeeping
// only: a failure is logged and never undoes or fails the label that was printed. False when
// the use could not be recorded.
bool recordLayoutUse(db::Connection& c, double idLayoutExp);

} // namespace qelta::labels
