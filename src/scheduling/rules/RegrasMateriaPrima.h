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

// A raw-material rule that refuses: the message, its kind and box title, and the raw-material
// column whose field takes the focus.
class RecusaMateria : public RecusaRegra {
public:
    explicit RecusaMateria(const QString& message, TipoMensagem tipo = TipoMensagem::Aviso,
                           QString titulo = {}, QString field = {})
        : RecusaRegra(message, tipo, std::move(titulo)), field(std::move(field)) {}
    QString field;
};

// How the raw material being saved is typed.
struct EdicaoMateria {
    bool inserindo = false;
    bool sobra = false;            // the "Sobras" tab's leftovers
    QString valorizacaoCusto;      // the origin's cost method in words
    double produzidoItemAtual = 0; // produced quantity of the editor's current item
};

// A production lot of the order's company.
struct LoteProducao {
    QVariant id;
    QVariant descricao;
    QString operacao;
    bool achado() const { return id.isValid() && !id.isNull(); }
};

// A goods reception as the raw-material dialog shows it.
struct RecepcaoMateria {
    bool achada = false;
    QVariant fornecedor;
    QVariant pecuarista;     // code - name
    QVariant pecuaristaGrid; // name
    QString tipoCertificado;
    QVariant certificado;
    QString tipoRastreabilidade;
    QVariant sifFornecedor;
    QString orgaoSanitario; // empty: the supplier has none
    bool possuiRastreados = false;
};

// The rules of an order's raw material, whichever screen posts it: defaults of a new row, the
// checks before it is saved or deleted, the stamping of the items, its child tables (slaughter
// lots, terminals, permitted origins), the manual weighings, the cutting mix and the update
// from the technical sheets. The raw material is the current record of a data set over
// QELTA_PCP.ORDEM_PRODUCAO; everything else is read and written on the session given.
class RegrasMateriaPrima {
public:
    RegrasMateriaPrima(db::Connection& c, EstadoOrdem ordem) : m_c(c), m_ordem(std::move(ordem)) {}
    const EstadoOrdem& ordem() const { return m_ordem; }

    void valoresNovaMateria(db::DataSet& mp, bool sobra, const QVariant& sifItemAtual);
    // The checks before a save, in order; the last step stamps the slaughter date, SIF and
    // traceability code on the order's items (true when it did).
    bool valida(db::DataSet& mp, const EdicaoMateria& edicao);
    // Before "Exclui Matéria-Prima": what refuses the deletion of the raw material.
    void validaExclusao(const QVariant& idOrdemProducao);
    // The permitted-origin links go with their raw material (in the caller's transaction).
    void excluiDependentes(const QVariant& idOrdemProducao);
    // Before a new raw material on a reclassification order.
    void validaInclusao();

    // What the traced reception item still has to produce, in kg (received - produced).
    double saldoRastreado(const QVariant& idRecepcaoItemRastreado);
    // The lot of the order's company with that number and the order's operation.
    LoteProducao loteProducao(const QVariant& numero, bool sobra);
    RecepcaoMateria recepcao(const QVariant& idRecepcao);
    // " Fornecedor: code-name" + "Procedência: SIGLA" of the slaughter lot, empty when none.
    QString descricaoLoteAbate(const QVariant& numero, const QVariant& dataAbate,
                               const QVariant& idLinhaAbate);
    // A product the raw-material dialog offers (its search and its check): {sequencial, description}.
    std::pair<QVariant, QVariant> produtoOferecido(const QString& codigo);
    // The traced item of the reception for that id and product code, as a row (empty: none).
    db::ResultSet itemRastreado(const QVariant& idItem, const QVariant& idRecepcao,
                                const QString& codigoProduto);

    // Child tables, each statement committed by itself.
    void incluiLotesAbate(const QVariant& idOrdemProducao, const QVariant& idLinhaAbate,
                          const QVector<QVariant>& lotes);
    void excluiLoteAbate(const QVariant& idOrdemProducaoLote);
    void incluiTerminais(const QVariant& idOrdemProducao, const QVector<QVariant>& terminais);
    void excluiTerminal(const QVariant& idOrdemProducaoTerminal);
    // Links or unlinks a permitted origin (a slaughter destination).
    void marcaProcedencia(const QVariant& idOrdemProducao, const QVariant& idDestino, bool marcado);
    enum class Selecao { Todos, Nenhum, Inverte };
    void selecionaProcedencias(const QVariant& idOrdemProducao, Selecao selecao);

    // Manual weighings.
    int proximoNumeroPesagem(const QVariant& idOrdemProducao);
    void valoresNovaPesagem(db::DataSet& pesagem);
    // Checks the weighing and ties it to the order's raw material of its product.
    void validaPesagem(db::DataSet& pesagem, bool inserindo);
    // The manual raw-material dialog's product check: a product code that is raw material of
    // the order (its row id), or null.
    QVariant materiaDoProduto(const QString& codigoProduto);
    // The manual dialog's lot check (message on refusal) and the lot's description.
    QVariant descricaoLotePesagem(const QVariant& numero);
    void validaAcessoAoEncerramento();

    // The update from the technical sheets: refusals, then the server's recomputation; returns
    // the new total quantity of the raw material.
    double atualizaDaFichaTecnica();

    // The cutting-mix dialog's write: each mix with its programmed quantity, in one pass, each
    // row committed by itself with the server's refresh of the mix products.
    struct Mix {
        QVariant idMix;
        double programado = 0;
    };
    void gravaMix(const QVariant& idParametroLote, const QVariant& idProcedencia, const QVariant& dataAbate,
                  const QVector<Mix>& mixes);
    void excluiMix(const QVariant& idItemTabelaPcpMix);

    bool ativaNoControleProducao();

    // The slaughter schedule of a day and company for a family: one row per slaughter lot, in
    // slaughter order, with the columns of "Esc&ala Abate".
    struct LinhaEscala {
        QVariant sequencia, lote, curral, ordemCompra, pecuarista, observacao, especie, quantidade, rastreado,
            destino, previsaoInicio;
    };
    static QVector<LinhaEscala> escalaAbate(db::Connection& c, const QVariant& data, const QVariant& empresa,
                                            const QVariant& idFamilia);

    // The raw-material list of an order (:ID_TABELA_PCP, :SOBRA) with its computed columns.
    static QStringList sqlLista();
    static db::UpdateSql gravacao(db::Connection& c);
    static db::UpdateSql gravacaoPesagem();
    // The cost method in words.
    static QString valorizacaoCusto(const QString& metodo);

private:
    db::Connection& m_c;
    EstadoOrdem m_ordem;
};

} // namespace qelta::scheduling
