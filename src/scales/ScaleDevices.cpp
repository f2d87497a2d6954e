/*
 * Opens, probes, configures and closes the devices of a weighing terminal: the scale on a serial
 * port or TCP socket, and the bar-code reader on a serial port. The columns of the terminal record
 * are gathered into a ConfiguracaoSerial, which aplicaConfiguracao puts on the port before it is
 * opened. Both open routines close their device first. A network scale takes two steps:
 * abreDispositivoBalanca starts the connection and verificaBalancaRede waits for its outcome.
 */
#include "scales/ScaleDevices.h"

#include "platform/ports/PortNames.h"
#include "platform/server/ServerCode.h"
#include "scales/PacketSplitter.h"
#include "scales/PortIni.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace qelta::scales {

namespace {

QString portaIndisponivel(const QString& porta) {
    return QStringLiteral("Porta de Comunicação parametrizada \"") + porta +
           QStringLiteral("\" não existe ou está indisponível.");
}

// Probes the name before the real open, so that a missing or busy port gets a warning with the
// name as the terminal has it, not the mapped device path.
bool abrePortaSerial(QSerialPort& porta, const QString& nome, ScaleListener& l) {
    if (!existePorta(nome)) {
        l.aviso(tituloAdvertencia(), portaIndisponivel(nome));
        return false;
    }
    porta.setPortName(ports::serialDevicePath(nome));
    if (!porta.open(QIODevice::ReadWrite))
        return false;
    // Bytes buffered around the open are dropped, so reading starts with fresh data.
    porta.clear(QSerialPort::AllDirections);
    return true;
}

} // namespace

ConfiguracaoSerial configuracaoBalanca(const TParametrizacaoPeriferico& p) {
    // The values are positional and must follow the field order of ConfiguracaoSerial; swapping
    // two int fields there would still compile.
    return {p.PortaComunicacao, p.BitsSegundos, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo};
}

ConfiguracaoSerial configuracaoLeitor(const TParametrizacaoPeriferico& p) {
    return {p.PortaComunicacaoLeitor, p.BitsSegundosLeitor, p.BitsDadosLeitor,
            p.BitsParadaLeitor,       p.ParidadeLeitor,     p.ControleFluxoLeitor};
}

ports::SerialLine linhaSerialImpressora(const TParametrizacaoPeriferico& p) {
    ports::SerialLine l;
    l.baudRate = p.BitsSegundos;
    l.dataBits = p.BitsDados;
    // The printer line knows only 1 or 2 stop bits, so 1.5 becomes 2.
    l.stopBits = p.BitsParada == 1 ? 1 : 2;
    // The enum value is the index, so this order must match TParidadePeriferico.
    static const char paridades[] = {'N', 'E', 'O', 'M', 'S'}; // ppNenhum .. ppEspaco
    l.parity = paridades[int(p.Paridade)];
    l.flow = p.ControleFluxo == cfHardware ? 'H' : p.ControleFluxo == cfSoftware ? 'S' : 'N';
    return l;
}

