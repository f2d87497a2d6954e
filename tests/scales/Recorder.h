/*
 * Stands in for the station and keeps the calls it receives, so tests can check the last weights
 * shown, the confirmation state and counts, and the messages in order.
 */
#pragma once

#include "scales/ScaleListener.h"

#include <QStringList>
#include <functional>

// Records what the engine tells the station.
struct Recorder : qelta::scales::ScaleListener {
    // Starts as "?" to tell "never shown" from an empty text.
    QString bruto = QStringLiteral("?");
    QString liquido = QStringLiteral("?");
    int mostras = 0;
    bool confirmacao = false;
    int confirmacoes = 0;
    QStringList avisos;
    QStringList erros;
    QList<std::pair<bool, QString>> conexoes;
    std::function<void()> aoConfirmar;

    void mostraPesos(const QString& b, const QString& l) override {
        bruto = b;
        liquido = l;
        ++mostras;
    }
    void habilitaConfirmacao(bool h) override { confirmacao = h; }
    void confirmaEtiqueta() override {
        ++confirmacoes;
        // Calling an empty std::function throws, so the hook stays optional.
        if (aoConfirmar)
            aoConfirmar();
    }
    void aviso(const QString&, const QString& texto) override { avisos << texto; }
    void erro(const QString& texto) override { erros << texto; }
    void conexaoBalanca(bool c, const QString& m) override { conexoes << std::make_pair(c, m); }
};
