// qelta-tool scale parse over captures of every model, and scale read against the scale simulator.

#include "ToolRun.h"

#include <QTcpServer>

using namespace qelta;
using namespace qelta::test;

namespace {

// The marker bytes stand in literals of their own because a hex escape takes in every hex digit
// after it: written as one literal, "\x02AE" would not be STX followed by "AE". The body ends at
// its first zero byte.
QByteArray stx(const char* body) {
    return "\x02" + QByteArray(body) + "\x03";
}

// Each capture goes to the tool's standard input and the whole of standard output is compared, so
// a missing, extra or reordered line fails the case. An output line is the weight with three
// decimals, S or U for stable or settling, and 1 when the reading can be confirmed.
TEST(ToolScale, ParseShowsEachFrameTheRoutineRead) {
    // Character 4 of the line carries the state and the last seven the weight. The moving frame
    // also carries 012.340, yet the expected reading is 0.000 U 0: this model gives no weight
    // until it is stable.
    const QByteArray libratekMoving = stx("LT M              012.340");
    const QByteArray libratekStable = stx("LT E              012.340");
    // The arguments follow "scale parse", and the name only labels a failure.
    struct Case {
        const char* what;
        QStringList args;
        QByteArray capture;
        // The complete expected output; an empty string means a run that succeeds and prints
        // nothing.
        const char* out;
    };
    // The digits become a weight through the decimals: toledo reads 001234 as 12.340 with its
    // default of two, and 012345 as 12.345 with NumeroDecimais=3. How many stable readings confirm
    // a weight differs by model: one for generic, two for toledo, four for lider. In the tare case
    // 0.800 less 12 is below zero, so it ends in 0, while 12.345 leaves 0.345 and ends in 1; the
    // printed weight stays gross. Code 60 is '<' and code 83 is 'S', and the end marker is given
    // there as the character itself.
    const Case cases[] = {
        // Noise before a frame and a frame whose weight is not digits print nothing; an empty
        // platform is stable but never confirmable.
        {"generic",
         {"--model", "generic"},
         "\x7fnoise[U012000][S012345][S012345][SAB2345][S000000]",
         "12.000 U 0\n12.345 S 1\n12.345 S 1\n0.000 S 0\n"},
        // Settling, then four equal stable readings; a weight that is not a number is ignored.
        {"lider",
         {"--model", "lider"},
         stx("012.340I") + stx("012.340E") + stx("012.340E") + stx("012.340E") + stx("012.340E") +
             stx("abc.defE"),
         "12.340 U 0\n12.340 S 0\n12.340 S 0\n12.340 S 0\n12.340 S 1\n"},
        {"toledo",
         {"--model", "toledo"},
         stx("AI 001234") + stx("AE 001234") + stx("AE 001234"),
         "12.340 U 0\n12.340 S 0\n12.340 S 1\n"},
        {"toledo, three decimals",
         {"--model", "toledo", "--set", "NumeroDecimais=3"},
         stx("AE 012345") + stx("AE 012345"),
         "12.345 S 0\n12.345 S 1\n"},
        {"libratek",
         {"--model", "libratek"},
         libratekMoving + libratekStable + libratekStable,
         "0.000 U 0\n12.340 S 0\n12.340 S 1\n"},
        {"digitron",
         {"--model", "digitron"},
         stx("I012345") + stx("E012345") + stx("E012345"),
         "12.345 U 0\n12.345 S 0\n12.345 S 1\n"},
        // Request mode: every answer is stable; the first confirms the box and disarms.
        {"prix", {"--model", "prix"}, "[S012345][U000500]", "12.345 S 1\n0.500 S 0\n"},
        // A network scale: frames cut from the stream by their start and length.
        {"generic over the network",
         {"--model", "generic", "--set", "balancaComunicacao=I", "--set", "TamanhoBuffer=8", "--set",
          "PosicoesInicioEstab=1", "--set", "PosicoesInicioPeso=2"},
         "lixo[S012345]xx[S012345]",
         "12.345 S 1\n12.345 S 1\n"},
        // A frame of the wrong length keeps the previous weight and prints nothing.
        {"generic, fixed length",
         {"--model", "generic", "--set", "TamanhoBuffer=9"},
         "[S01234][S012345]",
         "12.345 S 1\n"},
        // Weight limits of the station: a net weight at or below zero is refused.
        {"tare and limits",
         {"--model", "generic", "--set", "p_tara=12", "--set", "validaPesoMinimoMaximo=1", "--set",
          "limite_peso=1"},
         "[S000800][S012345]",
         "0.800 S 0\n12.345 S 1\n"},
        // Markers given by character code.
        {"codes",
         {"--model", "generic", "--set", "CaracterInicio=60", "--set", "CaracterFim=>", "--set",
          "CaracterEstab=83"},
         "<S012345>",
         "12.345 S 1\n"},
        {"weighing off", {"--model", "toledo", "--set", "pesagemAtiva=0"}, stx("AE 001234"), ""},
    };
    // The checks do not stop the loop, so one failing model leaves the others tested.
    for (const Case& c : cases) {
        const Outcome r = tool(QStringList{"scale", "parse"} + c.args, c.capture);
        EXPECT_EQ(r.code, 0) << c.what << ": " << r.errors().toStdString();
        EXPECT_EQ(r.text(), QString::fromLatin1(c.out)) << c.what;
    }
}

// Exit code 2 goes with a bad command line (model missing or unknown, unknown field, no '='), and
// 1 with a known field whose value does not convert.
TEST(ToolScale, ParseRefusesUnknownModelsAndFields) {
    struct Case {
        QStringList args;
        int code;
        // A part of the error text, not the whole of it.
        const char* message;
    };
    const Case cases[] = {
        {{"--model", "acme"}, 2, "--model espera"},
        {{}, 2, "--model espera"},
        {{"--model", "toledo", "--set", "Bogus=1"}, 2, "campo desconhecido: Bogus"},
        {{"--model", "toledo", "--set", "NumeroDecimais"}, 2, "CAMPO=VALOR"},
        {{"--model", "toledo", "--set", "NumeroDecimais=dois"}, 1, "NumeroDecimais espera um número inteiro"},
        {{"--model", "toledo", "--set", "CaracterInicio=ab"}, 1, "CaracterInicio espera um caractere"},
    };
    for (const Case& c : cases) {
        // Every case gets the same valid toledo frame, so only the arguments can cause the
        // refusal, and empty output shows that it came before any reading was printed.
        const Outcome r = tool(QStringList{"scale", "parse"} + c.args, stx("AE 001234"));
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.errors().contains(c.message)) << r.errors().toStdString();
    }
    // Help must work without --model, which is otherwise required.
    const Outcome help = tool({"scale", "parse", "--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* field :
         {"CaracterInicio", "PosicoesInicioPeso", "protocoloBalancaPrix", "p_tara", "limite_peso"})
        EXPECT_TRUE(help.text().contains(field)) << field;
}

// Each test first writes the station's rows with terminal() and then runs the tool on the same
// database with read(). The rows have fixed ids, so a test calls terminal() once and makes later
// changes with UPDATE.
class ToolScaleRead : public BothBackends {
protected:
    // A terminal with one generic scale on a serial port or a network address.
    void terminal(const QString& porta, const QString& comunicacao, const QString& ip = {}, int ipPorta = 0) {
        conn().execute("INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA, ROTINA) VALUES (1, "
                       "'GENERICA', 'G')");
        // These values describe the simulator's generic frame: 91 and 93 are '[' and ']', the
        // marker is character 2, and the weight is six digits from character 3 with three
        // decimals. "[S007250]" therefore reads as 7.250, stable.
        conn().execute(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, PORTA, "
            "BITS_SEGUNDOS, BITS_DADOS, BITS_PARADA, PARIDADE, CONTROLE_FLUXO, CARACTER_ESTAB, "
            "INICIO_STRING, "
            "FIM_STRING, POSICOES_PESO, POSICOES_ESTAB, TAMANHO_STRING, NUMERO_DECIMAIS, "
            "UTILIZA_ESTABILIZACAO_BALANCA) VALUES (10, 1, 'ESTACAO-TESTE', :porta, 9600, 8, 1, 'NENHUM', "
            "'NENHUM', 'S', 91, 93, 3, 2, 6, 3, 1)",
            {{"porta", porta}});
        // An empty address or a zero port is bound as a null value. COMUNICACAO is 'S' for a
        // serial line and 'I' for the network.
        conn().execute(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, ID_PARAMETRO_BALANCA, "
            "ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, COMUNICACAO, IP, IP_PORTA) "
            "VALUES (101, 10, 1, 'Balança de teste', 1, :porta, :com, :ip, :ipPorta)",
            {{"porta", porta},
             {"com", comunicacao},
             {"ip", ip.isEmpty() ? QVariant() : QVariant(ip)},
             {"ipPorta", ipPorta ? QVariant(ipPorta) : QVariant()}});
    }
    // The station is stored in capitals and asked for in small letters, so every read also checks
    // that case does not matter.
    Outcome read(const QStringList& extra = {}) {
        return tool(dbArgs(db()) << "scale"
                                 << "read"
                                 << "--terminal"
                                 << "estacao-teste" << extra,
                    {}, 30000);
    }
};
QELTA_BOTH_BACKENDS(ToolScaleRead);

TEST_P(ToolScaleRead, ReadsTheSimulatorOnAPseudoTerminal) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    terminal(pty.b, "S");
    // Without --count the simulator keeps sending, so the tool may open its end late and still get
    // three frames.
    Background sim(QStringLiteral(QELTA_SCALE_SIM),
                   {"--protocol", "generic", "--serial", pty.a, "--weight", "7.25", "--interval", "50"});
    const Outcome r = read({"--count", "3"});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_EQ(r.text(), "7.250 S 1\n7.250 S 1\n7.250 S 1\n");
}

