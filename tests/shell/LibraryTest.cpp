/*
 * Drives the library through the calls a host makes: DBSync with a connection handle, the
 * functions that open screens, and LibExit. The host leaves its parameters as rows in
 * QELTA_SESSION; DBSync takes them over, deletes them and sets the language from them. Several
 * tests therefore write session rows first and synchronise afterwards. Others cover the clock
 * check before modal screens, the library's own login compared with an adopted connection, and the
 * optional translation file. The last test loads the built library with dlopen and repeats the
 * host's sequence through its exported symbols.
 */
#include "ShellFixture.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/ui/MessageService.h"
#include "qelta/host_handle.h"
#include "shell/CommonRoutines.h"
#include "shell/DataModuleLibrary.h"
#include "shell/Library.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <dlfcn.h>

using namespace qelta;

class LibraryTest : public test::ShellTest {
protected:
    // Runs before SetUp, which reads this flag. Without the automatic DBSync each test can place
    // its session rows first and call it when ready.
    LibraryTest() { syncOnSetUp = false; }
    void TearDown() override {
        // An empty function removes the clock a test installed, so that it does not carry over
        // into the next one.
        shell::setLocalClock({});
        ShellTest::TearDown();
    }

    // The third argument goes to N_VALUE, which decides the order in which DBSync reads the rows.
    void session(const QString& name, const QVariant& value, double order) {
        conn().execute("INSERT INTO QELTA.QELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :v, :o)",
                       {{"n", name}, {"v", value}, {"o", order}});
    }
    int language() const { return shell::DataModule_Library->siLangDispatcher_Main.active(); }
};
QELTA_BOTH_BACKENDS(LibraryTest);

