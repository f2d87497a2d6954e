#pragma once

#include <QString>
#include <functional>

// A run of identical boxes from one weighing ("Múltiplas Etiquetas"): the quantity with the
// company's maximum, the run through the station's label job, its progress and its cancelling.
namespace qelta::station {

class EstacaoCore;

// Where a run's progress is told, on the station's thread (the label job hands its calls over).
class ProgressoEtiquetas {
public:
    virtual ~ProgressoEtiquetas() = default;
    virtual void inicio(const QString& status, int maximo) = 0;
    virtual void etiqueta(const QString& status) = 0;
    virtual void fim(bool retorno) = 0;
};

// What the multiple-label dialog does, without widgets. Made when the dialog shows (the station
// counts as in a multiple run) and destroyed when it closes: a run still going is asked to stop
// before its next label, and the label being printed finishes with its box.
class ImpressaoMultipla : private ProgressoEtiquetas {
public:
    explicit ImpressaoMultipla(EstacaoCore& core);
    ~ImpressaoMultipla() override;
    ImpressaoMultipla(const ImpressaoMultipla&) = delete;
    ImpressaoMultipla& operator=(const ImpressaoMultipla&) = delete;

    // The company's maximum of labels per run; 0 when there is none.
    int maximo() const { return m_maximo; }
    // Leaving the quantity field: above the maximum is refused with the station's large message.
    bool quantidadeAceita(double quantidade);
    // "&Imprimir": starts the run of `quantidade` labels; false (with the message) when refused:
    // above the maximum, nothing to print, or a run still going.
    bool imprime(double quantidade);
    // "&Cancela": the run stops before its next label. "Processo Cancelado" is the status.
    void cancela();
    // A run was started and has not reported its end.
    bool emAndamento() const { return m_emAndamento; }

    // Progress as the label job reports it.
    int feitas() const { return m_feitas; }
    int total() const { return m_total; }
    QString status() const { return m_status; }
    // Called after every change of the progress or of the run's state.
    std::function<void()> mudou;

private:
    void inicio(const QString& status, int maximo) override;
    void etiqueta(const QString& status) override;
    void fim(bool retorno) override;
    void avisa() {
        if (mudou)
            mudou();
    }

    EstacaoCore& m_core;
    int m_maximo = 0;
    int m_feitas = 0, m_total = 0;
    bool m_emAndamento = false, m_cancelado = false;
    QString m_status;
};

} // namespace qelta::station
