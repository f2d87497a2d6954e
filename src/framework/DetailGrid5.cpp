/*
 * Runs a modal editor on one record of a caller's data set and writes it in a transaction.
 * NovoRegistro and AlteraRegistro set MainTable, load the permissions, start the insert or edit
 * and then show the dialog; showEvent runs OnShow and, when SaveObjectsNow is set, turns the
 * screen read-only. Saving goes through ExecutaOnExit, which brings the focused field's text into
 * the record, and then Grava. Closing passes through done, where podeFechar may save, discard or
 * keep the screen open. ExcluiRegistro deletes with the same transaction pattern and needs no
 * dialog.
 */
#include "framework/DetailGrid5.h"

#include "framework/DataControls.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>

namespace qelta::framework {

namespace {

bool editando(const db::DataSet* ds) {
    return ds && (ds->state() == db::DataSet::State::Insert || ds->state() == db::DataSet::State::Edit);
}

// An action counts as a menu entry when a QMenu is among the objects it was added to. The
// read-only mode uses this to leave other actions alone.
bool estaEmMenu(const QAction* a) {
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o))
            return true;
    return false;
}

// Accepts null, so callers can pass a pointer whose widget may be gone. A hidden or disabled
// widget is refused as well.
bool podeReceberFoco(QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

QString TF_DetailGrid5::IDS_0() {
    static const shell::Texto3 t{QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
                                 QStringLiteral("Do you delete record?")};
    return t.in(idiomaAtivo());
}

QString TF_DetailGrid5::IDS_1() {
    static const shell::Texto3 t{QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                 QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?")};
    return t.in(idiomaAtivo());
}

TF_DetailGrid5::TF_DetailGrid5(QWidget* parent) : TF_Global_Form5(parent) {
    setModal(true);
    B_Novo = adicionaBotao(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("Gravar e inserir um registro"));
    B_Grava = adicionaBotao(QStringLiteral("B_Grava"), QStringLiteral("&Grava"), QStringLiteral("Gravar e fechar a tela"));
    ToolBar1->addSeparator();
    B_Sair = adicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    Novo1 = adicionaMenu(QStringLiteral("&Novo"), Qt::Key_Insert);
    Grava1 = adicionaMenu(QStringLiteral("&Grava"), QKeySequence(Qt::CTRL | Qt::Key_S));
    Sair1 = adicionaMenu(QStringLiteral("&Sair"), Qt::Key_Escape);

    // The detail grids' menu works only while one of them has the focus (teclaPressionada).
    PopupMenu2 = new QMenu(this);
    const auto entrada = [this](const QString& caption, const QKeySequence& key) {
        auto* a = new QAction(this);
        a->setShortcut(key);
        // The menu shows the key, but this narrow context keeps it from firing across the screen,
        // where Insert already belongs to Novo1.
        a->setShortcutContext(Qt::WidgetShortcut);
        PopupMenu2->addAction(a);
        traduzivel(a, caption);
        return a;
    };
    Adiciona1 = entrada(QStringLiteral("&Adiciona"), Qt::Key_Insert);
    Modifica1 = entrada(QStringLiteral("&Modifica"), Qt::Key_Return);
    Exclui1 = entrada(QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete));

    const auto liga = [this](QToolButton* button, QAction* entry, void (TF_DetailGrid5::*handler)()) {
        connect(button, &QToolButton::clicked, this, ui::guard([this, handler] { (this->*handler)(); }));
        // The button is tested when the entry is triggered, so a menu entry or its shortcut cannot
        // run an action whose button is disabled.
        connect(entry, &QAction::triggered, this, ui::guard([this, button, handler] {
                    if (button->isEnabled())
                        (this->*handler)();
                }));
    };
    liga(B_Novo, Novo1, &TF_DetailGrid5::B_NovoClick);
    liga(B_Grava, Grava1, &TF_DetailGrid5::B_GravaClick);
    liga(B_Sair, Sair1, &TF_DetailGrid5::B_SairClick);
}

void TF_DetailGrid5::lePermissoes() {
    const Permissoes p = LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

void TF_DetailGrid5::usaMenuGrade(QAbstractItemView* grid) {
    m_grades.append(grid);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For an item view the requested point is relative to the viewport, not to the frame, so it is
    // mapped from there.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { PopupMenu2->popup(grid->viewport()->mapToGlobal(at)); });
}

// Finds the detail grid entry a key stands for, or null when the key is to take its normal way. A
// focused child of a grid, such as its viewport or a cell editor, counts as the grid. A grid
// destroyed in the meantime reads as null in m_grades and is passed over.
QAction* TF_DetailGrid5::acaoDaGrade(QKeyEvent* event) const {
    QWidget* focused = alvoDaTecla();
    bool naGrade = false;
    for (const auto& g : m_grades)
        if (g && focused && (focused == g || g->isAncestorOf(focused)))
            naGrade = true;
    if (!naGrade)
        return nullptr;
    // Modifiers must match exactly, so Shift+Insert is not Insert. Enter on the keypad arrives
    // with KeypadModifier and needs its own test.
    const QKeyCombination key = event->keyCombination();
    QAction* action = nullptr;
    if (key == QKeyCombination(Qt::Key_Insert))
        action = Adiciona1;
    else if (key == QKeyCombination(Qt::Key_Return) || key == QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter))
        action = Modifica1;
    else if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Delete))
        action = Exclui1;
    return action && action->isEnabled() ? action : nullptr;
}

