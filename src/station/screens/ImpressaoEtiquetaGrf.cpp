/*
 * Lets the operator tick graphic packages and send them to a printer port whose name is kept
 * outside the window. The package window fills both tabs once, in its constructor, from the
 * layouts it is given; from then on the check boxes are the only record of the choice. The port
 * dialog stores the name under the same folder that enviar() reads at each send, so a newly chosen
 * port counts at once. carregaGrf() belongs to the label screen and opens the package window with
 * the layouts of its current order.
 */
#include "station/screens/ImpressaoEtiquetaGrf.h"

#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/PacotesGrf.h"
#include "station/screens/ImpressaoEtiquetas.h"
#include "shell/CommonRoutines.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

namespace {

// Removes only the edit flag, so the cell can still be selected. The table takes ownership once
// the item is set.
QTableWidgetItem* celula(const QString& texto) {
    auto* i = new QTableWidgetItem(texto);
    i->setFlags(i->flags() & ~Qt::ItemIsEditable);
    return i;
}

} // namespace

// The connection is held by reference and used again by enviar(), so it must outlive the window;
// the layouts and texts are the window's own.
TF_ImpressaoEtiquetaInternaGRF::TF_ImpressaoEtiquetaInternaGRF(db::Connection& c, QVector<double> layouts,
                                                               QString usuario, QString estacao, QString pastaPorta,
                                                               QWidget* parent)
    : TF_Global_Form5(parent), m_conn(c), m_layouts(std::move(layouts)), m_usuario(std::move(usuario)),
      m_estacao(std::move(estacao)), m_pastaPorta(std::move(pastaPorta)) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaInternaGRF"));
    setWindowTitle(u8("Impressão Etiquetas GRF"));
    btnEnviar = adicionaBotao(QStringLiteral("btnEnviar"), QStringLiteral("&Enviar"),
                              QStringLiteral("Envia .GRF para a Impressora"));
    btnPorta = adicionaBotao(QStringLiteral("btnPorta"), QStringLiteral("&Porta"), QStringLiteral("Porta Impressora"));
    btnSair = adicionaBotao(QStringLiteral("btnSair"), QStringLiteral("&Sair"), QString());

    abas = new QTabWidget(ClientArea);
    auto* pacotes = new QWidget(abas);
    auto* lp = new QVBoxLayout(pacotes);
    auto* selecao = new QHBoxLayout;
    const auto botao = [&](const QString& nome, const QString& texto, const QString& dica) {
        auto* b = new QToolButton(pacotes);
        b->setObjectName(nome);
        b->setText(texto);
        b->setToolTip(dica);
        selecao->addWidget(b);
        return b;
    };
    btnSelecionarTodos = botao(QStringLiteral("btnSelecionarTodos"), QStringLiteral("Todos"),
                               QStringLiteral("Selecionar Todos"));
    btnDesmarcarTodos = botao(QStringLiteral("btnDesmarcarTodos"), QStringLiteral("Nenhum"),
                              QStringLiteral("Desmarcar Todos"));
    btnInverter = botao(QStringLiteral("btnInverter"), QStringLiteral("Inverter"), u8("Inverter Seleção"));
    selecao->addStretch(1);
    lp->addLayout(selecao);
    gradePacotes = new QTableWidget(0, 3, pacotes);
    gradePacotes->setObjectName(QStringLiteral("gradePacotes"));
    gradePacotes->setHorizontalHeaderLabels(
        {QStringLiteral("SELECIONADO"), u8("Código Pacote"), u8("Descrição Pacote")});
    gradePacotes->horizontalHeader()->setStretchLastSection(true);
    gradePacotes->verticalHeader()->hide();
    lp->addWidget(gradePacotes);
    abas->addTab(pacotes, QStringLiteral("Pacotes"));
    gradeLayouts = new QTableWidget(0, 2, abas);
    gradeLayouts->setObjectName(QStringLiteral("gradeLayouts"));
    gradeLayouts->setHorizontalHeaderLabels({u8("Código"), u8("Descrição")});
    gradeLayouts->horizontalHeader()->setStretchLastSection(true);
    gradeLayouts->verticalHeader()->hide();
    abas->addTab(gradeLayouts, QStringLiteral("Layouts Utilizados"));
    ClientLayout->addWidget(abas);

    // The layouts decide which packages arrive already ticked; the operator can change each tick
    // afterwards.
    const QVector<PacoteGrf> lista = pacotesGrf(m_conn, m_layouts);
    gradePacotes->setRowCount(int(lista.size()));
    for (int i = 0; i < lista.size(); ++i) {
        auto* marca = new QTableWidgetItem;
        // The flags are given in full and leave out editing: the box can be toggled, but no text
        // can be typed beside it.
        marca->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        marca->setCheckState(lista[i].selecionado ? Qt::Checked : Qt::Unchecked);
        // The id travels with the check box, so marcados() need not parse the text of the code
        // column.
        marca->setData(Qt::UserRole, lista[i].id);
        gradePacotes->setItem(i, 0, marca);
        // Format 'f' without decimals prints the whole id; the default format would show 12345678
        // as 1.23457e+07.
        gradePacotes->setItem(i, 1, celula(QString::number(lista[i].id, 'f', 0)));
        gradePacotes->setItem(i, 2, celula(lista[i].descricao));
    }
    const QVector<Registro> usados = layoutsUtilizados(m_conn, m_layouts);
    gradeLayouts->setRowCount(int(usados.size()));
    for (int i = 0; i < usados.size(); ++i) {
        gradeLayouts->setItem(i, 0, celula(QString::number(usados[i].numero(QStringLiteral("ID_LAYOUT_EXP")), 'f', 0)));
        gradeLayouts->setItem(i, 1, celula(usados[i].texto(QStringLiteral("DESCRICAO"))));
    }
    // Without packages there is nothing to send. A list with no tick leaves the button enabled,
    // and enviar() answers that case.
    btnEnviar->setEnabled(!lista.isEmpty());
    abas->setCurrentIndex(0);

    connect(btnSelecionarTodos, &QToolButton::clicked, this, [this] { marcaTodos(1); });
    connect(btnDesmarcarTodos, &QToolButton::clicked, this, [this] { marcaTodos(0); });
    connect(btnInverter, &QToolButton::clicked, this, [this] { marcaTodos(-1); });
    connect(btnEnviar, &QToolButton::clicked, this, ui::guard([this] { enviar(); }));
    connect(btnPorta, &QToolButton::clicked, this, ui::guard([this] { porta(); }));
    connect(btnSair, &QToolButton::clicked, this, [this] { reject(); });
    resize(640, 420);
}

