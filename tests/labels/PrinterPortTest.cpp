#include "labels/LabelMessages.h"
#include "labels/PrinterPort.h"
#include "labels/PrintFile.h"
#include "platform/db/DbError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace qelta;
using namespace qelta::labels;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString userErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::UserError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A pseudo-terminal as the system hands it out (cooked); returns the line's device, or empty.
QString openPseudoTerminal(int& master) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {};
    return QString::fromLatin1(::ptsname(master));
}

// What arrives on a descriptor until `count` bytes came or `ms` milliseconds passed.
QByteArray readFrom(int fd, qsizetype count, int ms) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
        }
    }
    return got;
}

class PrinterPortTest : public ::testing::Test {
protected:
    void SetUp() override { setPrintToFileFolder(dir.path()); }
    void TearDown() override { setDefaultPrinterCommand({}); }
    // The default printer queue replaced by a program that appends each job to a file.
    QString queueToFile() {
        const QString sink = dir.path() + "/fila";
        setDefaultPrinterCommand({"dd", {"of=" + sink, "oflag=append", "conv=notrunc", "status=none"}});
        return sink;
    }
    QTemporaryDir dir;
};

TEST_F(PrinterPortTest, PortNames) {
    EXPECT_TRUE(isDefaultPrinter("TSPRN"));
    EXPECT_TRUE(isDefaultPrinter(" prn "));
    EXPECT_FALSE(isDefaultPrinter("/dev/usb/lp0"));
    EXPECT_EQ(portDevicePath("LPT1"), "/dev/lp0");
    EXPECT_EQ(portDevicePath("com2"), "/dev/ttyS1");
    EXPECT_EQ(portDevicePath("COM10"), "/dev/ttyS9");
    EXPECT_EQ(portDevicePath("lpt12"), "/dev/lp11");
    EXPECT_EQ(portDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    for (const char* refused : {"COM0", "COM", "etiquetas.txt", "dev/ttyS0", "\\\\SERVIDOR\\ZEBRA", "TSPRN"})
        EXPECT_EQ(portDevicePath(refused), "") << refused;
    EXPECT_EQ(sharedPrinterQueue("\\\\SERVIDOR\\ZEBRA"), "ZEBRA");
    for (const char* other : {"\\\\SERVIDOR", "\\\\SERVIDOR\\FILA\\X", "\\SERVIDOR\\ZEBRA", "\\\\S\\Z EBRA"})
        EXPECT_EQ(sharedPrinterQueue(other), "") << other;
}

TEST_F(PrinterPortTest, NetworkPrinterNames) {
    const struct {
        const char* name;
        bool network;
        const char* host;
        quint16 port;
    } cases[] = {
        {"127.0.0.1:9100", true, "127.0.0.1", 9100},
        {" zebra-expedicao.local:6101 ", true, "zebra-expedicao.local", 6101},
        {"10.0.0.5:65535", true, "10.0.0.5", 65535},
        {"10.0.0.5:0", false, "", 0},
        {"10.0.0.5:65536", false, "", 0},
        {"10.0.0.5:", false, "", 0},
        {"COM1", false, "", 0},
        {"C:\\etiquetas.txt", false, "", 0},
        {"/tmp/x:9100", false, "", 0},
        {"\\\\SERVIDOR\\ZEBRA", false, "", 0},
    };
    for (const auto& c : cases) {
        QString host;
        quint16 port = 0;
        EXPECT_EQ(networkPrinter(c.name, &host, &port), c.network) << c.name;
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
        if (c.network) {
            EXPECT_EQ(portDevicePath(c.name), "") << c.name;
        }
    }
}

// A file is a port only inside the print-to-file folder: any other path typed as the port is
// refused and never created nor emptied; devices (also through a link) are ports wherever named.
TEST_F(PrinterPortTest, FilesArePortsOnlyInsideThePrintToFileFolder) {
    QTemporaryDir outside;
    const QString kept = outside.filePath("etiquetas.txt");
    writeBytes(kept, "dados de outro programa");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(kept, dir.filePath("sub/atalho.prn")));
    ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("nulo")));
    const struct {
        QString port;
        bool accepted;
    } cases[] = {
        {dir.filePath("porta.prn"), true},
        {dir.filePath("sub/porta.prn"), true},
        {"/dev/null", true},
        {dir.filePath("nulo"), true},             // a link to a device
        {kept, false},                            // an existing file elsewhere
        {outside.filePath("nova.prn"), false},    // a new file elsewhere
        {dir.path() + "/../fora.prn", false},     // out of the folder by ".."
        {dir.filePath("sub/atalho.prn"), false},  // a link in the folder to a file elsewhere
        {dir.path(), false},                      // the folder itself
        {"/dev/shm", false},                      // no device
    };
    for (const auto& c : cases) {
        const QString error = userErrorOf([&] { EnviaTextoPorta("^XA^XZ", c.port); });
        if (c.accepted) {
            EXPECT_EQ(error, "<no error>") << c.port.toStdString();
        } else {
            EXPECT_EQ(error, "Problemas ao abrir a porta " + c.port + " da impressora !") << c.port.toStdString();
            if (!c.port.startsWith("/dev/")) { // named devices map like COMn, present or not
                EXPECT_EQ(portDevicePath(c.port), "") << c.port.toStdString();
            }
        }
    }
    EXPECT_EQ(readAll(kept), QByteArray("dados de outro programa"));
    EXPECT_EQ(readAll(dir.filePath("porta.prn")), QByteArray("^XA^XZ\r\n"));
    EXPECT_FALSE(QFile::exists(outside.filePath("nova.prn")));
    EXPECT_FALSE(QFile::exists(QDir::cleanPath(dir.path() + "/../fora.prn")));

    // Without the folder no file is a port.
    setPrintToFileFolder(QString());
    EXPECT_EQ(userErrorOf([&] { EnviaTextoPorta("^XA^XZ", dir.filePath("porta.prn")); }),
              "Problemas ao abrir a porta " + dir.filePath("porta.prn") + " da impressora !");
    EXPECT_EQ(readAll(dir.filePath("porta.prn")), QByteArray("^XA^XZ\r\n")) << "not emptied";
}

