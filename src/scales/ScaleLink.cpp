#include "scales/ScaleLink.h"

#include "scales/ScaleDevices.h"
#include "scales/ScaleListener.h"
#include "scales/WeighingEngine.h"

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

ScaleLink::~ScaleLink() { fecha(); }

QString ScaleLink::mensagemPerdida() {
    return QStringLiteral("Comunicação com a balança interrompida. Verifique o cabo ou a conexão de rede da balança.");
}

QString ScaleLink::mensagemRestabelecida() { return QStringLiteral("Comunicação com a balança restabelecida."); }

bool ScaleLink::abre(QIODevice* dispositivo, const TParametrizacaoPeriferico& p) {
    fecha();
    m_dispositivo = dispositivo;
    m_parametros = p;
    m_pacotes.setStartString(p.CaracterInicio ? QByteArray(1, char(p.CaracterInicio)) : QByteArray());
    m_pacotes.setStopString(p.CaracterFim ? QByteArray(1, char(p.CaracterFim)) : QByteArray());
    ligaDispositivo();
    bool aberto = abreDispositivoBalanca(dispositivo, p, m_listener);
    if (auto* cliente = qobject_cast<QTcpSocket*>(dispositivo); cliente && aberto)
        aberto = verificaBalancaRede(*cliente, p, m_listener);
    m_conectada = aberto;
    m_perdida = false;
    m_ultimoDado.start();
    m_ultimaTentativa.start();
    if (aberto)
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
        m_conexoes << connect(porta, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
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
    // A port whose device vanished must be closed before it can be opened again.
    if (auto* porta = qobject_cast<QSerialPort*>(m_dispositivo.data()); porta && porta->isOpen() &&
                                                                        porta->error() != QSerialPort::NoError)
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

void ScaleLink::vigia() {
    if (!m_dispositivo)
        return;
    if (!m_perdida) {
        const bool silencio = m_limiteSilencio > 0 && m_parametros.protocoloBalancaPrix != 1 &&
                              m_ultimoDado.elapsed() > m_limiteSilencio;
        if (silencio)
            perdeu();
        return;
    }
    if (m_ultimaTentativa.elapsed() < m_intervaloReconexao)
        return;
    m_ultimaTentativa.restart();
    if (tentaReabrir() && qobject_cast<QSerialPort*>(m_dispositivo.data()))
        voltou();
}

// Quietly: the operator was told once that the scale is gone, not at every attempt.
bool ScaleLink::tentaReabrir() {
    if (auto* porta = qobject_cast<QSerialPort*>(m_dispositivo.data())) {
        if (porta->isOpen())
            return false; // still open (silent scale): data arriving brings it back
        porta->clearError();
        if (!porta->open(QIODevice::ReadWrite))
            return false;
        porta->clear(QSerialPort::AllDirections);
        return true;
    }
    if (auto* cliente = qobject_cast<QTcpSocket*>(m_dispositivo.data())) {
        if (cliente->state() == QAbstractSocket::UnconnectedState)
            cliente->connectToHost(m_parametros.balancaIP, m_parametros.balancaIpPorta);
        return false; // `connected` brings it back
    }
    return false;
}

} // namespace qelta::scales
