#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "scheduling/rules/EstadoOrdem.h"
#include "scheduling/rules/Interacao.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace qelta::db {
class DataSet;
struct UpdateSql;
} // namespace qelta::db

namespace qelta::scheduling {

// An input rule that refuses: the message, its kind, and whether the pending change of the row
// is to be discarded (otherwise the row keeps what was typed).
class RecusaInsumo : public RecusaRegra {
public:
    explicit RecusaInsumo(const QString& message, TipoMensagem tipo = TipoMensagem::Informacao,
                          bool descarta = false)
        : RecusaRegra(message, tipo), descarta(descarta) {}
    bool descarta;
};

// The rules of an order's inputs (QELTA_PCP.ITEM_TABELA_PCP_INSUMO), whichever screen posts them:
// the recomputation from the technical sheets, defaults and checks of an input added by hand,
// the columns the planner may change and deletion. The input is the current record of a data set
// over the inputs (its stored columns are what the rules read and set).
class RegrasInsumo {
public:
    RegrasInsumo(db::Connection& c, EstadoOrdem ordem) : m_c(c), m_ordem(std::move(ordem)) {}

    const EstadoOrdem& ordem() const { return m_ordem; }

    // The order's newest partial closing (null when it has none).
    QVariant encerramentoMaisNovo() const;
    // Recomputes the computed inputs: by the whole order, or, on lines that close month by month
    // (`parcial`), by the newest partial closing when there is one. Reclassification orders are
    // not recomputed.
    void recalcula(bool encerrando, bool parcial);
    // The codes of the items' products that have no technical sheet.
    QStringList produtosSemFicha() const;
    static QString mensagemSemFicha(const QStringList& codigos);

    // A new input typed by hand; `encerramento` is the closing chosen on the tab (0 or null:
    // none) and `parcial` whether the line closes month by month.
    void valoresNovoInsumo(db::DataSet& insumo, const QVariant& encerramento, bool parcial);
    // The checks before an input is saved; writes the account and clears an empty cost object.
    void valida(db::DataSet& insumo);

    // The product typed for an input (by its code): {SEQUENCIAL_PRODUTO, DESCRICAO}; refuses a
    // product that is not one of the order's items.
    std::pair<QVariant, QString> produtoDoItem(const QString& codigo) const;
    // The material typed for an input of a product: {NOME, CODIGO_UNIDADE_MEDIDA}; refuses a
    // material the order already consumes for that product. An unknown material gives nulls.
    std::pair<QVariant, QVariant> materialDoInsumo(const QVariant& produto, const QString& codigoProduto,
                                                   const QString& descricaoProduto,
                                                   const QVariant& material) const;
    // A material typed in the grid: on a computed row any change is refused; a code must name a
    // material that is not blocked and not yet an input of the order. Returns its name.
    QString materialDigitado(const QString& origem, const QVariant& anterior, const QVariant& novo) const;
    // Whether a flag ("Descartar", "Espécie") may be changed on the row.
    static void verificaAlteracao(const QVariant& permiteAlteracao);
    // Deletes inputs typed by hand; a computed one refuses the whole deletion.
    void exclui(const QVector<double>& ids);

    // The statements that write an input list's records back (its stored columns), keyed on the
    // input as read.
    static db::UpdateSql gravacao(db::Connection& c);
    // The inputs list of the tab: the order's inputs (:ID_TABELA_PCP) without a partial closing,
    // and those of the closing :ID_TABELA_PCP_ENCERRAMENTO (0: of every closing).
    static QStringList sqlLista();
    // The joins that give an input (I, of the order T) its process: PR the process of its
    // product's first item on the order, LP that process on the order's line.
    static QString sqlProcessoDoInsumo();

    // Materials offered for an input: not blocked and not yet an input of the order (for the
    // product when one is bound as :produto). Columns "Código", "Descrição", "Und".
    static QString sqlMateriaisLivres(bool porProduto);

private:
    db::Connection& m_c;
    EstadoOrdem m_ordem;
};

// The consumed inputs without stock that the last close of this session found
// (QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE): whether there are any, and the statement the report
// lists them with.
bool VerificaInsumosSemEstoque(db::Connection& c);
QString sqlInsumosSemEstoque();

} // namespace qelta::scheduling
