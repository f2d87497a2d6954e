/*
 * Lists the accounting inconsistencies of the current database session in a grid and prints them
 * as an HTML report. The constructor prepares the query, the grid model and the heading texts but
 * does not open the data set; whoever creates the dialog opens Q_Inconsistencia. Opening it fires
 * the handler that updates the grid and the total. The print button passes a small adapter to the
 * preview, which calls back into Relatorio, and that method reads the rows of the same data set.
 */
#include "shell/ProcessarContabilizacaoInconsistencia.h"

#include "framework/Preview.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/text/Format.h"
#include "platform/ui/ErrorBoundary.h"
#include "shell/CommonRoutines.h"

#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace qelta::shell {

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(860, 480);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    B_Imprime = new QPushButton(QStringLiteral("&Imprime"), toolbar);
    B_Imprime->setToolTip(QStringLiteral("Imprimir o relatório"));
    B_Imprime->setFlat(true);
    toolbar->addWidget(B_Imprime);
    layout->addWidget(toolbar);

    // The result of find is dereferenced at once, so a database named "Data_Base" has to be
    // registered before this dialog is created.
    Q_Inconsistencia = std::make_unique<db::DataSet>(*db::Database::find(QStringLiteral("Data_Base")));
    // The description is selected twice: the first 250 characters for the grid and the full text
    // for the report. The session filter keeps out rows recorded by other sessions.
    Q_Inconsistencia->setSql(QStringList{
        "SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, SUBSTR(DESCRICAO_ERRO, 1, 250) AS DESCRICAO,",
        "       DESCRICAO_ERRO",
        "FROM QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO", "WHERE ID_SESSAO = qelta_session_id()",
        "ORDER BY DATA, ESPECIE"});
    Q_Inconsistencia->setDisplayFormat(QStringLiteral("DATA"), QStringLiteral("dd/mm/yyyy"));
    // The model works on the data set by reference. Since m_model is declared after
    // Q_Inconsistencia, it is destroyed first; keep that order in the class.
    m_model = std::make_unique<db::DataSetModel>(*Q_Inconsistencia);
    m_model->setReadOnly(true);
    const std::pair<const char*, const char*> captions[] = {{"CODIGO_EMPRESA", "Empresa"}, {"DATA", "Data"},
                                                            {"CHAVE", "Chave"},            {"ESPECIE", "Espécie"},
                                                            {"DOCUMENTO", "Documento"},    {"DESCRICAO", "Descrição"}};
    // The captions contain accented letters and are decoded as UTF-8, while the field names are
    // plain ASCII.
    for (const auto& [field, caption] : captions)
        m_model->setCaption(QString::fromLatin1(field), QString::fromUtf8(caption));
    Grid = new QTableView(this);
    Grid->setModel(m_model.get());
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    Rodape = new QLabel(this);
    layout->addWidget(Rodape);
    // Runs at each opening, so the full-text column is hidden and the total recounted after every
    // reopen.
    connect(Q_Inconsistencia.get(), &db::DataSet::opened, this, [this] {
        Grid->setColumnHidden(Q_Inconsistencia->fieldIndex(QStringLiteral("DESCRICAO_ERRO")), true);
        Rodape->setText(text::formatFloat(QStringLiteral("Total:,0"), Q_Inconsistencia->recordCount()));
    });
    connect(B_Imprime, &QPushButton::clicked, this, ui::guard([this] { B_ImprimeClick(); }));

    // Company and period are fixed when the dialog is built, not when it prints. Both fields are
    // public, so a caller can replace them before the report runs.
    sEmpresaContabil = NomeEmpresa(EmpresaAtual());
    // Both ends of the period start as the server's current date, giving a one-day range.
    sPeriodoContabil = db::toDisplayText(db::naive(DataHoraServidor().date())) + QStringLiteral(" a ") +
                       db::toDisplayText(db::naive(DataHoraServidor().date()));
}

// Defaulted here rather than in the header because destroying m_model needs the complete
// DataSetModel type, which the header just forward-declares.
TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

// Execute uses the adapter and the preview while both are still on this stack frame, and the
// adapter holds the dialog by reference.
void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    // The list as laid out by Relatorio, shown in the report preview to print from there.
    class Listagem : public framework::Relatorio {
    public:
        explicit Listagem(TF_ProcessarContabilizacaoInconsistencia& tela) : m_tela(tela) {}
        QString titulo() const override { return QStringLiteral("Relação Inconsistências Contabilização"); }
        void imprime(QPrinter& printer) override { m_tela.Relatorio(printer); }

    private:
        TF_ProcessarContabilizacaoInconsistencia& m_tela;
    } listagem(*this);
    framework::TF_Preview preview(this);
    preview.Execute(listagem);
}

// Rows are addressed by number from 0 to recordCount, so the loop does not depend on the row
// selected in the grid. An empty data set gives a table with headings and no rows.
void TF_ProcessarContabilizacaoInconsistencia::Relatorio(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Database text goes into HTML, so a "<" or "&" in a description has to be escaped to print as
    // itself.
    auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString html = QStringLiteral("<h3>Relação Inconsistências Contabilização</h3>"
                                  "<p>Empresa: %1<br>Período: %2</p>"
                                  "<table border='1' cellspacing='0' cellpadding='3' width='100%'>"
                                  "<tr><th>Empresa</th><th>Espécie</th><th>Documento</th><th>Descrição</th>"
                                  "<th>Data</th><th>Chave</th></tr>")
                       .arg(esc(sEmpresaContabil), esc(sPeriodoContabil));
    db::DataSet& q = *Q_Inconsistencia;
    for (int r = 0; r < q.recordCount(); ++r) {
        auto cell = [&](const char* field) { return esc(q.displayText(r, q.fieldIndex(QString::fromLatin1(field)))); };
        // The six texts are passed in one arg call, so a "%2" inside a description stays text and
        // is not taken for a placeholder.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                    .arg(cell("CODIGO_EMPRESA"), cell("ESPECIE"), cell("DOCUMENTO"), cell("DESCRICAO_ERRO"),
                         cell("DATA"), cell("CHAVE"));
    }
    html += QStringLiteral("</table><p>Módulo de Produção — Emissão: %1</p>")
                .arg(db::toDisplayText(db::naive(DataHoraServidor().date())));
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&printer); // page numbers are added by the document's own footer
}

} // namespace qelta::shell
