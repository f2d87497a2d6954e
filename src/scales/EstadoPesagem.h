#pragma once

#include "scales/Balanca.h"
#include "scales/ParametrizacaoPeriferico.h"

#include <QTimer>
#include <array>
#include <functional>
#include <limits>

namespace qelta::scales {

class ScaleListener;

// Where a text the routines read came from.
enum class Origem { Serial, Rede, Arquivo };

// A reading slot that holds no reading: no weight equals it, not even another empty slot.
inline constexpr double kSemLeitura = std::numeric_limits<double>::quiet_NaN();

// The weighing state of a label station: what the station decided, the readings gathered so far
// and what they gave. The engine keeps it and the reading routine of the scale works on it. The
// rules every routine applies to its readings live here once: showing the weight, enabling the
// confirmation, arming a new weighing, two equal readings, the confirmable weight and the first
// reading after the scale switch went on.
class EstadoPesagem {
public:
    enum class Formato { Normal, TresDigitos };

    // `dono` keeps a reading made after a pause from outliving the engine; `relata` reports
    // that reading as the engine reports the frames read at once.
    EstadoPesagem(ScaleListener& listener, QObject& dono, std::function<void(Origem)> relata);

    // Shows a weight read from a frame: gross (with the aggregated tare of plastic packaging) and
    // net.
    void mostra(double w, Formato f = Formato::Normal);
    void habilita(bool sim);
    // A moving scale re-arms on an empty platform or a weight under the minimum.
    void regraArmacaoA(double w);
    // A stable empty platform (or a weight under the minimum) arms and forgets the readings.
    void armaEReinicia();
    // Two equal readings in a row make the weight confirmable (Toledo, LibraTek, Digitron).
    void regraDuasLeituras(double w);
    // A weight the scale routines found confirmable: only automatic weighing confirms it. Without
    // it the operator confirms the weight shown (a press made while it was settling is not kept).
    void pesoConfirmavel();
    // A steady weight: automatic weighing, or a confirmation the operator asked for, confirms.
    void acaoPesoEstavel();
    // The first reading after the switch went on must not be a box left on the scale: a weight
    // over the minimum reads as 0 (true) until a lighter one is seen.
    bool ligouDescarta(double& w);
    // Toledo, LibraTek and Digitron read only while weighing is on and a product is chosen;
    // without a product the readings gathered so far are dropped.
    bool prontaParaPesar();

    // The scale switch of the file mode; turning it on starts a new weighing (`ligou`).
    void setChave(bool ligada);
    // The weight file of this workstation (empty: the scale's frames are read).
    void setArquivo(const QString& caminho);

    // Runs `leitura` after `ms` milliseconds, the event loop running meanwhile; when it was a
    // reading it is reported as having come from `origem`.
    void leDepois(int ms, std::function<bool()> leitura, Origem origem);

    // The frame's delimiters, marks and decimals: the parameters', or the defaults of the
    // model routines when the terminal has none.
    bool parametrizado() const { return parametros.Parametrizado; }
    QChar inicio() const;
    QChar fim() const;
    QChar marcaOscilacao() const;
    QChar marcaEstavel() const;
    double divisor() const;

    ScaleListener& listener;
    TParametrizacaoPeriferico parametros;
    TBalanca balanca;
    // Reads the weight file every 500 ms while the switch is on.
    QTimer timerArquivo;

    // What the station decides.
    bool pesagemAtiva = false;
    bool novaPesagem = true;
    double tara = 0;
    double taraAgregada = 0;
    bool embalagemPlastica = false;
    bool produto = false;
    double pesoMinimo = 0;
    bool validaPesoMinimoMaximo = false;
    bool pesagemAutomatica = false;
    bool pesoPadrao = false;
    bool confirmacaoSolicitada = false;
    QString arquivoBalanca;
    QString tipoProcesso;
    bool chave = false;
    int ligou = 0;

    // The last readings; NaN marks a slot without a reading (after a reset).
    std::array<double, 4> nPeso = {kSemLeitura, kSemLeitura, kSemLeitura, kSemLeitura};
    int contador1 = 0;      // next slot of the four-reading (Lider) and three-reading (file) runs
    int contador2 = 0;      // next slot of the two-reading run
    double pesoArquivo = 0; // the last weight the file gave
    double pesoLiquido = 0;
    bool confirmacao = false;
    double bruto = 0;     // the gross weight last shown
    bool estavel = false; // the last frame's stability mark

private:
    QObject& m_dono;
    std::function<void(Origem)> m_relata;
};

} // namespace qelta::scales
