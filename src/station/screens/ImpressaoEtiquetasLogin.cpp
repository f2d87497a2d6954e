/*
 * Logs a user on to a production line and process, then runs the label station as a modal window.
 * LoginEstacao holds the selection and decides the result; the form mirrors it in the combo boxes
 * and passes user choices back. Changing the line refreshes the processes, and m_preenchendo keeps
 * programmatic filling from being taken for a user choice. B_OKClick() maps each login result to a
 * message, a retry or a close, and on success creates, starts and shows the station. When the
 * station ends, the login is cancelled and the form closes.
 */
#include "station/screens/ImpressaoEtiquetasLogin.h"

#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"
#include "shell/MensagemPadrao.h"
#include "shell/TextRoutines.h"
#include "station/screens/ImpressaoEtiquetas.h"
#include "station/screens/VerificaSenha.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

namespace {
QString u8(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

// Gives access to one hook shared by the whole program. It is returned by reference so that it can
// be assigned, and B_OKClick() calls it, if set, with a started station before that is shown.
std::function<void(TF_ImpressaoEtiquetas&)>& TF_ImpressaoEtiquetasLogin::aoAbrirEstacao() {
    static std::function<void(TF_ImpressaoEtiquetas&)> f;
    return f;
}

TF_ImpressaoEtiquetasLogin::TF_ImpressaoEtiquetasLogin(QWidget* parent) : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasLogin"));
    setWindowTitle(QStringLiteral("Login"));
    B_OK = adicionaBotao(QStringLiteral("B_OK"), QStringLiteral("OK"), u8("Loga o usuário"));
    B_Cancelar =
        adicionaBotao(QStringLiteral("B_Cancelar"), QStringLiteral("Cancel"), QStringLiteral("Fecha a tela"));
    connect(B_OK, &QToolButton::clicked, this, ui::guard([this] { B_OKClick(); }));
    connect(B_Cancelar, &QToolButton::clicked, this, ui::guard([this] { B_CancelarClick(); }));

    ClientLayout->addWidget(new QLabel(u8("Digite o nome e a Senha do Usuário"), ClientArea));
    auto* form = new QFormLayout;
    edtUsuario = new QLineEdit(ClientArea);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtUsuario->setReadOnly(true);
    edtSenha = new QLineEdit(ClientArea);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    campoSenha(edtSenha);
    cmbLinha = new QComboBox(ClientArea);
    cmbLinha->setObjectName(QStringLiteral("cmbLinha"));
    cmbProcesso = new QComboBox(ClientArea);
    cmbProcesso->setObjectName(QStringLiteral("cmbProcesso"));
    lblProcesso = new QLabel(QStringLiteral("Processo"), ClientArea);
    form->addRow(u8("Usuário"), edtUsuario);
    form->addRow(QStringLiteral("Senha"), edtSenha);
    form->addRow(QStringLiteral("Linha"), cmbLinha);
    form->addRow(lblProcesso, cmbProcesso);
    ClientLayout->addLayout(form);
    auto* grupo = new QGroupBox(QStringLiteral("Porta Impressora"), ClientArea);
    auto* gl = new QVBoxLayout(grupo);
    cmbPortaImpressora = new QComboBox(grupo);
    cmbPortaImpressora->setObjectName(QStringLiteral("cmbPortaImpressora"));
    cmbPortaImpressora->setEditable(true);
    cmbPortaImpressora->addItems(LoginEstacao::portasImpressora());
    gl->addWidget(cmbPortaImpressora);
    ClientLayout->addWidget(grupo);
    ClientLayout->addStretch();

    m_login =
        std::make_unique<LoginEstacao>(shell::Data_Base(), shell::UsuarioAtual(), shell::NomeComputador());
    // mostra() comes before the lists and the printer port are read from the login. The combo
    // signals are connected further down, so this first filling selects nothing by itself.
    m_login->mostra();
    preencheLinhas();
    cmbPortaImpressora->setCurrentText(m_login->portaImpressora);

    connect(cmbLinha, &QComboBox::currentIndexChanged, this, ui::guard([this](int i) {
                if (m_preenchendo)
                    return;
                // The chosen line decides which processes are offered, so the second list is
                // rebuilt after the login has taken the new line.
                m_login->selecionaLinha(i);
                atualizaProcessos();
            }));
    connect(cmbProcesso, &QComboBox::currentIndexChanged, this, ui::guard([this](int i) {
                if (!m_preenchendo)
                    m_login->selecionaProcesso(i);
            }));
    resize(460, 330);
}

TF_ImpressaoEtiquetasLogin::~TF_ImpressaoEtiquetasLogin() {
    // The station was constructed with a reference to this form, so it is destroyed while the form
    // and its login still exist. Deleting a null pointer does nothing.
    delete m_station.data();
    if (m_login)
        m_login->cancela();
}

TF_ImpressaoEtiquetas* TF_ImpressaoEtiquetasLogin::station() const {
    return static_cast<TF_ImpressaoEtiquetas*>(m_station.data());
}

void TF_ImpressaoEtiquetasLogin::preencheLinhas() {
    m_preenchendo = true;
    cmbLinha->clear();
    for (const Registro& l : m_login->linhas())
        cmbLinha->addItem(l.texto(QStringLiteral("DESCRICAO")), l.valor(QStringLiteral("ID_LINHA_PRODUCAO")));
    cmbLinha->setCurrentIndex(m_login->linhaAtual());
    m_preenchendo = false;
    // Called after the flag is reset because atualizaProcessos() sets and clears the same flag
    // itself; nested inside, it would end the protection early.
    atualizaProcessos();
}

void TF_ImpressaoEtiquetasLogin::atualizaProcessos() {
    m_preenchendo = true;
    // The login has the last word on the line: if it holds another index than the combo, the combo
    // is put back, with the flag preventing a new selection.
    if (cmbLinha->currentIndex() != m_login->linhaAtual())
        cmbLinha->setCurrentIndex(m_login->linhaAtual());
    cmbProcesso->clear();
    for (const Registro& p : m_login->processos())
        cmbProcesso->addItem(p.texto(QStringLiteral("DESCRICAO")), p.valor(QStringLiteral("ID_PROCESSO")));
    cmbProcesso->setCurrentIndex(m_login->processoAtual());
    // The process choice is shown only when the login reports stages, though the list is filled
    // either way.
    const bool etapas = m_login->possuiEtapas();
    lblProcesso->setVisible(etapas);
    cmbProcesso->setVisible(etapas);
    m_preenchendo = false;
}

void TF_ImpressaoEtiquetasLogin::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    edtUsuario->setText(m_login->usuario());
    edtSenha->setFocus();
}

