/*
 * Applies the weighing rules to one shared set of readings and station settings. The net weight
 * must be set, as mostra does, before regraDuasLeituras tests it; a weight that passes goes
 * through pesoConfirmavel and acaoPesoEstavel to the listener's confirmaEtiqueta. setChave ties
 * together the file timer and the `ligou` guard that ligouDescarta later clears.
 */
#include "scales/EstadoPesagem.h"

#include "scales/ScaleListener.h"
#include "scales/WeightText.h"

#include <QtMath>

namespace qelta::scales {

namespace {

constexpr QChar kStx(2);
constexpr QChar kEtx(3);

QChar primeiro(const QString& s) {
    return s.isEmpty() ? QChar() : s.at(0);
}

} // namespace

EstadoPesagem::EstadoPesagem(ScaleListener& l, QObject& dono, std::function<void(Origem)> relata)
    : listener(l), m_dono(dono), m_relata(std::move(relata)) {
    timerArquivo.setInterval(500);
}

void EstadoPesagem::mostra(double w, Formato f) {
    // With w 10, tara 0.5 and taraAgregada 0.2, plastic packaging shows gross 9.7 and net 9.5.
    bruto = embalagemPlastica ? w - tara + taraAgregada : w;
    pesoLiquido = w - tara;
    if (f == Formato::TresDigitos)
        listener.mostraPesos(formataPesoTresDigitos(bruto), formataPesoTresDigitos(pesoLiquido));
    else
        listener.mostraPesos(formataPeso(bruto), formataPeso(pesoLiquido));
}

void EstadoPesagem::habilita(bool sim) {
    confirmacao = sim;
    listener.habilitaConfirmacao(sim);
}

void EstadoPesagem::regraArmacaoA(double w) {
    if (!novaPesagem && (w == 0 || (w < pesoMinimo && validaPesoMinimoMaximo)))
        novaPesagem = true;
}

void EstadoPesagem::armaEReinicia() {
    novaPesagem = true;
    contador2 = 0;
    nPeso[0] = nPeso[1] = nPeso[2] = kSemLeitura;
}

void EstadoPesagem::regraDuasLeituras(double w) {
    if (w <= 0) {
        habilita(false);
        return;
    }
    nPeso[contador2] = w;
    contador2 = (contador2 + 1) % 2;
    const bool liquidoBaixo = pesoLiquido <= 1 && validaPesoMinimoMaximo;
    // The two slots fill in turn: after 5.2, 5.4, 5.4 both hold 5.4 and the weight passes. An
    // empty slot is NaN and fails the comparisons.
    if (novaPesagem && !liquidoBaixo && nPeso[0] > 0 && nPeso[0] == nPeso[1]) {
        habilita(true);
        pesoConfirmavel();
    } else {
        habilita(false);
    }
}

void EstadoPesagem::pesoConfirmavel() {
    if (pesagemAutomatica) {
        // Disarmed before confirming, so the same box cannot pass regraDuasLeituras again until a
        // rule re-arms it.
        novaPesagem = false;
        acaoPesoEstavel();
    }
}

void EstadoPesagem::acaoPesoEstavel() {
    if (pesagemAutomatica) {
        // Switching off stops the file timer during the confirmation; switching on again sets
        // `ligou`, so a box still on the scale is discarded as a left-over.
        setChave(false);
        listener.confirmaEtiqueta();
        if (parametrizado())
            setChave(true);
    } else if (confirmacaoSolicitada) {
        // Cleared before the call, so one request confirms once even if the listener brings in
        // another reading.
        confirmacaoSolicitada = false;
        listener.confirmaEtiqueta();
    }
}

bool EstadoPesagem::ligouDescarta(double& w) {
    if (ligou != 1)
        return false;
    // With a minimum of 5, the readings 20, 20, 0.3, 18 become 0, 0, 0.3, 18.
    if (w > pesoMinimo) {
        w = 0;
        return true;
    }
    ligou = 0;
    return false;
}

bool EstadoPesagem::prontaParaPesar() {
    if (!pesagemAtiva)
        return false;
    if (!produto) {
        nPeso[0] = nPeso[1] = nPeso[2] = kSemLeitura;
        return false;
    }
    return true;
}

void EstadoPesagem::setChave(bool ligada) {
    chave = ligada;
    if (ligada) {
        ligou = 1;
        if (!arquivoBalanca.isEmpty())
            timerArquivo.start();
    } else {
        timerArquivo.stop();
    }
}

void EstadoPesagem::setArquivo(const QString& caminho) {
    arquivoBalanca = caminho;
    if (arquivoBalanca.isEmpty())
        timerArquivo.stop();
    else if (chave)
        timerArquivo.start();
}

void EstadoPesagem::leDepois(int ms, std::function<bool()> leitura, Origem origem) {
    QTimer::singleShot(ms, &m_dono, [this, leitura = std::move(leitura), origem] {
        if (leitura())
            m_relata(origem);
    });
}

QChar EstadoPesagem::inicio() const {
    return parametrizado() ? QChar(parametros.CaracterInicio) : kStx;
}
QChar EstadoPesagem::fim() const {
    return parametrizado() ? QChar(parametros.CaracterFim) : kEtx;
}
QChar EstadoPesagem::marcaOscilacao() const {
    return parametrizado() ? primeiro(parametros.CaracterOsc) : QChar(u'I');
}
QChar EstadoPesagem::marcaEstavel() const {
    return parametrizado() ? primeiro(parametros.CaracterEstab) : QChar(u'E');
}
// Three decimals give 1000, so a field of 12345 means 12.345.
double EstadoPesagem::divisor() const {
    return parametrizado() ? qPow(10.0, parametros.NumeroDecimais) : 100.0;
}

} // namespace qelta::scales
