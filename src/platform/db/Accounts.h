#pragma once

#include "platform/db/Connection.h"

#include <QStringList>
#include <QVariant>
#include <memory>

namespace qelta::db::accounts {

// A user's password is checked the way the plant's database would check it, in this one place
// (station login, the station's re-authentication dialogs, the order editor's release
// authorisation):
//  - PostgreSQL: a private session is opened as that user on the same server and database
//    (names and passwords quoted in the connection string, never a stored password file);
//  - the embedded SQLite plant: the password is verified against the user's Argon2id hash in
//    QELTA.USUARIO_BANCO, and the private session is opened as that user.
// Passwords are never logged, stored in clear or kept after the attempt.

// Opens the private session; null when the user and password do not match (or the server
// cannot be reached: any failure counts as a failed check).
std::unique_ptr<Connection> openPrivateSession(Connection& shared, const QString& user,
                                               const QString& password);
// The same check without keeping the session.
bool checkPassword(Connection& shared, const QString& user, const QString& password);

// The user's id in the database's user catalogue (PostgreSQL: the role's oid; SQLite: the
// account's USER_ID); null when there is no such user.
QVariant userId(Connection& c, const QString& user);

// Embedded plant accounts (qelta-tool user ...). Names are kept in upper case, as the session
// user is. Throws DbError with a Portuguese message when refused.
void addUser(Connection& c, const QString& user, const QString& password);
void setPassword(Connection& c, const QString& user, const QString& password);
QStringList listUsers(Connection& c);

// Argon2id through libsodium (interactive costs), in libsodium's encoded form.
QString hashPassword(const QString& password);
bool verifyHash(const QString& hash, const QString& password);

} // namespace qelta::db::accounts
