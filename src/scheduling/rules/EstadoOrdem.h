#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>
#include <array>

namespace qelta::scheduling {

// A production order's state as the order rules see it: its row (QELTA_PCP.TABELA_PCP), its line
// (QELTA_PCP.LINHA_PRODUCAO), the line's company, the production parameters and the plant's
// configuration, read together by one statement. A rule keeps the snapshot it is given; a rule
// that needs fresher data reads it again itself.
struct EstadoOrdem {
    // The order asked for, and whether its row was found: the header of a new order may not be
    // saved yet, and then every other member keeps its default.
    QVariant id;
    bool existe = false;
    // The order's id when its row exists, else null: what items, raw material and their look-ups
    // refer to.
    QVariant idGravado() const { return existe ? id : QVariant(); }

    // The order.
    QVariant codigoEmpresa;
    QVariant idLinha;
    QVariant dataProgramacao;
    QVariant idOrdemVenda;
    QVariant idFamilia; // the yield family
    QString descricaoFamilia;
    double pesoTotal = 0; // QUANTIDADE times the family's average weight
    QString operacao;     // 'P' production, 'R' reprocessing, 'C' reclassification
    QString situacao;
    // LIBERADO as a number (null reads 0): 1 is released; the closing rules refuse only 0.
    double liberado = 0;
    // ORIGEM as stored (empty on orders that never set it), and the origin the raw material
    // goes by: ORIGEM, or when empty the line's TIPO_PROCESSO with 'D' (boning) read as 'P'.
    QString origemGravada;
    QString origemEfetiva;
    std::array<bool, 4> turnos{};
    // LOTE_ABATE_ETIQUETA as a number (null reads 0): the labels carry the slaughter lot. The item
    // rules ask for 1, the raw-material dialog for anything above 0.
    double loteAbateEtiqueta = 0;
    bool conjunta = false; // joint production (the order's flag, else the line's): inputs per order
    QVariant idRecepcao;
    QVariant certificado; // the reception's health certificate
    QVariant dataEncerramento;
    QVariant dataFechamento;
    QString usuarioFechamento;
    QVariant dataFinalizacaoConsumo;

    // The line and its company.
    QVariant codigoEmpresaLinha;
    QString descricaoLinha;
    QString tipoProcesso; // TIPO_PROCESSO as stored
    QVariant sifEmpresaLinha;
    bool informaPecas = false;
    bool dataProducaoIgualProgramacao = false;
    bool loteAbateLinha = false; // the line's LOTE_ABATE_ETIQUETA
    bool etapasProducao = false;
    int diasFuturoDataEtiqueta = 0;
    QVariant almoxarifadoProducao; // where the line puts its production away
    QVariant almoxarifadoInsumo;
    QVariant objetoCusto;
    QVariant contaConsumo;
    bool obrigaRecebimento = false;
    bool unidadeInsumo = false;
    int diasLimiteDataAbate = 0;
    bool validaProcedencia = false; // ATIVAR_VALIDACAO_PROCEDENCIA
    QString validaDataEncerramento; // 'M' not before the last production day, 'I' equal to it
    double reaberturaProducao = 0;  // days within which an ended order may be reactivated
    bool permiteFecharElaboracao = false;

    // The production parameters of the line's company.
    bool exigeProduto = false;
    bool imprimeLoteAbateTesteira = false;
    bool localizaMateriaPrimaDesossa = false;
    bool relacionaRecepcao = false;
    bool certificadoRecepcaoEtiqueta = false;
    bool controlaTerminal = false;
    bool habilitadoUE = false; // of the livestock parameters
    // Of the order's company: how many days production dates may go back while stock moves on
    // line.
    int diasLimiteProducaoRetroativa = 0;
    // The plant's configuration.
    bool estoqueOnLine = false;
    int versaoEstoque = 0;
    bool utilizaRendimento = false;

    // The operation code of the order's production lots: PR, RP or RC.
    QString operacaoLote() const;

    static EstadoOrdem le(db::Connection& c, const QVariant& idTabelaPcp);
};

} // namespace qelta::scheduling
