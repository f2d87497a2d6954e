#include "shell/CommonRoutines.h"

#include "platform/db/Database.h"

namespace qelta::shell {

db::Connection& Data_Base() { return db::Database::connectionOf(QStringLiteral("Data_Base")); }

QDateTime DataHoraServidor() {
    return Data_Base().execute(QStringLiteral("SELECT qelta_sysdate() AS \"Data\"")).scalar().toDateTime();
}

} // namespace qelta::shell
