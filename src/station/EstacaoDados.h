#pragma once

#include "platform/db/Connection.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

// What the label station reads from the plant database. Every query runs on the session it is
// given (the station's own, or a label job's on its worker thread); nothing here touches a
// widget or the library's shared connection.
namespace qelta::station {

// One row as column name (upper case) → value.
class Registro {
public:
    Registro() = default;
    Registro(const db::ResultSet& r, int row);
    QVariant valor(const QString& coluna) const { return m_valores.value(coluna.toUpper()); }
    QString texto(const QString& coluna) const { return valor(coluna).toString(); }
    double numero(const QString& coluna) const { return valor(coluna).toDouble(); }
    // A flag is on only when it holds 1; null counts as 0.
    bool flag(const QString& coluna) const;
    bool vazio() const { return m_valores.isEmpty(); }

private:
    QHash<QString, QVariant> m_valores;
};
QVector<Registro> registros(const db::ResultSet& r);

// A line kind of the station: its origin code, caption and the employee's right for it.
struct TipoLinha {
    QString tipoProcesso;
    QString origem;
    QString legenda;
    QString direito;
};
const QVector<TipoLinha>& tiposLinha();
// The kind of a `TIPO_PROCESSO`, or null for a kind the station does not work with.
const TipoLinha* tipoLinha(const QString& tipoProcesso);

// The employee row of a user (USERNAME compared upper-case); empty when there is none.
Registro funcionario(db::Connection& c, const QString& usuario);
// The line kinds the employee may work on, in the order D, M, T, E, I.
QStringList tiposPermitidos(const Registro& funcionario);

// Active lines assigned to the user, of an allowed kind and of a company the session may work
// with, ordered by description.
QVector<Registro> linhasUsuario(db::Connection& c, const QString& usuario, const QStringList& tipos);
// The line's process steps weighed manually at the output, by sequence (with their captions).
QVector<Registro> processosLinha(db::Connection& c, const QVariant& idLinha);

// The user's reversal permission for the company (USUARIO compared upper-case).
Registro direitosEstorno(db::Connection& c, const QString& usuario, const QVariant& empresa);
// The company's production parameters with HABILITADO_UE; empty when the row is missing.
Registro parametrosProducao(db::Connection& c, const QVariant& empresa);
// The movement kind of a movement type (empty when unknown).
QString especieMovimento(db::Connection& c, const QVariant& tipoMovimento);
// Box numbering of the company (empty when missing).
Registro numeracaoCaixa(db::Connection& c, const QVariant& empresa);

// An order of the line is running: not ended, with an open production-hours interval.
bool existeOrdemAtiva(db::Connection& c, const QVariant& idLinha);
// The user's first production place for the company, or −1.
double localProducao(db::Connection& c, const QVariant& empresa, const QString& usuario);

// The boxes of an order made on the terminal (and step, when given), newest first.
QVector<Registro> resumoCaixas(db::Connection& c, const QVariant& idTabelaPcp, const QString& terminal,
                               const QVariant& idProcesso);
// The slaughter lots of a box, newest first.
QVector<Registro> resumoLotes(db::Connection& c, const QVariant& idLoteEntrada);

// Ordering of the products-per-process grid.
enum class OrdemProdutosProcesso { DESCRICAO, CODIGO_PRODUTO, MAIS_PRODUZIDO };
// The products of the step's items in running orders with what they produced, for the
// products-per-process tiles. `minhaEstacao`: only products configured for this terminal.
// `idTabelaPcp` −1 (or null): the running orders of the line. DESCRICAO_PERCENTUAL is made here
// ("1.234,5 / 2.000,0 KG").
QVector<Registro> produtosProcesso(db::Connection& c, const QVariant& idLinha, const QVariant& idTabelaPcp,
                                   const QVariant& idProcesso, bool minhaEstacao, OrdemProdutosProcesso ordem,
                                   const QString& terminal);
// The terminal has output products configured for the line.
bool terminalTemProdutos(db::Connection& c, const QVariant& idLinha, const QString& terminal);

} // namespace qelta::station
