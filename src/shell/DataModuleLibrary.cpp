/*
 * Owns the library's database object and component texts, and prepares each session the library
 * opens itself. The constructor registers the login callback before any connection can be made;
 * the callback then sets role, session formats and company, in that order.
 */
#include "platform/db/DbError.h"
#include "shell/DataModuleLibrary.h"

#include "platform/server/ServerCode.h"
#include "platform/settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

namespace qelta::shell {

TDataModule_Library::TDataModule_Library(QObject* parent) : QObject(parent) {
    Database1.params = QStringList{QStringLiteral("DEFAULT COMPANY=1")};
    Database1.afterConnect = [this](db::Connection& c) { Database1AfterConnect(c); };
    DataModuleCreate();
}

// Closes while the module is still whole, because the login callback holds a pointer to it.
TDataModule_Library::~TDataModule_Library() { Database1.close(); }

void TDataModule_Library::DataModuleCreate() {
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!dir.isEmpty())
        cxLocalizer.load(QDir(dir).filePath(QStringLiteral("traducaodevexpress.ini")));
}

void TDataModule_Library::Database1AfterConnect(db::Connection& c) {
    // The application role is switched on only where the installation names one. Its password
    // is an installation setting; PostgreSQL checks role membership instead of a password.
    const QString role = settings::value(QStringLiteral("database/role"));
    // The role comes first, so the two server calls below already run under it. A name such as
    // "app_1" passes, while "1app" throws and ends the setup before those calls.
    if (!role.isEmpty() && c.backend() == db::Backend::Postgres) {
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!ident.match(role).hasMatch())
            throw db::DbError(QStringLiteral("invalid role name in the installation settings"));
        c.setSessionSetting(QStringLiteral("role"), role);
    }
    server::call(c, QStringLiteral("QELTA.SET_NLS_PARAMETERS"));
    bool ok = false;
    double company = Database1.param(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    if (!ok)
        company = 1;
    server::call(c, QStringLiteral("QELTA.PKG_QELTA.SET_EMPRESA"), {company});
}

} // namespace qelta::shell
