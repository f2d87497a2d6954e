#pragma once

#include "platform/db/SqlText.h"
#include "platform/db/Values.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qelta::db {

// Everything in which the two backends' SQL differs. Statements of the library are written
// in the subset both understand and take the few differing pieces from here.
class Dialect {
public:
    static const Dialect& of(Backend b);

    Backend backend() const { return m_backend; }

    // A statement returning the next value of the sequence bound as :SEQ, in column SEQUENCIAL.
    QString nextValueSql() const;
    // Expression for the server's current date and time (whole seconds, no time zone).
    QString serverNow() const;
    // A date-time literal with the same meaning on both backends.
    QString dateLiteral(const QDateTime& value) const;
    // Expression adding a (possibly fractional) number of days to a date expression.
    QString addDays(const QString& dateExpr, const QString& daysExpr) const;
    // Expression for the text "DD/MM/YYYY HH24:MI:SS" of a date expression (null stays null),
    // and the date back from such a text.
    QString dateTimeText(const QString& dateExpr) const;
    QString dateTimeFromText(const QString& textExpr) const;
    // Expression for the text the grids show for a value of that type: dates "DD/MM/YYYY", with
    // " HH24:MI:SS" unless the time is midnight; numbers with a decimal comma and without
    // trailing zeros ("12,5"); any other value as text. Null stays null.
    QString displayText(const QString& expr, FieldType type) const;
    // Expression for the day of a date (time 00:00:00).
    QString truncDay(const QString& dateExpr) const;
    // The text CR LF, as an expression.
    QString crlf() const;
    // Expression for the difference b - a in days (fractional).
    QString daysBetween(const QString& aExpr, const QString& bExpr) const;

    // Turns a statement of the schema files into this backend's DDL. The schema files use
    // NUMERIC, VARCHAR(n), TIMESTAMP, TEXT and BLOB, "CREATE INDEX name ON SCHEMA.TABLE (...)",
    // "CREATE SEQUENCE SCHEMA.NAME [START WITH n]" and "REFERENCES SCHEMA.TABLE" (same schema
    // only); other statements pass unchanged.
    QStringList translateDdl(const QString& statement) const;

private:
    explicit Dialect(Backend b) : m_backend(b) {}
    Backend m_backend;
};

// The schemas of the plant database. On SQLite their tables share the one plant file.
const QStringList& schemaNames();

} // namespace qelta::db
