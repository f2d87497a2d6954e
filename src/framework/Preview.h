#pragma once

#include "framework/GlobalForm5.h"

#include <QPageLayout>
#include <QString>
#include <memory>

class QComboBox;
class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;
class QStatusBar;
class QTextDocument;

namespace qelta::framework {

// A report of the library: it knows its title and page layout and paints all its pages on a
// printer. The same painting feeds the preview, the printer and PDF files.
class Relatorio {
public:
    virtual ~Relatorio() = default;
    // The document name for the print queue and the PDF.
    virtual QString titulo() const { return QStringLiteral("Relatório"); }
    // The paper and margins the report is laid out for (A4 portrait, 10 mm margins).
    virtual QPageLayout pagina() const;
    // Paints every page with a QPainter on `printer`, calling newPage() between pages. The
    // printer's page layout is already set (pagina(), or what the user chose when printing);
    // a report that can keeps to the printer's page range.
    virtual void imprime(QPrinter& printer) = 0;
};

// A report made of an HTML document (the conference listings are HTML tables). The document
// breaks into pages by itself and numbers them at the foot.
class RelatorioDocumento : public Relatorio {
public:
    explicit RelatorioDocumento(const QString& html = {}, const QString& titulo = {});
    ~RelatorioDocumento() override;

    QTextDocument& documento() { return *m_documento; }
    void setTitulo(const QString& titulo) { m_titulo = titulo; }

    QString titulo() const override;
    void imprime(QPrinter& printer) override;

private:
    std::unique_ptr<QTextDocument> m_documento;
    QString m_titulo;
};

// The report preview: the report's pages one under the other, with page navigation, zoom and
// printing. Shown maximised and modally by Execute.
class TF_Preview : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Primeira = nullptr;
    QToolButton* B_Anterior = nullptr;
    QToolButton* B_Proxima = nullptr;
    QToolButton* B_Ultima = nullptr;
    QLineEdit* E_Pagina = nullptr;
    QComboBox* CB_Zoom = nullptr;
    QPrintPreviewWidget* Preview = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    QAction* Imprime1 = nullptr;
    QAction* IrParaPagina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Sair1 = nullptr;

    // Entries of the zoom list, in their order.
    enum Zoom {
        LarguraPagina,
        PaginaInteira,
        TamanhoNormal,
        Zoom10,
        Zoom25,
        Zoom50,
        Zoom75,
        Zoom100,
        Zoom150
    };

    // Shows `relatorio` and waits until the window is closed; returns the window's result.
    int Execute(Relatorio& relatorio);

    // The page shown (1 = first) and the number of pages.
    int paginaAtual() const;
    int totalPaginas() const;
    // Shows page `pagina` (kept within the report) from its top.
    void mostraPagina(int pagina);
    // Applies an entry of the zoom list and hands the focus to the page field.
    void aplicaZoom(int entrada);

    // Asks for the printer (the system print dialog, shown through the message service) and
    // prints the report there, or into a PDF file when the output chosen is a .pdf file.
    void B_ImprimeClick();
    // Writes the whole report shown as a PDF file (nothing while no report is shown); a file
    // that cannot be written is a UserError.
    void imprimePdf(const QString& arquivo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;

private:
    void geraRelatorio();
    void garanteGerado();
    void atualizaPagina();
    void vaiParaPaginaDigitada(bool mesmoQueIgual);
    bool teclaNoCampoPagina(QKeyEvent* event);
    void imprimeEm(QPrinter& printer);

    std::unique_ptr<QPrinter> m_printer; // the preview's own printer, at printing resolution
    Relatorio* m_relatorio = nullptr;    // only while Execute runs
    bool m_gerado = false;
};

} // namespace qelta::framework
