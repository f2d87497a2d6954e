/*
 * Turns a layout stored in the database into printer text and takes it to a port.
 * renderRecordLayout loads the layout, runs its SQL and formats the fields; its result holds
 * either lines or a single Unicode text, and a failure comes back as a value in the same
 * structure. printRecordLabel sends a rendered result on and translates the outcome into a printed
 * flag, a message and a reason for undoing the box. printRecordLayout wraps that call and then
 * records the use of the layout.
 */
#include "labels/RecordLayout.h"

#include "labels/LabelMessages.h"
#include "labels/LayoutStore.h"
#include "labels/OracleMask.h"
#include "platform/db/DbError.h"

#include <QFile>

namespace qelta::labels {

namespace {

// The prefix decides the outcome as well as the start of the reason: kMotivoSemDados gives NoData,
// another prefix gives Failed. The comparison is by text, not by pointer.
void fail(RecordLabel& out, const QString& message, bool large, const char* prefix) {
    out.outcome = prefix && qstrcmp(prefix, mensagens::kMotivoSemDados) == 0 ? RecordLabel::Outcome::NoData
                                                                             : RecordLabel::Outcome::Failed;
    out.message = message;
    out.largeMessage = large;
    out.motivo = QLatin1String(prefix) + message;
}

} // namespace

RecordLabel renderRecordLayout(db::Connection& c, double idLayoutExp, const LayoutRequest& request,
                               FieldRule rule) {
    RecordLabel out;
    std::optional<LayoutExp> layout;
    try {
        // A failure here happens before any layout is known, so the message is the bare error text
        // and layoutFound stays false.
        layout = loadLayout(c, idLayoutExp);
    } catch (const std::exception& e) {
        fail(out, mensagens::textoErro(e), false, mensagens::kMotivoRenderizacao);
        return out;
    }
    if (!layout) {
        // The reason stays empty on this path, so a missing layout undoes no box.
        out.outcome = RecordLabel::Outcome::LayoutMissing;
        out.message = mensagens::layoutInexistente(idLayoutExp);
        out.largeMessage = true;
        return out;
    }
    // Set before the checks that can still fail, so an inactive layout or a failing SQL is still
    // recorded as a use by printRecordLayout.
    out.layoutFound = true;
    try {
        // Thrown into the catch below, which adds the layout's id and description to the message.
        if (!layout->ativo)
            throw db::UserError(mensagens::layoutInativo(idLayoutExp));
        const db::Params params = recordLayoutParams(layout->sql, request);
        const db::ResultSet data = c.execute(layout->sql, params);
        // The select is built up field by field against the columns of the raw data and then
        // applied once to all its rows. Its unicode flag is therefore read only after the loop.
        FormattingSelect select;
        for (const LayoutField& field : loadLayoutFields(c, idLayoutExp))
            GeraSQLFormatado(select, field, data.columns, rule);
        const db::ResultSet formatted = select.apply(data);
        if (formatted.empty()) {
            fail(out, mensagens::etiquetaSemDados(idLayoutExp, params), true, mensagens::kMotivoSemDados);
            return out;
        }
        out.unicode = select.unicode;
        if (out.unicode)
            out.unicodeText = assembleUnicodeText(formatted);
        else
            out.lines = assembleLines(formatted);
        out.outcome = RecordLabel::Outcome::Rendered;
    } catch (const std::exception& e) {
        fail(out, mensagens::erroLayout(idLayoutExp, layout->descricao, mensagens::textoErro(e)), false,
             mensagens::kMotivoRenderizacao);
    }
    return out;
}

RecordPrint printRecordLayout(db::Connection& c, double idLayoutExp, const LayoutRequest& request,
                              const QString& porta, const QString& numeroCaixa,
                              const MessageSink& portMessages, const PrintFileNaming& naming) {
    const RecordPrint out =
        printRecordLabel(c, idLayoutExp, request, porta, numeroCaixa, portMessages, naming);
    // Runs whether or not the label was printed; an id of zero is not recorded.
    if (out.layoutFound && idLayoutExp != 0)
        recordLayoutUse(c, idLayoutExp);
    return out;
}

RecordPrint printRecordLabel(db::Connection& c, double idLayoutExp, const LayoutRequest& request,
                             const QString& porta, const QString& numeroCaixa,
                             const MessageSink& portMessages, const PrintFileNaming& naming) {
    const RecordLabel label = renderRecordLayout(c, idLayoutExp, request);
    RecordPrint out;
    out.unicode = label.unicode;
    out.message = label.message;
    out.largeMessage = label.largeMessage;
    out.motivo = label.motivo;
    if (label.outcome == RecordLabel::Outcome::Rendered) {
        if (label.unicode) {
            try {
                EnviaTextoPorta(label.unicodeText, porta);
                out.impressa = true;
            } catch (const db::UserError& e) {
                out.message = e.message();
                out.largeMessage = true;
            }
        } else {
            const QString path = printFilePath(numeroCaixa, naming);
            // With no path nothing is written, and the label falls through as not printed.
            if (!path.isEmpty()) {
                if (writePrintFile(path, label.lines))
                    out.impressa = ImprimeArquivoPorta(path, porta, portMessages) == 0;
                // Reached after a failed write or a failed print too, so a partly written file
                // does not stay behind.
                QFile::remove(path);
            }
        }
        // Applies to rendered labels that did not get out; a label that failed to render keeps the
        // reason it came with.
        if (!out.impressa)
            out.motivo = mensagens::motivoFalhaImpressao();
    }
    out.layoutFound = label.layoutFound;
    return out;
}

} // namespace qelta::labels
