#pragma once

#include <QDateTime>
#include <QString>

namespace qelta::scales {

// The generic weight parser: reads the weight and its stability out of one frame of a scale
// configured by positions (weight field, stability marker, implied decimals), and cuts a
// network stream into frames.
class TBalanca {
public:
    // Settings, taken from the terminal parameters of the chosen scale.
    int PosicaoCaracterEstabilizacao = 0;
    QString CaracterPesoEstavel;
    int PosicaoInicioPeso = 0;
    int TamanhoPeso = 0;
    int CasasDecimaisPeso = 0;
    int UtilizaEstabilizacaoBalanca = 0;
    int QuantidadeVerificacoesPeso = 0;
    bool UtilizaProtocoloPrt1 = false;
    int TamanhoBuffer = 0;
    int CaracterInicioString = 0;
    // Carried for other weighing modes; this system leaves them at 0.
    int ProtocoloCapturaPeso = 0;
    int FormaEnvioPeso = 0;
    int PosicaoInicioIndicadorPesagem = 0;
    int TamanhoIndicadorPesagem = 0;

    // Reads one frame. A frame that is not accepted leaves weight and stability unchanged
    // and StringProcessada false.
    void processarString(const QString& stringBalanca);
    // Appends received network text and returns the next complete frame, or an empty text.
    QString geraStringLeitura(const QString& recebido);

    double Peso() const { return m_peso; }
    bool PesoEstavel() const { return m_pesoEstavel; }
    bool StringProcessada() const { return m_stringProcessada; }
    int QuantidadeVezesPesoVerificado() const { return m_vezesVerificado; }
    const QDateTime& UltimaLeituraBalanca() const { return m_ultimaLeitura; }
    const QString& bufferRede() const { return FStringSerial; }

    // Forgets what was read: the next weight starts a new run of equal readings.
    void reinicia();

    // The receive buffer keeps at most this many characters (more for longer frames).
    static constexpr int kLimiteBuffer = 200;

private:
    int comprimentoQuadro() const { return TamanhoBuffer > 0 ? TamanhoBuffer : 25; }

    double m_peso = 0;
    double m_pesoAnterior = 0;
    bool m_pesoEstavel = false;
    bool m_pesoEstavelAnterior = false;
    int m_vezesVerificado = 0;
    bool m_stringProcessada = false;
    QDateTime m_ultimaLeitura;
    QString FStringSerial;
};

} // namespace qelta::scales
