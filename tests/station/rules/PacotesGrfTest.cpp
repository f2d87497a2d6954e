// Printer graphics: the packages the order's layouts need, sending them to a port with a log row
// per file, and the port file.

#include "StationFixture.h"
#include "StationPlant.h"
#include "labels/PrinterPort.h"
#include "platform/db/DbError.h"
#include "station/rules/PacotesGrf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

// Packages 71 (two files) and 72 (one file) are needed by the order's item layout and by the
// company's pallet layout; 73 by no layout in use; 74 has no files. Layout 7801 also points to
// a package that does not exist.
class Grf : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        // A skip or failure in the base SetUp does not stop this method, so it has to be checked
        // before the inserts.
        if (IsSkipped() || HasFatalFailure())
            return;
        test::semeiaOrdemCaixas(conn(), 7701, 7801, 10);
        // Layout 7801 belongs to the order item and needs 72 and the absent 70. Layout 902 needs
        // 71 and comes into use through the last statement, which makes it the company's pallet
        // layout. Layout 903 needs 73 and nothing refers to it. LOGO.GRF is stored with trailing
        // blanks to show that the log trims them.
        for (const char* sql : {
                 "INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (71, 'LOGOS')",
                 "INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (72, 'CARIMBO SIF')",
                 "INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (73, 'EXPORTACAO')",
                 "INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (74, 'VAZIO')",
                 "INSERT INTO QELTA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) "
                 "VALUES (711, 71, 'LOGO.GRF  ', '~DGR:LOGO.GRF,4,2,FF00FF00')",
                 "INSERT INTO QELTA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) "
                 "VALUES (712, 71, 'MARCA.GRF', '~DGR:MARCA.GRF,2,1,0F0F')",
                 "INSERT INTO QELTA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) "
                 "VALUES (721, 72, 'SIF.GRF', '~DGR:SIF.GRF,2,1,AAAA')",
                 "INSERT INTO QELTA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) "
                 "VALUES (731, 73, 'EXP.GRF', '~DGR:EXP.GRF,2,1,5555')",
                 "INSERT INTO QELTA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (7801, 72)",
                 "INSERT INTO QELTA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (7801, 70)",
                 "INSERT INTO QELTA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (902, 71)",
                 "INSERT INTO QELTA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (903, 73)",
                 "UPDATE QELTA_PCP.PARAMETROS SET LAYOUT_PALLET_HOMOGENEO = 902 WHERE CODIGO_EMPRESA = 1"})
            conn().execute(QString::fromUtf8(sql));
    }
    // The tests read these rows by position, so they depend both on the column order and on the
    // sort by file ID: row 0 is file 711 and column 5 is the port.
    db::ResultSet log() {
        return conn().execute(QStringLiteral(
            "SELECT ID_ARQUIVOS_GRF, DESCRICAO_PACOTE, NOME_ARQUIVO, USUARIO_IMPRESSAO, ESTACAO_TRABALHO, "
            "PORTA_IMPRESSAO, DATA_IMPRESSAO FROM QELTA_PCP.ARQUIVOS_GRF_IMPRESSAO ORDER BY ID_ARQUIVOS_GRF"));
    }
    // The operator is passed with blanks around it, and the log is expected to hold it without
    // them.
    int enviaTudo(const QVector<double>& pacotes, const QString& porta) {
        return enviaPacotesGrf(conn(), pacotes, porta, QStringLiteral(" OPERADOR "), QStringLiteral("ESTACAO-TESTE"));
    }
};
QELTA_BOTH_BACKENDS(Grf);

