// qelta-host: the stand-in ERP host. Opens the plant database, loads the production library
// and offers its screens. Without a display (or with --screenshots) it runs a short scripted
// session and saves what it opened as PNG files.

#include "host/DemoTerminal.h"
#include "host/HostWindow.h"
#include "host/StationScript.h"
#include "platform/db/Dialect.h"
#include "platform/settings/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

// Matches the title exactly and skips hidden windows, so a window that was created but not yet
// shown counts as absent. With two visible windows of the same title either may come back, since
// Qt promises no order for topLevelWidgets().
QWidget* findTopLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// A null widget stands for a window that did not open. It is reported and counted as a failure, so
// callers can pass the result of findTopLevel or an empty QPointer unchecked.
bool snap(QWidget* w, const QString& file) {
    if (!w) {
        say(QStringLiteral("  (não aberta) %1").arg(file));
        return false;
    }
    // Pending layout and paint events must run first, or the picture could show a window that is
    // only half laid out.
    QApplication::processEvents();
    // grab() renders the widget itself rather than reading the screen, which is why it also works
    // on the offscreen platform. save() returns false when, for instance, the folder cannot be
    // written.
    const bool ok = w->grab().save(file, "PNG");
    say(ok ? QStringLiteral("  %1").arg(file) : QStringLiteral("  (falhou) %1").arg(file));
    return ok;
}

// The line the first pictures show: the line of the session's user with the most active orders
// in this week (industrialised lines last, they show another grid), and its first such order.
struct LinhaDaSemana {
    // Both fields stay invalid QVariants when no line qualifies; escolheLinha and escolheOrdem
    // test for that and return false.
    QVariant idLinha;
    QVariant idOrdem;
};

LinhaDaSemana linhaComOrdensNaSemana(qelta::db::Connection& c) {
    const QDate hoje = QDate::currentDate();
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday): on a Wednesday 1 - 3 goes back two days, on
    // a Sunday 1 - 7 goes back six, and on a Monday the date stays.
    const QDate segunda = hoje.addDays(1 - hoje.dayOfWeek());
    const qelta::db::Dialect& d = c.dialect();
    // Row 0 is the answer because of the ordering: INDUSTRIALIZADA 0 before 1, then the highest
    // count, then the lowest line id to break ties. MIN picks the order with the lowest id, not
    // the earliest date. The date range is half open, so an order at 00:00 of the next Monday
    // belongs to the next week.
    const qelta::db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT T.ID_LINHA_PRODUCAO, MIN(T.ID_TABELA_PCP) AS ORDEM, COUNT(*) AS ORDENS, "
            "MAX(CASE WHEN L.TIPO_PROCESSO = 'I' THEN 1 ELSE 0 END) AS INDUSTRIALIZADA "
            "FROM QELTA_PCP.TABELA_PCP T "
            "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
            "JOIN QELTA_PCP.USUARIO_LINHA_PRODUCAO U ON U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
            "WHERE U.USUARIO = qelta_user() AND L.ATIVA = 1 AND T.SITUACAO = 'A' "
            "AND T.DATA_PROGRAMACAO >= %1 AND T.DATA_PROGRAMACAO < %2 "
            "GROUP BY T.ID_LINHA_PRODUCAO ORDER BY INDUSTRIALIZADA, ORDENS DESC, T.ID_LINHA_PRODUCAO")
            .arg(d.dateLiteral(QDateTime(segunda, QTime(0, 0))),
                 d.dateLiteral(QDateTime(segunda.addDays(7), QTime(0, 0)))));
    if (rs.empty())
        return {};
    return {rs.value(0, QStringLiteral("ID_LINHA_PRODUCAO")), rs.value(0, QStringLiteral("ORDEM"))};
}

// Shows the line on the board as the user would pick it from the list.
bool escolheLinha(QWidget* board, const QVariant& idLinha) {
    auto* linhas = board ? board->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1")) : nullptr;
    if (!linhas || !idLinha.isValid())
        return false;
    for (int i = 0; i < linhas->count(); ++i)
        if (linhas->itemData(i).toDouble() == idLinha.toDouble()) {
            // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by
            // the user. It is emitted by hand so that handlers tied to a user's pick run as well.
            linhas->setCurrentIndex(i);
            emit linhas->activated(i);
            QApplication::processEvents();
            return true;
        }
    // Reached when the board's list does not offer the line; the selection is then left as it was.
    return false;
}

// The board's tab of scheduled orders (its week planner), when the company also uses generic ones.
void mostraProgramadas(QWidget* board) {
    // Without the board or the tab control nothing happens and nothing is reported: the board
    // simply keeps the page it shows.
    auto* abas = board ? board->findChild<QTabWidget*>(QStringLiteral("PageControl1")) : nullptr;
    if (!abas)
        return;
    for (int i = 0; i < abas->count(); ++i)
        if (abas->tabText(i) == QLatin1String("Programadas") && abas->isTabVisible(i)) {
            abas->setCurrentIndex(i);
            QApplication::processEvents();
        }
}

