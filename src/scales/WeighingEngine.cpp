#include "scales/WeighingEngine.h"

#include "scales/WeightText.h"

#include <QFile>
#include <QIODevice>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace qelta::scales {

namespace {

// A reading slot that holds no reading: no weight equals it, not even another empty slot.
constexpr double kSemLeitura = std::numeric_limits<double>::quiet_NaN();

constexpr QChar kStx(2);
constexpr QChar kEtx(3);

QChar primeiro(const QString& s) {
    return s.isEmpty() ? QChar() : s.at(0);
}

// Delphi-style position of a character: 1-based, 0 when absent.
int posicao(const QString& texto, QChar c) {
    return c.isNull() ? 0 : int(texto.indexOf(c)) + 1;
}

QString copia(const QString& texto, int posicao1, int tamanho) {
    if (tamanho <= 0)
        return {};
    return texto.mid(std::max(0, posicao1 - 1), tamanho);
}

} // namespace

WeighingEngine::WeighingEngine(ScaleListener& listener, QObject* parent)
    : QObject(parent), m_listener(listener) {
    m_timerArquivo.setInterval(500);
    connect(&m_timerArquivo, &QTimer::timeout, this, &WeighingEngine::leArquivoBalanca);
}

void WeighingEngine::setParametros(const TParametrizacaoPeriferico& p) {
    m_parametros = p;
    m_balanca.PosicaoCaracterEstabilizacao = p.PosicoesInicioEstab;
    m_balanca.CaracterPesoEstavel = p.CaracterEstab;
    m_balanca.PosicaoInicioPeso = p.PosicoesInicioPeso;
    m_balanca.TamanhoPeso = p.TamanhoString;
    m_balanca.CasasDecimaisPeso = p.NumeroDecimais;
    m_balanca.UtilizaEstabilizacaoBalanca = p.UtilizaEstabilizacaoBalanca;
    m_balanca.QuantidadeVerificacoesPeso = p.QuantidadeVerificacaoPeso;
    m_balanca.UtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    m_balanca.TamanhoBuffer = p.TamanhoBuffer;
    m_balanca.CaracterInicioString = p.CaracterInicio;
    m_balanca.reinicia();
}

void WeighingEngine::setProduto(bool presente, double pesoMinimo) {
    m_produto = presente;
    m_pesoMinimo = presente ? pesoMinimo : 0;
}

void WeighingEngine::setArquivoBalanca(const QString& caminho) {
    m_arquivoBalanca = caminho;
    if (m_arquivoBalanca.isEmpty())
        m_timerArquivo.stop();
    else if (m_chave)
        m_timerArquivo.start();
}

void WeighingEngine::setChaveBalanca(bool ligada) {
    m_chave = ligada;
    if (ligada) {
        m_ligou = 1;
        if (!m_arquivoBalanca.isEmpty())
            m_timerArquivo.start();
    } else {
        m_timerArquivo.stop();
    }
}

void WeighingEngine::trocaProduto() {
    m_pesagemAtiva = false;
    m_balanca.reinicia();
    emit descartarEntrada();
    if (m_parametros.trocarProdBalancaZerada == 1) {
        m_novaPesagem = false;
        habilita(false);
    }
}

bool WeighingEngine::solicitaPeso(QIODevice* porta) {
    if (m_parametros.protocoloBalancaPrix != 1 || m_pesoPadrao)
        return false;
    m_novaPesagem = true;
    m_listener.mostraPesos(QStringLiteral("Aguardando pesagem..."), QStringLiteral("0.000"));
    if (porta && porta->isOpen())
        porta->write(QByteArray(1, char(m_parametros.ComandoLeituraPrix)));
    return true;
}

