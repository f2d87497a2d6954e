#pragma once

#include "labels/FieldFormatting.h"
#include "labels/LayoutParameters.h"
#include "labels/PrintFile.h"
#include "labels/PrinterPort.h"

namespace qelta::labels {

// A record layout rendered for one label job.
struct RecordLabel {
    enum class Outcome { Rendered, LayoutMissing, NoData, Failed };
    Outcome outcome = Outcome::Failed;
    bool layoutFound = false; // the layout was read: its use is recorded whatever came next
    QString message;          // for the operator (empty when rendered)
    bool largeMessage = false;
    QString motivo;       // reason for undoing the box ("02-..." / "03-..."); empty: no undo
    bool unicode = false; // a 'U' field: one text straight to the port, no print file
    QStringList lines;    // printer text, one line per record of each row
    QString unicodeText;
};

// Reads the layout and its fields, runs its SQL with the job's parameters and formats every
// field. Never throws: every failure comes back with its message and reason.
RecordLabel renderRecordLayout(db::Connection& c, double idLayoutExp, const LayoutRequest& request,
                               FieldRule rule = FieldRule::BoxLabel);

// The result of printing a record-layout label.
struct RecordPrint {
    bool impressa = false;
    QString message; // the first message for the operator; empty when there is none
    bool largeMessage = false;
    QString motivo; // reason for undoing the box; empty when nothing is to be undone
    bool unicode = false;
    bool layoutFound = false;
};

// Renders the label and sends it to the port: through a temporary print file (deleted in any
// case) or, in Unicode mode, as one text. The layout's use is recorded when it was found.
// Messages of the port go to `portMessages` as they come.
RecordPrint printRecordLayout(db::Connection& c, double idLayoutExp, const LayoutRequest& request,
                              const QString& porta, const QString& numeroCaixa,
                              const MessageSink& portMessages = {}, const PrintFileNaming& naming = {});

// The same without recording the layout's use (the box job records it after its boxes).
RecordPrint printRecordLabel(db::Connection& c, double idLayoutExp, const LayoutRequest& request,
                             const QString& porta, const QString& numeroCaixa,
                             const MessageSink& portMessages = {}, const PrintFileNaming& naming = {});

} // namespace qelta::labels
