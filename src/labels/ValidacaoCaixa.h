#pragma once

#include "labels/Etiqueta.h"
#include "platform/db/Connection.h"

#include <functional>

namespace qelta::labels {

// What a traced reception item has left to produce: the weight of its boxes that came in with
// the reception, the weight of the production boxes made from it, and the difference.
struct TRastreioOrigem {
    double idOrdemRecebimento = 0;
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

// The balance of a traced reception item; all zero (and no unit) for an item without boxes
// or one marked to be ignored.
TRastreioOrigem saldoRastreioOrigem(db::Connection& c, const QVariant& idRastreioOrigem);

// Pieces an order item may still box against the raw material that entered its order (heads
// entered times the item's factor, less what the product, its group and its compositions
// already boxed), rounded to two decimals.
double pecasRestantesItem(db::Connection& c, const QVariant& idItemTabelaPcp, const QString& codigoProduto);

// An operator message of a refused box: text, font size and error sound.
using MensagemOperador = std::function<void(const QString& texto, int tamanhoFonte, bool somErro)>;

struct ResultadoValidacao {
    bool valida = true;
    bool encerraExecucao = false; // the traced balance could not be read: the run ends, no message
    bool encerraItem = false;     // the box completes its generic order's item, which it closes
};

// Checks a box before it is written, in order; the first refusal reports its message and
// ends the checks. Tells whether the box completes the item of a generic order (the box's writer
// closes it); nothing is written here.
ResultadoValidacao ValidaTesteira(db::Connection& c, const TEtiqueta& etq, const MensagemOperador& mensagem);

} // namespace qelta::labels
