#include "platform/db/Schema.h"
#include "TestDb.h"
#include "platform/db/SqliteConnection.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace qelta;
using namespace qelta::db;

class SchemaTest : public test::BothBackends {};
QELTA_BOTH_BACKENDS(SchemaTest);

TEST_P(SchemaTest, UpgradeIsIdempotentAndDemoLoadsOnce) {
    EXPECT_EQ(Schema::currentVersion(conn()), Schema::latestVersion());
    EXPECT_TRUE(Schema::upgrade(conn()).isEmpty());
    EXPECT_TRUE(Schema::loadDemo(conn()));
    EXPECT_FALSE(Schema::loadDemo(conn()));
    EXPECT_GE(conn().execute("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA").scalar().toInt(), 1);
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.CONFIG_QELTA").scalar().toInt(), 1);
}

// A data folder written by the release that kept one SQLite file per schema (the demo plant,
// a few boxes and drawn sequences) moves into the one plant file with every row.
TEST(SqliteLayout, OldFolderMovesIntoOneFileKeepingEveryRow) {
    QTemporaryDir dir;
    QProcess tar;
    tar.start("tar", {"-xzf", QELTA_TEST_DATA_DIR "/legacy-plant.tar.gz", "-C", dir.path()});
    ASSERT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0)
        << tar.readAllStandardError().toStdString();
    QFile manifest(QELTA_TEST_DATA_DIR "/legacy-plant.counts");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QString folder = dir.filePath("legacy-plant");

    auto c = Connection::openSqlite(folder, "OPERADOR");
    EXPECT_TRUE(QFile::exists(SqliteConnection::fileOf(folder)));
    EXPECT_FALSE(QFile::exists(folder + "/qelta_pcp.db"));
    EXPECT_TRUE(QFile::exists(folder + "/old-layout/qelta_pcp.db"));
    int tables = 0;
    for (const QByteArray& line : manifest.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        SCOPED_TRACE(parts[0].toStdString());
        EXPECT_EQ(c->execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(parts[0])))
                      .scalar()
                      .toInt(),
                  parts[1].toInt());
        ++tables;
    }
    EXPECT_GT(tables, 50);
    // What the old release had applied is kept; the steps it lacked are applied now.
    const int before = c->execute("SELECT MAX(VERSAO) FROM QELTA.SCHEMA_VERSION").scalar().toInt();
    EXPECT_LT(before, Schema::latestVersion());
    Schema::upgrade(*c);
    EXPECT_EQ(Schema::currentVersion(*c), Schema::latestVersion());

    // Sequences go on from where the old plant left them, and the moved rows are usable.
    const int box =
        c->execute(c->dialect().nextValueSql(), {{"SEQ", "QELTA_PCP.SQ_LOTE_ENTRADA"}}).scalar().toInt();
    EXPECT_EQ(box, 1038); // the old plant had drawn up to 1037
    EXPECT_NO_THROW(c->execute("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = SITUACAO WHERE ID_TABELA_PCP = "
                               "(SELECT MIN(ID_TABELA_PCP) FROM QELTA_PCP.TABELA_PCP)"));

    // A second session (and a second opening) finds the moved plant as it is.
    c.reset();
    auto again = Connection::openSqlite(folder, "OPERADOR");
    EXPECT_EQ(Schema::currentVersion(*again), Schema::latestVersion());
}

// A step that reaches a plant after a higher one was applied (branches merged out of order) is
// still applied: steps run by what the plant recorded, not by the highest number.
TEST(SchemaSteps, AStepBelowTheHighestAppliedStillRuns) {
    QTemporaryDir dir;
    auto c = Connection::openSqlite(dir.path(), "ROOT");
    Schema::upgrade(*c, 12);
    c->execute("INSERT INTO QELTA.SCHEMA_VERSION (VERSAO, NOME, DATA_APLICACAO) VALUES (14, 'adiante', qelta_sysdate())");
    const QStringList applied = Schema::upgrade(*c);
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_TRUE(applied.first().startsWith("0013_")) << applied.join(' ').toStdString();
    EXPECT_FALSE(applied.join(' ').contains("0014_"));
    EXPECT_NO_THROW(c->execute("SELECT CONTROLE_LOTE_POR_OP FROM QELTA_PEC.DESTINO_ABATE"));
    EXPECT_TRUE(Schema::upgrade(*c).isEmpty());
}
