/*
 * Lets the operator identify a box by serial reader or by keyboard, shows its details and collects
 * a reason. The state lives in the NumeroEtiquetaCore passed by reference: handlers copy the field
 * texts into it, call one of its steps and then run mostra(), which redraws the widgets from it. A
 * scan takes the same way back, because the reader works on the core and its lido signal triggers
 * mostra(). showEvent() prepares the core, the reader and the entry mode for each showing, and
 * done() closes the reader's port. OK closes the dialog when the core's confirma() agrees, and the
 * core must outlive the dialog.
 */
#include "station/screens/ImpressaoEtiquetasDetalhe.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/db/Values.h"
#include "platform/text/Format.h"
#include "platform/ui/ErrorBoundary.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"
#include "station/rules/ApoioEstacao.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSerialPort>
#include <QToolButton>

namespace qelta::station {

namespace {

QLineEdit* campo(QWidget* pai, const char* nome) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(QLatin1String(nome));
    return e;
}
QToolButton* botaoPesquisa(QWidget* pai, const char* nome) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setText(QStringLiteral("..."));
    return b;
}
// Read-only and grey are separate choices, because mostra() keeps some locked fields white. In
// reader mode, for example, the label field cannot be typed in but is not greyed.
void somenteLeitura(QLineEdit* e, bool sim, bool cinza) {
    e->setReadOnly(sim);
    e->setStyleSheet(cinza ? QStringLiteral("background: #d4d0c8") : QStringLiteral("background: white"));
}
// An empty record gives the fixed text "0.0", so the weight labels are not blank before a box is
// found; a found record is formatted with the "0.000" mask.
QString peso(const Registro& r, const char* coluna) {
    return r.vazio() ? QStringLiteral("0.0") : text::formatFloatStation(QStringLiteral("0.000"), r.numero(QLatin1String(coluna)));
}

} // namespace

