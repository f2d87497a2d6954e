/*
 * Brings a database up to the shipped schema by running numbered SQL scripts held as Qt resources,
 * and can fill an empty one with demo data. A script is read whole, cut into statements, passed
 * through the dialect's DDL translation and run, and its number is then recorded in
 * QELTA.SCHEMA_VERSION within the same transaction. Those records are the state kept between runs,
 * and they decide which steps are still due. The demo load uses the same splitter but moves date
 * literals instead of translating, and it needs the schema to exist first.
 */
#include "platform/db/Schema.h"

#include "platform/db/DbError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace qelta::db {

namespace {

struct Step {
    int number;
    QString name;
    QString path;
};

// File names must be four digits, an underscore, a name and ".sql"; others are ignored. With a
// fixed width, name order is also number order, and both latestVersion() and the early stop in
// upgrade() depend on that.
QVector<Step> shippedSteps() {
    QVector<Step> steps;
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})_(.+)\.sql$)"));
    const QStringList files =
        QDir(QStringLiteral(":/db/schema")).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        if (auto m = re.match(f); m.hasMatch())
            steps.append(Step{m.captured(1).toInt(), m.captured(2), QStringLiteral(":/db/schema/") + f});
    return steps;
}

QString readResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("schema file %1 is missing from this build").arg(path));
    return QString::fromUtf8(f.readAll());
}

void runStatements(Connection& c, const QString& script) {
    // One statement can translate into several, which run in the order the dialect returns them.
    for (const QString& statement : Schema::splitStatements(script))
        for (const QString& ddl : c.dialect().translateDdl(statement))
            c.executeScript(ddl);
}

} // namespace

QStringList Schema::splitStatements(const QString& script) {
    QStringList out;
    QString current;
    const int n = script.size();
    int i = 0;
    auto flush = [&] {
        const QString t = current.trimmed();
        if (!t.isEmpty())
            out.append(t);
        current.clear();
    };
    while (i < n) {
        const QChar c = script.at(i);
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            // A doubled quote needs no case of its own: 'it''s' is read as two literals side by
            // side and both are copied. A quote left open runs to the end of the script, where
            // mid() cuts the length to what is left.
            while (j < n && script.at(j) != c)
                ++j;
            current += QStringView(script).mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            int j = script.indexOf(u'\n', i);
            i = j < 0 ? n : j; // comments are dropped
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            int j = script.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            current += QStringView(script).mid(i, j - i);
            i = j;
        } else if (c == u'$' && i + 1 < n && script.at(i + 1) == u'$') {
            // A function body between $$ marks is copied whole, so the semicolons inside it do not
            // end the statement.
            int j = script.indexOf(QStringLiteral("$$"), i + 2);
            j = j < 0 ? n : j + 2;
            current += QStringView(script).mid(i, j - i);
            i = j;
        } else if (c == u';') {
            flush();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    flush();
    return out;
}

int Schema::latestVersion() {
    const auto steps = shippedSteps();
    return steps.isEmpty() ? 0 : steps.last().number;
}

int Schema::currentVersion(Connection& c) {
    const QString probe =
        c.backend() == Backend::Sqlite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                             "AND UPPER(name) = '%1'")
                  .arg(sqliteTableName(QStringLiteral("QELTA"), QStringLiteral("SCHEMA_VERSION")))
            : QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                             "WHERE table_schema = 'qelta' AND table_name = 'schema_version'");
    // The table is looked up first because selecting from it in a new database would fail. Once it
    // exists but is empty, MAX gives NULL, which reads as 0.
    if (c.execute(probe).scalar().toInt() == 0)
        return 0;
    return c.execute(QStringLiteral("SELECT MAX(VERSAO) FROM QELTA.SCHEMA_VERSION")).scalar().toInt();
}

QStringList Schema::stepStatements(Backend backend, int upTo) {
    QStringList out;
    for (const Step& step : shippedSteps())
        if (upTo <= 0 || step.number <= upTo)
            for (const QString& statement : splitStatements(readResource(step.path)))
                out += Dialect::of(backend).translateDdl(statement);
    return out;
}

