#include "scales/ScaleLink.h"

#include "platform/ports/PortNames.h"
#include "scales/ScaleDevices.h"
#include "scales/ScaleListener.h"
#include "scales/WeighingEngine.h"

#include <QFile>
#include <QSerialPort>
#include <QTcpSocket>

namespace qelta::scales {

ScaleLink::ScaleLink(WeighingEngine& engine, ScaleListener& listener, QObject* parent)
    : QObject(parent), m_engine(engine), m_listener(listener) {
    m_vigia.setInterval(200);
    connect(&m_vigia, &QTimer::timeout, this, &ScaleLink::vigia);
    connect(&m_pacotes, &PacketSplitter::packet, this,
            [this](const QByteArray& p) { m_engine.recebePacote(QString::fromLatin1(p)); });
    connect(&m_engine, &WeighingEngine::descartarEntrada, this, [this] {
        m_pacotes.clear();
        if (auto* porta = qobject_cast<QSerialPort*>(m_dispositivo.data()); porta && porta->isOpen())
            porta->clear(QSerialPort::Input);
    });
}

ScaleLink::~ScaleLink() {
    fecha();
}

QString ScaleLink::mensagemPerdida() {
    return QStringLiteral(
        "Comunicação com a balança interrompida. Verifique o cabo ou a conexão de rede da balança.");
}

QString ScaleLink::mensagemRestabelecida() {
    return QStringLiteral("Comunicação com a balança restabelecida.");
}

bool ScaleLink::abre(QIODevice* dispositivo, const TParametrizacaoPeriferico& p) {
    fecha();
    m_dispositivo = dispositivo;
    m_parametros = p;
    if (p.TerminalSemPortaSerial == 1)
        return false; // this terminal weighs without a scale device
    m_pacotes.setStartString(p.CaracterInicio ? QByteArray(1, char(p.CaracterInicio)) : QByteArray());
    m_pacotes.setStopString(p.CaracterFim ? QByteArray(1, char(p.CaracterFim)) : QByteArray());
    ligaDispositivo();
    bool aberto = abreDispositivoBalanca(dispositivo, p, m_listener);
    if (auto* cliente = qobject_cast<QTcpSocket*>(dispositivo); cliente && aberto)
        aberto = verificaBalancaRede(*cliente, p, m_listener);
    m_conectada = aberto;
    // A configured scale that is off or unplugged when the station opens is picked up as
    // soon as it appears (the warning was already shown).
    m_perdida = !aberto && p.Parametrizado;
    m_ultimoDado.start();
    m_ultimaTentativa.start();
    if (aberto || m_perdida)
        m_vigia.start();
    return aberto;
}

void ScaleLink::fecha() {
    m_vigia.stop();
    for (const auto& c : m_conexoes)
        disconnect(c);
    m_conexoes.clear();
    m_pacotes.detach();
    if (m_dispositivo)
        fechaDispositivo(m_dispositivo);
    m_dispositivo = nullptr;
    m_conectada = false;
    m_perdida = false;
}

void ScaleLink::ligaDispositivo() {
    if (auto* porta = qobject_cast<QSerialPort*>(m_dispositivo.data())) {
        m_pacotes.attach(porta);
        m_conexoes << connect(porta, &QIODevice::readyRead, this, [this] { dadosRecebidos(); });
        m_conexoes << connect(
            porta, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
                if (e == QSerialPort::ResourceError || e == QSerialPort::DeviceNotFoundError ||
                    e == QSerialPort::PermissionError)
                    perdeu();
            });
    } else if (auto* cliente = qobject_cast<QTcpSocket*>(m_dispositivo.data())) {
        m_conexoes << connect(cliente, &QIODevice::readyRead, this, [this, cliente] {
            dadosRecebidos();
            m_engine.recebeDadosRede(QString::fromLatin1(cliente->readAll()));
        });
        m_conexoes << connect(cliente, &QTcpSocket::disconnected, this, [this] { perdeu(); });
        m_conexoes << connect(cliente, &QTcpSocket::connected, this, [this] {
            if (m_perdida)
                voltou();
        });
    }
}

void ScaleLink::dadosRecebidos() {
    m_ultimoDado.restart();
    if (m_perdida)
        voltou();
}

void ScaleLink::perdeu() {
    if (m_perdida)
        return;
    m_perdida = true;
    m_conectada = false;
    m_engine.limpaPeso();
    m_listener.conexaoBalanca(false, mensagemPerdida());
    // A port whose device went away is dead even if the name comes back: close it so it can
    // be opened again.
    if (auto* porta = qobject_cast<QSerialPort*>(m_dispositivo.data()); porta && porta->isOpen())
        porta->close();
    m_ultimaTentativa.start();
    m_vigia.start();
}

void ScaleLink::voltou() {
    m_perdida = false;
    m_conectada = true;
    m_ultimoDado.restart();
    m_listener.conexaoBalanca(true, mensagemRestabelecida());
}

bool ScaleLink::escutaSilencio() const {
    return m_limiteSilencio > 0 && m_parametros.protocoloBalancaPrix != 1;
}

QString ScaleLink::caminhoPorta() const {
    return ports::serialDevicePath(m_parametros.PortaComunicacao);
}

void ScaleLink::vigia() {
    if (!m_dispositivo)
        return;
    auto* porta = qobject_cast<QSerialPort*>(m_dispositivo.data());
    if (!m_perdida) {
        // The port layer does not always notice a device that vanished (an unplugged adapter,
        // a closed pseudo-terminal): its name disappears from the system.
        const bool sumiu = porta && porta->isOpen() && !QFile::exists(caminhoPorta());
        const bool silencio = escutaSilencio() && m_ultimoDado.elapsed() > m_limiteSilencio;
        if (sumiu || silencio)
            perdeu();
        return;
    }
    if (m_ultimaTentativa.elapsed() < m_intervaloReconexao)
        return;
    m_ultimaTentativa.restart();
    if (porta) {
        // Reopened but still silent: the port may be a stale handle; try again from scratch.
        if (porta->isOpen() && (!QFile::exists(caminhoPorta()) ||
                                m_ultimoDado.elapsed() > std::max(m_limiteSilencio, m_intervaloReconexao)))
            porta->close();
        if (porta->isOpen() || !porta->open(QIODevice::ReadWrite))
            return;
        porta->clear(QSerialPort::AllDirections);
        m_ultimoDado.restart();
        // A scale that talks on its own is back when it talks; one that answers requests is
        // back when its port opens.
        if (!escutaSilencio())
            voltou();
        return;
    }
    if (auto* cliente = qobject_cast<QTcpSocket*>(m_dispositivo.data());
        cliente && cliente->state() == QAbstractSocket::UnconnectedState)
        cliente->connectToHost(m_parametros.balancaIP,
                               m_parametros.balancaIpPorta); // `connected` brings it back
}

} // namespace qelta::scales
