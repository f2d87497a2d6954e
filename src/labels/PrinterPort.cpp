#include "labels/PrinterPort.h"

#include "labels/AnsiText.h"
#include "labels/LabelMessages.h"
#include "platform/db/DbError.h"
#include "platform/settings/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qelta::labels {

namespace {

QMutex commandMutex;
std::atomic<int> writeTimeoutMs{10000};
DefaultPrinterCommand& command() {
    static DefaultPrinterCommand c;
    return c;
}
ports::SerialLine& serialLine() {
    static ports::SerialLine l;
    return l;
}

QString& fileFolderOverride() {
    static QString f;
    return f;
}
bool& fileFolderSet() {
    static bool set = false;
    return set;
}
// Ports whose last label failed because the printer took no data (upper-cased names).
QSet<QString>& stalledPorts() {
    static QSet<QString> s;
    return s;
}
QString portKey(const QString& porta) {
    return porta.trimmed().toUpper();
}
void markStalled(const QString& porta, bool stalled) {
    QMutexLocker lock(&commandMutex);
    if (stalled)
        stalledPorts().insert(portKey(porta));
    else
        stalledPorts().remove(portKey(porta));
}

// Where a port write failed, so each step reports its own message. `timedOut`: the printer took
// no data (or did not answer) for the port's timeout.
enum class Step { Open, Write, Close };
struct PortFailure {
    Step step;
    bool timedOut = false;
};

// A raw job on the default printer, or on the named queue.
void sendToQueue(const QString& queue, const QByteArray& bytes) {
    const DefaultPrinterCommand cmd = defaultPrinterCommand();
    QStringList arguments = cmd.arguments;
    if (!queue.isEmpty())
        arguments << QStringLiteral("-d") << queue;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(cmd.program, arguments, QIODevice::WriteOnly);
    if (!process.waitForStarted(10000))
        throw PortFailure{Step::Open};
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = process.write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            throw PortFailure{Step::Write};
        written += n;
        process.waitForBytesWritten(10000);
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw PortFailure{Step::Write};
}

bool isCharacterDevice(const QString& path) {
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A file of the print-to-file folder: the folder exists and the file's own folder is it or lies
// inside it (links resolved).
bool insideFileFolder(const QString& path) {
    const QString folder = printToFileFolder().trimmed();
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    const QFileInfo file(path);
    if (file.fileName().isEmpty() || file.fileName() == QLatin1String("..") ||
        file.fileName() == QLatin1String("."))
        return false;
    // An existing file counts where it really is; a new one where its folder is.
    const QString real = file.exists() ? file.canonicalFilePath()
                                       : QFileInfo(file.absolutePath()).canonicalFilePath() +
                                             QLatin1Char('/') + file.fileName();
    if (file.exists() && !QFileInfo(real).isFile())
        return false;
    return real.startsWith(root + QLatin1Char('/'));
}

// Waits for `events` on the descriptor at most `ms` milliseconds; true when they came.
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int ready;
    do
        ready = ::poll(&p, 1, ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// What the system still holds to send on the descriptor (serial output queue, unsent or
// unacknowledged socket bytes); -1 when it cannot tell.
int pendingOutput(int fd) {
    int n = 0;
    return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1; // SIOCOUTQ on a socket is the same request
}

// Writes all the bytes, then waits until they have left the computer. The printer may take no
// data for at most the timeout at a time: a slow line that keeps taking data is no failure.
void writeAndDrain(int fd, const QByteArray& bytes, bool drains) {
    const int timeout = writeTimeoutMs.load();
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, timeout))
                continue;
            throw PortFailure{Step::Write, true};
        }
        if (n <= 0)
            throw PortFailure{Step::Write};
        written += n;
    }
    if (!drains)
        return;
    int pending = pendingOutput(fd);
    QElapsedTimer still;
    still.start();
    while (pending > 0) {
        if (still.elapsed() >= timeout)
            throw PortFailure{Step::Write, true};
        ::usleep(5000);
        const int now = pendingOutput(fd);
        if (now < pending)
            still.restart();
        pending = now;
    }
}