TF_ImpressaoEtiquetasDetalhe::TF_ImpressaoEtiquetasDetalhe(NumeroEtiquetaCore& core,
                                                           const scales::TParametrizacaoPeriferico& terminal,
                                                           bool preEtiquetas, QWidget* parent)
    : TFilter5(parent), m_core(core), m_terminal(terminal), m_preEtiquetas(preEtiquetas) {
    // The terminal parameters are copied into m_terminal, so the caller's object may go away after
    // construction. The core is kept as a reference and is shared with the caller.
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasDetalhe"));
    setWindowTitle(QStringLiteral("Informe o Número da Etiqueta...."));
    SpeedButton2->setText(QStringLiteral("<F5> &OK"));
    SpeedButton1->setText(QStringLiteral("<F4> &Cancel"));
    btnConfigurar = adicionaBotao(QStringLiteral("btnConfigurar"), QStringLiteral("<F8> Configurar"),
                                  QStringLiteral("Configurar o leitor"));

    // Entry panel.
    auto* entradaBox = new QGroupBox(QStringLiteral("Forma de Entrada"), ClientArea);
    auto* grade = new QFormLayout(entradaBox);
    auto* modos = new QHBoxLayout;
    rbLeitor = new QRadioButton(QStringLiteral("Leitor"), entradaBox);
    rbManual = new QRadioButton(QStringLiteral("Manual"), entradaBox);
    rbLeitor->setChecked(true);
    chkEtiqueta = new QCheckBox(QStringLiteral("Etiqueta"), entradaBox);
    chkProduto = new QCheckBox(QStringLiteral("Produto"), entradaBox);
    chkPreEtiqueta = new QCheckBox(u8("Pré-Etiqueta"), entradaBox);
    chkEtiqueta->setChecked(true);
    lblLeitor = new QLabel(QStringLiteral("  "), entradaBox);
    lblLeitor->setObjectName(QStringLiteral("lblLeitor"));
    for (QWidget* w : {static_cast<QWidget*>(rbLeitor), static_cast<QWidget*>(rbManual),
                       static_cast<QWidget*>(chkEtiqueta), static_cast<QWidget*>(chkProduto),
                       static_cast<QWidget*>(chkPreEtiqueta), static_cast<QWidget*>(lblLeitor)})
        modos->addWidget(w);
    grade->addRow(modos);
    edtEtiqueta = campo(entradaBox, "edtEtiqueta");
    grade->addRow(QStringLiteral("Etiqueta"), edtEtiqueta);
    auto* linhaProduto = new QHBoxLayout;
    edtProduto = campo(entradaBox, "edtProduto");
    btnPesquisaProduto = botaoPesquisa(entradaBox, "btnPesquisaProduto");
    lblDescricaoProduto = new QLabel(entradaBox);
    linhaProduto->addWidget(edtProduto);
    linhaProduto->addWidget(btnPesquisaProduto);
    linhaProduto->addWidget(lblDescricaoProduto, 1);
    grade->addRow(QStringLiteral("Produto"), linhaProduto);
    pnlPreEtiqueta = new QWidget(entradaBox);
    auto* pre = new QHBoxLayout(pnlPreEtiqueta);
    pre->setContentsMargins(0, 0, 0, 0);
    edtPreEtiqueta = campo(pnlPreEtiqueta, "edtPreEtiqueta");
    pre->addWidget(new QLabel(u8("Pré-Etiqueta"), pnlPreEtiqueta));
    pre->addWidget(edtPreEtiqueta);
    grade->addRow(pnlPreEtiqueta);
    ClientLayout->addWidget(entradaBox);

    // Details.
    grpDetalhes = new QGroupBox(QStringLiteral("Detalhes da Etiqueta"), ClientArea);
    auto* det = new QFormLayout(grpDetalhes);
    // The label pointer is taken by reference, so each call both adds the row and fills the member
    // that mostra() later writes to.
    const auto rotulo = [&](const QString& legenda, QLabel*& l) {
        l = new QLabel(grpDetalhes);
        det->addRow(legenda, l);
    };
    rotulo(QStringLiteral("Produto"), lblProduto);
    rotulo(u8("Data de Produção"), lblDataProducao);
    rotulo(QStringLiteral("Quantidade"), lblQuantidade);
    rotulo(u8("Número de Série"), lblNumeroSerie);
    rotulo(QStringLiteral("Peso Bruto"), lblPesoBruto);
    rotulo(QStringLiteral("Tara"), lblTara);
    rotulo(u8("Peso Líquido"), lblPesoLiquido);
    rotulo(QStringLiteral("Lote"), lblLote);
    rotulo(u8("Usuário"), lblUsuario);
    pnlIdPreEtiqueta = new QWidget(grpDetalhes);
    auto* idPre = new QHBoxLayout(pnlIdPreEtiqueta);
    idPre->setContentsMargins(0, 0, 0, 0);
    lblIdPreEtiqueta = new QLabel(pnlIdPreEtiqueta);
    idPre->addWidget(new QLabel(u8("ID Pré-Etiqueta"), pnlIdPreEtiqueta));
    idPre->addWidget(lblIdPreEtiqueta, 1);
    det->addRow(pnlIdPreEtiqueta);
    ClientLayout->addWidget(grpDetalhes);

    // Reason panels: one per caller.
    const auto painelMotivo = [&](const QString& titulo, const char* nome, QLineEdit*& e, QToolButton*& b,
                                  QLabel*& d) {
        // Builds one panel and fills the caller's three members through the reference parameters.
        // Both panels are built here, whatever the core's origin; showEvent() later shows the one
        // that fits m_core.estorno().
        auto* g = new QGroupBox(titulo, ClientArea);
        auto* l = new QHBoxLayout(g);
        e = campo(g, nome);
        e->setMaximumWidth(80);
        b = botaoPesquisa(g, "btnPesquisaMotivo");
        d = new QLabel(g);
        l->addWidget(e);
        l->addWidget(b);
        l->addWidget(d, 1);
        ClientLayout->addWidget(g);
        return g;
    };
    pnlMotivo = painelMotivo(QStringLiteral("Motivo"), "edtMotivo", edtMotivo, btnPesquisaMotivo, lblDescricaoMotivo);
    pnlMotivoEstorno = painelMotivo(QStringLiteral("Motivo Estorno"), "edtMotivoEstorno", edtMotivoEstorno,
                                    btnPesquisaMotivoEstorno, lblDescricaoMotivoEstorno);
    resize(560, 520);

    // Forwarding.
    connect(rbLeitor, &QRadioButton::clicked, this,
            [this] { ui::guarded([&] { entrada(NumeroEtiquetaCore::Entrada::Leitor); }); });
    // The clicked signal is used because it comes from the user: setChecked() in mostra() does not
    // emit it, so redrawing does not feed a choice back into the core.
    connect(rbManual, &QRadioButton::clicked, this,
            [this] { ui::guarded([&] { entrada(NumeroEtiquetaCore::Entrada::Manual); }); });
    // The three boxes act as one exclusive choice. A click may tick or untick the box, but tipo()
    // ends in mostra(), which sets all three again from the core's tipo.
    connect(chkEtiqueta, &QCheckBox::clicked, this,
            [this] { ui::guarded([&] { tipo(NumeroEtiquetaCore::Tipo::Etiqueta); }); });
    connect(chkProduto, &QCheckBox::clicked, this,
            [this] { ui::guarded([&] { tipo(NumeroEtiquetaCore::Tipo::Produto); }); });
    connect(chkPreEtiqueta, &QCheckBox::clicked, this,
            [this] { ui::guarded([&] { tipo(NumeroEtiquetaCore::Tipo::PreEtiqueta); }); });
    for (QLineEdit* e : {edtEtiqueta, edtPreEtiqueta})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            // editingFinished also comes when the field loses focus. The first test ignores it
            // while mostra() is redrawing; the second keeps a field that is locked, as both label
            // fields are in reader mode, from starting a lookup.
            if (m_mostrando || e->isReadOnly())
                return;
            ui::guarded([&] { pesquisa(); });
        });
    connect(edtProduto, &QLineEdit::editingFinished, this, [this] {
        if (m_mostrando || (edtProduto->isReadOnly() && edtProduto->text().isEmpty()))
            return;
        ui::guarded([&] {
            m_core.produto = edtProduto->text();
            m_core.saiProduto();
            pesquisa();
        });
    });
    for (QLineEdit* e : {edtMotivo, edtMotivoEstorno})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (m_mostrando)
                return;
            // Both reason fields feed the same m_core.motivo, since one of the two panels is shown
            // at a time. saiMotivo() runs before mostra(), so that the description label is drawn
            // from what the core holds afterwards.
            ui::guarded([&] {
                m_core.motivo = e->text();
                m_core.saiMotivo();
                mostra();
            });
        });
    connect(btnPesquisaMotivo, &QToolButton::clicked, this, [this] { ui::guarded([&] { pesquisaMotivo(edtMotivo); }); });
    connect(btnPesquisaMotivoEstorno, &QToolButton::clicked, this,
            [this] { ui::guarded([&] { pesquisaMotivo(edtMotivoEstorno); }); });
    connect(btnPesquisaProduto, &QToolButton::clicked, this, [this] {
        ui::guarded([&] {
            if (!shell::F_PesquisaGlobal5)
                return;
            const QString c = shell::F_PesquisaGlobal5
                                  ->Open(QStringLiteral("SELECT CODIGO_PRODUTO AS \"Código\", DESCRICAO AS "
                                                        "\"Descrição\" FROM QELTA_VEN.PRODUTO /* Clausula WHERE */ "
                                                        "/* Clausula ORDER BY */"),
                                         db::Params{}, 1, 2, 1, framework::pgWordSearch)
                                  .toString();
            // A search closed without a choice leaves the product field and the core unchanged.
            if (c.isEmpty())
                return;
            // setText() does not emit editingFinished, so the steps of that handler are repeated
            // here: the core gets the code, saiProduto() runs and the lookup follows.
            edtProduto->setText(c);
            m_core.produto = c;
            m_core.saiProduto();
            pesquisa();
        });
    });
    connect(btnConfigurar, &QToolButton::clicked, this, [this] {
        ui::guarded([&] {
            // The reader port is opened again with the terminal's settings, its buffers cleared.
            if (!m_leitor || m_terminal.TipoLeitor != QLatin1String("S"))
                return;
            m_leitor->fecha();
            // The buffers are cleared after a successful open, because QSerialPort can clear only
            // an open port. Bytes left from before the reopening are thereby dropped instead of
            // being read as part of the next scan.
            if (m_leitor->abre(m_terminal))
                m_leitor->porta().clear(QSerialPort::AllDirections);
        });
    });
}