// The printer sink on a TCP port of 127.0.0.1: one job per connection, kept in a folder.
class Sink {
public:
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The sink then
    // prints the chosen one in a line that begins with "tcp ".
    Sink() {
        m_p.setProcessChannelMode(QProcess::MergedChannels);
        m_p.start(QStringLiteral(QELTA_PRINTER_SINK),
                  {QStringLiteral("--dir"), m_dir.path(), QStringLiteral("--tcp"), QStringLiteral("0")});
        m_p.waitForStarted();
        // Output may arrive in pieces. Waiting for the line break after "tcp " keeps a port cut in
        // half from being taken as complete.
        espera([&] {
            m_saida += m_p.readAll();
            return m_saida.contains("tcp ") && m_saida.indexOf('\n', m_saida.indexOf("tcp ")) > 0;
        });
        // If the sink never announces its port, `porta` stays empty, which the byte-exact test
        // asserts against before it sends.
        for (const QByteArray& l : m_saida.split('\n'))
            if (l.startsWith("tcp "))
                porta = QString::fromLocal8Bit(l.mid(4).trimmed());
    }
    ~Sink() {
        m_p.terminate();
        m_p.waitForFinished(5000);
    }
    // Reads the folder afresh on each call, so it can be polled while jobs arrive. The names are
    // sorted, which puts the jobs in the order of their file names.
    QList<QByteArray> trabalhos() const {
        QList<QByteArray> t;
        QDir d(m_dir.path());
        for (const QString& f : d.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
            QFile a(d.filePath(f));
            if (a.open(QIODevice::ReadOnly))
                t << a.readAll();
        }
        return t;
    }
    QString porta;

private:
    // Declared before the process, so it is destroyed after it and the folder outlives the program
    // that writes into it.
    QTemporaryDir m_dir;
    QProcess m_p;
    QByteArray m_saida;
};

TEST_P(Grf, PackagesOfTheLayoutsInUseStartMarked) {
    const QVector<double> layouts = layoutsDaOrdem(conn(), 7701);
    EXPECT_TRUE(layouts.contains(7801));
    EXPECT_TRUE(layouts.contains(902));
    EXPECT_FALSE(layouts.contains(903));
    // An order whose layouts need packages answers yes, and an ID that no order has answers no
    // instead of failing.
    EXPECT_TRUE(ordemTemPacotesGrf(conn(), 7701));
    EXPECT_FALSE(ordemTemPacotesGrf(conn(), -1));
    QStringList marcados, todos;
    // The list offers the four stored packages and marks those that the layouts in use need: 72
    // through layout 7801 and 71 through 902. Package 70, which has no row, adds no entry.
    for (const PacoteGrf& p : pacotesGrf(conn(), layouts)) {
        todos << QString::number(p.id);
        if (p.selecionado)
            marcados << QString::number(p.id);
    }
    EXPECT_EQ(todos, (QStringList{"71", "72", "73", "74"}));
    EXPECT_EQ(marcados, (QStringList{"71", "72"}));
    QStringList usados;
    for (const Registro& r : layoutsUtilizados(conn(), layouts))
        usados << r.texto(QStringLiteral("ID_LAYOUT_EXP"));
    EXPECT_TRUE(usados.contains(QStringLiteral("7801")) && usados.contains(QStringLiteral("902")));
}

TEST_P(Grf, TwoPackagesReachThePrinterByteExactWithALogRowPerFile) {
    Sink sink;
    ASSERT_FALSE(sink.porta.isEmpty());
    // The count is of files, not packages: two from 71 and one from 72.
    EXPECT_EQ(enviaTudo({71, 72}, sink.porta), 3);
    // The sink stores each job in its own time, so the jobs are awaited. Each file is one
    // connection, and its content arrives followed by CR LF.
    ASSERT_TRUE(espera([&] { return sink.trabalhos().size() == 3; }, 5000));
    EXPECT_EQ(sink.trabalhos(), (QList<QByteArray>{"~DGR:LOGO.GRF,4,2,FF00FF00\r\n", "~DGR:MARCA.GRF,2,1,0F0F\r\n",
                                                   "~DGR:SIF.GRF,2,1,AAAA\r\n"}));
    const db::ResultSet r = log();
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows[0][0].toDouble(), 711);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("LOGOS"));
    EXPECT_EQ(r.rows[0][2].toString(), QStringLiteral("LOGO.GRF"));
    EXPECT_EQ(r.rows[0][3].toString(), QStringLiteral("OPERADOR"));
    EXPECT_EQ(r.rows[0][4].toString(), QStringLiteral("ESTACAO-TESTE"));
    EXPECT_EQ(r.rows[0][5].toString(), sink.porta);
    EXPECT_TRUE(r.rows[0][6].toDateTime().isValid());
    EXPECT_EQ(r.rows[2][1].toString(), QStringLiteral("CARIMBO SIF"));
}

