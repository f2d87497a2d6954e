#pragma once

#include "platform/db/Connection.h"
#include "scheduling/rules/Interacao.h"

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace qelta::scheduling {

// Copying production orders to other dates and lines, and mother orders, without screens.
namespace copia_ordem {

// The set of orders to copy (QELTA.CLAUSULA_IN, key 11, of this session), emptied and filled.
constexpr int kChaveSelecao = 11;
void defineSelecao(db::Connection& c, const QVector<double>& ordens);
// The set as a label: the order numbers joined with ",".
QString rotuloSelecao(db::Connection& c);

// The products occurring in more than one item of the origin order (0: of every order of the
// set), one line each ("   code - description"), ordered by code.
QStringList produtosRepetidos(db::Connection& c, const QVariant& idOrigem);
// The products of a programmed origin order that do not belong where a copy can produce them
// (material, sales line, sales order, and with the yield setting the order's family).
QStringList produtosForaDaFamilia(db::Connection& c, const QVariant& idOrigem, bool utilizaRendimento);
QString perguntaRepetidos(const QStringList& linhas);
QString perguntaFamilia(const QStringList& linhas);
// The products a copy leaves out (repeated in an order; for one origin order, outside where the
// copy can produce them), each list asked about through `i`: false when the planner stops.
bool confirmaProdutosDeixados(db::Connection& c, const QVariant& idOrigem, bool selecao, bool utilizaRendimento,
                              Interacao& i);

// The copy's date checks: the message that refuses (empty when the dates may be used).
QString verificaDataAbate(const QDate& dataProducao, const QDate& dataAbate);
// `diasLimite` days before the programmed date is the earliest production date; no limit
// without a programmed date.
QString verificaDataRetroativa(const QDate& dataProgramacao, const QDate& dataProducao, int diasLimite);

struct Parametros {
    QVariant idOrigem = 0.0; // 0: the set under key 11
    QDate dataProducao, dataAbate, dataProgramacao, dataEtiqueta;
    QVariant idLinha;
    bool copiarMateriaPrima = true;
    int quantidade = 1;
};
// Calls the server's copy in one block; nothing is copied when it fails.
void copia(db::Connection& c, const Parametros& p);

// Mother orders.
struct Mae {
    QVariant codigoEmpresa, idLinha, idFamilia;
    QDate dataProgramacao;
    QString descricao;
};
// Stores a new mother order and returns its id.
double criaMae(db::Connection& c, const Mae& mae, const QString& usuario);
// Stores the typed header of a mother order (description, date and family).
void atualizaMae(db::Connection& c, double idMae, const Mae& mae);
// The checks before an order is linked (information messages, empty when it may).
QString verificaVinculo(const QDate& dataProgramacao, const QVariant& idFamilia);
// Links an order of the mother's line, company, family and date that has no mother; an order that
// does not qualify is refused with a message.
void vinculaOrdem(db::Connection& c, double idMae, double idTabelaPcp);
void desvinculaOrdem(db::Connection& c, double idTabelaPcp);
// The orders linked to a mother, by id.
QVector<double> ordensDaMae(db::Connection& c, double idMae);
// Deletes a mother order: its orders stay, without mother.
void excluiMae(db::Connection& c, double idMae);

} // namespace copia_ordem

} // namespace qelta::scheduling
