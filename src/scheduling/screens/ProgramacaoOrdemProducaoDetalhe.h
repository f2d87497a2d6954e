#pragma once

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"
#include "scheduling/screens/EstadoNaAcao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhePermissaoLiberacao.h"

#include <QStringList>
#include <array>
#include <memory>

class QAbstractButton;
class QLabel;
class QTabWidget;

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducao;
class AbaItens;
class AbaInsumos;
class AbaFechamento;
class AbaMateriaPrima;
class AbaEscalaAbate;
class AbaMixCorte;
class AbaBeneficiamento;

// The editor of one production order. It has no record of its own: every header control is
// bound to the board's current order (MainTable), in insert state for a new order and in edit
// state for an existing one. Below the header, the order's detail tabs.
class TF_ProgramacaoOrdemProducaoDetalhe : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalhe(TF_ProgramacaoOrdemProducao* board);
    ~TF_ProgramacaoOrdemProducaoDetalhe() override;

    TF_ProgramacaoOrdemProducao* quadro() const { return m_board; }

    // Toolbar.
    QToolButton* B_Fechar = nullptr;           // "&Fechar": caption set by the board
    QToolButton* B_EncerrarProducao = nullptr; // "Encerrar Produção": only without the page control
    QToolButton* btnLiberarOP = nullptr;       // "&Liberar OP" / "&Desfazer Liberação"

    // Header.
    QWidget* Panel_Cabecalho = nullptr;
    framework::TDBEdit* DBEdit1 = nullptr; // ID_TABELA_PCP
    framework::TDBEdit* DBEdit2 = nullptr; // DATA_ABERTURA
    framework::TDBEdit* DBEdit6 = nullptr; // ID_LINHA_PRODUCAO
    QToolButton* b_linha = nullptr;
    framework::TDBEdit* DBEdit7 = nullptr; // DESCRICAO_LINHA
    framework::TDBEdit* DBEdit3 = nullptr; // CODIGO_FAMILIA
    QToolButton* b_familia = nullptr;
    framework::TDBEdit* DBEdit4 = nullptr; // DESCRICAO_FAMILIA
    framework::TDBEdit* DBEdit5 = nullptr; // DATA_PROGRAMACAO
    framework::TDBEdit* DBEdit8 = nullptr; // DESCRICAO (upper case)
    framework::TDBEdit* DBEdit9 = nullptr; // PRIORIDADE
    QLabel* lblPrioridade = nullptr;
    framework::TDBRadioGroup* cxDBRadioGroup1 = nullptr; // OPERACAO
    QLabel* lblJustificativa = nullptr;
    framework::TDBMemo* DBMemo1 = nullptr; // JUSTIFICATIVA_REPROCESSO
    QLabel* lblSituacao = nullptr;         // SITUACAO_TABELA_PCP, coloured
    QLineEdit* E_Encerramento = nullptr;
    QLineEdit* E_Fechamento = nullptr;
    QLineEdit* E_UsuarioFechamento = nullptr;

    QWidget* Panel_LoteAbate = nullptr;
    framework::TDBCheckBox* cbLoteAbateEtiqueta = nullptr;
    QWidget* Panel_Turno = nullptr;
    std::array<framework::TDBCheckBox*, 4> cbTurno{};
    QWidget* Panel_Recepcao = nullptr;
    framework::TDBEdit* DBEditRecepcao = nullptr; // ID_RECEPCAO_PRODUTO
    QToolButton* b_recepcao = nullptr;
    framework::TDBEdit* DBEditFornecedor = nullptr; // NOME_FORNECEDOR

    // Detail tabs (their contents arrive with their own work).
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabMixCorte = nullptr;
    QWidget* TabItens = nullptr;
    AbaItens* abaItens = nullptr;               // the items tab's contents
    AbaMateriaPrima* abaMateriaPrima = nullptr; // raw material, and the leftovers of "Sobras"
    AbaMateriaPrima* abaSobras = nullptr;
    AbaEscalaAbate* abaEscalaAbate = nullptr;
    AbaMixCorte* abaMixCorte = nullptr;
    QWidget* TabMateriaPrima = nullptr;
    QWidget* TabEscalaAbate = nullptr;
    QWidget* TabInsumos = nullptr;
    QWidget* TabInsumosConjunta = nullptr;
    QWidget* TabFechamento = nullptr;
    QWidget* TabBeneficiamento = nullptr;
    AbaBeneficiamento* abaBeneficiamento = nullptr; // external processing documents
    bool beneficiamentoVisivel() const { return tabEhVisivel(TabBeneficiamento); }
    QWidget* TabSobras = nullptr;
    AbaInsumos* abaInsumos = nullptr;       // the inputs tabs' contents (in whichever the line uses)
    AbaFechamento* abaFechamento = nullptr; // the closing tab's contents
    QToolButton* btnEncerrar = nullptr;     // the closing tab's end / reactivate button

    // Queries of the editor.
    std::unique_ptr<db::DataSet> Q_Linha;      // the order's line
    std::unique_ptr<db::DataSet> Q_Parametros; // the session company's production parameters
    std::unique_ptr<db::DataSet> Q_ParametroMateriais;
    std::unique_ptr<db::DataSet> Q_Turno;  // the shifts
    std::unique_ptr<db::DataSet> Q_Status; // end and closing of the order

    // The stored order's state for the rules of the editor, its tabs and dialogs: one snapshot
    // per action.
    EstadoNaAcao estadoOrdem;

    // Editor state.
    double v_versao_controle_estoque = 0;
    QString vFormaEntradaPadrao;
    bool habilitadoUE = false;
    double vid_linha_producao = 0;
    QString situacao_anterior;
    QString situacao_atual; // written by the board before each save
    int distribuiProducaoOrdemVenda = 0;
    bool sender_insert = false;
    bool inserindo = false;
    bool alterou_Item = false;

    // The opening sequence (the screen's on-show handler).
    void AbreEditor();
    // Enables or disables the header and the detail editing by the order's state; offered to
    // the detail tabs.
    void HabilitaDesabilitaControles();
    // After the stored order changed (ended, reactivated, closed): captions, colours, the status
    // and the enabling follow the header as read again.
    void atualizaEstado();
    // Puts the detail tabs in the order of the order's kind and operation; the first becomes
    // the active one.
    void OrdenaAbas();
    // Rules of the operation choice (on changing it and once at opening).
    void RegrasOperacao();
    void RegrasReprocesso();
    // Decisions on the detail tabs.
    void DecideAbaMateriaPrima();
    void DecideAbaEscalaAbate();
    void DecideAbasInsumos();
    // Field checks: the typed line, family and reception; each stops with a message (Abort).
    void ValidaLinha();
    void ValidaFamilia();
    void ValidaRecepcao();
    void b_linhaClick();
    void b_familiaClick();
    void b_recepcaoClick();
    // Release and undo of the release; `sender` is the button pressed: its caption decides which,
    // and a button other than the editor's own (the board's) skips the question, the permission
    // dialog and the saving of the header.
    void btnLiberarOPClick(QAbstractButton* sender);

    void B_GravaClick() override;
    void B_NovoClick() override;
    void B_SairClick() override;
    void done(int result) override;

    // Permission dialog, created when needed.
    TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao* permissaoLiberacao();
    // Asks who authorises and checks that user's permission to release (or undo); the board's
    // bulk release asks the same way. Nobody signed in: warning and Abort; a user without the
    // permission: RecusaItem.
    void pedePermissao(bool liberar);

private:
    void montaTela();
    void montaOperacoes();
    void montaPainelLoteAbate();
    void ajustaTurnos();
    void corSituacao();
    void legendaLiberacao();
    void habilitaBotaoEncerrar();
    void layoutPorTipoProcesso();
    void abreStatus();
    void aoMudarEstado();
    void turnoClicado(int turno);
    void propagaTurnos();
    std::array<bool, 4> m_turnoAlterado{}; // shifts ticked or cleared since the last save
    std::array<bool, 4> m_turnosGravando{}; // the shifts the save in progress wrote
    bool editando() const;
    bool inserindoCabecalho() const;
    QVariant cab(const char* field) const;
    void defineCab(const char* field, const QVariant& value);
    QString utilizaWF() const;
    bool linhaQuadro(const char* column) const; // the board's selected line's flag is 1
    bool linhaOrdem(const char* column) const;  // the order's line flag is 1
    void tabVisivel(QWidget* tab, bool visible);
    bool tabEhVisivel(QWidget* tab) const;

    TF_ProgramacaoOrdemProducao* m_board;
    TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao* m_permissao = nullptr;
    QList<QWidget*> m_abasOriginais;
    bool m_abrindo = false; // the opening sequence is running
};

} // namespace qelta::scheduling