// Terminals share one database: the host's parameters, key lists and accounting
// inconsistencies of one session are never read or deleted by another.
TEST_P(LibraryTest, SessionRowsBelongToTheSessionThatWroteThem) {
    // A second connection to the same database plays the other terminal, with its own session id.
    auto other = db().openAnother();
    auto write = [](db::Connection& c, const QString& language, const QString& erro) {
        c.execute("INSERT INTO QELTA.QELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*LANGUAGE', :v, 1)",
                  {{"v", language}});
        c.execute("INSERT INTO QELTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (7, :v)", {{"v", language.toInt()}});
        c.execute("INSERT INTO QELTA_FIS.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, ESPECIE, DESCRICAO_ERRO) "
                  "VALUES (1, 'NF', :e)",
                  {{"e", erro}});
    };
    // Both sessions use the same parameter name and the same key 7, so only the session id can
    // keep their rows apart.
    write(conn(), "2", "deste terminal");
    write(*other, "3", "do outro terminal");

    shell::DBSync(&handle);
    EXPECT_EQ(language(), 2);
    EXPECT_EQ(shell::ParametrosConexao(), QStringList{"LANGUAGE=2"});
    shell::LimpaClausulaIn(7);
    // Moves this session's pending inconsistencies into the final table; the other session's row
    // must remain pending for its own call further down.
    server::call(conn(), "QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA");
    const db::ResultSet mine = conn().execute(
        "SELECT DESCRICAO_ERRO FROM QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE ID_SESSAO = qelta_session_id()");
    ASSERT_EQ(mine.rows.size(), 1);
    EXPECT_EQ(mine.scalar().toString(), "deste terminal");

    // The other terminal still finds all of its own rows.
    auto count = [&](const char* sql) { return other->execute(sql).scalar().toInt(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA.QELTA_SESSION WHERE ID_SESSAO = qelta_session_id() AND C_VALUE = '3'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND NUMERO = 3"), 1);
    server::call(*other, "QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA");
    const db::ResultSet theirs = other->execute(
        "SELECT DESCRICAO_ERRO FROM QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE ID_SESSAO = qelta_session_id()");
    ASSERT_EQ(theirs.rows.size(), 1);
    EXPECT_EQ(theirs.scalar().toString(), "do outro terminal");
    // Both sessions' rows exist side by side; nothing of this session is left pending.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN").scalar().toInt(), 1);
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_FIS.INCONSISTENCIA_PENDENTE").scalar().toInt(), 0);
}

// The rows are inserted out of order and come back sorted by N_VALUE: 1, 2, 3, 5. Every "*BDE*" is
// removed from the name, so the doubled prefix gives plain "DOBRADO", and a null value leaves
// nothing after the equals sign. A name without the prefix is neither adopted nor deleted.
TEST_P(LibraryTest, DBSyncAdoptsTheSessionRowsInOrderAndDeletesThem) {
    session("*BDE*USER NAME", "abc", 3);
    session("*BDE*LANGUAGE", "2", 1);
    session("*BDE**BDE*DOBRADO", QVariant(), 2);
    session("*BDE*LANGUAGE", "3", 5);
    session("OUTRA CHAVE", "fica", 4);
    shell::DBSync(&handle);
    EXPECT_EQ(shell::ParametrosConexao(), (QStringList{"LANGUAGE=2", "DOBRADO=", "USER NAME=abc", "LANGUAGE=3"}));
    EXPECT_EQ(language(), 2); // the first LANGUAGE line wins
    const db::ResultSet left = conn().execute("SELECT NAME FROM QELTA.QELTA_SESSION");
    ASSERT_EQ(left.rows.size(), 1);
    EXPECT_EQ(left.scalar().toString(), "OUTRA CHAVE");

    // A second DBSync without new rows empties the list and falls back to Portuguese.
    shell::DBSync(&handle);
    EXPECT_TRUE(shell::ParametrosConexao().isEmpty());
    EXPECT_EQ(language(), 1);
    // The library works on the host's session.
    EXPECT_TRUE(shell::DataHoraServidor().isValid());
}

TEST_P(LibraryTest, LanguageFallsBackToPortuguese) {
    // Only values that name a known language are accepted; text, an empty string, 9 and null give
    // 1. As "abc" comes right after 2, it also shows that the previous language is not kept.
    const std::pair<QVariant, int> cases[] = {{"3", 3}, {"2", 2}, {"abc", 1}, {"", 1}, {"9", 1}, {QVariant(), 1}};
    for (const auto& [value, expected] : cases) {
        session("*BDE*LANGUAGE", value, 1);
        // Deletes the row it reads, so each round starts with a single LANGUAGE line.
        shell::DBSync(&handle);
        EXPECT_EQ(language(), expected) << value.toString().toStdString();
    }
    // Here there are parameters, but no LANGUAGE line among them.
    session("*BDE*DEFAULT COMPANY", "1", 1);
    shell::DBSync(&handle);
    EXPECT_EQ(language(), 1);
}

TEST_P(LibraryTest, DBSyncFailureStopsBeforeTheLanguage) {
    session("*BDE*LANGUAGE", "3", 1);
    shell::DBSync(&handle);
    ASSERT_EQ(language(), 3);
    // Makes reading the parameters fail. The language must stay at 3, whereas a successful DBSync
    // that found no rows would have put it back to 1.
    conn().execute("DROP TABLE QELTA.QELTA_SESSION");
    EXPECT_THROW(shell::DBSync(&handle), db::DbError);
    EXPECT_EQ(language(), 3);
}

// The limit is 10800 seconds in either direction and still counts as acceptable; one second more,
// 10801 or -10801, is divergent.
TEST(ClockCheck, ThreeHoursApartIsTheLimit) {
    const QDateTime server = db::naive(QDate(2026, 6, 1), QTime(12, 0));
    const std::pair<qint64, bool> cases[] = {{0, false},      {10800, false}, {-10800, false},
                                             {10801, true},   {-10801, true}, {86400, true}};
    for (const auto& [offset, divergent] : cases)
        EXPECT_EQ(shell::RelogioDivergente(server, server.addSecs(offset)), divergent) << offset;
}

TEST_P(LibraryTest, ModalScreensCheckTheClockAndModelessOnesDoNot) {
    shell::DBSync(&handle);
    const QString warning = QString::fromUtf8("Data/hora do servidor é muito diferente do computador local.");
    // The local clock reads exactly 0.125 day behind the server: still shown.
    shell::setLocalClock([] { return shell::DataHoraServidor().addSecs(-10800); });
    // True asks for a modal screen, so the clocks are compared first. Modal windows and message
    // boxes are recorded in separate lists, which lets the test tell a shown screen from a
    // warning.
    shell::Ex_F_ProgramacaoOrdemProducao(true);
    EXPECT_EQ(messages.modalWindows, QStringList{QString::fromUtf8("Programação de Produção")});
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(shell::F_ProgramacaoOrdemProducao.isNull()); // destroyed after showing

    // Well over three hours ahead: warning, no screen.
    shell::setLocalClock([] { return shell::DataHoraServidor().addSecs(10800 + 60); });
    // The local clock is 10860 seconds ahead, past the limit of 10800. The warning appears and the
    // count of modal windows stays at the 1 left by the first screen.
    shell::Ex_F_ImpressaoEtiquetasLogin(true);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, warning);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Warning);
    EXPECT_EQ(messages.modalWindows.size(), 1);
    EXPECT_TRUE(shell::F_ImpressaoEtiquetasLogin.isNull());

    // Modeless: shown at once whatever the clocks say, freed when closed.
    shell::Ex_F_ImpressaoEtiquetasLogin(false);
    EXPECT_EQ(messages.shown.size(), 1);
    ASSERT_FALSE(shell::F_ImpressaoEtiquetasLogin.isNull());
    EXPECT_TRUE(shell::F_ImpressaoEtiquetasLogin->isVisible());
    EXPECT_EQ(shell::F_ImpressaoEtiquetasLogin->windowTitle(), "Login");
    shell::F_ImpressaoEtiquetasLogin->close();
    // Closing a modeless screen only schedules its deletion. No event loop runs here, so the
    // deferred delete has to be delivered by hand before the pointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shell::F_ImpressaoEtiquetasLogin.isNull());
}

