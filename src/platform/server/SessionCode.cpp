/*
 * Registers the stored code that sets and reads a session's company and tells what its user may
 * do. registerSessionCode gives the caller's add function one lambda per full name. The lambdas
 * hold no state of their own: whatever they know comes from the arguments and from the connection
 * passed in, whose SQL functions name the current user and company.
 */
#include "platform/db/DbError.h"
#include "platform/db/SqliteConnection.h"
#include "platform/server/StoredCode.h"

#include <sqlite3.h>

namespace qelta::server {

namespace {

// An argument the caller left out reads as a null QVariant instead of an index past the end.
QVariant arg(const QVariantList& args, int i) { return i < args.size() ? args[i] : QVariant(); }

// A column name cannot be a bound parameter, so it is spliced into the SQL text; pass only
// literals from this code, never input.
QVariant restriction(db::Connection& c, const char* column) {
    return c
        .execute(QStringLiteral("SELECT %1 FROM QELTA.USUARIO_RESTRICAO WHERE USUARIO = qelta_user()")
                     .arg(QLatin1String(column)))
        .scalar();
}

} // namespace

void registerSessionCode(const Add& add) {
    // Number and date formats are fixed by the binding layer on both backends.
    add(QStringLiteral("QELTA.SET_NLS_PARAMETERS"), [](db::Connection&, const QVariantList&) { return QVariant(); });

    add(QStringLiteral("QELTA.PKG_QELTA.SET_EMPRESA"), [](db::Connection& c, const QVariantList& args) {
        const QVariant company = db::normalized(arg(args, 0));
        // SQLite has no session settings, so there the company is kept in a structure tied to the
        // native handle.
        if (c.backend() == db::Backend::Sqlite)
            db::sqliteSession(static_cast<sqlite3*>(c.nativeHandle())).company = company;
        else
            c.setSessionSetting(QStringLiteral("qelta.empresa"), db::valueText(company));
        return QVariant();
    });
    add(QStringLiteral("QELTA.PKG_QELTA.GET_EMPRESA"), [](db::Connection& c, const QVariantList&) {
        return c.execute(QStringLiteral("SELECT qelta_get_empresa() AS EMPRESA")).scalar();
    });

    add(QStringLiteral("QELTA.PKG_QELTA.GET_NO_INSERT"),
        [](db::Connection& c, const QVariantList&) { return restriction(c, "NO_INSERT"); });
    add(QStringLiteral("QELTA.PKG_QELTA.GET_NO_UPDATE"),
        [](db::Connection& c, const QVariantList&) { return restriction(c, "NO_UPDATE"); });
    add(QStringLiteral("QELTA.PKG_QELTA.GET_NO_DELETE"),
        [](db::Connection& c, const QVariantList&) { return restriction(c, "NO_DELETE"); });

    // 1 when the session user may work with the company: a user with no company rows may use all.
    add(QStringLiteral("QELTA.PERMISSAO_EMPRESA"), [](db::Connection& c, const QVariantList& args) {
        // A user with rows for companies 1 and 2 gets 1 for company 2 and 0 for company 3. A null
        // company matches no row, so it passes only for a user without rows.
        return c
            .execute(QStringLiteral(
                         "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM QELTA.USUARIO_EMPRESA WHERE USUARIO = qelta_user()) "
                         "OR EXISTS (SELECT 1 FROM QELTA.USUARIO_EMPRESA WHERE USUARIO = qelta_user() "
                         "AND CODIGO_EMPRESA = :empresa) THEN 1 ELSE 0 END AS PERMITE"),
                     {{QStringLiteral("empresa"), arg(args, 0)}})
            .scalar();
    });
}

} // namespace qelta::server