TF_ImpressaoEtiquetasDetalhe::~TF_ImpressaoEtiquetasDetalhe() = default;

// Picks a reason for whichever field called it. The table follows m_core.estorno(): reversal
// reasons from MOTIVO_ESTORNO_PRODUCAO, otherwise second-copy reasons from MOTIVO_SEGUNDA_VIA.
// Leaving the search without a choice changes nothing.
void TF_ImpressaoEtiquetasDetalhe::pesquisaMotivo(QLineEdit* e) {
    if (!shell::F_PesquisaGlobal5)
        return;
    const QString sql =
        m_core.estorno()
            ? QStringLiteral("SELECT ID_MOTIVO_ESTORNO AS \"Código\", DESCRICAO AS \"Descrição\" FROM "
                             "QELTA_PCP.MOTIVO_ESTORNO_PRODUCAO /* Clausula WHERE */ /* Clausula ORDER BY */")
            : QStringLiteral("SELECT ID_MOTIVO_SEGUNDA_VIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM "
                             "QELTA_PCP.MOTIVO_SEGUNDA_VIA /* Clausula WHERE */ /* Clausula ORDER BY */");
    const QVariant c = shell::F_PesquisaGlobal5->Open(sql, db::Params{}, 1, 2, 1, framework::pgWordSearch);
    if (!c.isValid() || c.toString().isEmpty())
        return;
    // Writing the field does not emit editingFinished, so the core is updated here in the same
    // order as when the operator leaves the field.
    e->setText(db::valueText(c));
    m_core.motivo = e->text();
    m_core.saiMotivo();
    mostra();
}