TEST_P(LibraryTest, LibExitLeavesTheHostsConnectionOpen) {
    shell::DBSync(&handle);
    shell::Ex_F_ProgramacaoOrdemProducao(false);
    // The screens read dates and numbers as in Brazil; the host's own locale stays its own.
    ASSERT_FALSE(shell::F_ProgramacaoOrdemProducao.isNull());
    EXPECT_EQ(shell::F_ProgramacaoOrdemProducao->locale().name(), "pt_BR");
    // The default locale belongs to the whole process and so to the host, which is why pt_BR is
    // set on the screen and not globally.
    EXPECT_EQ(QLocale().name(), QLocale::system().name());
    shell::LibExit();
    EXPECT_EQ(shell::DataModule_Library, nullptr);
    EXPECT_EQ(shell::F_Erro, nullptr);
    EXPECT_EQ(shell::F_PesquisaGlobal5, nullptr);
    EXPECT_TRUE(shell::F_ProgramacaoOrdemProducao.isNull());
    // A COUNT query returns one row whatever the table holds; the check is that the host's
    // connection still answers after LibExit.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA").rows.size(), 1);
    // The fixture still regards the library as started and will call LibExit again, so it needs
    // something to shut down.
    shell::LibInit(); // for TearDown
}

// Connecting with its own parameters runs a login that sets the company: "2" gives 2 and the
// non-numeric "x" gives 1. Adopting the host's connection skips that login, so the company stays
// unset even though the host passed DEFAULT COMPANY=2.
TEST_P(LibraryTest, OwnLoginRunsAfterConnectAndAdoptionDoesNot) {
    const QString driver = db().backend() == db::Backend::Sqlite ? "SQLITE" : "POSTGRESQL";
    for (const auto& [company, expected] : {std::pair<QString, double>{"2", 2}, {"x", 1}}) {
        auto& database = shell::DataModule_Library->Database1;
        // Closed before the parameters change, so that the next Data_Base() connects with the new
        // ones.
        database.close();
        database.params = QStringList{"DRIVER=" + driver, "DATABASE=" + db().connectInfo(), "DEFAULT COMPANY=" + company};
        EXPECT_EQ(server::call(shell::Data_Base(), "QELTA.PKG_QELTA.GET_EMPRESA").toDouble(), expected);
        // A different native handle proves that the library opened a connection of its own.
        EXPECT_NE(shell::Data_Base().nativeHandle(), conn().nativeHandle());
    }
    session("*BDE*DEFAULT COMPANY", "2", 1);
    shell::DBSync(&handle);
    EXPECT_EQ(shell::Data_Base().nativeHandle(), conn().nativeHandle());
    EXPECT_FALSE(server::call(shell::Data_Base(), "QELTA.PKG_QELTA.GET_EMPRESA").isValid());
}