void aplicaConfiguracao(QSerialPort& porta, const ConfiguracaoSerial& c) {
    static const int taxas[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                19200, 38400, 56000, 57600, 115200, 128000, 256000};
    porta.setPortName(ports::serialDevicePath(c.porta));
    // 9600 is in the table and is set; 12345 is not, so the port keeps the rate it had.
    if (std::find(std::begin(taxas), std::end(taxas), c.bitsSegundos) != std::end(taxas))
        porta.setBaudRate(c.bitsSegundos);
    if (c.bitsDados >= 5 && c.bitsDados <= 8)
        porta.setDataBits(QSerialPort::DataBits(c.bitsDados));
    // Unlike the rate and data bits, this is set for every value: anything but 1 or 1.5, even 0,
    // gives two stop bits.
    porta.setStopBits(c.bitsParada == 1     ? QSerialPort::OneStop
                      : c.bitsParada == 1.5 ? QSerialPort::OneAndHalfStop
                                            : QSerialPort::TwoStop);
    switch (c.paridade) {
    case ppNenhum:
        porta.setParity(QSerialPort::NoParity);
        break;
    case ppPar:
        porta.setParity(QSerialPort::EvenParity);
        break;
    case ppImpar:
        porta.setParity(QSerialPort::OddParity);
        break;
    case ppMarca:
        porta.setParity(QSerialPort::MarkParity);
        break;
    case ppEspaco:
        porta.setParity(QSerialPort::SpaceParity);
        break;
    }
    switch (c.controleFluxo) {
    case cfNenhum:
        porta.setFlowControl(QSerialPort::NoFlowControl);
        break;
    case cfHardware:
        porta.setFlowControl(QSerialPort::HardwareControl);
        break;
    case cfSoftware:
        porta.setFlowControl(QSerialPort::SoftwareControl);
        break;
    }
}

bool existePorta(const QString& porta) {
    if (porta.isEmpty())
        return false;
    // Probes with a separate QSerialPort, so the caller's port object keeps its name, settings and
    // state. The device is released again before returning, which lets the caller open it.
    QSerialPort teste;
    teste.setPortName(ports::serialDevicePath(porta));
    if (!teste.open(QIODevice::ReadWrite))
        return false;
    teste.close();
    return true;
}

bool abreDispositivoBalanca(QIODevice* dispositivo, const TParametrizacaoPeriferico& p, ScaleListener& l) {
    if (auto* porta = qobject_cast<QSerialPort*>(dispositivo)) {
        // Must come before abrePortaSerial: its probe opens the same device a second time, and a
        // port still held here would count as missing.
        fechaDispositivo(porta);
        if (!p.Parametrizado) {
            carregaConfiguracaoPorta(*porta);
            return false;
        }
        aplicaConfiguracao(*porta, configuracaoBalanca(p));
        if (p.PortaComunicacao.isEmpty())
            return false;
        return abrePortaSerial(*porta, p.PortaComunicacao, l);
    }
    if (auto* cliente = qobject_cast<QTcpSocket*>(dispositivo)) {
        // Drops an earlier or half-made connection at once, because connectToHost needs an
        // unconnected socket.
        cliente->abort();
        cliente->connectToHost(p.balancaIP, p.balancaIpPorta);
        // connectToHost returns before the connection is made, so only a failure already known
        // shows up here. True means the attempt is under way, not that the scale is connected.
        if (cliente->state() == QAbstractSocket::UnconnectedState &&
            cliente->error() != QAbstractSocket::UnknownSocketError) {
            l.aviso(tituloAdvertencia(), QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                                             p.balancaIP + QLatin1Char(':') +
                                             QString::number(p.balancaIpPorta) + QLatin1Char('\r') +
                                             cliente->errorString());
            return false;
        }
        return true;
    }
    // Reached for a null device too, since qobject_cast gives null for it.
    l.aviso(tituloAdvertencia(),
            QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
    return false;
}

bool abreDispositivoLeitor(QSerialPort& porta, PacketSplitter& pacotes, const TParametrizacaoPeriferico& p,
                           ScaleListener& l) {
    fechaDispositivo(&porta);
    if (p.Parametrizado)
        aplicaConfiguracao(porta, configuracaoLeitor(p));
    else
        carregaConfiguracaoPorta(porta);
    // The frame limits are set and the splitter attached while the port is still closed, so it is
    // in place when the first bytes arrive.
    pacotes.setStartString(p.StringInicioLeitor.toLatin1());
    pacotes.setStopString(p.StringFimLeitor.toLatin1());
    pacotes.attach(&porta);
    // Without a configured record the name comes from the port itself, as carregaConfiguracaoPorta
    // left it.
    const QString nome = p.Parametrizado ? p.PortaComunicacaoLeitor : porta.portName();
    if (nome.isEmpty())
        return false;
    return abrePortaSerial(porta, nome, l);
}

void fechaDispositivo(QIODevice* dispositivo) {
    if (auto* porta = qobject_cast<QSerialPort*>(dispositivo)) {
        // A port that is not open is left alone, so its settings are not stored. The store comes
        // before the close.
        if (!porta->isOpen())
            return;
        gravaConfiguracaoPorta(*porta);
        porta->clear(QSerialPort::AllDirections);
        porta->close();
    } else if (auto* cliente = qobject_cast<QTcpSocket*>(dispositivo)) {
        if (cliente->state() != QAbstractSocket::UnconnectedState)
            cliente->abort();
    }
}

bool verificaBalancaRede(QTcpSocket& cliente, const TParametrizacaoPeriferico& p, ScaleListener& l,
                         int esperaMs) {
    if (cliente.state() != QAbstractSocket::ConnectedState) {
        // The local event loop ends on connection, error or timeout, whichever comes first; the
        // state checked afterwards decides the result. Other events of the application are handled
        // during the wait.
        QEventLoop espera;
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, &espera, &QEventLoop::quit);
        QObject::connect(&cliente, &QTcpSocket::connected, &espera, &QEventLoop::quit);
        QObject::connect(&cliente, &QTcpSocket::errorOccurred, &espera, &QEventLoop::quit);
        limite.start(esperaMs);
        espera.exec();
    }
    if (cliente.state() == QAbstractSocket::ConnectedState)
        return true;
    l.aviso(tituloAdvertencia(),
            portaIndisponivel(p.balancaIP + QLatin1Char(':') + QString::number(p.balancaIpPorta)));
    return false;
}

