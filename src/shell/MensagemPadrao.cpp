/*
 * Builds the station's fixed-size message dialog and the helper that shows it with a single
 * button. ExibeMensagemPadrao sets text, font size and sound flag on a local dialog and then runs
 * it through the message service. Showing the dialog triggers showEvent, which plays the error
 * sound if the flag is set. Each button ends the dialog with its own ui result code.
 */
#include "shell/MensagemPadrao.h"

#include "platform/settings/Settings.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelta::shell {

// CustomizeWindowHint with just the title hint drops the default system menu and close button.
TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(710, 295);
    auto* layout = new QVBoxLayout(this);
    lblMsg = new QLabel(this);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    font.setPixelSize(19);
    lblMsg->setFont(font);
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(lblMsg, 1);
    auto* buttons = new QHBoxLayout();
    btnSim = new QPushButton(QStringLiteral("&Sim"), this);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnNao = new QPushButton(QStringLiteral("&Não"), this);
    // Enter answers Ok unless another button has the focus.
    btnOk->setDefault(true);
    connect(btnSim, &QPushButton::clicked, this, [this] { done(ui::Yes); });
    connect(btnOk, &QPushButton::clicked, this, [this] { done(ui::Ok); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(ui::No); });
    buttons->addStretch();
    for (QPushButton* b : {btnSim, btnOk, btnNao})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
}

// startDetached reports whether the player started, not whether it played the file, so the call
// does not wait for the sound. A missing file or a player that cannot start ends in the beep.
QString TF_MensagemPadrao::TocaSomErro() {
    const QString fallback = QApplication::applicationDirPath() + QStringLiteral("/../share/qelta/erro.wav");
    const QString file = settings::value(QStringLiteral("sound/errorFile"), fallback);
    if (QFileInfo(file).isFile() && QProcess::startDetached(QStringLiteral("aplay"), {QStringLiteral("-q"), file}))
        return file;
    QApplication::beep();
    return {};
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The flag is read at show time, so it has to be set before the dialog is run.
    if (DisparaSomErro)
        TocaSomErro();
    QApplication::processEvents(); // painted at once
}

void ExibeMensagemPadrao(const QString& text, int fontSize, bool sound) {
    TF_MensagemPadrao dialog;
    // Working on a copy of the label's font keeps its family and bold weight while the pixel size
    // changes.
    QFont font = dialog.lblMsg->font();
    font.setPixelSize(fontSize);
    dialog.lblMsg->setFont(font);
    dialog.lblMsg->setText(text.trimmed());
    dialog.DisparaSomErro = sound;
    dialog.btnSim->hide();
    dialog.btnNao->hide();
    dialog.btnOk->show();
    ui::messages().execModal(dialog);
}

} // namespace qelta::shell
