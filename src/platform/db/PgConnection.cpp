#include "platform/db/PgConnection.h"
#include "platform/db/DbError.h"

#include "platform/db/DateTime.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <libpq-fe.h>
#include <vector>

namespace qelta::db {

namespace {

// Type oids of the pg_type catalogue that the layer converts.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

FieldType fieldTypeOf(Oid oid) {
    switch (oid) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return FieldType::Number;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return FieldType::DateTime;
    case kBytea:
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

QVariant readValue(const PGresult* r, int row, int col, Oid oid) {
    if (PQgetisnull(r, row, col))
        return {};
    const char* raw = PQgetvalue(r, row, col);
    const int len = PQgetlength(r, row, col);
    switch (fieldTypeOf(oid)) {
    case FieldType::Number:
        if (oid == kBool)
            return raw[0] == 't' ? 1.0 : 0.0;
        return QByteArray(raw, len).toDouble();
    case FieldType::DateTime:
        return fromDbText(QString::fromLatin1(raw, std::min(len, 19)));
    case FieldType::Blob: {
        size_t out = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &out);
        QByteArray b(reinterpret_cast<const char*>(bytes), qsizetype(out));
        PQfreemem(bytes);
        return b;
    }
    default:
        return QString::fromUtf8(raw, len);
    }
}

void ignoreNotice(void*, const char*) {}

void configure(PGconn* c) {
    PQsetNoticeProcessor(c, ignoreNotice, nullptr);
    PQsetClientEncoding(c, "UTF8");
    // Backslashes in literals are plain characters (the filter builder's literals rely on it).
    PGresult* r = PQexec(c, "SET datestyle TO 'ISO, YMD'; SET intervalstyle TO 'postgres'; "
                            "SET standard_conforming_strings TO on");
    PQclear(r);
}

QString connectionError(PGconn* c) {
    QString msg = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    return msg.isEmpty() ? QStringLiteral("connection to server lost") : msg;
}

} // namespace

PGconn* PgConnection::openHandle(const QString& conninfo) {
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    if (!c)
        throw DbError(QStringLiteral("out of memory"));
    if (PQstatus(c) != CONNECTION_OK) {
        const QString msg = connectionError(c);
        PQfinish(c);
        throw DbError(msg, QStringLiteral("08001"));
    }
    configure(c);
    return c;
}

PgConnection::PgConnection(const QString& conninfo) {
    m_conn = openHandle(conninfo);
    m_connectInfo = conninfo;
}

PgConnection::PgConnection(PGconn* adopted, const QString& conninfo) : m_conn(adopted) {
    m_adopted = true;
    m_connectInfo = conninfo;
    configure(m_conn);
}

PgConnection::~PgConnection() {
    // A borrowed session lives on in its host: the statements prepared here are let go.
    if (m_adopted && m_conn && PQstatus(m_conn) == CONNECTION_OK)
        dropPrepared();
    if (!m_adopted && m_conn)
        PQfinish(m_conn);
}

namespace {

// Whether the statement's first word (after blanks and opening brackets) is one of `words`.
bool startsWithWord(const QString& text, std::initializer_list<const char*> words) {
    int i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == QLatin1Char('(')))
        ++i;
    const QStringView head = QStringView(text).mid(i, 6);
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return head.startsWith(QLatin1String(w), Qt::CaseInsensitive); });
}

