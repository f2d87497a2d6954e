/*
 * Runs SQL on one SQLite handle, either opened here or adopted from a host. A statement's text is
 * parsed and prepared once, kept in a cache, then bound, stepped and reset at each execution, with
 * values converted by the column's declared type and the stored type together. Writes outside a
 * transaction are wrapped in one that takes the write lock at the start. User and company live in
 * a map shared by the process and keyed by handle, so that code holding only the sqlite3 pointer
 * can reach them.
 */
#include "platform/db/SqliteConnection.h"
#include "platform/db/DbError.h"

#include "platform/db/DateTime.h"
#include "platform/db/SqliteFunctions.h"

#include <QDir>
#include <QMutex>
#include <cmath>
#include <map>
#include <sqlite3.h>

namespace qelta::db {

namespace {

// When this many statements are cached, prepare() empties the whole cache before adding the next.
constexpr int kCacheLimit = 128;

// Guards the map itself, that is finding, adding and removing entries. It is not held while a
// caller uses the session it was given.
QMutex sessionsMutex;
std::map<sqlite3*, SqliteSession>& sessions() {
    static std::map<sqlite3*, SqliteSession> map;
    return map;
}

// The first matching test wins, so the order matters: "TIMESTAMP" is a date and "VARCHAR(20)" a
// text before the number words are tried. Expressions have no declared type and give Unknown.
FieldType fromDeclType(const char* decl) {
    if (!decl)
        return FieldType::Unknown;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("DATE") || d.contains("TIME"))
        return FieldType::DateTime;
    if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB"))
        return FieldType::Text;
    if (d.contains("BLOB"))
        return FieldType::Blob;
    if (d.contains("INT") || d.contains("NUM") || d.contains("REAL") || d.contains("FLOA") ||
        d.contains("DOUB") || d.contains("DEC"))
        return FieldType::Number;
    return FieldType::Unknown;
}

// SQLite stores a type per value, not per column, so the stored type picks the case and the
// declared one adjusts it. An integer 123 in a text column comes back as "123", and in other
// columns as the double 123.
QVariant readColumn(sqlite3_stmt* st, int i, FieldType declared) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        if (declared == FieldType::Text)
            return QString::number(sqlite3_column_int64(st, i));
        return double(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        if (declared == FieldType::Text)
            return valueText(sqlite3_column_double(st, i));
        return sqlite3_column_double(st, i);
    case SQLITE_BLOB: {
        // The bytes are copied, because SQLite's pointer holds only until the next step or
        // conversion of this row.
        const void* p = sqlite3_column_blob(st, i);
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        QString text = QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        // A column without a declared type, such as an expression, becomes a date only if the text
        // looks like one. Text that does not parse as the expected date or number is returned as
        // it is, not dropped.
        if (declared == FieldType::DateTime || (declared == FieldType::Unknown && looksLikeDbDate(text))) {
            QDateTime dt = fromDbText(text);
            if (dt.isValid())
                return dt;
        }
        if (declared == FieldType::Number) {
            bool ok = false;
            double d = text.toDouble(&ok);
            if (ok)
                return d;
        }
        return text;
    }
    }
}

// An integer beyond a double's 53 bits (an 18-digit code), or a number kept as text, with more
// digits than a double holds: its exact decimal text. Empty otherwise.
QString exactNumberText(sqlite3_stmt* st, int i, FieldType declared) {
    if (declared == FieldType::Text)
        return {};
    if (sqlite3_column_type(st, i) == SQLITE_INTEGER) {
        // 2 to the power 53 is 9007199254740992. The next integer, ending in 993, has no double of
        // its own and would read back as its neighbour, so its text is kept as well.
        const qint64 v = sqlite3_column_int64(st, i);
        return (v > (qint64(1) << 53) || v < -(qint64(1) << 53)) ? QString::number(v) : QString();
    }
    if (declared == FieldType::Number && sqlite3_column_type(st, i) == SQLITE_TEXT) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                               sqlite3_column_bytes(st, i))
                                 .trimmed();
        bool ok = false;
        text.toDouble(&ok);
        return ok && needsExactText(text) ? text : QString();
    }
    return {};
}