// Makes the order the board's current one (its list follows the generic grid's current row).
bool escolheOrdem(QWidget* board, const QVariant& idOrdem) {
    auto* grade = board ? board->findChild<QTableView*>(QStringLiteral("cxGrid1")) : nullptr;
    if (!grade || !grade->model() || !idOrdem.isValid())
        return false;
    QAbstractItemModel* m = grade->model();
    // The column is found by its heading, either "O.P." or the field name in any letter case, so
    // its position in the grid does not matter.
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString h = m->headerData(c, Qt::Horizontal).toString();
        if (h != QLatin1String("O.P.") && h.compare(QLatin1String("ID_TABELA_PCP"), Qt::CaseInsensitive) != 0)
            continue;
        // The cells are compared by their displayed text, so thousands dots are taken out first:
        // "12.345" becomes 12345 and matches the id 12345.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, c).data().toString().remove(QLatin1Char('.')).toDouble() == idOrdem.toDouble()) {
                grade->setCurrentIndex(m->index(r, c));
                return true;
            }
    }
    // No row carries the id; the grid's current row has not been touched.
    return false;
}

// Opens the board on the line with orders this week, its week planner showing, and one of those
// orders current. Returns the board (null when it did not open).
QWidget* abreQuadroDaSemana(HostWindow& host) {
    // The board is looked up by its title straight afterwards, so its window has to be visible by
    // the time openBoard returns.
    host.openBoard(false);
    QWidget* board = findTopLevel(QStringLiteral("Programação de Produção"));
    if (!board)
        return nullptr;
    // Without a connection the empty structure makes escolheLinha return false, so the message
    // about no line is printed and the board is still returned.
    const LinhaDaSemana linha =
        host.connection() ? linhaComOrdensNaSemana(*host.connection()) : LinhaDaSemana{};
    if (!escolheLinha(board, linha.idLinha))
        say(QStringLiteral("  (nenhuma linha do usuário tem ordens ativas nesta semana)"));
    mostraProgramadas(board);
    // Comes last because the choice of line decides which orders the board can list. The result is
    // ignored on purpose of the return value: a board without that order current is still usable
    // by the caller.
    escolheOrdem(board, linha.idOrdem);
    return board;
}

// The scripted session: a list of steps, each opening something and naming the picture of it.
// Screens opened by a step stay open for the next ones and are closed at the end.
struct Sessao {
    HostWindow& host;
    QString dir;
    // A QPointer turns null if the board is destroyed meanwhile, so later steps and the closing
    // code can test it instead of holding a dangling pointer.
    QPointer<QWidget> board;
    bool ok = true;

    void foto(QWidget* w, const char* file) {
        // snap stands on the left of && so that it runs even after an earlier failure; once false,
        // ok stays false and decides the exit code.
        ok = snap(w, QDir(dir).filePath(QString::fromLatin1(file))) && ok;
    }
};

struct Passo {
    const char* descricao;
    std::function<void(Sessao&)> roda;
};

// The list is built once, on the first call, and its order matters: the editor step works on the
// board that the step before it left in the session.
const QList<Passo>& passos() {
    static const QList<Passo> lista{
        {"janela do host", [](Sessao& s) { s.foto(&s.host, "01-host.png"); }},
        {"programação de produção numa linha com ordens nesta semana",
         [](Sessao& s) {
             // If the board did not open, foto receives null, records the failure and lets the
             // session go on.
             s.board = abreQuadroDaSemana(s.host);
             s.foto(s.board, "02-programacao-producao.png");
         }},
        {"editor de uma ordem da linha",
         [](Sessao& s) {
             auto* altera = s.board ? s.board->findChild<QToolButton*>(QStringLiteral("B_Altera")) : nullptr;
             // A missing or disabled button is recorded as a picture that could not be taken,
             // instead of clicking in vain.
             if (!altera || !altera->isEnabled()) {
                 s.foto(nullptr, "03-ordem-producao.png");
                 return;
             }
             // The editor is modal: it is photographed and closed from inside its own loop.
             bool aberto = false;
             QTimer::singleShot(300, [&s, &aberto] {
                 if (QWidget* editor = QApplication::activeModalWidget()) {
                     aberto = true;
                     s.foto(editor, "03-ordem-producao.png");
                     editor->close();
                 }
             });
             altera->click();
             if (!aberto)
                 s.foto(nullptr, "03-ordem-producao.png");
         }},
        {"login da estação de etiquetas",
         [](Sessao& s) {
             s.host.openStation(false);
             QWidget* w = findTopLevel(QStringLiteral("Login"));
             // The login is photographed before it is closed, and closed so that it does not stay
             // open during the next step.
             s.foto(w, "04-login-estacao.png");
             if (w)
                 w->close();
         }},
        {"estação logada com o usuário de demonstração e a balança simulada",
         [](Sessao& s) {
             // scriptedStation writes its own picture, so foto is bypassed. The call stands before
             // && s.ok so that it runs even when an earlier step failed.
             s.ok = scriptedStation(s.host, QString(), QDir(s.dir).filePath(QStringLiteral("05-estacao.png"))) && s.ok;
         }},
    };
    return lista;
}

