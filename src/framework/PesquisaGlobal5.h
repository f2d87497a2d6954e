#pragma once

#include "framework/PesquisaTexto.h"
#include "platform/db/DataSet.h"

#include <QDialog>
#include <QVariant>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class QAction;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::framework {

enum pgStyle { pgSingle, pgWordSearch };

// What the two search dialogs share: the toolbar, the search panel, the grid over the query,
// the search and the sorting by column title.
class TPesquisaBase : public QDialog {
    Q_OBJECT
public:
    explicit TPesquisaBase(QWidget* parent = nullptr);
    ~TPesquisaBase() override;

    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancela = nullptr;
    QPushButton* B_Localiza = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    QTableView* DBGrid1 = nullptr;
    QAction* MenuLocalizar = nullptr;

    db::DataSet& query() { return *m_query; }
    // Runs the search typed in the panel.
    void B_LocalizaClick();
    // Sorts by a column of the grid, keeping the search.
    void OrdenaPorColuna(int column);

protected:
    // Builds and opens the query and prepares the panel; false when the dialog was cancelled.
    bool Executa(const QString& sql, int defaultField, int defaultOperator, bool wordSearch,
                 const QString& orderField);
    virtual void umaLinhaEncontrada() { accept(); }
    void showEvent(QShowEvent* event) override;

    // Values of the caller's named parameters, bound whenever the statement opens.
    db::Params m_parametros;

private:
    void reabre();

    std::unique_ptr<db::DataSet> m_query;
    std::unique_ptr<db::DataSetModel> m_model;
    bool m_wordSearch = true;
};

// The shared single-choice search dialog.
class TF_PesquisaGlobal5 : public TPesquisaBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    // The value of column `resultField` (1-based) of the chosen row; null when cancelled.
    QVariant Open(const QString& sql, int resultField = 1, int defaultField = 2, int defaultOperator = 3,
                  pgStyle style = pgWordSearch, const QString& orderField = {});
    // The same over a statement with named parameters, bound with these values.
    QVariant Open(const QString& sql, const db::Params& params, int resultField = 1, int defaultField = 2,
                  int defaultOperator = 3, pgStyle style = pgWordSearch, const QString& orderField = {});
};

enum pgStyleMultiplaSelecao { pgSingleMultiplaSelecao, pgWordSearchMultiplaSelecao };

// The several-rows search dialog: a fresh instance per use.
class TF_PesquisaMultiplaSelecao5 : public TPesquisaBase {
    Q_OBJECT
public:
    explicit TF_PesquisaMultiplaSelecao5(QWidget* parent = nullptr);

    QPushButton* B_SelecionarTudo = nullptr;

    // The values (as texts) of column `resultField` of the marked rows, in marking order; none
    // when cancelled.
    std::optional<QStringList> Open(const QString& sql, int resultField = 1, int defaultField = 2,
                                    int defaultOperator = 3,
                                    pgStyleMultiplaSelecao style = pgWordSearchMultiplaSelecao,
                                    const QString& orderField = {});
    void B_SelecionarTudoClick();
    const QVector<int>& linhasMarcadas() const { return m_marked; }

protected:
    void umaLinhaEncontrada() override;

private:
    QVector<int> m_marked;
    bool m_confirmedSingle = false;
};

} // namespace qelta::framework
