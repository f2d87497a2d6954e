#include "host/StationScript.h"

#include "host/HostWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

#include <QAbstractButton>
#include <QApplication>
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

// The demo terminal of company 1: one generic network scale at 127.0.0.1:port, its labels sent
// to `impressora`.
void terminalDemo(qelta::db::Connection& c, int porta, const QString& impressora) {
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
            "TAMANHO_STRING, UTILIZA_ESTABILIZACAO_BALANCA, PORTA_IMPRESSORA_1, PARIDADE) VALUES "
            "(9900, 1, :estacao, 'Terminal', 'S', 3, 91, 93, 2, 1, 6, 1, :impressora, 'Nenhum')"),
        {{QStringLiteral("estacao"), QString::fromLatin1(kTerminal)},
         {QStringLiteral("impressora"), impressora.isEmpty() ? QStringLiteral("TSPRN") : impressora}});
    c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, ID_PARAMETRO_BALANCA, "
            "ID_BALANCA, DESCRICAO_BALANCA, PADRAO, COMUNICACAO, IP, IP_PORTA, TAMANHO_BUFFER) VALUES "
            "(9901, 9900, 9900, 'BALANÇA DA LINHA', 1, 'I', '127.0.0.1', :porta, 8)"),
        {{QStringLiteral("porta"), porta}});
    tx.commit();
}

// The demo printer: a pseudo-terminal whose other end this process reads; what the station
// prints is kept.
class ImpressoraDemo {
public:
    ImpressoraDemo() {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0)
            return;
        porta = QString::fromLocal8Bit(::ptsname(m_fd));
        m_leitura = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_leitura.get(), &QSocketNotifier::activated, [this] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
                recebido.append(buf, int(n));
        });
    }
    ~ImpressoraDemo() {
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

// A product the demo line makes today: of an active item of an active order of the user's first
// line, programmed for today or before.
// With the pieces a box of it holds: the item's smallest when it sets a window. The product is
// given as its bar code when it has one: what the demo terminal's reader scans.
std::pair<QString, QString> produtoDemo(qelta::db::Connection& c, const QString& usuario) {
    const qelta::db::ResultSet rs = c.execute(QStringLiteral(
                     "SELECT COALESCE(P.CODIGO_BARRA, P.CODIGO_PRODUTO), I.QTD_MINIMA_PECAS FROM QELTA_PCP.ITEM_TABELA_PCP I "
                     "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                     "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                     "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                     "WHERE I.SITUACAO = 'A' AND T.SITUACAO = 'A' AND T.DATA_PROGRAMACAO <= qelta_sysdate() "
                     "AND L.ID_LINHA_PRODUCAO = (SELECT MIN(U.ID_LINHA_PRODUCAO) FROM "
                     "QELTA_PCP.USUARIO_LINHA_PRODUCAO U "
                     "JOIN QELTA_PCP.LINHA_PRODUCAO L2 ON L2.ID_LINHA_PRODUCAO = U.ID_LINHA_PRODUCAO "
                     "WHERE UPPER(U.USUARIO) = UPPER(:u) AND L2.TIPO_PROCESSO = 'D') "
                     "ORDER BY T.DATA_PROGRAMACAO DESC, T.PRIORIDADE, I.PRIORIDADE_PRODUCAO"),
                 {{QStringLiteral("u"), usuario}});
    if (rs.empty())
        return {};
    const double minimo = rs.rows[0][1].toDouble();
    return {rs.rows[0][0].toString(), minimo > 0 ? QString::number(minimo) : QString()};
}

// Three boxes: an empty scale, a box settling, the confirmation, and its row on top of the
// summary. False when a box did not come.
bool tresCaixas(QWidget* estacao, QProcess& sim, const std::pair<QString, QString>& demo) {
    const QString& produto = demo.first;
    auto* bruto = estacao->findChild<QLineEdit*>(QStringLiteral("edtPesoBruto"));
    auto* campo = estacao->findChild<QLineEdit*>(QStringLiteral("edtProduto"));
    auto* confirmar = estacao->findChild<QAbstractButton*>(QStringLiteral("btnConfirmar"));
    auto* resumo = estacao->findChild<QTableWidget*>(QStringLiteral("gridCaixas"));
    if (!bruto || !campo || !confirmar || !resumo || produto.isEmpty())
        return false;
    // The product, and the pieces the item's window asks for, typed as the operator would. A
    // line that asks for the product again after each box gets it again.
    const auto digitaProduto = [&] {
        // Key by key and ended by Enter at once, as a reader types: a slow entry is cleared.
        campo->setFocus();
        campo->clear();
        for (const QChar ch : produto) {
            QKeyEvent tecla(QEvent::KeyPress, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : 0, Qt::NoModifier,
                            QString(ch));
            QApplication::sendEvent(campo, &tecla);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(campo, &enter);
        QApplication::processEvents();
        if (auto* pecas = estacao->findChild<QLineEdit*>(QStringLiteral("edtPecas"));
            pecas && pecas->isEnabled() && !pecas->isReadOnly() && !demo.second.isEmpty()) {
            pecas->setText(demo.second);
            emit pecas->textEdited(pecas->text());
            emit pecas->editingFinished();
            QApplication::processEvents();
        }
    };
    // Inside the demo item's weight window (22 to 28 kg net).
    const char* pesos[] = {"23.250", "25.730", "26.905"};
    for (const char* peso : pesos) {
        if (campo->text().trimmed().isEmpty())
            digitaProduto();
        const QString antes = resumo->item(0, 0) ? resumo->item(0, 0)->text() : QString();
        sim.write("~0\n");
        if (!espera([&] { return bruto->text() == QLatin1String("0.000"); }, 5000))
            return false;
        sim.write(QByteArray(peso) + "\n");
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
        terminalDemo(*c, porta, impressora.porta);
    } catch (const qelta::db::DbError& e) {
        say(QStringLiteral("  (falhou) terminal de demonstração: %1").arg(e.serverMessage()));
        return false;
    }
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
            // Then three boxes weighed and labelled: the station after them and the labels printed.
            const QDir pasta = QFileInfo(file).dir();
            const QString caixas = pasta.filePath(QStringLiteral("06-estacao-caixas.png"));
            const QString etiquetas = pasta.filePath(QStringLiteral("07-etiquetas.txt"));
            const bool tres = tresCaixas(estacao, sim, produtoDemo(*c, usuario));
            espera([&] { return impressora.recebido.count("^XZ") >= 3; }, 5000);
            QApplication::processEvents();
            const bool foto = estacao->grab().save(caixas, "PNG");
            QFile texto(etiquetas);
            const bool rotulos = tres && !impressora.recebido.isEmpty() && texto.open(QIODevice::WriteOnly) &&
                                 texto.write(impressora.recebido) == impressora.recebido.size();
            texto.close();
            say(tres && foto ? QStringLiteral("  %1").arg(caixas)
                             : QStringLiteral("  (falhou) %1").arg(caixas));
            say(rotulos ? QStringLiteral("  %1").arg(etiquetas)
                        : QStringLiteral("  (falhou) %1").arg(etiquetas));
            ok = ok && tres && foto && rotulos;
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