// Names that are no port of this system are refused; nothing is created in the working folder.
TEST_F(PrinterPortTest, NamesThatAreNoPortAreRefused) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const char* name : {"etiquetas.txt", "COM0", "ZEBRA", "\\\\SERVIDOR", "\\\\SERVIDOR\\FILA\\X"}) {
        EXPECT_EQ(userErrorOf([&] { EnviaTextoPorta("^XA", name); }),
                  "Problemas ao abrir a porta " + QString::fromLatin1(name) + " da impressora !");
        const QString file = dir.path() + "/etiqueta_1";
        writeBytes(file, "^XA");
        QStringList messages;
        EXPECT_EQ(ImprimeArquivoPorta(file, name, [&](const QString& m) { messages << m; }), 1) << name;
        EXPECT_EQ(messages.size(), 1);
        QFile::remove(file);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QDir::setCurrent(before);
}

// A shared printer is the print queue of that name, which gets the label as a raw job.
TEST_F(PrinterPortTest, SharedPrinterNameQueuesARawJobOnThatQueue) {
    const QString args = dir.path() + "/args";
    const QString data = dir.path() + "/data";
    setDefaultPrinterCommand(
        {"sh", {"-c", "printf '%s\\n' \"$@\" > '" + args + "'; cat >> '" + data + "'", "sh", "-o", "raw"}});
    EnviaTextoPorta("^XA1^XZ", "\\\\SERVIDOR\\ZEBRA");
    const QString file = dir.path() + "/etiqueta_1";
    writeBytes(file, "^XA\r\n2^XZ\r\n");
    EXPECT_EQ(ImprimeArquivoPorta(file, " \\\\SERVIDOR\\ZEBRA "), 0);
    EXPECT_EQ(readAll(args), QByteArray("-o\nraw\n-d\nZEBRA\n"));
    EXPECT_EQ(readAll(data), QByteArray("^XA1^XZ\r\n^XA2^XZ\r\n"));
}

TEST_F(PrinterPortTest, TextGoesToAFileAsUtf8WithALineBreakAndBlankTextSendsNothing) {
    const QString port = dir.path() + "/porta.prn";
    EnviaTextoPorta(QString::fromUtf8("^XA^FDAção^XZ"), port);
    EXPECT_EQ(readAll(port), QString::fromUtf8("^XA^FDAção^XZ\r\n").toUtf8());
    EnviaTextoPorta("^XA^XZ", port); // the port gets a new job, as a printer would
    EXPECT_EQ(readAll(port), QByteArray("^XA^XZ\r\n"));

    const QString untouched = dir.path() + "/nada.prn";
    EnviaTextoPorta(" \r\n\t ", untouched);
    EXPECT_FALSE(QFile::exists(untouched));
}

