/*
 * Finds where a database's structure departs from its recorded schema version by building that
 * version afresh and comparing the two. Both sides go through the same reader for their backend,
 * which turns the database's own catalogue into a sorted map from object name to a short
 * description. The comparison is then plain map work and knows nothing of SQL. Names are brought
 * to upper case and to the "SCHEMA.NAME" form on the way in, so that storage details of the plant
 * file or of the renamed reference schemas do not show up as differences.
 */
#include "platform/db/SchemaCheck.h"

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/SqlText.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace qelta::db {

namespace {

QString ident(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The plant file keeps "SCHEMA.NAME" as "SCHEMA__NAME" (tables and indexes alike).
QString plantName(const QString& stored) {
    // The text before the first "__" must be a known schema: "QELTA_PCP__LOTE" gives
    // "QELTA_PCP.LOTE". Any other name gives an empty string, which callers take as "not one of
    // the plant's".
    const qsizetype sep = stored.indexOf(QLatin1String("__"));
    if (sep <= 0 || !schemaNames().contains(stored.left(sep).toUpper()))
        return {};
    return stored.left(sep).toUpper() + QLatin1Char('.') + stored.mid(sep + 2).toUpper();
}

void readSqlite(Connection& c, SchemaCatalog& cat) {
    const ResultSet tables = c.execute(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (const auto& t : tables.rows) {
        const QString stored = t[0].toString();
        const QString full = plantName(stored);
        if (full.isEmpty())
            continue;
        cat.insert(QStringLiteral("tabela ") + full, QString());
        // table_info rows hold the name at 1, the type at 2, the NOT NULL flag at 3 and the
        // primary key position at 5. That position is 0 for a column outside the key, so any other
        // number marks a key column.
        for (const auto& col : c.execute(QStringLiteral("PRAGMA table_info(%1)").arg(ident(stored))).rows)
            cat.insert(
                QStringLiteral("coluna %1.%2").arg(full, col[1].toString().toUpper()),
                QStringLiteral("%1%2%3").arg(col[2].toString().toUpper(),
                                             col[3].toInt() ? QStringLiteral(" NOT NULL") : QString(),
                                             col[5].toInt() ? QStringLiteral(" PRIMARY KEY") : QString()));
        for (const auto& i : c.execute(QStringLiteral("PRAGMA index_list(%1)").arg(ident(stored))).rows) {
            const QString name = i[1].toString();
            // SQLite makes these indexes itself for PRIMARY KEY and UNIQUE constraints and
            // generates their names, so they are not listed as indexes of the schema.
            if (name.startsWith(QLatin1String("sqlite_autoindex_")))
                continue;
            QStringList columns;
            for (const auto& ic : c.execute(QStringLiteral("PRAGMA index_info(%1)").arg(ident(name))).rows)
                columns << ic[2].toString().toUpper();
            const QString index = plantName(name);
            // An index whose name carries no schema prefix is still listed, under its bare name.
            // The description holds uniqueness, table and columns in index order, so a change in
            // column order counts as a difference.
            cat.insert(QStringLiteral("índice ") + (index.isEmpty() ? name.toUpper() : index),
                       QStringLiteral("%1em %2 (%3)")
                           .arg(i[2].toInt() ? QStringLiteral("único ") : QString(), full,
                                columns.join(QStringLiteral(", "))));
        }
    }
    // Sequences are rows of QELTA.DB_SEQUENCE on SQLite.
    const ResultSet probe = c.execute(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND UPPER(name) = '%1'")
            .arg(sqliteTableName(QStringLiteral("QELTA"), QStringLiteral("DB_SEQUENCE"))));
    // The table is probed first, since reading it in a database that lacks it would raise an error
    // instead of leaving the sequences out.
    if (probe.scalar().toInt() > 0)
        for (const auto& s : c.execute(QStringLiteral("SELECT NAME FROM QELTA.DB_SEQUENCE")).rows)
            cat.insert(QStringLiteral("sequência ") + s[0].toString().toUpper(), QString());
}

// `prefix` is put before the plant's schema names (the reference's renamed schemas).
void readPostgres(Connection& c, SchemaCatalog& cat, const QString& prefix) {
    // The names are lowered because PostgreSQL folds unquoted identifiers to lower case and its
    // catalogue stores them so.
    QStringList schemas;
    for (const QString& s : schemaNames())
        schemas << QLatin1Char('\'') + (prefix + s).toLower() + QLatin1Char('\'');
    const QString in = schemas.join(QLatin1Char(','));
    // Undoes the renaming by length: with the prefix "CHK_", "chk_qelta_pcp" becomes
    // "CHK_QELTA_PCP" and, less four characters, "QELTA_PCP". With an empty prefix only the case
    // changes.
    const auto plain = [&](const QVariant& schema) { return schema.toString().toUpper().mid(prefix.size()); };
    for (const auto& t :
         c.execute(QStringLiteral("SELECT table_schema, table_name FROM information_schema.tables "
                                  "WHERE table_schema IN (%1) AND table_type = 'BASE TABLE'")
                       .arg(in))
             .rows)
        cat.insert(QStringLiteral("tabela %1.%2").arg(plain(t[0]), t[1].toString().toUpper()), QString());
    for (const auto& col :
         c.execute(
              QStringLiteral("SELECT c.table_schema, c.table_name, c.column_name, c.data_type, "
                             "c.character_maximum_length, c.is_nullable FROM information_schema.columns c "
                             "JOIN information_schema.tables t ON t.table_schema = c.table_schema "
                             "AND t.table_name = c.table_name AND t.table_type = 'BASE TABLE' "
                             "WHERE c.table_schema IN (%1)")
                  .arg(in))
             .rows) {
        // The length is added only where the catalogue gives one, so a text type of length 20 ends
        // in "(20)" and an integer stays bare.
        QString type = col[3].toString().toUpper();
        if (!col[4].isNull() && col[4].isValid())
            type += QStringLiteral("(%1)").arg(col[4].toLongLong());
        cat.insert(QStringLiteral("coluna %1.%2.%3")
                       .arg(plain(col[0]), col[1].toString().toUpper(), col[2].toString().toUpper()),
                   type +
                       (col[5].toString() == QLatin1String("NO") ? QStringLiteral(" NOT NULL") : QString()));
    }
    static const QRegularExpression schemaInDef(QStringLiteral(R"(\bON\s+(?:ONLY\s+)?\w+\.(\w+))"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const auto& i :
         c.execute(QStringLiteral("SELECT schemaname, tablename, indexname, indexdef FROM pg_indexes "
                                  "WHERE schemaname IN (%1)")
                       .arg(in))
             .rows) {
        // The definition without its schema, which the reference names differently.
        QString def = i[3].toString();
        // The match ends after the table's name. From "CREATE INDEX ix ON chk_qelta_pcp.lote USING
        // btree (peso)" the tail is " USING btree (peso)", and the description becomes "em
        // QELTA_PCP.LOTE USING BTREE (PESO)", the same for plant and reference.
        const auto m = schemaInDef.match(def);
        const QString tail = m.hasMatch() ? def.mid(m.capturedEnd()) : def;
        const bool unique = def.startsWith(QLatin1String("CREATE UNIQUE"), Qt::CaseInsensitive);
        cat.insert(QStringLiteral("índice %1.%2").arg(plain(i[0]), i[2].toString().toUpper()),
                   QStringLiteral("%1em %2.%3%4")
                       .arg(unique ? QStringLiteral("único ") : QString(), plain(i[0]),
                            i[1].toString().toUpper(), tail.toUpper()));
    }
    for (const auto& s :
         c.execute(QStringLiteral("SELECT sequence_schema, sequence_name FROM information_schema.sequences "
                                  "WHERE sequence_schema IN (%1)")
                       .arg(in))
             .rows)
        cat.insert(QStringLiteral("sequência %1.%2").arg(plain(s[0]), s[1].toString().toUpper()), QString());
}

SchemaCatalog referenceSqlite(int version) {
    // Declared before the connection so that it is destroyed after it: the database file is closed
    // before its folder is removed.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw DbError(QStringLiteral("não foi possível criar uma pasta temporária para a referência"));
    auto ref = Connection::openSqlite(dir.path());
    Schema::upgrade(*ref, version);
    SchemaCatalog cat;
    readSqlite(*ref, cat);
    return cat;
}

// The reference steps run into schemas named CHK_<schema> inside a transaction that is rolled
// back: nothing of it stays in the database.
SchemaCatalog referencePostgres(Connection& c, int version) {
    static const QString prefix = QStringLiteral("CHK_");
    static const QRegularExpression schemaName(QStringLiteral(R"(\b(QELTA(?:_[A-Z]+)?)\s*\.)"),
                                               QRegularExpression::CaseInsensitiveOption);
    SchemaCatalog cat;
    Transaction tx(c);
    for (const QString& s : schemaNames())
        c.executeScript(QStringLiteral("CREATE SCHEMA %1%2").arg(prefix, s));
    // These statements come without the version records that upgrade() writes. That does not
    // matter here, because only structure is compared, not rows.
    for (QString statement : Schema::stepStatements(Backend::Postgres, version)) {
        // Turns "QELTA_PCP.LOTE" into "CHK_QELTA_PCP.LOTE" wherever it stands in the statement,
        // literals and function bodies included. The dot is required, so a name such as
        // qelta_sysdate() keeps its form.
        statement.replace(schemaName, prefix + QStringLiteral("\\1."));
        c.executeScript(statement);
    }
    // Must run before the transaction ends, on the same connection, as the new schemas are visible
    // nowhere else.
    readPostgres(c, cat, prefix);
    return cat; // rolled back here
}

} // namespace

SchemaCatalog readCatalog(Connection& c) {
    SchemaCatalog cat;
    if (c.backend() == Backend::Sqlite)
        readSqlite(c, cat);
    else
        readPostgres(c, cat, QString());
    return cat;
}

QStringList compareCatalogs(const SchemaCatalog& expected, const SchemaCatalog& found) {
    QStringList out;
    // The first pass finds what is absent or different, the second what only the database has. An
    // empty result means the catalogs are equal. Tables and sequences have an empty description,
    // so for them only presence counts.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const auto f = found.find(it.key());
        if (f == found.end())
            out << QStringLiteral("falta %1").arg(it.key()) +
                       (it.value().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(it.value()));
        else if (f.value() != it.value())
            out << QStringLiteral("difere %1: esperado %2, encontrado %3")
                       .arg(it.key(), it.value(), f.value());
    }
    for (auto it = found.begin(); it != found.end(); ++it)
        if (!expected.contains(it.key()))
            out << QStringLiteral("sobra %1").arg(it.key()) +
                       (it.value().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(it.value()));
    return out;
}

QStringList checkSchema(Connection& c) {
    const int version = Schema::currentVersion(c);
    // Version 0 has to leave here: passed on as `upTo` it would mean every step, and the database
    // would be held against the full schema.
    if (version == 0)
        return {QStringLiteral("o banco não tem esquema (use qelta-tool db create)")};
    // Building the PostgreSQL reference opens a transaction of its own and rolls it back, which
    // must not mix with work the caller has pending.
    if (c.inTransaction())
        throw DbError(QStringLiteral("a verificação do esquema precisa de uma sessão sem transação aberta"));
    // The version is the highest recorded number. If step 6 is recorded but step 5, merged later,
    // is not, the reference holds both and the objects of step 5 are reported as "falta".
    const SchemaCatalog expected =
        c.backend() == Backend::Sqlite ? referenceSqlite(version) : referencePostgres(c, version);
    QStringList out;
    // The reference can only hold the steps shipped here, so objects added by newer steps will
    // also be listed as "sobra". This line tells the reader why.
    if (version > Schema::latestVersion())
        out << QStringLiteral("o banco está na versão %1, mais nova que esta instalação (%2)")
                   .arg(version)
                   .arg(Schema::latestVersion());
    return out + compareCatalogs(expected, readCatalog(c));
}

} // namespace qelta::db
