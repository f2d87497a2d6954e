#pragma once

#include "platform/db/Connection.h"

#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

namespace qelta::server {

// The stored code the library calls (packages, procedures and functions of the plant's
// database), reached through one interface keyed by the stored code's full name, matched
// without regard to case ("QELTA.PKG_QELTA.SET_EMPRESA"). The stand-in implementations run
// on the session they are given, so they take part in the caller's transaction.
using Procedure = std::function<QVariant(db::Connection&, const QVariantList&)>;

QVariant call(db::Connection& c, const QString& name, const QVariantList& args = {});
bool exists(const QString& name);
// The stored code of that name (empty when there is none), so a replacement can be undone.
Procedure find(const QString& name);
// Adds or replaces stored code (a site can route a name to its own server code this way).
void define(const QString& name, Procedure procedure);

// A session of its own beside `c`: the same database and user, working for c's company. Work
// that must not share c's transaction (a step that waits on the network while the host's other
// screens go on using c) runs on it.
std::unique_ptr<db::Connection> sessaoParalela(db::Connection& c);

} // namespace qelta::server
