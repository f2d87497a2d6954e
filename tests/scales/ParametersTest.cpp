/*
 * Checks how a station's scale settings are read from the database and turned into serial or
 * network devices. The fixture seeds scale models, two terminals and three scale items; its tests
 * load them by company and station name, list the scales with the devices they share, and store a
 * port back. The plain tests further down need no database: they cover parity and flow texts, port
 * names and the settings put on a QSerialPort. The expected values come straight from the seeded
 * rows, so a change in SetUp reaches several tests.
 */
#include "TestDb.h"
#include "platform/ports/PortNames.h"
#include "platform/server/ServerCode.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleDevices.h"
#include "scales/TerminalDevices.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelta;
using namespace qelta::scales;

namespace {

class Parameters : public test::BothBackends {
protected:
    void SetUp() override {
        test::BothBackends::SetUp();
        // A skip raised in the base SetUp ends only that function, so without this return the
        // inserts would still run in a skipped test.
        if (IsSkipped())
            return;
        // Model 1 has its routine in lower case and a value for sending the weight; model 2 leaves
        // both null, so the fallback can be seen.
        conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA, "
                                      "ROTINA, FORMA_ENVIO_PESO) VALUES "
                                      "(1, 'Toledo', 'm', 7), (2, 'Generica', NULL, NULL)"));
        // The two station names differ only in case and the companies differ, so a lookup has to
        // use both. Terminal 10 has a null parity; terminal 20 has no scale items.
        conn().execute(QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, "
            "BALANCA, PORTA, "
            "SLEEP, CARACTER_ESTAB, CARACTER_ZERADA, NUMERO_DECIMAIS, BITS_SEGUNDOS, BITS_PARADA, PARIDADE, "
            "CONTROLE_FLUXO, PORTA_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, "
            "TROCAR_PROD_BALANCA_ZERADA, "
            "PORTA_IMPRESSORA_1, UTILIZA_ESTABILIZACAO_BALANCAO) VALUES "
            "(10, 1, 'Linha-01', 'Terminal', '/dev/ttyS0', 30, 'Estav', 'Zer', 2, 9600, 1.5, NULL, "
            "'hardware', "
            "'/dev/ttyUSB1', '[', ']', 1, 'LPT1', 0), "
            "(20, 2, 'LINHA-01', 'Outra', 'X', 0, NULL, NULL, 0, 0, 1, 'par', NULL, NULL, NULL, NULL, 0, "
            "NULL, 0)"));
        // Item 101 fills most columns so that it wins over the terminal, 102 is the default and
        // leaves most of them null, and 103 repeats the port of 101 so that two scales share one
        // device.
        conn().execute(QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, ID_PARAMETRO_BALANCA, "
            "ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, COMUNICACAO, IP, IP_PORTA, DETECTAR_PORTA_SERIAL, "
            "TAMANHO_BUFFER, COMANDO_LEITURA_BALANCA, PROTOCOLO_CAPTURA_PESO, NUMERO_DECIMAIS, PARIDADE) "
            "VALUES "
            "(101, 10, 1, 'Toledo da linha', 0, '/dev/ttyS3', 'S', NULL, NULL, 1, 18, 5, 1, 3, 'ímpar'), "
            "(102, 10, 2, 'Rede', 1, NULL, 'I', '127.0.0.1', 4001, 0, NULL, NULL, NULL, NULL, NULL), "
            "(103, 10, 2, 'Mesma porta', 0, '/dev/ttyS3', 'S', NULL, NULL, 0, NULL, NULL, NULL, NULL, "
            "NULL)"));
    }
};
QELTA_BOTH_BACKENDS(Parameters);

} // namespace