// Claims a key exactly when teclaPressionada would trigger a grid entry for it; both ask
// acaoDaGrade, so they cannot disagree.
bool TF_DetailGrid5::reservaTecla(QKeyEvent* event) { return acaoDaGrade(event) != nullptr; }

bool TF_DetailGrid5::teclaPressionada(QKeyEvent* event) {
    if (QAction* action = acaoDaGrade(event)) {
        action->trigger();
        return true;
    }
    return TF_Global_Form5::teclaPressionada(event);
}

void TF_DetailGrid5::Novo() { MainTable->insert(); }
void TF_DetailGrid5::Altera() { MainTable->edit(); }
void TF_DetailGrid5::Cancela() {
    if (MainTable)
        MainTable->cancelUpdates();
}

int TF_DetailGrid5::NovoRegistro(db::DataSet& MTable) {
    MainTable = &MTable;
    lePermissoes();
    // Controls disabled by an earlier read-only opening must work again before a new record is
    // entered.
    desfazSomenteLeitura();
    Novo();
    const int result = ui::messages().execModal(*this);
    // Reached with a pending insert when the user gave it up or when B_Novo left a fresh one after
    // saving; the caller's data set must not stay in that state.
    if (editando(MainTable))
        MainTable->cancel();
    return result;
}

int TF_DetailGrid5::AlteraRegistro(db::DataSet& MTable) {
    MainTable = &MTable;
    lePermissoes();
    // A read-only mode left from an earlier opening is given back before a new one is recorded,
    // so that the states saved are always the screen's own.
    desfazSomenteLeitura();
    // Only a request at this point: showEvent carries it out once the dialog is shown, after
    // OnShow has run.
    SaveObjectsNow = NO_Update;
    Altera();
    const int result = ui::messages().execModal(*this);
    if (editando(MainTable))
        MainTable->cancel();
    return result;
}

bool TF_DetailGrid5::ExcluiRegistro(db::DataSet& MTable, bool Pergunta, int Retorno) {
    // Without a question Retorno stands in for the answer, so its default of 0 deletes nothing
    // unless the caller passes ui::Yes.
    const int answer = Pergunta ? ui::messages().message(ui::MessageKind::Question, IDS_0(), ui::Yes | ui::No) : Retorno;
    if (answer != ui::Yes)
        return false;
    db::Transaction tx(MTable.connection());
    try {
        MTable.remove();
        // The deletion is sent inside the transaction, but the data set's pending changes are
        // settled by commitUpdates only after tx.commit. Until then a failure, also one thrown by
        // OnCommit, can be undone on both sides: rollback for the database, cancelUpdates for the
        // data set.
        MTable.applyUpdates(false);
        if (OnCommit)
            OnCommit(true);
        tx.commit();
    } catch (...) {
        if (OnCancel)
            ui::guarded([&] { OnCancel(true); });
        tx.rollback();
        MTable.cancelUpdates();
        throw;
    }
    MTable.commitUpdates();
    return true;
}

