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
    // Sets a column the query did not bring (a value computed by the station).
    void define(const QString& coluna, const QVariant& valor) { m_valores.insert(coluna.toUpper(), valor); }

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

// The boxes of an order made on the terminal (and step, when given), newest first; at most
// `limite` of them when it is positive (a shift makes tens of thousands).
QVector<Registro> resumoCaixas(db::Connection& c, const QVariant& idTabelaPcp, const QString& terminal,
                               const QVariant& idProcesso, int limite = 0);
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

// Product entry and box inputs
// The line, company, day and step the order queries are asked for.
struct ConsultaOrdens {
    QVariant idLinha, empresa, idProcesso; // idProcesso null: every step
    QString produto;                       // empty: every product
    QDateTime inicioDia, fimDia;           // the production day [inicio, fim)
    bool controleProducao = false;         // only orders started in the order-hours control
};
// Default orders: active items of active orders, those programmed for the day first.
QVector<Registro> ordensPadrao(db::Connection& c, const ConsultaOrdens& q);
// Priority orders: the same, visible in the current shift, by order priority, item priority and
// item label date.
QVector<Registro> ordensPrioritarias(db::Connection& c, const ConsultaOrdens& q);
// The orders under key 9 not programmed after the day, visible in the shift, each with its first
// uncancelled item of the product (only the first row when the operator may not choose).
QVector<Registro> ordensCandidatas(db::Connection& c, const QVariant& idLinha, const QString& produto,
                                   const QDateTime& fimDia, bool permiteSelecionar);
// Replaces the numbers under a key of QELTA.CLAUSULA_IN (this session's rows only).
void preencheClausulaIn(db::Connection& c, int chave, const QVector<double>& valores);
// Product details for order, item (0 when none), product code and station origin; empty when
// the order's origin (or the product line's) is not the station's.
Registro detalhesProduto(db::Connection& c, double ordem, double item, const QString& produto,
                         const QString& origem);
// The tare query for the product, the order item and the pieces (null: not passed).
Registro taraProduto(db::Connection& c, const QString& produto, double item, const QVariant& pecas);
// The product code of a bar code of the company (PADRAO 13 or 14 by the code's length).
QString produtoPorGtin(db::Connection& c, const QVariant& empresa, const QString& codigo);
// The product code of any bar code (any company, any standard), empty when none.
QString produtoPorCodigoBarra(db::Connection& c, const QString& codigo);
// The product row by code (empty when unknown).
Registro produtoPorCodigo(db::Connection& c, const QString& codigo);
bool produtoTemEan(db::Connection& c, const QVariant& sequencialProduto);
bool materialBloqueado(db::Connection& c, const QVariant& codigoMaterial);
QString situacaoOrdem(db::Connection& c, double ordem);
// Lot parameter by company and number (empty when unknown).
Registro parametroLote(db::Connection& c, const QVariant& empresa, const QVariant& numeroLote);
// A lot the station may change to: the company's lot `numero` (empty counts as "0") of the
// station's origin and operation, allowed to `usuario`; empty when there is none.
Registro loteParaEstacao(db::Connection& c, const QVariant& empresa, const QString& numero,
                         const QString& origem, const QString& operacao, const QString& usuario);
// Lots offered for the caption: the item's lot when the user may use it, else the company's lots
// of the origin and operation the user may use.
QVector<Registro> lotesLegenda(db::Connection& c, const QVariant& empresa, const QString& origem,
                               const QVariant& idParametroLoteItem, const QString& operacao,
                               const QString& usuario);
// The slaughter destination of a sales order, or the domestic default; empty when none.
Registro destinoAbate(db::Connection& c, const QVariant& idOrdemVenda);
// The order's slaughter lots (of its raw material), filtered by sequence when given, newest first.
QVector<Registro> lotesAbateOrdem(db::Connection& c, double ordem, const QString& sequencia = QString());
// Sequence and pieces of the slaughter lots of the last box of the product in the order.
QVector<Registro> lotesUltimaCaixa(db::Connection& c, double ordem, const QVariant& sequencialProduto);
QVector<Registro> recipientesIndustriais(db::Connection& c);
// Container and rods of today's latest box of the product on the line; empty when none.
Registro ultimoRecipiente(db::Connection& c, const QVariant& idLinha, const QVariant& sequencialProduto,
                          const QDateTime& inicioDia, const QDateTime& fimDia);
// Piece traceability figures of the order item and product.
Registro rastreabilidadePecas(db::Connection& c, double item, const QVariant& sequencialProduto);
// The search over the products of the line's running items (bound: :linha, :empresa, :processo).
QString sqlPesquisaProduto(bool porProcesso, bool controleProducao);
// The products an order label names: for a plain label the order's items of the step; for an
// "OP" label the destination item fed from the product read.
QVector<Registro> produtosEtiquetaOP(db::Connection& c, double ordem, const QVariant& idProcesso,
                                     const QString& produto, bool etiquetaOP);

// Pallets
// The open pallets of an order item (only this terminal's when the item keeps distinct pallets),
// oldest first: ID_PALLET, SITUACAO, QUANTIDADE_PROGRAMADA (the item's capacity), UNIDADE,
// QUANTIDADE_PRODUZIDA (the item's boxes on it for unit "C", else their summed weight) and
// SALDO (capacity − produced, nulls counting 0). The first is the open pallet.
QVector<Registro> palletsAbertos(db::Connection& c, const QVariant& idItem, const QString& terminal);
// The item's pallet before `idPallet` that was not set aside (this terminal's when `distinto`),
// with QUANTIDADE_PRODUZIDA over all its boxes (`caixas`: counted, else summed weight); empty
// when there is none.
Registro palletAnterior(db::Connection& c, const QVariant& idItem, double idPallet, bool distinto,
                        const QString& terminal, bool caixas);

} // namespace qelta::station
