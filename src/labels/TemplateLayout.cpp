/*
 * Prints labels from a text template whose placeholders are filled from the rows of the layout's
 * SQL. renderTemplateLayout loads the layout, picks the template for the printer's resolution,
 * checks and binds the parameters, runs the query and calls fillTemplate once per row.
 * printTemplateLayout then sends the finished texts to the port one by one. Problems with the
 * layout or its parameters are raised as db::UserError, and the parameter values are converted to
 * their declared types before they reach the database.
 */
#include "labels/TemplateLayout.h"

#include "labels/FieldFormatting.h"
#include "labels/LabelMessages.h"
#include "labels/LayoutStore.h"
#include "labels/OracleMask.h"
#include "labels/PrinterPort.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"
#include "platform/text/Format.h"

#include <cmath>

namespace qelta::labels {

namespace {

// The value converted to the parameter's type; invalid QVariant with ok = false when it cannot be.
QVariant converted(const QVariant& raw, TipoDados type, bool& ok) {
    // Starts as true because a null value fits each type: it goes to the database as a null, not
    // as an error.
    ok = true;
    const QVariant v = db::normalized(raw);
    if (!v.isValid())
        return {};
    switch (type) {
    case TipoDados::Texto:
        return db::valueText(v);
    case TipoDados::Inteiro:
    case TipoDados::Float: {
        double d = 0;
        if (db::typeOf(v) == db::FieldType::Number)
            d = v.toDouble();
        else if (db::typeOf(v) == db::FieldType::Text)
            d = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        else
            ok = false;
        // An integer may be written with decimals as long as they are zero: "3,0" passes and "3,5"
        // is refused. The finite test is needed because infinity equals its own truncation.
        if (ok && type == TipoDados::Inteiro)
            ok = std::isfinite(d) && d == std::trunc(d);
        return ok ? QVariant(d) : QVariant();
    }
    case TipoDados::DataHora: {
        if (db::typeOf(v) == db::FieldType::DateTime)
            return v;
        QDateTime d;
        if (db::typeOf(v) == db::FieldType::Text) {
            // The display form is tried first and the database's text form second; text that fits
            // neither is refused.
            d = text::parseDisplayDate(v.toString().trimmed());
            if (!d.isValid())
                d = db::fromDbText(v.toString().trimmed());
        }
        ok = d.isValid();
        return ok ? QVariant(db::naive(d)) : QVariant();
    }
    }
    ok = false;
    return {};
}

db::FieldType fieldTypeOf(TipoDados t) {
    switch (t) {
    case TipoDados::Texto:
        return db::FieldType::Text;
    case TipoDados::DataHora:
        return db::FieldType::DateTime;
    default:
        return db::FieldType::Number;
    }
}

QString columnText(const db::ResultSet& rs, int row, int column) {
    const QVariant& v = rs.rows[row][column];
    // A null column gives empty text, so its placeholder disappears from the label.
    if (!v.isValid() || v.isNull())
        return {};
    switch (db::typeOf(v)) {
    case db::FieldType::Number:
        // The number's exact text is preferred, because a double carries only 15 to 17 significant
        // digits and a longer code would print with wrong final digits.
        if (const QString exact = rs.exactNumberText(row, column); !exact.isEmpty())
            return toCharNumber(exact, QString());
        return toCharNumber(v.toDouble(), QString());
    case db::FieldType::DateTime:
        return db::toDisplayText(v.toDateTime());
    default:
        return db::valueText(v);
    }
}

} // namespace

QString resolucaoImpressora(db::Connection& c, const QVariant& codigoEmpresa, const QString& estacao) {
    // The station name is compared without regard to case, the company as it is.
    const QVariant v =
        c.execute(QStringLiteral("SELECT RESOLUCAO_IMPRESSORA_ZEBRA FROM QELTA_PCP.PARAMETRO_BALANCA "
                                 "WHERE CODIGO_EMPRESA = :empresa AND UPPER(ESTACAO) = UPPER(:estacao)"),
                  {{QStringLiteral("empresa"), codigoEmpresa}, {QStringLiteral("estacao"), estacao}})
            .scalar();
    const QString code = v.toString().trimmed();
    // A missing row, a null and a blank code all end up here as empty text and share the same
    // default.
    return code.isEmpty() ? QStringLiteral("1") : code;
}

db::Params bindTemplateParams(const QString& sql, const TParametrosEtiquetaList& list) {
    db::Params params;
    for (const QString& name : db::parameterNames(sql)) {
        const TParametrosEtiqueta* entry = list.GetParam(name);
        if (!entry)
            throw db::UserError(mensagens::parametroNaoDeclarado(name));
        bool ok = false;
        const QVariant value = converted(entry->valor, entry->tipoDados, ok);
        if (!ok)
            throw db::UserError(mensagens::problemasParametro(name, entry->valor, int(entry->tipoDados)));
        // The type is passed along with the value, so a null is bound with its declared type as
        // well.
        params.add(name, value, fieldTypeOf(entry->tipoDados));
    }
    return params;
}

// Scans the template once from left to right. With PESO = 12, "A<<PESO>>B<<X>>" becomes
// "A12B<<X>>" when X is no column.
QString fillTemplate(const QString& modelo, const db::ResultSet& rs, int row) {
    static const QString unicodePrefix = QStringLiteral("UNICODE ");
    QString out;
    int i = 0;
    while (i < modelo.size()) {
        const int open = modelo.indexOf(QLatin1String("<<"), i);
        const int close = open < 0 ? -1 : modelo.indexOf(QLatin1String(">>"), open + 2);
        // An opening mark without a closing one is ordinary text, so the rest of the template is
        // copied as it stands.
        if (open < 0 || close < 0) {
            out += QStringView(modelo).mid(i);
            break;
        }
        out += QStringView(modelo).mid(i, open - i);
        const QString name = modelo.mid(open + 2, close - open - 2);
        int column = rs.columnIndex(name);
        QString value;
        // The full name is tried first, so a column really called "UNICODE X" is inserted
        // undecoded. The second branch reassigns column, which the test below relies on.
        if (column >= 0) {
            value = columnText(rs, row, column);
        } else if (name.startsWith(unicodePrefix, Qt::CaseInsensitive) &&
                   (column = rs.columnIndex(name.mid(unicodePrefix.size()))) >= 0) {
            value = decodeHexUnicode(columnText(rs, row, column));
        }
        if (column >= 0) {
            out += value;
            i = close + 2;
        } else { // not a column: the text stays, and scanning goes on after its "<<"
            // Only the two opening characters are passed over, so a placeholder that starts inside
            // this one is still found: "<<X<<PESO>>" with PESO = 12 gives "<<X12".
            out += QStringView(modelo).mid(open, 2);
            i = open + 2;
        }
    }
    return out;
}

QStringList renderTemplateLayout(db::Connection& c, const TParametrosEtiquetaList& params, double idLayoutExp,
                                 const QString& resolucao) {
    const std::optional<LayoutExp> layout = loadLayout(c, idLayoutExp, true);
    if (!layout)
        throw db::UserError(mensagens::layoutEtiquetaNaoLocalizado(idLayoutExp));
    if (layout->sql.trimmed().isEmpty())
        throw db::UserError(mensagens::sqlLayoutVazio(idLayoutExp));
    const QString modelo = layout->templateFor(resolucao);
    if (modelo.trimmed().isEmpty())
        throw db::UserError(mensagens::modeloLayoutVazio(idLayoutExp, resolucao));
    // Checked before binding so that the operator's message names the layout as well as the
    // parameter; bindTemplateParams knows only the name.
    for (const QString& name : db::parameterNames(layout->sql))
        if (!params.GetParam(name.toUpper()))
            throw db::UserError(mensagens::parametroNaoPrevisto(name, idLayoutExp));
    const db::ResultSet rs = c.execute(layout->sql, bindTemplateParams(layout->sql, params));
    QStringList labels;
    for (int row = 0; row < rs.rows.size(); ++row)
        labels << fillTemplate(modelo, rs, row);
    return labels;
}

bool printTemplateLayout(db::Connection& c, const TParametrosEtiquetaList& params, const QString& porta,
                         double idLayoutExp, const QString& resolucao) {
    // All labels are rendered before the first is sent, so an error in the layout, its parameters
    // or its SQL prints nothing.
    const QStringList labels = renderTemplateLayout(c, params, idLayoutExp, resolucao);
    for (const QString& label : labels) {
        // The use is recorded only after the label has gone out. If the third of five labels
        // fails, two are printed and recorded, and the exception leaves the other three unsent.
        EnviaTextoPorta(label, porta);
        recordLayoutUse(c, idLayoutExp);
    }
    return !labels.isEmpty();
}

} // namespace qelta::labels
