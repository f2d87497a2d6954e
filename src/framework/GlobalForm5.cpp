/*
 * Builds the frame shared by the screens and dialogs: toolbar, client area, pop-up menu,
 * translated captions and keyboard handling. Captions enter through traduzivel, which remembers
 * the Portuguese text, and aplicaIdioma replays that list when the library's language changes.
 * While a screen is shown, an application-wide filter passes its keys to reservaTecla for shortcut
 * conflicts and to teclaPressionada for the press itself, which sends Enter to trataEnter. The
 * simple screen adds an exit button with Esc, and the small dialogs add confirm and cancel, taking
 * the focus off the current field before they close.
 */
#include "framework/GlobalForm5.h"

#include "platform/db/Database.h"
#include "platform/server/ServerCode.h"
#include "platform/ui/ErrorBoundary.h"
#include "shell/DataModuleLibrary.h"
#include "shell/Library.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::framework {

namespace {

// Captions of the templates in Spanish and English; the ones missing here keep their
// Portuguese text in every language.
const QHash<QString, shell::Texto3>& legendas() {
    // Built once, on the first call. The Portuguese text is both the key and the first entry, and
    // the match is exact, ampersand included: "&Sair" is found, "Sair" is not.
    static const QHash<QString, shell::Texto3> table = [] {
        QHash<QString, shell::Texto3> t;
        auto add = [&](const char* pt, const char* es, const char* en) {
            t.insert(QString::fromUtf8(pt), {QString::fromUtf8(pt), QString::fromUtf8(es), QString::fromUtf8(en)});
        };
        add("&Novo", "&Nuevo", "&New");
        add("&Altera", "&Edita", "&Edit");
        add("&Exclui", "&Borra", "&Delete");
        add("&Localiza", "En&contra", "&Find");
        add("&Filtro", "&Filtro", "&Filter");
        add("&Imprime", "&Imprime", "&Print");
        add("&Sair", "&Salir", "E&xit");
        add("&Adiciona", "&Añade", "&Adds");
        return t;
    }();
    return table;
}

// The standard icon shown with a caption, so the toolbars read at a glance.
QIcon iconeDe(const QString& caption, QStyle* style) {
    // Keyed by the Portuguese caption, so a button keeps its icon in every language; adicionaBotao
    // must therefore pass the untranslated text.
    static const QHash<QString, QStyle::StandardPixmap> icons{
        {QStringLiteral("&Novo"), QStyle::SP_FileIcon},
        {QStringLiteral("&Altera"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("&Exclui"), QStyle::SP_TrashIcon},
        {QStringLiteral("&Localiza"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("&Pesquisa"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("&Filtro"), QStyle::SP_FileDialogListView},
        {QStringLiteral("&Imprime"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("&Grava"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("&Sair"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("&OK"), QStyle::SP_DialogOkButton},
        {QStringLiteral("&Cancela"), QStyle::SP_DialogCancelButton},
        {QStringLiteral("C&opiar"), QStyle::SP_FileLinkIcon},
        {QStringLiteral("N&ova OP Mãe"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("Encerrar"), QStyle::SP_MediaStop},
        {QStringLiteral("Insumos"), QStyle::SP_DriveHDIcon},
        {QStringLiteral("&Fechar"), QStyle::SP_DialogNoButton},
        {QStringLiteral("&Gerar Consumo"), QStyle::SP_BrowserReload},
        {QStringLiteral("&Liberar OP"), QStyle::SP_DialogYesButton},
    };
    const auto it = icons.find(caption);
    return it == icons.end() ? QIcon() : style->standardIcon(*it);
}

// The policy test is on the Tab bit, so a control that takes focus only by click is passed over
// when Enter moves on.
bool aceitaFoco(QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

QString legenda(const QString& portuguese, int language) {
    const auto it = legendas().find(portuguese);
    return it == legendas().end() ? portuguese : it->in(language);
}

int idiomaAtivo() {
    return shell::DataModule_Library ? shell::DataModule_Library->siLangDispatcher_Main.active() : 1;
}

Permissoes LePermissoes() {
    db::Connection& c = db::Database::connectionOf(QStringLiteral("Data_Base"));
    // Each flag is a separate server call and nothing is cached here, so a screen that wants
    // current permissions has to call LePermissoes again.
    auto flag = [&](const char* name) {
        const QVariant v = server::call(c, QStringLiteral("QELTA.PKG_QELTA.") + QLatin1String(name), {});
        return v.isValid() && !v.isNull() && v.toDouble() == 1;
    };
    // The order must follow the fields of Permissoes (insert, update, delete); all three are bool,
    // so a swap would compile unnoticed.
    return {flag("GET_NO_INSERT"), flag("GET_NO_UPDATE"), flag("GET_NO_DELETE")};
}

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Dates and numbers of the plant's screens read as in Brazil ("dd/mm/yyyy", decimal comma)
    // on every control of the screen; the host program's own locale is left as it is.
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel_ToolBar = new QWidget(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name set above, which keeps the border and background of the
    // panel from spreading to its child widgets.
    Panel_ToolBar->setStyleSheet(
        QStringLiteral("#Panel_ToolBar { background: white; border-bottom: 1px solid #b8b8b8; }"));
    auto* panel = new QVBoxLayout(Panel_ToolBar);
    panel->setContentsMargins(4, 2, 4, 2);
    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(22, 22));
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));
    panel->addWidget(ToolBar1);
    layout->addWidget(Panel_ToolBar);

    ClientArea = new QWidget(this);
    ClientLayout = new QVBoxLayout(ClientArea);
    ClientLayout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(ClientArea, 1);

    PopupMenu1 = new QMenu(this);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // Set before any caption is registered, so the buttons and menus that descendants add get
    // their first text in the active language.
    m_language = idiomaAtivo();
    if (shell::DataModule_Library)
        connect(&shell::DataModule_Library->siLangDispatcher_Main, &shell::LanguageDispatcher::languageChanged, this,
                &TF_Global_Form5::aplicaIdioma);
}

// Hiding normally removes the filter already, and removing it twice is harmless. Doing it here
// ensures no key reaches this object while its base classes are being destroyed.
TF_Global_Form5::~TF_Global_Form5() { qApp->removeEventFilter(this); }

QToolButton* TF_Global_Form5::adicionaBotao(const QString& objectName, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(objectName);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setIcon(iconeDe(caption, style()));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // A click on the toolbar leaves the focus in the field being edited, so that field's leave
    // handling does not run by itself; TFilter5 forces it with tiraFoco.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(64);
    ToolBar1->addWidget(b);
    traduzivel(b, caption);
    return b;
}

void TF_Global_Form5::mostraBotao(QWidget* button, bool visible) {
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == button) {
            // The toolbar's layout follows the action that wraps the widget, so the action is what
            // must be switched; the direct call below serves widgets that are not on the toolbar.
            a->setVisible(visible);
            return;
        }
    button->setVisible(visible);
}

bool TF_Global_Form5::botaoVisivel(QWidget* button) const {
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == button)
            return a->isVisible();
    // Tests the widget's own hidden flag instead of isVisible, which would be false for every
    // button until the screen itself is shown.
    return !button->isHidden();
}

QAction* TF_Global_Form5::adicionaMenu(const QString& caption, const QKeySequence& shortcut, QMenu* menu) {
    auto* a = new QAction(this);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    (menu ? menu : PopupMenu1)->addAction(a);
    // The dialog needs the action too: Qt does not fire the shortcut of an action that sits only
    // in a pop-up menu attached to no window.
    addAction(a);
    traduzivel(a, caption);
    return a;
}

void TF_Global_Form5::traduzivel(QObject* target, const QString& caption) {
    // Keeps the Portuguese caption, not the translated one, because it is the lookup key for later
    // switches. A target registered twice has two entries, and the later one wins on each replay.
    m_captions.append({target, caption});
    const QString text = legenda(caption, m_language);
    // The specific types come first because buttons, labels and group boxes are widgets as well;
    // the last branch sets the window title and would otherwise catch them.
    if (auto* b = qobject_cast<QAbstractButton*>(target))
        b->setText(text);
    else if (auto* a = qobject_cast<QAction*>(target))
        a->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(target))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(target))
        g->setTitle(text);
    else if (auto* w = qobject_cast<QWidget*>(target))
        w->setWindowTitle(text);
}

void TF_Global_Form5::aplicaIdioma(int language) {
    m_language = language;
    // The list is emptied first because traduzivel appends to it again; looping over the member
    // itself would change it during the loop and double the entries. Targets destroyed meanwhile
    // have a null pointer and drop out here.
    const QVector<Traducao> captions = std::exchange(m_captions, {});
    for (const Traducao& t : captions)
        if (t.target)
            traduzivel(t.target, t.caption);
}

void TF_Global_Form5::centraliza() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar, and move() also positions the frame. With an available
    // area of 1920x1040 at the origin and a frame of 800x600, the centre is (959, 519) and the top
    // left becomes (560, 220).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TF_Global_Form5::showEvent(QShowEvent* event) {
    // The screen sees each key first: a filter on the application, limited to this window.
    qApp->installEventFilter(this);
    // Only the first show centres the screen; a later one leaves it where the user moved it.
    if (!m_centred) {
        m_centred = true;
        centraliza();
    }
    QDialog::showEvent(event);
}

void TF_Global_Form5::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool TF_Global_Form5::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride before it tries the shortcuts. Accepting it makes the key arrive
    // as an ordinary KeyPress, which then comes through this filter a second time.
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((event->type() != QEvent::KeyPress && !override) || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // The filter sees the keys of the whole application; other screens, and pop-up lists or
    // dialogs that are windows of their own, are left alone.
    if (w->window() != this)
        return false;
    m_alvo = w;
    if (override) {
        if (!reservaTecla(static_cast<QKeyEvent*>(event)))
            return false;
        event->accept();
        return true;
    }
    bool handled = false;
    // If teclaPressionada throws, the assignment never happens and the result stays false.
    ui::guarded([&] { handled = teclaPressionada(static_cast<QKeyEvent*>(event)); });
    return handled;
}

bool TF_Global_Form5::teclaPressionada(QKeyEvent* event) {
    // Covers the main and keypad Enter, also with Shift; combinations with Ctrl or Alt go on to
    // the control.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)))
        return trataEnter(event);
    return false;
}

bool TF_Global_Form5::trataEnter(QKeyEvent*) {
    QWidget* focused = m_alvo ? m_alvo.data() : QApplication::focusWidget();
    if (!focused || focused->window() != this)
        return false;
    // A grid, or an editor open inside one.
    for (QWidget* w = focused; w && w != this; w = w->parentWidget()) {
        // Grids are checked before multi-line texts, so Enter in a text editor open inside a cell
        // moves to the next column instead of adding a line.
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            QAbstractItemModel* model = grid->model();
            if (!model || model->columnCount() == 0)
                return true;
            QModelIndex current = grid->currentIndex();
            const int row = current.isValid() ? current.row() : 0;
            // Without a current cell the search starts at -1, so the first column tried is 0, in
            // row 0.
            int column = current.isValid() ? current.column() : -1;
            // The next visible column; after the last, the first.
            for (int step = 0; step < model->columnCount(); ++step) {
                // With three columns and column 1 hidden, Enter in column 0 tries 1, skips it and
                // stops at 2; from 2 it wraps to 0. The step limit ends the loop after one round
                // even if all are hidden.
                column = (column + 1) % model->columnCount();
                if (!grid->isColumnHidden(column))
                    break;
            }
            if (model->rowCount() > 0)
                grid->setCurrentIndex(model->index(row, column));
            // Brings the focus back to the grid when the key came from an editor inside it.
            grid->setFocus();
            return true;
        }
    }
    if (enterEmTextoMultilinha && (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused)))
        return false;
    // Next control in tab order that can take the focus.
    QWidget* next = focused->nextInFocusChain();
    // The focus chain is a ring, so the walk ends back at the starting control when no other one
    // qualifies.
    while (next && next != focused && (next->window() != this || !aceitaFoco(next)))
        next = next->nextInFocusChain();
    if (next && next != focused)
        next->setFocus(Qt::TabFocusReason);
    // Swallowed even when the focus could not move; otherwise QDialog could take Enter as a press
    // of its default button.
    return true;
}

