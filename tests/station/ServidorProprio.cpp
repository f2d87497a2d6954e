/*
 * Runs a throwaway PostgreSQL cluster and puts a test's plant database on it. The ServidorPostgres
 * constructor picks a port, runs initdb and starts the server; para and inicia then stop and start
 * it on the same folder and port. They go through roda, which keeps the reason of a failure for
 * erro(). The ServidorProprio fixture points the environment at this server before it creates
 * TestDb, and takes things down in the opposite order.
 */
#include "ServidorProprio.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <pwd.h>
#include <unistd.h>

namespace qelta::test {

QString ServidorPostgres::binarios() {
    QDir raiz(QStringLiteral("/usr/lib/postgresql"));
    QStringList versoes = raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, because as text "10" would sort before "9.6". The loop below walks from
    // the highest down and takes the first folder that has both programs, so a leftover folder
    // without them is passed over.
    std::sort(versoes.begin(), versoes.end(), [](const QString& a, const QString& b) {
        return a.toDouble() < b.toDouble();
    });
    for (auto v = versoes.crbegin(); v != versoes.crend(); ++v) {
        const QString bin = raiz.filePath(*v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

// The server refuses to run as root: then it runs as the account the package created.
bool ServidorPostgres::roda(const QString& programa, const QStringList& args, int ms) {
    QProcess p;
    // Error output joins the normal output, so readAll below puts both into m_erro.
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString caminho = binarios() + QLatin1Char('/') + programa;
    if (geteuid() == 0)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                       QStringLiteral("--"), caminho} + args);
    else
        p.start(caminho, args);
    // waitForFinished is also false when the program could not start or ran out of time; in the
    // last case it is still running and the kill below ends it.
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_erro = programa + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
        p.kill();
        p.waitForFinished();
        return false;
    }
    return true;
}

// Nothing is thrown: on failure m_ok stays false and m_erro tells why, so callers must ask ok()
// first.
ServidorPostgres::ServidorPostgres() {
    if (binarios().isEmpty() || !m_dir.isValid()) {
        m_erro = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql");
        return;
    }
    if (geteuid() == 0) {
        // The temporary folder belongs to root and is closed to others, so the postgres account
        // could not write the cluster without becoming its owner.
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(m_dir.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_erro = QStringLiteral("no postgres account to run the server as");
            return;
        }
    }
    {
        // Port 0 lets the system choose a free port. The block closes the socket at its end, so
        // the server can then listen there.
        QTcpServer livre;
        livre.listen(QHostAddress::LocalHost, 0);
        m_porta = livre.serverPort();
    }
    // The server is started only if initdb succeeded.
    m_ok = roda(QStringLiteral("initdb"), {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                                           QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
                                           QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                           QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")}) &&
           inicia();
}

// Runs before m_dir is destroyed, so the server has stopped before its folder is removed.
ServidorPostgres::~ServidorPostgres() {
    if (m_ok)
        para();
}

QString ServidorPostgres::conexao() const {
    return QStringLiteral("host=127.0.0.1 port=%1 user=postgres").arg(m_porta);
}

bool ServidorPostgres::para() {
    return roda(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                                           QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                                           QStringLiteral("stop")});
}

// The first line of postmaster.pid is the process id. A missing file or an unreadable number gives
// 0.
qint64 ServidorPostgres::processoPrincipal() const {
    QFile f(m_dir.filePath(QStringLiteral("data/postmaster.pid")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

bool ServidorPostgres::inicia() {
    // A commit is in the server's log when it returns (a stop that cuts the server loses
    // nothing committed); the log need not reach the disk, the machine does not go down.
    const QString opcoes =
        QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off -c synchronous_commit=on "
                       "-c full_page_writes=off")
            .arg(m_porta)
            .arg(m_dir.path());
    // With -w, pg_ctl returns once the server is ready, so a connection may follow at once. With
    // -l the server writes to a file and not to the pipe that roda reads. The options travel as
    // one argument, as -o expects.
    return roda(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                 m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"), opcoes,
                 QStringLiteral("start")});
}

void ServidorProprio::SetUp() {
    // Missing programs skip the test; programs that are there but fail make it fail at the ASSERT
    // below.
    if (ServidorPostgres::binarios().isEmpty())
        GTEST_SKIP() << "PostgreSQL's server programs are not installed (/usr/lib/postgresql/*/bin)";
    m_servidor = std::make_unique<ServidorPostgres>();
    ASSERT_TRUE(m_servidor->ok()) << m_servidor->erro().toStdString();
    // The plant database goes on this server, built from its schema files.
    m_pgAntes = qgetenv("QELTA_TEST_PG");
    m_modeloAntes = qgetenv("QELTA_TEST_PG_TEMPLATE");
    qputenv("QELTA_TEST_PG", m_servidor->conexao().toUtf8());
    // A template named for the shared server does not exist on this new one. Both variables must
    // be settled before TestDb is created.
    qunsetenv("QELTA_TEST_PG_TEMPLATE");
    m_db = std::make_unique<TestDb>(db::Backend::Postgres);
}

void ServidorProprio::TearDown() {
    // The database goes first, while its server still runs and the environment still points there.
    // m_servidor is null after a skip, and then the variables were not touched.
    m_db.reset();
    if (m_servidor) {
        qputenv("QELTA_TEST_PG", m_pgAntes);
        if (!m_modeloAntes.isEmpty())
            qputenv("QELTA_TEST_PG_TEMPLATE", m_modeloAntes);
    }
    m_servidor.reset();
}

} // namespace qelta::test
