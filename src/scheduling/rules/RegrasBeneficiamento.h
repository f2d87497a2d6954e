#pragma once

#include "platform/db/Connection.h"
#include "scheduling/rules/Interacao.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

namespace qelta::db {
class DataSet;
struct UpdateSql;
} // namespace qelta::db

namespace qelta::scheduling {

// The fiscal documents of an external-processing order: the third party it sends material to,
// the outgoing invoices that ship it (QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO) and the incoming
// invoices that bring the processed goods back (QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO), with the
// consumption type of each returned invoice item. Shipping and return rows are the current records
// of data sets over the lists below; refusals are `RecusaRegra`.
class RegrasBeneficiamento {
public:
    RegrasBeneficiamento(db::Connection& c, QVariant idOrdem) : m_c(c), m_ordem(std::move(idOrdem)) {}

    // Entities registered as client or supplier: "Código", "Nome".
    static QString sqlPesquisaTerceiro();
    // The third party typed by its entity code: {ID_ENTIDADE, NOME_FANTASIA}; refuses a code that
    // is no client's or supplier's entity.
    std::pair<QVariant, QString> terceiro(const QVariant& codigo) const;
    // While the order has shipments its third party is fixed.
    bool possuiRemessas() const;

    // The lists of the tab, by :ID_TABELA_PCP. The invoice lists carry the invoice's details, the
    // document model (the electronic invoice's, else its category's), the situation text and the
    // emission mode.
    QStringList sqlRemessas() const;
    static QStringList sqlItensRemessa();
    QStringList sqlRetornos() const;
    static QStringList sqlItensRetorno();
    static db::UpdateSql gravacaoRemessa(db::Connection& c);
    static db::UpdateSql gravacaoRetorno(db::Connection& c);
    // Only the consumption type of a returned item is written.
    static db::UpdateSql gravacaoItemRetorno();

    // A new shipping row; refuses without a third party.
    void novaRemessa(db::DataSet& remessa, const QVariant& terceiro, const QString& usuario,
                     const QDate& hoje) const;
    // A new return row; refuses while the order has no shipment.
    void novoRetorno(db::DataSet& retorno, const QString& usuario, const QDate& hoje) const;
    void verificaRemessas() const;

    // Searches for a row's invoice ("Nota Saída"/"Nota Entrada", "Data Emissão", "Razão Social",
    // "Código"), bound by their parameters: authorised outgoing invoices of the third party's
    // client in categories of external processing; closed incoming invoices of the shipping
    // client's entity that no return has taken yet.
    static QString sqlPesquisaNotaSaida();
    db::Params parametrosNotaSaida(const QVariant& terceiro) const;
    static QString sqlPesquisaNotaEntrada();
    db::Params parametrosNotaEntrada(const QVariant& entidadeCliente) const;
    // Copies the chosen invoice and its details into the row.
    void copiaNotaSaida(db::DataSet& remessa, const QVariant& sequencial) const;
    void copiaNotaEntrada(db::DataSet& retorno, const QVariant& sequencial) const;

    // The checks before a row is saved.
    void validaRemessa(db::DataSet& remessa) const;
    static void validaRetorno(db::DataSet& retorno);

    // Returned items without a consumption type take raw material ('MP'); returns how many.
    int completaTiposRetorno() const;
    // Before the order's production is ended every returned item has its consumption type.
    void verificaTiposRetorno() const;

private:
    QVariant empresa() const;
    QString sqlFormaEmissao(const QString& coluna) const;
    db::Connection& m_c;
    QVariant m_ordem;
};

} // namespace qelta::scheduling