TEST_F(PrinterPortTest, PortsThatCannotBeOpenedReportThePort) {
    const QString missingDir = dir.path() + "/nao/existe.prn";
    EXPECT_EQ(userErrorOf([&] { EnviaTextoPorta("^XA", missingDir); }),
              "Problemas ao abrir a porta " + missingDir + " da impressora !");
    // A device path is never created as a file.
    EXPECT_EQ(userErrorOf([&] { EnviaTextoPorta("^XA", "/dev/qelta_sem_impressora"); }),
              "Problemas ao abrir a porta /dev/qelta_sem_impressora da impressora !");
    EXPECT_FALSE(QFile::exists("/dev/qelta_sem_impressora"));
}

TEST_F(PrinterPortTest, TextReachesASerialLineThroughAPseudoTerminal) {
    const QString a = dir.path() + "/ttyA";
    const QString b = dir.path() + "/ttyB";
    QProcess socat;
    socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    ASSERT_TRUE(socat.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (!(QFileInfo::exists(a) && QFileInfo::exists(b)) && t.elapsed() < 5000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(b));

    const int fd = ::open(QFile::encodeName(b).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EnviaTextoPorta(QString::fromUtf8("^XA^FDÇ^XZ"), a);
    const QByteArray expected = QString::fromUtf8("^XA^FDÇ^XZ\r\n").toUtf8();
    const QByteArray got = readFrom(fd, expected.size(), 5000);
    ::close(fd);
    socat.kill();
    socat.waitForFinished();
    EXPECT_EQ(got, expected);
}

// A serial line left as the system opens it (output processing on, any speed) is set raw with
// the terminal's settings: the printer gets exactly the label's bytes.
TEST_F(PrinterPortTest, SerialLineIsSetRawWithTheTerminalSettings) {
    int master = -1;
    const QString slave = openPseudoTerminal(master);
    ASSERT_FALSE(slave.isEmpty());
    // Kept open so the line keeps its settings after the print closes its own descriptor.
    const int watcher = ::open(QFile::encodeName(slave).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(watcher, 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(watcher, &cooked), 0);
    ASSERT_TRUE(cooked.c_oflag & OPOST) << "the pseudo-terminal starts cooked";

    setPrinterSerialLine({19200, 7, 2, 'E', 'N'});
    EnviaTextoPorta(QString::fromUtf8("^XA\n^FDÇ\r^XZ"), slave);
    const QByteArray expected = QString::fromUtf8("^XA\n^FDÇ\r^XZ\r\n").toUtf8();
    EXPECT_EQ(readFrom(master, expected.size() + 1, 1000), expected); // and not a byte more

    termios line{};
    ASSERT_EQ(::tcgetattr(watcher, &line), 0);
    EXPECT_FALSE(line.c_oflag & OPOST);
    EXPECT_FALSE(line.c_lflag & (ICANON | ECHO));
    // A pseudo-terminal keeps speed and stop bits; it always reports 8 bits without parity.
    EXPECT_EQ(::cfgetospeed(&line), speed_t(B19200));
    EXPECT_TRUE(line.c_cflag & CSTOPB);
    setPrinterSerialLine({});
    ::close(watcher);
    ::close(master);
}

// A printer that stops taking data (nobody reads the other end of the line) fails the job
// after the write timeout with the operator's message, instead of hanging it; what the line
// still held of the label is thrown away, so the printer never gets its rest later.
TEST_F(PrinterPortTest, APortThatAcceptsNothingFailsAfterTheTimeout) {
    int master = -1;
    const QString slave = openPseudoTerminal(master);
    ASSERT_FALSE(slave.isEmpty());
    setPortWriteTimeout(300);
    const qsizetype size = 2 * 1024 * 1024;
    QElapsedTimer t;
    t.start();
    try {
        EnviaTextoPorta(QString(size, QLatin1Char('A')), slave);
        ADD_FAILURE() << "a port that takes nothing was reported as printed";
    } catch (const db::UserError& e) {
        EXPECT_EQ(e.message(), mensagens::problemasEnviarDados());
    }
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_TRUE(portStalled(slave));
    EXPECT_TRUE(portStalled(" " + slave.toUpper() + " ")) << "the same port however it is typed";
    // The printer reads again: it finds at most what its own side of the line had already taken
    // (the line discipline's few kilobytes), not the tens of kilobytes the line had queued.
    const QByteArray fragment = readFrom(master, size, 500);
    EXPECT_LT(fragment.size(), 8192);
    // The next label arrives alone and whole, and the port is no longer taken as stalled.
    EnviaTextoPorta("^XA^FD2^XZ", slave);
    EXPECT_EQ(readFrom(master, 64, 500), QByteArray("^XA^FD2^XZ\r\n"));
    EXPECT_FALSE(portStalled(slave));
    setPortWriteTimeout(10000);
    ::close(master);
}

// A TCP listener on 127.0.0.1 that plays the network printer: `receiveBuffer` bytes of room
// for what it has not read, `backlog` connections waiting to be accepted.
struct NetworkPrinter {
    NetworkPrinter(int receiveBuffer = 0, int backlog = 8) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, backlog) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
    }
    ~NetworkPrinter() { ::close(fd); }
    // The next connection, -1 when none came within `ms`.
    int accept(int ms = 2000) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0 ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
    // Everything a connection sends until it ends; `reset` tells whether it was broken off.
    static QByteArray readJob(int c, bool* reset = nullptr) {
        QByteArray got;
        char buf[4096];
        for (;;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n > 0) {
                got.append(buf, int(n));
                continue;
            }
            if (reset)
                *reset = n < 0 && errno == ECONNRESET;
            break;
        }
        ::close(c);
        return got;
    }
    int fd = -1;
    QString port;
};