TEST_P(ToolScaleRead, ReadsTheSimulatorOnTcp) {
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    Background sim(QStringLiteral(QELTA_SCALE_SIM), {"--protocol", "generic", "--tcp", "0", "--weight", "3.5",
                                                     "--unstable", "--interval", "50"});
    // The simulator prints this line only once it is listening, so the tool can connect as soon as
    // the port is known.
    const QString port = sim.waitLine("listening on 127.0.0.1:");
    ASSERT_FALSE(port.isEmpty());
    terminal(QString(), "I", "127.0.0.1", port.toInt());
    // The network frame is cut by its start and length (25 without a set length).
    conn().execute("UPDATE QELTA_PCP.PARAMETRO_BALANCA_ITEM SET TAMANHO_BUFFER = 8");
    // Both positions are one lower than on the serial line, where they are 2 and 3.
    conn().execute("UPDATE QELTA_PCP.PARAMETRO_BALANCA SET POSICOES_ESTAB = 1, POSICOES_PESO = 2");
    const Outcome r = read({"--count", "2"});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_EQ(r.text(), "3.500 U 0\n3.500 U 0\n");
}

TEST_P(ToolScaleRead, APortThatDoesNotOpenIsReported) {
    terminal("/dev/qelta-sem-balanca", "S");
    Outcome r = read({"--count", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(
        "Porta de Comunicação parametrizada \"/dev/qelta-sem-balanca\" não existe ou está indisponível."))
        << r.errors().toStdString();

    // A network scale nobody listens on.
    QTcpServer closed;
    // Listening for a moment yields a port number that was free; once closed, a connection to it
    // should be refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    conn().execute(
        "UPDATE QELTA_PCP.PARAMETRO_BALANCA_ITEM SET COMUNICACAO = 'I', IP = '127.0.0.1', IP_PORTA = :p",
        {{"p", port}});
    r = read({"--count", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains(QString("127.0.0.1:%1").arg(port))) << r.errors().toStdString();

    // Called directly because read() always names the configured station.
    r = tool(dbArgs(db()) << "scale"
                          << "read"
                          << "--terminal"
                          << "OUTRA");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains("o terminal OUTRA não tem balança na empresa 1"));
}

} // namespace
