#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "scheduling/rules/EstadoOrdem.h"
#include "scheduling/rules/Interacao.h"

#include <QVariant>
#include <QVector>
#include <utility>

namespace qelta::db {
class DataSet;
struct UpdateSql;
} // namespace qelta::db

namespace qelta::scheduling {

// The quantity of an item "not limited": produced until the order ends, never added up as
// programmed, allocated or asked of the technical sheets.
inline constexpr double kQuantidadeIlimitada = 999999999;

// An item rule that refuses: the message as the screen shows it, its kind and box title, and
// the item column whose control takes the focus.
class RecusaItem : public RecusaRegra {
public:
    explicit RecusaItem(const QString& message, TipoMensagem tipo = TipoMensagem::Aviso, QString titulo = {},
                        QString field = {})
        : RecusaRegra(message, tipo, std::move(titulo)), field(std::move(field)) {}
    QString field;
};

// Where the item being saved comes from.
struct EdicaoItem {
    bool inserindo = false;      // a new item
    bool dialogoAberto = false;  // typed in the item dialog
    QVariant quantidadeAnterior; // QUANTIDADE_PRODUZIR when the edit started
};

// The rules of an order's items, whichever screen posts them: defaults of a new item, the
// checks before it is saved, the sales-order allocation, deletion and the box tare. The item is
// the current record of a data set over QELTA_PCP.ITEM_TABELA_PCP (its stored columns are what
// the rules read and set); everything else is read on the session given.
class RegrasItem {
public:
    RegrasItem(db::Connection& c, EstadoOrdem ordem) : m_c(c), m_ordem(std::move(ordem)) {}

    void valoresNovoItem(db::DataSet& item);
    void valida(db::DataSet& item, const EdicaoItem& edicao);
    // TOTAL_ALOCADO and SALDO_CONTRATO of the item being typed.
    void calculaAlocacao(db::DataSet& item, const EdicaoItem& edicao);
    // What the item's boxes weigh (or how many there are, for items counted in units).
    double quantidadeProduzida(const QVariant& idItem);

    // Deletes the items not produced yet, with the inputs typed by hand for their product; a
    // single produced item, or printed internal labels, refuse the whole deletion.
    struct Exclusao {
        int excluidos = 0;
        int produzidos = 0; // skipped
    };
    Exclusao exclui(const QVector<double>& ids);
    // Sets the box tare of the items (null clears it); returns the failures, one message each.
    QStringList alteraTara(const QVector<double>& ids, const QVariant& tara);

    // The slaughter destination of a sales order may want items counted by weight and up to a
    // maximum per lot: for the item given, or for every item of the order with a sales order.
    static void verificaDestinoOrdemVenda(db::Connection& c, const QVariant& idTabelaPcp,
                                          const QVariant& idItem = {});

    // The statements that write an item list's records back: every stored column of the item
    // (the list's computed ones are left out), keyed on the item as read.
    static db::UpdateSql gravacao(db::Connection& c);

    // SQL pieces of the allocation, over column expressions or parameters: whether the sales
    // order's company distributes production, and {what its orders take of the product, what it
    // has to give} for the sales order, product, line company (0: any) and distribution flag.
    static QString sqlDistribui(const QString& ov);
    static std::pair<QString, QString> sqlAlocacao(const QString& ov, const QString& produto,
                                                   const QString& empresa, const QString& distribui);
    // The same for an order's line: the line company counts only when the sales order's company
    // distributes production.
    static std::pair<QString, QString> sqlAlocacaoNaLinha(const QString& ov, const QString& produto,
                                                          const QString& empresaLinha);

    // Orders whose labels carry the slaughter lot need it on their raw material before items are
    // typed: throws when none of the raw material has a lot, else returns those without one
    // ("code-description" each); empty when the order does not ask for lots.
    QStringList materiasSemLoteAbate();
    // The audit row of a changed label register (from a value it had), when the plant audits.
    static void auditaRegistroRotulo(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& produto,
                                     const QVariant& anterior, const QVariant& atual);

    // Whether the order is running in production control (an open interval with both weighings).
    static bool ativaNoControleProducao(db::Connection& c, const QVariant& idTabelaPcp);

private:
    QVariant ordemVendaEmVigor(db::DataSet& item) const;
    void verificaPrePagamento(db::DataSet& item, const QVariant& ov);
    void verificaProcesso(db::DataSet& item, const db::ResultSet& produto);

    db::Connection& m_c;
    EstadoOrdem m_ordem;
};

} // namespace qelta::scheduling
