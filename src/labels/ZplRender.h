#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QVector>

// Pictures of labels drawn from the bytes a ZPL II printer receives: what a layout will look
// like before it is printed. No widgets; QImage and QPainter only (the calling program needs a
// QGuiApplication, "offscreen" will do). Every input is safe: sizes and counts are bounded, a
// command the renderer does not know is listed in the warnings and the rest is still drawn.
namespace qelta::labels {

// Something drawn on the label, for whoever checks the picture without looking at it.
struct ElementoZpl {
    enum Tipo { Texto, CodigoBarras, Grafico };
    Tipo tipo = Texto;
    QString conteudo;   // the text, or the bar code's data as encoded
    QString simbologia; // "CODE128", "EAN13", "I2OF5", "DATAMATRIX", "QRCODE", "GS1-128"; "" otherwise
    QRect area;         // in dots, on the label
};

struct EtiquetaZpl {
    QImage imagem; // one pixel per printer dot, black on white
    int dpi = 203;
    QStringList avisos; // unknown commands, bar codes that could not be made, GS1 problems
    QVector<ElementoZpl> elementos;
};

// Every label (^XA … ^XZ) of the text, drawn at the resolution given (203, 300 or 600 dpi).
// Without ^PW the label is 4 inches wide; without ^LL it is as long as what is drawn on it.
QVector<EtiquetaZpl> desenhaZpl(const QByteArray& zpl, int dpi);

// The dots per inch of a printer resolution code ("1" 203, "2" 300, "3" 600).
int dpiDaResolucao(const QString& resolucao);

} // namespace qelta::labels
