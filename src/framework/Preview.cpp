#include "framework/Preview.h"

#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace qelta::framework {

namespace {

// Pixels of grey left above a page shown from its top, and below it at its bottom.
constexpr int MargemPagina = 10;
// PageUp and PageDown move this many scroll steps (a step is the view's, 1/20 of its height).
constexpr int PassosPorPagina = 10;

struct EntradaZoom {
    const char* texto;
    qreal fator; // 0: fits the page instead
};
// The zoom list, in the order of TF_Preview::Zoom.
constexpr EntradaZoom entradasZoom[] = {
    {"Largura da Página", 0},
    {"Página Inteira", 0},
    {"Tamanho Normal", 1.0},
    {"10%", 0.10},
    {"25%", 0.25},
    {"50%", 0.50},
    {"75%", 0.75},
    {"100%", 1.0},
    {"150%", 1.50},
};

QGraphicsView* vistaDe(QPrintPreviewWidget* preview) {
    return preview->findChild<QGraphicsView*>();
}

// The scroll positions that show a page from its top and down to its bottom.
struct Faixa {
    int topo = 0;
    int base = 0;
};

std::optional<Faixa> faixaDaPagina(QGraphicsView* view, int pagina) {
    if (!view || !view->scene())
        return std::nullopt;
    // The viewer lays its pages out one under the other, each item a sheet with a grey border
    // around it (the item's bounding rectangle starts at minus the border).
    QList<QGraphicsItem*> folhas;
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem())
            folhas << item;
    if (pagina < 1 || pagina > folhas.size())
        return std::nullopt;
    std::sort(folhas.begin(), folhas.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        const QRectF ra = a->sceneBoundingRect(), rb = b->sceneBoundingRect();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    QGraphicsItem* folha = folhas.at(pagina - 1);
    const QRectF area = folha->boundingRect();
    const qreal borda = std::max<qreal>(0, -area.top());
    const QRect papel =
        view->mapFromScene(folha->mapRectToScene(area.adjusted(borda, borda, -borda, -borda))).boundingRect();
    const int valor = view->verticalScrollBar()->value();
    return Faixa{valor + papel.top() - MargemPagina,
                 valor + papel.bottom() + MargemPagina - view->viewport()->height()};
}

} // namespace

