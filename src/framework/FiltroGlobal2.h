#pragma once

#include "framework/FiltroTexto.h"
#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <QVariant>
#include <QVector>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollBar;
class QToolButton;

namespace qelta::framework {

// The columns of a criteria set: CONECTOR, CAMPO, OPERADOR, VALOR1, VALOR2, all texts.
const QVector<db::Column>& colunasCriterio();
// An open, empty criteria set in memory (its rows are never written anywhere).
std::unique_ptr<db::DataSet> novoConjuntoCriterios(QObject* parent = nullptr);
// Reopens `to` empty and appends every row of `from`, copying the fields by position.
void copiaCriterios(db::DataSet& from, db::DataSet& to);

// The filter builder of the list screens: the user lists criteria (connector, field, operator,
// values); on "&OK" they become the WHERE part of the list's main query, which is tested and
// reopened.
class TF_FiltroGlobal2 : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal2(QWidget* parent = nullptr);
    ~TF_FiltroGlobal2() override;

    // The criteria; the caller fills it before Filtro and reads it afterwards.
    std::unique_ptr<db::DataSet> Q_Criterio;
    // The statement under test, on "Data_Base".
    std::unique_ptr<db::DataSet> QryTeste;
    QString CampoDefault;
    QVector<QVariant> ParametersValues;

    QToolButton* B_OK = nullptr;      // SpeedButton2
    QToolButton* B_Cancela = nullptr; // SpeedButton1

    QLabel* lblTitulo = nullptr;
    QToolButton* B_Insere = nullptr; // navigator: insert
    QToolButton* B_Exclui = nullptr; // navigator: delete
    QFrame* DBCtrlGrid1 = nullptr;
    QScrollBar* BarraCriterios = nullptr;

    // One row of the control grid; the grid shows kLinhasVisiveis criteria at a time.
    struct LinhaCriterio {
        QFrame* painel = nullptr;
        QComboBox* cmbConector = nullptr;
        QComboBox* cmbCampo = nullptr;
        QComboBox* cmbOperador = nullptr;
        QLineEdit* edtValor1 = nullptr;
        QLineEdit* edtValor2 = nullptr;
    };
    static constexpr int kLinhasVisiveis = 8;
    QVector<LinhaCriterio> Linhas;

    // Shows the dialog for MTable's fields and, on "&OK", writes the criteria into MTable's
    // statement, tests it and reopens MTable with it. A failure leaves MTable as it was.
    void Filtro(db::DataSet& MTable);
    // True only when the last Filtro reopened MTable with the new criteria.
    bool confirmado() const { return m_confirmado; }

    void SpeedButton2Click() override;
    void B_InsereClick();
    void B_ExcluiClick();

private:
    void montaLayout();
    void mostraCriterios();
    void posicionaEm(int row);
    void gravaCampo(int linha, const QString& campo, const QVariant& valor);
    void operadorEscolhido(int linha, const QString& operador);
    void ajustaValores(int linha);
    int linhaDoControle(QObject* control) const;
    bool observa(QObject* watched, QEvent* event);
    bool testaFiltro(const QStringList& corpo, const QStringList& filtro);

    bool m_confirmado = false;
    bool m_mostrando = false;
    int m_topo = 0;
    QObject* m_observador = nullptr; // watches the rows' controls
};

} // namespace qelta::framework
