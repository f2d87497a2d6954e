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
//  - a network printer "HOST:PORT" ("192.168.0.40:9100"): each label is one TCP connection;
//  - an absolute path of a device ("/dev/usb/lp0", "/dev/ttyUSB0", or a link to one);
//  - an absolute path of a file inside the print-to-file folder (setting "printer/file_folder"),
//    for tests and demonstrations: the file is created or emptied for each label.
// Anything else (a relative name, a typo, a file outside that folder) is refused with the port's
// message and is never created nor truncated. A port that is a terminal (a serial line) is set
// raw with the station's serial settings before anything is written.
//
// A label counts as printed once its bytes have left this computer: a serial line's output
// queue drained, a connection's send queue empty. A port that takes no data for the write
// timeout fails the label; what the port still holds of it is discarded (the serial output queue
// flushed, the connection reset), so the next label never arrives glued to a fragment.

// True for the names that send to the default printer.
bool isDefaultPrinter(const QString& porta);
// The print queue of a shared-printer name ("\\SERVIDOR\ZEBRA" is ZEBRA); empty for other names.
QString sharedPrinterQueue(const QString& porta);
// The device or file a port name opens ("LPT1" is /dev/lp0, "COM10" is /dev/ttyS9); empty for
// a name that is no port (the default printer, a shared printer, a network printer and refused
// names: a path that is neither a device nor a file inside the print-to-file folder).
QString portDevicePath(const QString& porta);
// The host and TCP port of a network printer name ("10.0.0.5:9100"); false for other names.
bool networkPrinter(const QString& porta, QString* host = nullptr, quint16* tcpPort = nullptr);

// The folder whose files may be ports (print to file). Empty: no file is a port. The setting
// "printer/file_folder" unless the process set one.
void setPrintToFileFolder(const QString& folder);
QString printToFileFolder();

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

// How long a port may take no data (or not connect) before the job fails (default ten seconds).
void setPortWriteTimeout(int milliseconds);
int portWriteTimeout();

// True after a label on this port failed because the printer took no data for the timeout;
// false again once a label printed there or probePort found it taking data.
bool portStalled(const QString& porta);
// Whether the port takes data now, without sending any: a device that is writable with nothing
// left in its output queue, a network printer that accepts a connection within `timeoutMs`.
// Print queues and files always do. Never waits for a running label (false then).
bool probePort(const QString& porta, int timeoutMs);

// Serialises whole label runs of the process, so the labels of two runs never interleave.
QMutex& printLock();

} // namespace qelta::labels
