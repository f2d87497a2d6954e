/*
 * Puts the station's main screen together and links it to EstacaoCore in both directions. Input
 * from the panels, buttons and keys is passed to the core; the core answers through the
 * EstacaoListener methods, which refill the panels, move the focus or open dialogs and return
 * their results. Painting can itself raise signals, so the preenchendo flags and m_atualizando
 * keep a fill from being taken for input or from starting inside another. The constructor only
 * builds and connects; inicia() must succeed before the screen is used, and closing ends the
 * core's work and gives its session back.
 */
#include "station/screens/ImpressaoEtiquetas.h"
#include "station/rules/ApoioEstacao.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"
#include "shell/MensagemPadrao.h"
#include "station/screens/ImpressaoEtiquetasAlteraLote.h"
#include "station/screens/VerificaSenha.h"
#include "station/screens/ImpressaoEtiquetaConferencia.h"
#include "station/screens/ImpressaoEtiquetaQuantidade.h"
#include "station/screens/ImpressaoEtiquetaSaldoProducao.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"
#include "station/screens/ControleParadaProducao.h"
#include "station/screens/FiltroAtividade.h"
#include "station/rules/PacotesGrf.h"

#include "framework/VisualizaEtiqueta.h"
#include "labels/LayoutPreview.h"
#include "station/rules/ConfirmacaoCaixa.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

