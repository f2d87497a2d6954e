#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/Connection.h"

#include <QVector>

class QComboBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qelta::station {

// "Impressão Etiquetas GRF": the graphic packages, those the order's layouts need already
// marked, sent to the graphics printer port ("&Porta") with a log row per file.
class TF_ImpressaoEtiquetaInternaGRF : public framework::TF_Global_Form5 {
    Q_OBJECT
public:
    // `pastaPorta`: where the port file lives (the station's settings folder when empty).
    TF_ImpressaoEtiquetaInternaGRF(db::Connection& c, QVector<double> layouts, QString usuario, QString estacao,
                                   QString pastaPorta = {}, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetaInternaGRF() override;

    QToolButton* btnEnviar = nullptr;
    QToolButton* btnPorta = nullptr;
    QToolButton* btnSair = nullptr;
    QToolButton* btnSelecionarTodos = nullptr;
    QToolButton* btnDesmarcarTodos = nullptr;
    QToolButton* btnInverter = nullptr;
    QTabWidget* abas = nullptr;
    QTableWidget* gradePacotes = nullptr;
    QTableWidget* gradeLayouts = nullptr;

    // The packages marked now, by id.
    QVector<double> marcados() const;
    void enviar();
    void porta();

private:
    void marcaTodos(int como); // 1 all, 0 none, -1 inverted
    db::Connection& m_conn;
    QVector<double> m_layouts;
    QString m_usuario, m_estacao, m_pastaPorta;
};

// "Porta Impressão": the graphics printer port, kept in the port file.
class TF_PortaImpressao : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_PortaImpressao(QString pastaPorta = {}, QWidget* parent = nullptr);
    ~TF_PortaImpressao() override;

    QComboBox* cmbPorta = nullptr;
    void SpeedButton2Click() override;

private:
    QString m_pastaPorta;
};

} // namespace qelta::station
