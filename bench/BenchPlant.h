#pragma once

#include "platform/db/Connection.h"

#include <memory>

// A plant database with the full schema for a benchmark: SQLite in a temporary folder, or on
// PostgreSQL a fresh database "qelta_bench_<name>" on the server QELTA_TEST_PG names (none
// when it is unset).
std::unique_ptr<qelta::db::Connection> openBenchPlant(qelta::db::Backend backend, const QString& name);
