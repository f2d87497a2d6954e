/*
 * Keeps a process-wide table of procedures by name and runs them on a given connection. The table
 * fills itself on first use from the register functions; afterwards lookups and additions share
 * one mutex and ignore case and surrounding blanks.
 */
#include "platform/server/ServerCode.h"

#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"

#include <QHash>
#include <QMutex>

namespace qelta::server {

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, Procedure> procedures;

    // Needs no lock, since it runs inside the one-time initialization in registry(). Register
    // functions must use the add they are given: calling define() here would enter that
    // initialization again. Names are not trimmed at this point.
    Registry() {
        auto add = [this](const QString& name, Procedure p) {
            procedures.insert(name.toUpper(), std::move(p));
        };
        registerSessionCode(add);
        registerErrorCode(add);
        registerAccountingCode(add);
        registerScaleCode(add);
        registerProductionCode(add);
        registerLayoutCode(add);
        registerBoxCode(add);
        registerStationCode(add);
        registerPlanningCode(add);
        registerOrderClosingCode(add);
        registerInputsCode(add);
        registerRawMaterialCode(add);
        registerInvoiceCode(add);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

QVariant call(db::Connection& c, const QString& name, const QVariantList& args) {
    Procedure p;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        // Copied so that the lock is released before the procedure runs; a procedure can then use
        // call() itself without deadlock.
        p = r.procedures.value(name.trimmed().toUpper());
    }
    if (!p)
        throw db::DbError(QStringLiteral("identifier '%1' must be declared").arg(name));
    return p(c, args);
}

std::unique_ptr<db::Connection> sessaoParalela(db::Connection& c) {
    // A failure to open reaches the caller, unlike a DbError while copying the company, which
    // still returns the session.
    std::unique_ptr<db::Connection> s = db::Connection::openLike(c);
    // Without a company set, the new session has none either.
    try {
        const QVariant empresa = c.execute(QStringLiteral("SELECT qelta_get_empresa() AS EMPRESA")).scalar();
        if (!empresa.isNull())
            call(*s, QStringLiteral("QELTA.PKG_QELTA.SET_EMPRESA"), {empresa});
    } catch (const db::DbError&) {
    }
    return s;
}

bool exists(const QString& name) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.procedures.contains(name.trimmed().toUpper());
}

// Gives an empty Procedure for an unknown name, so test it before calling.
Procedure find(const QString& name) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.procedures.value(name.trimmed().toUpper());
}

// Replaces any procedure of the same name, built-in ones included.
void define(const QString& name, Procedure procedure) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.procedures.insert(name.trimmed().toUpper(), std::move(procedure));
}

} // namespace qelta::server
