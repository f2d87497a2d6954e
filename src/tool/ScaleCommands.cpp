// scale parse and scale read: the weighing engine on a capture or on a terminal's configured scale.

#include "scales/PacketSplitter.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleLink.h"
#include "scales/ScaleListener.h"
#include "scales/WeighingEngine.h"
#include "tool/Commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace qelta::tool {

namespace {

using namespace qelta::scales;

// What the station decides around the weighing, as parse and read start it: a product chosen,
// weighing active, tare 0.
struct Station {
    // The field names are also the names --set accepts, since QELTA_STATION turns them into text;
    // renaming a field here renames it on the command line and in the help.
    double p_tara = 0;
    double limite_peso = 0;
    bool validaPesoMinimoMaximo = false;
    bool pesagemAutomatica = false;
    double taraAgregada = 0;
    bool vUtilizaEmbalagemPlastica = false;
    // Starts true, so the first capture or reading is met as a new weighing unless --set says
    // otherwise.
    bool Nova_Pesagem = true;
    bool pesagemAtiva = true;

    // Hands all eight fields to the engine. Both commands call it after --set has been applied and
    // before any data arrives; a later change to the struct would not reach the engine without
    // another call.
    void apply(WeighingEngine& e) const {
        // The chosen product is fixed: --set can change the weight limit passed with it but cannot
        // take the product away.
        e.setProduto(true, limite_peso);
        e.setPesagemAtiva(pesagemAtiva);
        e.setTara(p_tara);
        e.setValidaPesoMinimoMaximo(validaPesoMinimoMaximo);
        e.setPesagemAutomatica(pesagemAutomatica);
        e.setTaraAgregada(taraAgregada);
        e.setUtilizaEmbalagemPlastica(vUtilizaEmbalagemPlastica);
        e.setNovaPesagem(Nova_Pesagem);
    }
};

// One field that --set can write. The list of these drives both the assignment in applySets and
// the field table in the help.
struct Settable {
    // Compared without regard to case when assigning, and printed as written here in the help.
    const char* name;
    const char* kind; // for the help: "inteiro", "número", "0/1", "caractere", "código", "texto"
    // Receives both targets so that all entries share one signature; an entry writes to one of
    // them and ignores the other. It converts the text itself and throws Failure when the text
    // does not fit.
    std::function<void(TParametrizacaoPeriferico&, Station&, const QString&)> set;
};

// Blanks around the number are accepted. A number too large for an int, such as 3000000000, fails
// like a text that is no number; `field` is there for the message.
int integer(const QString& field, const QString& v) {
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    if (!ok)
        throw Failure(QStringLiteral("%1 espera um número inteiro, não \"%2\"").arg(field, v));
    return n;
}
double decimal(const QString& field, const QString& v) {
    bool ok = false;
    // Takes 12,5 as well as 12.5, working on a copy so the message keeps the typed text. With both
    // marks, 1.234,5 becomes 1.234.5 and is refused.
    const double n = QString(v).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok)
        throw Failure(QStringLiteral("%1 espera um número, não \"%2\"").arg(field, v));
    return n;
}
// Follows the integer rule, so any number but 0 is true and a word such as "true" is refused with
// the integer message.
bool flag(const QString& field, const QString& v) {
    return integer(field, v) != 0;
}
// A character code: a decimal number, or the character itself.
int code(const QString& field, const QString& v) {
    // The number is tried first, so a lone digit is a code and not a character: "2" gives code 2,
    // and the character 2 has to be written as 50. "[" is no number and gives 91.
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok && n >= 0 && n < 256)
        return n;
    // Reached by texts that are no number from 0 to 255. "300", "EI" and an empty text have the
    // wrong length too and end in the Failure.
    if (v.size() == 1)
        return v.at(0).unicode();
    throw Failure(QStringLiteral("%1 espera um caractere ou o seu código decimal, não \"%2\"").arg(field, v));
}
// A one-character text: the character itself, or its decimal code when longer.
QString character(const QString& field, const QString& v) {
    // Here a lone digit is the character itself, the opposite of code(): "5" stays "5". Longer
    // texts go through code(), so "69" gives "E". An empty text passes and leaves the field empty.
    if (v.size() <= 1)
        return v;
    return QString(QChar(code(field, v)));
}

