#pragma once

#include "framework/GlobalForm5.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleListener.h"
#include "station/rules/ConferenciaEtiquetas.h"

#include <QTimer>
#include <memory>

class QLabel;
class QLineEdit;
class QSerialPort;
class QTableWidget;

namespace qelta::scales {
class PacketSplitter;
}

namespace qelta::station {

// "Etiquetas Lidas": the internal labels of a box read one by one (the terminal's serial
// reader, a keyboard reader or a QR code), each checked by ConferenciaEtiquetas. F5 confirms,
// Esc leaves without confirming; "&ESC - Cancela" asks first when labels were read.
class TF_ImpressaoEtiquetaConferencia : public framework::TFilter5, private scales::ScaleListener {
    Q_OBJECT
public:
    TF_ImpressaoEtiquetaConferencia(db::Connection& c, const scales::TParametrizacaoPeriferico& periferico,
                                    double idItem, const QVector<TEtiquetaInterna>& lidas,
                                    QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetaConferencia() override;

    QLineEdit* edtEtiqueta = nullptr;
    QTableWidget* grade = nullptr;
    QLabel* lblLidas = nullptr;
    bool vConfirmado = false;
    // A keyboard reader must finish its code within this time, or the field is cleared.
    QTimer timerTeclado;

    // A code handed over or read: checked and, when accepted, added to the list.
    void confere(const QString& codigo);
    const QVector<TEtiquetaInterna>& lidas() const { return m_conferencia.lidas(); }

    void SpeedButton2Click() override; // "&F5 - OK"
    void SpeedButton1Click() override; // "&ESC - Cancela"

protected:
    bool teclaPressionada(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pacote(const QByteArray& p);
    void mostra();
    void somConfirmacao();
    void aviso(const QString& titulo, const QString& texto) override;
    void erro(const QString& texto) override;

    ConferenciaEtiquetas m_conferencia;
    scales::TParametrizacaoPeriferico m_periferico;
    bool m_leitorSerial = false;
    std::unique_ptr<QSerialPort> m_leitor;
    std::unique_ptr<scales::PacketSplitter> m_pacotes;
};

} // namespace qelta::station