void bindValue(sqlite3_stmt* st, int index, const QVariant& raw) {
    const QVariant v = normalized(raw);
    if (!v.isValid()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (typeOf(v)) {
    case FieldType::Number: {
        const double d = v.toDouble();
        // Whole numbers are stored as integers so that keys compare and print exactly.
        if (d == double(qint64(d)) && std::abs(d) < 9.007199254740992e15)
            sqlite3_bind_int64(st, index, qint64(d));
        else
            sqlite3_bind_double(st, index, d);
        break;
    }
    case FieldType::DateTime: {
        // The array ends with this block, before the statement is stepped. SQLITE_TRANSIENT makes
        // SQLite take its own copy, here and in the cases below.
        const QByteArray t = toDbText(v.toDateTime()).toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case FieldType::Blob: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Recognises these by their first word, so "BEGIN IMMEDIATE" counts as BEGIN. execute() must not
// wrap them: SQLite refuses a transaction inside a transaction.
bool isTransactionControl(const QString& sql) {
    static const QStringList words{"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};
    const QString first = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    return words.contains(first);
}

void configure(sqlite3* db) {
    // Wait up to 10 seconds for a lock held by another connection before reporting that the
    // database is busy.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 1);
    registerSqliteFunctions(db);
    // LIKE compares case as PostgreSQL does.
    sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
}

} // namespace

// Creates an empty session on first use of a handle. The reference stays good after the lock is
// released, since std::map does not move its entries; it ends when the connection that owns the
// handle is destroyed.
SqliteSession& sqliteSession(sqlite3* db) {
    QMutexLocker lock(&sessionsMutex);
    return sessions()[db];
}

QString SqliteConnection::fileOf(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("plant.sqlite"));
}

// Returns an open, configured handle that the caller must close. On failure it closes the handle
// itself and throws, and no session entry is made.
sqlite3* SqliteConnection::openHandle(const QString& dataDir, const QString& user) {
    if (!QDir().mkpath(dataDir))
        throw DbError(QStringLiteral("Não foi possível criar a pasta de dados %1").arg(dataDir));
    // Has to come before the open, which would otherwise create a new plant file.
    moveLegacyLayout(dataDir);
    sqlite3* db = nullptr;
    const QByteArray file = fileOf(dataDir).toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the message, so
        // that is copied first, and it still needs closing; the handle is null only when memory
        // ran out.
        QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DbError(msg, QString::number(rc));
    }
    configure(db);
    // WAL: readers and the one writer never wait for each other; FULL: every committed
    // transaction is on disk before the commit returns.
    char* err = nullptr;
    // Foreign key checks are a setting of the connection, not of the file, so they are switched on
    // at each open.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", nullptr,
                     nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
        throw DbError(msg);
    }
    // The name given wins, then the USER environment variable, then "QELTA"; the result is in
    // upper case.
    sqliteSession(db).user =
        user.isEmpty() ? qEnvironmentVariable("USER", "QELTA").toUpper() : user.toUpper();
    return db;
}

SqliteConnection::SqliteConnection(const QString& dataDir, const QString& user) {
    m_db = openHandle(dataDir, user);
    m_connectInfo = dataDir;
}

SqliteConnection::SqliteConnection(sqlite3* adopted, const QString& dataDir) : m_db(adopted) {
    // Marks the handle as the host's: the destructor then neither closes it nor removes its
    // session.
    m_adopted = true;
    m_connectInfo = dataDir;
    // The host and the library each carry their own copy of this layer, so the session (user,
    // company) the host's functions answer with is taken over before ours replace them.
    SqliteSession& session = sqliteSession(m_db);
    if (session.user.isEmpty()) {
        // If the host has no such functions the prepare fails and the session simply stays as it
        // is. finalize accepts the null statement left in that case.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT qelta_user(), qelta_get_empresa()", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            if (const auto* user = sqlite3_column_text(st, 0))
                session.user = QString::fromUtf8(reinterpret_cast<const char*>(user));
            if (sqlite3_column_type(st, 1) != SQLITE_NULL && !session.company.isValid())
                session.company = sqlite3_column_double(st, 1);
        }
        sqlite3_finalize(st);
    }
    configure(m_db);
}