void TF_ImpressaoEtiquetasDetalhe::showEvent(QShowEvent* event) {
    TFilter5::showEvent(event);
    ui::guarded([&] {
        // The core belongs to the caller and may carry a cancellation from an earlier showing, so
        // the flag is cleared before anything else.
        m_core.cancelou = false;
        m_core.tipoLeitor = m_terminal.TipoLeitor;
        pnlMotivoEstorno->setVisible(m_core.estorno());
        pnlMotivo->setVisible(!m_core.estorno());
        pnlPreEtiqueta->setVisible(m_preEtiquetas);
        // The serial reader needs both conditions. With TerminalSemPortaSerial at 1 the result is
        // false even if TipoLeitor is "S"; with 0 and "S" it is true. The button below depends on
        // the first condition alone.
        const bool serial = m_terminal.TerminalSemPortaSerial != 1 && m_terminal.TipoLeitor == QLatin1String("S");
        mostraBotao(btnConfigurar, m_terminal.TerminalSemPortaSerial != 1);
        if (serial && !m_leitor) {
            // The reader is made here and not in the constructor, so a protege function given to
            // the core before the dialog is shown is the one used. If none is set, ui::guarded
            // wraps the reader's work instead.
            std::function<void(std::function<void()>)> protege = m_core.protege;
            if (!protege)
                protege = [](std::function<void()> f) { ui::guarded(f); };
            m_leitor = std::make_unique<LeitorNumeroEtiqueta>(m_core, protege);
            connect(m_leitor.get(), &LeitorNumeroEtiqueta::lido, this, [this] { mostra(); });
            // Both signals are connected before abre() is called, so a conexao sent while the port
            // is being opened already colours the light.
            connect(m_leitor.get(), &LeitorNumeroEtiqueta::conexao, this, [this](bool aberta) {
                lblLeitor->setStyleSheet(aberta ? QStringLiteral("background: lime") : QStringLiteral("background: red"));
            });
            m_leitor->abre(m_terminal);
        }
        // Details of a previous box are dropped before the entry mode is chosen, because entrada()
        // redraws the dialog from the core.
        m_core.limpaDetalhes();
        if (!serial) {
            // Without a serial reader the reader mode cannot be chosen, and the dialog starts with
            // typed entry.
            rbLeitor->setEnabled(false);
            entrada(NumeroEtiquetaCore::Entrada::Manual);
        } else {
            entrada(NumeroEtiquetaCore::Entrada::Leitor);
        }
        // OK starts disabled whatever the choice of entry mode left in the core. entrada() has
        // already redrawn the dialog, so mostra() must run again for the button to follow.
        m_core.okHabilitado = false;
        mostra();
    });
}

// Accepting and rejecting a QDialog both end in done(), so closing the port here covers OK, Cancel
// and the reject() in pesquisa(). The port is released before the base class finishes the dialog.
void TF_ImpressaoEtiquetasDetalhe::done(int r) {
    if (m_leitor)
        m_leitor->fecha();
    TFilter5::done(r);
}

