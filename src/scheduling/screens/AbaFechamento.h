#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <QDate>
#include <QWidget>
#include <memory>

class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducaoDetalhe;

// "Ordem Produção Data Encerramento": the end date of an order, proposed and (when the line allows
// it) changed by the user. The board uses it as well.
class TF_ProgramacaoOrdemProducaoDetalheEncerramento : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheEncerramento(QWidget* parent = nullptr);

    // Proposes `data`; `alteravel` says whether it may be changed.
    void prepara(const QDate& data, bool alteravel);
    QDate data() const;

    QDateEdit* edtDataEncerramento = nullptr;
    QLabel* lblNota = nullptr;
    bool vConfirma = false;

    void SpeedButton2Click() override;
    void SpeedButton1Click() override;
};

// "Programação Ordem Produção - Encerramento": partial closings of an order on lines that close
// month by month; "Finalizado" ends production with a finished closing.
class TF_ProgramacaoOrdemProducaoDetalheEncerrar : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheEncerrar(TF_ProgramacaoOrdemProducaoDetalhe& editor,
                                                        QWidget* parent = nullptr);
    ~TF_ProgramacaoOrdemProducaoDetalheEncerrar() override;

    void abre();
    void btnEncerrarClick();
    void btnExcluirClick();

    QDateEdit* edtDataEncerramento = nullptr;
    QRadioButton* rbFinalizado = nullptr;
    QRadioButton* rbElaboracao = nullptr;
    QToolButton* btnEncerrar = nullptr;
    QToolButton* btnExcluir = nullptr;
    QTableView* cxGridEncerramentos = nullptr;
    std::unique_ptr<db::DataSet> Q_Encerramentos;

private:
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_modelo = nullptr;
};

// The editor's tab "Fe&chamento": what the order produced and consumed, the quantities typed for
// hand-moved items, the yield rows, ending and reactivating production and the way to the input
// consumption screens. The rules are `RegrasFechamento`'s.
class AbaFechamento : public QWidget {
    Q_OBJECT
public:
    explicit AbaFechamento(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent = nullptr);
    ~AbaFechamento() override;

    // Reads what was produced and consumed and the manual rows.
    void carrega();
    // Follows the editor: the manual grid is editable unless the order is ended or cancelled.
    void habilita(bool manualEditavel);

    // The closing button ("&Encerrar Produção" / "&Reativar Produção").
    void btnEncerrarClick();
    // Ends or reactivates production by the button's caption; `data` is the end date when it was
    // already chosen (a finished partial closing). True when it went through.
    bool encerraReativa(const QDate& data = {});
    void btnConsumoInsumosClick();
    // The editor's "&Fechar" tool button.
    void B_FecharClick();

    QToolButton* btnEncerrar = nullptr;
    QToolButton* btnConsumoInsumos = nullptr;
    QTabWidget* pcFechamento = nullptr;
    QGroupBox* gbAutomatico = nullptr;
    QGroupBox* gbManual = nullptr;
    QTableView* cxGridAutomatico = nullptr;
    QTableView* cxGridManual = nullptr;
    QTableWidget* cxGridRendimento = nullptr;
    QTableView* cxGridConsumido = nullptr;
    std::unique_ptr<db::DataSet> Q_Automatico;
    std::unique_ptr<db::DataSet> Q_Manual;
    std::unique_ptr<db::DataSet> Q_Consumido;

    // Closes and reopens orders for the editor's "&Fechar" ('F' close, 'R' reopen); set by the
    // board, which owns that step.
    static std::function<void(db::Connection&, const QVariant& idTabelaPcp, QChar operacao)> FecharReabrirOP;

private:
    void releCabecalho();
    bool parcial() const;
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_automatico = nullptr;
    db::DataSetModel* m_manual = nullptr;
    db::DataSetModel* m_consumido = nullptr;
};

} // namespace qelta::scheduling
