#pragma once

#include "framework/EntryGrid5.h"

#include <QDate>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QVector>

class QComboBox;
class QLabel;
class QDateEdit;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTreeView;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

class IndustrializadosModel;
class TDBPlanner;
class TF_ProgramacaoOrdemProducaoDetalhe;

// The production order board: the orders of one line in the planner ("Programadas"), the
// grouped grid of an industrialised line ("Industrializados") or the generic orders
// ("Genéricas"), with new, alter and delete through the order editor.
class TF_ProgramacaoOrdemProducao : public framework::TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducao(QWidget* parent = nullptr);
    ~TF_ProgramacaoOrdemProducao() override;

    // The lines the user may work on; the current row is the selected line.
    std::unique_ptr<db::DataSet> Q_Empresa;
    std::unique_ptr<db::DataSet> Q_Parametros;
    std::unique_ptr<db::DataSet> Q_Funcionario;
    // The order editor, owned by the board for its lifetime.
    TF_ProgramacaoOrdemProducaoDetalhe* F_ProgramacaoOrdemProducaoDetalhe = nullptr;
    // The mother orders (one at a time, opened by id).
    std::unique_ptr<db::DataSet> Q_TabelaPcpMae;

    QComboBox* DBLookupComboBox1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabGenerica = nullptr;
    QWidget* TabProgramada = nullptr;
    QWidget* TabIndustrializados = nullptr;
    QRadioButton* rbAtiva = nullptr;
    QRadioButton* rbConcluida = nullptr;
    QRadioButton* rbPausa = nullptr;
    QTableView* cxGrid1 = nullptr;
    QDateEdit* cxDatePeriodo = nullptr;
    TDBPlanner* DBPlanner2 = nullptr;
    QDateEdit* edtDataInicio = nullptr;
    QDateEdit* edtDataFinal = nullptr;
    QTreeView* cxGrid2 = nullptr;
    IndustrializadosModel* cxGrid2Model = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    QToolButton* b_copiar = nullptr;
    QToolButton* btnOPMae = nullptr;
    QToolButton* B_Encerrar = nullptr;
    QToolButton* B_Insumos = nullptr;
    QToolButton* b_fechar = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* btnLiberarOP = nullptr;
    QLabel* lblAguarde = nullptr; // what the board waits for (the integration console)
    QAction* Localiza1 = nullptr;

    bool v_estoque_on_line = false;
    bool vAbrindoQuery = false;
    bool alterou_tabela = false;
    bool AceitaMotivo = false;
    // The orders whose selection box is checked, in checking order, and for each the release
    // caption it gives "&Liberar OP".
    QVector<double> OrdensSelecionadas;
    QStringList LegendasLiberacao;

    // The selected line's columns.
    QVariant linha(const QString& column) const;
    QString tipoLinha() const { return linha(QStringLiteral("TIPO_PROCESSO")).toString(); }
    QVariant parametro(const QString& column) const;
    bool linhaIndustrializada() const { return tipoLinha() == QLatin1String("I"); }
    bool ordemCorrente() const; // the current row is an order (not a mother row)

    // Selects a line of the list by id; false when the user may not work on it.
    bool selecionaLinha(double idLinha);

    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void B_LocalizaClick() override;
    void B_PrintClick() override;
    void Ativa_Desativa_Botoes() override;

    // Input and output weighing of the selected orders ("Ent" and "Saí" of the industrialised
    // grid): `v` is the box's new value. A reason is asked before a running weighing stops.
    void AtivaDesativaEntrada(QString motivo, int v);
    void AtivaDesativaSaida(QString motivo, int v);
    // True when the stored order is concluded or ended; false when it is not found.
    bool OPEncerrada(const QVariant& idTabelaPcp);
    // The control record of an order on the selected line (empty when the order does not count).
    db::ResultSet Q_ControleProducao(const QVariant& idTabelaPcp);

    // Checks or clears the selection box of a row of MainTable.
    void selecionaLinhaGrade(int row, bool checked);
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    // The toolbar after each change of the current row.
    void atualizaBarra();

    // Ending, closing and reopening the checked orders and the input consumption of the current
    // one (QuadroFechamento.cpp).
    void B_EncerrarClick();
    void b_fecharClick();
    void B_InsumosClick();
    // The close button's caption for the current order.
    void setarCaptionBotaoFechar();

    // Release or undo of the checked orders ("&Liberar OP" / "&Desfazer Liberação"), after the
    // question and the authorising user's permission; refused orders are named, the others go on.
    void btnLiberarOPClick();
    // A shift box clicked on `row`: the value goes to every checked open order (and their items
    // and raw material); a box of a row that is not checked stays as it was. False when refused.
    bool turnoAlterado(int row, const QString& coluna, int valor);
    // "&Gerar Consumo": the theoretical consumption of the selected line's company on "Data Base".
    void SpeedButton1Click();
    // "C&opiar": the current order (or tile) or the checked orders, through the copy dialog.
    void b_copiarClick();
    // "N&ova OP Mãe": a mother order for the current row's line, through the mother editor.
    void btnOPMaeClick();
    // The ids of the checked order rows, in the grid's row order.
    QVector<double> ordensMarcadas() const;

    // Runs the checks before an order is saved (also the board's beforePost); throws on a refusal.
    void validaOrdem(db::DataSet& ds);
    // The new-order defaults (the board's onNewRecord).
    void valoresNovaOrdem(db::DataSet& ds);

protected:
    void FormShow() override;

private:
    void montaTela();
    void mostraTurnos();
    // Reads the main query again and goes back to the order that was current.
    void reabreNaOrdem();
    QImage logotipo();
    QImage m_logotipo;
    QSet<int> m_turnosExistentes{1, 2, 3, 4}; // ids of QELTA_PCP.TURNO_PRODUCAO (1 to 4)
    bool m_logotipoLido = false;
    void abreLinhas();
    void esvaziaSelecao();
    void expandeSeIndustrializados();
    // Weighing activation: the checks shared by both boxes; false when refused (the main query
    // was read again).
    bool inicioAtivacao(bool entrada, int v, double& armazenado);
    QVector<int> linhasSelecionadas() const;
    void marcaCaixa(int row, const char* field, const QVariant& value);
    void retornaOrdem(const QVariant& id);
    void avisaSemControle(const QStringList& ordens);
    QString pedeMotivo(bool& confirmado);
    bool confereCadeia(int row);
    bool confereDestino(int row, const db::ResultSet& controle);
    void aposAbrir();
    void mostraAbas();
    QDate dataServidor() const;
    int contaOrdensNaData(const QVariant& data, const QVariant& excetoId) const;
    // While set, posts of MainTable change only the screen's own columns (the selection).
    struct SoTela {
        explicit SoTela(TF_ProgramacaoOrdemProducao* t) : m_t(t), m_antes(t->m_soTela) { t->m_soTela = true; }
        ~SoTela() { m_t->m_soTela = m_antes; }
        TF_ProgramacaoOrdemProducao* m_t;
        bool m_antes;
    };
    bool m_soTela = false;
    db::DataSetModel* m_genericas = nullptr;
    bool m_montandoLinhas = false;
};

} // namespace qelta::scheduling
