#pragma once

#include "platform/db/Connection.h"
#include "scheduling/rules/Interacao.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace qelta::scheduling {

// What the production order board does with many orders at once, without screens: release or
// undo the release of the checked orders, switch a shift, compute the theoretical consumption.
namespace acoes_quadro {

// One of TURNO1 ... TURNO4; anything else is refused (the column name goes into SQL).
bool colunaTurno(const QString& coluna);

// The shift column of all items and raw material of an order, in one block.
void atualizaTurnoItens(db::Connection& c, const QString& coluna, int valor, const QVariant& idTabelaPcp);

// Sets a shift on the orders given that are not ended (their items, raw material and the order
// row), in one block; returns the orders changed.
QVector<double> trocaTurno(db::Connection& c, const QVector<double>& ordens, const QString& coluna,
                           int valor);

// An order the release (or undo) refused, with the refusal in the user's words.
struct Recusa {
    double ordem = 0;
    QString mensagem;
    TipoMensagem tipo = TipoMensagem::Aviso;
};

struct ResultadoLiberacao {
    QVector<double> alteradas; // released (or undone), in the order given
    QVector<double> ignoradas; // already in the state asked for
    QVector<Recusa> recusas;
};

// Releases (or undoes) the orders given, each with the release's own checks and history row, in
// one block: a refused order is named and left as it was, the others go on. The permission of
// the user who authorised is checked before (LiberacaoOrdem::verificaPermissao). A database
// error changes no order.
ResultadoLiberacao liberaOrdens(db::Connection& c, const QVector<double>& ordens, bool liberar,
                                const QString& usuario, const QString& estacao, const QDateTime& quando);

// The message naming the refused orders (empty when none was refused).
QString mensagemRecusas(const QVector<Recusa>& recusas);

// Asks the server for the theoretical consumption of a company's orders on a base date, in one
// block; nothing changes when it fails.
void geraConsumoTeorico(db::Connection& c, const QVariant& codigoEmpresa, const QDate& dataBase);

} // namespace acoes_quadro

} // namespace qelta::scheduling
