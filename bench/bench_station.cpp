// Time from a scale frame written to the pseudo-terminal to the weight shown on the station
// screen: the demo plant on SQLite, the station opened through its login screen offscreen, a
// generic scale on one end of a socat pair, frames written on the other end one at a time.
// Prints the median and the 99th percentile over the frames.

#include "platform/db/Schema.h"
#include "platform/ui/MessageService.h"
#include "qelta/host_handle.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"
#include "station/screens/ImpressaoEtiquetas.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qelta;

int main(int argc, char** argv) {
    // The platform variable has to be set before QApplication is constructed, because the platform
    // plugin is chosen there. Offscreen lets the screens run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The same name is stored in ESTACAO of the scale parameters inserted below.
    qputenv("ClientName", "BENCH-ESTACAO");
    QApplication app(argc, argv);
    // At least 10 frames are timed. An argument that is not a number becomes 0 in atoi and so also
    // gives 10.
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;

    // The folder is removed by its destructor. It is declared before the connection and socat, so
    // it outlives both on every return.
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    auto conn = db::Connection::openSqlite(dir.filePath(QStringLiteral("plant")), QStringLiteral("ROOT"));
    db::Schema::upgrade(*conn);
    db::Schema::loadDemo(*conn);

    const QString a = dir.filePath(QStringLiteral("scale-a")), b = dir.filePath(QStringLiteral("scale-b"));
    QProcess socat;
    // Raw mode without echo passes the frame bytes through unchanged, and nothing written comes
    // back to its writer.
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
    // Waits at most 200 times 10 ms, about two seconds, for both links to appear.
    for (int i = 0; i < 200 && !(QFile::exists(a) && QFile::exists(b)); ++i)
        QThread::msleep(10);
    conn->execute(QStringLiteral(
        "INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA) VALUES (900, 'Generica')"));
    // Start and end codes 91 and 93 are the brackets around each frame built below. Six digits
    // with three decimals turn 012000 into 12.000.
    conn->execute(QStringLiteral(
        "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, BALANCA, "
        "CARACTER_ESTAB, NUMERO_DECIMAIS, BITS_SEGUNDOS, BITS_DADOS, BITS_PARADA, INICIO_STRING, FIM_STRING, "
        "POSICOES_PESO, POSICOES_ESTAB, TAMANHO_STRING, UTILIZA_ESTABILIZACAO_BALANCA) VALUES "
        "(900, 1, 'BENCH-ESTACAO', 'Terminal', 'S', 3, 9600, 8, 1, 91, 93, 3, 2, 6, 1)"));
    // The station gets end a as its port; the benchmark keeps end b for writing.
    conn->execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, ID_PARAMETRO_BALANCA, "
            "ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, COMUNICACAO) VALUES (901, 900, 900, 'B1', 1, :p, "
            "'S')"),
        {{QStringLiteral("p"), a}});

    ui::ScriptedMessageService messages;
    ui::setMessageService(&messages);
    shell::LibInit();
    // The handle stores only a pointer into this array, so the array must stay alive as long as
    // the handle is used.
    const QByteArray info = conn->connectInfo().toUtf8();
    QeltaHostHandle handle{sizeof(QeltaHostHandle), QELTA_DB_SQLITE, conn->nativeHandle(), info.constData()};
    shell::DBSync(&handle);

    double median = 0, p99 = 0;
    {
        // This block destroys the screens and closes the port before LibExit runs.
        station::TF_ImpressaoEtiquetasLogin login;
        station::TF_ImpressaoEtiquetas tela(login);
        if (!tela.inicia()) {
            std::fprintf(stderr, "bench_station: the station did not open\n");
            return 1;
        }
        tela.resize(1024, 768);
        tela.show();
        tela.core().executa(station::Acao::Producao);

        QSerialPort balanca;
        balanca.setPortName(b);
        if (!balanca.open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "bench_station: cannot open %s\n", qPrintable(b));
            return 1;
        }
        QLineEdit* bruto = tela.Pesagem->edtPesoBruto;
        std::vector<double> us;
        us.reserve(size_t(frames));
        QString esperado;
        QElapsedTimer t;
        QEventLoop loop;
        // The clock is read first, inside the change signal, so leaving the loop is not timed.
        // Texts other than the expected weight are ignored.
        QObject::connect(bruto, &QLineEdit::textChanged, &loop, [&](const QString& texto) {
            if (texto == esperado) {
                us.push_back(double(t.nsecsElapsed()) / 1000.0);
                loop.quit();
            }
        });
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, &loop, &QEventLoop::quit);
        for (int i = 0; i < frames + 20; ++i) {
            // Consecutive weights must differ, since textChanged fires only on a change: i = 0
            // gives 12000 and 12.000, i = 1 gives 11001 and 11.001.
            const int gramas = 10000 + (i % 2 ? 1 : 2) * 1000 + i % 997;
            esperado = QString::number(gramas / 1000.0, 'f', 3);
            const QByteArray quadro = "[S" + QByteArray::number(gramas).rightJustified(6, '0') + "]";
            const size_t antes = us.size();
            t.start();
            balanca.write(quadro);
            balanca.flush();
            // Starting the timer again cancels what was left of the previous frame's two seconds.
            limite.start(2000);
            loop.exec();
            // No new sample means the limit, not the weight, ended the loop.
            if (us.size() == antes) {
                std::fprintf(stderr, "bench_station: frame %d not shown\n", i);
                return 1;
            }
            if (i < 20)
                us.pop_back(); // warm-up
        }
        std::sort(us.begin(), us.end());
        // With 1000 samples the median is index 500 and the 99th percentile index 990.
        median = us[us.size() / 2];
        p99 = us[std::min(us.size() - 1, size_t(double(us.size()) * 0.99))];
        tela.core().fecha();
    }
    std::printf("frame written to the pseudo-terminal -> weight shown on the station screen, %d frames:\n"
                "  median %.0f us, p99 %.0f us\n",
                frames, median, p99);
    shell::LibExit();
    // The service is a local object, so the global pointer is cleared before it goes out of scope.
    ui::setMessageService(nullptr);
    socat.terminate();
    socat.waitForFinished();
    return 0;
}
