// qelta-scale-sim: a scale that speaks one of the supported weight protocols on a serial line
// (for example one end of a pseudo-terminal pair) or on a TCP port, for demos and tests.
//
//   qelta-scale-sim --protocol toledo --serial /dev/pts/7 --weight 12.34
//   qelta-scale-sim --protocol generic --tcp 4001 --interval 100
//   qelta-scale-sim --protocol toledo --pty          # prints "pty /dev/pts/N": the station's port
//
// Lines on standard input change the weight while it runs: "12.5" a stable weight, "~12.5" a
// weight still settling, "q" quits.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <cmath>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char STX = 2;
constexpr char ETX = 3;

QByteArray digitos(double kg, int decimais, int largura) {
    const qint64 n = qRound64(std::fabs(kg) * std::pow(10.0, decimais));
    QByteArray t = QByteArray::number(n).rightJustified(largura, '0', true);
    if (kg < 0)
        t[0] = '-';
    return t;
}

// One frame of each protocol, as the matching terminal parameters expect it:
//  generic  "[" S|U weight*1000 (6 digits) "]"   start 91, end 93, weight at 3 (6), marker 'S' at 2
//  lider    STX weight "000.000" status ETX      status 'I' while settling, 'E' stable
//  toledo   STX 'A' E|I ' ' weight*100 (6) ETX
//  libratek STX 25-character line ETX            'E' at 4 when stable, weight "000.000" at 19
//  digitron STX E|I weight*1000 (6 digits) ETX   marker at 2, weight at 3 (6), 3 decimals
//  prix     the generic frame, sent only when the request character arrives
QByteArray quadro(const QString& protocolo, double kg, bool estavel) {
    if (protocolo == QLatin1String("generic") || protocolo == QLatin1String("prix"))
        return "[" + QByteArray(estavel ? "S" : "U") + digitos(kg, 3, 6) + "]";
    if (protocolo == QLatin1String("lider"))
        return QByteArray(1, STX) + QByteArray::number(kg, 'f', 3).rightJustified(7, '0') +
               QByteArray(estavel ? "E" : "I") + QByteArray(1, ETX);
    if (protocolo == QLatin1String("toledo"))
        return QByteArray(1, STX) + "A" + QByteArray(estavel ? "E" : "I") + " " + digitos(kg, 2, 6) +
               QByteArray(1, ETX);
    if (protocolo == QLatin1String("libratek")) {
        QByteArray linha = "LT " + QByteArray(estavel ? "E" : "M");
        linha = linha.leftJustified(18, ' ') + QByteArray::number(kg, 'f', 3).rightJustified(7, '0');
        return QByteArray(1, STX) + linha + QByteArray(1, ETX);
    }
    if (protocolo == QLatin1String("digitron"))
        return QByteArray(1, STX) + QByteArray(estavel ? "E" : "I") + digitos(kg, 3, 6) + QByteArray(1, ETX);
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelta-scale-sim"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated scale for the label station."));
    cli.addHelpOption();
    cli.addOptions({
        {QStringLiteral("protocol"), QStringLiteral("generic, lider, toledo, libratek, digitron or prix."),
         QStringLiteral("name"), QStringLiteral("generic")},
        {QStringLiteral("serial"), QStringLiteral("Serial device to write to."), QStringLiteral("device")},
        {QStringLiteral("tcp"), QStringLiteral("TCP port to listen on (127.0.0.1)."), QStringLiteral("port")},
        {QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal and print the path a station opens.")},
        {QStringLiteral("weight"), QStringLiteral("Weight in kg."), QStringLiteral("kg"),
         QStringLiteral("12.345")},
        {QStringLiteral("unstable"), QStringLiteral("Report the weight as still settling.")},
        {QStringLiteral("interval"), QStringLiteral("Milliseconds between frames."), QStringLiteral("ms"),
         QStringLiteral("200")},
        {QStringLiteral("count"), QStringLiteral("Frames to send before exiting (0: forever)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("request"), QStringLiteral("Request character code of the prix protocol."),
         QStringLiteral("code"), QStringLiteral("5")},
        {QStringLiteral("garbage"), QStringLiteral("Send noise between frames.")},
    });
    cli.process(app);

    const QString protocolo = cli.value(QStringLiteral("protocol")).toLower();
    if (quadro(protocolo, 0, true).isEmpty()) {
        std::fprintf(stderr, "qelta-scale-sim: unknown protocol \"%s\"\n", qPrintable(protocolo));
        return 2;
    }
    double peso = cli.value(QStringLiteral("weight")).toDouble();
    bool estavel = !cli.isSet(QStringLiteral("unstable"));
    const bool lixo = cli.isSet(QStringLiteral("garbage"));
    const int total = cli.value(QStringLiteral("count")).toInt();
    const char pedido = char(cli.value(QStringLiteral("request")).toInt());
    int enviados = 0;

    QSerialPort porta;
    QTcpServer servidor;
    QList<QTcpSocket*> clientes;

    int mestre = -1; // the pseudo-terminal's end this simulator writes to
    std::unique_ptr<QSocketNotifier> pedidosPty;
    auto envia = [&](const QByteArray& dados) {
        if (porta.isOpen())
            porta.write(dados);
        // Nobody reading and the line full: the frame is dropped, as a scale's would be.
        if (mestre >= 0) {
            const ssize_t n = ::write(mestre, dados.constData(), size_t(dados.size()));
            (void)n;
        }
        for (QTcpSocket* c : std::as_const(clientes))
            c->write(dados);
    };
    auto enviaQuadro = [&] {
        if (lixo)
            envia("\x7f#garbage#");
        envia(quadro(protocolo, peso, estavel));
        if (total > 0 && ++enviados >= total)
            QTimer::singleShot(100, &app, &QCoreApplication::quit);
    };
    auto pedidoRecebido = [&](const QByteArray& dados) {
        if (protocolo == QLatin1String("prix") && dados.contains(pedido))
            enviaQuadro();
    };

    if (cli.isSet(QStringLiteral("serial"))) {
        porta.setPortName(cli.value(QStringLiteral("serial")));
        porta.setBaudRate(9600);
        if (!porta.open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "qelta-scale-sim: cannot open %s: %s\n", qPrintable(porta.portName()),
                         qPrintable(porta.errorString()));
            return 1;
        }
        QObject::connect(&porta, &QIODevice::readyRead, [&] { pedidoRecebido(porta.readAll()); });
    } else if (cli.isSet(QStringLiteral("pty"))) {
        mestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (mestre < 0 || ::grantpt(mestre) != 0 || ::unlockpt(mestre) != 0) {
            std::fprintf(stderr, "qelta-scale-sim: cannot create a pseudo-terminal\n");
            return 1;
        }
        const char* caminho = ::ptsname(mestre);
        // The line passes bytes unchanged, and an end kept open here keeps it alive while no
        // station has it open.
        const int escravo = ::open(caminho, O_RDWR | O_NOCTTY);
        termios t{};
        if (escravo < 0 || ::tcgetattr(escravo, &t) != 0) {
            std::fprintf(stderr, "qelta-scale-sim: cannot open %s\n", caminho);
            return 1;
        }
        ::cfmakeraw(&t);
        ::tcsetattr(escravo, TCSANOW, &t);
        pedidosPty = std::make_unique<QSocketNotifier>(mestre, QSocketNotifier::Read);
        QObject::connect(pedidosPty.get(), &QSocketNotifier::activated, [&] {
            char buf[256];
            const ssize_t n = ::read(mestre, buf, sizeof buf);
            if (n > 0)
                pedidoRecebido(QByteArray(buf, int(n)));
        });
        std::printf("pty %s\n", caminho);
        std::fflush(stdout);
    } else if (cli.isSet(QStringLiteral("tcp"))) {
        if (!servidor.listen(QHostAddress::LocalHost, quint16(cli.value(QStringLiteral("tcp")).toUInt()))) {
            std::fprintf(stderr, "qelta-scale-sim: cannot listen: %s\n", qPrintable(servidor.errorString()));
            return 1;
        }
        QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* c = servidor.nextPendingConnection()) {
                clientes << c;
                QObject::connect(c, &QIODevice::readyRead, [&, c] { pedidoRecebido(c->readAll()); });
                QObject::connect(c, &QTcpSocket::disconnected, [&, c] {
                    clientes.removeAll(c);
                    c->deleteLater();
                });
            }
        });
        std::printf("listening on 127.0.0.1:%u\n", unsigned(servidor.serverPort()));
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "qelta-scale-sim: give --serial <device>, --tcp <port> or --pty\n");
        return 2;
    }

    QTimer relogio;
    if (protocolo != QLatin1String("prix")) {
        QObject::connect(&relogio, &QTimer::timeout, enviaQuadro);
        relogio.start(std::max(1, cli.value(QStringLiteral("interval")).toInt()));
    }

    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, [&] {
        char linha[256];
        const ssize_t n = ::read(STDIN_FILENO, linha, sizeof linha - 1);
        if (n <= 0) {
            entrada.setEnabled(false); // standard input closed: keep running on the timer
            return;
        }
        for (const QByteArray& l : QByteArray(linha, int(n)).split('\n')) {
            const QByteArray t = l.trimmed();
            if (t == "q")
                QCoreApplication::quit();
            else if (!t.isEmpty()) {
                estavel = !t.startsWith('~');
                peso = (estavel ? t : t.mid(1)).toDouble();
            }
        }
    });
    return QCoreApplication::exec();
}