TEST(ComponentTexts, TranslationFileBesideTheHostIsOptional) {
    const QString file = QCoreApplication::applicationDirPath() + "/traducaodevexpress.ini";
    // Removes any leftover file, as the first half of the test depends on its absence. The texts
    // are loaded during LibInit, so the library is shut down and started again once the file
    // exists.
    QFile::remove(file);
    shell::LibInit();
    EXPECT_FALSE(shell::DataModule_Library->cxLocalizer.active());
    shell::LibExit();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[PTB]\nMenuAgrupar=Agrupar por\n[ESP]\nMenuAgrupar=Agrupar según\n");
    }
    shell::LibInit();
    const shell::ComponentTranslator& texts = shell::DataModule_Library->cxLocalizer;
    EXPECT_TRUE(texts.active());
    EXPECT_EQ(texts.language(), "ESP"); // the second entry, in the order of the file
    EXPECT_EQ(texts.text("MenuAgrupar", "Group"), QString::fromUtf8("Agrupar según"));
    // A key that the file lacks gives back the caller's default text.
    EXPECT_EQ(texts.text("Outro", "padrão"), QString::fromUtf8("padrão"));
    shell::LibExit();
    QFile::remove(file);
}

// The shipped library exports its four entry points and nothing else.
TEST(Exports, OnlyTheFourEntryPointsAreVisible) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are reached through
    // this handle with dlsym.
    void* lib = dlopen(QELTA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DBSync", "Ex_F_ProgramacaoOrdemProducao", "Ex_F_ImpressaoEtiquetasLogin", "LibExit"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // These are the mangled C++ names of LibInit and F_Erro, internal symbols that must not be
    // visible from outside.
    for (const char* name : {"_ZN5qelta5shell7LibInitEv", "_ZN5qelta5shell6F_ErroE"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;

    test::TestDb plant(db::Backend::Sqlite);
    plant.conn().execute("INSERT INTO QELTA.QELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*LANGUAGE', '3', 1)");
    // The handle stores a pointer into this byte array, so the array has to outlive every use of
    // the handle.
    const QByteArray info = plant.connectInfo().toUtf8();
    QeltaHostHandle h{sizeof(QeltaHostHandle), QELTA_DB_SQLITE, plant.conn().nativeHandle(), info.constData()};
    const QString hostUser = plant.conn().execute("SELECT qelta_user()").scalar().toString();
    reinterpret_cast<QeltaDBSyncFn>(dlsym(lib, "DBSync"))(nullptr, &h, nullptr);
    EXPECT_EQ(plant.conn().execute("SELECT COUNT(*) FROM QELTA.QELTA_SESSION").scalar().toInt(), 0);
    // The library's own SQL functions now answer on the handle, with the host's session user.
    EXPECT_FALSE(hostUser.isEmpty());
    EXPECT_EQ(plant.conn().execute("SELECT qelta_user()").scalar().toString(), hostUser);
    // False opens the screen modeless, so the call returns and the window can be looked for.
    reinterpret_cast<QeltaShowScreenFn>(dlsym(lib, "Ex_F_ProgramacaoOrdemProducao"))(nullptr, false);
    bool shown = false;
    // The loaded library does not export its screen pointers, so the window is found by its title
    // among the application's top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || (w->isVisible() && w->windowTitle() == QString::fromUtf8("Programação de Produção"));
    EXPECT_TRUE(shown);
    reinterpret_cast<QeltaLibExitFn>(dlsym(lib, "LibExit"))();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->windowTitle(), QString::fromUtf8("Programação de Produção"));
    // The host's connection must still work after the library has shut down.
    EXPECT_EQ(plant.conn().execute("SELECT 1").scalar().toInt(), 1);
    dlclose(lib);
}
