/*
 * Drives the scale and reader connections from the device side and checks what reaches the
 * station. Bytes enter through the far end of a port pair, a local TCP server or a simulator
 * process, pass through ScaleLink into WeighingEngine, and come out as weights, confirmations,
 * warnings and connection notices in the Recorder. Other tests call the open, check and detection
 * functions directly, without a link. The engine needs its record, product and active state before
 * frames count, so ativa runs ahead of link.abre. Delivery is asynchronous, hence the waits
 * through espera.
 */
#include "PtyPair.h"
#include "Recorder.h"
#include "scales/PacketSplitter.h"
#include "scales/PortIni.h"
#include "scales/ScaleDevices.h"
#include "scales/ScaleLink.h"
#include "scales/WeighingEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

using namespace qelta::scales;
using qelta::test::espera;
using qelta::test::PtyPair;

namespace {

QString simulador() {
    return QStringLiteral(QELTA_SCALE_SIM);
}

// Generic frames "[S012345]" with the marker at 2 and six digits at 3.
TParametrizacaoPeriferico generica(const QString& porta) {
    TParametrizacaoPeriferico p = parametrizacaoGenericaColchetes();
    p.PortaComunicacao = porta;
    p.BitsSegundos = 9600;
    p.BitsDados = 8;
    p.BitsParada = 1;
    p.Paridade = ppNenhum;
    return p;
}

// The same frames over the network: the start character is cut off.
TParametrizacaoPeriferico genericaRede(quint16 porta) {
    TParametrizacaoPeriferico p = generica(QString());
    p.balancaComunicacao = QStringLiteral("I");
    p.balancaIP = QStringLiteral("127.0.0.1");
    p.balancaIpPorta = porta;
    // Without '[' the frame is "S012345]", 8 characters long, so marker and digits move one place
    // down from the serial record: 2 to 1 and 3 to 2. The three values must change together.
    p.TamanhoBuffer = 8;
    p.PosicoesInicioEstab = 1;
    p.PosicoesInicioPeso = 2;
    return p;
}

// rec is declared before engine because the engine is built on a reference to it; members are
// constructed in this order and destroyed in reverse.
class Devices : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Read while the fixture is constructed, before SetUp replaces TMPDIR, so that TearDown can
    // put the earlier value back.
    QByteArray tmpAntigo = qgetenv("TMPDIR");
    Recorder rec;
    WeighingEngine engine{rec};

    // PORT.INI goes into this test's own temporary folder.
    void SetUp() override { qputenv("TMPDIR", tmp.path().toLocal8Bit()); }
    void TearDown() override {
        // qgetenv gives an empty array both for an unset and for an empty variable, so either one
        // ends up unset.
        if (tmpAntigo.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpAntigo);
    }
    void ativa(const TParametrizacaoPeriferico& p) {
        engine.setParametros(p);
        engine.setProduto(true, 1.0);
        engine.setPesagemAtiva(true);
    }
};

} // namespace

// One frame is cut across two writes with junk around it. Joined, the stream holds "[S012345]"
// complete while "[U00" stays unfinished, so 12.345 shows that a partial frame is kept between
// reads.
TEST_F(Devices, SerialScaleFramesReachTheStation) {
    PtyPair pty;
    QSerialPort balanca;
    // The object name becomes the group in PORT.INI, which is why the key read back below is
    // ComPortBalanca/BaudRate.
    balanca.setObjectName(QStringLiteral("ComPortBalanca"));
    const TParametrizacaoPeriferico p = generica(pty.a);
    ativa(p);
    ScaleLink link(engine, rec);
    ASSERT_TRUE(link.abre(&balanca, p));
    EXPECT_TRUE(link.conectada());
    EXPECT_FALSE(existePorta(pty.a)); // held by this station

    QSerialPort outra;
    outra.setPortName(pty.b);
    ASSERT_TRUE(outra.open(QIODevice::ReadWrite));
    outra.write("noise[S01");
    outra.flush();
    // The first half must arrive before the second is written, or both could be read in one go and
    // the joining would go untested. It may sit in the port's buffer or already in the splitter.
    ASSERT_TRUE(espera([&] { return balanca.bytesAvailable() > 0 || link.pacotes().pending() > 0; }));
    outra.write("2345]x[U00");
    outra.flush();
    ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("12.345"); }));
    EXPECT_TRUE(rec.confirmacao);

    link.fecha();
    EXPECT_FALSE(balanca.isOpen());
    QSettings ini(caminhoPortIni(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("ComPortBalanca/BaudRate")).toInt(), 9600);
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("QELTA/PORT.INI"))));
}

