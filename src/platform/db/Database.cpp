/*
 * Keeps the list of live databases by name and opens each one's session when it is first asked
 * for. A database enters the list in its constructor and leaves it in its destructor, both under
 * one mutex. connection() returns the held session, borrowed or opened earlier, and reads the
 * parameters only when there is none. Changed parameters therefore take effect only after close().
 */
#include "platform/db/Database.h"

#include "platform/db/DbError.h"

#include <QMutex>
#include <QVector>

namespace qelta::db {

namespace {
QMutex registryMutex;
QVector<Database*>& registry() {
    static QVector<Database*> all;
    return all;
}

// Quotes a value for a libpq connection string.
QString conninfoValue(QString v) {
    // Backslashes are doubled first; the other order would double the ones added before quotes.
    // For example, a'b becomes 'a\'b'.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}
} // namespace

Database::Database(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {
    QMutexLocker lock(&registryMutex);
    registry().append(this);
}

Database::~Database() {
    // Runs before the mutex is taken, because a closing() handler that calls find() would
    // otherwise block on it.
    close();
    QMutexLocker lock(&registryMutex);
    registry().removeAll(this);
}

QString Database::param(const QString& key) const {
    for (const QString& line : params) {
        // Only the first "=" splits the line, so "DATABASE=host=x dbname=y" yields "host=x
        // dbname=y".
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

void Database::adopt(std::unique_ptr<Connection> borrowed) {
    close();
    m_connection = std::move(borrowed);
}

void Database::close() {
    if (!m_connection)
        return;
    // Emitted while the session still exists, so handlers can still use it.
    emit closing();
    m_connection.reset();
}

Connection& Database::connection() {
    if (m_connection)
        return *m_connection;
    const QString driver = param(QStringLiteral("DRIVER")).trimmed().toUpper();
    const QString database = param(QStringLiteral("DATABASE"));
    if (database.isEmpty())
        throw DbError(QStringLiteral("Database %1: no connection (no host handle and no DATABASE parameter)").arg(m_name));
    if (driver == QLatin1String("SQLITE")) {
        m_connection = Connection::openSqlite(database, param(QStringLiteral("USER NAME")));
    } else {
        // Any driver other than SQLITE, including a missing one, ends up here.
        QString info = database;
        if (const QString user = param(QStringLiteral("USER NAME")); !user.isEmpty())
            info += QStringLiteral(" user=") + conninfoValue(user);
        if (const QString pw = param(QStringLiteral("PASSWORD")); !pw.isEmpty())
            info += QStringLiteral(" password=") + conninfoValue(pw);
        m_connection = Connection::openPostgres(info);
    }
    if (afterConnect) {
        try {
            afterConnect(*m_connection);
        } catch (...) {
            // Dropping the session makes the next call open and prepare a new one instead of
            // returning one whose setup failed.
            m_connection.reset();
            throw;
        }
    }
    return *m_connection;
}

Database* Database::find(const QString& name) {
    QMutexLocker lock(&registryMutex);
    for (Database* d : registry())
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

Connection& Database::connectionOf(const QString& name) {
    Database* d = find(name);
    if (!d)
        throw DbError(QStringLiteral("Database '%1' não existe").arg(name));
    return d->connection();
}

} // namespace qelta::db
