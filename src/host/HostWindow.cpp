/*
 * Builds the main window and ties together the database session and the loaded library. The
 * constructor only lays out widgets; start opens the database, loads the library, fills the handle
 * that describes the connection and synchronises. A language change repeats the synchronisation,
 * and shutdown releases the library before the connection it was given.
 */
#include "host/HostWindow.h"

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace qelta;

HostWindow::HostWindow(Options options) : m_options(std::move(options)) {
    setWindowTitle(QStringLiteral("Qelta ERP — Produção"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("<h2>Módulo de Produção</h2>"
                                            "<p>Programação de ordens de produção e estação de etiquetas.</p>"),
                             central);
    layout->addWidget(title);

    auto* screens = new QGroupBox(QStringLiteral("Telas"), central);
    auto* grid = new QGridLayout(screens);
    // Adds one row with a modeless and a modal button for the same screen. Each click handler
    // copies `open`, because the parameter is gone by the time a button is pressed.
    auto add = [&](int row, const QString& caption, std::function<void(bool)> open) {
        auto* label = new QLabel(caption, screens);
        auto* modeless = new QPushButton(QStringLiteral("Abrir"), screens);
        auto* modal = new QPushButton(QStringLiteral("Abrir (modal)"), screens);
        connect(modeless, &QPushButton::clicked, this, [open] { open(false); });
        connect(modal, &QPushButton::clicked, this, [open] { open(true); });
        grid->addWidget(label, row, 0);
        grid->addWidget(modeless, row, 1);
        grid->addWidget(modal, row, 2);
    };
    add(0, QStringLiteral("Programação de Produção"), [this](bool m) { openBoard(m); });
    add(1, QStringLiteral("Estação de Etiquetas"), [this](bool m) { openStation(m); });
    layout->addWidget(screens);

    auto* session = new QGroupBox(QStringLiteral("Sessão"), central);
    auto* form = new QGridLayout(session);
    auto* language = new QComboBox(session);
    language->addItems({QStringLiteral("1 - Português"), QStringLiteral("2 - Español"), QStringLiteral("3 - English")});
    // Languages count from 1 and combo indexes from 0: language 3 selects index 2, and a setting
    // of 5 is clamped to 3 and shows the same entry. The signal is connected afterwards, so this
    // initial selection triggers no synchronisation.
    language->setCurrentIndex(std::clamp(m_options.language, 1, 3) - 1);
    connect(language, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_options.language = i + 1;
        // Before the library is loaded the choice is just kept in the options; start passes it on.
        if (m_library.loaded())
            syncLibrary();
    });
    form->addWidget(new QLabel(QStringLiteral("Idioma:"), session), 0, 0);
    form->addWidget(language, 0, 1);
    layout->addWidget(session);
    layout->addStretch();
    setCentralWidget(central);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status);
    resize(640, 360);
}

HostWindow::~HostWindow() { shutdown(); }

bool HostWindow::start(QString& error) {
    try {
        // The schema is brought up to date before the demo data is loaded into it. A DbError from
        // any of the three steps ends the start before the library is touched.
        m_connection = db::open(m_options.location, m_options.user);
        db::Schema::upgrade(*m_connection);
        // A new plant shows its demo orders in the current week.
        db::Schema::loadDemo(*m_connection, QDate::currentDate());
    } catch (const db::DbError& e) {
        error = QStringLiteral("Não foi possível abrir o banco (%1): %2").arg(m_options.location.describe(), e.serverMessage());
        return false;
    }
    if (!m_library.load(m_options.libraryPath, error))
        return false;
    // The handle stores a bare pointer into these bytes, so they live in a member and must not
    // change while the library may read the handle.
    m_connectInfo = m_options.location.where.toUtf8();
    m_handle.struct_size = sizeof(QeltaHostHandle);
    m_handle.kind = m_options.location.backend == db::Backend::Sqlite ? QELTA_DB_SQLITE : QELTA_DB_POSTGRESQL;
    m_handle.native = m_connection->nativeHandle();
    m_handle.connect = m_connectInfo.constData();
    syncLibrary();
    m_status->setText(m_options.location.describe());
    return true;
}

void HostWindow::writeSessionRows() {
    const QString user =
        m_connection->execute(QStringLiteral("SELECT qelta_user() AS USUARIO")).scalar().toString();
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("LANGUAGE"), QString::number(m_options.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(m_options.company)},
        {QStringLiteral("SERVER NAME"), m_options.location.describe()},
        {QStringLiteral("USER NAME"), user},
    };
    // N_VALUE numbers the rows 1 to 4 in list order, and each name gets its prefix, as in
    // "*BDE*LANGUAGE".
    int order = 1;
    for (const auto& [key, value] : rows)
        m_connection->execute(
            QStringLiteral("INSERT INTO QELTA.QELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :v, :o)"),
            {{QStringLiteral("n"), QStringLiteral("*BDE*") + key}, {QStringLiteral("v"), value}, {QStringLiteral("o"), order++}});
}

void HostWindow::syncLibrary() {
    // The rows go in first, so that they are in the session when DBSync is called.
    writeSessionRows();
    m_library.DBSync(nullptr, &m_handle, nullptr);
}

// Both screens need a successful start: the entry pointers are null until the library is loaded.
void HostWindow::openBoard(bool modal) { m_library.Ex_F_ProgramacaoOrdemProducao(nullptr, modal); }
void HostWindow::openStation(bool modal) { m_library.Ex_F_ImpressaoEtiquetasLogin(nullptr, modal); }

void HostWindow::shutdown() {
    // LibExit runs here while the connection behind the native handle is still open. Calling
    // shutdown again does nothing, which lets the destructor repeat it.
    m_library.unload();
    m_connection.reset();
}
