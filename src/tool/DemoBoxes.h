#pragma once

#include "platform/db/Connection.h"

#include <QDate>
#include <functional>

namespace qelta::tool {

// Historical produced boxes for volume tests and benchmarks: `count` boxes spread over the
// plant's order items (and so their orders, products and lines), the lines' terminals and the
// `days` days before `today`, with their side rows (slaughter lots of boning and carcass lines,
// a second copy now and then). Ids and box numbers come from blocks taken off the plant's
// sequences, which are left past them, so the station never draws a number already used.
// Written in batches of `batch` boxes, one transaction each; `progress` hears after each.
struct DemoBoxOptions {
    qint64 count = 0;
    int batch = 10000;
    int days = 365;
    QDate today = QDate::currentDate();
    std::function<void(qint64 done, qint64 total)> progress;
};

// Returns the number of boxes written. Raises db::UserError when the plant has no order item.
qint64 addDemoBoxes(db::Connection& c, const DemoBoxOptions& options);

// Takes `n` consecutive values off a sequence ("QELTA_PCP.SQ_LOTE_ENTRADA") and returns the
// first; the sequence continues after the block.
qint64 reserveSequenceBlock(db::Connection& c, const QString& sequence, qint64 n);

} // namespace qelta::tool