QStringList Schema::upgrade(Connection& c, int upTo) {
    QStringList applied;
    if (c.backend() == Backend::Postgres)
        for (const QString& schema : schemaNames())
            c.executeScript(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema));
    if (c.backend() == Backend::Postgres) {
        // Helper functions are replaced on every upgrade so they always match this build.
        Transaction tx(c);
        for (const QString& statement :
             splitStatements(readResource(QStringLiteral(":/db/postgres/functions.sql"))))
            c.executeScript(statement);
        tx.commit();
    }
    // Steps are applied by what is recorded, not by the highest number: a step merged after a
    // higher one was already applied still runs.
    QSet<int> recorded;
    if (currentVersion(c) > 0)
        for (const auto& row : c.execute(QStringLiteral("SELECT VERSAO FROM QELTA.SCHEMA_VERSION")).rows)
            recorded.insert(row.value(0).toInt());
    for (const Step& step : shippedSteps()) {
        if (recorded.contains(step.number))
            continue;
        // Stopping here instead of skipping is right only because the steps come in rising order.
        if (upTo > 0 && step.number > upTo)
            break;
        // Each step commits by itself: if the third of five fails, the first two stay applied and
        // recorded, and the next run takes up again at the third.
        Transaction tx(c);
        runStatements(c, readResource(step.path));
        c.execute(QStringLiteral("INSERT INTO QELTA.SCHEMA_VERSION (VERSAO, NOME, DATA_APLICACAO) "
                                 "VALUES (:v, :n, qelta_sysdate())"),
                  {{QStringLiteral("v"), step.number}, {QStringLiteral("n"), step.name}});
        tx.commit();
        applied.append(QStringLiteral("%1_%2").arg(step.number, 4, 10, QLatin1Char('0')).arg(step.name));
    }
    return applied;
}

// The pattern needs a whole quoted literal, a date with or without a time. The time is put back as
// it was, so the 14th at 08:00:00 moved by 7 days becomes the 21st at 08:00:00.
QString Schema::shiftDates(const QString& statement, int days) {
    if (days == 0)
        return statement;
    static const QRegularExpression literal(QStringLiteral(R"('(\d{4}-\d{2}-\d{2})( \d{2}:\d{2}:\d{2})?')"));
    QString out;
    qsizetype from = 0;
    for (auto it = literal.globalMatch(statement); it.hasNext();) {
        const auto m = it.next();
        const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
        // Digits that form no date, such as month 13, are not rewritten. `from` stays where it
        // was, so the text is copied unchanged with the next slice.
        if (!d.isValid())
            continue;
        out += QStringView(statement).mid(from, m.capturedStart() - from);
        out += QLatin1Char('\'') + d.addDays(days).toString(Qt::ISODate) + m.captured(2) + QLatin1Char('\'');
        from = m.capturedEnd();
    }
    out += QStringView(statement).mid(from);
    return out;
}

// `week` is first taken back to its Monday: a Wednesday is day 3, so 1 - 3 moves it back two days.
// If that Monday is three weeks after demoWeek(), the shift is 21. Without a valid date it is 0
// and the statements run as written.
bool Schema::loadDemo(Connection& c, const QDate& week) {
    if (c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA")).scalar().toInt() > 0)
        return false;
    // Whole weeks, so every order keeps its weekday.
    const int shift = week.isValid() ? int(demoWeek().daysTo(week.addDays(1 - week.dayOfWeek()))) : 0;
    // One transaction covers the whole set of files: a half-loaded demo could leave a company
    // behind, and the next call would then return false without finishing the work.
    Transaction tx(c);
    const QStringList files =
        QDir(QStringLiteral(":/db/demo")).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        for (const QString& statement : splitStatements(readResource(QStringLiteral(":/db/demo/") + f)))
            c.execute(shiftDates(statement, shift));
    tx.commit();
    return true;
}

} // namespace qelta::db