TF_ImpressaoEtiquetas::TF_ImpressaoEtiquetas(TF_ImpressaoEtiquetasLogin& login, QWidget* parent)
    : TF_Single_Form5(parent), m_loginTela(login) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetas"));
    setWindowTitle(u8("Saída da Produção"));
    btnSaldoProducao = adicionaBotao(QStringLiteral("btnSaldoProducao"), u8("Saldo &Produção"), QString());
    btnSaldoProducao->setEnabled(false);
    btnEtqPallet = adicionaBotao(QStringLiteral("btnEtqPallet"), QStringLiteral("Etq. Pallet"),
                                 QStringLiteral("Segunda via etiqueta pallet"));
    mostraBotao(btnEtqPallet, false);
    btnCarregarGRF =
        adicionaBotao(QStringLiteral("btnCarregarGRF"), QStringLiteral("&Carregar GRF"), QString());
    // Hidden until preenche() finds that the order has graphic packages.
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
    // The core gets this screen as its listener, so the panels and the message window that its
    // callbacks use are created before it.
    m_core = std::make_unique<EstacaoCore>(shell::Data_Base(), login.login(), *this);
    // Holds a reference to the core. It is declared after m_core in the class, so it is destroyed
    // first.
    m_filtroAtividade = std::make_unique<FiltroAtividade>(*m_core);

    // ui::guard runs the handler inside the error boundary, so a failure in the core does not
    // escape into Qt's signal delivery. The other handlers that call the core are wrapped the same
    // way.
    connect(Acoes, &BarraAcoes::acionada, this, ui::guard([this](Acao a) { m_core->executa(a); }));
    connect(btnSaldoProducao, &QToolButton::clicked, this, ui::guard([this] { B_SaldoProducaoClick(); }));
    connect(Cabecalho->cmbLinha, &QComboBox::activated, this, ui::guard([this](int i) {
                if (Cabecalho->preenchendo)
                    return;
                m_core->trocaLinha(i);
                // After the core has changed line, so that the login screen refreshes its
                // processes from the new state.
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
    // The panel sends the order as a plain number, so its values must match those of
    // OrdemProdutosProcesso.
    connect(Produtos, &PainelProdutos::filtroMudou, this, ui::guard([this](bool minha, int ordem) {
                m_core->trocaFiltroProdutos(minha, OrdemProdutosProcesso(ordem));
            }));
    connect(Resumo, &PainelResumo::caixaSelecionada, this,
            ui::guard([this](int linha) { m_core->selecionaCaixa(linha); }));
    connect(Resumo->btnEncerrarPallet, &QPushButton::clicked, this,
            ui::guard([this] { m_core->executa(Acao::EncerrarPallet); }));
    connect(Resumo->btnReabrirPallet, &QPushButton::clicked, this,
            ui::guard([this] { m_core->executa(Acao::ReabrirPallet); }));
    connect(Resumo, &PainelResumo::visualizar, this, ui::guard([this](int linha) { visualizaCaixa(linha); }));
    connect(Pesagem->btnConfirmar, &QPushButton::clicked, this,
            ui::guard([this] { m_core->executa(Acao::Confirmar); }));
    // toggled also fires when code changes the box, so the date and its fixing box follow it
    // either way.
    connect(Pesagem->chkDataImpressao, &QCheckBox::toggled, this, [this](bool on) {
        Pesagem->edtDataImpressao->setEnabled(on);
        Pesagem->chkFixar->setEnabled(on);
    });
    // Each change of the date goes to the core at once; leaving the field is reported separately,
    // by saiDataImpressao().
    connect(Pesagem->edtDataImpressao, &QDateEdit::dateChanged, this,
            ui::guard([this](const QDate& d) { m_core->alteraDataImpressao(d); }));
    connect(Pesagem->edtDataImpressao, &QDateEdit::editingFinished, this,
            ui::guard([this] { m_core->saiDataImpressao(); }));
    connect(Pesagem->chkBalanca, &QCheckBox::toggled, this,
            ui::guard([this](bool on) { m_core->chaveBalanca(on); }));
    connect(btnCarregarGRF, &QToolButton::clicked, this, ui::guard([this] { carregaGrf(); }));
    conectaEntrada();
    resize(1024, 740);
}

// Product entry and box inputs: the fields forward what the operator does to the core.
void TF_ImpressaoEtiquetas::conectaEntrada() {
    PainelPesagem* p = Pesagem;
    // textEdited fires for typing but not for setText, so filling the field from the core does not
    // come back as input.
    connect(p->edtProduto, &QLineEdit::textEdited, this,
            ui::guard([this](const QString& t) { m_core->digitaProduto(t); }));
    connect(p->edtProduto, &QLineEdit::editingFinished, this, ui::guard([this] {
                if (Pesagem->preenchendo || m_entrandoProduto)
                    return;
                m_entrandoProduto = true;
                // entraProduto() can open a message box, which takes the focus and fires
                // editingFinished again while the first call still runs; the flag drops that
                // second call. The scope guard clears it on an exception too, otherwise product
                // entry would stay blocked.
                const auto fim = qScopeGuard([this] { m_entrandoProduto = false; });
                m_core->entraProduto();
            }));
    connect(p->btnPesquisaProduto, &QToolButton::clicked, this,
            ui::guard([this] { m_core->pesquisaProduto(); }));
    connect(Produtos, &PainelProdutos::tileClicado, this,
            ui::guard([this](const QString& codigo) { m_core->tileProduto(codigo); }));
    connect(p->edtPecas, &QLineEdit::textEdited, this,
            ui::guard([this](const QString& t) { m_core->alteraPecas(t.toDouble()); }));
    connect(p->edtPecas, &QLineEdit::editingFinished, this, ui::guard([this] {
                // A read-only field holds a value the operator did not type, so leaving it
                // validates nothing.
                if (!Pesagem->preenchendo && !Pesagem->edtPecas->isReadOnly())
                    m_core->validaPecas();
            }));
    connect(p->edtPesoPadrao, &QLineEdit::textEdited, this, ui::guard([this](const QString& t) {
                m_core->alteraPesoPadrao(QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
            }));
    connect(p->edtPesoPadrao, &QLineEdit::editingFinished, this,
            ui::guard([this] { m_core->aplicaPesoPadrao(); }));
    // clicked, unlike toggled, fires only for the operator's own click, so setting the box from
    // the core does not report back to it.
    connect(p->chkPesoPadrao, &QCheckBox::clicked, this,
            ui::guard([this](bool on) { m_core->pesoPadraoLigado(on); }));
    connect(p->chkPesagemAutomatica, &QCheckBox::clicked, this,
            ui::guard([this](bool on) { m_core->marcaPesagemAutomatica(on); }));
    connect(p->chkMultiplasEtiquetas, &QCheckBox::clicked, this,
            ui::guard([this](bool on) { m_core->marcaMultiplasEtiquetas(on); }));
    connect(p->chkPesoPadraoVariavel, &QCheckBox::clicked, this,
            ui::guard([this] { m_core->aplicaPesoPadraoVariavel(); }));
    connect(p->chkFixar, &QCheckBox::clicked, this, ui::guard([this](bool on) { m_core->marcaFixar(on); }));
    connect(p->cmbRecipiente, &QComboBox::activated, this,
            ui::guard([this](int i) { m_core->escolheRecipiente(i); }));
    connect(p->edtVaras, &QLineEdit::editingFinished, this,
            ui::guard([this] { m_core->alteraVaras(Pesagem->edtVaras->text().toInt()); }));
    connect(p->btnConfirmaLote, &QPushButton::clicked, this, ui::guard([this] { m_core->confirmaLotes(); }));
    connect(p->gridLoteAbate, &QTableWidget::itemChanged, this, ui::guard([this](QTableWidgetItem* it) {
                // itemChanged also fires for cells written by code. Without this test, filling the
                // grid would send the core's own lots back to it as edits.
                if (!Pesagem->preenchendo)
                    m_core->editaLote(it->row(), it->column(), it->text());
            }));
    connect(Cabecalho->cmbOrdemProducao, &QComboBox::activated, this, ui::guard([this](int i) {
                if (!Cabecalho->preenchendo)
                    m_core->escolheOrdem(i);
            }));
    connect(Cabecalho->edtEtiquetaOP, &QLineEdit::editingFinished, this, ui::guard([this] {
                const QString t = Cabecalho->edtEtiquetaOP->text();
                // Emptied before the core reads the label, so the field is ready for the next one
                // even if this one fails.
                Cabecalho->edtEtiquetaOP->clear();
                m_core->leEtiquetaOP(t);
            }));
}

// The frame filters the application's events: entering the product and pieces fields is seen here.
bool TF_ImpressaoEtiquetas::eventFilter(QObject* watched, QEvent* event) {
    // The event is only watched, not consumed: it still goes on to the base filter, so the focus
    // moves as usual.
    if (event->type() == QEvent::FocusIn) {
        if (watched == Pesagem->edtProduto)
            ui::guarded([&] { m_core->entraCampoProduto(); });
        else if (watched == Pesagem->edtPecas)
            ui::guarded([&] { m_core->entraPecas(); });
    }
    return TF_Single_Form5::eventFilter(watched, event);
}

// Keys of the product field and of the lot grid go to the core before the frame's own Enter.
bool TF_ImpressaoEtiquetas::teclaEntrada(QKeyEvent* event) {
    // Returns true when the key was used up here; teclaPressionada() then refills the screen and
    // passes the key no further.
    QWidget* f = QApplication::focusWidget();
    if (f == Pesagem->edtProduto)
        return m_core->teclaProduto(event->key(), event->text());
    // Enter in the rods field recomputes and moves to the container selector.
    if (f == Pesagem->edtVaras && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_core->alteraVaras(Pesagem->edtVaras->text().toInt());
        // Moved after the recomputation, so the container is chosen with the new number of rods in
        // place.
        Pesagem->cmbRecipiente->setFocus();
        return true;
    }
    QTableWidget* grade = Pesagem->gridLoteAbate;
    // While a cell is being edited the focus is on its editor, a descendant of the grid, so both
    // cases count as being in the grid.
    if (!f || (f != grade && !grade->isAncestorOf(f)))
        return false;
    const int k = event->key();
    // Delete needs Ctrl; alone it is left to the cell editor, where it erases a character.
    const bool dele = k == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier);
    // Other keys go on untouched, so ordinary typing still reaches the cell.
    if (k != Qt::Key_F2 && k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Left &&
        k != Qt::Key_Right && k != Qt::Key_Up && k != Qt::Key_Down && !dele)
        return false;
    // An open cell editor gives its text first.
    if (auto* editor = qobject_cast<QLineEdit*>(f))
        m_core->editaLote(grade->currentRow(), grade->currentColumn(), editor->text());
    // By now the typed text is in the core, so the key acts on the new value; the current cell was
    // read before the key could move it.
    grade->setFocus(); // closes the editor
    m_core->teclaGradeLote(k, event->modifiers());
    return true;
}

bool TF_ImpressaoEtiquetas::pergunta(const QString& texto) {
    return ui::question(texto);
}

void TF_ImpressaoEtiquetas::mensagemGrande(const QString& texto, int tamanhoFonte, bool som) {
    shell::ExibeMensagemPadrao(texto, tamanhoFonte, som);
}

// The balance window of the current order and product, one per screen, shown while it is not.
void TF_ImpressaoEtiquetas::B_SaldoProducaoClick() {
    // The window takes its query keys from the product details, so without a product or details
    // there is nothing to look up.
    if (m_core->caixa.produto.trimmed().isEmpty() || m_core->detalhesProduto().vazio())
        return;
    // The first click creates the window as a child of this screen, and later clicks find that
    // same child.
    auto* saldo = findChild<TF_ImpressaoEtiquetaSaldoProducao*>();
    if (!saldo)
        saldo = new TF_ImpressaoEtiquetaSaldoProducao(*m_core, this);
    if (!saldo->isVisible())
        saldo->show();
}

bool TF_ImpressaoEtiquetas::conferenciaEtiquetas(double idItem, const QString& codigo,
                                                 QVector<TEtiquetaInterna>& lidas) {
    TF_ImpressaoEtiquetaConferencia dialogo(shell::Data_Base(), m_core->login().parametroPeriferico, idItem, lidas,
                                            this);
    // A code that was already read is checked before the dialog opens, so the operator need not
    // read it again.
    if (!codigo.trimmed().isEmpty())
        dialogo.confere(codigo);
    ui::messages().execModal(dialogo);
    // The caller's list is replaced only on confirmation; the answer is vConfirmado, not the
    // dialog's result code.
    if (dialogo.vConfirmado)
        lidas = dialogo.lidas();
    return dialogo.vConfirmado;
}

void TF_ImpressaoEtiquetas::multiplasEtiquetas() {
    // Lives on the stack: its print job ends with this call, and the core gets control back once
    // the dialog has closed.
    TF_ImpressaoEtiquetaQuantidade dialogo(*m_core, this);
    ui::messages().execModal(dialogo);
}

QString TF_ImpressaoEtiquetas::pesquisaProduto(const QString& sql, const db::Params& params) {
    // With no shared search window the answer is an empty string and no query is run.
    if (!shell::F_PesquisaGlobal5)
        return {};
    return shell::F_PesquisaGlobal5->Open(sql, params, 1, 2, 3, framework::pgWordSearch).toString();
}

QString TF_ImpressaoEtiquetas::liberacaoLote() {
    TF_LoginLiberacaoPesagemDesossa d(this);
    ui::messages().execModal(d);
    // An empty string tells the core that the login did not succeed.
    return d.Conected ? d.Username : QString();
}

bool TF_ImpressaoEtiquetas::escolheLote(EscolhaLote& escolha) {
    TF_ImpressaoEtiquetasAlteraLote d(escolha, this);
    // The dialog's messages use this screen's own message window, with the other settings of
    // MensagemEstacao at their defaults.
    d.mensagemEstacao = [this](const QString& texto) {
        MensagemEstacao m;
        m.texto = texto;
        mensagem(m);
    };
    // Both tests must hold: an accepted dialog left by another button does not count as a choice.
    return ui::messages().execModal(d) == QDialog::Accepted && d.botaoSaida == 1;
}

// The core names fields by text, so it needs no knowledge of the widgets. An unknown name does
// nothing, and linha and coluna matter only for "lote".
void TF_ImpressaoEtiquetas::foca(const QString& campo, int linha, int coluna) {
    if (campo == QLatin1String("pecas"))
        Pesagem->edtPecas->setFocus();
    else if (campo == QLatin1String("pesoPadrao"))
        Pesagem->edtPesoPadrao->setFocus();
    else if (campo == QLatin1String("confirmar"))
        Pesagem->btnConfirmar->setFocus();
    else if (campo == QLatin1String("recipiente"))
        Pesagem->cmbRecipiente->setFocus();
    else if (campo == QLatin1String("etiquetaOP"))
        Cabecalho->edtEtiquetaOP->setFocus();
    else if (campo == QLatin1String("lote")) {
        // The grid is filled first, because the cell to select may belong to a lot that is not on
        // the screen yet.
        atualiza();
        Pesagem->gridLoteAbate->setCurrentCell(linha, coluna);
        Pesagem->gridLoteAbate->setFocus();
    }
}

TF_ImpressaoEtiquetas::~TF_ImpressaoEtiquetas() {
    // closeEvent() calls fecha() as well, so it can run twice for one screen; this call covers a
    // screen destroyed without being closed.
    if (m_core)
        m_core->fecha();
}

// Without a logoff the operator just returns to the station. With one, close() is queued: the core
// is the caller here, and closing at once would run fecha() in the middle of its own call.
void TF_ImpressaoEtiquetas::mostraParada() {
    TF_ControleParadaProducao janela(*m_core, this);
    janela.setWindowState(janela.windowState() | Qt::WindowFullScreen);
    ui::messages().execModal(janela);
    if (!janela.logoff())
        return;
    // Only this station's session ends: the station and its login close as at "&Sair", and the
    // host ends as it does at any end. Other stations on this computer go on.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    // fimDaSessao() returns a function, which the second pair of parentheses calls at once, while
    // the queued close still waits for the event loop.
    TF_ControleParadaProducao::fimDaSessao()();
}

bool TF_ImpressaoEtiquetas::inicia() {
    // On a refusal the panels stay unfilled and the caller must not show the screen.
    if (!m_core->inicia())
        return false;
    atualiza();
    return true;
}

// A change the core announces while the screen is being filled (a field the filling touched
// reports to the core) is shown by filling the screen once more, never dropped.
void TF_ImpressaoEtiquetas::atualiza() {
    if (m_atualizando) {
        m_atualizaDeNovo = true;
        return;
    }
    m_atualizando = true;
    // Reset on an exception too; otherwise each later call would only set m_atualizaDeNovo and
    // return, and the screen would stop changing.
    const auto fim = qScopeGuard([this] { m_atualizando = false; });
    // If the first fill triggers a change, the second shows it and, when nothing else changes, the
    // loop ends after two. Four is the limit, so a field that reports at every fill cannot hold
    // the screen in an endless loop.
    for (int vez = 0; vez < 4; ++vez) {
        m_atualizaDeNovo = false;
        preenche();
        if (!m_atualizaDeNovo)
            break;
    }
}

void TF_ImpressaoEtiquetas::preenche() {
    const Visao& v = m_core->visao();
    Cabecalho->mostra(*m_core, m_core->login());
    Pesagem->mostra(*m_core);
    Resumo->mostra(*m_core);
    Produtos->setVisible(v.painelProdutosVisivel);
    if (v.painelProdutosVisivel)
        Produtos->mostra(*m_core);
    Acoes->mostra(v);
    // The product panel and this button take turns: one is visible exactly when the other is not.
    mostraBotao(btnSaldoProducao, !v.painelProdutosVisivel);
    btnSaldoProducao->setEnabled(v.saldoProducao && !v.somenteLeitura);
    btnLerPreEtiqueta->setEnabled(v.preEtiqueta && !v.somenteLeitura);
    // "&Carregar GRF" while the current order's layouts need graphic packages.
    if (m_core->vIdTabelaPcP != m_ordemGrf) {
        // The order last decided for is kept because the test queries the database and fills are
        // frequent, so it is repeated only when the order changes. The start value of -1 makes the
        // first fill of any other order ask.
        m_ordemGrf = m_core->vIdTabelaPcP;
        mostraBotao(btnCarregarGRF, ordemTemPacotesGrf(shell::Data_Base(), m_ordemGrf));
    }
    // The lot panel makes the window 757 pixels high.
    if (v.alturaJanela > 0 && height() != v.alturaJanela && !isMaximized())
        resize(width(), v.alturaJanela);
}

int TF_ImpressaoEtiquetas::mensagem(const MensagemEstacao& m) {
    m_mensagem->defineTexto(m.texto, m.texto2, m.vermelho, m.tamanhoFonte);
    // One window serves all messages, so each button is set every time; otherwise a "Sim" from the
    // last question would still show on a plain notice.
    m_mensagem->btnOk->setVisible(m.ok);
    m_mensagem->btnSim->setVisible(m.sim);
    m_mensagem->btnNao->setVisible(m.nao);
    // The result goes back as it is, and the core reads from it which button was pressed.
    return ui::messages().execModal(*m_mensagem);
}

// Weights arrive many times a second: only their fields and the confirmation are touched.
void TF_ImpressaoEtiquetas::mostraPesos(const QString& bruto, const QString& liquido) {
    Pesagem->edtPesoBruto->setText(bruto);
    Pesagem->edtPesoLiquido->setText(liquido);
    // Only the light is taken from the core's state here; calling atualiza() would refill every
    // panel at each weight.
    Cabecalho->luzStatus->liga(m_core->visao().luzStatus);
}

void TF_ImpressaoEtiquetas::habilitaConfirmacao(bool habilitada) {
    // On a read-only station the button stays disabled although the light below can be lit: the
    // light tells of the box, the button of what the operator may do.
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
    // Hidden as soon as the scale is connected, even if a text came along, and also when there is
    // no text to show.
    Cabecalho->lblMensagemBalanca->setVisible(!conectada && !mensagem.isEmpty());
}

bool TF_ImpressaoEtiquetas::reservaTecla(QKeyEvent* event) {
    // True for a key combination that acaoDaTecla() maps to an action, judged by key and modifiers
    // alone, wherever the focus is.
    return acaoDaTecla(event->key(), event->modifiers()) != Acao::Nenhuma;
}

// The key is offered to the focused field or grid first, then to the core's shortcuts, then to the
// frame. Enter in the rods field thus stops at the first step and triggers no shortcut.
bool TF_ImpressaoEtiquetas::teclaPressionada(QKeyEvent* event) {
    bool tratada = false;
    ui::guarded([&] { tratada = teclaEntrada(event); });
    if (tratada) {
        // Only this path refills here; after a shortcut the refresh is left to the core's own
        // calls to atualiza().
        atualiza();
        return true;
    }
    ui::guarded([&] { tratada = m_core->teclaPressionada(event->key(), event->modifiers()); });
    return tratada || TF_Single_Form5::teclaPressionada(event);
}

void TF_ImpressaoEtiquetas::closeEvent(QCloseEvent* event) {
    // Closed first, because its timer reads through the core; hiding it stops the timer before the
    // core shuts down.
    if (auto* saldo = findChild<TF_ImpressaoEtiquetaSaldoProducao*>())
        saldo->close();
    m_core->fecha();
    // After fecha(), so the session is still held while the core finishes its work.
    m_core->devolveSessao();
    TF_Single_Form5::closeEvent(event);
}

// The label of a box of the summary as the printer received it: the box's own values and its
// item's layout, drawn without printing.
void TF_ImpressaoEtiquetas::visualizaCaixa(int linha) {
    const auto& caixas = m_core->caixas();
    // A row number from the panel can be -1 with nothing selected, or lie past the end if the list
    // has shrunk.
    if (linha < 0 || linha >= caixas.size())
        return;
    db::Connection& c = shell::Data_Base();
    QString estacao;
    const std::optional<labels::LayoutRequest> pedido =
        labels::pedidoDaCaixa(c, caixas[linha].texto(QStringLiteral("NUMERO_CAIXA")), &estacao);
    // No request could be built for this box number, so no preview opens.
    if (!pedido)
        return;
    // The keys come from the box's own request, not from the product now on the screen, so an
    // earlier box of another product is drawn with its own layout.
    const LayoutsCaixa layouts =
        layoutsCaixa(c, pedido->idTabelaPcp, pedido->idItemTabelaPcp, pedido->sequencialProduto);
    framework::visualizaEtiqueta(c, layouts.principal, *pedido, estacao, this);
}

} // namespace qelta::station