// Each of these macros expands to the braced initialiser of one Settable: the field's name as
// text, its kind for the help, and a lambda that converts and stores. The decltype cast fits the
// int to whatever type the field has.
#define QELTA_INT(F)                                                                                         \
    {                                                                                                        \
#F, "inteiro",                                                                                       \
            [](TParametrizacaoPeriferico & p, Station&,                                                      \
               const QString& v) { p.F = decltype(p.F)(integer(QStringLiteral(#F), v)); }                    \
    }
// No cast is needed here, as decimal() gives a double that is stored directly.
#define QELTA_NUM(F)                                                                                         \
    {                                                                                                        \
#F, "número",                                                                                        \
            [](TParametrizacaoPeriferico & p, Station&,                                                      \
               const QString& v) { p.F = decimal(QStringLiteral(#F), v); }                                   \
    }
#define QELTA_BOOL(F)                                                                                        \
    {                                                                                                        \
#F, "0/1",                                                                                           \
            [](TParametrizacaoPeriferico & p, Station&,                                                      \
               const QString& v) { p.F = flag(QStringLiteral(#F), v); }                                      \
    }
// Like QELTA_INT but through code(), so the field takes a character or its decimal code and ends
// up holding the number.
#define QELTA_CODE(F)                                                                                        \
    {                                                                                                        \
#F, "código",                                                                                        \
            [](TParametrizacaoPeriferico & p, Station&,                                                      \
               const QString& v) { p.F = decltype(p.F)(code(QStringLiteral(#F), v)); }                       \
    }
// For fields that hold the character as text, not its code.
#define QELTA_CHAR(F)                                                                                        \
    {                                                                                                        \
#F, "caractere",                                                                                     \
            [](TParametrizacaoPeriferico & p, Station&,                                                      \
               const QString& v) { p.F = character(QStringLiteral(#F), v); }                                 \
    }
// The text is stored as typed: no conversion, no trimming, and an empty value clears the field.
#define QELTA_TEXT(F)                                                                                        \
    {                                                                                                        \
#F, "texto", [](TParametrizacaoPeriferico & p, Station&, const QString& v) { p.F = v; }              \
    }
// The one macro that writes to the Station. The conversion function is a parameter because these
// fields mix numbers and flags, and KIND must be given to match it.
#define QELTA_STATION(F, KIND, CONV)                                                                         \
    {                                                                                                        \
#F, KIND,                                                                                            \
            [](TParametrizacaoPeriferico&, Station & s,                                                      \
               const QString& v) { s.F = CONV(QStringLiteral(#F), v); }                                      \
    }

// Built on the first call and kept, so the returned reference stays good and iterators from
// separate calls belong to the same list. The order here is the order of the help, and a field
// absent from the list cannot be changed with --set.
const QVector<Settable>& settables() {
    static const QVector<Settable> all{
        QELTA_BOOL(Parametrizado),
        QELTA_TEXT(Balanca),
        QELTA_TEXT(TipoRotinaBalanca),
        QELTA_INT(TempoEspera),
        QELTA_CODE(CaracterInicio),
        QELTA_CODE(CaracterFim),
        QELTA_CHAR(CaracterEstab),
        QELTA_CHAR(CaracterOsc),
        QELTA_INT(PosicoesInicioEstab),
        QELTA_INT(PosicoesInicioPeso),
        QELTA_INT(TamanhoString),
        QELTA_INT(NumeroDecimais),
        QELTA_INT(TamanhoBuffer),
        QELTA_INT(UtilizaEstabilizacaoBalanca),
        QELTA_INT(QuantidadeVerificacaoPeso),
        QELTA_CODE(ComandoLeituraPrix),
        QELTA_INT(protocoloBalancaPrix),
        QELTA_INT(trocarProdBalancaZerada),
        QELTA_TEXT(balancaComunicacao),
        QELTA_BOOL(ArmazenaBuffer),
        QELTA_TEXT(MascaraStringPeso),
        QELTA_INT(UtilizaEstabilizacaoBalancao),
        QELTA_NUM(VariacaoVerificacaoPeso),
        QELTA_INT(IntervaloPeso),
        QELTA_INT(FormaEnvioPeso),
        QELTA_INT(PosicaoInicioIndicadorPesagem),
        QELTA_INT(TamanhoIndicadorPesagem),
        QELTA_INT(protocoloCapturaPeso),
        QELTA_INT(TerminalSemPortaSerial),
        QELTA_TEXT(PortaComunicacao),
        QELTA_INT(BitsSegundos),
        QELTA_INT(BitsDados),
        QELTA_NUM(BitsParada),
        QELTA_TEXT(balancaIP),
        QELTA_INT(balancaIpPorta),
        QELTA_STATION(p_tara, "número (estação)", decimal),
        QELTA_STATION(limite_peso, "número (estação)", decimal),
        QELTA_STATION(validaPesoMinimoMaximo, "0/1 (estação)", flag),
        QELTA_STATION(pesagemAutomatica, "0/1 (estação)", flag),
        QELTA_STATION(taraAgregada, "número (estação)", decimal),
        QELTA_STATION(vUtilizaEmbalagemPlastica, "0/1 (estação)", flag),
        QELTA_STATION(Nova_Pesagem, "0/1 (estação)", flag),
        QELTA_STATION(pesagemAtiva, "0/1 (estação)", flag),
    };
    return all;
}

#undef QELTA_INT
#undef QELTA_NUM
#undef QELTA_BOOL
#undef QELTA_CODE
#undef QELTA_CHAR
#undef QELTA_TEXT
#undef QELTA_STATION

// In lower case, because --model is lowered before the comparison. A name added here without a
// branch in modelDefaults gets the settings shared by the last four models.
const QStringList kModels{"generic", "lider", "toledo", "libratek", "digitron", "prix"};

// The terminal parameters of each model as the scale simulator speaks it.
TParametrizacaoPeriferico modelDefaults(const QString& model) {
    // There are two families: generic and prix use brackets around the packet, the others
    // character codes 2 and 3. The fields not set here keep the defaults of their struct.
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.balancaComunicacao = QStringLiteral("S");
    if (model == QLatin1String("generic") || model == QLatin1String("prix")) {
        // "[" S|U six digits "]": marker at 2, weight at 3, three decimals.
        p = parametrizacaoGenericaColchetes();
        // The assignment above replaced the whole struct, so what was set before the branch is
        // gone and this has to be set again.
        p.balancaComunicacao = QStringLiteral("S");
        p.Balanca = QStringLiteral("GENERICA");
        // prix has the generic packet and differs by the request mode. The value 1 is also what
        // read() tests before it starts asking; parse() sends no request and takes the answers
        // from the capture.
        if (model == QLatin1String("prix")) {
            p.protocoloBalancaPrix = 1;
            p.ComandoLeituraPrix = 5;
        }
        return p;
    }
    p.TipoRotinaBalanca = QStringLiteral("M");
    p.Balanca = model.toUpper();
    // These are character codes, the STX and ETX of ASCII, and parse() turns them into the bytes
    // that frame a packet.
    p.CaracterInicio = 2;
    p.CaracterFim = 3;
    p.CaracterEstab = QStringLiteral("E");
    p.CaracterOsc = QStringLiteral("I");
    // Positions count from 1 with the start character included: the start at 1, the marker at 2
    // and the six digits from 3 to 8.
    p.PosicoesInicioEstab = 2;
    p.PosicoesInicioPeso = 3;
    p.TamanhoString = 6;
    // The digits carry no decimal point, so this decides the weight: 012345 is 123.45 with two
    // decimals and 12.345 with three.
    p.NumeroDecimais = model == QLatin1String("toledo") ? 2 : 3;
    return p;
}

// A stable 12.345 without confirmation gives "12.345 S 0".
QString readingLine(double bruto, bool estavel, bool confirmacao) {
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(bruto == 0 ? 0.0 : bruto, 'f', 3),
             estavel ? QStringLiteral("S") : QStringLiteral("U"),
             confirmacao ? QStringLiteral("1") : QStringLiteral("0"));
}

// Tells on standard error what the engine and the devices would show in boxes.
struct ToolListener : ScaleListener {
    // The first argument is dropped and the text alone is written. All three overrides use the
    // error output, which keeps the standard output for the reading lines.
    void aviso(const QString&, const QString& texto) override { err(texto); }
    void erro(const QString& texto) override { err(texto); }
    // The message is written whether the flag says connected or not.
    void conexaoBalanca(bool, const QString& mensagem) override { err(mensagem); }
};

// The assignments run in list order, so a later one for the same field wins. The call belongs
// after the defaults or the database values are in `p` and before the engine receives them;
// elsewhere it would be overwritten or have no effect.
void applySets(const QStringList& assignments, TParametrizacaoPeriferico& p, Station& s) {
    for (const QString& a : assignments) {
        // The first "=" splits, so CaracterInicio== is valid and sets the character "=", code 61.
        const int eq = int(a.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            throw UsageError(QStringLiteral("--set espera CAMPO=VALOR, não \"%1\"").arg(a));
        const QString name = a.left(eq).trimmed();
        // The case of the name does not matter: numerodecimais=2 finds NumeroDecimais.
        const auto it = std::find_if(settables().begin(), settables().end(), [&](const Settable& f) {
            return name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0;
        });
        if (it == settables().end())
            throw UsageError(
                QStringLiteral("campo desconhecido: %1 (qelta-tool scale parse --help lista os campos)")
                    .arg(name));
        // A wrong value throws Failure from here, whereas a wrong form or an unknown name is a
        // UsageError.
        it->set(p, s, a.mid(eq + 1));
    }
}

// Replays a finished capture: model defaults, then --set, then the engine is prepared, and last
// the bytes go in. The readings come back through the leitura signal and are printed as they
// arrive.
int parse(Invocation& inv) {
    if (!inv.args.positional().isEmpty())
        throw UsageError(QStringLiteral("argumento inesperado: %1 (a captura vem da entrada padrão)")
                             .arg(inv.args.positional().first()));
    // A missing --model reads as an empty text, which is not in the list, so this check covers it
    // too.
    const QString model = inv.args.value(QStringLiteral("--model")).toLower();
    if (!kModels.contains(model))
        throw UsageError(QStringLiteral("--model espera %1").arg(kModels.join(QStringLiteral(", "))));
    TParametrizacaoPeriferico p = modelDefaults(model);
    Station station;
    applySets(inv.args.values(QStringLiteral("--set")), p, station);

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Failure(QStringLiteral("não foi possível ler a entrada padrão"));
    // Reads until the input ends, so nothing is printed while a live pipe is still open.
    const QByteArray capture = in.readAll();

    // Declared before the engine that is built on it, so it is destroyed after it.
    ToolListener listener;
    WeighingEngine engine(listener);
    engine.setParametros(p);
    station.apply(engine);
    // Connected before any data goes in, because a reading signalled during the feed would
    // otherwise be lost.
    QObject::connect(&engine, &WeighingEngine::leitura, [](double bruto, bool estavel, bool confirmacao) {
        out(readingLine(bruto, estavel, confirmacao));
    });
    if (p.redeTcp()) {
        // A network capture goes in whole, without the splitter. Latin-1 turns each byte into the
        // character of the same code, so bytes above 127 keep their value.
        engine.recebeDadosRede(QString::fromLatin1(capture));
    } else {
        // Framed as the scale's serial port frames it.
        PacketSplitter packets;
        // Code 0 means no start mark. It needs the empty array, since an array of one zero byte
        // would be a mark to look for. The stop mark follows the same rule.
        packets.setStartString(p.CaracterInicio ? QByteArray(1, char(p.CaracterInicio)) : QByteArray());
        packets.setStopString(p.CaracterFim ? QByteArray(1, char(p.CaracterFim)) : QByteArray());
        QObject::connect(&packets, &PacketSplitter::packet,
                         [&](const QByteArray& packet) { engine.recebePacote(QString::fromLatin1(packet)); });
        // The feed comes last, once the marks and the connection are in place; one call can give
        // many packets, and each goes to the engine as its own text.
        packets.feed(capture);
    }
    // This command has no running event loop, so a reading put off by the pause would not come out
    // before the return.
    if (p.TempoEspera > 0) { // the generic routine reads after its pause
        QElapsedTimer t;
        t.start();
        // The events are processed for the pause plus 100 ms of margin: a TempoEspera of 200 runs
        // for 300 ms, counted from the end of the feed.
        while (t.elapsed() < p.TempoEspera + 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return kOk;
}

// Loads the terminal's parameters, lets --set change them, opens the device and then lives in the
// event loop, where the data and the timer drive the engine until the count is reached or the
// program is interrupted.
int read(Invocation& inv) {
    if (!inv.args.positional().isEmpty())
        throw UsageError(QStringLiteral("argumento inesperado: %1").arg(inv.args.positional().first()));
    const QString terminal = inv.args.value(QStringLiteral("--terminal"));
    if (terminal.trimmed().isEmpty())
        throw UsageError(QStringLiteral("informe o terminal com --terminal"));
    // Zero, the default, means no limit, as the test in the reading handler shows.
    const qint64 count = inv.args.number(QStringLiteral("--count"), 0, 0);
    const qint64 company = inv.args.number(QStringLiteral("--company"), 1, 0);
    // Zero asks for the terminal's default scale, and it also selects the shorter of the two error
    // messages below.
    const qint64 item = inv.args.number(QStringLiteral("--scale"), 0, 0);
    const qint64 interval = inv.args.number(QStringLiteral("--interval"), 500, 10);
    TParametrizacaoPeriferico p;
    {
        // The inner block ends the connection's life as soon as the parameters are loaded, so it
        // is not held while the scale is read, which may go on for hours.
        auto c = inv.open();
        p = carregaParametrizacaoPeriferico(*c, double(company), terminal, double(item));
    }
    if (!p.Parametrizado)
        throw Failure(
            item ? QStringLiteral("o terminal %1 não tem a balança %2 na empresa %3")
                       .arg(terminal)
                       .arg(item)
                       .arg(company)
                 : QStringLiteral("o terminal %1 não tem balança na empresa %2").arg(terminal).arg(company));
    Station station;
    // Runs over the database values and before the device is chosen and opened, so --set can also
    // replace the port or the network address.
    applySets(inv.args.values(QStringLiteral("--set")), p, station);

    ToolListener listener;
    WeighingEngine engine(listener);
    engine.setParametros(p);
    station.apply(engine);
    // Declared before the link that uses it, so on every return the link is destroyed first and
    // does not outlive its device.
    std::unique_ptr<QIODevice> device;
    if (p.redeTcp())
        device = std::make_unique<QTcpSocket>();
    else
        device = std::make_unique<QSerialPort>();
    ScaleLink link(engine, listener);
    if (!link.abre(device.get(), p))
        return kFailed; // the device routines told why
    qint64 readings = 0;
    QObject::connect(&engine, &WeighingEngine::leitura, [&](double bruto, bool estavel, bool confirmacao) {
        out(readingLine(bruto, estavel, confirmacao));
        // With no limit the first test fails and the counter does not move. With --count 5 the
        // fifth line is printed before the loop is told to quit.
        if (count > 0 && ++readings >= count)
            QCoreApplication::quit();
    });
    // A scale in request mode answers only when asked.
    QTimer ask;
    // Outside request mode the timer is not started, and the readings depend on what the scale
    // sends by itself.
    if (p.protocoloBalancaPrix == 1) {
        QObject::connect(&ask, &QTimer::timeout, [&] { engine.solicitaPeso(link.dispositivo()); });
        // The first request goes out after one full interval, not at once.
        ask.start(int(interval));
    }
    // Both the device's data and the timer need this loop; quit() in the reading handler ends it.
    QCoreApplication::exec();
    // Closed here while the device, the engine and the listener all still exist.
    link.fecha();
    return kOk;
}

// The field list is generated from settables() and follows it by itself, but the defaults of each
// model are written by hand and have to be kept equal to modelDefaults().
QString parseDetails() {
    QString text = QStringLiteral(
        "Passa uma captura (os bytes que a balança mandou, lidos da entrada padrão) pelo motor de pesagem\n"
        "como a estação faria: com produto escolhido, pesagem ativa e tara 0, salvo o que --set mudar.\n"
        "MODELO: generic, lider, toledo, libratek, digitron, ou prix (rotina genérica em modo de\n"
        "requisição, protocoloBalancaPrix = 1). Sai uma linha por quadro que a rotina aceitou ou recusou\n"
        "(ruído ignorado não imprime nada): peso bruto com três decimais, S ou U (estável ou instável,\n"
        "como o protocolo marca) e 1 ou 0 (confirmação habilitada depois do quadro). Com\n"
        "balancaComunicacao=I a captura é lida como o texto de uma balança de rede.\n\n"
        "Padrões de cada modelo (como o simulador de balança fala):\n"
        "  generic, prix  CaracterInicio=[ CaracterFim=] CaracterEstab=S PosicoesInicioEstab=2\n"
        "                 PosicoesInicioPeso=3 TamanhoString=6 NumeroDecimais=3 "
        "UtilizaEstabilizacaoBalanca=1\n"
        "                 (prix: protocoloBalancaPrix=1 ComandoLeituraPrix=5)\n"
        "  lider, toledo, libratek, digitron  CaracterInicio=2 CaracterFim=3 CaracterEstab=E CaracterOsc=I\n"
        "                 PosicoesInicioEstab=2 PosicoesInicioPeso=3 TamanhoString=6\n"
        "                 NumeroDecimais=3 (toledo: 2)\n\n"
        "Campos de --set CAMPO=VALOR (todos os modelos; um código aceita o caractere ou o código decimal,\n"
        "um caractere aceita o próprio caractere ou, com mais de um dígito, o código):\n");
    // The kinds hold accented letters and are read as UTF-8; the names are plain ASCII. The
    // padding to 30 lines up the second column.
    for (const Settable& f : settables())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(f.name).leftJustified(30), QString::fromUtf8(f.kind));
    text +=
        QStringLiteral("\nExemplo: qelta-scale-sim --protocol toledo ... > captura.bin;\n"
                       "         qelta-tool scale parse --model toledo --set NumeroDecimais=2 < captura.bin");
    return text;
}

} // namespace

// parseDetails() runs while the table is built, so a call for either command also builds the
// settable list.
QVector<Command> scaleCommands() {
    return {
        {{QStringLiteral("scale"), QStringLiteral("parse")},
         QStringLiteral("--model MODELO [--set CAMPO=VALOR ...] < captura"),
         QStringLiteral("lê uma captura de balança com o motor de pesagem"),
         parseDetails(),
         {QStringLiteral("--model"), QStringLiteral("--set")},
         {},
         parse},
        {{QStringLiteral("scale"), QStringLiteral("read")},
         QStringLiteral("--terminal NOME [--scale ITEM] [--company N] [--count N] [--set CAMPO=VALOR ...]"),
         QStringLiteral("lê a balança configurada de um terminal"),
         QStringLiteral(
             "Abre a balança do terminal (serial ou rede) com os parâmetros do banco (--scale: o\n"
             "ID_PARAMETRO_BALANCA_ITEM; sem ele, a balança padrão; --company: a empresa, 1) e escreve\n"
             "cada leitura como scale parse, até ser interrompido ou até --count leituras. Em modo de\n"
             "requisição pede um peso a cada --interval ms (500). --set aceita os valores da estação\n"
             "(p_tara, limite_peso, validaPesoMinimoMaximo, ...). Uma porta que não abre dá a mensagem\n"
             "da estação e saída 1.\n"
             "Exemplo: qelta-tool scale read --terminal ESTACAO-DESOSSA-01 --count 5"),
         {QStringLiteral("--terminal"), QStringLiteral("--scale"), QStringLiteral("--company"),
          QStringLiteral("--count"), QStringLiteral("--interval"), QStringLiteral("--set")},
         {},
         read},
    };
}

} // namespace qelta::tool
