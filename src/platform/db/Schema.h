#pragma once

#include "platform/db/Connection.h"

#include <QDate>
#include <QStringList>

namespace qelta::db {

// The reference schema shipped in db/schema/, applied in numbered steps. Each step runs in
// its own transaction and records its number in QELTA.SCHEMA_VERSION, so an upgrade applies
// only what a plant's database lacks and a failed step leaves the database as it was.
class Schema {
public:
    // Number of the newest step shipped with this build.
    static int latestVersion();
    // Version recorded in the database; 0 when the schema was never created.
    static int currentVersion(Connection& c);
    // Creates or upgrades the schema (up to step `upTo` when given); returns the steps applied.
    static QStringList upgrade(Connection& c, int upTo = 0);
    // The statements of the steps up to `upTo` (0: every step), as `backend` runs them.
    static QStringList stepStatements(Backend backend, int upTo);
    // Loads the demo plant (only into a database that has no company yet); true when loaded.
    // The demo's orders, boxes and lots sit in the week of Monday 14 December 2026; with a
    // `week` date they are moved by whole weeks into that date's week, so a new plant shows
    // work in progress whatever the day it is created.
    static bool loadDemo(Connection& c, const QDate& week = {});
    static QDate demoWeek() { return QDate(2026, 12, 14); }
    // A demo statement with its date literals moved by `days`.
    static QString shiftDates(const QString& statement, int days);

    // Splits a script at the semicolons that end statements (quotes, comments and $$ bodies
    // respected).
    static QStringList splitStatements(const QString& script);
};

} // namespace qelta::db