void sendToDevice(const QString& path, const QByteArray& bytes) {
    // Only devices are opened as they are; files only inside the print-to-file folder, never
    // anywhere else (a path typed as the port must not make labels "print" into a file).
    const bool device = isCharacterDevice(path);
    if (!device && !insideFileFolder(path))
        throw PortFailure{Step::Open};
    // Non-blocking: a printer that stops taking data (paper out, flow control held) fails the
    // job after the write timeout instead of hanging the label run and its print lock.
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    if (!device)
        flags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        throw PortFailure{Step::Open};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || (device ? !S_ISCHR(st.st_mode) : !S_ISREG(st.st_mode))) {
        ::close(fd);
        throw PortFailure{Step::Open};
    }
    const bool terminal = ::isatty(fd);
    // A serial line would otherwise keep whatever the device last had: output processing that
    // turns "\n" into "\r\n", another speed or parity. The printer must get the label's bytes.
    if (terminal && !ports::configureSerialLine(fd, printerSerialLine())) {
        ::close(fd);
        throw PortFailure{Step::Open};
    }
    try {
        writeAndDrain(fd, bytes, terminal);
    } catch (const PortFailure&) {
        // What the line still holds of this label is thrown away: the printer never gets the
        // rest of it in front of the next label.
        if (terminal)
            ::tcflush(fd, TCOFLUSH);
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw PortFailure{Step::Close};
}

// A descriptor closed; the socket ones.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes with a reset: the system drops what it still had to send, and the printer sees
    // the job broken off instead of getting its rest later.
    void abort() {
        const linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
        fd = -1;
    }
};

// Connects to the network printer within the timeout; the connected socket (non-blocking).
void connectTo(Socket& s, const QString& host, quint16 port, int timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(QFile::encodeName(host).constData(), QByteArray::number(port).constData(), &hints,
                      &found) != 0 ||
        !found)
        throw PortFailure{Step::Open};
    bool timedOut = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            s.fd = fd;
            break;
        }
        if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do
                ready = ::poll(&p, 1, timeout);
            while (ready < 0 && errno == EINTR);
            int error = 0;
            socklen_t len = sizeof error;
            if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
                s.fd = fd;
                break;
            }
            timedOut = timedOut || ready == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (s.fd < 0)
        throw PortFailure{Step::Open, timedOut};
}

// One label is one connection: connect, send, wait for the send queue to empty, close. A label
// that fails resets its connection, so the next one starts on a new connection.
void sendToNetwork(const QString& host, quint16 port, const QByteArray& bytes) {
    Socket s;
    connectTo(s, host, port, writeTimeoutMs.load());
    try {
        writeAndDrain(s.fd, bytes, true);
    } catch (const PortFailure&) {
        s.abort();
        throw;
    }
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0)
        throw PortFailure{Step::Close};
}

// Sends the bytes and turns a failure into the operator's message.
void send(const QString& porta, const QByteArray& bytes) {
    try {
        QString host;
        quint16 tcpPort = 0;
        if (isDefaultPrinter(porta))
            sendToQueue(QString(), bytes);
        else if (const QString queue = sharedPrinterQueue(porta); !queue.isEmpty())
            sendToQueue(queue, bytes);
        else if (networkPrinter(porta, &host, &tcpPort))
            sendToNetwork(host, tcpPort, bytes);
        else if (const QString path = portDevicePath(porta); !path.isEmpty())
            sendToDevice(path, bytes);
        else
            throw PortFailure{Step::Open}; // no port of this system: never a file in the working folder
        markStalled(porta, false);
    } catch (const PortFailure& f) {
        markStalled(porta, f.timedOut);
        switch (f.step) {
        case Step::Open:
            throw db::UserError(mensagens::problemasAbrirPorta(porta));
        case Step::Write:
            throw db::UserError(mensagens::problemasEnviarDados());
        case Step::Close:
            throw db::UserError(mensagens::problemasFecharConexao());
        }
    } catch (const db::UserError&) {
        throw;
    } catch (...) {
        throw db::UserError(mensagens::problemasConexaoPorta(porta));
    }
}

} // namespace

void setPortWriteTimeout(int milliseconds) {
    writeTimeoutMs = milliseconds;
}

int portWriteTimeout() {
    return writeTimeoutMs.load();
}

void setPrintToFileFolder(const QString& folder) {
    QMutexLocker lock(&commandMutex);
    fileFolderOverride() = folder;
    fileFolderSet() = true;
}

QString printToFileFolder() {
    {
        QMutexLocker lock(&commandMutex);
        if (fileFolderSet())
            return fileFolderOverride();
    }
    return settings::value(QStringLiteral("printer/file_folder"));
}

bool networkPrinter(const QString& porta, QString* host, quint16* tcpPort) {
    static const QRegularExpression address(QStringLiteral(R"(^([A-Za-z0-9][A-Za-z0-9.\-]*):([0-9]{1,5})$)"));
    const auto m = address.match(porta.trimmed());
    if (!m.hasMatch())
        return false;
    const uint port = m.captured(2).toUInt();
    if (port == 0 || port > 65535)
        return false;
    if (host)
        *host = m.captured(1);
    if (tcpPort)
        *tcpPort = quint16(port);
    return true;
}

