#pragma once

#include "labels/Etiqueta.h"
#include "platform/db/Connection.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace qelta::labels {

// How the generator's worker opens its own session to the caller's database. Taken from the
// caller's session on the caller's thread; the worker never touches the caller's session.
struct SessaoBanco {
    db::Backend backend = db::Backend::Sqlite;
    QString connectInfo; // SQLite data folder or libpq connection string
    QString usuario;     // SQLite session user
    QVariant empresaConectada;

    static SessaoBanco de(db::Connection& c);
    std::unique_ptr<db::Connection> abre() const;
};

class GuardaEtiqueta;

// A box number: the sequence value in the company's picture and, when the company prints its
// factory, the line's factory code as three digits. Empty when that code is not a number.
QString formataNumeroCaixa(const QString& formato, double sequencia, bool imprimeEmpresa,
                           const QString& codigoFabrica);

// The box-label generator: records each box of a label job and prints its labels on a worker
// thread of its own, one run at a time in the process (the print lock). The caller keeps the
// returned handle as long as it wants to cancel the run or read its result; the worker keeps
// its own reference and lets go when the run ends. The caller's thread must run its event loop:
// messages and station updates are handed to it while the worker waits.
//
// A box is written whole or not at all: the box row, its internal labels, its pre-label link,
// its slaughter lots and its shelf place are one transaction, committed before the label is
// sent. A label that then fails to print undoes its box (deleted with the reason, committed).
class TGeraEtiquetaTesteira : public std::enable_shared_from_this<TGeraEtiquetaTesteira> {
public:
    // Starts the run. `listener` is called on this (the caller's) thread and must live until
    // the run has ended.
    static std::shared_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta& etiqueta,
                                                           const SessaoBanco& sessao,
                                                           EtiquetaListener* listener,
                                                           bool etqInterna = false);
    // The same, the run keeping the listener alive until its last call: a caller may go away
    // while its run goes on (the listener then has to stop reaching the caller).
    static std::shared_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta& etiqueta,
                                                           const SessaoBanco& sessao,
                                                           std::shared_ptr<EtiquetaListener> listener,
                                                           bool etqInterna = false);
    // Runs a job to its end on the current thread, the listener called directly (programs
    // without a user interface).
    static std::shared_ptr<TGeraEtiquetaTesteira>
    ExecutaAqui(const TEtiqueta& etiqueta, const SessaoBanco& sessao, EtiquetaListener* listener);
    ~TGeraEtiquetaTesteira();

    // Asks the run to stop before its next label.
    void Terminate() { m_terminar = true; }
    // True once the run has ended, however it ended.
    bool processoTerminado() const { return m_terminado.load(); }
    // The run's result, valid once processoTerminado() is true.
    bool retornoValidacaoTesteira() const { return m_retorno.load(); }
    // The generator's copy of the job as the run left it (box number, generated id, counter).
    TEtiqueta etiqueta() const;

private:
    static std::shared_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta& etiqueta, const SessaoBanco& sessao,
                                                           EtiquetaListener* listener,
                                                           std::shared_ptr<EtiquetaListener> dono,
                                                           bool etqInterna);
    void Execute();
    TGeraEtiquetaTesteira(const TEtiqueta& etiqueta, const SessaoBanco& sessao, EtiquetaListener* listener);
    class Execucao;
    friend class Execucao;

    mutable std::mutex m_mutex;
    TEtiqueta m_etiqueta;
    SessaoBanco m_sessao;
    EtiquetaListener* m_listener;
    std::shared_ptr<EtiquetaListener> m_donoListener; // set when the run keeps its listener
    GuardaEtiqueta* m_guarda = nullptr; // lives on the caller's thread
    std::atomic<bool> m_terminar{false};
    std::atomic<bool> m_terminado{false};
    std::atomic<bool> m_retorno{false};
};

} // namespace qelta::labels
