#pragma once

#include "platform/db/DataSet.h"

#include <QWidget>
#include <memory>

class QAction;
class QTableView;
class QTimer;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducaoDetalhe;
class TF_ProgramacaoOrdemProducaoDetalheItem;

// The editor's tab "I&tens a Produzir" ("Destino" on reclassification orders): the order's
// items with their grid, buttons and events. The rules are `RegrasItem`'s; the tab asks them
// and shows their answers.
class AbaItens : public QWidget {
    Q_OBJECT
public:
    explicit AbaItens(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent = nullptr);
    ~AbaItens() override;

    TF_ProgramacaoOrdemProducaoDetalhe& editor() const { return m_editor; }

    // Reads the order's items (the editor's current order).
    void abre();
    // Follows the editor: the order's state decides what may be changed.
    void habilita(bool editavel);

    std::unique_ptr<db::DataSet> Q_ItemTabelaPCP;
    QTableView* cxGridItens = nullptr;
    QToolButton* b_addItem = nullptr;         // "Inclui Item"
    QToolButton* b_altItem = nullptr;         // "Altera Item"
    QToolButton* b_delItem = nullptr;         // "Exclui Item"
    QToolButton* b_ImprimeEtiqueta = nullptr; // "Imprime Etiqueta de Identificação"
    QToolButton* b_AlterarTara = nullptr;     // "Alterar Tara da Caixa"
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    // The item dialog, kept for the tab's lifetime.
    TF_ProgramacaoOrdemProducaoDetalheItem* Detalhe = nullptr;

    // The ids of the selected items.
    QVector<double> selecionados() const;
    // What the current item produced, from its boxes (0 for a new item or an empty list).
    double produzidoAtual() const;
    void b_addItemClick();
    void b_altItemClick();
    void b_delItemClick();
    void b_AlterarTaraClick();
    void b_InverterSelecaoClick();
    // Identification labels of the selected items' products, one after the other with a pause
    // between them (the timer below, so the screen keeps answering while the printer works).
    void b_ImprimeEtiquetaClick();
    QTimer* tmEsperaEtiqueta = nullptr; // 4 s between labels
    // The grid's menu: "Adiciona", "Modifica", "Exclui", "Consulta Itens", "Imprimir".
    QAction* acImprimir = nullptr;

private:
    void montaGrade();
    void ligaEventos();
    class RegrasItem regras() const;
    bool verificaLoteAbate();
    void imprimeProximaEtiqueta();
    QStringList m_etiquetasPendentes; // products still to print
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_modelo = nullptr;
    bool m_incluindo = false;          // an insertion started by "Inclui Item"
    QVariant m_quantidadeAnterior;     // QUANTIDADE_PRODUZIR when the edit started
    QVariant m_registroRotuloAnterior; // REGISTRO_ROTULO when the edit started
};

} // namespace qelta::scheduling
