#pragma once

#include "platform/db/DataSet.h"

#include <QWidget>
#include <functional>
#include <memory>

class QGroupBox;
class QTableView;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}
namespace qelta::framework {
class TF_DetailGrid5;
}

namespace qelta::scheduling {

class RegrasMateriaPrima;
class TF_ProgramacaoOrdemProducaoDetalhe;
class TF_ProgramacaoOrdemProducaoDetalheMateria;
class TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual;

// The editor's tab "&Matéria-Prima" ("Origem" on reclassification orders), and, with `sobra`,
// the tab "Sobras": the order's raw material (or its leftovers) with its grid, buttons and
// events, the update from the technical sheets and, on the raw-material tab, the manual
// weighings. The rules are `RegrasMateriaPrima`'s; the tab asks them and shows their answers.
class AbaMateriaPrima : public QWidget {
    Q_OBJECT
public:
    AbaMateriaPrima(TF_ProgramacaoOrdemProducaoDetalhe& editor, bool sobra, QWidget* parent = nullptr);
    ~AbaMateriaPrima() override;

    // Reads the order's raw material (and its manual weighings when their group shows).
    void abre();
    // Follows the editor: the order's state decides what may be changed.
    void habilita(bool editavel);

    const bool vSobra;
    std::unique_ptr<db::DataSet> Q_OrdemProducao;
    std::unique_ptr<db::DataSet> Q_PesagemManual;
    QTableView* cxGridMateriaPrima = nullptr;
    QToolButton* b_addMateria = nullptr; // "Inclui Matéria-Prima"
    QToolButton* b_altMateria = nullptr; // "Altera Matéria-Prima"
    QToolButton* b_delMateria = nullptr; // "Exclui Matéria-Prima"
    QWidget* PanelAtualizar = nullptr;
    QToolButton* btnAtualizarMateriaPrima = nullptr; // "&Atualizar Matéria-Prima"
    QGroupBox* GroupPesagemManual = nullptr;         // "Matéria-Prima": manual weighings
    QTableView* cxGridPesagem = nullptr;
    QToolButton* b_addPesagem = nullptr;
    QToolButton* b_delPesagem = nullptr;

    // The dialogs, kept for the tab's lifetime.
    TF_ProgramacaoOrdemProducaoDetalheMateria* Detalhe = nullptr;
    TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual* DetalheManual = nullptr;

    TF_ProgramacaoOrdemProducaoDetalhe& editor() const { return m_editor; }
    RegrasMateriaPrima regras() const;
    // The manual group shows under stock-control version 2 on lines weighing by hand.
    bool pesagemManualVisivel() const;

    void b_addMateriaClick();
    void b_altMateriaClick();
    void b_delMateriaClick();
    void btnAtualizarMateriaPrimaClick();
    void b_addPesagemClick();
    void b_delPesagemClick();

private:
    void montaGrades();
    void ligaEventos();
    void gravaCabecalho();
    void inclui(const std::function<void(RegrasMateriaPrima&)>& regra, framework::TF_DetailGrid5& dialogo,
                db::DataSet& lista, bool& incluindo);
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_modelo = nullptr;
    db::DataSetModel* m_modeloPesagem = nullptr;
    bool m_incluindo = false;
    bool m_incluindoPesagem = false;
};

} // namespace qelta::scheduling