// Statements worth keeping prepared: those the planner plans. Anything else (DDL, transaction
// control, SET) runs unprepared, and DDL drops the kept plans, whose tables may have changed.
bool plannable(const QString& text) {
    return startsWithWord(text, {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"});
}

bool changesTables(const QString& text) {
    return startsWithWord(text, {"CREATE", "ALTER", "DROP"});
}

// How many statements a session keeps prepared; past it the oldest half goes.
constexpr int kMaxPrepared = 400;

} // namespace

const ParsedSql& PgConnection::parsed(const QString& sql) {
    auto it = m_parsed.constFind(sql);
    if (it != m_parsed.constEnd())
        return it.value();
    if (m_parsed.size() >= kMaxPrepared * 2)
        m_parsed.clear();
    return m_parsed.insert(sql, parseSql(sql, Backend::Postgres)).value();
}

void PgConnection::dropPrepared() {
    if (m_prepared.isEmpty())
        return;
    QByteArray script;
    for (auto it = m_prepared.cbegin(); it != m_prepared.cend(); ++it)
        script += "DEALLOCATE " + it.value().name + ";";
    m_prepared.clear();
    // In a failed transaction the server refuses the DEALLOCATE; the names then stay taken and
    // new ones are used (they differ by their number).
    if (PQtransactionStatus(m_conn) != PQTRANS_INERROR)
        PQclear(PQexec(m_conn, script.constData()));
}

void PgConnection::trimPrepared() {
    // The least recently used half is let go.
    std::vector<std::pair<quint64, QByteArray>> uso;
    for (auto it = m_prepared.cbegin(); it != m_prepared.cend(); ++it)
        uso.emplace_back(it.value().lastUse, it.key());
    std::sort(uso.begin(), uso.end());
    QByteArray script;
    for (size_t i = 0; i < uso.size() / 2; ++i) {
        script += "DEALLOCATE " + m_prepared.value(uso[i].second).name + ";";
        m_prepared.remove(uso[i].second);
    }
    PQclear(PQexec(m_conn, script.constData()));
}

namespace {
std::atomic<quint64> statementCount{0};
}

quint64 PgConnection::statementsSent() {
    return statementCount.load(std::memory_order_relaxed);
}

ResultSet PgConnection::execute(const QString& sql, const Params& params) {
    statementCount.fetch_add(1, std::memory_order_relaxed);
    const ParsedSql parsed = this->parsed(sql);
    const int n = int(parsed.names.size());
    std::vector<QByteArray> storage(n);
    std::vector<const char*> values(n, nullptr);
    std::vector<Oid> types(n, 0);
    std::vector<int> lengths(n, 0), formats(n, 0);
    for (int i = 0; i < n; ++i) {
        const Param* p = params.find(parsed.names[i]);
        const QVariant v = p ? normalized(p->value) : QVariant();
        const FieldType t = v.isValid() ? typeOf(v) : (p ? p->type : FieldType::Unknown);
        switch (t) {
        case FieldType::Number:
            types[i] = kNumeric;
            if (v.isValid())
                storage[i] = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        case FieldType::DateTime:
            types[i] = kTimestamp;
            if (v.isValid())
                storage[i] = toDbText(v.toDateTime()).toUtf8();
            break;
        case FieldType::Blob:
            types[i] = kBytea;
            formats[i] = 1;
            if (v.isValid())
                storage[i] = v.toByteArray();
            break;
        default:
            if (v.isValid())
                storage[i] = v.toString().toUtf8();
            break;
        }
        if (v.isValid()) {
            values[i] = storage[i].constData();
            lengths[i] = int(storage[i].size());
        }
    }
    const QByteArray text = parsed.text.toUtf8();
    PGresult* r = nullptr;
    const PGTransactionStatusType before = PQtransactionStatus(m_conn);
    if (plannable(parsed.text) && before != PQTRANS_INERROR) {
        // Repeated statements are prepared once per session and then only bound and run: the
        // planning of the station's joins costs more than running them.
        QByteArray key = text;
        key.append('\0').append(reinterpret_cast<const char*>(types.data()), qsizetype(n * sizeof(Oid)));
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto it = m_prepared.find(key);
            if (it == m_prepared.end()) {
                if (m_prepared.size() >= kMaxPrepared)
                    trimPrepared();
                // Names are unique in the process: a host's session may be wrapped more than once.
                static std::atomic<quint64> statements{0};
                const QByteArray name = "qelta_s" + QByteArray::number(++statements);
                PGresult* p = PQprepare(m_conn, name.constData(), text.constData(), n, types.data());
                if (!p || PQresultStatus(p) != PGRES_COMMAND_OK) {
                    r = p; // the statement's own error (syntax, missing table), reported below
                    break;
                }
                PQclear(p);
                it = m_prepared.insert(key, Prepared{name, 0});
            }
            it.value().lastUse = ++m_useCount;
            r = PQexecPrepared(m_conn, it.value().name.constData(), n, values.data(), lengths.data(),
                               formats.data(), 0);
            const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            // A table changed under the kept plan ("cached plan must not change result type"),
            // or the server let the statement go: it is prepared again, and run again when the
            // failure spoilt no transaction.
            if (!state || (qstrcmp(state, "0A000") != 0 && qstrcmp(state, "26000") != 0))
                break;
            const QByteArray stale = it.value().name;
            m_prepared.erase(it);
            if (before != PQTRANS_IDLE)
                break;
            PQclear(r);
            r = nullptr;
            PQclear(PQexec(m_conn, ("DEALLOCATE " + stale).constData()));
        }
    } else {
        r = PQexecParams(m_conn, text.constData(), n, types.data(), values.data(), lengths.data(),
                         formats.data(), 0);
        if (changesTables(parsed.text))
            dropPrepared();
    }
    if (!r)
        throw DbError(connectionError(m_conn), QStringLiteral("08006"), sql);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        QString msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (msg.isEmpty())
            msg = connectionError(m_conn);
        const QString code = state ? QString::fromLatin1(state) : QString();
        PQclear(r);
        throw DbError(
            msg, code.isEmpty() && PQstatus(m_conn) == CONNECTION_BAD ? QStringLiteral("08006") : code, sql);
    }
    ResultSet result;
    const int cols = PQnfields(r);
    std::vector<Oid> oids(cols);
    for (int c = 0; c < cols; ++c) {
        oids[c] = PQftype(r, c);
        result.columns.append(Column{QString::fromUtf8(PQfname(r, c)), fieldTypeOf(oids[c])});
    }
    const int rows = PQntuples(r);
    result.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QVector<QVariant> values(cols);
        for (int c = 0; c < cols; ++c) {
            values[c] = readValue(r, row, c, oids[c]);
            // Digits a double cannot keep travel as the server's text beside the number.
            if ((oids[c] == kNumeric || oids[c] == kInt8) && !PQgetisnull(r, row, c)) {
                const QLatin1String text(PQgetvalue(r, row, c), PQgetlength(r, row, c));
                if (needsExactText(QString(text)))
                    result.setExactNumberText(row, c, QString(text));
            }
        }
        result.rows.append(std::move(values));
    }
    const char* affected = PQcmdTuples(r);
    result.rowsAffected = (affected && *affected) ? QByteArray(affected).toLongLong() : 0;
    PQclear(r);
    return result;
}

void PgConnection::begin() {
    if (inTransaction())
        throw DbError(QStringLiteral("cannot start a transaction within a transaction"));
    execute(QStringLiteral("BEGIN"));
}

void PgConnection::commit() {
    execute(QStringLiteral("COMMIT"));
}

void PgConnection::rollback() {
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        execute(QStringLiteral("ROLLBACK"));
}

bool PgConnection::inTransaction() const {
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgConnection::executeScript(const QString& sql) {
    // Scripts change tables (schema steps): plans kept for the old tables are let go.
    dropPrepared();
    statementCount.fetch_add(1, std::memory_order_relaxed);
    PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString msg =
            r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : connectionError(m_conn);
        PQclear(r);
        throw DbError(msg, state ? QString::fromLatin1(state) : QString(), sql);
    }
    PQclear(r);
}

} // namespace qelta::db