SqliteConnection::~SqliteConnection() {
    // Statements go first, because sqlite3_close_v2 keeps the database open for as long as one of
    // them remains. Entries for scripts hold null, which finalize ignores.
    for (const Prepared& p : std::as_const(m_cache))
        sqlite3_finalize(p.statement);
    if (!m_adopted && m_db) {
        {
            // The session is removed before the handle is closed. Once closed, its address can be
            // given to a new handle, and a late erase would remove that one's session.
            QMutexLocker lock(&sessionsMutex);
            sessions().erase(m_db);
        }
        sqlite3_close_v2(m_db);
    }
}

// Reads the error from the handle, so it must be called before another SQLite call on it replaces
// that error.
void SqliteConnection::fail(const QString& sql) const {
    throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), QString::number(sqlite3_extended_errcode(m_db)),
                  sql);
}

// The statement as written is the cache key: parameters and schema names are worked out once
// per statement text, not at every execution.
const SqliteConnection::Prepared& SqliteConnection::prepare(const QString& sql) {
    // The returned reference points into the cache and is good only until a later call adds an
    // entry or clears it.
    if (auto it = m_cache.constFind(sql); it != m_cache.constEnd())
        return it.value();
    Prepared prepared;
    prepared.parsed = parseSql(sql, Backend::Sqlite);
    const QByteArray utf8 = prepared.parsed.text.toUtf8();
    const char* tail = nullptr;
    // A statement that fails to prepare is not cached, so the same text is tried afresh the next
    // time.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &prepared.statement, &tail) != SQLITE_OK)
        fail(sql);
    // The tail is what follows the first statement. "SELECT 1;" leaves none, while a second
    // statement, or just a comment after the semicolon, sends the text down the script path of
    // execute().
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_finalize(prepared.statement);
        prepared.statement = nullptr; // a script: the caller runs it statement by statement
    }
    if (m_cache.size() >= kCacheLimit) {
        for (const Prepared& old : std::as_const(m_cache))
            sqlite3_finalize(old.statement);
        m_cache.clear();
    }
    return m_cache.insert(sql, prepared).value();
}

