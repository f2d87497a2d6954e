#pragma once

#include "platform/db/DataSet.h"

#include <QDialog>
#include <memory>

class QPrinter;
class QTableView;
class QLabel;
class QPushButton;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::shell {

// The accounting inconsistencies the server recorded for a failed operation, with their report.
class TF_ProcessarContabilizacaoInconsistencia : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    std::unique_ptr<db::DataSet> Q_Inconsistencia;
    QTableView* Grid = nullptr;
    QLabel* Rodape = nullptr;
    QPushButton* B_Imprime = nullptr;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Shows the report in the report preview, where it is printed.
    void B_ImprimeClick();
    // Lays the report out on a printer (A4).
    void Relatorio(QPrinter& printer);

private:
    std::unique_ptr<db::DataSetModel> m_model;
};

} // namespace qelta::shell
