#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

namespace qelta::labels {

// Label printer ports. A port name is a device or file path ("/dev/usb/lp0", "/dev/ttyUSB0",
// "/var/spool/etiquetas.txt"); "TSPRN" and "PRN" mean the system's default printer, which gets
// the bytes as a raw job; LPT1..LPT3 and COM1..COM3 are the station's parallel and serial ports.
// A path under /dev is never created: a missing device is a port that cannot be opened.

// True for the names that send to the default printer.
bool isDefaultPrinter(const QString& porta);
// The device or file a port name opens ("LPT1" is /dev/lp0, "COM1" is /dev/ttyS0).
QString portDevicePath(const QString& porta);

// The command that queues a raw job on the default printer; the job's bytes go to its input.
// It runs as a program with its arguments, never through a shell.
struct DefaultPrinterCommand {
    QString program = QStringLiteral("lp");
    QStringList arguments = {QStringLiteral("-o"), QStringLiteral("raw")};
};
void setDefaultPrinterCommand(const DefaultPrinterCommand& command);
DefaultPrinterCommand defaultPrinterCommand();

// Writes a text to a port as UTF-8 followed by a line break. A blank text sends nothing.
// Failures raise db::UserError with the operator's message.
void EnviaTextoPorta(const QString& texto, const QString& porta);

// The bytes the two paths write to the port: a text as UTF-8 and a line break (nothing for a
// blank text); a print file's content with its lines joined and a line break (nothing when empty).
QByteArray bytesTextoPorta(const QString& texto);
QByteArray bytesArquivoPorta(const QByteArray& conteudo);

// Sends a print file to a port: its lines (station code page) joined into one line, then a line
// break. Returns 0 when printed (or nothing to print), 1 on failure; a missing file fails
// without a message, every other failure is handed to `mensagem`.
using MessageSink = std::function<void(const QString&)>;
int ImprimeArquivoPorta(const QString& arquivo, const QString& porta, const MessageSink& mensagem = {});

// How long a device may refuse data before the job fails (default ten seconds).
void setPortWriteTimeout(int milliseconds);

// Serialises whole label runs of the process, so the labels of two runs never interleave.
QMutex& printLock();

} // namespace qelta::labels
