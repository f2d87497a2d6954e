/*
 * Drives the report preview with key presses, clicks and focus changes, and checks the page shown,
 * the scroll position, the zoom and the PDF that comes out. A report of numbered pages and an HTML
 * listing supply the content. A test passes its script to executa, which installs a handler in the
 * message service and calls Execute; the handler shows the window, runs the script and returns the
 * window's result. The message service also records the title of each modal window, which some
 * tests count at the end.
 */
#include "framework/Preview.h"
#include "platform/db/DbError.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qelta;
using namespace qelta::framework;

namespace {

// A report of `n` pages, each with its number written large.
class Paginas : public Relatorio {
public:
    explicit Paginas(int n) : m_n(n) {}
    // All pages are drawn in one painter session, because newPage() needs a painter active on the
    // printer. If begin() fails, nothing is drawn.
    void imprime(QPrinter& printer) override {
        QPainter p;
        if (!p.begin(&printer))
            return;
        QFont font = p.font();
        font.setPointSize(28);
        p.setFont(font);
        // The painter's origin is already the corner of the printable area, while
        // paintRectPixels() measures from the corner of the paper. Shifting by its own top left
        // turns a rectangle at (100, 100) into one at (0, 0) of the same size; without this the
        // margins would count twice.
        const QRectF area =
            printer.pageLayout()
                .paintRectPixels(printer.resolution())
                .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
        for (int i = 1; i <= m_n; ++i) {
            // begin() has already opened the first page. Calling newPage() for it too would leave
            // a blank page and make the total n + 1.
            if (i > 1)
                printer.newPage();
            // drawRect() with a one-pixel pen paints its right and bottom lines one pixel beyond
            // the rectangle, so it is shrunk to keep them inside the printable area.
            p.drawRect(area.adjusted(0, 0, -1, -1));
            p.drawText(area, Qt::AlignCenter, QStringLiteral("Página %1").arg(i));
        }
    }

private:
    int m_n;
};

// The conference listing kind of report: an HTML table over several pages.
QString listagem(int linhas) {
    QString html =
        QStringLiteral("<h3>Conferência de Caixas</h3><p>Empresa: 1 - Frigorífico Demonstração<br>"
                       "Período: 01/03/2024 a 31/03/2024</p>"
                       "<table border='1' cellspacing='0' cellpadding='3' width='100%'>"
                       "<tr><th>Caixa</th><th>Produto</th><th>Peso líquido (kg)</th><th>Data</th></tr>");
    // The rows depend only on `i`, so the same count gives the same text and the same pages. For i
    // = 1 the row is box 100001, "Corte bovino 2", weight 18 + 1 * 0.731 written "18,731", and day
    // 02. The day stays between 1 and 28, so it is a valid date in March.
    for (int i = 1; i <= linhas; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>Corte bovino %2</td><td align='right'>%3</td>"
                               "<td>%4/03/2024</td></tr>")
                    .arg(100000 + i)
                    .arg(i % 17 + 1)
                    .arg(QString::number(18 + (i % 9) * 0.731, 'f', 3).replace('.', ','))
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    return html + QStringLiteral("</table>");
}

// sendEvent() delivers at once, so the effect can be checked as soon as this returns. The event
// goes straight to the widget and skips the shortcut lookup made for keys from the window system;
// a shortcut key sent here is handled by the widget or whatever filters its events.
void tecla(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Replaces the page field's text by typing `text` into it.
void digita(QLineEdit* campo, const QString& text) {
    // Typing differs from setText(): QLineEdit emits textEdited and marks its content as modified,
    // as it does for a user. An empty `text` just leaves the field cleared.
    campo->selectAll();
    tecla(campo, Qt::Key_Backspace);
    // The field inserts the event's text, not its key code, so Key_A can stand in for any
    // character that is not a digit, such as "-".
    for (QChar c : text)
        tecla(campo, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, Qt::NoModifier, QString(c));
}

// Returns -1 when the file cannot be opened or lacks the PDF header, so a missing file is never
// confused with a count of pages.
int paginasDoPdf(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF-"))
        return -1;
    // Counts the page objects in the raw file. The word boundary keeps out "/Type /Pages", the
    // node that groups them, which would otherwise add to the total.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
}

// QPrintPreviewWidget offers no access to its scroll bar, so it is taken from the graphics view
// inside it.
QScrollBar* rolagem(TF_Preview& p) {
    return p.Preview->findChild<QGraphicsView*>()->verticalScrollBar();
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override { ui::setMessageService(&messages); }
    // The service is a member of the fixture and dies with it, so the global pointer is cleared
    // before then.
    void TearDown() override { ui::setMessageService(nullptr); }

    // Executes the preview on `relatorio` and runs `script` in it, shown, with the focus in
    // the page field, as the user would find it; other modal windows go to `outraJanela`.
    int executa(TF_Preview& preview, Relatorio& relatorio, std::function<void(TF_Preview&)> script) {
        // The handler holds `preview` and `script` by reference. That works because Execute runs
        // it before executa returns; a later modal window needs a new call to executa, which
        // installs a fresh handler.
        messages.onModal = [&](QWidget& w) {
            // The print dialog opens while the script is still running, so this handler is entered
            // a second time, and the window's address tells the two cases apart.
            if (&w != &preview)
                return outraJanela ? outraJanela(w) : 0;
            preview.show();
            // The window must be on screen and active before a child can report hasFocus(). The
            // events are processed again after setFocus() so that the focus change has been
            // delivered when the script starts.
            QApplication::processEvents();
            preview.activateWindow();
            preview.E_Pagina->setFocus();
            QApplication::processEvents();
            script(preview);
            preview.hide();
            return preview.result();
        };
        return preview.Execute(relatorio);
    }
    // Opens a new window for the call. Tests that need state to survive between two reports use
    // the overload above with their own preview.
    int executa(Relatorio& relatorio, std::function<void(TF_Preview&)> script) {
        TF_Preview preview;
        return executa(preview, relatorio, std::move(script));
    }

    ui::ScriptedMessageService messages;
    // May be set or replaced from inside a running script. While it is empty, other windows get 0,
    // the same value as QDialog::Rejected.
    std::function<int(QWidget&)> outraJanela;
};

TEST_F(PreviewTest, OpensMaximisedAtPageWidthWithTheToolbarAndMenu) {
    Paginas relatorio(30);
    executa(relatorio, [](TF_Preview& p) {
        EXPECT_TRUE(p.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(p.Preview->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(p.CB_Zoom->currentText(), "Largura da Página");
        EXPECT_EQ(p.totalPaginas(), 30);
        EXPECT_EQ(p.E_Pagina->text(), "1");
        EXPECT_EQ(p.StatusBar1->currentMessage(), "Página 1 de 30");
        // On the first page there is nothing to go back to, while the last page can still be
        // reached.
        EXPECT_FALSE(p.B_Anterior->isEnabled());
        EXPECT_TRUE(p.B_Ultima->isEnabled());

        const std::pair<QWidget*, const char*> hints[] = {
            {p.B_Sair, "Fechar a janela"},        {p.B_Imprime, "Imprimir o relatório"},
            {p.B_Primeira, "Primeira página"},    {p.B_Anterior, "Página anterior"},
            {p.B_Proxima, "Próxima página"},      {p.B_Ultima, "Última página"},
            {p.E_Pagina, "Ir para a página ..."},
        };
        for (const auto& [w, hint] : hints)
            EXPECT_EQ(w->toolTip(), QString::fromUtf8(hint)) << w->objectName().toStdString();
        EXPECT_EQ(p.B_Sair->text(), "&Sair");
        EXPECT_EQ(p.B_Imprime->text(), "&Imprime");

        // The order matters beyond the display: other tests pass constants such as
        // TF_Preview::Zoom150 to setCurrentIndex(), so moving an entry means moving its constant
        // too.
        QStringList zoom;
        for (int i = 0; i < p.CB_Zoom->count(); ++i)
            zoom << p.CB_Zoom->itemText(i);
        EXPECT_EQ(zoom, (QStringList{"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%",
                                     "50%", "75%", "100%", "150%"}));

        const std::tuple<QAction*, const char*, QKeySequence> menu[] = {
            {p.Imprime1, "Imprime", QKeySequence(Qt::CTRL | Qt::Key_P)},
            {p.IrParaPagina1, "Ir para página ...", QKeySequence(Qt::CTRL | Qt::Key_G)},
            {p.Zoom1, "Zoom", QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {p.Sair1, "Sair", QKeySequence(Qt::Key_Escape)},
        };
        for (const auto& [action, text, shortcut] : menu) {
            EXPECT_EQ(action->text(), QString::fromUtf8(text));
            EXPECT_EQ(action->shortcut(), shortcut) << text;
        }
    });
    EXPECT_EQ(messages.modalWindows, QStringList{QString::fromUtf8("Visualização")});
}

TEST_F(PreviewTest, ASecondReportReplacesTheFirst) {
    TF_Preview preview;
    Paginas trinta(30), cinco(5);
    // Leaves the window on a page that the second report does not have. The next call must start
    // at page 1 of 5 with nothing kept from the first.
    executa(preview, trinta, [](TF_Preview& p) { p.mostraPagina(20); });
    int total = -1;
    QString status;
    executa(preview, cinco, [&](TF_Preview& p) {
        total = p.totalPaginas();
        status = p.StatusBar1->currentMessage();
    });
    EXPECT_EQ(total, 5);
    EXPECT_EQ(status, "Página 1 de 5");
}

TEST_F(PreviewTest, PageButtonsAndPageField) {
    Paginas relatorio(30);
    executa(relatorio, [](TF_Preview& p) {
        // Reads the current page and, on the way, checks that the field shows the same number, so
        // each use below tests both.
        auto mostrada = [&] {
            EXPECT_EQ(p.E_Pagina->text(), QString::number(p.paginaAtual())); // the field follows the page
            return p.paginaAtual();
        };
        p.B_Ultima->click();
        EXPECT_EQ(mostrada(), 30);
        EXPECT_EQ(p.StatusBar1->currentMessage(), "Página 30 de 30");
        EXPECT_FALSE(p.B_Proxima->isEnabled());
        p.B_Anterior->click();
        EXPECT_EQ(mostrada(), 29);
        p.B_Primeira->click();
        EXPECT_EQ(mostrada(), 1);
        p.B_Proxima->click();
        EXPECT_EQ(mostrada(), 2);

        digita(p.E_Pagina, "12");
        tecla(p.E_Pagina, Qt::Key_Return);
        EXPECT_EQ(mostrada(), 12);
        EXPECT_TRUE(p.E_Pagina->hasFocus());

        // Covers zero, the first number past the end, a sign, letters, an empty field and an
        // exponent. Each must leave page 12 in place and put "12" back in the field, which is also
        // the starting point for the next value.
        for (const char* invalida : {"0", "31", "-3", "abc", "", "1e2"}) {
            digita(p.E_Pagina, invalida);
            tecla(p.E_Pagina, Qt::Key_Return);
            EXPECT_EQ(p.paginaAtual(), 12) << invalida;
            EXPECT_EQ(p.E_Pagina->text(), "12") << invalida;
        }

        // Leaving the field goes to the page typed.
        digita(p.E_Pagina, "7");
        // No Return is sent: losing the focus alone has to commit the number typed.
        p.CB_Zoom->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(mostrada(), 7);
    });
}

TEST_F(PreviewTest, KeysInThePageFieldMoveThroughTheReport) {
    Paginas relatorio(30);
    executa(relatorio, [](TF_Preview& p) {
        QScrollBar* v = rolagem(p);
        // The zoom is set before any position is read, because changing it changes the scroll
        // values that the rest of the test compares.
        p.CB_Zoom->setCurrentIndex(TF_Preview::Zoom150);
        tecla(p.E_Pagina, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(p.paginaAtual(), 30);
        EXPECT_EQ(p.E_Pagina->text(), "30");
        tecla(p.E_Pagina, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(p.paginaAtual(), 1);
        // Scroll position of the top of page 1 at this zoom, the reference for the steps below and
        // for the return to this page at the end.
        const int topo = v->value();

        // At 150% (above) a page is much taller than the view: PageDown scrolls through it first, then
        // shows the next page from its top.
        ASSERT_GT(v->singleStep(), 0);
        // One PageDown moves ten single steps: with a step of 20 the bar would advance by 200. The
        // assertion above matters because a step of zero would make this comparison hold without
        // any movement.
        tecla(p.E_Pagina, Qt::Key_PageDown);
        EXPECT_EQ(p.paginaAtual(), 1);
        EXPECT_EQ(v->value(), topo + 10 * v->singleStep());
        // Starts at 1 for the press already made. The limit of 20 ends the loop if the page never
        // changes.
        int toques = 1;
        while (p.paginaAtual() == 1 && toques < 20) {
            tecla(p.E_Pagina, Qt::Key_PageDown);
            ++toques;
        }
        EXPECT_EQ(p.paginaAtual(), 2);
        // At least two presses must scroll inside page 1 before another one crosses to page 2.
        EXPECT_GE(toques, 3);
        const int topo2 = v->value();
        // Going to page 2 explicitly must not move the bar, which proves that PageDown stopped
        // exactly at the top of that page.
        p.mostraPagina(2);
        EXPECT_EQ(v->value(), topo2); // from its top

        tecla(p.E_Pagina, Qt::Key_Down);
        EXPECT_EQ(v->value(), topo2 + v->singleStep());
        tecla(p.E_Pagina, Qt::Key_Up);
        EXPECT_EQ(v->value(), topo2);
        // Without Ctrl, End goes to the bottom of the current page, not of the report. That bottom
        // lies more than ten steps below the top, so the PageUp that follows still has room to
        // scroll within page 2.
        tecla(p.E_Pagina, Qt::Key_End);
        const int base2 = v->value();
        EXPECT_GT(base2, topo2 + 10 * v->singleStep());
        EXPECT_EQ(p.paginaAtual(), 2);
        tecla(p.E_Pagina, Qt::Key_PageUp);
        EXPECT_EQ(v->value(), base2 - 10 * v->singleStep());
        tecla(p.E_Pagina, Qt::Key_Home);
        EXPECT_EQ(v->value(), topo2);
        tecla(p.E_Pagina, Qt::Key_PageUp); // at the top: the previous page
        EXPECT_EQ(p.paginaAtual(), 1);
        // Going back with PageUp lands on the top of page 1, not on its bottom.
        EXPECT_EQ(v->value(), topo);
        tecla(p.E_Pagina, Qt::Key_PageUp); // nothing before the first page
        EXPECT_EQ(p.paginaAtual(), 1);

        // Ctrl+Z in the field is the zoom list's shortcut, not the field's undo.
        tecla(p.E_Pagina, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(p.CB_Zoom->hasFocus());
    });
}

TEST_F(PreviewTest, ZoomListSetsTheZoomAndHandsTheFocusToThePageField) {
    Paginas relatorio(30);
    executa(relatorio, [](TF_Preview& p) {
        p.mostraPagina(5);
        // The window opens at LarguraPagina, so that entry comes last: selecting the index already
        // current would signal no change and test nothing. A factor of 0 marks the modes that fit
        // the window, where the real factor depends on its size and is not compared.
        const std::tuple<int, QPrintPreviewWidget::ZoomMode, qreal> casos[] = {
            {TF_Preview::Zoom150, QPrintPreviewWidget::CustomZoom, 1.5},
            {TF_Preview::PaginaInteira, QPrintPreviewWidget::FitInView, 0},
            {TF_Preview::TamanhoNormal, QPrintPreviewWidget::CustomZoom, 1.0},
            {TF_Preview::Zoom10, QPrintPreviewWidget::CustomZoom, 0.10},
            {TF_Preview::Zoom25, QPrintPreviewWidget::CustomZoom, 0.25},
            {TF_Preview::Zoom50, QPrintPreviewWidget::CustomZoom, 0.50},
            {TF_Preview::Zoom75, QPrintPreviewWidget::CustomZoom, 0.75},
            {TF_Preview::Zoom100, QPrintPreviewWidget::CustomZoom, 1.0},
            {TF_Preview::LarguraPagina, QPrintPreviewWidget::FitToWidth, 0},
        };
        for (const auto& [entrada, modo, fator] : casos) {
            // Moves the focus away first. Otherwise the field could still hold it from the
            // previous entry and the focus check would prove nothing.
            p.Preview->setFocus();
            p.CB_Zoom->setCurrentIndex(entrada);
            const std::string caso = p.CB_Zoom->currentText().toStdString();
            EXPECT_EQ(p.Preview->zoomMode(), modo) << caso;
            if (fator > 0) {
                EXPECT_DOUBLE_EQ(p.Preview->zoomFactor(), fator) << caso;
            }
            EXPECT_TRUE(p.E_Pagina->hasFocus()) << caso;
            EXPECT_EQ(p.paginaAtual(), 5) << caso;
        }
        // With many pages in view the last one is still the one shown.
        p.CB_Zoom->setCurrentIndex(TF_Preview::Zoom10);
        // Ctrl+End must report page 30 even though the view at 10% has room for several pages at
        // once.
        tecla(p.E_Pagina, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(p.paginaAtual(), 30);
    });
}

TEST_F(PreviewTest, PrintsEveryPageToPdf) {
    // The folder is deleted along with this object, so the PDF files have to be counted before the
    // test ends.
    QTemporaryDir dir;
    Paginas relatorio(30);
    const QString direto = dir.filePath("direto.pdf"), escolhido = dir.filePath("escolhido.pdf");
    executa(relatorio, [&](TF_Preview& p) {
        p.imprimePdf(direto);
        // A folder that does not exist must surface as db::UserError, not as a silent lack of
        // output.
        EXPECT_THROW(p.imprimePdf(dir.filePath("nao/existe/x.pdf")), db::UserError);

        // Through the print dialog: cancelled, then with a PDF file chosen.
        outraJanela = [](QWidget&) { return int(QDialog::Rejected); };
        p.B_Imprime->click();
        outraJanela = [&](QWidget& w) {
            // The ASSERT macros return without a value and cannot be used in a lambda that returns
            // int, so a wrong window is reported with EXPECT_NE and then refused with 0.
            auto* dialogo = qobject_cast<QPrintDialog*>(&w);
            EXPECT_NE(dialogo, nullptr);
            if (!dialogo)
                return 0;
            // QPrinter switches to PDF output when the file name ends in ".pdf", so no real
            // printer is used. The preview must then print with the dialog's own printer for the
            // file to appear.
            dialogo->printer()->setOutputFileName(escolhido);
            return int(QDialog::Accepted);
        };
        p.B_Imprime->click();
    });
    EXPECT_EQ(paginasDoPdf(direto), 30);
    EXPECT_EQ(paginasDoPdf(escolhido), 30);
    EXPECT_EQ(messages.modalWindows.size(), 3); // the preview and the print dialog twice
}

TEST_F(PreviewTest, HtmlListingPrintsTheSamePagesItPreviews) {
    RelatorioDocumento relatorio(listagem(160), QStringLiteral("Conferência de Caixas"));
    QTemporaryDir dir;
    int previstas = 0;
    executa(relatorio, [&](TF_Preview& p) {
        // The count is taken inside the script because this preview is local to executa and gone
        // once it returns.
        previstas = p.totalPaginas();
        p.imprimePdf(dir.filePath("listagem.pdf"));

        QDir().mkpath(QELTA_SCREENSHOT_DIR);
        // The window opens maximised; it goes back to the normal state first so that the fixed
        // size holds and the picture does not depend on the screen.
        p.setWindowState(Qt::WindowNoState);
        p.resize(1000, 720);
        p.CB_Zoom->setCurrentIndex(TF_Preview::LarguraPagina);
        QApplication::processEvents();
        EXPECT_TRUE(p.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/preview.png"));
    });
    // With more than two pages, the equality below really tests where the listing breaks; a
    // listing on one page would match almost regardless of layout.
    EXPECT_GT(previstas, 2);
    EXPECT_EQ(paginasDoPdf(dir.filePath("listagem.pdf")), previstas);
}

} // namespace