// Events are processed inside this constructor, before a descendant's constructor body runs, so
// virtual calls made then reach this class's versions.
TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    B_Sair = adicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"));
    // Esc is a window shortcut leading to the same virtual method as the button, so a descendant
    // overriding B_SairClick covers both ways out.
    Sair1 = adicionaMenu(QStringLiteral("&Sair"), Qt::Key_Escape);
    connect(B_Sair, &QToolButton::clicked, this, ui::guard([this] { B_SairClick(); }));
    connect(Sair1, &QAction::triggered, this, ui::guard([this] { B_SairClick(); }));
    // Pending window messages run before the screen goes on.
    QCoreApplication::processEvents();
}

TFilter5::TFilter5(QWidget* parent) : TF_Global_Form5(parent) {
    SpeedButton2 = adicionaBotao(QStringLiteral("SpeedButton2"), QStringLiteral("&OK"), QString());
    SpeedButton1 = adicionaBotao(QStringLiteral("SpeedButton1"), QStringLiteral("&Cancela"), QString());
    connect(SpeedButton2, &QToolButton::clicked, this, ui::guard([this] { SpeedButton2Click(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, ui::guard([this] { SpeedButton1Click(); }));
}

bool TFilter5::tiraFoco() {
    // A guarded pointer, because the leave handling may destroy the control.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused || focused->window() != this)
        return true;
    // The leave check runs in the control's own guarded handler, which shows its message: a
    // refusal is seen by the count of failed handlers.
    const unsigned long before = ui::failedHandlers();
    // The focus-out event is delivered during this call, so the counter can be compared right
    // after it.
    focused->clearFocus();
    if (ui::failedHandlers() == before)
        return true;
    if (focused && focused->isVisible() && focused->isEnabled())
        focused->setFocus();
    return false;
}

void TFilter5::SpeedButton2Click() {
    // A field whose leave check refuses keeps the dialog open, with the focus on that field.
    if (!tiraFoco())
        return;
    done(QDialog::Accepted);
}

void TFilter5::SpeedButton1Click() {
    // The leave handling still runs, but its result is ignored: a refused field cannot keep the
    // user from cancelling.
    tiraFoco();
    done(QDialog::Rejected);
}

} // namespace qelta::framework
