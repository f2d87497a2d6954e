/*
 * Starts a box-writing child process over and over, kills it with SIGKILL after a random delay,
 * and checks what it left behind. The parent seeds the database and owns the serial line, so both
 * outlive each child. After a kill it reads the line dry and queries for half-written boxes, while
 * the received bytes gather in one buffer. After the last round, the labels parsed from that
 * buffer are compared with the box numbers in the database.
 */
#include "BoxPlant.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <csignal>

using namespace qelta;
using namespace qelta::test::caixas;
using test::BothBackends;

namespace {

class BoxCrashTest : public BothBackends {};

// A null or non-numeric value reads as 0, which is also what the checks for broken rows expect, so
// pass only queries that return a count.
int conta(db::Connection& c, const QString& sql) {
    return c.execute(sql).scalar().toInt();
}

// A child writes boxes in a loop and is killed with SIGKILL at random moments. After every kill
// the plant must hold only whole boxes, and every label the printer got must be a kept box.
TEST_P(BoxCrashTest, KilledWhileWritingBoxesLeavesOnlyWholeBoxes) {
    semeiaPlanta(conn());
    // Shelves open to any product, more places than the boxes the run makes.
    conn().execute(
        "INSERT INTO QELTA_PCP.PRATELEIRA (ID_PRATELEIRA, CORREDOR, NUMERO_PRATELEIRA) VALUES (1, 'A', 1)");
    {
        db::Transaction t(conn());
        for (int i = 1; i <= 20000; ++i)
            conn().execute("INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) "
                           "VALUES (:i, 1, :i)",
                           {{"i", i}});
        t.commit();
    }
    LinhaSerial linha;
    ASSERT_TRUE(linha.ok());
    const int kills = qEnvironmentVariableIntValue("QELTA_CRASH_KILLS") > 0
                          ? qEnvironmentVariableIntValue("QELTA_CRASH_KILLS")
                          : 100;
    // The fixed seed repeats the same delays in each run; where a delay hits the child still
    // depends on the machine.
    QRandomGenerator rng(20261215);
    QByteArray recebido;
    int fragmentos = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QStringLiteral(QELTA_BOX_CRASH_CHILD),
            {GetParam() == db::Backend::Sqlite ? "sqlite" : "postgres", db().connectInfo(), linha.porta()});
        ASSERT_TRUE(child.waitForStarted());
        // bounded(600) gives 0 to 599, so the kill comes 30 to 629 ms after the start.
        QThread::msleep(30 + rng.bounded(600));
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before the line is drained and the tables are counted, or it
        // could still be adding to both.
        child.waitForFinished();
        recebido += linha.leTudo(100);
        // A label cut by the kill reaches the printer half-written: it is not a label.
        const int fim = recebido.lastIndexOf("\r\n");
        // If the buffer ends in "^XZ", CR, LF, "^XA^FD0010", fim is the index of the CR and resto
        // is "^XA^FD0010". Left in place, it would join the next child's first label, and the
        // pattern below would capture "0010^XA^FD001002007" as one box number.
        const QByteArray resto = recebido.mid(fim + 2);
        if (!resto.isEmpty()) {
            ++fragmentos;
            recebido.truncate(fim + 2);
        }

        SCOPED_TRACE(k);
        ASSERT_EQ(conta(conn(),
                        "SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L WHERE NOT EXISTS (SELECT 1 FROM "
                        "QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE A WHERE A.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA) "
                        "OR NOT EXISTS (SELECT 1 FROM QELTA_PCP.PRODUCAO_AUTOMATICA P "
                        "WHERE P.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA)"),
                  0)
            << "a box without its slaughter lots or pre-label link";
        // Every box has its shelf place, unless the shelves had no free place left for it.
        const int semLugar =
            conta(conn(), "SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L WHERE NOT EXISTS (SELECT 1 "
                          "FROM QELTA_PCP.ITEM_PRATELEIRA I WHERE I.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA)");
        const int livres =
            conta(conn(), "SELECT COUNT(*) FROM QELTA_PCP.ITEM_PRATELEIRA WHERE ID_LOTE_ENTRADA IS NULL");
        ASSERT_TRUE(semLugar == 0 || livres == 0)
            << semLugar << " boxes without a shelf place, " << livres << " places free";
        // The opposite direction: three orphan counts in one sum. None can be negative, so a sum
        // of 0 proves that each is 0.
        ASSERT_EQ(
            conta(conn(),
                  "SELECT (SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE A WHERE NOT EXISTS "
                  "(SELECT 1 FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_LOTE_ENTRADA = A.ID_LOTE_ENTRADA)) "
                  "+ (SELECT COUNT(*) FROM QELTA_PCP.PRODUCAO_AUTOMATICA P WHERE NOT EXISTS "
                  "(SELECT 1 FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_LOTE_ENTRADA = P.ID_LOTE_ENTRADA)) "
                  "+ (SELECT COUNT(*) FROM QELTA_PCP.ITEM_PRATELEIRA I WHERE I.ID_LOTE_ENTRADA IS NOT NULL "
                  "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.LOTE_ENTRADA L "
                  "WHERE L.ID_LOTE_ENTRADA = I.ID_LOTE_ENTRADA))"),
            0)
            << "a companion row without its box";
        // COUNT(DISTINCT) skips nulls, so a repeated number and a missing one both make the
        // difference positive: A, A, B gives 3 - 2 = 1.
        ASSERT_EQ(conta(conn(), "SELECT COUNT(*) - COUNT(DISTINCT NUMERO_CAIXA) FROM QELTA_PCP.LOTE_ENTRADA"),
                  0);
    }

    QSet<QString> caixas;
    for (const auto& r : conn().execute("SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA").rows)
        caixas.insert(r[0].toString());
    // Has to match what layout 20 prints for terminal CRASH, line end included; bytes in any other
    // shape are skipped uncounted.
    static const QRegularExpression rotuloRe(QStringLiteral("\\^XA\\^FD([^|]*)\\|CRASH\\^FS\\^XZ\r\n"));
    QSet<QString> impressas;
    int rotulos = 0, estranhos = 0;
    for (auto it = rotuloRe.globalMatch(QString::fromUtf8(recebido)); it.hasNext();) {
        const QString numero = it.next().captured(1);
        ++rotulos;
        impressas.insert(numero);
        if (!caixas.contains(numero))
            ++estranhos;
    }
    EXPECT_EQ(estranhos, 0) << "labels of boxes that were never kept";
    EXPECT_EQ(rotulos, impressas.size()) << "a label printed twice";
    // Reported but not asserted: a kill between a box's commit and its print leaves a kept box
    // without a label.
    int semRotulo = 0;
    for (const QString& n : std::as_const(caixas))
        semRotulo += impressas.contains(n) ? 0 : 1;
    // Keeps the run from passing on an empty table, where the row checks hold trivially: 100 kills
    // need at least 51 boxes.
    EXPECT_GT(caixas.size(), kills / 2) << "the child had time to write boxes";
    std::printf("[crash %s] kills %d, boxes kept %lld, labels received %d, half-written labels %d, "
                "kept boxes whose label never reached the printer %d\n",
                test::backendName(GetParam()), kills, qint64(caixas.size()), rotulos, fragmentos, semRotulo);
}

QELTA_BOTH_BACKENDS(BoxCrashTest);

} // namespace