// Settings saved under an object name come back to another port of the same name when the record
// is empty. The open still fails, but without a warning, unlike the failure of a port named in the
// record.
TEST_F(Devices, TerminalWithoutParametersTakesThePortIniSettings) {
    {
        QSerialPort antes;
        antes.setObjectName(QStringLiteral("ComPortBalanca"));
        antes.setPortName(QStringLiteral("ttyS9"));
        antes.setBaudRate(4800);
        antes.setParity(QSerialPort::EvenParity);
        antes.setDataBits(QSerialPort::Data7);
        gravaConfiguracaoPorta(antes);
    }
    QSerialPort porta;
    porta.setObjectName(QStringLiteral("ComPortBalanca"));
    EXPECT_FALSE(abreDispositivoBalanca(&porta, TParametrizacaoPeriferico{}, rec));
    EXPECT_FALSE(porta.isOpen());
    EXPECT_EQ(porta.portName(), QStringLiteral("ttyS9"));
    EXPECT_EQ(porta.baudRate(), 4800);
    EXPECT_EQ(porta.parity(), QSerialPort::EvenParity);
    EXPECT_EQ(porta.dataBits(), QSerialPort::Data7);
    EXPECT_TRUE(rec.avisos.isEmpty());
}

TEST_F(Devices, WarningsOfMissingPortsAndUnknownDevices) {
    QSerialPort porta;
    const QString nome = tmp.filePath(QStringLiteral("sem-porta"));
    EXPECT_FALSE(abreDispositivoBalanca(&porta, generica(nome), rec));
    // A QBuffer is a QIODevice but neither serial port nor socket, which brings out the
    // unknown-device warning.
    QBuffer outro;
    EXPECT_FALSE(abreDispositivoBalanca(&outro, generica(nome), rec));
    ASSERT_EQ(rec.avisos.size(), 2);
    EXPECT_EQ(rec.avisos[0], QStringLiteral("Porta de Comunicação parametrizada \"") + nome +
                                 "\" não existe ou está indisponível.");
    EXPECT_EQ(rec.avisos[1],
              QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));

    // Nothing listens on a port just released.
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost));
    const quint16 fechada = livre.serverPort();
    livre.close();
    QTcpSocket cliente;
    const TParametrizacaoPeriferico rede = genericaRede(fechada);
    // For a socket the open returns true although nothing listens there; the refusal comes out in
    // verificaBalancaRede, and the warning names address and port together.
    ASSERT_TRUE(abreDispositivoBalanca(&cliente, rede, rec));
    EXPECT_FALSE(verificaBalancaRede(cliente, rede, rec, 5000));
    EXPECT_EQ(rec.avisos.last(), QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:") +
                                     QString::number(fechada) + "\" não existe ou está indisponível.");
}

