// qelta-printer-sink: pretends to be a label printer for tests, demos and support. It takes raw
// jobs on a TCP port of 127.0.0.1 (like a network printer's port 9100) and/or on a
// pseudo-terminal (like a printer on a serial line), and keeps every job byte-exact in a folder,
// one file per job, with a log line per job on standard output.
//
//   qelta-printer-sink --dir /tmp/etiquetas --tcp 9100 --pty
//
// A TCP job is what one connection sends until it closes; a job on the pseudo-terminal ends
// after --idle milliseconds without data. The pseudo-terminal passes bytes unchanged (raw mode).
//
// With --control the sink reads commands on its standard input, one a line: "stop" makes it a
// printer that takes no data (no new connection is accepted, the pseudo-terminal is not read;
// the system queues what it can, up to --backlog waiting connections), "read" takes data again.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

class Sink {
public:
    Sink(const QString& dir, int maxJobs) : m_dir(dir), m_maxJobs(maxJobs) {
        // Numbering goes on after the jobs already in the folder.
        static const QRegularExpression re(QStringLiteral(R"(^job-(\d+)\.prn$)"));
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            if (const auto m = re.match(f); m.hasMatch())
                m_next = std::max(m_next, m.captured(1).toInt() + 1);
    }

    // Writes one job; false when the file cannot be written.
    bool store(const QByteArray& bytes, const QString& source) {
        if (bytes.isEmpty())
            return true;
        const QString path =
            QDir(m_dir).filePath(QStringLiteral("job-%1.prn").arg(m_next, 4, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
            std::fprintf(stderr, "qelta-printer-sink: cannot write %s: %s\n", qPrintable(path),
                         qPrintable(f.errorString()));
            return false;
        }
        f.close();
        say(QStringLiteral("job %1: %2 bytes from %3 -> %4").arg(m_next).arg(bytes.size()).arg(source, path));
        ++m_next;
        if (m_maxJobs > 0 && ++m_stored >= m_maxJobs)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    QString m_dir;
    int m_maxJobs = 0;
    int m_next = 1;
    int m_stored = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelta-printer-sink"));
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("A label printer for tests and demos: keeps every job in a folder."));
    cli.addHelpOption();
    cli.addOptions({
        {QStringLiteral("dir"),
         QStringLiteral("Folder for the jobs (job-0001.prn, ...); created when missing."),
         QStringLiteral("folder")},
        {QStringLiteral("tcp"), QStringLiteral("TCP port to listen on, on 127.0.0.1 (0: any free port)."),
         QStringLiteral("port")},
        {QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal and print its path.")},
        {QStringLiteral("idle"),
         QStringLiteral("Milliseconds of silence that end a job on the pseudo-terminal."),
         QStringLiteral("ms"), QStringLiteral("300")},
        {QStringLiteral("count"), QStringLiteral("Exit after this many jobs (0: run until stopped)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("control"),
         QStringLiteral("Read \"stop\" and \"read\" on standard input: stop taking data, take it again.")},
        {QStringLiteral("backlog"),
         QStringLiteral("Connections the system keeps waiting while the sink takes none."),
         QStringLiteral("n"), QStringLiteral("50")},
    });
    cli.process(app);
    if (!cli.isSet(QStringLiteral("dir")) ||
        (!cli.isSet(QStringLiteral("tcp")) && !cli.isSet(QStringLiteral("pty")))) {
        std::fprintf(stderr, "qelta-printer-sink: give --dir <folder> and --tcp <port> and/or --pty\n");
        return 2;
    }
    const QString dir = cli.value(QStringLiteral("dir"));
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "qelta-printer-sink: cannot create %s\n", qPrintable(dir));
        return 1;
    }
    Sink sink(dir, cli.value(QStringLiteral("count")).toInt());

    QTcpServer server;
    if (cli.isSet(QStringLiteral("tcp"))) {
        bool ok = false;
        const uint port = cli.value(QStringLiteral("tcp")).toUInt(&ok);
        if (!ok || port > 65535) {
            std::fprintf(stderr, "qelta-printer-sink: --tcp wants a port number\n");
            return 2;
        }
        server.setListenBacklogSize(std::max(0, cli.value(QStringLiteral("backlog")).toInt()));
        if (!server.listen(QHostAddress::LocalHost, quint16(port))) {
            std::fprintf(stderr, "qelta-printer-sink: cannot listen on 127.0.0.1:%u: %s\n", port,
                         qPrintable(server.errorString()));
            return 1;
        }
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                auto* job = new QByteArray;
                const QString source =
                    QStringLiteral("tcp %1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
                QObject::connect(s, &QIODevice::readyRead, [s, job] { job->append(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, [s, job, source, &sink] {
                    job->append(s->readAll());
                    sink.store(*job, source);
                    delete job;
                    s->deleteLater();
                });
            }
        });
        say(QStringLiteral("tcp 127.0.0.1:%1").arg(server.serverPort()));
    }

    int master = -1;
    int slave = -1;
    QByteArray ptyJob;
    QTimer idle;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> readPty;
    QString ptyPath;
    if (cli.isSet(QStringLiteral("pty"))) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            std::fprintf(stderr, "qelta-printer-sink: cannot create a pseudo-terminal: %s\n",
                         std::strerror(errno));
            return 1;
        }
        ptyPath = QString::fromLocal8Bit(::ptsname(master));
        // Our own end of the line stays open, so the terminal keeps its raw settings between
        // writers and a writer closing it is not a hang-up.
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave < 0 || ::tcgetattr(slave, &t) != 0) {
            std::fprintf(stderr, "qelta-printer-sink: cannot open %s: %s\n", qPrintable(ptyPath),
                         std::strerror(errno));
            return 1;
        }
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        idle.setSingleShot(true);
        idle.setInterval(std::max(10, cli.value(QStringLiteral("idle")).toInt()));
        QObject::connect(&idle, &QTimer::timeout, [&] {
            sink.store(ptyJob, QStringLiteral("pty ") + ptyPath);
            ptyJob.clear();
        });
        notifier = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
        readPty = [&] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0) {
                    ptyJob.append(buffer, int(n));
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            idle.start();
        };
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] { readPty(); });
        say(QStringLiteral("pty %1").arg(ptyPath));
    }

    // Stop and read again on command.
    std::unique_ptr<QSocketNotifier> control;
    QByteArray commands;
    if (cli.isSet(QStringLiteral("control"))) {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        control = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(control.get(), &QSocketNotifier::activated, [&] {
            char buffer[256];
            ssize_t n;
            while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
                commands.append(buffer, int(n));
            if (n == 0)
                control->setEnabled(false); // standard input closed: no more commands
            qsizetype end;
            while ((end = commands.indexOf('\n')) >= 0) {
                const QByteArray command = commands.left(end).trimmed();
                commands.remove(0, end + 1);
                if (command == "stop" || command == "read") {
                    const bool reads = command == "read";
                    if (server.isListening()) {
                        if (reads)
                            server.resumeAccepting();
                        else
                            server.pauseAccepting();
                    }
                    if (notifier) {
                        notifier->setEnabled(reads);
                        if (reads)
                            readPty();
                    }
                    say(reads ? QStringLiteral("reading") : QStringLiteral("stopped"));
                }
            }
        });
    }

    const int rc = QCoreApplication::exec();
    if (!ptyJob.isEmpty())
        sink.store(ptyJob, QStringLiteral("pty ") + ptyPath);
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    return rc;
}
