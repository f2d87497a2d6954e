/*
 * Builds the SQL fragments that differ between SQLite and PostgreSQL, so that callers can write
 * one query for both. The expression methods paste the caller's SQL text into a template
 * unchecked, and the two variants aim at the same result, with dates in whole seconds and no zone.
 * translateDdl() takes one statement and tries its special forms in order before the general type
 * replacements. It returns a list because a statement may need no counterpart, in which case the
 * list is empty.
 */
#include "platform/db/Dialect.h"

#include "platform/db/DateTime.h"

#include <QRegularExpression>

namespace qelta::db {

const Dialect& Dialect::of(Backend b) {
    static const Dialect sqlite(Backend::Sqlite);
    static const Dialect pg(Backend::Postgres);
    return b == Backend::Sqlite ? sqlite : pg;
}

const QStringList& schemaNames() {
    static const QStringList names{"QELTA",     "QELTA_PCP", "QELTA_VEN", "QELTA_MAT",
                                   "QELTA_PEC", "QELTA_FIS", "QELTA_RH",  "QELTA_NFE",
                                   "QELTA_CST", "QELTA_FIN", "QELTA_GER"};
    return names;
}

QString Dialect::nextValueSql() const {
    // LAST_VALUE holds the last number handed out, so the update raises it and returns the new one
    // in a single statement. A name that is not in the table updates nothing and returns no row.
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("UPDATE QELTA.DB_SEQUENCE SET LAST_VALUE = LAST_VALUE + INCREMENT_BY "
                              "WHERE NAME = UPPER(:SEQ) RETURNING LAST_VALUE AS SEQUENCIAL");
    return QStringLiteral("SELECT nextval(CAST(LOWER(:SEQ) AS regclass)) AS SEQUENCIAL");
}

QString Dialect::serverNow() const {
    // Without 'localtime' SQLite would give UTC, while the stored dates are wall-clock time.
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("datetime('now', 'localtime')");
    return QStringLiteral("LOCALTIMESTAMP(0)");
}

QString Dialect::dateLiteral(const QDateTime& value) const {
    const QString text = QLatin1Char('\'') + toDbText(naive(value)) + QLatin1Char('\'');
    if (m_backend == Backend::Sqlite)
        return text;
    return QStringLiteral("TIMESTAMP ") + text;
}

QString Dialect::addDays(const QString& dateExpr, const QString& daysExpr) const {
    // Days may be fractional: 0.5 adds twelve hours. The inner parentheses keep an expression such
    // as "A - B" together.
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("datetime(julianday(%1) + (%2))").arg(dateExpr, daysExpr);
    return QStringLiteral("CAST((%1) + (%2) * INTERVAL '1 day' AS TIMESTAMP(0))").arg(dateExpr, daysExpr);
}

QString Dialect::dateTimeText(const QString& dateExpr) const {
    // arg() replaces only numbered markers, so the strftime codes, which are letters, stay as they
    // are.
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("strftime('%d/%m/%Y %H:%M:%S', %1)").arg(dateExpr);
    return QStringLiteral("to_char(%1, 'DD/MM/YYYY HH24:MI:SS')").arg(dateExpr);
}

QString Dialect::dateTimeFromText(const QString& textExpr) const {
    // SQLite has no parser for day-first text, so the parts are cut out by position: "05/03/2024
    // 14:30:00" becomes "2024-03-05 14:30:00". With a date alone the last substr is empty, and
    // nullif and coalesce turn it into midnight.
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("datetime(substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || substr(%1, 1, "
                              "2) || ' ' || "
                              "coalesce(nullif(substr(%1, 12, 8), ''), '00:00:00'))")
            .arg(textExpr);
    return QStringLiteral("CAST(to_timestamp(%1, 'DD/MM/YYYY HH24:MI:SS') AS TIMESTAMP(0))").arg(textExpr);
}

QString Dialect::displayText(const QString& expr, FieldType type) const {
    const bool sqlite = m_backend == Backend::Sqlite;
    switch (type) {
    case FieldType::DateTime:
        // Midnight counts as a date without a time, the same rule toDisplayText() follows.
        if (sqlite)
            return QStringLiteral("CASE WHEN time(%1) = '00:00:00' THEN strftime('%d/%m/%Y', %1) "
                                  "ELSE strftime('%d/%m/%Y %H:%M:%S', %1) END")
                .arg(expr);
        return QStringLiteral("CASE WHEN %1 = date_trunc('day', %1) THEN to_char(%1, 'DD/MM/YYYY') "
                              "ELSE to_char(%1, 'DD/MM/YYYY HH24:MI:SS') END")
            .arg(expr);
    case FieldType::Number:
        // 12.5 prints as "12.500000000000000" and is trimmed to "12,5". Zeros and the dot are
        // trimmed in separate steps so that 100 stops at "100." and does not shrink to "1". The
        // NULL test is needed because printf would turn NULL into zero.
        if (sqlite)
            return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL "
                                  "ELSE REPLACE(RTRIM(RTRIM(printf('%.15f', %1), '0'), '.'), '.', ',') END")
                .arg(expr);
        return QStringLiteral("REPLACE(CAST(trim_scale(CAST(%1 AS NUMERIC)) AS VARCHAR), '.', ',')")
            .arg(expr);
    default:
        return QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(expr);
    }
}