// The reader's own start and end texts delimit a packet: "lixo" before '<' is dropped, both marks
// stay in the packet, and "<1" has no end mark yet, so it yields nothing.
TEST_F(Devices, ReaderPacketsUseTheReaderStartAndEnd) {
    PtyPair pty;
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = pty.a;
    p.BitsSegundosLeitor = 9600;
    p.BitsParadaLeitor = 1;
    p.StringInicioLeitor = QStringLiteral("<");
    p.StringFimLeitor = QStringLiteral(">\r");
    QSerialPort leitor;
    PacketSplitter pacotes;
    QSignalSpy spy(&pacotes, &PacketSplitter::packet);
    ASSERT_TRUE(abreDispositivoLeitor(leitor, pacotes, p, rec));
    QSerialPort outra;
    outra.setPortName(pty.b);
    ASSERT_TRUE(outra.open(QIODevice::ReadWrite));
    outra.write("lixo<7891234567895>\r<1");
    ASSERT_TRUE(espera([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy.at(0).at(0).toByteArray(), QByteArray("<7891234567895>\r"));
}

TEST_F(Devices, DetectionFindsTheAnsweringPort) {
    PtyPair pty;
    QProcess sim;
    sim.start(simulador(),
              {QStringLiteral("--protocol"), QStringLiteral("toledo"), QStringLiteral("--serial"), pty.b,
               QStringLiteral("--interval"), QStringLiteral("10")});
    ASSERT_TRUE(sim.waitForStarted());

    // The configured path does not exist, so success has to come from the candidates: COM1 is
    // missing too, while pty.a has the simulator talking at its far end. On success p itself
    // receives the port found.
    TParametrizacaoPeriferico p = generica(tmp.filePath(QStringLiteral("COM3")));
    p.detectar_porta_serial = 1;
    QSerialPort porta;
    const QStringList candidatos{tmp.filePath(QStringLiteral("COM1")), pty.a};
    // The simulator may be running without having sent a frame yet, so detection is repeated until
    // an attempt succeeds.
    EXPECT_TRUE(espera([&] { return detectaPortaBalanca(p, porta, nullptr, rec, candidatos); }));
    EXPECT_EQ(p.PortaComunicacao, pty.a);
    EXPECT_TRUE(porta.isOpen());
    porta.close();
    sim.kill();
    sim.waitForFinished();

    TParametrizacaoPeriferico nada = generica(tmp.filePath(QStringLiteral("COM3")));
    nada.detectar_porta_serial = 1;
    EXPECT_FALSE(detectaPortaBalanca(nada, porta, nullptr, rec, {tmp.filePath(QStringLiteral("COM1"))}));
    EXPECT_EQ(rec.avisos.last(),
              QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                             "ligada e conectada na Estação de Trabalho!!"));
}

TEST_F(Devices, NetworkScaleThroughTheSimulator) {
    QProcess sim;
    sim.start(simulador(), {QStringLiteral("--protocol"), QStringLiteral("generic"), QStringLiteral("--tcp"),
                            QStringLiteral("0"), QStringLiteral("--weight"), QStringLiteral("7.25"),
                            QStringLiteral("--interval"), QStringLiteral("20"), QStringLiteral("--garbage")});
    ASSERT_TRUE(sim.waitForStarted());
    // Port 0 lets the system pick a free TCP port. The simulator prints a line ending in ':' and
    // that number; text that is no number becomes 0 and stops the test below.
    ASSERT_TRUE(espera([&] { return sim.canReadLine(); }));
    const quint16 porta = quint16(sim.readLine().split(':').last().trimmed().toUInt());
    ASSERT_GT(porta, 0);

    const TParametrizacaoPeriferico p = genericaRede(porta);
    ativa(p);
    QTcpSocket cliente;
    ScaleLink link(engine, rec);
    ASSERT_TRUE(link.abre(&cliente, p));
    ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("7.250"); }));
    EXPECT_TRUE(rec.confirmacao);
    sim.kill();
    sim.waitForFinished();
}

TEST_F(Devices, DroppedConnectionIsReportedClearedAndRecovered) {
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    const quint16 numero = servidor.serverPort();
    // The server's end of the connection, owned by the server. The handler sets it and the test
    // clears it after the drop, so a non-null value later means that the link has connected again.
    QTcpSocket* lado = nullptr;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] { lado = servidor.nextPendingConnection(); });

    const TParametrizacaoPeriferico p = genericaRede(numero);
    ativa(p);
    QTcpSocket cliente;
    ScaleLink link(engine, rec);
    link.setIntervaloReconexao(100);
    ASSERT_TRUE(link.abre(&cliente, p));
    ASSERT_TRUE(espera([&] { return lado != nullptr; }));
    lado->write("[S003000]");
    ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("3.000"); }));

    // Listening stops before the connection is cut. In the other order the link could reconnect at
    // once, and the disconnected state checked below might be gone.
    servidor.close();
    lado->abort();
    lado = nullptr;
    ASSERT_TRUE(espera([&] { return !rec.conexoes.isEmpty(); }));
    EXPECT_EQ(rec.conexoes[0], std::make_pair(false, ScaleLink::mensagemPerdida()));
    EXPECT_EQ(rec.bruto, QString());
    EXPECT_FALSE(rec.confirmacao);
    EXPECT_FALSE(link.conectada());

    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, numero));
    ASSERT_TRUE(espera([&] { return link.conectada() && lado != nullptr; }));
    EXPECT_EQ(rec.conexoes.last(), std::make_pair(true, ScaleLink::mensagemRestabelecida()));
    lado->write("[S004000]");
    ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("4.000"); }));
}

