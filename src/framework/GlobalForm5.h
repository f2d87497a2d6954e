#pragma once

#include "shell/LanguageDispatcher.h"

#include <QDialog>
#include <QPointer>
#include <QVector>

class QAction;
class QKeyEvent;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace qelta::framework {

// The common frame of every screen: fixed border, centred, a white toolbar panel at the top
// (Panel_ToolBar with a line under it) holding ToolBar1; the screen's own content goes into
// ClientArea. The frame sees every key before its controls (teclaPressionada) and keeps the
// captions of its buttons and menu entries in the three languages, switching them live when
// the library's language changes.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    QWidget* Panel_ToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* ClientArea = nullptr;
    QVBoxLayout* ClientLayout = nullptr;
    // The screen's pop-up menu; its entries are also the screen's keyboard shortcuts.
    QMenu* PopupMenu1 = nullptr;

    // Adds a button to the toolbar. `caption` is the Portuguese caption; the other languages
    // come from the templates' caption table. The hint is Portuguese in every language.
    QToolButton* adicionaBotao(const QString& objectName, const QString& caption, const QString& hint);
    // Shows or hides a toolbar button (a toolbar shows its widgets through their actions).
    void mostraBotao(QWidget* button, bool visible);
    bool botaoVisivel(QWidget* button) const;
    // Adds an entry to a menu (PopupMenu1 when none) with its shortcut; the entry is reachable
    // by the shortcut while the screen is active, whether or not the menu is open.
    QAction* adicionaMenu(const QString& caption, const QKeySequence& shortcut, QMenu* menu = nullptr);
    // Registers a caption to follow the language (buttons, actions, labels, group boxes).
    void traduzivel(QObject* target, const QString& caption);
    // Applies the language to every registered caption.
    void aplicaIdioma(int language);
    int idioma() const { return m_language; }

    // Centres the screen on the screen it is shown on.
    void centraliza();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Sees each key pressed on any control of the screen before the control; true when handled.
    virtual bool teclaPressionada(QKeyEvent* event);
    // True for a key the screen handles itself in teclaPressionada although a shortcut of the
    // window uses it (the shortcut then does not fire).
    virtual bool reservaTecla(QKeyEvent*) { return false; }
    // What Enter does: in a grid, the next column (after the last, the first); elsewhere the
    // key is swallowed and the focus moves to the next control. Multi-line texts keep their
    // Enter when the screen allows it.
    bool trataEnter(QKeyEvent* event);
    bool enterEmTextoMultilinha = true;
    // The control the key being handled went to.
    QWidget* alvoDaTecla() const { return m_alvo; }

private:
    struct Traducao {
        QPointer<QObject> target;
        QString caption;
    };
    QVector<Traducao> m_captions;
    int m_language = 1;
    bool m_centred = false;
    QPointer<QWidget> m_alvo; // the control the key being handled went to
};

// A caption of the templates in the library's active language (a caption without a translation
// keeps its Portuguese text).
QString legenda(const QString& portuguese, int language);
// The library's active language (1 when the library is not loaded).
int idiomaAtivo();

// The session's permissions for a screen, read from the server's three restriction functions:
// a flag is true exactly when its function gives 1 (null counts as 0).
struct Permissoes {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};
Permissoes LePermissoes();

// The simple screen: resizable, a "&Sair" button and Esc close it.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    QToolButton* B_Sair = nullptr;
    QAction* Sair1 = nullptr;

    virtual void B_SairClick() { close(); }
};

// The base of the library's small modal dialogs: "&OK" and "&Cancela" on the toolbar, Enter
// moving through the fields as in a form being filled in.
class TFilter5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TFilter5(QWidget* parent = nullptr);

    QToolButton* SpeedButton2 = nullptr; // "&OK"
    QToolButton* SpeedButton1 = nullptr; // "&Cancela"

    // A descendant's "&OK" does its own checks first and calls this one last.
    virtual void SpeedButton2Click();
    virtual void SpeedButton1Click();

protected:
    // Takes the focus away from the focused control, so that its leave-field handling runs.
    // False when that handling refused (it failed or aborted): the focus is back on the control.
    bool tiraFoco();
};

} // namespace qelta::framework