// Switching to manual entry also sets the type back to Etiqueta, so a product or pre-label choice
// does not survive it. Reader mode leaves the type to escolheEntrada(). The focus is moved after
// mostra(), when the label field is editable, and only if this window is active.
void TF_ImpressaoEtiquetasDetalhe::entrada(NumeroEtiquetaCore::Entrada e) {
    m_core.escolheEntrada(e);
    if (e == NumeroEtiquetaCore::Entrada::Manual)
        m_core.escolheTipo(NumeroEtiquetaCore::Tipo::Etiqueta);
    mostra();
    if (e == NumeroEtiquetaCore::Entrada::Manual && isActiveWindow())
        edtEtiqueta->setFocus();
}

void TF_ImpressaoEtiquetasDetalhe::tipo(NumeroEtiquetaCore::Tipo t) {
    m_core.escolheTipo(t);
    mostra();
}

// Copies all three entry fields into the core before its lookup, since mostra() afterwards
// overwrites those fields with the core's values; text not copied first would be lost. If the core
// reports abortado, the dialog is redrawn and then closed as rejected.
void TF_ImpressaoEtiquetasDetalhe::pesquisa() {
    m_core.etiqueta = edtEtiqueta->text();
    m_core.preEtiqueta = edtPreEtiqueta->text();
    m_core.produto = edtProduto->text();
    m_core.pesquisa();
    mostra();
    if (m_core.abortado)
        reject();
}