TEST_P(Parameters, ItemColumnsOverrideTheTerminal) {
    // The station is asked for in lower case although the row says 'Linha-01': the match ignores
    // case.
    const TParametrizacaoPeriferico p =
        carregaParametrizacaoPeriferico(conn(), 1, QStringLiteral("linha-01"), 101);
    EXPECT_TRUE(p.Parametrizado);
    // The name is that of the item's model in upper case, not the 'Terminal' stored in the
    // terminal's own row.
    EXPECT_EQ(p.Balanca, QStringLiteral("TOLEDO"));
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("M"));
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(p.NumeroDecimais, 3); // item
    EXPECT_EQ(p.TempoEspera, 30);   // terminal
    // One letter of the terminal's text is kept: 'Estav' gives E and 'Zer' gives Z.
    EXPECT_EQ(p.CaracterEstab, QStringLiteral("E"));
    EXPECT_EQ(p.CaracterOsc, QStringLiteral("Z"));
    EXPECT_EQ(p.Paridade, ppImpar);         // item
    EXPECT_EQ(p.ControleFluxo, cfHardware); // terminal
    EXPECT_DOUBLE_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.TamanhoBuffer, 18);
    EXPECT_EQ(p.ComandoLeituraPrix, 5);
    EXPECT_EQ(p.protocoloBalancaPrix, 1);
    EXPECT_EQ(p.detectar_porta_serial, 1);
    EXPECT_EQ(p.FormaEnvioPeso, 7); // model
    EXPECT_EQ(p.trocarProdBalancaZerada, 1);
    EXPECT_EQ(p.portaImpressora1, QStringLiteral("LPT1"));
    EXPECT_EQ(p.StringInicioLeitor, QStringLiteral("["));
    // The 0 must come from the row, because a station without a row gets 1 in this field.
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);
    EXPECT_DOUBLE_EQ(p.id_parametro_balanca_item.toDouble(), 101);
    EXPECT_DOUBLE_EQ(p.id_parametro_balanca.toDouble(), 10);
}