bool TF_ImpressaoEtiquetasLogin::teclaPressionada(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter confirms from whichever field has the focus. The call is wrapped here because it
        // does not pass through the guarded button signal.
        ui::guarded([this] { B_OKClick(); });
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        B_CancelarClick();
        return true;
    }
    return TF_Global_Form5::teclaPressionada(event);
}

void TF_ImpressaoEtiquetasLogin::B_OKClick() {
    // The printer port is handed over before ok() runs, so the login has the current text,
    // including one typed by hand.
    m_login->portaImpressora = cmbPortaImpressora->currentText();
    const QString senha = edtSenha->text();
    const LoginEstacao::Resultado r = m_login->ok(senha);
    // A wrong password empties the field for another try. A missing line or active order keeps the
    // form and its entries. A missing production place cancels the login and closes the form.
    switch (r) {
    case LoginEstacao::Resultado::SenhaIncorreta:
        ui::error(m_login->mensagem);
        edtSenha->clear();
        edtSenha->setFocus();
        return;
    case LoginEstacao::Resultado::SemLinha:
        ui::warning(m_login->mensagem);
        return;
    case LoginEstacao::Resultado::SemOrdemAtiva:
        shell::ExibeMensagemPadrao(m_login->mensagem, 27, true);
        return;
    case LoginEstacao::Resultado::SemLocalProducao:
        ui::error(m_login->mensagem);
        m_login->cancela();
        close();
        return;
    case LoginEstacao::Resultado::Ok:
        break;
    }
    // The password is removed from the field before the station opens, so it is not still there if
    // inicia() fails and the form remains in use.
    edtSenha->clear();
    auto* station = new TF_ImpressaoEtiquetas(*this);
    m_station = station;
    // If the station cannot start, it is deleted and the login form stays open for another
    // attempt.
    if (!station->inicia()) {
        delete station;
        return;
    }
    if (aoAbrirEstacao())
        aoAbrirEstacao()(*station);
    ui::messages().execModal(*station);
    // Execution continues here once the modal station has ended. The station is destroyed first,
    // and then the login it worked under is cancelled.
    delete m_station.data();
    m_login->cancela();
    close();
}

void TF_ImpressaoEtiquetasLogin::B_CancelarClick() {
    m_login->cancela();
    close();
}

} // namespace qelta::station