// Posts, applies and commits the record as one unit, then settles the data set's pending changes.
// An exception reaches the caller after the rollback, which keeps B_NovoClick and B_GravaClick
// from going on to a new record or closing.
void TF_DetailGrid5::Grava() {
    db::Transaction tx(MainTable->connection());
    try {
        MainTable->post();
        MainTable->applyUpdates(false);
        if (OnCommit)
            OnCommit(false);
        tx.commit();
    } catch (...) {
        if (OnCancel)
            ui::guarded([&] { OnCancel(false); });
        tx.rollback();
        // Still being edited, with what the user typed.
        if (MainTable && MainTable->state() == db::DataSet::State::Browse && !MainTable->isEmpty())
            MainTable->edit();
        throw;
    }
    MainTable->commitUpdates();
}

// Toolbar buttons and shortcuts need not move the focus, so the field being typed in may not have
// been left when a save starts. This makes it leave and then gives it the focus back. Nothing
// happens when the focus is in no widget of this screen.
void TF_DetailGrid5::ExecutaOnExit() {
    QWidget* focused = focusWidget();
    if (!focused || focused->window() != this)
        return;
    auto* edit = qobject_cast<TDBEdit*>(focused);
    if (!edit) {
        // Losing the focus is enough for other controls: a memo, for example, writes its text in
        // its own focusOutEvent.
        focused->clearFocus();
        if (podeReceberFoco(focused))
            focused->setFocus();
        return;
    }
    // The typed text goes into the field first: a text that is not a value stops the caller.
    edit->gravaCampo();
    // clearFocus sends the edit through saiDoCampo, which would run OnExit too. Taking the handler
    // out first makes it run once, below, where its exception reaches the caller and stops the
    // save.
    TDBEdit::ExitHandler handler = std::exchange(edit->OnExit, nullptr);
    // The handler may destroy the edit, so it is put back only while the edit still exists.
    QPointer<TDBEdit> guardEdit(edit);
    const auto devolve = [&] {
        if (!guardEdit)
            return;
        guardEdit->OnExit = handler;
        if (podeReceberFoco(guardEdit))
            guardEdit->setFocus();
    };
    try {
        edit->clearFocus();
        if (handler)
            handler(edit);
    } catch (...) {
        devolve();
        throw;
    }
    devolve();
}

// The order matters: a failed leave check or save throws before Novo, so the current record stays
// on screen. OnShow runs after the insert and therefore works on the new record.
void TF_DetailGrid5::B_NovoClick() {
    ExecutaOnExit();
    Grava();
    Novo();
    if (OnShow)
        OnShow();
    if (podeReceberFoco(FirstTabField))
        FirstTabField->setFocus();
}

void TF_DetailGrid5::B_GravaClick() {
    ExecutaOnExit();
    Grava();
    // accept ends in done and so in podeFechar; after a successful save there is normally nothing
    // pending, and it closes without asking.
    accept();
}

void TF_DetailGrid5::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and must not run OnShow again.
    if (event->spontaneous())
        return;
    // Searched at the first showing if the screen did not set one, then kept for later showings
    // and for B_NovoClick.
    if (!FirstTabField) {
        // The first control in tab order that takes the focus.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (w->window() == this && podeReceberFoco(w) && (w->focusPolicy() & Qt::TabFocus)) {
                FirstTabField = w;
                break;
            }
    }
    ui::guarded([this] {
        if (OnShow)
            OnShow();
        // After OnShow, because that handler may still enable controls and because
        // entraSomenteLeitura takes it away.
        if (SaveObjectsNow)
            entraSomenteLeitura();
    });
    if (podeReceberFoco(FirstTabField))
        FirstTabField->setFocus();
}