TF_ImpressaoEtiquetaInternaGRF::~TF_ImpressaoEtiquetaInternaGRF() = default;

void TF_ImpressaoEtiquetaInternaGRF::marcaTodos(int como) {
    for (int i = 0; i < gradePacotes->rowCount(); ++i) {
        QTableWidgetItem* m = gradePacotes->item(i, 0);
        // A negative value flips each row by itself: ticked, clear, ticked becomes clear, ticked,
        // clear. Otherwise 1 ticks every row and 0 clears it.
        const bool marcado = como < 0 ? m->checkState() != Qt::Checked : como == 1;
        m->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
    }
}

QVector<double> TF_ImpressaoEtiquetaInternaGRF::marcados() const {
    QVector<double> ids;
    // The constructor puts an item in column 0 of each row, so item() is not null here. The ids
    // come in row order, and the result is empty when nothing is ticked.
    for (int i = 0; i < gradePacotes->rowCount(); ++i)
        if (gradePacotes->item(i, 0)->checkState() == Qt::Checked)
            ids << gradePacotes->item(i, 0)->data(Qt::UserRole).toDouble();
    return ids;
}

void TF_ImpressaoEtiquetaInternaGRF::enviar() {
    if (!ui::question(u8("Deseja enviar os arquivos selecionados para a impressora ?")))
        return;
    // Read at each send and not kept in a member, so a port stored through porta() a moment ago is
    // the one used.
    const QString nome = lePortaGrf(m_pastaPorta);
    if (nome.isEmpty()) {
        ui::error(u8("A porta de impressão não foi selecionada!"));
        return;
    }
    // Taken after the question and the port check, so the ids are those ticked at the moment of
    // sending.
    const QVector<double> ids = marcados();
    if (ids.isEmpty()) {
        ui::warning(u8("É Necessário selecionar ao menos um arquivo!"));
        return;
    }
    // Only a UserError is shown here; other exceptions leave enviar() for its caller.
    try {
        enviaPacotesGrf(m_conn, ids, nome, m_usuario, m_estacao);
    } catch (const db::UserError& e) {
        // Nothing to send, or the port failed: what was sent before stays logged.
        ui::error(e.message());
        // The window stays open with its ticks, so the operator can change the port and try again.
        // A new try passes all ticked ids once more, including packages that had already gone out.
        return;
    }
    ui::information(u8("Registros Enviados com Sucesso!"));
    accept();
}

void TF_ImpressaoEtiquetaInternaGRF::porta() {
    // The dialog's result is not needed: what it stores is found by the next lePortaGrf() with the
    // same folder.
    TF_PortaImpressao dialogo(m_pastaPorta, this);
    ui::messages().execModal(dialogo);
}

void TF_ImpressaoEtiquetas::carregaGrf() {
    db::Connection& c = shell::Data_Base();
    // Layouts, user and terminal name are fetched when the window opens; a later change of the
    // order does not reach an open window.
    TF_ImpressaoEtiquetaInternaGRF dialogo(c, layoutsDaOrdem(c, m_core->vIdTabelaPcP), m_core->login().usuario(),
                                           m_core->nomeTerminal, {}, this);
    ui::messages().execModal(dialogo);
}

TF_PortaImpressao::TF_PortaImpressao(QString pastaPorta, QWidget* parent)
    : TFilter5(parent), m_pastaPorta(std::move(pastaPorta)) {
    setObjectName(QStringLiteral("F_PortaImpressao"));
    setWindowTitle(u8("Porta Impressão"));
    SpeedButton2->setToolTip(u8("Confirma a Porta de Impressão"));
    auto* f = new QFormLayout;
    cmbPorta = new QComboBox(ClientArea);
    cmbPorta->setObjectName(QStringLiteral("cmbPorta"));
    // Editable, so a port that portasGrf() does not list can be typed in.
    cmbPorta->setEditable(true);
    cmbPorta->addItems(portasGrf());
    // Adding items to an empty combo box selects the first one. Without this reset the index would
    // point to that port while the text shows the stored one.
    cmbPorta->setCurrentIndex(-1);
    cmbPorta->setEditText(lePortaGrf(m_pastaPorta));
    f->addRow(QStringLiteral("Porta"), cmbPorta);
    ClientLayout->addLayout(f);
    resize(300, 120);
}

TF_PortaImpressao::~TF_PortaImpressao() = default;

void TF_PortaImpressao::SpeedButton2Click() {
    try {
        // For an editable box currentText() is the text in the edit line, whether typed or picked
        // from the list.
        gravaPortaGrf(cmbPorta->currentText(), m_pastaPorta);
    } catch (const db::UserError& e) {
        // The typed name stays in the box for correction, and the base class's OK handling is not
        // reached.
        ui::error(e.message());
        return;
    }
    // Runs only after the port was stored, so confirming the dialog implies a saved port.
    TFilter5::SpeedButton2Click();
}

} // namespace qelta::station
