#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <memory>

class QTableView;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::framework {

class TF_FiltroGlobal2;

// The list screen: a grid over the main query with New, Alter, Delete, Locate, Filter, Print
// and Exit. The business screen gives MainTable its statement and update statements, adds its
// columns and supplies the New/Alter/Delete/Locate/Print handlers; the template keeps the
// toolbar in step with the rows and the permissions, and runs the filter.
class TF_EntryGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget* parent = nullptr);
    ~TF_EntryGrid5() override;

    // The rows shown. Changes are cached and written by the detail screen's save.
    std::unique_ptr<db::DataSet> MainTable;
    db::DataSetModel* DS_MainTable = nullptr;
    QTableView* DBGrid1 = nullptr;
    // The current filter criteria; the next filter starts from them.
    std::unique_ptr<db::DataSet> Q_Criterio_Filtro2;
    QPointer<TF_FiltroGlobal2> F_FiltroGlobal2;

    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    QToolButton* B_Novo = nullptr;
    QToolButton* B_Altera = nullptr;
    QToolButton* B_Exclui = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Pesquisa_Principal = nullptr;
    QToolButton* B_Filtro = nullptr;
    QToolButton* B_Print = nullptr;
    QToolButton* B_Sair = nullptr;
    QAction* Novo1 = nullptr;
    QAction* Altera1 = nullptr;
    QAction* Exclui1 = nullptr;
    QAction* Filtro1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Sair1 = nullptr;

    // The template's own handlers do nothing but clear the focus; business screens override.
    virtual void B_NovoClick();
    virtual void B_AlteraClick();
    virtual void B_ExcluiClick();
    virtual void B_LocalizaClick();
    virtual void B_Pesquisa_PrincipalClick();
    virtual void B_PrintClick();
    virtual void B_FiltroClick();
    virtual void B_SairClick() { close(); }

    // Recomputes the toolbar from the rows and the permissions.
    virtual void Ativa_Desativa_Botoes();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // On show: empty criteria, pending window messages, permissions, MainTable opened.
    virtual void FormShow();

private:
    void limpaFoco();
};

} // namespace qelta::framework
