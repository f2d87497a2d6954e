#pragma once

#include "station/rules/EstacaoDados.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// The rules of a box's confirmation that need no screen: the box number, the print-date window,
// the variable standard weight, movement, layouts, dates, shelf storage and the item closing.
// Each takes the session it reads from.
namespace qelta::station {

// "Box number" of a sequence value: the picture (nine zeros when empty) and, when the company
// prints its factory, the line's factory code as three digits ("001234" + "007"). Empty when
// the factory code must be printed and is not a number.
QString formataNumeroCaixa(const QString& formato, double sequencia, bool imprimeEmpresa,
                           const QString& codigoFabrica);
// Draws the next box number of the company (`numeracao`: FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA).
// Never empty: a missing sequence or a factory code that is not a number (when printed) raises
// db::UserError with the operator's message.
QString proximoNumeroCaixa(db::Connection& c, const Registro& numeracao, const QString& codigoFabrica);
// The refusal of a factory code that is not a number on a line whose company prints it.
QString mensagemCodigoFabricaNaoNumerico(const QString& codigoFabrica);

// The print date against the company's limit of days around today (both ends allowed).
struct DataImpressao {
    enum Situacao { Permitida, SemLimite, ForaDoLimite } situacao = Permitida;
    QString mensagem; // the warning when not Permitida
};
DataImpressao verificaDataImpressao(const QVariant& diasLimite, const QDate& hoje, const QDate& data);

// Movement type and kind of a box from the lot's operation ("RP", "RC", anything else).
struct Movimento {
    double tipo = 0;
    QString especie;
};
Movimento movimentoCaixa(const QString& operacaoLote, const Registro& parametros,
                         const QString& especieProducao, QString especieReprocessamento,
                         QString especieReclassificacao);

// Whether the box goes to a shelf and of which kind ("P" the product's own, "A" open shelves).
struct Prateleira {
    bool atualiza = false;
    QString tipo;
};
Prateleira decidePrateleira(db::Connection& c, const QString& tipoProcesso, const Registro& parametros,
                            const QVariant& sequencialProduto);

// Main and secondary layout of a box of the order item (or of the product's material).
struct LayoutsCaixa {
    double principal = 0;
    double secundario = 0;
    bool principalInativo = false; // the material's layout is inactive (used all the same)
};
LayoutsCaixa layoutsCaixa(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& idItem,
                          const QVariant& sequencialProduto);
// "Layout (<id>) encontra-se Inativo! ..."
QString mensagemLayoutInativo(double idLayout);

// The label is printed: the product prints production labels and, on lines with steps, the
// step prints them too (a missing step row counts as printing).
bool imprimeEtiquetaCaixa(db::Connection& c, const Registro& detalhes, bool possuiEtapas,
                          const QVariant& idLinha, const QVariant& idProcesso);

// Expiry, slaughter and freezing dates and sex of a box printed on `dataImpressa`.
struct DatasCaixa {
    QDateTime validade;
    QVariant abate, congelamento, sexo;
};
DatasCaixa datasCaixa(db::Connection& c, const Registro& detalhes, const QDate& dataImpressa, bool tendal);

// The step row of a line with steps: AGRUPAR, and whether another step of the line shares it.
struct EtapaCaixa {
    QString agrupar;
    double idProcesso = 0;
    bool irmas = false;
};
EtapaCaixa etapaCaixa(db::Connection& c, const QVariant& idLinha, const QVariant& idProcesso);

// The receiving record of an order, when the line requires one (null otherwise).
void origemRecebimento(db::Connection& c, const QVariant& idTabelaPcp, QVariant& recepcao,
                       QVariant& rastreio);

// The item's situation ("A", "C", ...); empty when the item does not exist.
QString situacaoItem(db::Connection& c, const QVariant& idItem);

// Closes the order item once its production boxes reached the quantity to produce (net weight,
// or boxes for unit "U"), and lets the order end itself when it may. An item without a quantity
// to produce is never closed. Returns true when the item was closed; commits its own work.
bool encerraItemProduzido(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& idItem);

} // namespace qelta::station
