#include "platform/db/PgConnection.h"
#include "platform/db/DbError.h"

#include "platform/db/DateTime.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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

// Keepalive probes and a limit on unacknowledged data on the session's socket, so a dead path is
// found in seconds; set on the socket itself, so a host's session gets them too.
void limitSocket(PGconn* c) {
    const int fd = PQsocket(c);
    if (fd < 0)
        return;
    const SessionLimits& l = SessionLimits::installation();
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (l.keepaliveIdleSeconds > 0)
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &l.keepaliveIdleSeconds, sizeof(int));
    if (l.keepaliveIntervalSeconds > 0)
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &l.keepaliveIntervalSeconds, sizeof(int));
    if (l.keepaliveCount > 0)
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &l.keepaliveCount, sizeof(int));
    if (l.tcpUserTimeoutMs > 0) {
        const unsigned ms = unsigned(l.tcpUserTimeoutMs);
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms);
    }
}

// Sets the session up the way the layer expects and returns its key (qelta.sessao: the backend's
// process and start time, as qelta_session_id() works it out).
QByteArray configure(PGconn* c) {
    PQsetNoticeProcessor(c, ignoreNotice, nullptr);
    PQsetClientEncoding(c, "UTF8");
    limitSocket(c);
    // Backslashes in literals are plain characters (the filter builder's literals rely on it).
    PGresult* r = PQexec(
        c, "SET datestyle TO 'ISO, YMD'; SET intervalstyle TO 'postgres'; "
           "SET standard_conforming_strings TO on; "
           "SELECT COALESCE(NULLIF(current_setting('qelta.sessao', true), ''), set_config('qelta.sessao', "
           "(SELECT pg_backend_pid() || '@' || CAST(CAST(EXTRACT(EPOCH FROM backend_start) * 1000000 AS bigint) "
           "AS text) FROM pg_stat_activity WHERE pid = pg_backend_pid()), false))");
    QByteArray key;
    if (r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        key = QByteArray(PQgetvalue(r, 0, 0));
    PQclear(r);
    return key;
}

QString connectionError(PGconn* c) {
    QString msg = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    return msg.isEmpty() ? QStringLiteral("connection to server lost") : msg;
}

// The session is gone: connection failures, a backend terminated or the server shutting down.
bool lostSession(const char* state) {
    return state && (qstrncmp(state, "08", 2) == 0 || qstrcmp(state, "57P01") == 0 ||
                     qstrcmp(state, "57P02") == 0 || qstrcmp(state, "57P03") == 0);
}

// The new-session defaults of the installation's limits; the connection string's own values win.
PGconn* connectWithLimits(const QString& conninfo) {
    const SessionLimits& l = SessionLimits::installation();
    const QByteArray timeout = QByteArray::number(l.connectSeconds);
    const QByteArray info = conninfo.toUtf8();
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {timeout.constData(), info.constData(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

} // namespace

namespace {

PGconn* connectChecked(const QString& conninfo) {
    PGconn* c = connectWithLimits(conninfo);
    if (!c)
        throw DbError(QStringLiteral("out of memory"));
    if (PQstatus(c) != CONNECTION_OK) {
        const QString msg = connectionError(c);
        PQfinish(c);
        throw DbError(msg, QStringLiteral("08001"));
    }
    return c;
}

} // namespace

PGconn* PgConnection::openHandle(const QString& conninfo) {
    PGconn* c = connectChecked(conninfo);
    configure(c);
    return c;
}

PgConnection::PgConnection(const QString& conninfo) {
    m_conn = connectChecked(conninfo);
    m_connectInfo = conninfo;
    m_sessionKey = configure(m_conn);
}

PgConnection::PgConnection(PGconn* adopted, const QString& conninfo) : m_conn(adopted) {
    m_adopted = true;
    m_connectInfo = conninfo;
    m_sessionKey = configure(m_conn);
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

// How much longer than the server's statement limit the layer waits for an answer: past it the
// server (or the path to it) is taken as gone.
constexpr int kAnswerMarginMs = 2000;

bool PgConnection::waitSocket(bool forWrite, const QDeadlineTimer& deadline) const {
    pollfd p{PQsocket(m_conn), short(forWrite ? POLLOUT : POLLIN), 0};
    if (p.fd < 0)
        return true; // libpq reports the broken session itself
    for (;;) {
        const qint64 left = deadline.remainingTime();
        const int n = poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

// The server answered nothing in time: the session is given up (its socket shut, so libpq and
// a host sharing the handle see it broken) and reported as lost.
void PgConnection::cut(const QString& why) {
    const int fd = PQsocket(m_conn);
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
    m_cutReason = why;
}

// The whole answer to what was sent: the first error, else the last result; nullptr when the
// session failed before answering. With a statement limit, waits no longer than it allows.
PGresult* PgConnection::answer() {
    const QDeadlineTimer deadline =
        m_statementMs > 0 ? QDeadlineTimer(m_statementMs + kAnswerMarginMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(m_conn)) {
            if (!waitSocket(false, deadline)) {
                PQclear(kept);
                cut(QStringLiteral("connection to server lost: no answer within %1 s")
                        .arg((m_statementMs + kAnswerMarginMs) / 1000.0, 0, 'f', 1));
                return nullptr;
            }
            if (!PQconsumeInput(m_conn))
                break; // PQgetResult reports the failure
        }
        PGresult* r = PQgetResult(m_conn);
        if (!r)
            break;
        const ExecStatusType st = PQresultStatus(r);
        const bool failed = st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY;
        const bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK &&
                                PQresultStatus(kept) != PGRES_TUPLES_OK && PQresultStatus(kept) != PGRES_EMPTY_QUERY;
        if (keptFailed && !failed) {
            PQclear(r);
        } else if (!keptFailed) {
            PQclear(kept);
            kept = r;
        } else {
            PQclear(r);
        }
        if (PQstatus(m_conn) == CONNECTION_BAD)
            break;
    }
    return kept;
}

// After a failed statement: a session found gone is marked, to be opened again by the next
// statement, or, when it held its caller's transaction, once that caller has rolled back.
void PgConnection::noteLoss(PGTransactionStatusType before) {
    m_lost = true;
    m_lostInTransaction = before != PQTRANS_IDLE;
    m_prepared.clear(); // they went with the session
}

// Opens the lost session again on the same handle (a host's handle stays valid), within the
// connection limit, and restores what the layer had set on it: formats, the session key (so its
// per-session rows are its own again), limits and settings. Statements are prepared again as
// they are next run.
void PgConnection::reconnect() {
    const QDeadlineTimer deadline(qint64(SessionLimits::installation().connectSeconds) * 1000);
    if (!PQresetStart(m_conn))
        throw DbError(connectionError(m_conn), QStringLiteral("08001"));
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK) {
        if (st == PGRES_POLLING_FAILED)
            throw DbError(connectionError(m_conn), QStringLiteral("08001"));
        if (!waitSocket(st == PGRES_POLLING_WRITING, deadline)) {
            const int fd = PQsocket(m_conn);
            if (fd >= 0)
                shutdown(fd, SHUT_RDWR);
            throw DbError(QStringLiteral("could not connect to server: no answer within %1 s")
                              .arg(SessionLimits::installation().connectSeconds),
                          QStringLiteral("08001"));
        }
        st = PQresetPoll(m_conn);
    }
    configure(m_conn);
    QList<QPair<QByteArray, QByteArray>> restore = m_settings;
    if (!m_sessionKey.isEmpty())
        restore.prepend({"qelta.sessao", m_sessionKey});
    restore.append({"statement_timeout", QByteArray::number(m_statementMs)});
    restore.append({"idle_in_transaction_session_timeout", QByteArray::number(m_idleMs)});
    QByteArray sql = "SELECT ";
    std::vector<const char*> values;
    for (int i = 0; i < restore.size(); ++i) {
        sql += (i ? ", " : "") + QByteArray("set_config($") + QByteArray::number(2 * i + 1) + ", $" +
               QByteArray::number(2 * i + 2) + ", false)";
        values.push_back(restore[i].first.constData());
        values.push_back(restore[i].second.constData());
    }
    PGresult* r = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    const bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK;
    const QString msg = ok ? QString() : (r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : connectionError(m_conn));
    PQclear(r);
    if (!ok)
        throw DbError(msg, QStringLiteral("08001"));
    m_prepared.clear();
    m_lost = m_lostInTransaction = false;
}

void PgConnection::setStatementTimeout(int ms) {
    execute(QStringLiteral("SELECT set_config('statement_timeout', :v, false)"),
            {{QStringLiteral("v"), QString::number(std::max(ms, 0))}});
    m_statementMs = std::max(ms, 0);
}

void PgConnection::setIdleInTransactionTimeout(int ms) {
    execute(QStringLiteral("SELECT set_config('idle_in_transaction_session_timeout', :v, false)"),
            {{QStringLiteral("v"), QString::number(std::max(ms, 0))}});
    m_idleMs = std::max(ms, 0);
}

void PgConnection::setSessionSetting(const QString& name, const QString& value) {
    Connection::setSessionSetting(name, value);
    const QByteArray n = name.toUtf8();
    for (auto& s : m_settings)
        if (s.first == n) {
            s.second = value.toUtf8();
            return;
        }
    m_settings.append({n, value.toUtf8()});
}

ResultSet PgConnection::execute(const QString& sql, const Params& params) {
    statementCount.fetch_add(1, std::memory_order_relaxed);
    if (!m_lost && PQstatus(m_conn) == CONNECTION_BAD)
        noteLoss(PQTRANS_IDLE); // broken while idle (a host sharing the handle found it so)
    if (m_lost) {
        if (m_lostInTransaction)
            throw DbError(QStringLiteral("connection to server lost; the transaction was not completed"),
                          QStringLiteral("08003"), sql);
        reconnect();
    }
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
                PGresult* p = PQsendPrepare(m_conn, name.constData(), text.constData(), n, types.data())
                                  ? answer()
                                  : nullptr;
                if (!p || PQresultStatus(p) != PGRES_COMMAND_OK) {
                    r = p; // the statement's own error (syntax, missing table), reported below
                    break;
                }
                PQclear(p);
                it = m_prepared.insert(key, Prepared{name, 0});
            }
            it.value().lastUse = ++m_useCount;
            r = PQsendQueryPrepared(m_conn, it.value().name.constData(), n, values.data(), lengths.data(),
                                    formats.data(), 0)
                    ? answer()
                    : nullptr;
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
        r = PQsendQueryParams(m_conn, text.constData(), n, types.data(), values.data(), lengths.data(),
                              formats.data(), 0)
                ? answer()
                : nullptr;
        if (changesTables(parsed.text))
            dropPrepared();
    }
    if (!r) {
        noteLoss(before);
        const QString why = m_cutReason.isEmpty() ? connectionError(m_conn) : m_cutReason;
        m_cutReason.clear();
        throw DbError(why, QStringLiteral("08006"), sql);
    }
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        QString msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (msg.isEmpty())
            msg = connectionError(m_conn);
        QString code = state ? QString::fromLatin1(state) : QString();
        PQclear(r);
        if (code.isEmpty() && PQstatus(m_conn) == CONNECTION_BAD)
            code = QStringLiteral("08006");
        if (PQstatus(m_conn) == CONNECTION_BAD || lostSession(code.toLatin1().constData()))
            noteLoss(before);
        throw DbError(msg, code, sql);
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
    if (m_lost || PQstatus(m_conn) == CONNECTION_BAD) {
        m_lost = true;
        m_prepared.clear();
        m_lostInTransaction = false; // the transaction went with the session
        return;
    }
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        execute(QStringLiteral("ROLLBACK"));
}

bool PgConnection::inTransaction() const {
    if (m_lost)
        return m_lostInTransaction;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgConnection::executeScript(const QString& sql) {
    if (m_lost && !m_lostInTransaction)
        reconnect();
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