QString Dialect::truncDay(const QString& dateExpr) const {
    // date() alone returns ten characters; datetime() puts "00:00:00" back, so the result compares
    // as text with stored values.
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("datetime(date(%1))").arg(dateExpr);
    return QStringLiteral("CAST(date_trunc('day', %1) AS TIMESTAMP(0))").arg(dateExpr);
}

QString Dialect::crlf() const {
    return m_backend == Backend::Sqlite ? QStringLiteral("(char(13) || char(10))")
                                        : QStringLiteral("(chr(13) || chr(10))");
}

// Returns b minus a with the fraction kept: 36 hours give 1.5.
QString Dialect::daysBetween(const QString& aExpr, const QString& bExpr) const {
    if (m_backend == Backend::Sqlite)
        return QStringLiteral("(julianday(%2) - julianday(%1))").arg(aExpr, bExpr);
    return QStringLiteral("(EXTRACT(EPOCH FROM ((%2) - (%1))) / 86400.0)").arg(aExpr, bExpr);
}

QStringList Dialect::translateDdl(const QString& statement) const {
    // Anchored at both ends, so a sequence with further clauses does not match and goes on to the
    // later steps.
    static const QRegularExpression seq(
        QStringLiteral(R"(^\s*CREATE\s+SEQUENCE\s+(\w+)\.(\w+)(?:\s+START\s+WITH\s+(\d+))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // The dot also matches line breaks here, so the column list may span several lines.
    static const QRegularExpression index(
        QStringLiteral(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX\s+(\w+)\s+ON\s+(\w+)\.(\w+)\s*(\(.*\))\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    if (auto m = seq.match(statement); m.hasMatch()) {
        const QString start = m.captured(3).isEmpty() ? QStringLiteral("1") : m.captured(3);
        if (m_backend == Backend::Postgres)
            return {QStringLiteral("CREATE SEQUENCE %1.%2 START WITH %3")
                        .arg(m.captured(1), m.captured(2), start)};
        // One less than the start is stored because nextValueSql() adds before it returns: START
        // WITH 100 stores 99 and the first number is 100. The name is upper-cased to match the
        // UPPER(:SEQ) lookup.
        return {QStringLiteral("INSERT INTO QELTA.DB_SEQUENCE (NAME, LAST_VALUE, INCREMENT_BY) "
                               "VALUES ('%1.%2', %3 - 1, 1)")
                    .arg(m.captured(1).toUpper(), m.captured(2).toUpper(), start)};
    }
    if (auto m = index.match(statement); m.hasMatch()) {
        if (m_backend == Backend::Postgres)
            return {statement};
        // Index names are per schema on PostgreSQL and per file on SQLite: the schema goes
        // into the name.
        return {
            QStringLiteral("CREATE %1INDEX %2.%3 ON %2.%4 %5")
                .arg(m.captured(1).toUpper(), m.captured(3), m.captured(2), m.captured(4), m.captured(5))};
    }
    static const QRegularExpression alterType(
        QStringLiteral(R"(^\s*ALTER\s+TABLE\s+\w+\.\w+\s+ALTER\s+COLUMN\s+\w+\s+TYPE\s)"),
        QRegularExpression::CaseInsensitiveOption);
    if (m_backend == Backend::Sqlite && alterType.match(statement).hasMatch())
        return {}; // SQLite keeps any length in a text column: widening one changes nothing
    if (m_backend == Backend::Sqlite)
        return {statement};
    QString pg = statement;
    // The lookahead skips a TIMESTAMP that already has a precision, which would otherwise end up
    // with two. The word boundaries leave names such as TIMESTAMP_X alone.
    static const QRegularExpression ts(QStringLiteral(R"(\bTIMESTAMP\b(?!\s*\())"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blob(QStringLiteral(R"(\bBLOB\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    pg.replace(ts, QStringLiteral("TIMESTAMP(0)"));
    pg.replace(blob, QStringLiteral("BYTEA"));
    return {pg};
}

} // namespace qelta::db
