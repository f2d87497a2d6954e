#pragma once

#include "labels/LayoutParameters.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <optional>

// What a layout would send to the printer for a box, without printing it: the bytes of a
// template layout (at the resolution given, or the station's) or of a record layout (through a
// print file, as the station prints). Used by the support tool and by the screens' previews.
namespace qelta::labels {

struct PreviaLayout {
    QByteArray bytes;
    QString resolucao; // "1", "2" or "3": the one used for a template layout, "1" otherwise
};

// The job values of a produced box, as the station fills them for its label; nothing when the box
// does not exist. `estacao` receives the terminal that made it.
std::optional<LayoutRequest> pedidoDaCaixa(db::Connection& c, const QString& numeroCaixa,
                                           QString* estacao = nullptr);

// Raises db::UserError with the layout's message when it cannot be rendered. The caller decides
// what to keep: run it in a transaction it rolls back when nothing may stay in the database.
PreviaLayout previaLayout(db::Connection& c, double idLayout, const LayoutRequest& request,
                          const QString& resolucao, const QString& estacao);

} // namespace qelta::labels
