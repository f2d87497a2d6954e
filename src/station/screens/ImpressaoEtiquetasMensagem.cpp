/*
 * Builds the station's message box and lets callers reuse it with new texts. The constructor lays
 * out two labels and three buttons; defineTexto then sets wording, colour and size without
 * touching the buttons, whose visibility callers set directly. A click closes the box with that
 * button's own result code, which is how the caller learns the answer, and showing the box plays
 * the error sound.
 */
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include "shell/MensagemPadrao.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace qelta::station {

TF_ImpressaoEtiquetasMensagem::TF_ImpressaoEtiquetasMensagem(QWidget* parent) : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasMensagem"));
    setWindowTitle(QStringLiteral("Mensagem"));
    Panel_ToolBar->hide();
    lblMensagem = new QLabel(ClientArea);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setWordWrap(true);
    lblMensagem->setAlignment(Qt::AlignCenter);
    lblMensagem->setMinimumHeight(120);
    lblMensagem2 = new QLabel(ClientArea);
    lblMensagem2->setObjectName(QStringLiteral("lblMensagem2"));
    lblMensagem2->setWordWrap(true);
    lblMensagem2->setAlignment(Qt::AlignCenter);
    ClientLayout->addWidget(lblMensagem, 1);
    ClientLayout->addWidget(lblMensagem2);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    btnOk = new QPushButton(QStringLiteral("&OK"), ClientArea);
    btnSim = new QPushButton(QStringLiteral("&Sim"), ClientArea);
    btnNao = new QPushButton(QString::fromUtf8("&Não"), ClientArea);
    for (QPushButton* b : {btnOk, btnSim, btnNao}) {
        b->setMinimumSize(120, 48);
        botoes->addWidget(b);
    }
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao->setObjectName(QStringLiteral("btnNao"));
    botoes->addStretch();
    ClientLayout->addLayout(botoes);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnSim, &QPushButton::clicked, this, [this] { done(6); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(7); });
    resize(620, 300);
}

void TF_ImpressaoEtiquetasMensagem::defineTexto(const QString& texto, const QString& texto2, bool vermelho,
                                                int tamanhoFonte) {
    QFont f = lblMensagem->font();
    // A positive size is doubled, so 12 gives 24 points; zero or a negative value falls back to 20
    // points.
    f.setPointSize(tamanhoFonte > 0 ? tamanhoFonte * 2 : 20);
    f.setBold(true);
    lblMensagem->setFont(f);
    lblMensagem->setStyleSheet(vermelho ? QStringLiteral("color: #c00000") : QStringLiteral("color: black"));
    lblMensagem->setText(texto);
    lblMensagem2->setText(texto2);
    // An empty second line is hidden, so it takes no room under the main text.
    lblMensagem2->setVisible(!texto2.isEmpty());
}

void TF_ImpressaoEtiquetasMensagem::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    shell::TF_MensagemPadrao::TocaSomErro();
}

bool TF_ImpressaoEtiquetasMensagem::teclaPressionada(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc ends with 7 whichever buttons are visible, so a box offering only btnOk can still
        // return 7 instead of 1.
        done(7);
        return true;
    }
    return TF_Global_Form5::teclaPressionada(event);
}

} // namespace qelta::station
