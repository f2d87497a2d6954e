#include "labels/PrinterPort.h"

#include "labels/AnsiText.h"
#include "labels/LabelMessages.h"
#include "platform/db/DbError.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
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

// Where a port write failed, so each step reports its own message.
enum class Step { Open, Write, Close };
struct PortFailure {
    Step step;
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

void sendToDevice(const QString& path, const QByteArray& bytes) {
    // Non-blocking: a printer that stops taking data (paper out, flow control held) fails the
    // job after the write timeout instead of hanging the label run and its print lock.
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    if (!path.startsWith(QLatin1String("/dev/")))
        flags |= O_CREAT | O_TRUNC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        throw PortFailure{Step::Open};
    // A serial line would otherwise keep whatever the device last had: output processing that
    // turns "\n" into "\r\n", another speed or parity. The printer must get the label's bytes.
    if (::isatty(fd) && !ports::configureSerialLine(fd, printerSerialLine())) {
        ::close(fd);
        throw PortFailure{Step::Open};
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do
                ready = ::poll(&p, 1, writeTimeoutMs.load());
            while (ready < 0 && errno == EINTR);
            if (ready > 0 && !(p.revents & (POLLERR | POLLHUP)))
                continue;
            ::close(fd);
            throw PortFailure{Step::Write};
        }
        if (n <= 0) {
            ::close(fd);
            throw PortFailure{Step::Write};
        }
        written += n;
    }
    if (::close(fd) != 0)
        throw PortFailure{Step::Close};
}

// Sends the bytes and turns a failure into the operator's message.
void send(const QString& porta, const QByteArray& bytes) {
    try {
        if (isDefaultPrinter(porta))
            sendToQueue(QString(), bytes);
        else if (const QString queue = sharedPrinterQueue(porta); !queue.isEmpty())
            sendToQueue(queue, bytes);
        else if (const QString path = portDevicePath(porta); !path.isEmpty())
            sendToDevice(path, bytes);
        else
            throw PortFailure{Step::Open}; // no port of this system: never a file in the working folder
    } catch (const PortFailure& f) {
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
    if (name.startsWith(QLatin1Char('/')))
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
