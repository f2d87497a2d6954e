#pragma once

#include "scales/Balanca.h"
#include "scales/EstadoPesagem.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleListener.h"

#include <QObject>
#include <array>
#include <memory>

class QIODevice;

namespace qelta::scales {

class RotinaBalanca;

// The weighing state of a label station and the reading routine of its scale (one per kind of
// scale, see RotinaBalanca). It turns each frame the scale sends (or each reading of the weight
// file) into the gross and net weight shown and the state of the confirmation, and runs the
// station's confirmation when a weight becomes confirmable with automatic weighing. Everything
// it decides reaches the station through a ScaleListener.
class WeighingEngine : public QObject {
    Q_OBJECT
public:
    explicit WeighingEngine(ScaleListener& listener, QObject* parent = nullptr);
    ~WeighingEngine() override;

    // The chosen scale: configures the generic parser from the record and chooses the reading
    // routine of the scale's kind.
    void setParametros(const TParametrizacaoPeriferico& p);
    const TParametrizacaoPeriferico& parametroPeriferico() const { return m_estado.parametros; }
    bool parametrizado() const { return m_estado.parametrizado(); }
    TBalanca& objBalanca() { return m_estado.balanca; }

    // What the station decides.
    void setPesagemAtiva(bool ativa) { m_estado.pesagemAtiva = ativa; }
    bool pesagemAtiva() const { return m_estado.pesagemAtiva; }
    void setNovaPesagem(bool armada) { m_estado.novaPesagem = armada; }
    bool novaPesagem() const { return m_estado.novaPesagem; }
    void setTara(double kg) { m_estado.tara = kg; }
    double tara() const { return m_estado.tara; }
    void setTaraAgregada(double kg) { m_estado.taraAgregada = kg; }
    void setUtilizaEmbalagemPlastica(bool sim) { m_estado.embalagemPlastica = sim; }
    // A product is ready (its details are open) with its minimum box weight.
    void setProduto(bool presente, double pesoMinimo = 0);
    void setValidaPesoMinimoMaximo(bool sim) { m_estado.validaPesoMinimoMaximo = sim; }
    void setPesagemAutomatica(bool sim) { m_estado.pesagemAutomatica = sim; }
    void setPesoPadrao(bool marcado) { m_estado.pesoPadrao = marcado; }
    // The weight file of this workstation (empty: the scale's frames are read).
    void setArquivoBalanca(const QString& caminho) { m_estado.setArquivo(caminho); }
    // Kind of the line's process ('T' reads the file's Toledo weight with one decimal).
    void setTipoProcesso(const QString& tipo) { m_estado.tipoProcesso = tipo; }
    // The operator pressed the confirmation while the weight was still settling: the weight
    // file's reading confirms as soon as it is steady (the scale routines confirm by
    // themselves only with automatic weighing).
    void setConfirmacaoSolicitada(bool sim) { m_estado.confirmacaoSolicitada = sim; }

    // The scale switch of the file mode. Turning it on starts a new weighing (`ligou`).
    void setChaveBalanca(bool ligada) { m_estado.setChave(ligada); }
    bool chaveBalanca() const { return m_estado.chave; }
    int ligou() const { return m_estado.ligou; }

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
    double pesoLiquido() const { return m_estado.pesoLiquido; }
    bool confirmacaoHabilitada() const { return m_estado.confirmacao; }
    const std::array<double, 4>& leituras() const { return m_estado.nPeso; }

signals:
    // The scale's input buffer must be emptied (the product changed).
    void descartarEntrada();
    // A frame the routine read, whether it made the weight confirmable or not (noise it ignores
    // says nothing): the gross weight shown, stable or not as the protocol marks it, and the
    // state of the confirmation after it.
    void leitura(double bruto, bool estavel, bool confirmacao);

private:
    struct Rotinas;

    void escolheRotina();
    void despacha(const QString& texto, Origem origem);
    bool rotina(const QString& texto, Origem origem);
    void relata(Origem origem);
    bool emRequisicao() const;

    EstadoPesagem m_estado;
    std::unique_ptr<Rotinas> m_rotinas;
    // The routine reading the scale's frames (none: a scale of no known model).
    RotinaBalanca* m_rotina = nullptr;
};

} // namespace qelta::scales