// Returns the process exit code: 0 when all steps succeeded, 1 when at least one failed. A failed
// step does not stop the ones after it.
int scriptedSession(HostWindow& host, const QString& dir) {
    QDir().mkpath(dir);
    say(QStringLiteral("Sessão roteirizada; capturas em %1:").arg(QDir(dir).absolutePath()));
    host.show();
    Sessao s{host, dir, nullptr};
    for (const Passo& p : passos()) {
        say(QStringLiteral("- %1").arg(QString::fromUtf8(p.descricao)));
        p.roda(s);
        QApplication::processEvents();
    }
    // The board is closed and the resulting events are processed before the host shuts down.
    if (s.board)
        s.board->close();
    QApplication::processEvents();
    host.shutdown();
    return s.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Headless means that all three variables are empty. Setting QT_QPA_PLATFORM by hand therefore
    // counts as having a display, even when its value is "offscreen".
    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                          qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    // Must happen before QApplication is constructed, because the constructor picks the platform
    // plugin.
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qelta-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Host de demonstração do módulo de produção."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("data-dir"), QStringLiteral("Pasta do banco SQLite."), QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("pg"), QStringLiteral("Conexão PostgreSQL (libpq)."), QStringLiteral("CONNINFO")});
    parser.addOption(
        {QStringLiteral("user"), QStringLiteral("Usuário da sessão SQLite."), QStringLiteral("NOME")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Idioma: 1, 2 ou 3."), QStringLiteral("N"),
                      QStringLiteral("1")});
    parser.addOption({QStringLiteral("company"), QStringLiteral("Empresa da sessão."), QStringLiteral("N"),
                      QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("library"), QStringLiteral("Caminho de libqeltapcp.so."), QStringLiteral("ARQUIVO")});
    parser.addOption({QStringLiteral("screenshots"),
                      QStringLiteral("Roda uma sessão roteirizada e grava capturas na pasta."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("demo-terminal"),
                      QStringLiteral("Faz desta máquina um terminal da planta de demonstração, com balança "
                                     "simulada e impressora que guarda as etiquetas na pasta."),
                      QStringLiteral("DIR")});
    // process() ends the program by itself on --help or on an unknown option, so the code below
    // sees only accepted arguments.
    parser.process(app);

    HostWindow::Options options;
    options.location = qelta::db::resolveLocation(parser.value(QStringLiteral("data-dir")),
                                                  parser.value(QStringLiteral("pg")));
    options.user = parser.value(QStringLiteral("user"));
    options.language = parser.value(QStringLiteral("language")).toInt();
    options.company = parser.value(QStringLiteral("company")).toInt();
    options.libraryPath = parser.value(QStringLiteral("library"));
    // The default is relative to the executable, not to the working directory: a program in "bin"
    // looks in the sibling folder "lib".
    if (options.libraryPath.isEmpty())
        options.libraryPath =
            QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("../lib/libqeltapcp.so"));

    HostWindow host(options);
    QString error;
    // The error always goes to stderr; the message box appears only with a display, since without
    // one nobody could close it and the process would hang.
    if (!host.start(error)) {
        std::fprintf(stderr, "qelta-host: %s\n", error.toUtf8().constData());
        if (!headless)
            QMessageBox::critical(nullptr, QStringLiteral("Qelta"), error);
        return 1;
    }
    say(QStringLiteral("Banco: %1").arg(options.location.describe()));
    // An explicit folder starts the scripted session even with a display. The default folder,
    // relative to the working directory, applies only when headless.
    QString shots = parser.value(QStringLiteral("screenshots"));
    if (shots.isEmpty() && headless)
        shots = QStringLiteral("build/screenshots");
    if (!shots.isEmpty())
        return scriptedSession(host, shots);
    // The demo terminal: this machine weighs on a simulated scale and prints into a folder.
    std::unique_ptr<demo::TerminalDemo> terminal;
    // The scripted session has already returned above, so this option has effect only in
    // interactive use. A terminal that cannot be prepared is reported and the host starts anyway.
    if (parser.isSet(QStringLiteral("demo-terminal")) && host.connection()) {
        terminal = std::make_unique<demo::TerminalDemo>(*host.connection());
        const QString pasta = parser.value(QStringLiteral("demo-terminal"));
        const QString nome = qelta::settings::terminalName();
        if (terminal->inicia(nome, pasta, error))
            say(QStringLiteral("Terminal de demonstração %1: digite o produto %2 na estação e pressione F5; "
                               "etiquetas em %3")
                    .arg(nome, terminal->item().produto, QDir(pasta).absolutePath()));
        else
            say(QStringLiteral("Terminal de demonstração não preparado: %1").arg(error));
    }
    host.show();
    // With a display the product starts as the scripted session does: on the week's board.
    abreQuadroDaSemana(host);
    const int rc = app.exec();
    // The terminal was built on the host's connection, so it must be destroyed before shutdown().
    terminal.reset();
    host.shutdown();
    return rc;
}