bool portStalled(const QString& porta) {
    QMutexLocker lock(&commandMutex);
    return stalledPorts().contains(portKey(porta));
}

bool probePort(const QString& porta, int timeoutMs) {
    // A label on its way has the port: the probe waits for another turn.
    if (!printLock().tryLock())
        return false;
    const auto unlock = qScopeGuard([] { printLock().unlock(); });
    bool takes = true;
    try {
        QString host;
        quint16 tcpPort = 0;
        if (networkPrinter(porta, &host, &tcpPort)) {
            Socket s;
            connectTo(s, host, tcpPort, timeoutMs);
        } else if (const QString path = portDevicePath(porta); !path.isEmpty() && isCharacterDevice(path)) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                throw PortFailure{Step::Open};
            if (::isatty(fd))
                ports::configureSerialLine(fd, printerSerialLine());
            takes = waitFor(fd, POLLOUT, timeoutMs) && pendingOutput(fd) <= 0;
            ::close(fd);
        }
    } catch (const PortFailure&) {
        takes = false;
    }
    if (takes)
        markStalled(porta, false);
    return takes;
}

bool isDefaultPrinter(const QString& porta) {
    const QString name = porta.trimmed().toUpper();
    return name == QLatin1String("TSPRN") || name == QLatin1String("PRN");
}

QString sharedPrinterQueue(const QString& porta) {
    static const QRegularExpression shared(QStringLiteral(R"(^\\\\[^\\/\s]+\\([^\\/#\s]+)$)"));
    const auto m = shared.match(porta.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

QString portDevicePath(const QString& porta) {
    const QString name = porta.trimmed();
    if (const QString device = ports::stationPortDevice(name); !device.isEmpty())
        return device;
    if (name.startsWith(QLatin1Char('/')) && (name.startsWith(QLatin1String("/dev/")) ||
                                              isCharacterDevice(name) || insideFileFolder(name)))
        return name;
    return {};
}

void setPrinterSerialLine(const ports::SerialLine& line) {
    QMutexLocker lock(&commandMutex);
    serialLine() = line;
}

ports::SerialLine printerSerialLine() {
    QMutexLocker lock(&commandMutex);
    return serialLine();
}

void setDefaultPrinterCommand(const DefaultPrinterCommand& c) {
    QMutexLocker lock(&commandMutex);
    command() = c;
}

DefaultPrinterCommand defaultPrinterCommand() {
    QMutexLocker lock(&commandMutex);
    return command();
}

QByteArray bytesTextoPorta(const QString& texto) {
    return texto.trimmed().isEmpty() ? QByteArray() : texto.toUtf8() + "\r\n";
}

QByteArray bytesArquivoPorta(const QByteArray& conteudo) {
    // One line for the port: the file's lines joined without separators.
    QByteArray joined = conteudo;
    joined.replace("\r", "").replace("\n", "");
    return joined.isEmpty() ? QByteArray() : joined + "\r\n";
}

void EnviaTextoPorta(const QString& texto, const QString& porta) {
    if (const QByteArray bytes = bytesTextoPorta(texto); !bytes.isEmpty())
        send(porta, bytes);
}

QByteArray bytesLinhasPorta(const QStringList& linhas) {
    QByteArray out;
    for (const QString& linha : linhas)
        out += toAnsi(linha) + "\r\n";
    return out;
}

void EnviaLinhasPorta(const QStringList& linhas, const QString& porta) {
    if (const QByteArray bytes = bytesLinhasPorta(linhas); !bytes.isEmpty())
        send(porta, bytes);
}

int ImprimeArquivoPorta(const QString& arquivo, const QString& porta, const MessageSink& mensagem) {
    if (!QFileInfo::exists(arquivo))
        return 1;
    try {
        QFile file(arquivo);
        if (!file.open(QIODevice::ReadOnly))
            throw db::UserError(mensagens::problemasAcessarArquivo(arquivo));
        const QByteArray content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw db::UserError(mensagens::problemasLerArquivo(arquivo));
        if (const QByteArray bytes = bytesArquivoPorta(content); !bytes.isEmpty())
            send(porta, bytes);
        return 0;
    } catch (const db::UserError& e) {
        if (mensagem)
            mensagem(e.message());
        return 1;
    }
}

QMutex& printLock() {
    static QMutex lock;
    return lock;
}

} // namespace qelta::labels
