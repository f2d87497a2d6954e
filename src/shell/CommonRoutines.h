#pragma once

#include "platform/db/Connection.h"

#include <QDateTime>

namespace qelta::shell {

// The library's shared connection "Data_Base".
db::Connection& Data_Base();

// The server's date and time.
QDateTime DataHoraServidor();

} // namespace qelta::shell
