#pragma once

// The panels of the station screen, one class per panel (each in its own source file). They
// hold widgets only; the screen fills them from the station core's view.

#include "station/rules/EstacaoCore.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class QGridLayout;

namespace qelta::station {

// A round light: green when on, grey when off.
class Luz : public QLabel {
    Q_OBJECT
public:
    explicit Luz(QWidget* parent = nullptr);
    void liga(bool ligada);
    bool ligada() const { return m_ligada; }

private:
    bool m_ligada = false;
};

// Left column: box summary, lot summary, pallet panel.
class PainelResumo : public QWidget {
    Q_OBJECT
public:
    explicit PainelResumo(QWidget* parent = nullptr);
    void mostra(const EstacaoCore& core);

    QTableWidget* gridCaixas = nullptr;
    QPushButton* btnVisualizar = nullptr; // the picture of the chosen box's label
    QGroupBox* grupoLotes = nullptr;
    QTableWidget* gridLotes = nullptr;
    QGroupBox* grupoPallet = nullptr;
    QLabel* lblProgramado = nullptr;
    QLabel* lblProduzido = nullptr;
    QLabel* lblSaldo = nullptr;
    QLabel* lblUnidades[3] = {};              // Programado, Produzido, Saldo
    QLabel* lblPallet = nullptr;              // the open pallet's id
    QPushButton* btnEncerrarPallet = nullptr; // <F4>Encerrar
    QPushButton* btnReabrirPallet = nullptr;  // <F6> Reabrir

signals:
    void caixaSelecionada(int linha);
    void visualizar(int linha);
};

// Header: line, process step, order, scale with its status light, order label, captions.
class PainelCabecalho : public QWidget {
    Q_OBJECT
public:
    explicit PainelCabecalho(QWidget* parent = nullptr);
    void mostra(const EstacaoCore& core, LoginEstacao& login);

    QComboBox* cmbLinha = nullptr;
    QLabel* lblProcesso = nullptr;
    QComboBox* cmbProcesso = nullptr;
    QComboBox* cmbOrdemProducao = nullptr;
    QLabel* lblBalanca = nullptr;
    QComboBox* cmbBalanca = nullptr;
    Luz* luzStatus = nullptr;
    QLabel* lblEtiquetaOP = nullptr;
    QLineEdit* edtEtiquetaOP = nullptr;
    QLabel* lblLote = nullptr;
    QLabel* lblUsuario = nullptr;
    QLabel* lblOrigem = nullptr;
    QLabel* lblMensagemBalanca = nullptr;
    bool preenchendo = false;
};

// Product group, tares, weights, confirmation and the lot panel.
class PainelPesagem : public QWidget {
    Q_OBJECT
public:
    explicit PainelPesagem(QWidget* parent = nullptr);
    void mostra(const EstacaoCore& core);

    QLineEdit* edtProduto = nullptr;
    QToolButton* btnPesquisaProduto = nullptr;
    QLabel* lblDescricao = nullptr;
    QLineEdit* edtPecas = nullptr;
    QCheckBox* chkDataImpressao = nullptr;
    QDateEdit* edtDataImpressao = nullptr;
    QCheckBox* chkFixar = nullptr;
    QGroupBox* grupoTaras = nullptr;
    QLineEdit* edtPesoBruto = nullptr;
    QLineEdit* edtTara = nullptr;
    QLineEdit* edtPesoLiquido = nullptr;
    QCheckBox* chkPesoPadrao = nullptr;
    QCheckBox* chkPesagemAutomatica = nullptr;
    QCheckBox* chkMultiplasEtiquetas = nullptr;
    QCheckBox* chkPesoPadraoVariavel = nullptr;
    QLineEdit* edtPesoPadrao = nullptr;
    QPushButton* btnConfirmar = nullptr;
    QCheckBox* chkBalanca = nullptr; // scale switch
    Luz* luzPronta = nullptr;
    QLabel* lblPesagemRealizada = nullptr;
    QGroupBox* grupoLoteAbate = nullptr;
    QTableWidget* gridLoteAbate = nullptr;
    QPushButton* btnConfirmaLote = nullptr; // Confirma (F5)

    // Product entry and box inputs
    QLineEdit* edtTaras[8] =
        {}; // Embalagem, Plástico, Recipiente, Vara, Individual, Coletiva, Carretilha, Gancheira
    QComboBox* cmbRecipiente = nullptr;
    QLineEdit* edtVaras = nullptr;
    QGroupBox* grupoRastreabilidade = nullptr;
    QLabel* lblRastreabilidade[4] = {}; // Peças Totais, Produzidas, Produzidas Grupo, Restante
    bool preenchendo = false;
    // Fills the lot grid from the core (signals blocked).
    void mostraLotes(const EstacaoCore& core);
};

// Products per process: "Itens a Produzir", "Classificar por" and the tiles.
class PainelProdutos : public QWidget {
    Q_OBJECT
public:
    explicit PainelProdutos(QWidget* parent = nullptr);
    void mostra(const EstacaoCore& core);
    int linhasTiles() const { return m_linhas; }

    QComboBox* cmbItens = nullptr;
    QComboBox* cmbClassificar = nullptr;
    QWidget* areaTiles = nullptr;

signals:
    void filtroMudou(bool minhaEstacao, int ordem);
    void tileClicado(const QString& codigoProduto);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void monta();
    QGridLayout* m_grade = nullptr;
    QVector<Registro> m_produtos;
    int m_linhas = 8;
};

// Bottom toolbar: one button per station action.
class BarraAcoes : public QWidget {
    Q_OBJECT
public:
    explicit BarraAcoes(QWidget* parent = nullptr);
    void mostra(const Visao& v);
    QPushButton* botao(Acao acao) const { return m_botoes.value(int(acao)); }
    QWidget* painelParar = nullptr;

signals:
    void acionada(Acao acao);

private:
    QHash<int, QPushButton*> m_botoes;
};

} // namespace qelta::station