// Nothing to send (no package marked, or only packages without files) or no port: the warning,
// nothing written, nothing logged.
TEST_P(Grf, NothingMarkedOrNoPortSendsNothing) {
    Sink sink;
    // The first two cases give a valid port, so the refusal can only concern the packages. The
    // third gives a package with files, so it can only concern the blank port.
    const struct {
        QVector<double> pacotes;
        QString porta;
        const char* mensagem;
    } casos[] = {{{}, sink.porta, "É Necessário selecionar ao menos um arquivo!"},
                 {{74}, sink.porta, "É Necessário selecionar ao menos um arquivo!"},
                 {{71}, QStringLiteral("  "), "A porta de impressão não foi selecionada!"}};
    for (const auto& c : casos) {
        try {
            enviaTudo(c.pacotes, c.porta);
            // Reached only when the call did not throw, which is the failure being tested for.
            ADD_FAILURE() << c.mensagem;
        } catch (const db::UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.mensagem));
        }
    }
    // An absence cannot be awaited. The pause gives a wrongly sent job time to arrive, since
    // checking at once could pass too early.
    QThread::msleep(200);
    EXPECT_TRUE(sink.trabalhos().isEmpty());
    EXPECT_TRUE(log().rows.isEmpty());
}

// A printer on a serial line that stops taking data after the first file: the sending stops with
// the port's message, and the file sent before stays logged.
TEST_P(Grf, PortFailingMidwayKeepsTheEarlierRows) {
    // The second file has 2 * 1024 * 1024 characters, far more than a terminal buffers. The test
    // never reads the other end, so the write stalls once the buffer is full.
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (75, 'GRANDE')"));
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, "
                                  "ARQUIVO) VALUES (751, 75, 'FOTO.GRF', :a)"),
                   {{QStringLiteral("a"), QString(2 * 1024 * 1024, QLatin1Char('F'))}});
    // The master end stays open during the sending: closing it would make writes fail at once
    // instead of stalling. The slave has to be granted and unlocked before it can be opened by
    // name.
    const int mestre = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(mestre, 0);
    ASSERT_EQ(grantpt(mestre), 0);
    ASSERT_EQ(unlockpt(mestre), 0);
    const QString escravo = QString::fromLocal8Bit(ptsname(mestre));
    // The time limit applies to the whole process, so it is shortened for this test and put back
    // by the guard, which also runs when an assertion leaves the test early.
    labels::setPortWriteTimeout(800);
    const auto fim = qScopeGuard([&] {
        labels::setPortWriteTimeout(10000);
        ::close(mestre);
    });
    bool falhou = false;
    try {
        enviaTudo({72, 75}, escravo); // SIF.GRF is small, FOTO.GRF never fits
    } catch (const db::UserError& e) {
        falhou = true;
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_TRUE(falhou);
    const db::ResultSet r = log();
    // The row of the first file survives the failure of the second, so the files are not logged as
    // one unit. The file that failed leaves no row.
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][2].toString(), QStringLiteral("SIF.GRF"));
    EXPECT_EQ(r.rows[0][5].toString(), escravo);
}

TEST(PortaGrf, TheLineAfterItsHeaderNamesThePort) {
    QTemporaryDir dir;
    // A missing file means that no port has been chosen and is not an error.
    EXPECT_EQ(lePortaGrf(dir.path()), QString());
    gravaPortaGrf(QStringLiteral("LPT1"), dir.path());
    QFile f(arquivoPortaGrf(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[PORTA] LPT1\n"));
    f.close();
    EXPECT_EQ(lePortaGrf(dir.path()), QStringLiteral("LPT1"));
    // Written by hand: read from the eighth character on, trimmed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The header "[PORTA]" fills seven characters, so the port begins at the eighth: "   COM3  "
    // is cut down to "COM3". The second line plays no part.
    f.write("[PORTA]   COM3  \r\n[OUTRA] X\r\n");
    f.close();
    EXPECT_EQ(lePortaGrf(dir.path()), QStringLiteral("COM3"));
    // A blank port is refused before the file is touched, so the reading that follows still finds
    // COM3.
    EXPECT_THROW(gravaPortaGrf(QStringLiteral(" "), dir.path()), db::UserError);
    EXPECT_EQ(lePortaGrf(dir.path()), QStringLiteral("COM3"));
    // Without a folder it lives beside the installation's settings file.
    const QByteArray antes = qgetenv("QELTA_CONFIG");
    // The environment is shared by the whole process. The old value is put back below so that
    // later tests find the settings they expect.
    qputenv("QELTA_CONFIG", dir.filePath(QStringLiteral("qelta.ini")).toLocal8Bit());
    EXPECT_EQ(arquivoPortaGrf(), dir.filePath(QStringLiteral("PORT.INI")));
    if (antes.isEmpty())
        qunsetenv("QELTA_CONFIG");
    else
        qputenv("QELTA_CONFIG", antes);
}

} // namespace
