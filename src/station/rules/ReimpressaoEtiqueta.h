#pragma once

#include "station/rules/EstacaoDados.h"

// Reprinting a box's label: the box as a copy needs it, the second-copy limit and the newest box
// of a terminal. Queries on the session given.
namespace qelta::station {

// The box by its number with what a copy needs: ID_LOTE_ENTRADA, SEGUNDA_VIA, CODIGO_PRODUTO,
// ID_LAYOUT_EXP (the order item's, else the material's), ID_LAYOUT_EXP_SECUNDARIO (the item's),
// ID_IDIOMA (the box's), ATIVO (the active flag of that layout; 0 when there is none) and
// IMPRIMIR_ETIQUETA_PRODUCAO. Empty when there is no such box.
Registro caixaParaCopia(db::Connection& c, const QString& numeroCaixa);

// Second copies of a box already recorded, and the company's limit (null counts as 0).
int segundasVias(db::Connection& c, const QVariant& idLoteEntrada);
double limiteSegundaVia(db::Connection& c, const QVariant& empresa);

// The limit rule: the message is shown whenever the limit is not above the copies made; the copy
// is refused only when, in addition, the box is already marked as copied. So the first copy of a
// box is printed even with no limit.
struct DecisaoSegundaVia {
    bool mensagem = false;
    bool imprime = true;
};
DecisaoSegundaVia decideSegundaVia(double limite, int copias, bool marcada);
QString mensagemLimiteSegundaVia(const QString& numeroCaixa, double limite);

// The newest production box (by DATA_ETIQUETA) made on `terminal` on a line of `empresa`, of the
// order `idTabelaPcp` (any order when it is 0 or less) whose origin is `origem`; its number, empty
// when there is none.
QString ultimaCaixaTerminal(db::Connection& c, const QVariant& empresa, double idTabelaPcp,
                            const QString& terminal, const QString& origem);

} // namespace qelta::station
