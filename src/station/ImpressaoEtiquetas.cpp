/*
 * Lays out the production output window and connects it to EstacaoCore, which holds the state and
 * carries out the actions. User input goes from the panels, buttons and keys to m_core; atualiza
 * goes the other way and copies the core's Visao into the panels. The core also receives this
 * form, whose remaining methods show messages, weights and the scale's condition. After
 * construction inicia must succeed before the window is of use, and fecha ends the core's work.
 */
#include "station/ImpressaoEtiquetas.h"

#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"
#include "station/ImpressaoEtiquetasLogin.h"
#include "station/ImpressaoEtiquetasMensagem.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

namespace {
QString u8(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TF_ImpressaoEtiquetas::TF_ImpressaoEtiquetas(TF_ImpressaoEtiquetasLogin& login, QWidget* parent)
    : TF_Single_Form5(parent), m_loginTela(login) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetas"));
    setWindowTitle(u8("Saída da Produção"));
    btnSaldoProducao = adicionaBotao(QStringLiteral("btnSaldoProducao"), u8("Saldo &Produção"), QString());
    // Starts disabled; atualiza decides from the core's state when this button and
    // btnLerPreEtiqueta can be used.
    btnSaldoProducao->setEnabled(false);
    btnEtqPallet = adicionaBotao(QStringLiteral("btnEtqPallet"), QStringLiteral("Etq. Pallet"),
                                 QStringLiteral("Segunda via etiqueta pallet"));
    mostraBotao(btnEtqPallet, false);
    btnCarregarGRF =
        adicionaBotao(QStringLiteral("btnCarregarGRF"), QStringLiteral("&Carregar GRF"), QString());
    mostraBotao(btnCarregarGRF, false);
    btnLerPreEtiqueta = adicionaBotao(QStringLiteral("btnLerPreEtiqueta"), u8("<F9> &Ler Pré-Etiqueta"),
                                      u8("Ler Pré-Etiqueta"));
    btnLerPreEtiqueta->setEnabled(false);

    auto* corpo = new QHBoxLayout;
    Resumo = new PainelResumo(ClientArea);
    corpo->addWidget(Resumo);
    auto* centro = new QVBoxLayout;
    Cabecalho = new PainelCabecalho(ClientArea);
    Pesagem = new PainelPesagem(ClientArea);
    centro->addWidget(Cabecalho);
    centro->addWidget(Pesagem, 1);
    corpo->addLayout(centro, 1);
    Produtos = new PainelProdutos(ClientArea);
    corpo->addWidget(Produtos);
    ClientLayout->addLayout(corpo, 1);
    Acoes = new BarraAcoes(ClientArea);
    ClientLayout->addWidget(Acoes);

    m_mensagem = new TF_ImpressaoEtiquetasMensagem(this);
    // Created after the panels and the message box because the core receives this form, whose
    // methods write to them.
    m_core = std::make_unique<EstacaoCore>(shell::Data_Base(), login.login(), *this);

    connect(Acoes, &BarraAcoes::acionada, this, ui::guard([this](Acao a) { m_core->executa(a); }));
    // The preenchendo flag keeps the filling of the combo boxes from being taken for a choice. The
    // core changes line first, and only then does the login form refresh its processes, so that
    // form must outlive this window.
    connect(Cabecalho->cmbLinha, &QComboBox::activated, this, ui::guard([this](int i) {
                if (Cabecalho->preenchendo)
                    return;
                m_core->trocaLinha(i);
                m_loginTela.atualizaProcessos();
            }));
    connect(Cabecalho->cmbProcesso, &QComboBox::activated, this, ui::guard([this](int i) {
                if (!Cabecalho->preenchendo)
                    m_core->trocaProcesso(i);
            }));
    connect(Cabecalho->cmbBalanca, &QComboBox::activated, this, ui::guard([this](int i) {
                if (!Cabecalho->preenchendo)
                    m_core->trocaBalanca(i);
            }));
    // The panel sends the order as a plain number, which must match OrdemProdutosProcesso: 0
    // description, 1 product code, 2 most produced.
    connect(Produtos, &PainelProdutos::filtroMudou, this, ui::guard([this](bool minha, int ordem) {
                m_core->trocaFiltroProdutos(minha, OrdemProdutosProcesso(ordem));
            }));
    connect(Resumo, &PainelResumo::caixaSelecionada, this,
            ui::guard([this](int linha) { m_core->selecionaCaixa(linha); }));
    connect(Pesagem->btnConfirmar, &QPushButton::clicked, this,
            ui::guard([this] { m_core->executa(Acao::Confirmar); }));
    connect(Pesagem->chkDataImpressao, &QCheckBox::toggled, this, [this](bool on) {
        Pesagem->edtDataImpressao->setEnabled(on);
        Pesagem->chkFixar->setEnabled(on);
    });
    // dateChanged reports each intermediate date while the user types or steps; editingFinished
    // comes once, on Enter or when the field loses focus.
    connect(Pesagem->edtDataImpressao, &QDateEdit::dateChanged, this,
            ui::guard([this](const QDate& d) { m_core->alteraDataImpressao(d); }));
    connect(Pesagem->edtDataImpressao, &QDateEdit::editingFinished, this,
            ui::guard([this] { m_core->saiDataImpressao(); }));
    connect(Pesagem->chkBalanca, &QCheckBox::toggled, this,
            ui::guard([this](bool on) { m_core->chaveBalanca(on); }));
    resize(1024, 740);
}

// The child widgets are destroyed only after this body, so they still exist while the core closes.
// closeEvent may have closed it already, so fecha must accept a second call.
TF_ImpressaoEtiquetas::~TF_ImpressaoEtiquetas() {
    if (m_core)
        m_core->fecha();
}

bool TF_ImpressaoEtiquetas::inicia() {
    if (!m_core->inicia())
        return false;
    atualiza();
    return true;
}

void TF_ImpressaoEtiquetas::atualiza() {
    // Filling widgets can emit signals that lead back to the core, so a nested refresh is dropped
    // here.
    if (m_atualizando)
        return;
    m_atualizando = true;
    const Visao& v = m_core->visao();
    Cabecalho->mostra(*m_core, m_core->login());
    Pesagem->mostra(*m_core);
    Resumo->mostra(*m_core);
    Produtos->setVisible(v.painelProdutosVisivel);
    if (v.painelProdutosVisivel)
        Produtos->mostra(*m_core);
    Acoes->mostra(v);
    // The button and the products panel are alternatives: one is shown when the other is hidden.
    mostraBotao(btnSaldoProducao, !v.painelProdutosVisivel);
    btnSaldoProducao->setEnabled(v.saldoProducao && !v.somenteLeitura);
    btnLerPreEtiqueta->setEnabled(v.preEtiqueta && !v.somenteLeitura);
    m_atualizando = false;
}

int TF_ImpressaoEtiquetas::mensagem(const MensagemEstacao& m) {
    // The same dialog serves each message, so the text and all three buttons are set anew;
    // otherwise the previous message's would remain.
    m_mensagem->defineTexto(m.texto, m.texto2, m.vermelho, m.tamanhoFonte);
    m_mensagem->btnOk->setVisible(m.ok);
    m_mensagem->btnSim->setVisible(m.sim);
    m_mensagem->btnNao->setVisible(m.nao);
    return ui::messages().execModal(*m_mensagem);
}

// Weights arrive many times a second: only their fields and the confirmation are touched.
void TF_ImpressaoEtiquetas::mostraPesos(const QString& bruto, const QString& liquido) {
    Pesagem->edtPesoBruto->setText(bruto);
    Pesagem->edtPesoLiquido->setText(liquido);
    // The light is read from the core's state, not from the arguments, so that state must be
    // current before this call.
    Cabecalho->luzStatus->liga(m_core->visao().luzStatus);
}

// Read-only mode blocks the button but not the light, which still shows that the weighing is
// ready.
void TF_ImpressaoEtiquetas::habilitaConfirmacao(bool habilitada) {
    Pesagem->btnConfirmar->setEnabled(habilitada && !m_core->visao().somenteLeitura);
    Pesagem->luzPronta->liga(habilitada);
}

void TF_ImpressaoEtiquetas::focaProduto() {
    if (Pesagem->edtProduto->isEnabled())
        Pesagem->edtProduto->setFocus();
}

void TF_ImpressaoEtiquetas::aviso(const QString& titulo, const QString& texto) {
    ui::messages().message(ui::MessageKind::Warning, texto, ui::Ok, titulo);
}

void TF_ImpressaoEtiquetas::erro(const QString& texto) {
    ui::error(texto);
}

// The lost scale is said on the screen itself: a modal box would stop the line until someone
// answers it, while the scale comes back by itself.
void TF_ImpressaoEtiquetas::conexaoBalanca(bool conectada, const QString& mensagem) {
    Cabecalho->lblMensagemBalanca->setText(mensagem);
    // A lost connection without a text shows nothing, and a restored one hides the label.
    Cabecalho->lblMensagemBalanca->setVisible(!conectada && !mensagem.isEmpty());
}

bool TF_ImpressaoEtiquetas::reservaTecla(QKeyEvent* event) {
    // Only looks the key up; the action itself runs in teclaPressionada.
    return acaoDaTecla(event->key(), event->modifiers()) != Acao::Nenhuma;
}

bool TF_ImpressaoEtiquetas::teclaPressionada(QKeyEvent* event) {
    bool tratada = false;
    // The result comes out through the captured variable, which stays false if the core fails
    // before answering. The base class sees only keys not handled here.
    ui::guarded([&] { tratada = m_core->teclaPressionada(event->key(), event->modifiers()); });
    return tratada || TF_Single_Form5::teclaPressionada(event);
}

void TF_ImpressaoEtiquetas::closeEvent(QCloseEvent* event) {
    m_core->fecha();
    TF_Single_Form5::closeEvent(event);
}

} // namespace qelta::station