ResultSet SqliteConnection::execute(const QString& sql, const Params& params) {
    const Prepared& prepared = prepare(sql);
    const ParsedSql& parsed = prepared.parsed;
    QVector<QVariant> values;
    // Values are lined up with the placeholder numbers. A parameter the caller did not supply is
    // bound as NULL, without an error.
    for (const QString& name : parsed.names) {
        const Param* p = params.find(name);
        values.append(p ? p->value : QVariant());
    }

    ResultSet result;
    auto runOne = [&](sqlite3_stmt* st, bool keepRows) {
        const int count = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(st, i);
            // The placeholder's own number picks the value: "?3" takes the third. In a script a
            // later statement may hold only "?2"; SQLite then counts two slots, and the unnamed
            // first one falls back to its position.
            const int index = name ? atoi(name + 1) : i;
            bindValue(st, i, index >= 1 && index <= values.size() ? values[index - 1] : QVariant());
        }
        // The columns are read after the first step: a statement kept across a change of its
        // table is prepared again by that step, and "SELECT *" then has the new columns.
        int rc = sqlite3_step(st);
        const int columns = sqlite3_column_count(st);
        QVector<FieldType> declared(columns);
        if (keepRows) {
            result.columns.clear();
            for (int c = 0; c < columns; ++c) {
                declared[c] = fromDeclType(sqlite3_column_decltype(st, c));
                result.columns.append(Column{QString::fromUtf8(sqlite3_column_name(st, c)), declared[c]});
            }
        }
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            if (!keepRows)
                continue;
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c) {
                row[c] = readColumn(st, c, declared[c]);
                // A column still without a type takes that of its first value that is not NULL. If
                // there is none, it stays Unknown.
                if (result.columns[c].type == FieldType::Unknown && row[c].isValid())
                    result.columns[c].type = typeOf(row[c]);
                // The row is not appended yet, so the current size of `rows` is the index it will
                // have.
                if (const QString exact = exactNumberText(st, c, declared[c]); !exact.isEmpty())
                    result.setExactNumberText(int(result.rows.size()), c, exact);
            }
            result.rows.append(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            // Message and code are copied before the reset, as later calls on the handle may
            // replace them. The reset is needed even on failure: the statement may be a cached
            // one, and SQLite refuses to bind to a statement still in progress.
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            const QString code = QString::number(sqlite3_extended_errcode(m_db));
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            throw DbError(msg, code, sql);
        }
        // SQLite keeps the count of the last change, so a SELECT asking for it would report that
        // of an earlier write. In a script the counts add up.
        if (!sqlite3_stmt_readonly(st))
            result.rowsAffected += sqlite3_changes64(m_db);
        // Ends the read the statement holds open and lets go of the bound values, which leaves it
        // ready for its next use from the cache.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    };

    if (sqlite3_stmt* st = prepared.statement) {
        // A write outside a transaction takes the write lock up front: a statement that starts
        // as a reader and then asks for the lock can be refused at once by SQLite's deadlock
        // rule ("database is locked") instead of waiting its turn.
        if (inTransaction() || sqlite3_stmt_readonly(st) || isTransactionControl(parsed.text)) {
            runOne(st, true);
            return result;
        }
        lockedStep("BEGIN IMMEDIATE", sql);
        try {
            runOne(st, true);
        } catch (...) {
            // The result is ignored on purpose: SQLite may have rolled back by itself, and the
            // caller should see the first error, not one from this step.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // A failed commit throws from here with the transaction rolled back, so a write either
        // stands or leaves nothing behind.
        lockedStep("COMMIT", sql);
        return result;
    }
    // A script of several statements: run each in turn, keeping the rows of the last.
    const QString text = parsed.text; // the cache may be cleared by a statement below
    // `cursor` and `end` point into this array, which must live until the loop is done.
    const QByteArray utf8 = text.toUtf8();
    const char* cursor = utf8.constData();
    const char* end = cursor + utf8.size();
    while (cursor < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        // Each statement is prepared only after the one before it has run, so it can use a table
        // that one created. The script is not wrapped: without an open transaction its statements
        // commit one by one, and a failure leaves the earlier ones in place.
        if (sqlite3_prepare_v2(m_db, cursor, int(end - cursor), &st, &tail) != SQLITE_OK)
            fail(sql);
        cursor = tail;
        // A stretch of only spaces or comments prepares to nothing; the cursor has already moved
        // past it.
        if (!st)
            continue;
        try {
            runOne(st, true);
        } catch (...) {
            sqlite3_finalize(st);
            throw;
        }
        sqlite3_finalize(st);
    }
    return result;
}

// Runs a transaction statement; `sql` serves only to tell the caller which statement failed.
void SqliteConnection::lockedStep(const char* statement, const QString& sql) {
    if (sqlite3_exec(m_db, statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        const QString code = QString::number(sqlite3_extended_errcode(m_db));
        // A COMMIT can fail and leave the transaction open, which would block later calls to
        // begin(), so it is rolled back. After a failed BEGIN there is none and this is skipped.
        // The message was copied above, as the rollback would replace it.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DbError(msg, code, sql);
    }
}

void SqliteConnection::begin() {
    if (inTransaction())
        throw DbError(QStringLiteral("cannot start a transaction within a transaction"));
    // Takes the write lock now, waiting up to the busy timeout, so a conflict shows here and not
    // halfway through the work.
    lockedStep("BEGIN IMMEDIATE", QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteConnection::commit() {
    lockedStep("COMMIT", QStringLiteral("COMMIT"));
}

void SqliteConnection::rollback() {
    // Doing nothing without a transaction lets a caller roll back after a failed commit, where
    // lockedStep() has already done so.
    if (inTransaction())
        lockedStep("ROLLBACK", QStringLiteral("ROLLBACK"));
}

bool SqliteConnection::inTransaction() const {
    // SQLite itself is asked, not a flag of this class, so a transaction opened by SQL text or by
    // the host of an adopted handle counts too.
    return sqlite3_get_autocommit(m_db) == 0;
}

void SqliteConnection::executeScript(const QString& sql) {
    char* err = nullptr;
    // Takes no parameters: only schema names are mapped, and colons stay as written. sqlite3_exec
    // stops at the first statement that fails, and those before it have already run.
    if (sqlite3_exec(m_db, sqliteNames(sql).toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
        sqlite3_free(err);
        throw DbError(msg, QString::number(sqlite3_extended_errcode(m_db)), sql);
    }
}

} // namespace qelta::db
