#pragma once

#include <QWidget>

class QStandardItemModel;
class QTableView;

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducaoDetalhe;

// The editor's tab "Esc&ala Abate": the read-only slaughter schedule of the order's programmed
// day for its family, offered on offal orders.
class AbaEscalaAbate : public QWidget {
    Q_OBJECT
public:
    explicit AbaEscalaAbate(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent = nullptr);

    // Reads the schedule for the order's date, line company and family (empty without a date).
    void abre();
    void fecha();

    QTableView* cxGridEscala = nullptr;
    QStandardItemModel* modelo = nullptr;

private:
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
};

} // namespace qelta::scheduling