TEST_F(Devices, PulledSerialCableIsReportedAndThePortReopened) {
    PtyPair pty;
    QSerialPort balanca;
    const TParametrizacaoPeriferico p = generica(pty.a);
    ativa(p);
    ScaleLink link(engine, rec);
    link.setIntervaloReconexao(100);
    link.setLimiteSilencio(0);
    ASSERT_TRUE(link.abre(&balanca, p));
    {
        QSerialPort outra;
        outra.setPortName(pty.b);
        ASSERT_TRUE(outra.open(QIODevice::ReadWrite));
        outra.write("[S002000]");
        ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("2.000"); }));
    }
    pty.stop();
    ASSERT_TRUE(espera([&] { return !rec.conexoes.isEmpty(); }));
    EXPECT_FALSE(rec.conexoes[0].first);
    EXPECT_EQ(rec.bruto, QString());
    EXPECT_FALSE(rec.confirmacao);

    // p was filled before the stop, so the restarted pair has to offer its first end under the
    // same path for the link to find it again.
    ASSERT_TRUE(pty.start());
    QSerialPort outra;
    outra.setPortName(pty.b);
    ASSERT_TRUE(outra.open(QIODevice::ReadWrite));
    // A frame written before the link has reopened its port may be lost, so it is sent again at
    // each poll until the weight shows.
    ASSERT_TRUE(espera([&] {
        outra.write("[S002500]");
        outra.waitForBytesWritten(50);
        return rec.bruto == QStringLiteral("2.500");
    }));
    EXPECT_TRUE(link.conectada());
    EXPECT_TRUE(rec.conexoes.last().first);
}

// Silence beyond the limit brings the same lost notice and cleared weight as a dropped connection,
// though the far end stays open. New frames are enough for the restored notice; the pair is not
// restarted.
TEST_F(Devices, SilentScaleIsReportedAndComesBackWhenItTalks) {
    PtyPair pty;
    QSerialPort balanca;
    const TParametrizacaoPeriferico p = generica(pty.a);
    ativa(p);
    ScaleLink link(engine, rec);
    link.setIntervaloReconexao(100);
    link.setLimiteSilencio(300);
    ASSERT_TRUE(link.abre(&balanca, p));
    QSerialPort outra;
    outra.setPortName(pty.b);
    ASSERT_TRUE(outra.open(QIODevice::ReadWrite));
    outra.write("[S002000]");
    ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("2.000"); }));
    // The cable is pulled: the port stays, the frames stop.
    ASSERT_TRUE(espera([&] { return !rec.conexoes.isEmpty(); }));
    EXPECT_EQ(rec.conexoes[0], std::make_pair(false, ScaleLink::mensagemPerdida()));
    EXPECT_EQ(rec.bruto, QString());
    ASSERT_TRUE(espera([&] {
        outra.write("[S002250]");
        outra.waitForBytesWritten(50);
        return rec.bruto == QStringLiteral("2.250");
    }));
    EXPECT_TRUE(link.conectada());
    EXPECT_EQ(rec.conexoes.last(), std::make_pair(true, ScaleLink::mensagemRestabelecida()));
}

// A failed abre returns false but leaves the link retrying, so a server that appears later on the
// same port number is found without a second call.
TEST_F(Devices, ScaleSwitchedOnAfterTheStationOpenedIsPickedUp) {
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost));
    const quint16 numero = livre.serverPort();
    livre.close();
    const TParametrizacaoPeriferico p = genericaRede(numero);
    ativa(p);
    QTcpSocket cliente;
    ScaleLink link(engine, rec);
    link.setIntervaloReconexao(100);
    EXPECT_FALSE(link.abre(&cliente, p));
    EXPECT_EQ(rec.avisos.size(), 1);

    QTcpServer servidor;
    QTcpSocket* lado = nullptr;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] { lado = servidor.nextPendingConnection(); });
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, numero));
    ASSERT_TRUE(espera([&] { return link.conectada() && lado != nullptr; }));
    lado->write("[S001500]");
    ASSERT_TRUE(espera([&] { return rec.bruto == QStringLiteral("1.500"); }));
    EXPECT_EQ(rec.avisos.size(), 1); // one warning, not one per attempt
}
