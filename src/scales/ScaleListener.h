#pragma once

#include <QString>

namespace qelta::scales {

// What the scale engine and the device routines tell whoever shows the station: the station
// screen, the command-line tool or a test. Every method has a do-nothing default.
class ScaleListener {
public:
    virtual ~ScaleListener() = default;

    // Gross and net weight texts. Empty texts: no weight is known (the scale went away).
    virtual void mostraPesos(const QString& bruto, const QString& liquido) {
        (void)bruto;
        (void)liquido;
    }
    // The confirmation button ("Confirma Impressão da Etiqueta") and its indicator.
    virtual void habilitaConfirmacao(bool habilitada) { (void)habilitada; }
    // The station's confirmation of the box (records it and prints the label).
    virtual void confirmaEtiqueta() {}
    // The file-mode weighing is about to compute the net weight: refresh the tare if needed.
    virtual void atualizaTara() {}
    // A modal warning box.
    virtual void aviso(const QString& titulo, const QString& texto) {
        (void)titulo;
        (void)texto;
    }
    // A modal error box.
    virtual void erro(const QString& texto) { (void)texto; }
    // The scale device was lost (false) or is back (true).
    virtual void conexaoBalanca(bool conectada, const QString& mensagem) {
        (void)conectada;
        (void)mensagem;
    }
};

inline const QString& tituloAdvertencia() {
    static const QString t = QStringLiteral(".:: Advertência ::.");
    return t;
}

} // namespace qelta::scales
