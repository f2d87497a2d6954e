#pragma once

#include "scales/Balanca.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleListener.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <limits>

class QIODevice;

namespace qelta::scales {

// The weighing state of a label station and the reading routines of the supported scales.
// It turns each frame the scale sends (or each reading of the weight file) into the gross and
// net weight shown and the state of the confirmation, and runs the station's confirmation
// when a weight becomes confirmable with automatic weighing. Everything it decides reaches
// the station through a ScaleListener.
class WeighingEngine : public QObject {
    Q_OBJECT
public:
    explicit WeighingEngine(ScaleListener& listener, QObject* parent = nullptr);

    // The chosen scale. Also configures the generic parser from the record.
    void setParametros(const TParametrizacaoPeriferico& p);
    const TParametrizacaoPeriferico& parametroPeriferico() const { return m_parametros; }
    bool parametrizado() const { return m_parametros.Parametrizado; }
    TBalanca& objBalanca() { return m_balanca; }

    // What the station decides.
    void setPesagemAtiva(bool ativa) { m_pesagemAtiva = ativa; }
    bool pesagemAtiva() const { return m_pesagemAtiva; }
    void setNovaPesagem(bool armada) { m_novaPesagem = armada; }
    bool novaPesagem() const { return m_novaPesagem; }
    void setTara(double kg) { m_tara = kg; }
    double tara() const { return m_tara; }
    void setTaraAgregada(double kg) { m_taraAgregada = kg; }
    void setUtilizaEmbalagemPlastica(bool sim) { m_embalagemPlastica = sim; }
    // A product is ready (its details are open) with its minimum box weight.
    void setProduto(bool presente, double pesoMinimo = 0);
    void setValidaPesoMinimoMaximo(bool sim) { m_validaPesoMinimoMaximo = sim; }
    void setPesagemAutomatica(bool sim) { m_pesagemAutomatica = sim; }
    void setPesoPadrao(bool marcado) { m_pesoPadrao = marcado; }
    // The weight file of this workstation (empty: the scale's frames are read).
    void setArquivoBalanca(const QString& caminho);
    // Kind of the line's process ('T' reads the file's Toledo weight with one decimal).
    void setTipoProcesso(const QString& tipo) { m_tipoProcesso = tipo; }
    // The operator pressed the confirmation while the weight was still settling: the weight
    // file's reading confirms as soon as it is steady (the scale routines confirm by
    // themselves only with automatic weighing).
    void setConfirmacaoSolicitada(bool sim) { m_confirmacaoSolicitada = sim; }

    // The scale switch of the file mode. Turning it on starts a new weighing (`ligou`).
    void setChaveBalanca(bool ligada);
    bool chaveBalanca() const { return m_chave; }
    int ligou() const { return m_ligou; }

    // The product changed: weighing stops until the station starts it again.
    void trocaProduto();
    // Request mode: arms, asks the scale for a weight and waits. False when not in that mode.
    bool solicitaPeso(QIODevice* porta);

    // A packet from the scale's serial port.
    void recebePacote(const QString& texto);
    // Text from a network scale, cut into frames here.
    void recebeDadosRede(const QString& texto);
    // One reading of the weight file (the timer calls this every 500 ms).
    void leArquivoBalanca();
    // The scale went away: nothing it said before is shown or used any more.
    void limpaPeso();

    // The weight to record (net) and the last state of the confirmation.
    double pesoLiquido() const { return m_pesoLiquido; }
    bool confirmacaoHabilitada() const { return m_confirmacao; }
    const std::array<double, 4>& leituras() const { return m_nPeso; }

signals:
    // The scale's input buffer must be emptied (the product changed).
    void descartarEntrada();
    // A frame the routine read, whether it made the weight confirmable or not (noise it ignores
    // says nothing): the gross weight shown, stable or not as the protocol marks it, and the
    // state of the confirmation after it.
    void leitura(double bruto, bool estavel, bool confirmacao);

private:
    enum class Formato { Normal, TresDigitos };
    static std::array<double, 4> leiturasVazias() {
        const double nada = std::numeric_limits<double>::quiet_NaN();
        return {nada, nada, nada, nada};
    }

    bool despacha(const QString& texto, bool serial);
    bool rotina(const QString& texto, bool serial);
    bool rotinaGenerica(const QString& texto, bool serial);
    bool aplicaGenerica();
    bool rotinaLider(const QString& texto);
    bool rotinaToledo(const QString& texto);
    bool prontaParaPesar();
    bool rotinaLibraTek(const QString& texto);
    bool rotinaDigitron(const QString& texto);
    void confirmaRequisicao();

    void mostra(double w, Formato f = Formato::Normal);
    void habilita(bool sim);
    void regraArmacaoA(double w);
    void armaEReinicia();
    void regraDuasLeituras(double w);
    void pesoConfirmavel();
    void acaoPesoEstavel();
    bool ligouDescarta(double& w);
    QChar inicio() const;
    QChar fim() const;
    QChar marcaOscilacao() const;
    QChar marcaEstavel() const;
    double divisor() const;

    ScaleListener& m_listener;
    TParametrizacaoPeriferico m_parametros;
    TBalanca m_balanca;
    QTimer m_timerArquivo;

    bool m_pesagemAtiva = false;
    bool m_novaPesagem = true;
    double m_tara = 0;
    double m_taraAgregada = 0;
    bool m_embalagemPlastica = false;
    bool m_produto = false;
    double m_pesoMinimo = 0;
    bool m_validaPesoMinimoMaximo = false;
    bool m_pesagemAutomatica = false;
    bool m_pesoPadrao = false;
    bool m_confirmacaoSolicitada = false;
    QString m_arquivoBalanca;
    QString m_tipoProcesso;
    bool m_chave = false;
    int m_ligou = 0;

    // The last readings; NaN marks a slot without a reading (after a reset).
    std::array<double, 4> m_nPeso = leiturasVazias();
    int m_contador1 = 0;
    int m_contador2 = 0;
    double m_pesoArquivo = 0;
    double m_pesoLiquido = 0;
    bool m_confirmacao = false;
    double m_bruto = 0;     // the gross weight last shown
    bool m_estavel = false; // the last frame's stability mark
};

} // namespace qelta::scales