// Each label is one connection to a network printer; a label counts as printed only once the
// printer has taken all of it. One it does not take within the timeout fails, and its connection
// is reset: the printer sees the job broken off, never its rest after the printer reads again.
TEST_F(PrinterPortTest, NetworkPrinterGetsEachLabelOnItsOwnConnectionOrABrokenOffOne) {
    NetworkPrinter printer(2048);
    ASSERT_FALSE(printer.port.isEmpty());
    EnviaTextoPorta(QString::fromUtf8("^XA^FDAção^XZ"), printer.port);
    EXPECT_EQ(NetworkPrinter::readJob(printer.accept()), QString::fromUtf8("^XA^FDAção^XZ\r\n").toUtf8());

    // The printer accepts but does not read: the label fits the system's send buffer, not the
    // printer's, so only the wait for the send queue tells that it never left.
    setPortWriteTimeout(400);
    const QByteArray label = "^XA^FD" + QByteArray(6000, 'B') + "^XZ";
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(userErrorOf([&] { EnviaTextoPorta(QString::fromLatin1(label), printer.port); }),
              mensagens::problemasEnviarDados());
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_TRUE(portStalled(printer.port));
    const int stalled = printer.accept();
    ASSERT_GE(stalled, 0);
    bool reset = false;
    const QByteArray fragment = NetworkPrinter::readJob(stalled, &reset);
    EXPECT_TRUE(reset) << "the broken-off job ended like a finished one";
    EXPECT_LT(fragment.size(), label.size() + 2);

    // The next label: a new connection, whole.
    EnviaTextoPorta("^XA^FD2^XZ", printer.port);
    EXPECT_EQ(NetworkPrinter::readJob(printer.accept()), QByteArray("^XA^FD2^XZ\r\n"));
    EXPECT_FALSE(portStalled(printer.port));
    setPortWriteTimeout(10000);

    // Nobody listening: the port's message.
    NetworkPrinter gone;
    const QString nobody = gone.port;
    ::close(gone.fd);
    gone.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(userErrorOf([&] { EnviaTextoPorta("^XA", nobody); }),
              "Problemas ao abrir a porta " + nobody + " da impressora !");
    EXPECT_FALSE(portStalled(nobody)) << "a refused connection is no printer that stopped reading";
}

// Trying a network printer sends nothing: it tells whether a connection is taken in time.
TEST_F(PrinterPortTest, ProbingANetworkPrinterThatTakesNoConnection) {
    NetworkPrinter printer(0, 0);
    ASSERT_FALSE(printer.port.isEmpty());
    EXPECT_TRUE(probePort(printer.port, 1000));
    // The printer takes no connection: the system's queue of waiting ones fills.
    for (int i = 0; i < 3; ++i)
        probePort(printer.port, 200);
    EXPECT_FALSE(probePort(printer.port, 300));
    int c;
    while ((c = printer.accept(200)) >= 0)
        EXPECT_EQ(NetworkPrinter::readJob(c), QByteArray()) << "a probe sends no byte";
    EXPECT_TRUE(probePort(printer.port, 1500));
    EXPECT_TRUE(probePort("TSPRN", 100));
}

