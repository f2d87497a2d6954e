#pragma once

#include "station/rules/EstacaoDados.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

namespace qelta::station {

// Which stations' stops these are: the label station records exit-production stops.
enum class TPrograma { EntradaProducao = 0, SaidaProducao = 1 };

// The idle time before an automatic stop, from the company's TEMPO_OCIOSO_CTRL_PARADAS
// (minutes): positive → minutes × 60 000 ms, truncated; null, zero or negative → 30 s.
int intervaloOcioso(const QVariant& minutos);

// What the stop control asks of whoever shows it.
class ParadaListener {
public:
    virtual ~ParadaListener() = default;
    // Show the stop window and return when it has closed (modal).
    virtual void mostraParada() {}
    // A warning or an error for the operator.
    virtual void avisoParada(const QString& texto) { (void)texto; }
};

// Production stops of one station. Idle for the configured time → an automatic stop dated back
// by that time; F12 → a stop from now. A stop is recorded only while the station has an active
// order on its line, and stays open until the operator closes it with a category and a reason.
// At most one stop of a station is open (the database refuses a second); an open stop left by
// an earlier session is taken over at the next start by the new operator.
class ControleParada : public QObject {
    Q_OBJECT
public:
    // `protecao` runs the idle timer's work (the station's error boundary).
    using Protecao = std::function<void(const std::function<void()>&)>;
    ControleParada(db::Connection& c, QString usuario, ParadaListener& ouvinte, Protecao protecao = {},
                   QObject* parent = nullptr);

    // Starts the control for this terminal on a line: idle time of the session company, the idle
    // timer, and the terminal's open stop shown again when there is one.
    void gerenciarParada(TPrograma programa, const QString& terminal, double idLinha);
    // The station closes: no more stops until the control is started again.
    void encerra() {
        m_ativo = false;
        m_ocioso.stop();
    }
    // The current order (every product entry; before F12).
    void setIdTabelaPCP(double idTabela) { m_idTabela = idTabela; }
    double idTabelaPCP() const { return m_idTabela; }
    // The line changed: the idle timer stops until the next activity.
    void atualizaLinhaProducao(double idLinha);
    // A key, a mouse button, a menu or a box confirmed: the idle time starts again.
    void atividade();
    // The idle timer fired.
    void paradaAutomatica();
    // "<F12> Parar".
    void ativaParadaProducao();

    QTimer& timerOcioso() { return m_ocioso; }
    void setIntervaloOcioso(int ms) { m_ocioso.setInterval(ms); }
    int intervalo() const { return m_ocioso.interval(); }

    // The stop window while it shows: the open stop's row (operator, station, line, start) and
    // the operator's choice. Categories and reasons ordered by description.
    bool janelaVisivel() const { return m_visivel; }
    const Registro& parada() const { return m_parada; }
    QDateTime dataInicial() const { return m_dataInicial; }
    QVector<Registro> categorias() const;
    QVector<Registro> motivos(double idCategoria) const;
    void escolheCategoria(double idCategoria);
    void escolheMotivo(double idMotivo);
    double categoriaEscolhida() const { return m_categoria; }
    double motivoEscolhido() const { return m_motivo; }
    // Seconds the station has stood still (the stopwatch), from the server's clock.
    qint64 segundosParado() const;
    // Closing the window: refused (false, with the warning) without a category and a reason;
    // otherwise the stop is closed with the server time and the reason. A failing save is told
    // and the window closes anyway (the stop stays open and is found at the next start).
    bool fechaJanela();
    // The window went away without closing the stop (logoff): it stays open.
    void abandonaJanela() { m_visivel = false; }

private:
    bool abreParada(bool comMensagens);
    Registro paradaAberta() const;
    void mostra();
    QDateTime agoraServidor() const;

    db::Connection& m_conn;
    QString m_usuario;
    ParadaListener& m_ouvinte;
    Protecao m_protecao;
    TPrograma m_programa = TPrograma::SaidaProducao;
    QString m_terminal;
    double m_idLinha = 0, m_idTabela = -1;
    QTimer m_ocioso;
    bool m_ativo = false, m_visivel = false;
    Registro m_parada;
    QDateTime m_dataInicial;
    double m_categoria = 0, m_motivo = 0;
};

} // namespace qelta::station
