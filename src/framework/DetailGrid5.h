#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <array>
#include <functional>

class QAbstractItemView;

namespace qelta::framework {

// A control whose state the read-only mode changed, to be given back.
struct TSavedObject {
    QPointer<QObject> SavedObject;
    QString SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    std::function<void()> OnShow; // entry 0: the screen's on-show handler
    int EditTriggers = 0;         // grids: how they were edited
};

// The detail screen: the modal editor of one record of a list screen's main query, with New,
// Save and Exit, and the transaction that writes it.
class TF_DetailGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget* parent = nullptr);

    QPointer<db::DataSet> MainTable;
    std::array<TSavedObject, 513> SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    QPointer<QWidget> FirstTabField;
    // Run inside the saving transaction (true when deleting); the save fails if they throw.
    std::function<void(bool deleting)> OnCommit;
    // Run inside the transaction when a save or delete fails, before it is rolled back.
    std::function<void(bool deleting)> OnCancel;
    // The screen's on-show handler: runs at every showing and after "&Novo" saved a record.
    std::function<void()> OnShow;

    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    QToolButton* B_Novo = nullptr;
    QToolButton* B_Grava = nullptr;
    QToolButton* B_Sair = nullptr;
    QAction* Novo1 = nullptr;
    QAction* Grava1 = nullptr;
    QAction* Sair1 = nullptr;
    // The pop-up menu of the screen's own detail grids; the business screen gives the entries
    // their actions and attaches its grids with usaMenuGrade.
    QMenu* PopupMenu2 = nullptr;
    QAction* Adiciona1 = nullptr;
    QAction* Modifica1 = nullptr;
    QAction* Exclui1 = nullptr;

    // Open the editor modally on a new record / on MTable's current record; the result is the
    // dialog's. A pending insert or edit is cancelled when the editor closes.
    int NovoRegistro(db::DataSet& MTable);
    int AlteraRegistro(db::DataSet& MTable);
    // Deletes MTable's current record, asking first when Pergunta is set (otherwise Retorno is
    // the answer, ui::Yes to delete). Returns true when the record was deleted.
    bool ExcluiRegistro(db::DataSet& MTable, bool Pergunta, int Retorno = 0);
    // Saves the pending record in one transaction; on failure the database is as before and the
    // record is still being edited with the user's values.
    void Grava();
    void Novo();
    void Altera();
    void Cancela();
    // Runs the leave-field check of the focused field once.
    void ExecutaOnExit();

    // Makes a grid of the screen use the second pop-up menu (Insert, Enter, Ctrl+Delete).
    void usaMenuGrade(QAbstractItemView* grid);

    virtual void B_NovoClick();
    virtual void B_GravaClick();
    virtual void B_SairClick() { close(); }

    static QString IDS_0();
    static QString IDS_1();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;
    bool reservaTecla(QKeyEvent* event) override;

private:
    void lePermissoes();
    void entraSomenteLeitura();
    void desfazSomenteLeitura();
    bool podeFechar();
    QAction* acaoDaGrade(QKeyEvent* event) const;
    QVector<QPointer<QAbstractItemView>> m_grades;
};

} // namespace qelta::framework
