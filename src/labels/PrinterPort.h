#pragma once

#include "platform/ports/PortNames.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

namespace qelta::labels {

// Label printer ports. A port name is one of:
//  - "TSPRN" or "PRN": the system's default printer, which gets the bytes as a raw job;
//  - COMn or LPTn (any n from 1): the station's serial and parallel ports, /dev/ttyS(n-1) and
//    /dev/lp(n-1);
//  - a shared printer "\\SERVER\QUEUE": the print queue QUEUE of this system, as a raw job;
//  - an absolute device or file path ("/dev/usb/lp0", "/dev/ttyUSB0", "/var/spool/etiquetas.txt").
// Anything else (a relative name, a typo) is refused with the port's message. A path under /dev
// is never created: a missing device is a port that cannot be opened. A port that is a terminal
// (a serial line) is set raw with the station's serial settings before anything is written.

// True for the names that send to the default printer.
bool isDefaultPrinter(const QString& porta);
// The print queue of a shared-printer name ("\\SERVIDOR\ZEBRA" is ZEBRA); empty for other names.
QString sharedPrinterQueue(const QString& porta);
// The device or file a port name opens ("LPT1" is /dev/lp0, "COM10" is /dev/ttyS9); empty for
// a name that is no port (the default printer, a shared printer and refused names).
QString portDevicePath(const QString& porta);

// The serial settings of printers on serial ports (the terminal's settings; 9600 8N1 until the
// station sets them). Process-wide, like the default printer command.
void setPrinterSerialLine(const ports::SerialLine& line);
ports::SerialLine printerSerialLine();

// The command that queues a raw job on the default printer; the job's bytes go to its input.
// It runs as a program with its arguments, never through a shell. A job for a named queue
// gets "-d" and the queue's name after the arguments.
struct DefaultPrinterCommand {
    QString program = QStringLiteral("lp");
    QStringList arguments = {QStringLiteral("-o"), QStringLiteral("raw")};
};
void setDefaultPrinterCommand(const DefaultPrinterCommand& command);
DefaultPrinterCommand defaultPrinterCommand();

// Writes a text to a port as UTF-8 followed by a line break. A blank text sends nothing.
// Failures raise db::UserError with the operator's message.
void EnviaTextoPorta(const QString& texto, const QString& porta);

// Writes lines to a port as a text document (the pallet label): each line in the station's code
// page followed by a line break. No lines send nothing. Failures raise db::UserError with the
// operator's message.
void EnviaLinhasPorta(const QStringList& linhas, const QString& porta);
QByteArray bytesLinhasPorta(const QStringList& linhas);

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