QPageLayout Relatorio::pagina() const {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

RelatorioDocumento::RelatorioDocumento(const QString& html, const QString& titulo)
    : m_documento(std::make_unique<QTextDocument>()), m_titulo(titulo) {
    if (!html.isEmpty())
        m_documento->setHtml(html);
}

RelatorioDocumento::~RelatorioDocumento() = default;

QString RelatorioDocumento::titulo() const {
    return m_titulo.isEmpty() ? Relatorio::titulo() : m_titulo;
}

void RelatorioDocumento::imprime(QPrinter& printer) {
    // Lays the document out on the printer's page (with its own 2 cm margin), numbers the
    // pages and keeps to the printer's page range and copies.
    m_documento->print(&printer);
}

TF_Preview::TF_Preview(QWidget* parent)
    : TF_Global_Form5(parent), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    traduzivel(this, QStringLiteral("Visualização"));
    resize(1000, 720);

    B_Sair =
        adicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    B_Imprime = adicionaBotao(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    ToolBar1->addSeparator();
    auto navegacao = [this](const char* nome, QStyle::StandardPixmap icone, const char* hint) {
        QToolButton* b = adicionaBotao(QString::fromLatin1(nome), QString(), QString::fromUtf8(hint));
        b->setIcon(style()->standardIcon(icone));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setMinimumWidth(36);
        return b;
    };
    B_Primeira = navegacao("B_Primeira", QStyle::SP_MediaSkipBackward, "Primeira página");
    B_Anterior = navegacao("B_Anterior", QStyle::SP_MediaSeekBackward, "Página anterior");
    E_Pagina = new QLineEdit(ToolBar1);
    E_Pagina->setObjectName(QStringLiteral("E_Pagina"));
    E_Pagina->setToolTip(QStringLiteral("Ir para a página ..."));
    E_Pagina->setAlignment(Qt::AlignCenter);
    E_Pagina->setFixedWidth(56);
    ToolBar1->addWidget(E_Pagina);
    B_Proxima = navegacao("B_Proxima", QStyle::SP_MediaSeekForward, "Próxima página");
    B_Ultima = navegacao("B_Ultima", QStyle::SP_MediaSkipForward, "Última página");
    ToolBar1->addSeparator();
    CB_Zoom = new QComboBox(ToolBar1);
    CB_Zoom->setObjectName(QStringLiteral("CB_Zoom"));
    for (const EntradaZoom& e : entradasZoom)
        CB_Zoom->addItem(QString::fromUtf8(e.texto));
    CB_Zoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ToolBar1->addWidget(CB_Zoom);

    Preview = new QPrintPreviewWidget(m_printer.get(), ClientArea);
    Preview->setObjectName(QStringLiteral("Preview"));
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    ClientLayout->addWidget(Preview);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout()->addWidget(StatusBar1);

    Imprime1 = adicionaMenu(QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    IrParaPagina1 = adicionaMenu(QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = adicionaMenu(QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = adicionaMenu(QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));

    connect(B_Sair, &QToolButton::clicked, this, ui::guard([this] { close(); }));
    connect(Sair1, &QAction::triggered, this, ui::guard([this] { close(); }));
    connect(B_Imprime, &QToolButton::clicked, this, ui::guard([this] { B_ImprimeClick(); }));
    connect(Imprime1, &QAction::triggered, this, ui::guard([this] { B_ImprimeClick(); }));
    connect(B_Primeira, &QToolButton::clicked, this, ui::guard([this] { mostraPagina(1); }));
    connect(B_Anterior, &QToolButton::clicked, this, ui::guard([this] { mostraPagina(paginaAtual() - 1); }));
    connect(B_Proxima, &QToolButton::clicked, this, ui::guard([this] { mostraPagina(paginaAtual() + 1); }));
    connect(B_Ultima, &QToolButton::clicked, this, ui::guard([this] { mostraPagina(totalPaginas()); }));
    connect(IrParaPagina1, &QAction::triggered, this, ui::guard([this] {
                E_Pagina->setFocus(Qt::ShortcutFocusReason);
                E_Pagina->selectAll();
            }));
    connect(Zoom1, &QAction::triggered, this,
            ui::guard([this] { CB_Zoom->setFocus(Qt::ShortcutFocusReason); }));
    connect(CB_Zoom, &QComboBox::currentIndexChanged, this,
            ui::guard([this](int entrada) { aplicaZoom(entrada); }));
    connect(E_Pagina, &QLineEdit::editingFinished, this, ui::guard([this] { vaiParaPaginaDigitada(false); }));
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, ui::guard([this](QPrinter* printer) {
                m_gerado = true;
                if (m_relatorio)
                    m_relatorio->imprime(*printer);
            }));
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, ui::guard([this] { atualizaPagina(); }));
    atualizaPagina();
}

TF_Preview::~TF_Preview() {
    // The page field loses its focus while the window is taken down; its handler must not run on a
    // preview that is already half destroyed.
    if (E_Pagina)
        E_Pagina->disconnect(this);
    if (CB_Zoom)
        CB_Zoom->disconnect(this);
}

int TF_Preview::Execute(Relatorio& relatorio) {
    m_relatorio = &relatorio;
    const auto fim = qScopeGuard([this] { m_relatorio = nullptr; });
    m_printer->setPageLayout(relatorio.pagina());
    m_printer->setDocName(relatorio.titulo());
    m_gerado = false;
    {
        const QSignalBlocker semSinal(CB_Zoom);
        CB_Zoom->setCurrentIndex(LarguraPagina);
    }
    Preview->fitToWidth();
    setWindowState(windowState() | Qt::WindowMaximized);
    return ui::messages().execModal(*this);
}

int TF_Preview::paginaAtual() const {
    return Preview->pageCount() > 0 ? Preview->currentPage() : 0;
}

int TF_Preview::totalPaginas() const {
    return Preview->pageCount();
}

void TF_Preview::geraRelatorio() {
    Preview->updatePreview(); // paintRequested marks the report as generated
    mostraPagina(1);
}

// The viewer generates every page of the report at once, when it is first shown; what is left
// of the rule "generate the whole report when the page field first gets the focus" is making
// sure a report given after that (a second Execute) is generated too. Cheap when done.
void TF_Preview::garanteGerado() {
    if (!m_gerado && m_relatorio)
        geraRelatorio();
}

void TF_Preview::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    garanteGerado();
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == E_Pagina && event->type() == QEvent::FocusIn)
        ui::guarded([this] { garanteGerado(); });
    return TF_Global_Form5::eventFilter(watched, event);
}

