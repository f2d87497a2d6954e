#pragma once

#include "framework/GlobalForm5.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace qelta::station {

class EstacaoCore;
class ControleParada;

// "Controle Parada Produção": the full-screen window of an open stop. It shows who stopped where
// and since when, a stopwatch, and tiles of the stop categories and of the chosen category's
// reasons; it closes only once a category and a reason were chosen ("&Voltar" or any close).
// "&Logoff" leaves the stop open and ends this station's session.
class TF_ControleParadaProducao : public framework::TF_Global_Form5 {
    Q_OBJECT
public:
    TF_ControleParadaProducao(EstacaoCore& core, QWidget* parent = nullptr);
    ~TF_ControleParadaProducao() override;

    QToolButton* btnVoltar = nullptr;
    QToolButton* btnLogoff = nullptr;
    QLabel* lblOperador = nullptr;
    QLabel* lblEstacao = nullptr;
    QLabel* lblLinha = nullptr;
    QLabel* lblParadoDesde = nullptr;
    QLabel* lblCronometro = nullptr;
    QVector<QPushButton*> categorias, motivos;

    // The operator confirmed the logoff.
    bool logoff() const { return m_logoff; }
    // The stopwatch's text now ("hh:mm:ss" since the stop started).
    QString cronometro() const;

    // Ends the host's session after a logoff (the application's event loop quits, and the host
    // unloads the library as at any end); tests replace it.
    static std::function<void()>& fimDaSessao();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void mostraMotivos(double idCategoria);
    void marca(QVector<QPushButton*>& grade, QPushButton* escolhido);
    void confirmaLogoff();
    EstacaoCore& m_core;
    ControleParada& m_parada;
    QGridLayout* m_gradeCategorias = nullptr;
    QGridLayout* m_gradeMotivos = nullptr;
    QTimer m_relogio;
    QElapsedTimer m_desdeAbertura;
    qint64 m_segundosNaAbertura = 0;
    bool m_logoff = false, m_fechando = false;
};

} // namespace qelta::station