void WeighingEngine::limpaPeso() {
    m_balanca.reinicia();
    m_nPeso.fill(kSemLeitura);
    m_contador1 = 0;
    m_contador2 = 0;
    m_pesoLiquido = 0;
    m_listener.mostraPesos(QString(), QString());
    habilita(false);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void WeighingEngine::recebePacote(const QString& texto) {
    if (despacha(texto, true) && m_parametros.protocoloBalancaPrix == 1)
        confirmaRequisicao();
}

void WeighingEngine::recebeDadosRede(const QString& texto) {
    // A read may carry several frames: take them all so the display never lags behind.
    for (QString quadro = m_balanca.geraStringLeitura(texto); !quadro.isEmpty();
         quadro = m_balanca.geraStringLeitura(QString()))
        despacha(quadro, false);
}

bool WeighingEngine::despacha(const QString& texto, bool serial) {
    const bool lido = rotina(texto, serial);
    if (lido)
        emit leitura(m_bruto, m_estavel, m_confirmacao);
    return lido;
}

bool WeighingEngine::rotina(const QString& texto, bool serial) {
    if (m_pesoPadrao || !m_arquivoBalanca.isEmpty() || texto.trimmed().isEmpty())
        return false;
    if (m_parametros.TipoRotinaBalanca == QLatin1String("G"))
        return rotinaGenerica(texto, serial);
    const QString modelo = m_parametros.Balanca.trimmed().toUpper();
    try {
        if (modelo == QLatin1String("LIDER"))
            return rotinaLider(texto);
        if (modelo == QLatin1String("TOLEDO"))
            return rotinaToledo(texto);
        if (modelo == QLatin1String("LIBRATEK"))
            return rotinaLibraTek(texto);
        if (modelo == QLatin1String("DIGITRON"))
            return rotinaDigitron(texto);
    } catch (const std::exception& e) {
        // Nothing above the engine catches: what the station's confirmation throws goes to
        // the error box.
        m_listener.erro(QString::fromUtf8(e.what()));
    }
    return false;
}

// In request mode the answer to a request confirms the box at once, provided it was a
// confirmable weight (a garbled answer prints nothing).
void WeighingEngine::confirmaRequisicao() {
    if (!m_confirmacao || !m_novaPesagem)
        return;
    m_novaPesagem = false;
    m_listener.confirmaEtiqueta();
}

// ---------------------------------------------------------------------------------------------
// Outputs and shared rules

void WeighingEngine::mostra(double w, Formato f) {
    const double bruto = m_embalagemPlastica ? w - m_tara + m_taraAgregada : w;
    m_bruto = bruto;
    m_pesoLiquido = w - m_tara;
    if (f == Formato::TresDigitos)
        m_listener.mostraPesos(formataPesoTresDigitos(bruto), formataPesoTresDigitos(m_pesoLiquido));
    else
        m_listener.mostraPesos(formataPeso(bruto), formataPeso(m_pesoLiquido));
}

void WeighingEngine::habilita(bool sim) {
    m_confirmacao = sim;
    m_listener.habilitaConfirmacao(sim);
}

void WeighingEngine::regraArmacaoA(double w) {
    if (!m_novaPesagem && (w == 0 || (w < m_pesoMinimo && m_validaPesoMinimoMaximo)))
        m_novaPesagem = true;
}

void WeighingEngine::armaEReinicia() {
    m_novaPesagem = true;
    m_contador2 = 0;
    m_nPeso[0] = m_nPeso[1] = m_nPeso[2] = kSemLeitura;
}

// Two equal readings in a row make the weight confirmable (Toledo, LibraTek, Digitron).
void WeighingEngine::regraDuasLeituras(double w) {
    if (w <= 0) {
        habilita(false);
        return;
    }
    m_nPeso[m_contador2] = w;
    m_contador2 = (m_contador2 + 1) % 2;
    const bool liquidoBaixo = m_pesoLiquido <= 1 && m_validaPesoMinimoMaximo;
    if (m_novaPesagem && !liquidoBaixo && m_nPeso[0] > 0 && m_nPeso[0] == m_nPeso[1]) {
        habilita(true);
        pesoConfirmavel();
    } else {
        habilita(false);
    }
}

// A weight the scale routines found confirmable: only automatic weighing confirms it. Without
// it the operator confirms the weight shown (a press made while it was settling is not kept).
void WeighingEngine::pesoConfirmavel() {
    if (m_pesagemAutomatica) {
        m_novaPesagem = false;
        acaoPesoEstavel();
    }
}

void WeighingEngine::acaoPesoEstavel() {
    if (m_pesagemAutomatica) {
        setChaveBalanca(false);
        m_listener.confirmaEtiqueta();
        if (parametrizado())
            setChaveBalanca(true);
    } else if (m_confirmacaoSolicitada) {
        m_confirmacaoSolicitada = false;
        m_listener.confirmaEtiqueta();
    }
}

// The first reading after the switch went on must not be a box left on the scale.
bool WeighingEngine::ligouDescarta(double& w) {
    if (m_ligou != 1)
        return false;
    if (w > m_pesoMinimo) {
        w = 0;
        return true;
    }
    m_ligou = 0;
    return false;
}

QChar WeighingEngine::inicio() const {
    return parametrizado() ? QChar(m_parametros.CaracterInicio) : kStx;
}
QChar WeighingEngine::fim() const {
    return parametrizado() ? QChar(m_parametros.CaracterFim) : kEtx;
}
QChar WeighingEngine::marcaOscilacao() const {
    return parametrizado() ? primeiro(m_parametros.CaracterOsc) : QChar(u'I');
}
QChar WeighingEngine::marcaEstavel() const {
    return parametrizado() ? primeiro(m_parametros.CaracterEstab) : QChar(u'E');
}
double WeighingEngine::divisor() const {
    return parametrizado() ? qPow(10.0, m_parametros.NumeroDecimais) : 100.0;
}

// ---------------------------------------------------------------------------------------------
// Generic routine: positions and markers from the terminal parameters.

bool WeighingEngine::rotinaGenerica(const QString& texto, bool serial) {
    if (!m_pesagemAtiva)
        return false;
    if (m_parametros.TempoEspera > 0) {
        // The scale wants a pause before it is read; the event loop keeps running meanwhile.
        QTimer::singleShot(m_parametros.TempoEspera, this, [this, texto, serial] {
            if (!m_pesagemAtiva)
                return;
            m_balanca.processarString(texto);
            if (!aplicaGenerica())
                return;
            emit leitura(m_bruto, m_estavel, m_confirmacao);
            if (serial && m_parametros.protocoloBalancaPrix == 1)
                confirmaRequisicao();
        });
        return false;
    }
    m_balanca.processarString(texto);
    return aplicaGenerica();
}

bool WeighingEngine::aplicaGenerica() {
    if (!m_balanca.StringProcessada())
        return false;
    try {
        const double w = m_balanca.Peso();
        m_estavel = m_balanca.PesoEstavel();
        mostra(w);
        if (m_balanca.PesoEstavel()) {
            // An empty platform is stable too: it must take back what the last box enabled.
            if (w <= 0 || !m_novaPesagem || (m_pesoLiquido <= 0 && m_validaPesoMinimoMaximo)) {
                habilita(false);
            } else {
                habilita(true);
                pesoConfirmavel();
            }
        } else {
            habilita(false);
            if (!m_novaPesagem && (w == 0 || !m_produto || w <= m_pesoMinimo))
                m_novaPesagem = true;
        }
    } catch (const std::exception& e) {
        m_listener.erro(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") +
                        QString::fromUtf8(e.what()));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lider: weight and status between start and end characters; four equal readings.

bool WeighingEngine::rotinaLider(const QString& texto) {
    if (!m_pesagemAtiva)
        return false;
    const QChar ini = inicio(), end = fim();
    QString resto = texto;
    QString conteudo;
    bool achou = false;
    for (;;) {
        const qsizetype s = ini.isNull() ? -1 : resto.indexOf(ini);
        const qsizetype e = end.isNull() ? -1 : resto.indexOf(end);
        if (s < 0 || e < 0)
            break;
        if (e < s) {
            resto.remove(0, e + 1);
            continue;
        }
        conteudo = resto.mid(s + 1, e - s - 1);
        achou = true;
        resto.remove(0, e + 1);
    }
    if (!achou || conteudo.size() < 2)
        return false;
    const QChar status = conteudo.back();
    double w = 0;
    if (!leNumero(conteudo.chopped(1), &w))
        return false;
    m_estavel = status != marcaOscilacao();

    mostra(w, Formato::TresDigitos);
    regraArmacaoA(w);
    if (m_produto && status != marcaOscilacao()) {
        ligouDescarta(w);
        if (w < m_pesoMinimo && m_validaPesoMinimoMaximo) {
            habilita(false);
            m_nPeso.fill(kSemLeitura);
        } else {
            m_nPeso[m_contador1] = w;
            m_contador1 = (m_contador1 + 1) % 4;
            const bool iguais =
                m_nPeso[0] == m_nPeso[1] && m_nPeso[1] == m_nPeso[2] && m_nPeso[2] == m_nPeso[3];
            if (m_novaPesagem && m_nPeso[0] > 0 && iguais) {
                habilita(true);
                pesoConfirmavel();
            } else {
                habilita(false);
            }
        }
    } else {
        habilita(false);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Toledo: a marker, a blank and six digits; two equal stable readings.

// Toledo, LibraTek and Digitron read only while weighing is on and a product is chosen; without a
// product the readings gathered so far are dropped.
bool WeighingEngine::prontaParaPesar() {
    if (!m_pesagemAtiva)
        return false;
    if (!m_produto) {
        m_nPeso[0] = m_nPeso[1] = m_nPeso[2] = kSemLeitura;
        return false;
    }
    return true;
}

bool WeighingEngine::rotinaToledo(const QString& texto) {
    if (!prontaParaPesar())
        return false;
    const int s = posicao(texto, inicio());
    const int e = posicao(texto, fim());
    const QString linha = s < e ? copia(texto, s + 2, e - s - 2) : QString();
    if (linha.isEmpty())
        return false;

    const int o = posicao(linha, marcaOscilacao());
    const int t = posicao(linha, marcaEstavel());
    double n = 0;
    if (o > 0) {
        // The scale is moving: what the last stable weight enabled goes, even when the weight
        // of this frame cannot be read.
        m_estavel = false;
        habilita(false);
        if (!leNumero(copia(linha, o + 2, 6), &n))
            return true;
        const double w = n / divisor();
        mostra(w);
        regraArmacaoA(w);
        return true;
    }
    if (t <= 0)
        return false;
    const QString pesoTexto = copia(linha, t + 2, 6);
    if (!leNumero(pesoTexto, &n))
        return false;
    m_estavel = true;
    const double w = n / divisor();
    if (w == 0 || (w < m_pesoMinimo && m_validaPesoMinimoMaximo))
        armaEReinicia();
    if (pesoTexto.size() != 6) {
        habilita(false);
        return true;
    }
    mostra(w);
    regraDuasLeituras(w);
    return true;
}

// ---------------------------------------------------------------------------------------------
// LibraTek: a 25-character line with the weight at position 19, written with its decimals.

bool WeighingEngine::rotinaLibraTek(const QString& texto) {
    if (!prontaParaPesar())
        return false;
    const int a = posicao(texto, inicio());
    const int b = posicao(texto, fim());
    if (!(a < b))
        return false;
    const QString linha = texto.mid(a, b - 2);
    if (linha.size() != 25)
        return false;
    if (posicao(linha, marcaEstavel()) <= 0) {
        // Still moving: what was confirmable a moment ago no longer is.
        m_estavel = false;
        habilita(false);
        return true;
    }
    if (!parametrizado())
        return false;
    const QString pesoTexto = copia(linha, 19, 7);
    double w = 0;
    if (!leNumero(pesoTexto, &w))
        return false;
    m_estavel = true;
    if (w == 0 || (w < m_pesoMinimo && m_validaPesoMinimoMaximo))
        armaEReinicia();
    if (pesoTexto.size() != 7)
        return true;
    mostra(w);
    regraDuasLeituras(w);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Digitron: status and weight at the configured positions of the frame.

bool WeighingEngine::rotinaDigitron(const QString& texto) {
    if (!prontaParaPesar())
        return false;
    const int s = posicao(texto, inicio());
    const int b = posicao(texto, fim());
    if (!(s < b))
        return false;
    const QString linha = copia(texto, s, b - 1);
    const QString status = copia(linha, m_parametros.PosicoesInicioEstab, 1);
    const QString bruto = copia(linha, m_parametros.PosicoesInicioPeso, m_parametros.TamanhoString);
    QString digitos;
    for (QChar c : bruto)
        if (c.isDigit())
            digitos += c;
    double n = 0;
    if (digitos.isEmpty() || !leNumero(digitos, &n))
        return false;
    // The digits alone would turn a negative weight positive.
    const double w = (bruto.contains(QLatin1Char('-')) ? -n : n) / divisor();
    m_estavel = !status.isEmpty() && status == m_parametros.CaracterEstab;

    if (status.isEmpty() || status != m_parametros.CaracterEstab) {
        habilita(false);
        mostra(w);
        regraArmacaoA(w);
        return true;
    }
    if (w == 0 || (w < m_pesoMinimo && m_validaPesoMinimoMaximo))
        armaEReinicia();
    if (bruto.size() != m_parametros.TamanhoString)
        return true;
    mostra(w);
    regraDuasLeituras(w);
    return true;
}

// ---------------------------------------------------------------------------------------------
// File mode: another program writes the weight into a file; each reading deletes it.

void WeighingEngine::leArquivoBalanca() {
    if (!m_produto || m_arquivoBalanca.isEmpty() || !QFile::exists(m_arquivoBalanca))
        return;
    QString linha;
    {
        QFile f(m_arquivoBalanca);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            linha = QString::fromLatin1(f.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    }
    QFile::remove(m_arquivoBalanca);

    const QString modelo = m_parametros.Balanca.trimmed().toUpper();
    double w = m_pesoArquivo;
    double n = 0;
    if (modelo == QLatin1String("TOLEDO")) {
        if (!leNumero(linha.mid(3, 6), &n))
            return;
        w = n / (m_tipoProcesso == QLatin1String("T") ? 10.0 : 100.0);
    } else if (modelo == QLatin1String("LIDER") || modelo == QLatin1String("DIGITRON")) {
        if (!leNumero(linha.left(8), &n))
            return;
        w = n;
    }
    m_pesoArquivo = w;

    double leitura = w;
    ligouDescarta(leitura);
    if (leitura < m_pesoMinimo && m_validaPesoMinimoMaximo) {
        habilita(false);
        m_nPeso[0] = m_nPeso[1] = m_nPeso[2] = kSemLeitura;
        m_contador1 = 0;
    } else {
        m_nPeso[m_contador1 % 3] = leitura;
        m_contador1 = (m_contador1 + 1) % 3;
    }

    m_listener.atualizaTara();
    m_pesoLiquido = w > 0 ? w - m_tara : -m_tara;
    m_listener.mostraPesos(formataPeso(w), formataPeso(m_pesoLiquido));

    // Steady: the last three readings lie within 0.1 kg of each other. All three count, so a
    // reading written between two old ones cannot keep a weight steady; a zero run is steady
    // too, but there is no box to confirm.
    const bool tresLeituras = !std::isnan(m_nPeso[0]) && !std::isnan(m_nPeso[1]) && !std::isnan(m_nPeso[2]);
    const auto [menor, maior] = std::minmax({m_nPeso[0], m_nPeso[1], m_nPeso[2]});
    if (tresLeituras && menor > 0 && maior - menor <= 0.1 + 1e-9) {
        habilita(true);
        acaoPesoEstavel();
    } else {
        habilita(false);
    }
}

} // namespace qelta::scales