void TF_Preview::mostraPagina(int pagina) {
    garanteGerado();
    const int total = totalPaginas();
    if (total == 0)
        return;
    pagina = std::clamp(pagina, 1, total);
    if (const auto faixa = faixaDaPagina(vistaDe(Preview), pagina))
        vistaDe(Preview)->verticalScrollBar()->setValue(faixa->topo);
    // Where more pages fit in the view the viewer may take another of them as the current
    // one; this keeps the page asked for.
    Preview->setCurrentPage(pagina);
    atualizaPagina();
}

void TF_Preview::aplicaZoom(int entrada) {
    if (entrada < 0 || entrada >= int(std::size(entradasZoom)))
        return;
    const int pagina = paginaAtual();
    switch (entrada) {
    case LarguraPagina:
        Preview->fitToWidth();
        break;
    case PaginaInteira:
        Preview->fitInView();
        break;
    default:
        Preview->setZoomFactor(entradasZoom[entrada].fator);
    }
    if (CB_Zoom->currentIndex() != entrada) {
        const QSignalBlocker semSinal(CB_Zoom);
        CB_Zoom->setCurrentIndex(entrada);
    }
    if (pagina > 0)
        mostraPagina(pagina); // the page shown stays in view
    E_Pagina->setFocus(Qt::OtherFocusReason);
    E_Pagina->selectAll();
}

void TF_Preview::atualizaPagina() {
    const int total = totalPaginas();
    const int atual = paginaAtual();
    E_Pagina->setText(total > 0 ? QString::number(atual) : QString());
    if (E_Pagina->hasFocus())
        E_Pagina->selectAll();
    StatusBar1->showMessage(total > 0 ? QStringLiteral("Página %1 de %2").arg(atual).arg(total) : QString());
    B_Primeira->setEnabled(atual > 1);
    B_Anterior->setEnabled(atual > 1);
    B_Proxima->setEnabled(atual < total);
    B_Ultima->setEnabled(atual < total);
}

// The page typed, when it is a page of the report; anything else puts the current page back.
// Leaving the field only moves when another page was typed; Enter also shows the same page
// again from its top.
void TF_Preview::vaiParaPaginaDigitada(bool mesmoQueIgual) {
    garanteGerado();
    bool numero = false;
    const int pagina = E_Pagina->text().trimmed().toInt(&numero);
    if (numero && pagina >= 1 && pagina <= totalPaginas() && (mesmoQueIgual || pagina != paginaAtual()))
        mostraPagina(pagina);
    else
        atualizaPagina();
}

bool TF_Preview::teclaPressionada(QKeyEvent* event) {
    if (QApplication::focusWidget() == E_Pagina && teclaNoCampoPagina(event))
        return true;
    return TF_Global_Form5::teclaPressionada(event);
}

