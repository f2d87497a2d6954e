#pragma once

#include "framework/GlobalForm5.h"

#include <QDate>
#include <QVariant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace qelta::scheduling {

// "Copiar Ordem Produção...": one order (the origin field) or the checked orders (the set under
// key 11, origin hidden) to new orders of a line and dates, with their raw material when asked
// and in several copies. The rules are in copia_ordem; the dialog gathers, asks and shows.
class TF_ProgramacaoOrdemProducaoCopiar : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoCopiar(QWidget* parent = nullptr);

    QLineEdit* EdOrdemOrigem = nullptr;
    QToolButton* b_ordem = nullptr;
    QLabel* lbDescricaoOrdem = nullptr;
    QLineEdit* EdLinhaProducao = nullptr;
    QToolButton* b_linha = nullptr;
    QLabel* lbDescricaoLinha = nullptr;
    QLineEdit* EdProgramacao = nullptr;  // "Programação"
    QLineEdit* EdDataProducao = nullptr; // "Data Produção"
    QLineEdit* EdDataEtiqueta = nullptr; // "Data Etiqueta"
    QLineEdit* EdDataAbate = nullptr;    // "Data Abate"
    QCheckBox* cbxCopiarMateriaPrima = nullptr;
    QCheckBox* chkCopiarMaisDeUmaOP = nullptr;
    QLabel* lblQuantidade = nullptr;
    QSpinBox* edtQuantidade = nullptr;

    bool vDataProducaoIgualDataProgram = false;
    // From the board: its current row's line and production-date rule, the company's
    // retroactive-date limit when stock is on line, and whether generic orders are used.
    QVariant linhaInicial;
    bool dataProducaoIgualInicial = false;
    bool estoqueOnLine = false;
    int diasLimiteRetroativa = 0;
    bool usaOrdemGenerica = false;
    QVariant empresaLinhaSelecionada;

    // Selection mode: the origin field and its button are hidden.
    void modoSelecao(bool selecao);
    bool selecao() const { return m_selecao; }

    void EdOrdemOrigemExit();
    void EdLinhaProducaoExit();
    void EdProgramacaoExit();
    void b_ordemClick();
    void b_linhaClick();
    void SpeedButton2Click() override;

    // A date field's date (invalid when empty or not a date).
    static QDate dataDe(const QLineEdit* campo);
    static void defineData(QLineEdit* campo, const QDate& data);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_selecao = false;
};

} // namespace qelta::scheduling
