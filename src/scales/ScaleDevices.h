#pragma once

#include "platform/ports/PortNames.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleListener.h"

#include <QStringList>

class QIODevice;
class QSerialPort;
class QTcpSocket;

namespace qelta::db {
class Connection;
}

namespace qelta::scales {

class PacketSplitter;

// How a serial line is set, from the scale's or a reader's columns of the terminal record.
struct ConfiguracaoSerial {
    QString porta;
    int bitsSegundos = 0;
    int bitsDados = 0;
    double bitsParada = 0;
    TParidadePeriferico paridade = ppNenhum;
    TControleFluxo controleFluxo = cfNenhum;
};
ConfiguracaoSerial configuracaoBalanca(const TParametrizacaoPeriferico& p);
ConfiguracaoSerial configuracaoLeitor(const TParametrizacaoPeriferico& p);

// The terminal's serial settings for a label printer on a serial port (labels::setPrinterSerialLine).
ports::SerialLine linhaSerialImpressora(const TParametrizacaoPeriferico& p);

// Applies the settings; a baud rate or data bits the line does not know leave the port's
// current value.
void aplicaConfiguracao(QSerialPort& porta, const ConfiguracaoSerial& c);

// Port names of terminal rows are mapped as for printers: COMn is /dev/ttyS(n-1), an absolute
// path is itself, a bare name ("ttyUSB0") lives under /dev.

// The port can be opened now (one held by this station counts as missing).
bool existePorta(const QString& porta);

// Opens the scale device of the station: a QSerialPort or a QTcpSocket. Every failure is
// reported as a warning and leaves the device closed.
bool abreDispositivoBalanca(QIODevice* dispositivo, const TParametrizacaoPeriferico& p, ScaleListener& l);
// Opens a bar-code reader and attaches the packet splitter with the reader's start and end.
bool abreDispositivoLeitor(QSerialPort& porta, PacketSplitter& pacotes, const TParametrizacaoPeriferico& p,
                           ScaleListener& l);
// Closes a device; a serial port stores its settings in PORT.INI first.
void fechaDispositivo(QIODevice* dispositivo);

// Waits for a network scale to connect; warns and returns false when it does not.
bool verificaBalancaRede(QTcpSocket& cliente, const TParametrizacaoPeriferico& p, ScaleListener& l,
                         int esperaMs = 600);

// The serial devices of this machine, probed when the scale's port is searched: /dev/ttyS*,
// /dev/ttyUSB*, /dev/ttyACM*, each in number order.
QStringList portasSeriaisPadrao();

// Looks for the port the scale answers on: the port's current name first, then the
// candidates. The port is left open on the answering port; a port found among the candidates
// that differs from the record is saved for the scale item (through `c`, when given).
bool detectaPortaBalanca(TParametrizacaoPeriferico& p, QSerialPort& porta, db::Connection* c,
                         ScaleListener& l, const QStringList& candidatos = portasSeriaisPadrao());

// Stored code that saves the detected port.
inline const char* procedimentoSalvaPorta() {
    return "QELTA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA";
}

} // namespace qelta::scales
