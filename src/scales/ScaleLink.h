#pragma once

#include "scales/PacketSplitter.h"
#include "scales/ParametrizacaoPeriferico.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QIODevice;

namespace qelta::scales {

class ScaleListener;
class WeighingEngine;

// Connects the chosen scale's device to the weighing engine and keeps it connected: when the
// cable is pulled, the port vanishes or the network scale drops the connection (or, with a
// silence limit, stops talking), the station is told, the weight shown is cleared, and the
// device is reopened as soon as it is back.
class ScaleLink : public QObject {
    Q_OBJECT
public:
    ScaleLink(WeighingEngine& engine, ScaleListener& listener, QObject* parent = nullptr);
    ~ScaleLink() override;

    // Opens `dispositivo` (a QSerialPort or QTcpSocket the station owns) for the scale of the
    // record; failures are reported as the device routines do. Recovery starts either way
    // once the device was opened once.
    bool abre(QIODevice* dispositivo, const TParametrizacaoPeriferico& p);
    void fecha();

    bool conectada() const { return m_conectada; }
    QIODevice* dispositivo() const { return m_dispositivo; }
    PacketSplitter& pacotes() { return m_pacotes; }

    // How often a lost device is tried again.
    void setIntervaloReconexao(int ms) { m_intervaloReconexao = ms; }
    // A scale that sends continuously and falls silent this long counts as lost (0: never).
    void setLimiteSilencio(int ms) { m_limiteSilencio = ms; }

    static QString mensagemPerdida();
    static QString mensagemRestabelecida();

private:
    void ligaDispositivo();
    void dadosRecebidos();
    void perdeu();
    void voltou();
    void vigia();
    bool escutaSilencio() const;
    QString caminhoPorta() const;

    WeighingEngine& m_engine;
    ScaleListener& m_listener;
    QPointer<QIODevice> m_dispositivo;
    TParametrizacaoPeriferico m_parametros;
    PacketSplitter m_pacotes;
    QList<QMetaObject::Connection> m_conexoes;
    QTimer m_vigia;
    QElapsedTimer m_ultimoDado;
    QElapsedTimer m_ultimaTentativa;
    bool m_conectada = false;
    bool m_perdida = false;
    int m_intervaloReconexao = 2000;
    int m_limiteSilencio = 0;
};

} // namespace qelta::scales
