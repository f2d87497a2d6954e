/*
 * Lets the user copy one production order, or the orders of a selection, to another line and other
 * dates. The leave handlers look up the typed ids and show their descriptions, and the chosen line
 * decides whether the production date must follow the programming date through
 * vDataProducaoIgualDataProgram. SpeedButton2Click reads the fields again, runs its checks in
 * order and hands a parameter record to copia_ordem, which does the copying. Values such as
 * linhaInicial, dataProducaoIgualInicial and estoqueOnLine are read but not assigned here, so they
 * have to be in place before the dialog is shown.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoCopiar.h"
#include "scheduling/screens/ApoioTelas.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/CopiaOrdem.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>

namespace qelta::scheduling {

namespace {

QLineEdit* campoData(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The mask makes all eight digits required. QLineEdit does not emit editingFinished while the
    // mask is unfilled, so a half-typed date never reaches a leave handler.
    e->setInputMask(QStringLiteral("99/99/9999;_"));
    e->setMaximumWidth(110);
    return e;
}

QString textoDigitos(const QLineEdit* e) {
    return e->text().trimmed();
}

// The active lines of the allowed companies the session user is assigned to.
QString sqlLinhasDoUsuario() {
    // Starts at FROM so that each caller puts its own column list in front and may append further
    // AND conditions. The :usuario placeholder is left for the caller: EdLinhaProducaoExit binds
    // it, b_linhaClick writes the name into the text.
    return QStringLiteral("FROM QELTA_PCP.LINHA_PRODUCAO L WHERE L.ATIVA = 1 "
                          "AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM QELTA.EMPRESAS_PERMITIDAS) "
                          "AND EXISTS (SELECT 1 FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO U WHERE "
                          "U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
                          "AND U.USUARIO = :usuario)");
}

} // namespace

TF_ProgramacaoOrdemProducaoCopiar::TF_ProgramacaoOrdemProducaoCopiar(QWidget* parent) : TFilter5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoCopiar"));
    setWindowTitle(QStringLiteral("Copiar Ordem Produção..."));
    auto* form = new QFormLayout;
    // Builds an id field, a search button and a description label in one row. The widgets are
    // returned through the reference parameters, so the members are set by the time the connects
    // below use them.
    const auto linhaComBusca = [&](QLineEdit*& campo, QToolButton*& botao, QLabel*& rotulo,
                                   const char* nCampo, const char* nBotao, const char* nRotulo) {
        auto* h = new QHBoxLayout;
        campo = new QLineEdit(ClientArea);
        campo->setObjectName(QLatin1String(nCampo));
        // An empty text is not acceptable to the validator, so clearing the field does not emit
        // editingFinished and its leave handler does not run.
        campo->setValidator(new QIntValidator(0, 999999999, campo));
        campo->setMaximumWidth(110);
        botao = new QToolButton(ClientArea);
        botao->setObjectName(QLatin1String(nBotao));
        botao->setText(QStringLiteral("..."));
        rotulo = new QLabel(ClientArea);
        rotulo->setObjectName(QLatin1String(nRotulo));
        rotulo->setMinimumWidth(260);
        h->addWidget(campo);
        h->addWidget(botao);
        h->addWidget(rotulo, 1);
        return h;
    };
    form->addRow(QStringLiteral("Ordem Produção Origem"),
                 linhaComBusca(EdOrdemOrigem, b_ordem, lbDescricaoOrdem, "EdOrdemOrigem", "b_ordem",
                               "lbDescricaoOrdem"));
    form->addRow(QStringLiteral("Linha"), linhaComBusca(EdLinhaProducao, b_linha, lbDescricaoLinha,
                                                        "EdLinhaProducao", "b_linha", "lbDescricaoLinha"));
    EdProgramacao = campoData(ClientArea, "EdProgramacao");
    EdDataProducao = campoData(ClientArea, "EdDataProducao");
    EdDataEtiqueta = campoData(ClientArea, "EdDataEtiqueta");
    EdDataAbate = campoData(ClientArea, "EdDataAbate");
    form->addRow(QStringLiteral("Programação"), EdProgramacao);
    form->addRow(QStringLiteral("Data Produção"), EdDataProducao);
    form->addRow(QStringLiteral("Data Etiqueta"), EdDataEtiqueta);
    form->addRow(QStringLiteral("Data Abate"), EdDataAbate);
    cbxCopiarMateriaPrima = new QCheckBox(QStringLiteral("Copiar Matéria-Prima"), ClientArea);
    cbxCopiarMateriaPrima->setObjectName(QStringLiteral("cbxCopiarMateriaPrima"));
    chkCopiarMaisDeUmaOP = new QCheckBox(QStringLiteral("Mais de uma Cópia"), ClientArea);
    chkCopiarMaisDeUmaOP->setObjectName(QStringLiteral("chkCopiarMaisDeUmaOP"));
    form->addRow(QString(), cbxCopiarMateriaPrima);
    form->addRow(QString(), chkCopiarMaisDeUmaOP);
    lblQuantidade = new QLabel(QStringLiteral("Quantidade"), ClientArea);
    lblQuantidade->setObjectName(QStringLiteral("lblQuantidade"));
    edtQuantidade = new QSpinBox(ClientArea);
    edtQuantidade->setObjectName(QStringLiteral("edtQuantidade"));
    edtQuantidade->setRange(1, 999);
    edtQuantidade->setValue(1);
    form->addRow(lblQuantidade, edtQuantidade);
    ClientLayout->addLayout(form);
    resize(560, 330);

    connect(EdOrdemOrigem, &QLineEdit::editingFinished, this, ui::guard([this] { EdOrdemOrigemExit(); }));
    connect(EdLinhaProducao, &QLineEdit::editingFinished, this, ui::guard([this] { EdLinhaProducaoExit(); }));
    connect(EdProgramacao, &QLineEdit::editingFinished, this, ui::guard([this] { EdProgramacaoExit(); }));
    connect(b_ordem, &QToolButton::clicked, this, ui::guard([this] { b_ordemClick(); }));
    connect(b_linha, &QToolButton::clicked, this, ui::guard([this] { b_linhaClick(); }));
    // toggled fires on a change of state, not for the initial one, so showEvent sets the first
    // visibility of the quantity itself.
    connect(chkCopiarMaisDeUmaOP, &QCheckBox::toggled, this, [this](bool on) {
        lblQuantidade->setVisible(on);
        edtQuantidade->setVisible(on);
    });
}

// Gives an invalid QDate for an empty, partial or impossible date. With the mask, an empty field
// reads "//" and a partial one such as "01/02/", neither of which parses; "31/02/2024" fails as
// well. Callers test isValid instead of the text.
QDate TF_ProgramacaoOrdemProducaoCopiar::dataDe(const QLineEdit* campo) {
    return QDate::fromString(campo->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
}

// An invalid date empties the field, the counterpart of dataDe. Text set from code does not emit
// editingFinished, so EdProgramacaoExit does not follow from a call on EdProgramacao.
void TF_ProgramacaoOrdemProducaoCopiar::defineData(QLineEdit* campo, const QDate& data) {
    campo->setText(data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

// With a selection the source orders come from the session's rows in QELTA.CLAUSULA_IN, so the
// source order field has no use and its whole row is hidden, caption included.
void TF_ProgramacaoOrdemProducaoCopiar::modoSelecao(bool selecao) {
    m_selecao = selecao;
    EdOrdemOrigem->setVisible(!selecao);
    b_ordem->setVisible(!selecao);
    // Finds the form as the last item of ClientLayout and the source order as its row 0. Adding an
    // item after the form, or a row before the source order, breaks this lookup.
    if (auto* form = qobject_cast<QFormLayout*>(ClientLayout->itemAt(ClientLayout->count() - 1)->layout()))
        form->setRowVisible(0, !selecao);
}

void TF_ProgramacaoOrdemProducaoCopiar::showEvent(QShowEvent* event) {
    TFilter5::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; going on would overwrite what the user has already entered.
    if (event->spontaneous())
        return;
    ui::guarded([this] {
        cbxCopiarMateriaPrima->setChecked(true);
        EdLinhaProducao->setText(db::valueText(linhaInicial));
        // Sets the description and the date rule of the initial line. It throws when the user may
        // not use that line, and the steps below are then skipped. They come after it because the
        // caller's dataProducaoIgualInicial replaces the rule read from the line.
        EdLinhaProducaoExit();
        EdDataProducao->setEnabled(!dataProducaoIgualInicial);
        vDataProducaoIgualDataProgram = dataProducaoIgualInicial;
        lblQuantidade->setVisible(chkCopiarMaisDeUmaOP->isChecked());
        edtQuantidade->setVisible(chkCopiarMaisDeUmaOP->isChecked());
    });
}

void TF_ProgramacaoOrdemProducaoCopiar::EdOrdemOrigemExit() {
    const QString id = textoDigitos(EdOrdemOrigem);
    lbDescricaoOrdem->setText(
        id.isEmpty() ? QString()
                     : db::valueText(shell::BuscaValor(QStringLiteral("QELTA_PCP.TABELA_PCP"),
                                                       QStringLiteral("DESCRICAO"),
                                                       QStringLiteral("ID_TABELA_PCP"), id.toDouble())));
}

// Accepts a line if it is active, belongs to an allowed company and is assigned to the session
// user. An empty field gives an empty result and is refused like an unknown id: the field is
// cleared and focused, the user is told, and Abort keeps the caller from going on.
void TF_ProgramacaoOrdemProducaoCopiar::EdLinhaProducaoExit() {
    db::Connection& c = shell::Data_Base();
    const QString id = textoDigitos(EdLinhaProducao);
    const db::ResultSet linha =
        id.isEmpty()
            ? db::ResultSet()
            : c.execute(QStringLiteral("SELECT L.DESCRICAO, L.DATA_PRODUCAO_IGUAL_PROGRAM ") +
                            sqlLinhasDoUsuario() + QStringLiteral(" AND L.ID_LINHA_PRODUCAO = :linha"),
                        {{QStringLiteral("usuario"), shell::UsuarioAtual().trimmed()},
                         {QStringLiteral("linha"), id.toDouble()}});
    lbDescricaoLinha->setText(linha.empty() ? QString()
                                            : linha.value(0, QStringLiteral("DESCRICAO")).toString());
    if (linha.empty()) {
        EdLinhaProducao->clear();
        EdLinhaProducao->setFocus();
        ui::messages().message(ui::MessageKind::Information,
                               QStringLiteral("Linha de Produção não  existe  ou está  desativada"), ui::Ok);
        throw db::Abort();
    }
    const QVariant igual = linha.value(0, QStringLiteral("DATA_PRODUCAO_IGUAL_PROGRAM"));
    // A null column leaves the current rule as it was. The flag is set before EdProgramacaoExit
    // because that method reads it: with 1 the programming date is copied across and the
    // production date locked, with 0 nothing is copied and the field is opened.
    if (!igual.isNull()) {
        vDataProducaoIgualDataProgram = igual.toDouble() == 1;
        EdProgramacaoExit();
        EdDataProducao->setEnabled(!vDataProducaoIgualDataProgram);
    }
}

void TF_ProgramacaoOrdemProducaoCopiar::EdProgramacaoExit() {
    if (vDataProducaoIgualDataProgram)
        EdDataProducao->setText(EdProgramacao->text());
}

void TF_ProgramacaoOrdemProducaoCopiar::b_ordemClick() {
    const QVariant v = shell::F_PesquisaGlobal5->Open(
        QStringLiteral(
            "SELECT id_tabela_pcp \"Código\", descricao \"Descrição\", data_abertura \"Data Abertura\", "
            "id_ordem_venda \"Ordem Venda\" FROM qelta_pcp.tabela_pcp"),
        1);
    if (v.isNull() || !v.isValid())
        return;
    EdOrdemOrigem->setText(db::valueText(v));
    // setText does not emit editingFinished, so the description is refreshed by a direct call.
    EdOrdemOrigemExit();
}

void TF_ProgramacaoOrdemProducaoCopiar::b_linhaClick() {
    QString sql = QStringLiteral("SELECT L.ID_LINHA_PRODUCAO \"Código\", L.DESCRICAO \"Descrição\" ") +
                  sqlLinhasDoUsuario();
    // Open is given the finished SQL text with no parameter list, so the user name goes in as a
    // quoted literal with its quotes doubled: a'b becomes 'a''b'.
    sql.replace(QStringLiteral(":usuario"),
                QLatin1Char('\'') +
                    shell::UsuarioAtual().trimmed().replace(QLatin1Char('\''), QStringLiteral("''")) +
                    QLatin1Char('\''));
    // Unless PCP_CENTRALIZADO is 1, the search is narrowed to the company of the selected line,
    // provided one was set. The cast to qint64 writes the code as a plain integer.
    if (shell::LeConfiguracao(QStringLiteral("PCP_CENTRALIZADO")).toDouble() != 1 &&
        empresaLinhaSelecionada.isValid())
        sql += QStringLiteral(" AND L.CODIGO_EMPRESA = %1").arg(qint64(empresaLinhaSelecionada.toDouble()));
    const QVariant v = shell::F_PesquisaGlobal5->Open(sql, 1);
    if (v.isNull() || !v.isValid())
        return;
    EdLinhaProducao->setText(db::valueText(v));
    EdLinhaProducaoExit();
}

void TF_ProgramacaoOrdemProducaoCopiar::SpeedButton2Click() {
    if (!tiraFoco())
        return;
    db::Connection& c = shell::Data_Base();
    namespace co = copia_ordem;
    QString rotulo;
    if (!m_selecao) {
        // Looked up again because the label may be out of date: emptying the field does not run
        // its leave handler. An empty description then stops the copy below.
        EdOrdemOrigemExit();
        rotulo = lbDescricaoOrdem->text();
    } else {
        rotulo = co::rotuloSelecao(c);
    }
    if (rotulo.isEmpty()) {
        ui::warning(QStringLiteral(
            "Não foi selecionada nenhuma Ordem de Produção para ser copiada! Por favor, verifique!"));
        return;
    }
    if (ui::messages().message(ui::MessageKind::Question,
                               QStringLiteral("Deseja copiar a(s) ordem(ns) de produção ") + rotulo +
                                   QStringLiteral(" ?"),
                               ui::Yes | ui::No) != ui::Yes)
        return;
    // Repeats the copy of the date because EdProgramacaoExit does not run for a partial date or
    // one set from code. It must come before the dates are read below.
    if (vDataProducaoIgualDataProgram)
        EdDataProducao->setText(EdProgramacao->text());
    cbxCopiarMateriaPrima->setFocus();
    const QDate programacao = dataDe(EdProgramacao), producao = dataDe(EdDataProducao),
                abate = dataDe(EdDataAbate);
    if (const QString m = co::verificaDataAbate(producao, abate); !m.isEmpty()) {
        ui::messages().message(ui::MessageKind::Warning, m, ui::Ok, QStringLiteral("Atenção"));
        return;
    }
    // The limit on past dates is checked just for online stock, with diasLimiteRetroativa as the
    // allowance; an empty message means the dates are accepted.
    if (estoqueOnLine)
        if (const QString m = co::verificaDataRetroativa(programacao, producao, diasLimiteRetroativa);
            !m.isEmpty()) {
            ui::warning(m);
            return;
        }
    // For a selection the id is 0. The parameters filled below carry no selection flag, so this 0
    // is what tells copia that the source is not a single order.
    const QVariant origem = m_selecao ? QVariant(0.0) : QVariant(textoDigitos(EdOrdemOrigem).toDouble());
    // Counts the source orders that still exist. For a selection one is enough: if two of three
    // listed ids are gone, the count is 1 and the copy goes on. The list is read by session id, so
    // it must have been written in this same database session.
    const int existe =
        m_selecao
            ? c.execute(QStringLiteral(
                            "SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP IN (SELECT NUMERO "
                            "FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND CHAVE = 11)"))
                  .scalar()
                  .toInt()
            : c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                        {{QStringLiteral("op"), origem}})
                  .scalar()
                  .toInt();
    if (existe == 0) {
        ui::error(QStringLiteral("Ordem produção inválida !"));
        if (EdOrdemOrigem->isVisible())
            EdOrdemOrigem->setFocus();
        return;
    }
    // Where generic orders are in use the programming date may stay empty, and p.dataProgramacao
    // is then an invalid QDate.
    if (!usaOrdemGenerica && !programacao.isValid()) {
        ui::error(QStringLiteral("ATENÇÃO: É necessário informar a data de programação !"));
        return;
    }
    if (!co::confirmaProdutosDeixados(c, origem, m_selecao,
                                      shell::LeConfiguracao(QStringLiteral("UTILIZA_RENDIMENTO")).toDouble() == 1,
                                      apoio::interacao())) {
        if (EdOrdemOrigem->isVisible())
            EdOrdemOrigem->setFocus();
        return;
    }
    co::Parametros p;
    p.idOrigem = origem;
    p.dataProducao = producao;
    p.dataAbate = abate;
    p.dataProgramacao = programacao;
    p.dataEtiqueta = dataDe(EdDataEtiqueta);
    p.idLinha = textoDigitos(EdLinhaProducao).toDouble();
    p.copiarMateriaPrima = cbxCopiarMateriaPrima->isChecked();
    p.quantidade = edtQuantidade->value();
    // The copy comes before the inherited handler, so an exception thrown here leaves
    // TFilter5::SpeedButton2Click uncalled.
    co::copia(c, p);
    TFilter5::SpeedButton2Click();
}

} // namespace qelta::scheduling
