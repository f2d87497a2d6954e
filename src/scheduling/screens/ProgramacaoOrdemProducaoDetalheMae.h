#pragma once

#include "framework/GlobalForm5.h"

#include <QVariant>

class QLabel;
namespace qelta::framework {
class TGradeAgrupada;
}
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace qelta::scheduling {

// "Ordem de Produção Mãe": a mother order groups orders of one line, yield family and programmed
// date. The header is typed here; "OPs Relacionadas" links and unlinks orders; the other tabs are
// read-only summaries of what the linked orders hold (resumo_mae). A mother with related orders
// keeps its family and date. The rules are in copia_ordem.
class TF_ProgramacaoOrdemProducaoDetalheMae : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheMae(QWidget* parent = nullptr);

    QLineEdit* edMae = nullptr;         // "OP Mãe"
    QLineEdit* edDataCriacao = nullptr; // "Data Criação"
    QLineEdit* edUsuarioCriacao = nullptr;
    QLineEdit* edLinha = nullptr; // never editable
    QLabel* lbLinha = nullptr;
    QLineEdit* edFamilia = nullptr; // CODIGO_FAMILIA
    QToolButton* b_familia = nullptr;
    QLabel* lbFamilia = nullptr;
    QLineEdit* edDescricao = nullptr;
    QLineEdit* edProgramacao = nullptr; // "Programação"
    QTabWidget* PageControl1 = nullptr;
    QTableWidget* gridOps = nullptr;    // "OPs Relacionadas"
    QToolButton* btnAddOP = nullptr;    // "Inclui Item"
    QToolButton* btnExcluiOP = nullptr; // "Exclui Item"
    // The summaries, one tab each; "Escala de Abate" shows instead of "Matéria-Prima" on offal lines.
    framework::TGradeAgrupada* gridMateriaPrima = nullptr;
    framework::TGradeAgrupada* gridEscalaAbate = nullptr;
    framework::TGradeAgrupada* gridSobras = nullptr;
    framework::TGradeAgrupada* gridItens = nullptr;
    framework::TGradeAgrupada* gridInsumos = nullptr;

    QString vTipo;    // the board's view type ('P' programmed, 'G' generic)
    double idMae = 0; // 0 until the mother is stored
    QVariant idFamilia;

    // A new mother order of the board's current line; stored at the first link or at OK.
    void novaMae(const QVariant& empresa, const QVariant& idLinha, const QString& descricaoLinha,
                 const QString& tipoProcesso);
    // An existing mother order.
    void abreMae(double id);

    // Family and date typed only while no order is linked; the tabs and grouping the line asks for.
    void habilitaCampos(bool habilita);
    void atualizaRelacionadas();
    // Reads the summaries of the linked orders again.
    void atualizaGrids();
    void edFamiliaExit();
    void b_familiaClick();
    void btnAddOPClick();
    void btnExcluiOPClick();
    void SpeedButton2Click() override;

private:
    void grava();
    QVariant m_empresa, m_idLinha;
    QString m_tipoProcesso;
    QVariant m_possuiEtapas;
};

} // namespace qelta::scheduling
