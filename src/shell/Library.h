#pragma once

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

namespace qelta::framework {
class TF_PesquisaGlobal5;
}
namespace qelta::scheduling {
class TF_ProgramacaoOrdemProducao;
}
namespace qelta::station {
class TF_ImpressaoEtiquetasLogin;
}

namespace qelta::shell {

class TF_Erro;
class TDataModule_Library;

// Shared objects, created at load in this order and freed by LibExit in the same order.
extern framework::TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern TF_Erro* F_Erro;
extern TDataModule_Library* DataModule_Library;
// The screens, reachable by the other screens while they are open.
extern QPointer<scheduling::TF_ProgramacaoOrdemProducao> F_ProgramacaoOrdemProducao;
extern QPointer<station::TF_ImpressaoEtiquetasLogin> F_ImpressaoEtiquetasLogin;

// Creates the shared objects (once; needs the host's QApplication).
void LibInit();
bool LibInitialized();

// hostHandle points to a QeltaHostHandle.
void DBSync(void* hostHandle);
void Ex_F_ProgramacaoOrdemProducao(bool modal);
void Ex_F_ImpressaoEtiquetasLogin(bool modal);
void LibExit();

// The host's parameter lines from QELTA.QELTA_SESSION (the rows are deleted).
QStringList LeParametrosSessao();
void ExibeFormulario(QWidget* form, bool modal);

// True when the two clocks are more than 0.125 day (three hours) apart.
bool RelogioDivergente(const QDateTime& server, const QDateTime& local);
// The local clock read by ExibeFormulario (replaceable for tests).
void setLocalClock(std::function<QDateTime()> clock);

// The parameter list the library holds for the host ("KEY=value" lines).
QStringList ParametrosConexao();

} // namespace qelta::shell