void TF_ImpressaoEtiquetasDetalhe::mostra() {
    // Redrawing can make a field lose focus and emit editingFinished. While this flag is set those
    // handlers return at once, otherwise a redraw could start another lookup, which would redraw
    // again.
    m_mostrando = true;
    const bool manual = m_core.entrada == NumeroEtiquetaCore::Entrada::Manual;
    const auto t = m_core.tipo;
    rbLeitor->setChecked(!manual);
    rbManual->setChecked(manual);
    chkEtiqueta->setChecked(t == NumeroEtiquetaCore::Tipo::Etiqueta);
    chkProduto->setChecked(t == NumeroEtiquetaCore::Tipo::Produto);
    chkPreEtiqueta->setChecked(t == NumeroEtiquetaCore::Tipo::PreEtiqueta);
    // Product entry is never offered for a second copy or a reversal.
    chkProduto->setEnabled(false);
    chkEtiqueta->setEnabled(manual);
    chkPreEtiqueta->setEnabled(manual);
    edtEtiqueta->setText(m_core.etiqueta);
    edtPreEtiqueta->setText(m_core.preEtiqueta);
    edtProduto->setText(m_core.produto);
    // In manual entry with type Etiqueta this field is editable and white; with PreEtiqueta or
    // Produto it is locked and grey. In reader mode it is locked but white.
    somenteLeitura(edtEtiqueta, !manual || t != NumeroEtiquetaCore::Tipo::Etiqueta, manual && t != NumeroEtiquetaCore::Tipo::Etiqueta);
    // The pre-label field is editable in manual entry with type PreEtiqueta. With type Etiqueta it
    // is locked yet stays white; grey is used for type Produto in manual entry.
    somenteLeitura(edtPreEtiqueta, !manual || t != NumeroEtiquetaCore::Tipo::PreEtiqueta,
                   manual && t == NumeroEtiquetaCore::Tipo::Produto);
    const bool produto = manual && t == NumeroEtiquetaCore::Tipo::Produto;
    somenteLeitura(edtProduto, !produto, !produto);
    // Outside product entry the field is also taken out of the Tab order and of click focus.
    edtProduto->setFocusPolicy(produto ? Qt::StrongFocus : Qt::NoFocus);
    btnPesquisaProduto->setEnabled(produto);
    lblDescricaoProduto->setText(m_core.descricaoProduto);
    const Registro& r = m_core.detalhes;
    lblProduto->setText(r.vazio() ? QString()
                                  : r.texto(QStringLiteral("CODIGO_PRODUTO")) + QStringLiteral(" - ") +
                                        r.texto(QStringLiteral("DESCRICAO")));
    const QDateTime producao = db::normalized(r.valor(QStringLiteral("DATA_PRODUCAO"))).toDateTime();
    // A missing or unreadable date gives an invalid QDateTime and is shown as blank.
    lblDataProducao->setText(producao.isValid() ? producao.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    // The text is tested before the number is read, so a missing quantity stays blank rather than
    // appearing as a figure. The lot number below is handled the same way.
    lblQuantidade->setText(r.texto(QStringLiteral("QUANTIDADE")).isEmpty()
                               ? QString()
                               : db::valueText(r.numero(QStringLiteral("QUANTIDADE"))));
    lblNumeroSerie->setText(r.texto(QStringLiteral("NUMERO_CAIXA")));
    lblPesoBruto->setText(peso(r, "PESO_BRUTO"));
    lblTara->setText(peso(r, "TARA_TOTAL"));
    lblPesoLiquido->setText(peso(r, "PESO_LIQUIDO"));
    lblLote->setText(r.texto(QStringLiteral("NUMERO_LOTE")).isEmpty() ? QString()
                                                                     : db::valueText(r.numero(QStringLiteral("NUMERO_LOTE"))));
    lblUsuario->setText(r.texto(QStringLiteral("USUARIO_CRIACAO")));
    pnlIdPreEtiqueta->setVisible(!m_core.idPreEtiqueta.isEmpty());
    lblIdPreEtiqueta->setText(m_core.idPreEtiqueta);
    (m_core.estorno() ? lblDescricaoMotivoEstorno : lblDescricaoMotivo)->setText(m_core.descricaoMotivo);
    SpeedButton2->setEnabled(m_core.okHabilitado);
    // The focused entry mode's caption is red.
    for (QRadioButton* b : {rbLeitor, rbManual})
        b->setStyleSheet(b->hasFocus() ? QStringLiteral("color: red") : QString());
    m_mostrando = false;
}

void TF_ImpressaoEtiquetasDetalhe::SpeedButton2Click() {
    // This method can be called directly as well as by the button, so the disabled state is tested
    // here too.
    if (!SpeedButton2->isEnabled())
        return;
    // The reason is read from the visible field again, because a shortcut key can confirm without
    // the field losing focus, in which case editingFinished has not yet passed the text to the
    // core.
    m_core.motivo = (m_core.estorno() ? edtMotivoEstorno : edtMotivo)->text();
    // When confirma() refuses, the dialog stays open. The focus moves to the visible reason field
    // if the core names "motivo" as the place to correct.
    if (!m_core.confirma()) {
        if (m_core.campoComFoco == QLatin1String("motivo"))
            (m_core.estorno() ? edtMotivoEstorno : edtMotivo)->setFocus();
        return;
    }
    TFilter5::SpeedButton2Click();
}

void TF_ImpressaoEtiquetasDetalhe::SpeedButton1Click() {
    // The core is told of the cancellation before the base class handles the button, so the caller
    // finds it there once the dialog is gone.
    m_core.cancela();
    TFilter5::SpeedButton1Click();
}

bool TF_ImpressaoEtiquetasDetalhe::teclaPressionada(QKeyEvent* event) {
    const int k = event->key();
    if (k == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        // F5 is consumed even while OK is disabled, so it does not go on to the base class.
        if (SpeedButton2->isEnabled())
            SpeedButton2Click();
        return true;
    }
    if (k == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        SpeedButton1Click();
        return true;
    }
    if (k == Qt::Key_F9) {
        pesquisa();
        return true;
    }
    // F8 is the toolbar's "<F8> Configurar": the reader's port.
    if (k == Qt::Key_F8) {
        // click() runs the button's own handler, which returns when no reader was created; F8 then
        // has no effect.
        btnConfigurar->click();
        return true;
    }
    if (k == Qt::Key_F3) {
        // F3 opens the search that belongs to the field with the key focus. The product search
        // also needs an editable field, and elsewhere the key is swallowed without effect.
        if (alvoDaTecla() == edtProduto && !edtProduto->isReadOnly())
            btnPesquisaProduto->click();
        else if (alvoDaTecla() == edtMotivo)
            btnPesquisaMotivo->click();
        else if (alvoDaTecla() == edtMotivoEstorno)
            btnPesquisaMotivoEstorno->click();
        return true;
    }
    // A keyboard reader types the whole code and Enter in the label field.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) &&
        (alvoDaTecla() == edtEtiqueta || alvoDaTecla() == edtPreEtiqueta)) {
        // Leaving the field emits editingFinished, whose handler runs pesquisa(). Moving the focus
        // is therefore enough to start the lookup, and calling it here as well would run it twice.
        focusNextChild();
        return true;
    }
    return TFilter5::teclaPressionada(event);
}

} // namespace qelta::station