bool TF_Preview::teclaNoCampoPagina(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_Z) {
        // The field would take Ctrl+Z as its own undo before the window's shortcut sees it.
        Zoom1->trigger();
        return true;
    }
    if (mods != Qt::NoModifier && !ctrl)
        return false;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ctrl)
            return false;
        vaiParaPaginaDigitada(true);
        E_Pagina->selectAll();
        return true;
    }
    if (ctrl) {
        if (key == Qt::Key_Home)
            mostraPagina(1);
        else if (key == Qt::Key_End)
            mostraPagina(totalPaginas());
        else
            return false;
        return true;
    }
    static constexpr int teclasDeRolagem[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End,
                                              Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left, Qt::Key_Right};
    if (std::find(std::begin(teclasDeRolagem), std::end(teclasDeRolagem), key) == std::end(teclasDeRolagem))
        return false;

    garanteGerado();
    QGraphicsView* vista = vistaDe(Preview);
    const int atual = paginaAtual();
    const auto faixa = faixaDaPagina(vista, atual);
    if (!faixa)
        return true;
    QScrollBar* vertical = vista->verticalScrollBar();
    QScrollBar* horizontal = vista->horizontalScrollBar();
    const int valor = vertical->value();
    const int passo = std::max(1, vertical->singleStep());
    const int fim = std::max(faixa->base, faixa->topo); // a page smaller than the view: its top
    // One pixel of slack: the page's position in the view is rounded.
    const bool noTopo = valor <= faixa->topo + 1 || valor <= vertical->minimum();
    const bool naBase = valor >= fim - 1 || valor >= vertical->maximum();
    switch (key) {
    case Qt::Key_PageUp:
        if (noTopo)
            mostraPagina(atual - 1);
        else
            vertical->setValue(std::max(valor - PassosPorPagina * passo, faixa->topo));
        break;
    case Qt::Key_PageDown:
        if (naBase) {
            if (atual < totalPaginas())
                mostraPagina(atual + 1);
        } else {
            vertical->setValue(std::min(valor + PassosPorPagina * passo, fim));
        }
        break;
    case Qt::Key_Home:
        vertical->setValue(faixa->topo);
        break;
    case Qt::Key_End:
        vertical->setValue(fim);
        break;
    case Qt::Key_Up:
        vertical->setValue(valor - passo);
        break;
    case Qt::Key_Down:
        vertical->setValue(valor + passo);
        break;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - std::max(1, horizontal->singleStep()));
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + std::max(1, horizontal->singleStep()));
        break;
    }
    return true;
}

void TF_Preview::B_ImprimeClick() {
    if (!m_relatorio)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_relatorio->pagina());
    printer.setDocName(m_relatorio->titulo());
    QPrintDialog dialogo(&printer, this);
    if (totalPaginas() > 0)
        dialogo.setMinMax(1, totalPaginas());
    if (ui::messages().execModal(dialogo) != QDialog::Accepted)
        return;
    imprimeEm(printer);
}

void TF_Preview::imprimePdf(const QString& arquivo) {
    if (!m_relatorio)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(arquivo);
    printer.setPageLayout(m_relatorio->pagina());
    imprimeEm(printer);
}

void TF_Preview::imprimeEm(QPrinter& printer) {
    // A file named .pdf chosen as the output of a system printer is written as PDF.
    const QString arquivo = printer.outputFileName();
    if (printer.outputFormat() == QPrinter::NativeFormat &&
        arquivo.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(arquivo);
    }
    printer.setDocName(m_relatorio->titulo());
    m_relatorio->imprime(printer);
    if (printer.printerState() == QPrinter::Error)
        throw db::UserError(arquivo.isEmpty()
                                ? QStringLiteral("Não foi possível imprimir o relatório.")
                                : QStringLiteral("Não foi possível gravar o relatório em %1.").arg(arquivo));
}

} // namespace qelta::framework
