/*
 * Turns a label layout into pictures and shows them in a modal window. visualizaEtiqueta asks for
 * the layout's printer program inside a transaction it does not commit, draws that program at the
 * layout's resolution and reports GS1 problems. Only then does it open the dialog. The dialog
 * keeps its own list of labels, because salva writes the image files from those and not from the
 * widgets on screen.
 */
#include "framework/VisualizaEtiqueta.h"

#include "labels/LayoutPreview.h"
#include "platform/db/DbError.h"
#include "platform/ui/MessageService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qelta::framework {

// Warnings are collected while the pictures are added, so the warning list can only be filled and
// shown or hidden after the loop. An empty label list is accepted and gives a window without
// pictures.
TF_VisualizaEtiqueta::TF_VisualizaEtiqueta(const QVector<labels::EtiquetaZpl>& etiquetas,
                                           const QString& legenda, QWidget* parent)
    : QDialog(parent), m_etiquetas(etiquetas) {
    setObjectName(QStringLiteral("TF_VisualizaEtiqueta"));
    setWindowTitle(legenda.isEmpty() ? QStringLiteral("Visualizar Etiqueta")
                                     : QStringLiteral("Visualizar Etiqueta - %1").arg(legenda));
    auto* layout = new QVBoxLayout(this);
    auto* area = new QScrollArea(this);
    auto* pagina = new QWidget(area);
    auto* coluna = new QVBoxLayout(pagina);
    QStringList avisos;
    for (int i = 0; i < etiquetas.size(); ++i) {
        const labels::EtiquetaZpl& e = etiquetas.at(i);
        // Pixels become millimetres through 25.4 mm per inch: 812 pixels at 203 dpi are 4 inches,
        // 101.6 mm, shown as 102.
        auto* titulo = new QLabel(QStringLiteral("Etiqueta %1 - %2 x %3 mm (%4 dpi)")
                                      .arg(i + 1)
                                      .arg(e.imagem.width() * 25.4 / e.dpi, 0, 'f', 0)
                                      .arg(e.imagem.height() * 25.4 / e.dpi, 0, 'f', 0)
                                      .arg(e.dpi),
                                  pagina);
        auto* imagem = new QLabel(pagina);
        imagem->setObjectName(QStringLiteral("Imagem%1").arg(i + 1));
        imagem->setPixmap(QPixmap::fromImage(e.imagem));
        imagem->setFrameShape(QFrame::Box);
        imagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        coluna->addWidget(titulo);
        coluna->addWidget(imagem);
        imagens << imagem;
        // The label's number goes before a warning only when there are several labels; with one it
        // would tell nothing.
        for (const QString& a : e.avisos)
            avisos << (etiquetas.size() > 1 ? QStringLiteral("Etiqueta %1: %2").arg(i + 1).arg(a) : a);
    }
    // The stretch takes the spare height, so small pictures stay together at the top.
    coluna->addStretch();
    area->setWidget(pagina);
    area->setWidgetResizable(true);
    layout->addWidget(area, 1);
    ListaAvisos = new QListWidget(this);
    ListaAvisos->setObjectName(QStringLiteral("ListaAvisos"));
    ListaAvisos->addItems(avisos);
    ListaAvisos->setVisible(!avisos.isEmpty());
    ListaAvisos->setMaximumHeight(110);
    layout->addWidget(new QLabel(QStringLiteral("Avisos"), this));
    // The heading has no pointer of its own and is found as the layout's last item. Nothing may be
    // added between these two lines, or that widget would be hidden instead.
    layout->itemAt(layout->count() - 1)->widget()->setVisible(!avisos.isEmpty());
    layout->addWidget(ListaAvisos);
    auto* botoes = new QDialogButtonBox(this);
    B_Salvar = botoes->addButton(QStringLiteral("&Salvar Imagem..."), QDialogButtonBox::ActionRole);
    B_Fechar = botoes->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    layout->addWidget(botoes);
    connect(B_Fechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_Salvar, &QPushButton::clicked, this, [this] {
        const QString arquivo = ui::messages().saveFileName(QStringLiteral("Salvar Imagem da Etiqueta"),
                                                            QStringLiteral("Imagem PNG (*.png)"));
        // An empty file name ends the action silently; only a failed write gives the error.
        if (!arquivo.isEmpty() && !salva(arquivo))
            ui::error(QStringLiteral("Não foi possível gravar a imagem em %1").arg(arquivo));
    });
    // The margins leave room for frame, warnings and buttons, up to 1100 x 800. A first picture of
    // 812 x 1218 gives 872 x 800, and the scroll area reaches the rest.
    const QSize tamanho = etiquetas.isEmpty() ? QSize(400, 300) : etiquetas.first().imagem.size();
    resize(std::min(tamanho.width() + 60, 1100), std::min(tamanho.height() + 200, 800));
}

bool TF_VisualizaEtiqueta::salva(const QString& arquivo) const {
    QString base = arquivo;
    // The extension is dropped so the number can go before it: "caixa.png" gives "caixa.png",
    // "caixa-2.png", "caixa-3.png".
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        base.chop(4);
    bool ok = true;
    for (int i = 0; i < m_etiquetas.size(); ++i) {
        const QString nome = i == 0 ? arquivo : QStringLiteral("%1-%2.png").arg(base).arg(i + 1);
        // save() stands before && so that the remaining pictures are still written after one has
        // failed.
        ok = m_etiquetas.at(i).imagem.save(nome, "PNG") && ok;
    }
    return ok;
}

void visualizaEtiqueta(db::Connection& c, double idLayout, const labels::LayoutRequest& request,
                       const QString& estacao, QWidget* parent) {
    // Declared outside the try so the pictures outlive the transaction, which has ended before any
    // message or window waits for the user.
    QVector<labels::EtiquetaZpl> etiquetas;
    try {
        // A record layout records nothing in a preview either: everything is undone.
        db::Transaction tx(c);
        const labels::PreviaLayout previa = labels::previaLayout(c, idLayout, request, {}, estacao);
        etiquetas = labels::desenhaZpl(previa.bytes, labels::dpiDaResolucao(previa.resolucao));
    } catch (const db::UserError& e) {
        // Only a UserError becomes a message here; other exceptions go on to the caller.
        ui::warning(e.message());
        return;
    }
    if (etiquetas.isEmpty()) {
        ui::warning(QStringLiteral("O Layout Etiqueta (%1) não é um programa ZPL (^XA … ^XZ): não há como "
                                   "visualizá-lo.")
                        .arg(idLayout));
        return;
    }
    // GS1 problems make buyers' scanners refuse the cartons: whoever previews the layout is told
    // before the picture, and they stay listed under it.
    QStringList gs1;
    // Warnings are picked by their "GS1" prefix; the others appear only in the dialog's list.
    for (const labels::EtiquetaZpl& e : etiquetas)
        for (const QString& a : e.avisos)
            if (a.startsWith(QLatin1String("GS1")))
                gs1 << a;
    if (!gs1.isEmpty())
        ui::warning(QStringLiteral("A etiqueta do Layout %1 tem códigos GS1 que os leitores vão recusar:\n%2")
                        .arg(idLayout)
                        .arg(gs1.join(QLatin1Char('\n'))));
    TF_VisualizaEtiqueta dialogo(etiquetas, QStringLiteral("Layout %1").arg(idLayout), parent);
    ui::messages().execModal(dialogo);
}

} // namespace qelta::framework
