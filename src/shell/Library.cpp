/*
 * Keeps the objects the library shares with its host application and the entry points for
 * attaching a database connection, opening two screens and shutting down. DBSync and both screen
 * openers run LibInit first, so whichever comes first creates the shared objects. DBSync puts the
 * host's connection into the data module's database and then reads the session parameters through
 * it. The openers hand their form to ExibeFormulario, which takes over its lifetime. LibExit
 * undoes all of this, and a later LibInit can build it again.
 */
#include "shell/Library.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/text/Format.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "qelta/host_handle.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "shell/CommonRoutines.h"
#include "shell/DataModuleLibrary.h"
#include "shell/Erro.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"

#include <QLocale>
#include <QWidget>

namespace qelta::shell {

framework::TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_Erro* F_Erro = nullptr;
TDataModule_Library* DataModule_Library = nullptr;
QPointer<scheduling::TF_ProgramacaoOrdemProducao> F_ProgramacaoOrdemProducao;
QPointer<station::TF_ImpressaoEtiquetasLogin> F_ImpressaoEtiquetasLogin;

namespace {

// The function-local static is built on first use, and the reference lets setLocalClock replace
// it.
std::function<QDateTime()>& localClock() {
    static std::function<QDateTime()> clock = [] { return db::naiveNow(); };
    return clock;
}

constexpr qint64 kMaxClockDifference = 3 * 60 * 60; // 0.125 day

} // namespace

// LibInit creates the data module last, so a non-null pointer here means the other two objects
// were created as well.
bool LibInitialized() { return DataModule_Library != nullptr; }

void LibInit() {
    if (LibInitialized())
        return;
    F_PesquisaGlobal5 = new framework::TF_PesquisaGlobal5();
    F_Erro = new TF_Erro();
    DataModule_Library = new TDataModule_Library();
}

// The rows are read before they are deleted, so a second call in the same session finds nothing
// unless new rows were written.
QStringList LeParametrosSessao() {
    db::Connection& c = Data_Base();
    const db::ResultSet rows = c.execute(QStringLiteral(
        "SELECT NAME, C_VALUE, N_VALUE FROM QELTA.QELTA_SESSION "
        "WHERE ID_SESSAO = qelta_session_id() AND NAME LIKE '*BDE*%' ORDER BY N_VALUE"));
    QStringList lines;
    for (const auto& row : rows.rows) {
        QString name = row[0].toString();
        // A row named "*BDE*LANGUAGE" with the value "2" becomes "LANGUAGE=2", the form DBSync
        // looks up.
        name.remove(QStringLiteral("*BDE*"));
        lines << name + QLatin1Char('=') + db::valueText(row[1]);
    }
    c.execute(QStringLiteral("DELETE FROM QELTA.QELTA_SESSION WHERE ID_SESSAO = qelta_session_id() AND NAME LIKE '*BDE*%'"));
    return lines;
}

void DBSync(void* hostHandle) {
    LibInit();
    // F_Erro is tested when an exception arrives, because LibExit may have cleared it by then.
    ui::setUnhandledHandler([](std::exception_ptr e) {
        if (F_Erro)
            F_Erro->Translate(e);
    });
    db::Database& database = DataModule_Library->Database1;
    database.close(); // data sets on it close first
    // The old connection is already closed here, so a null handle leaves Database1 closed.
    if (!hostHandle)
        throw db::DbError(QStringLiteral("DBSync: no database handle given"));
    database.adopt(db::Connection::adopt(*static_cast<const QeltaHostHandle*>(hostHandle)));
    database.params = LeParametrosSessao();
    bool ok = false;
    // A missing or non-numeric value leaves ok false and selects language 1.
    const int language = database.param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    DataModule_Library->siLangDispatcher_Main.setActive(ok ? language : 1);
}

QStringList ParametrosConexao() { return DataModule_Library ? DataModule_Library->Database1.params : QStringList(); }

bool RelogioDivergente(const QDateTime& server, const QDateTime& local) {
    const qint64 diff = db::secondsBetween(server, local);
    // The limit is 10800 seconds in either direction; a difference of exactly 10800 still passes.
    return diff > kMaxClockDifference || diff < -kMaxClockDifference;
}

void setLocalClock(std::function<QDateTime()> clock) {
    localClock() = clock ? std::move(clock) : [] { return db::naiveNow(); };
}

// Takes ownership of the form: a modeless one deletes itself when closed, a modal one is deleted
// before the return. When the clocks diverge, the modal form is not run and the warning takes its
// place.
void ExibeFormulario(QWidget* form, bool modal) {
    const QDateTime server = DataHoraServidor();
    const QDateTime local = localClock()();
    if (!modal) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return;
    }
    if (RelogioDivergente(server, local))
        ui::warning(QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
    else
        ui::messages().execModal(*form);
    delete form;
}

void Ex_F_ProgramacaoOrdemProducao(bool modal) {
    LibInit();
    auto* form = new scheduling::TF_ProgramacaoOrdemProducao();
    // The QPointer becomes null when the form is deleted, so LibExit can delete through it whether
    // or not the screen is still open.
    F_ProgramacaoOrdemProducao = form;
    ExibeFormulario(form, modal);
}

void Ex_F_ImpressaoEtiquetasLogin(bool modal) {
    LibInit();
    auto* form = new station::TF_ImpressaoEtiquetasLogin();
    F_ImpressaoEtiquetasLogin = form;
    ExibeFormulario(form, modal);
}

void LibExit() {
    // Screens still open would outlive the library's code once the host unloads it.
    delete F_ProgramacaoOrdemProducao.data();
    delete F_ImpressaoEtiquetasLogin.data();
    // The handler goes before F_Erro, which it uses.
    ui::setUnhandledHandler({});
    // The global is cleared before the delete, so code running during destruction sees null rather
    // than a half-destroyed object.
    auto* search = F_PesquisaGlobal5;
    F_PesquisaGlobal5 = nullptr;
    delete search;
    auto* erro = F_Erro;
    F_Erro = nullptr;
    delete erro;
    auto* dm = DataModule_Library;
    DataModule_Library = nullptr;
    delete dm;
}

} // namespace qelta::shell
