/*
 * Turns an exception into text and shows it in one reusable modal dialog. Translate either hands
 * accounting inconsistencies to their own screen or queues the text, and the outermost call drains
 * the queue through Exibe. Exibe keeps the raw text, asks the server for a readable version and
 * blocks until the dialog closes. The queue and the m_exibindo flag are what keep nested calls
 * from opening the same dialog twice.
 */
#include "shell/Erro.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"
#include "shell/ProcessarContabilizacaoInconsistencia.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qelta::shell {

// Rethrows the stored exception so that the catch clauses can sort it by type; the pointer must
// not be null, as std::rethrow_exception requires. The specific types stay ahead of
// std::exception, since the first matching clause wins.
QString mensagemDe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError& e) {
        return e.serverMessage();
    } catch (const db::UserError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(479, 208);
    setStyleSheet(QStringLiteral("QDialog#F_Erro { background: white; border: 1px solid #8a9bb5; }"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    top->addWidget(icon, 0, Qt::AlignTop);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFixedSize(305, 90);
    Memo1->setStyleSheet(QStringLiteral("color: navy; background: white;"));
    // With this policy Qt builds the context menu from the actions added to the memo, replacing
    // the standard edit menu.
    Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copiar informações técnicas"), Memo1);
    connect(copy, &QAction::triggered, this, [this] { CopiarInformacoesTecnicas(); });
    auto* close = new QAction(QStringLiteral("Fechar"), Memo1);
    close->setShortcut(Qt::Key_Return);
    connect(close, &QAction::triggered, this, &QDialog::accept);
    Memo1->addActions({copy, close});
    top->addWidget(Memo1, 1);
    layout->addLayout(top);
    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setFlat(true);
    SpeedButton1->setDefault(true);
    SpeedButton1->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(SpeedButton1, 0, Qt::AlignRight);
}

// Reads the memo and the stored raw text, so the result describes the error displayed last. When
// no server translation was obtained, both sections hold the same text.
QString TF_Erro::InformacoesTecnicas() const {
    return QStringList{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                       QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica}
        .join(QLatin1Char('\n'));
}

void TF_Erro::CopiarInformacoesTecnicas() { QApplication::clipboard()->setText(InformacoesTecnicas()); }

void TF_Erro::Translate(std::exception_ptr error) {
    const QString raw = mensagemDe(error);
    // These errors bypass the queue and the dialog: the marker may stand anywhere in the raw text,
    // and the details are read from the database instead.
    if (raw.contains(QLatin1String("CTB_ONLINE"))) {
        ProcessaInconsistenciaContabil();
        return;
    }
    // One dialog serves every error: one raised while another is on screen (a timer, a socket)
    // waits for it to close and is shown next.
    m_fila.append(raw);
    // execModal runs its own event loop, so this method can be entered again during a display. If
    // B arrives while A is on screen, B is queued and this call returns; the outer loop shows B
    // once A closes.
    if (m_exibindo)
        return;
    m_exibindo = true;
    // Lowers the flag on every exit, including an exception from Exibe. Left raised, it would make
    // all later errors queue without ever being shown.
    struct Fim {
        bool& exibindo;
        ~Fim() { exibindo = false; }
    } fim{m_exibindo};
    while (!m_fila.isEmpty())
        Exibe(m_fila.takeFirst());
}

void TF_Erro::Exibe(const QString& raw) {
    // Stored before the server call, so the technical text is available whatever the translation
    // gives.
    sMensagemTecnica = raw;
    // When the server cannot be asked (the connection is gone), the raw text is shown rather
    // than losing the error altogether.
    QString shown = raw;
    if (db::Database* d = db::Database::find(QStringLiteral("Data_Base")); d && d->connected()) {
        try {
            shown = server::call(d->connection(), QStringLiteral("QELTA.PKG_ERRO.MENSAGEM_ERRO"), {raw}).toString();
        } catch (...) {
        }
    }
    Memo1->setPlainText(shown);
    ui::messages().execModal(*this);
}

// The server procedure runs before the query is opened, and the screen appears only if the query
// finds rows. The screen is local to the try block, so it is already destroyed when the rows are
// deleted, on both the normal and the failing path.
void TF_Erro::ProcessaInconsistenciaContabil() {
    db::Connection& c = Data_Base();
    server::call(c, QStringLiteral("QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"));
    // The list is emptied after every display, also when showing it fails.
    auto empty = [&c] {
        server::call(c, QStringLiteral("QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"));
        c.execute(QStringLiteral("DELETE FROM QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE ID_SESSAO = qelta_session_id()"));
    };
    try {
        TF_ProcessarContabilizacaoInconsistencia screen;
        screen.Q_Inconsistencia->close();
        screen.Q_Inconsistencia->open();
        if (!screen.Q_Inconsistencia->isEmpty())
            ui::messages().execModal(screen);
    } catch (...) {
        empty();
        throw;
    }
    empty();
}

} // namespace qelta::shell
