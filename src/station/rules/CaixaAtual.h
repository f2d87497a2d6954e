#pragma once

#include "platform/db/DateTime.h"
#include "station/rules/EstacaoDados.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

// The product of the box being made and everything the box label needs besides the weight:
// the order item it is produced for, tares, standard weight, pieces, slaughter lots, internal
// labels and dates. Widget-free; the station core keeps one and the screen shows it.
namespace qelta::station {

// A portioned-product label read in the product field ("F" + 31 characters).
struct TEtiquetaPorcionado {
    int codigoProduto = 0;
    double pesoBruto = 0;
    double pesoLiquido = 0;
    int quantidadePeca = 0;
    QDate dataProducao;
};

// An inner-package label read into the box.
struct TEtiquetaInterna {
    double ID = 0;
    QString CODIGO_PRODUTO;
    QString CODIGO_BARRA;
};

// One row of the box's slaughter lots as the operator types it.
struct LoteAbateCaixa {
    QString SEQUENCIA; // the lot sequence typed
    QString pecas;     // the pieces typed
    double NUMERO_LOTE = 0;
    double ID_LOTE_ABATE = 0;
    double QUANTIDADE_PECA = 0;
    bool gravada = false; // validated and kept
};

struct CaixaAtual {
    // Product field and its description.
    QString produto;
    QString descricao;
    int fonteDescricao = 24;
    // The product whose entry went through to the end; boxes are made only while the field still
    // holds it (a refusal, a clearing or typing over it leaves no product to box).
    QString produtoAceito;
    bool produtoValido() const {
        return !produtoAceito.isEmpty() && produtoAceito == produto.trimmed();
    }
    // Pieces field ("Peças (F3)") and whether it is read-only.
    double p_quantidade = 0;
    bool pecasSomenteLeitura = false;

    // Identity now and at the previous entry; a difference means the product changed.
    QString codigo_produto_new, codigo_produto_old;
    QString codigo_produto_new_pecas, codigo_produto_old_pecas;
    QString id_item_tabela_pcp_new, id_item_tabela_pcp_old;
    QString id_tabela_pcp_new, id_tabela_pcp_old;
    // Bar-code buffers.
    QString codigoEAN13Lido, codigoEAN13LidoOld;
    QString codigoProtudoEtiquetaInterna, codigoProtudoEtiquetaInternaOLD;
    bool v_lerQRCODE = false, v_utilizaQRCODE = false;
    bool leituraEtiquetaPorcionado = false;
    TEtiquetaPorcionado etiquetaPorcionado;
    bool data_etiqueta_informada_op = false;
    // Weight window and lot.
    double peso_minimo = 0, peso_maximo = 0;
    double parametro_lote = 0;
    QString operacao_lote;
    QString numeroLote, descricaoLote;
    bool loteEscolhidoUsuario = false; // the user chose the lot himself
    bool reclassificacao = false;
    bool valida_qtde_peca = false, validaPesoMinimoMaximo = false, loteSobra = false;
    bool vUtilizaPrePesagem = false;
    double idIdioma = 0;

    // Tares.
    double p_tara = 0, p_pesoCarretilha = 0, p_pesoGancheira = 0;
    double peso_embalagem_externa = 0, tara_embalagem = 0, peso_embalagem_agregado = 0, taraAgregada = 0;
    bool vUtilizaEmbalagemPlastica = false;
    double vtaraVara = 0, vTaraTotalRecipiente = 0, vTaraTotalVara = 0;
    double pesoEmbalagemPlastica = 0, quantidadeEmbalagem = 0, embalagemIndividual = 0, embalagemColetiva = 0;
    // Industrial container: the list, the one chosen and the rods.
    bool usaRecipiente = false;
    QVector<Registro> recipientes;
    int recipienteAtual = -1;
    int qtdeVara = 0;

    // Standard weight and the net weight of the box.
    double Peso_Gravar = 0;
    double vPesoPadraoReal = 0;
    double pesoPadrao = 0; // the standard-weight field

    // Pieces and slaughter lots per box.
    double qtdePecaLoteOld = 0;
    bool loteAbatePorCaixa = false;
    QVector<Registro> lotesOrdem; // the order's slaughter lots
    QVector<LoteAbateCaixa> lotesAbate;

    // Internal labels.
    bool vProdutoExigeLeituraEtiqueta = false;
    QVector<TEtiquetaInterna> etiquetaInterna;

    // Piece traceability and dates.
    bool utilizaControlePC = false;
    Registro rastreabilidade;
    bool DataProducaoDataAbate = false;
    bool permite_alterar_data_impressa = false;
    QDate data_producao;
    bool fixarData = false; // "&Fixar"
    bool dataImpressaoMarcada = false;
};

// Bar codes are checked before they are looked up. Returns the refusal message, or nothing when
// the code is a GTIN-13 or GTIN-14 with a good check digit.
std::optional<QString> recusaGtin(const QString& codigo);
// The check digit of the digits before it (GS1 modulo 10).
int digitoVerificadorGtin(const QString& semDigito);

// A portioned label decoded field by field; nothing when it is shorter than 32 characters or a
// field is not a number or a date.
std::optional<TEtiquetaPorcionado> decodificaPorcionado(const QString& codigo);

using db::diaProducao;

// A database value that is null (or absent).
inline bool nulo(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Weights are kilograms with three decimals: every term and intermediate result is rounded.
double arredonda3(double v);

} // namespace qelta::station