QStringList portasSeriaisPadrao() {
    return ports::serialDevicesPresent();
}

// Does nothing unless the record asks for detection. When no port answers, the port is left closed
// under the last name tried.
bool detectaPortaBalanca(TParametrizacaoPeriferico& p, QSerialPort& porta, db::Connection* c,
                         ScaleListener& l, const QStringList& candidatos) {
    if (p.detectar_porta_serial != 1)
        return false;
    const QString atual = p.PortaComunicacao.isEmpty() ? porta.portName() : p.PortaComunicacao;
    QStringList ordem;
    if (!atual.isEmpty())
        ordem << atual;
    ordem << candidatos;

    // COM3 and /dev/ttyS2 are the same port.
    const QString dispositivoAtual = ports::serialDevicePath(atual);
    for (int i = 0; i < ordem.size(); ++i) {
        if (i > 0 && ports::serialDevicePath(ordem[i]) == dispositivoAtual)
            continue; // already probed first
        porta.close();
        porta.setPortName(ports::serialDevicePath(ordem[i]));
        if (!porta.open(QIODevice::ReadWrite))
            continue;
        QByteArray lido;
        // At most 31 waits of 4 ms, about 124 ms for a silent port; the first bytes end the loop.
        for (int tentativa = 0; tentativa < 31 && lido.isEmpty(); ++tentativa) {
            porta.waitForReadyRead(4);
            lido = porta.read(1024);
        }
        if (lido.isEmpty() || porta.error() != QSerialPort::NoError) {
            porta.close();
            continue;
        }
        // With a current name, entry 0 is that port and nothing is saved. Without one, entry 0 is
        // already a candidate.
        const bool candidato = atual.isEmpty() || i > 0;
        if (candidato && ports::serialDevicePath(ordem[i]) != dispositivoAtual) {
            if (c)
                server::call(*c, QString::fromLatin1(procedimentoSalvaPorta()),
                             {p.id_parametro_balanca_item, ordem[i]});
            // The record in memory is updated even without a connection to save it through.
            p.PortaComunicacao = ordem[i];
        }
        return true;
    }
    l.aviso(tituloAdvertencia(),
            QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e "
                           "conectada na Estação de Trabalho!!"));
    return false;
}

} // namespace qelta::scales