TEST_P(Parameters, DefaultItemAndMissingTerminal) {
    const TParametrizacaoPeriferico p =
        carregaParametrizacaoPeriferico(conn(), 1, QStringLiteral("Linha-01"));
    // With no item id given, the item marked PADRAO = 1 is taken, although 101 has a lower id.
    EXPECT_DOUBLE_EQ(p.id_parametro_balanca_item.toDouble(), 102);
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G")); // the model has no routine
    EXPECT_TRUE(p.redeTcp());
    EXPECT_EQ(p.balancaIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.balancaIpPorta, 4001);
    // Item 102 talks over the network and has a null PORTA, so this field still falls back to the
    // terminal's value.
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("/dev/ttyS0")); // the terminal's port
    // Both the item and the terminal have no parity here, so this is the value for a null text and
    // not one inherited from a row.
    EXPECT_EQ(p.Paridade, ppEspaco);                             // null parity

    // A terminal with no scale item still has its own parameters.
    const TParametrizacaoPeriferico outra =
        carregaParametrizacaoPeriferico(conn(), 2, QStringLiteral("linha-01"));
    EXPECT_TRUE(outra.Parametrizado);
    EXPECT_EQ(outra.Balanca, QStringLiteral("OUTRA"));
    EXPECT_EQ(outra.Paridade, ppPar);

    const TParametrizacaoPeriferico nada =
        carregaParametrizacaoPeriferico(conn(), 1, QStringLiteral("Outra"));
    // An unknown station is not an error: the caller gets a struct with Parametrizado false, both
    // stabilisation flags on and the other checked fields zero or empty.
    EXPECT_FALSE(nada.Parametrizado);
    EXPECT_EQ(nada.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(nada.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(nada.BitsSegundos, 0);
    EXPECT_TRUE(nada.TipoRotinaBalanca.isEmpty());
}

TEST_P(Parameters, ScaleChoiceAndDeviceLists) {
    const QVector<BalancaTerminal> balancas = listaBalancasTerminal(conn(), 1, QStringLiteral("LINHA-01"));
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(balancas.size(), 3);
    EXPECT_DOUBLE_EQ(balancas[0].idParametroBalancaItem.toDouble(), 102); // the default first
    // A network scale shows its address and port as one text, built from IP and IP_PORTA.
    EXPECT_EQ(balancas[0].porta, QStringLiteral("127.0.0.1:4001"));
    EXPECT_EQ(balancas[1].nomeModelo, QStringLiteral("Toledo"));
    EXPECT_EQ(balancas[1].indice, balancas[2].indice); // same port, same device

    const QVector<DispositivoTerminal> dispositivos =
        listaDispositivosTerminal(conn(), 1, QStringLiteral("LINHA-01"));
    // Three scales give two devices, as 101 and 103 both use /dev/ttyS3. The device keeps the id
    // of 101, and this list does not put the default scale first.
    ASSERT_EQ(dispositivos.size(), 2);
    EXPECT_EQ(dispositivos[0].porta, QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(dispositivos[0].comunicacao, QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(dispositivos[0].idParametroBalancaItem.toDouble(), 101);
    EXPECT_EQ(dispositivos[1].indice, 1);
    EXPECT_EQ(dispositivos[1].comunicacao, QStringLiteral("I"));
    // The indice of a scale is a position in the device list, not in the scale list: the default
    // scale is at 0 there but uses device 1.
    EXPECT_EQ(balancas[0].indice, 1);

    const TerminalDevices objetos(dispositivos);
    ASSERT_EQ(objetos.count(), 2);
    // Scales with the same indice get the very same object, so one serial port is not opened twice
    // for two scales.
    EXPECT_EQ(objetos.dispositivo(balancas[1].indice), objetos.dispositivo(balancas[2].indice));
    EXPECT_NE(qobject_cast<QSerialPort*>(objetos.dispositivo(0)), nullptr);
    EXPECT_NE(qobject_cast<QTcpSocket*>(objetos.dispositivo(balancas[0].indice)), nullptr);
    // Valid positions are 0 and 1; one past the end gives null instead of failing.
    EXPECT_EQ(objetos.dispositivo(2), nullptr);
}

// PADRAO null marks the default scale as 1 does: it comes before the items with 0.
TEST_P(Parameters, DefaultItemWithNullPadraoComesFirst) {
    // Items 101 and 103 keep their 0, so 102 can come first only if null sorts and counts as the
    // default.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = NULL "
                                  "WHERE ID_PARAMETRO_BALANCA_ITEM = 102"));
    const QVector<BalancaTerminal> balancas = listaBalancasTerminal(conn(), 1, QStringLiteral("LINHA-01"));
    ASSERT_EQ(balancas.size(), 3);
    EXPECT_DOUBLE_EQ(balancas[0].idParametroBalancaItem.toDouble(), 102);
    EXPECT_DOUBLE_EQ(balancas[1].idParametroBalancaItem.toDouble(), 101);
    EXPECT_DOUBLE_EQ(carregaParametrizacaoPeriferico(conn(), 1, QStringLiteral("Linha-01"))
                         .id_parametro_balanca_item.toDouble(),
                     102);
}

TEST_P(Parameters, DetectedPortIsSavedForTheItem) {
    // The arguments are the item id and the new port, in that order. Reading the parameters again
    // shows that the item's /dev/ttyS3 was replaced.
    server::call(conn(), QString::fromLatin1(procedimentoSalvaPorta()),
                 {101.0, QStringLiteral("/dev/ttyUSB7")});
    EXPECT_EQ(carregaParametrizacaoPeriferico(conn(), 1, QStringLiteral("Linha-01"), 101).PortaComunicacao,
              QStringLiteral("/dev/ttyUSB7"));
}

// One text with the result expected from both conversions. A text that belongs to one of them is
// unknown to the other, which then gives ppEspaco or cfNenhum.
struct TextoCase {
    const char* texto;
    TParidadePeriferico paridade;
    TControleFluxo fluxo;
};

TEST(ParityAndFlowTexts, MapCaseInsensitively) {
    const TextoCase casos[] = {{"nenhum", ppNenhum, cfNenhum},    {"PAR", ppPar, cfNenhum},
                               {"Ímpar", ppImpar, cfNenhum},      {"marca", ppMarca, cfNenhum},
                               {"", ppEspaco, cfNenhum},          {"hardware", ppEspaco, cfHardware},
                               {"Software", ppEspaco, cfSoftware}};
    for (const TextoCase& c : casos) {
        // The texts are UTF-8 in the source; read as Latin-1, the accented capital of "Ímpar"
        // would become two characters and match nothing.
        EXPECT_EQ(paridadeDeTexto(QString::fromUtf8(c.texto)), c.paridade) << c.texto;
        EXPECT_EQ(controleFluxoDeTexto(QString::fromUtf8(c.texto)), c.fluxo) << c.texto;
    }
    EXPECT_EQ(paridadeDeTexto(QVariant()), ppEspaco);
}

// Terminal rows name ports as the stations do; printers and scales map them the same way.
TEST(PortNames, StationNamesAreTheLinuxDevices) {
    // Station numbers start at 1 and device numbers at 0, so COM10 becomes /dev/ttyS9. Outer
    // blanks and case are ignored, a bare device name gets the /dev/ prefix, and a full path or an
    // empty text passes through.
    const std::pair<const char*, const char*> serial[] = {
        {"COM1", "/dev/ttyS0"},           {"com3", "/dev/ttyS2"},
        {"COM10", "/dev/ttyS9"},          {" COM4 ", "/dev/ttyS3"},
        {"/dev/pts/7", "/dev/pts/7"},     {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyACM1", "/dev/ttyACM1"}, {"", ""},
    };
    for (const auto& [name, device] : serial)
        EXPECT_EQ(ports::serialDevicePath(name), QString::fromLatin1(device)) << name;
    EXPECT_EQ(ports::stationPortDevice("LPT2"), "/dev/lp1");
    // Number 0 would lead to device -1, so the result is empty. A bare device name is also refused
    // here, though serialDevicePath accepts one.
    EXPECT_EQ(ports::stationPortDevice("COM0"), "");
    EXPECT_EQ(ports::stationPortDevice("ttyS0"), "");

    // Detection probes the serial devices present, in number order.
    QTemporaryDir dev;
    // Empty files in a temporary directory take the place of /dev. They are created out of order,
    // and the last three must be left out: one has no number and two are not serial names.
    for (const char* f : {"ttyS10", "ttyS2", "ttyACM0", "ttyUSB1", "ttyUSB0", "ttySX", "tty0", "lp0"}) {
        QFile file(dev.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList names;
    for (const QString& path : ports::serialDevicesPresent(dev.path()))
        names << QFileInfo(path).fileName();
    // The number is compared as a number, so ttyS2 comes before ttyS10, which a text sort would
    // reverse. The groups follow in the order ttyS, ttyUSB, ttyACM.
    EXPECT_EQ(names, QStringList({"ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0"}));
}

TEST(SerialSettings, UnknownValuesLeaveThePortAsItWas) {
    // The port is never opened; QSerialPort keeps settings made while closed, so the test needs no
    // hardware.
    QSerialPort porta;
    porta.setBaudRate(19200);
    porta.setDataBits(QSerialPort::Data7);
    // The values 4000 and 9 match no supported rate or data size, so 19200 and Data7 must survive,
    // while the stop bits, parity and flow control are still applied.
    ConfiguracaoSerial c{QStringLiteral("/dev/null"), 4000, 9, 1.5, ppEspaco, cfSoftware};
    aplicaConfiguracao(porta, c);
    EXPECT_EQ(porta.baudRate(), 19200);
    EXPECT_EQ(porta.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(porta.stopBits(), QSerialPort::OneAndHalfStop);
    EXPECT_EQ(porta.parity(), QSerialPort::SpaceParity);
    EXPECT_EQ(porta.flowControl(), QSerialPort::SoftwareControl);

    // A stop bit value of 3 must end as TwoStop. In Qt's enum the number 3 is OneAndHalfStop, so a
    // plain cast of the value would fail here.
    aplicaConfiguracao(porta, {QStringLiteral("/dev/null"), 115200, 8, 3, ppNenhum, cfNenhum});
    EXPECT_EQ(porta.baudRate(), 115200);
    EXPECT_EQ(porta.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(porta.stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(porta.parity(), QSerialPort::NoParity);
}
