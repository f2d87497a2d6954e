// print: a file through the print engine's file-to-port path, as the station prints a record label.

#include "labels/PrinterPort.h"
#include "tool/Commands.h"

#include <QFileInfo>

namespace qelta::tool {

namespace {

// Wrong arguments and a missing file throw, while a failed print returns kFailed, because its
// message has been written by then.
int print(Invocation& inv) {
    const QStringList& p = inv.args.positional();
    // A port of blanks counts as missing; the trimming serves this test, and the port goes to the
    // engine as typed.
    if (!inv.args.has(QStringLiteral("--port")) ||
        inv.args.value(QStringLiteral("--port")).trimmed().isEmpty())
        throw UsageError(QStringLiteral("informe a porta com --port"));
    if (p.size() != 1)
        throw UsageError(QStringLiteral("informe um arquivo"));
    const QString porta = inv.args.value(QStringLiteral("--port"));
    // The engine fails a missing file without a word; the tool says why.
    if (!QFileInfo(p[0]).isFile())
        throw Failure(QStringLiteral("o arquivo de impressão \"%1\" não existe").arg(p[0]));
    // The lock is held until the return, so another holder of the same mutex cannot print in the
    // middle of this file.
    QMutexLocker lock(&labels::printLock());
    // Remembers whether the engine gave a reason, so the general message below appears just for a
    // silent failure.
    bool told = false;
    // The callback captures `told` by reference; zero is the one result taken as success.
    const int rc = labels::ImprimeArquivoPorta(p[0], porta, [&](const QString& message) {
        err(message);
        told = true;
    });
    if (rc != 0) {
        if (!told)
            err(QStringLiteral("a impressão falhou"));
        return kFailed;
    }
    out(QStringLiteral("Enviado para %1: %2").arg(porta, p[0]));
    return kOk;
}

} // namespace

// The single entry has one command word, and --port is the option its handler reads.
QVector<Command> printCommands() {
    return {
        {{QStringLiteral("print")},
         QStringLiteral("--port PORTA ARQUIVO"),
         QStringLiteral("manda um arquivo de impressão para uma porta de impressora"),
         QStringLiteral(
             "Usa o mesmo caminho da estação para um arquivo de impressão: as linhas do arquivo (página de\n"
             "código da estação) vão juntas numa linha, seguida de quebra de linha. PORTA é um dispositivo\n"
             "(/dev/ttyUSB0, /dev/pts/3), LPTn, COMn, TSPRN/PRN para a impressora padrão, HOST:PORTA para\n"
             "uma impressora de rede, ou um arquivo dentro da pasta da configuração printer/file_folder. As\n"
             "mensagens da impressão vão para a saída de erros, com saída 1.\n"
             "Exemplo: qelta-tool print --port /dev/usb/lp0 etiqueta.prn"),
         {QStringLiteral("--port")},
         {},
         print},
    };
}

} // namespace qelta::tool
