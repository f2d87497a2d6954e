// qelta-host: the stand-in ERP host. Opens the plant database, loads the production library
// and offers its screens. Without a display (or with --screenshots) it runs a short scripted
// session and saves what it opened as PNG files.

#include "host/HostWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace {

void say(const QString& text) { std::fprintf(stdout, "%s\n", text.toUtf8().constData()); }

QWidget* findTopLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

bool snap(QWidget* w, const QString& file) {
    if (!w)
        return false;
    QApplication::processEvents();
    const bool ok = w->grab().save(file, "PNG");
    say(ok ? QStringLiteral("  %1").arg(file) : QStringLiteral("  (falhou) %1").arg(file));
    return ok;
}

// Opens each screen modelessly, photographs it and closes it.
int scriptedSession(HostWindow& host, const QString& dir) {
    QDir().mkpath(dir);
    say(QStringLiteral("Sessão roteirizada; capturas em %1:").arg(QDir(dir).absolutePath()));
    host.show();
    bool ok = snap(&host, QDir(dir).filePath(QStringLiteral("01-host.png")));
    struct Screen {
        const char* file;
        const char* title;
        void (HostWindow::*open)(bool);
    };
    const Screen screens[] = {{"02-programacao-producao.png", "Programação de Produção", &HostWindow::openBoard},
                              {"03-login-estacao.png", "Login", &HostWindow::openStation}};
    for (const Screen& s : screens) {
        (host.*s.open)(false);
        QWidget* w = findTopLevel(QString::fromUtf8(s.title));
        ok = snap(w, QDir(dir).filePath(QString::fromLatin1(s.file))) && ok;
        if (w)
            w->close();
        QApplication::processEvents();
    }
    host.shutdown();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                          qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qelta-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Host de demonstração do módulo de produção."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data-dir"), QStringLiteral("Pasta do banco SQLite."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("pg"), QStringLiteral("Conexão PostgreSQL (libpq)."), QStringLiteral("CONNINFO")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Usuário da sessão SQLite."), QStringLiteral("NOME")});
    parser.addOption({QStringLiteral("language"), QStringLiteral("Idioma: 1, 2 ou 3."), QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("company"), QStringLiteral("Empresa da sessão."), QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("library"), QStringLiteral("Caminho de libqeltapcp.so."), QStringLiteral("ARQUIVO")});
    parser.addOption({QStringLiteral("screenshots"),
                      QStringLiteral("Roda uma sessão roteirizada e grava capturas na pasta."), QStringLiteral("DIR")});
    parser.process(app);

    HostWindow::Options options;
    options.location = qelta::db::resolveLocation(parser.value(QStringLiteral("data-dir")), parser.value(QStringLiteral("pg")));
    options.user = parser.value(QStringLiteral("user"));
    options.language = parser.value(QStringLiteral("language")).toInt();
    options.company = parser.value(QStringLiteral("company")).toInt();
    options.libraryPath = parser.value(QStringLiteral("library"));
    if (options.libraryPath.isEmpty())
        options.libraryPath = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("../lib/libqeltapcp.so"));

    HostWindow host(options);
    QString error;
    if (!host.start(error)) {
        std::fprintf(stderr, "qelta-host: %s\n", error.toUtf8().constData());
        if (!headless)
            QMessageBox::critical(nullptr, QStringLiteral("Qelta"), error);
        return 1;
    }
    say(QStringLiteral("Banco: %1").arg(options.location.describe()));
    QString shots = parser.value(QStringLiteral("screenshots"));
    if (shots.isEmpty() && headless)
        shots = QStringLiteral("build/screenshots");
    if (!shots.isEmpty())
        return scriptedSession(host, shots);
    host.show();
    const int rc = app.exec();
    host.shutdown();
    return rc;
}
