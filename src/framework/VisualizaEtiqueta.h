#pragma once

#include "labels/LayoutParameters.h"
#include "labels/ZplRender.h"
#include "platform/db/Connection.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace qelta::framework {

// "Visualizar Etiqueta": the pictures of a label as the printer would print it, one under the
// other, with the renderer's warnings beneath and a button to keep the picture as a PNG file.
class TF_VisualizaEtiqueta : public QDialog {
    Q_OBJECT
public:
    TF_VisualizaEtiqueta(const QVector<labels::EtiquetaZpl>& etiquetas, const QString& legenda,
                         QWidget* parent = nullptr);

    QListWidget* ListaAvisos = nullptr;
    QPushButton* B_Salvar = nullptr;
    QPushButton* B_Fechar = nullptr;
    QVector<QLabel*> imagens;

    // Saves the first picture (the others beside it, "-2.png", "-3.png"…); false when one failed.
    bool salva(const QString& arquivo) const;

private:
    QVector<labels::EtiquetaZpl> m_etiquetas;
};

// Draws the layout for the request and shows the pictures modally. A layout that cannot be
// drawn (no row, a broken field, no ZPL) gives its message instead; GS1 problems in its bar codes
// are a warning before the pictures. Nothing stays in the database.
void visualizaEtiqueta(db::Connection& c, double idLayout, const labels::LayoutRequest& request,
                       const QString& estacao, QWidget* parent = nullptr);

} // namespace qelta::framework
