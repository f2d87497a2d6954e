#include "host/StationScript.h"

#include "host/HostWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdio>

namespace {

const char* kTerminal = "DEMO-ESTACAO";
const char* kPeso = "24.680";

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* janela(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

template <class F> bool espera(F cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The demo users' passwords, as README.md gives them; QELTA_DEMO_PASSWORD wins.
QString senhaDemo(const QString& user) {
    const QString setting = qEnvironmentVariable("QELTA_DEMO_PASSWORD");
    if (!setting.isEmpty())
        return setting;
    return user.toUpper() == QLatin1String("ROOT") ? QStringLiteral("qelta") : user.toLower();
}

// A demo plant made before it had accounts gets the demo accounts.
void contasDemo(qelta::db::Connection& c) {
    if (c.backend() != qelta::db::Backend::Sqlite ||
        c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA.USUARIO_BANCO")).scalar().toInt() > 0)
        return;
    QFile f(QStringLiteral(":/db/demo/0006_accounts.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QString& s : qelta::db::Schema::splitStatements(QString::fromUtf8(f.readAll())))
        c.execute(s);
}

// The demo terminal of company 1: one generic network scale at 127.0.0.1:port.
void terminalDemo(qelta::db::Connection& c, int porta) {
    qelta::db::Transaction tx(c);
    c.execute(
        QStringLiteral("DELETE FROM QELTA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA = 9900"));
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.PARAMETRO_BALANCA WHERE ID_PARAMETRO_BALANCA = 9900"));
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.BALANCA WHERE ID_BALANCA = 9900"));
    c.execute(QStringLiteral(
        "INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA) VALUES (9900, 'Generica')"));
    c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, "
            "BALANCA, "
            "CARACTER_ESTAB, NUMERO_DECIMAIS, INICIO_STRING, FIM_STRING, POSICOES_PESO, POSICOES_ESTAB, "
            "TAMANHO_STRING, UTILIZA_ESTABILIZACAO_BALANCA, PORTA_IMPRESSORA_1) VALUES "
            "(9900, 1, :estacao, 'Terminal', 'S', 3, 91, 93, 2, 1, 6, 1, 'TSPRN')"),
        {{QStringLiteral("estacao"), QString::fromLatin1(kTerminal)}});
    c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, ID_PARAMETRO_BALANCA, "
            "ID_BALANCA, DESCRICAO_BALANCA, PADRAO, COMUNICACAO, IP, IP_PORTA, TAMANHO_BUFFER) VALUES "
            "(9901, 9900, 9900, 'BALANÇA DA LINHA', 1, 'I', '127.0.0.1', :porta, 8)"),
        {{QStringLiteral("porta"), porta}});
    tx.commit();
}

} // namespace

bool scriptedStation(HostWindow& host, const QString& user, const QString& file) {
    qelta::db::Connection* c = host.connection();
    if (!c)
        return false;
    QProcess sim;
    sim.start(QApplication::applicationDirPath() + QStringLiteral("/qelta-scale-sim"),
              {QStringLiteral("--protocol"), QStringLiteral("generic"), QStringLiteral("--tcp"),
               QStringLiteral("0"), QStringLiteral("--weight"), QString::fromLatin1(kPeso),
               QStringLiteral("--interval"), QStringLiteral("100")});
    if (!sim.waitForStarted() || !espera([&] { return sim.canReadLine(); }, 5000)) {
        say(QStringLiteral("  (falhou) simulador de balança não iniciou"));
        return false;
    }
    const int porta = sim.readLine().split(':').last().trimmed().toInt();
    QString usuario = user;
    try {
        if (usuario.isEmpty())
            usuario = c->execute(QStringLiteral("SELECT qelta_user()")).scalar().toString();
        contasDemo(*c);
        terminalDemo(*c, porta);
    } catch (const qelta::db::DbError& e) {
        say(QStringLiteral("  (falhou) terminal de demonstração: %1").arg(e.serverMessage()));
        return false;
    }
    qputenv("ClientName", kTerminal);

    bool ok = false;
    // A message box nobody answers would hold the session forever: it is said and closed.
    QTimer vigia;
    vigia.setInterval(200);
    QObject::connect(&vigia, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caixa = qobject_cast<QMessageBox*>(w);
            auto* dialogo = qobject_cast<QDialog*>(w);
            if (!w->isVisible() || !dialogo || !dialogo->isModal() ||
                w->windowTitle() == QLatin1String("Login") ||
                w->windowTitle() == QString::fromUtf8("Saída da Produção"))
                continue;
            say(QStringLiteral("  (mensagem) %1 %2")
                    .arg(w->windowTitle(), caixa ? caixa->text() : QString()));
            dialogo->reject();
        }
    });
    vigia.start();
    host.openStation(false);
    QWidget* login = janela(QStringLiteral("Login"));
    auto* senha = login ? login->findChild<QLineEdit*>(QStringLiteral("edtSenha")) : nullptr;
    auto* botao = login ? login->findChild<QToolButton*>(QStringLiteral("B_OK")) : nullptr;
    if (senha && botao) {
        senha->setText(senhaDemo(usuario));
        // The station opens modally over the login: it is driven from inside its own loop, as
        // soon as it shows.
        QTimer::singleShot(60000, &vigia, [] {
            if (QWidget* estacao = janela(QString::fromUtf8("Saída da Produção")))
                estacao->close();
        });
        QObject::connect(&vigia, &QTimer::timeout, [&, feito = false]() mutable {
            QWidget* estacao = janela(QString::fromUtf8("Saída da Produção"));
            if (feito || !estacao)
                return;
            feito = true;
            estacao->resize(1024, 768);
            QApplication::processEvents();
            auto* producao = estacao->findChild<QWidget*>(QStringLiteral("btnProducao"));
            if (auto* b = qobject_cast<QAbstractButton*>(producao))
                b->click();
            auto* bruto = estacao->findChild<QLineEdit*>(QStringLiteral("edtPesoBruto"));
            ok = bruto && espera([&] { return bruto->text() == QLatin1String(kPeso); }, 15000);
            QApplication::processEvents();
            ok = estacao->grab().save(file, "PNG") && ok;
            estacao->close();
        });
        botao->click();
    }
    say(ok ? QStringLiteral("  %1").arg(file) : QStringLiteral("  (falhou) %1").arg(file));
    if (QWidget* ainda = janela(QStringLiteral("Login")))
        ainda->close();
    sim.kill();
    sim.waitForFinished();
    qunsetenv("ClientName");
    return ok;
}
