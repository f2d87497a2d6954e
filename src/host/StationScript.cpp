/*
 * Runs the label station unattended, from login to three weighed boxes, and saves screenshots and
 * the printed labels. scriptedStation starts a scale simulator and a pseudo-terminal printer,
 * registers both for a demo terminal, then logs in. The station runs in a nested event loop, so a
 * timer drives it from inside and tresCaixas feeds weights to the simulator while watching the
 * station's widgets. Everything shares one thread, so each wait has to keep processing events.
 * Progress and failures go to standard output.
 */
#include "host/StationScript.h"

#include "host/DemoTerminal.h"

#include "host/HostWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const char* kTerminal = "DEMO-ESTACAO";
// Compared as text with the station's gross weight field, so it needs the same three decimals.
const char* kPeso = "24.680";

void say(const QString& text) {
    // Flushed line by line, so that progress shows at once even when the output goes to a pipe.
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* janela(const QString& title) {
    // Windows are found by exact visible title, so a changed title in the library makes the script
    // miss its screen. Null when none is showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

template <class F> bool espera(F cond, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds at once.
    // Processing events in between lets the station, the scale data and the printer notifier
    // advance; a plain sleep would stall what is being waited for.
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
    // Accounts are added only to an SQLite plant whose account table is empty, so repeated runs
    // leave existing accounts alone.
    if (c.backend() != qelta::db::Backend::Sqlite ||
        c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA.USUARIO_BANCO")).scalar().toInt() > 0)
        return;
    QFile f(QStringLiteral(":/db/demo/0006_accounts.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QString& s : qelta::db::Schema::splitStatements(QString::fromUtf8(f.readAll())))
        c.execute(s);
}

// The demo printer: a pseudo-terminal whose other end this process reads; what the station
// prints is kept.
class ImpressoraDemo {
public:
    ImpressoraDemo() {
        // O_NONBLOCK lets the read loop below end once the data is drained instead of freezing the
        // interface thread. O_NOCTTY keeps the terminal from becoming the process's controlling
        // one. If a step fails, `porta` stays empty.
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0)
            return;
        porta = QString::fromLocal8Bit(::ptsname(m_fd));
        m_leitura = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_leitura.get(), &QSocketNotifier::activated, [this] {
            char buf[4096];
            ssize_t n;
            // One activation may bring more than a buffer's worth, so it reads until nothing is
            // left. It runs from the event loop, so `recebido` grows only while events are
            // processed.
            while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
                recebido.append(buf, int(n));
        });
    }
    ~ImpressoraDemo() {
        // The notifier goes first, so that it never watches a closed descriptor.
        m_leitura.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString porta;
    QByteArray recebido;

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_leitura;
};

// Three boxes: an empty scale, a box settling, the confirmation, and its row on top of the
// summary. False when a box did not come.
bool tresCaixas(QWidget* estacao, QProcess& sim, demo::ItemDemo item) {
    const QString& produto = item.produto;
    auto* bruto = estacao->findChild<QLineEdit*>(QStringLiteral("edtPesoBruto"));
    auto* campo = estacao->findChild<QLineEdit*>(QStringLiteral("edtProduto"));
    auto* confirmar = estacao->findChild<QAbstractButton*>(QStringLiteral("btnConfirmar"));
    auto* resumo = estacao->findChild<QTableWidget*>(QStringLiteral("gridCaixas"));
    auto* ordem = estacao->findChild<QComboBox*>(QStringLiteral("cmbOrdemProducao"));
    auto* tara = estacao->findChild<QLineEdit*>(QStringLiteral("edtTara"));
    // The order and tare fields are optional and checked where they are used; the script cannot
    // weigh without the others.
    if (!bruto || !campo || !confirmar || !resumo || produto.isEmpty()) {
        say(QStringLiteral("  (falhou) a estação não tem os campos da pesagem ou a ordem de demonstração não tem itens"));
        return false;
    }
    // The product, and the pieces the item's window asks for, typed as the operator would. A
    // line that asks for the product again after each box gets it again.
    const auto digitaProduto = [&] {
        // Key by key and ended by Enter at once, as a reader types: a slow entry is cleared.
        campo->setFocus();
        campo->clear();
        for (const QChar ch : produto) {
            // A digit carries its key code, '7' giving Qt::Key_7; other characters go with code 0
            // and are delivered through the event's text.
            QKeyEvent tecla(QEvent::KeyPress, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : 0, Qt::NoModifier,
                            QString(ch));
            QApplication::sendEvent(campo, &tecla);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(campo, &enter);
        QApplication::processEvents();
        if (auto* pecas = estacao->findChild<QLineEdit*>(QStringLiteral("edtPecas"));
            pecas && pecas->isEnabled() && !pecas->isReadOnly() && !item.pecas.isEmpty()) {
            // setText emits neither textEdited nor editingFinished, so both are emitted by hand
            // for the station to react as it would to typing.
            pecas->setText(item.pecas);
            emit pecas->textEdited(pecas->text());
            emit pecas->editingFinished();
            QApplication::processEvents();
        }
        // The weights follow the tare the station applies.
        bool ok = false;
        // A blank, unreadable or zero tare keeps the item's own value. The change stays in this
        // function's copy of the item.
        const double t = tara ? tara->text().toDouble(&ok) : 0;
        if (ok && t > 0)
            item.tara = t;
    };
    // Three boxes inside the demo item's net weight window.
    for (const double fracao : {0.3, 0.5, 0.7}) {
        if (campo->text().trimmed().isEmpty())
            digitaProduto();
        // The text must start with "1 - ", so an order 10 does not pass for the demo order. It is
        // checked before each box, so nothing is weighed against another order.
        if (ordem && !ordem->currentText().startsWith(QLatin1String("1 - "))) {
            say(QStringLiteral("  (falhou) a estação escolheu a ordem \"%1\" em vez da ordem de demonstração")
                    .arg(ordem->currentText()));
            return false;
        }
        // Formatted as the station shows it, because the comparison below is on text: a gross of
        // 11.1 becomes "11.100".
        const QByteArray texto = QByteArray::number(item.bruto(fracao), 'f', 3);
        const char* peso = texto.constData();
        // The first cell of the top row identifies the last box; it is empty while the summary has
        // no rows. A different text there later means that a new box was recorded.
        const QString antes = resumo->item(0, 0) ? resumo->item(0, 0)->text() : QString();
        sim.write("~0\n");
        // Waiting for the zero to show separates this box from the one before.
        if (!espera([&] { return bruto->text() == QLatin1String("0.000"); }, 5000))
            return false;
        sim.write(QByteArray(peso) + "\n");
        // The weight may show before the station accepts it, so the button must be enabled too; a
        // click on a disabled button does nothing.
        if (!espera([&] { return bruto->text() == QLatin1String(peso) && confirmar->isEnabled(); }, 5000)) {
            say(QStringLiteral("  (falhou) a confirmação não ficou disponível com %1 kg")
                    .arg(QLatin1String(peso)));
            return false;
        }
        confirmar->click();
        if (!espera([&] { return resumo->item(0, 0) && resumo->item(0, 0)->text() != antes; }, 10000)) {
            say(QStringLiteral("  (falhou) a caixa de %1 kg não apareceu no resumo")
                    .arg(QLatin1String(peso)));
            return false;
        }
        say(QStringLiteral("  caixa %1: %2 kg").arg(resumo->item(0, 0)->text(), QLatin1String(peso)));
    }
    return true;
}

} // namespace

bool scriptedStation(HostWindow& host, const QString& user, const QString& file) {
    qelta::db::Connection* c = host.connection();
    if (!c)
        return false;
    ImpressoraDemo impressora;
    QProcess sim;
    // TCP port 0 leaves the choice of a free port to the system, and the simulator announces the
    // result on its first output line.
    sim.start(QApplication::applicationDirPath() + QStringLiteral("/qelta-scale-sim"),
              {QStringLiteral("--protocol"), QStringLiteral("generic"), QStringLiteral("--tcp"),
               QStringLiteral("0"), QStringLiteral("--weight"), QString::fromLatin1(kPeso),
               QStringLiteral("--interval"), QStringLiteral("100")});
    if (!sim.waitForStarted() || !espera([&] { return sim.canReadLine(); }, 5000)) {
        say(QStringLiteral("  (falhou) simulador de balança não iniciou"));
        return false;
    }
    // The port is what follows the last colon: a line ending in ":40123" gives 40123.
    const int porta = sim.readLine().split(':').last().trimmed().toInt();
    QString usuario = user;
    demo::ItemDemo item;
    try {
        // Without a given user, the one the database session reports is used; the login password
        // is derived from it.
        if (usuario.isEmpty())
            usuario = c->execute(QStringLiteral("SELECT qelta_user()")).scalar().toString();
        contasDemo(*c);
        // The terminal's parameters name the scale's port and the printer's path, which is why
        // both devices are started before this point.
        item = demo::preparaTerminal(*c, QString::fromLatin1(kTerminal), demo::Balanca{QString(), porta},
                                     impressora.porta, false);
    } catch (const qelta::db::DbError& e) {
        say(QStringLiteral("  (falhou) terminal de demonstração: %1").arg(e.serverMessage()));
        return false;
    }
    // Set before the station opens, with the same name the parameters were written for, and
    // removed at the end.
    qputenv("ClientName", kTerminal);

    bool ok = false;
    // A message box nobody answers would hold the session forever: it is said and closed. Its own
    // timer, so it also runs while the scripted steps (driven by `vigia`) wait inside their slot.
    QTimer mensagens;
    mensagens.setInterval(200);
    QTimer vigia;
    vigia.setInterval(200);
    QObject::connect(&mensagens, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caixa = qobject_cast<QMessageBox*>(w);
            auto* dialogo = qobject_cast<QDialog*>(w);
            // Only visible modal dialogs are dismissed; the login and the station are exempt
            // because the script drives those itself.
            if (!w->isVisible() || !dialogo || !dialogo->isModal() ||
                w->windowTitle() == QLatin1String("Login") ||
                w->windowTitle() == QString::fromUtf8("Saída da Produção"))
                continue;
            QStringList textos;
            if (caixa)
                textos << caixa->text();
            else
                for (const QLabel* l : w->findChildren<QLabel*>())
                    if (!l->text().trimmed().isEmpty())
                        textos << l->text().simplified();
            say(QStringLiteral("  (mensagem) %1: %2").arg(w->windowTitle(), textos.join(QLatin1Char(' '))));
            dialogo->reject();
        }
    });
    mensagens.start();
    vigia.start();
    // Opened modeless, so the call returns and the login can be looked up and filled in here.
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
            // Set before anything that processes events, so the sequence runs once however often
            // the timer fires.
            feito = true;
            estacao->resize(1024, 768);
            QApplication::processEvents();
            auto* producao = estacao->findChild<QWidget*>(QStringLiteral("btnProducao"));
            if (auto* b = qobject_cast<QAbstractButton*>(producao))
                b->click();
            auto* bruto = estacao->findChild<QLineEdit*>(QStringLiteral("edtPesoBruto"));
            // First proof that the scale is connected: the simulator's starting weight must reach
            // the gross field within 15 seconds.
            ok = bruto && espera([&] { return bruto->text() == QLatin1String(kPeso); }, 15000);
            QApplication::processEvents();
            // The picture is saved before `ok` is consulted, so a failed weighing still leaves a
            // screenshot to look at.
            ok = estacao->grab().save(file, "PNG") && ok;
            // Then three boxes weighed and labelled: the station after them and the labels printed.
            const QDir pasta = QFileInfo(file).dir();
            const QString caixas = pasta.filePath(QStringLiteral("06-estacao-caixas.png"));
            const QString etiquetas = pasta.filePath(QStringLiteral("07-etiquetas.txt"));
            const bool tres = tresCaixas(estacao, sim, item);
            // "^XZ" closes a label in ZPL, so three of them mean three complete labels. Printing
            // can lag behind the summary rows, hence the extra wait.
            espera([&] { return impressora.recebido.count("^XZ") >= 3; }, 5000);
            QApplication::processEvents();
            const bool foto = estacao->grab().save(caixas, "PNG");
            QFile texto(etiquetas);
            // The order matters: the label file is created only when all three boxes passed and
            // something was printed, and a short write counts as failure.
            const bool rotulos = tres && !impressora.recebido.isEmpty() && texto.open(QIODevice::WriteOnly) &&
                                 texto.write(impressora.recebido) == impressora.recebido.size();
            texto.close();
            say(tres && foto ? QStringLiteral("  %1").arg(caixas)
                             : QStringLiteral("  (falhou) %1").arg(caixas));
            say(rotulos ? QStringLiteral("  %1").arg(etiquetas)
                        : QStringLiteral("  (falhou) %1").arg(etiquetas));
            ok = ok && tres && foto && rotulos;
            // Closing the station ends its modal loop and lets the login click below return.
            estacao->close();
        });
        // The timer slot above runs inside this call, which is why it may capture locals by
        // reference and why `ok` is read only afterwards.
        botao->click();
    }
    say(ok ? QStringLiteral("  %1").arg(file) : QStringLiteral("  (falhou) %1").arg(file));
    // A login that is still showing, for example after a refused password, is closed so that it
    // does not outlive the script.
    if (QWidget* ainda = janela(QStringLiteral("Login")))
        ainda->close();
    sim.kill();
    sim.waitForFinished();
    qunsetenv("ClientName");
    return ok;
}
