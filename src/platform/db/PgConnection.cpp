#include "platform/db/PgConnection.h"
#include "platform/db/DbError.h"

#include "platform/db/DateTime.h"

#include <QLocale>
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
    if (!m_adopted && m_conn)
        PQfinish(m_conn);
}

ResultSet PgConnection::execute(const QString& sql, const Params& params) {
    const ParsedSql parsed = parseSql(sql, Backend::Postgres);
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
    PGresult* r = PQexecParams(m_conn, text.constData(), n, types.data(), values.data(), lengths.data(),
                               formats.data(), 0);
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