TEST_F(PrinterPortTest, PrintFileLinesReachThePortAsOneLineInTheStationCodePage) {
    const QString file = dir.path() + "/etiqueta_1";
    writeBytes(file, QByteArray("^XA\r\n^FDA\xe7\xe3o^FS\n^XZ\r\n"));
    const QString port = dir.path() + "/porta.prn";
    QStringList messages;
    const auto sink = [&](const QString& m) { messages << m; };
    EXPECT_EQ(ImprimeArquivoPorta(file, port, sink), 0);
    EXPECT_EQ(readAll(port), QByteArray("^XA^FDA\xe7\xe3o^FS^XZ\r\n"));
    EXPECT_TRUE(messages.isEmpty());

    // A file that was never written fails without a message.
    EXPECT_EQ(ImprimeArquivoPorta(dir.path() + "/etiqueta_2", port, sink), 1);
    EXPECT_TRUE(messages.isEmpty());

    // Nothing to print: the port is not touched.
    const QString empty = dir.path() + "/etiqueta_3";
    writeBytes(empty, "\r\n\r\n");
    const QString port2 = dir.path() + "/porta2.prn";
    EXPECT_EQ(ImprimeArquivoPorta(empty, port2, sink), 0);
    EXPECT_FALSE(QFile::exists(port2));

    const QString badPort = dir.path() + "/nao/existe.prn";
    EXPECT_EQ(ImprimeArquivoPorta(file, badPort, sink), 1);
    EXPECT_EQ(messages, QStringList({"Problemas ao abrir a porta " + badPort + " da impressora !"}));
}

TEST_F(PrinterPortTest, DefaultPrinterNamesQueueARawJobInBothPaths) {
    const QString queue = queueToFile();
    EnviaTextoPorta("^XA1^XZ", "TSPRN");
    EnviaTextoPorta("^XA2^XZ", "PRN");
    const QString file = dir.path() + "/etiqueta_1";
    writeBytes(file, "^XA\r\n3^XZ\r\n");
    EXPECT_EQ(ImprimeArquivoPorta(file, "prn"), 0);
    EXPECT_EQ(ImprimeArquivoPorta(file, "TSPRN"), 0);
    EXPECT_EQ(readAll(queue), QByteArray("^XA1^XZ\r\n^XA2^XZ\r\n^XA3^XZ\r\n^XA3^XZ\r\n"));
    EXPECT_FALSE(QFile::exists("PRN")) << "PRN is the default printer, not a file";
}

TEST_F(PrinterPortTest, DefaultPrinterFailuresReportOpeningOrSending) {
    setDefaultPrinterCommand({"qelta-sem-este-programa", {}});
    EXPECT_EQ(userErrorOf([] { EnviaTextoPorta("^XA", "TSPRN"); }),
              "Problemas ao abrir a porta TSPRN da impressora !");
    setDefaultPrinterCommand({"false", {}});
    EXPECT_EQ(userErrorOf([] { EnviaTextoPorta("^XA", "TSPRN"); }),
              "Problemas ao enviar dados para a impressora !");
    const QString file = dir.path() + "/etiqueta_1";
    writeBytes(file, "^XA");
    QStringList messages;
    EXPECT_EQ(ImprimeArquivoPorta(file, "PRN", [&](const QString& m) { messages << m; }), 1);
    EXPECT_EQ(messages, QStringList({"Problemas ao enviar dados para a impressora !"}));
}

TEST_F(PrinterPortTest, PrintFileNamesStayInTheSpoolFolderAndRetryWithTheTime) {
    PrintFileNaming naming;
    naming.folder = dir.path() + "/QELTA";
    QDateTime now(QDate(2026, 12, 15), QTime(2, 20, 5), Qt::UTC);
    int waits = 0;
    naming.clock = [&] { return now; };
    naming.waitBeforeRetry = [&] { ++waits; };

    const QString base = printFilePath("000123", naming);
    EXPECT_EQ(base, naming.folder + "/etiqueta_000123");
    EXPECT_TRUE(QDir(naming.folder).exists());
    ASSERT_TRUE(writePrintFile(base, {QString::fromUtf8("^FDAção"), "^XZ"}));
    EXPECT_EQ(readAll(base), QByteArray("^FDA\xe7\xe3o\r\n^XZ\r\n"));

    const QString timed = printFilePath("000123", naming);
    EXPECT_EQ(timed, naming.folder + "/etiqueta_000123151226_02_20_05");
    writeBytes(timed, "x");
    EXPECT_TRUE(printFilePath("000123", naming).isEmpty()) << "the clock stood still for every retry";
    EXPECT_EQ(waits, 10);

    // A box number never leads the file out of the folder.
    const QString odd = printFilePath("../../x/y", naming);
    EXPECT_EQ(QFileInfo(odd).absolutePath(), QFileInfo(naming.folder).absoluteFilePath());
}

} // namespace
