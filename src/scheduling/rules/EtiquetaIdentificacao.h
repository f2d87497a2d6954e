#pragma once

#include "platform/db/Connection.h"
#include "scheduling/rules/Interacao.h"

#include <QStringList>
#include <QVariant>

namespace qelta::scheduling {

// The identification label of a product, printed from the order's item list: the company's
// default record layout (QELTA_PCP.PARAMETROS.ID_LAYOUT_EXP) whose data query takes the product's
// code as :codigo_produto, one line per register of each row the query gives.
class EtiquetaIdentificacao {
public:
    EtiquetaIdentificacao(db::Connection& c, QVariant codigoEmpresa) : m_c(c), m_empresa(std::move(codigoEmpresa)) {}

    // The lines of the product's label: empty when the query finds nothing for it or the company
    // has no active default layout. Refusals (`RecusaRegra`, error box): an inactive layout, a
    // data query that does not take the product's code or fails, a field that cannot be formatted.
    QStringList linhas(const QString& codigoProduto) const;
    // Sends the product's label to the printer port as one job; false when there was nothing to
    // print. A port that fails raises db::UserError with its message.
    bool imprime(const QString& codigoProduto, const QString& porta) const;
    // The workstation's label printer for identification labels (setting
    // "printer/identification_port").
    static QString porta();

private:
    db::Connection& m_c;
    QVariant m_empresa;
};

} // namespace qelta::scheduling