void TF_DetailGrid5::entraSomenteLeitura() {
    // Entry 0 keeps the screen's OnShow and leaves the member empty, so it does not run again
    // while read-only.
    SavedObjects[0] = TSavedObject{this, QString::fromLatin1(metaObject()->className()), isEnabled(), false,
                                   std::exchange(OnShow, nullptr), 0};
    SavedObjectsCount = 1;
    // Records a control before it is changed, so that desfazSomenteLeitura can restore whatever
    // was switched off. The array holds entry 0 plus 512 controls; when it is full the result is
    // false and the caller stops without changing the control.
    const auto guarda = [this](QObject* o, bool enabled, bool readOnly, int triggers) {
        if (SavedObjectsCount >= int(SavedObjects.size()))
            return false;
        SavedObjects[SavedObjectsCount++] =
            TSavedObject{o, QString::fromLatin1(o->metaObject()->className()), enabled, readOnly, nullptr, triggers};
        return true;
    };
    for (QObject* o : findChildren<QObject*>()) {
        // B_Sair and Sair1 keep working, so a read-only screen can still be left.
        if (auto* button = qobject_cast<QToolButton*>(o); button && button != B_Sair) {
            if (!guarda(o, button->isEnabled(), false, 0))
                break;
            button->setEnabled(false);
        } else if (auto* action = qobject_cast<QAction*>(o); action && action != Sair1 && estaEmMenu(action)) {
            if (!guarda(o, action->isEnabled(), false, 0))
                break;
            action->setEnabled(false);
        } else if (auto* grid = qobject_cast<QAbstractItemView*>(o)) {
            if (!guarda(o, grid->isEnabled(), grid->editTriggers() == QAbstractItemView::NoEditTriggers,
                        int(grid->editTriggers())))
                break;
            // The grid itself stays enabled, so its rows can still be selected and scrolled.
            grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        }
    }
    SaveObjectsNow = false;
}

// Does nothing harmful when no state is saved, so both openings call it unconditionally. OnShow is
// replaced only if one was put aside.
void TF_DetailGrid5::desfazSomenteLeitura() {
    if (SavedObjectsCount > 0 && SavedObjects[0].OnShow)
        OnShow = std::move(SavedObjects[0].OnShow);
    for (int i = 1; i < SavedObjectsCount; ++i) {
        TSavedObject& saved = SavedObjects[i];
        // The control was destroyed since its state was recorded.
        if (!saved.SavedObject)
            continue;
        if (auto* button = qobject_cast<QToolButton*>(saved.SavedObject))
            button->setEnabled(saved.Enabled);
        else if (auto* action = qobject_cast<QAction*>(saved.SavedObject))
            action->setEnabled(saved.Enabled);
        else if (auto* grid = qobject_cast<QAbstractItemView*>(saved.SavedObject))
            grid->setEditTriggers(QAbstractItemView::EditTriggers(saved.EditTriggers));
    }
    // Clearing the entries releases the stored handler and keeps a second call from restoring old
    // states.
    for (int i = 0; i < SavedObjectsCount; ++i)
        SavedObjects[i] = TSavedObject{};
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
}

// Decides whether the screen may close. With no open table, or with NO_Update, it closes without a
// question. Otherwise Yes saves, No discards, and Cancel keeps the screen open.
bool TF_DetailGrid5::podeFechar() {
    if (!MainTable || !MainTable->active() || NO_Update)
        return true;
    // Text still in the focused field has to reach the record first, or the comparison below would
    // miss it.
    if (editando(MainTable))
        ExecutaOnExit();
    if (!MainTable->hasPendingUpdates() && !shell::RegistroAlterado(MainTable))
        return true;
    const int answer = ui::messages().message(ui::MessageKind::Question, IDS_1(), ui::Yes | ui::No | ui::Cancel);
    if (answer == ui::Yes) {
        Grava();
        return true;
    }
    if (answer == ui::No) {
        Cancela();
        return true;
    }
    return false;
}

// accept, reject and the window's close button all end here. An exception in podeFechar, from a
// bad value or a failed save, leaves fecha false, and the screen stays open with the record.
void TF_DetailGrid5::done(int result) {
    bool fecha = false;
    ui::guarded([&] { fecha = podeFechar(); });
    if (fecha)
        TF_Global_Form5::done(result);
}

} // namespace qelta::framework
