/*
 * Turns a company's default export layout into the text lines of a product label and sends them to
 * a printer port. The layout's own query runs with the product code, its fields are added to one
 * formatting select, and the formatted rows are assembled into lines. Having no default layout
 * gives an empty result, while a layout that cannot serve this label raises RecusaRegra. Printing
 * builds the lines first, so a refusal reaches the caller before the port is used.
 */
#include "scheduling/rules/EtiquetaIdentificacao.h"

#include "labels/FieldFormatting.h"
#include "labels/LabelMessages.h"
#include "labels/LayoutStore.h"
#include "labels/PrinterPort.h"
#include "platform/db/DbError.h"
#include "platform/settings/Settings.h"
#include "scheduling/rules/Apoio.h"

#include <QRegularExpression>

namespace qelta::scheduling {

namespace {

using apoio::u8;
using apoio::vazio;

QString idTexto(const QVariant& id) {
    return db::valueText(id);
}

} // namespace

QStringList EtiquetaIdentificacao::linhas(const QString& codigoProduto) const {
    // The LEFT JOIN keeps the parameter row when no layout matches its id, so a default that was
    // never set can be told from one that is not active.
    const db::ResultSet padrao = m_c.execute(
        QStringLiteral("SELECT P.ID_LAYOUT_EXP, L.ATIVO FROM QELTA_PCP.PARAMETROS P LEFT JOIN QELTA_VEN.LAYOUT_EXP L "
                       "ON L.ID_LAYOUT_EXP = P.ID_LAYOUT_EXP WHERE P.CODIGO_EMPRESA = :empresa"),
        {{QStringLiteral("empresa"), m_empresa}});
    if (padrao.empty() || vazio(padrao.rows[0].value(0)))
        return {};
    const QVariant id = padrao.rows[0].value(0);
    if (apoio::numero(padrao.rows[0].value(1)) != 1)
        throw RecusaRegra(u8("O Layout (") + idTexto(id) + u8(") encontra-se inativo! Por favor, verifique! "),
                          TipoMensagem::Erro);
    const std::optional<labels::LayoutExp> layout = labels::loadLayout(m_c, id.toDouble());
    if (!layout || !layout->ativo)
        return {};
    // The query must take the product's code; any other parameter or a failing query is a layout
    // not meant for this label.
    const QString semParametros = u8("O Layout informado não possui os parametros necessários para este processo. "
                                     "Por favor verifique.");
    // The word boundary stops a longer name such as :codigo_produto2 from passing as the product's
    // parameter; case is ignored.
    static const QRegularExpression parametro(QStringLiteral(":codigo_produto\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!layout->sql.contains(parametro))
        throw RecusaRegra(semParametros, TipoMensagem::Erro);
    db::ResultSet dados;
    try {
        dados = m_c.execute(layout->sql, {{QStringLiteral("codigo_produto"), codigoProduto}});
    } catch (const db::DbError&) {
        throw RecusaRegra(semParametros, TipoMensagem::Erro);
    }
    QStringList saida;
    try {
        labels::FormattingSelect select;
        // The fields are matched against the columns the query returned, so the query has to run
        // before this loop.
        for (const labels::LayoutField& campo : labels::loadLayoutFields(m_c, layout->idLayoutExp))
            labels::GeraSQLFormatado(select, campo, dados.columns, labels::FieldRule::ProductLabel);
        saida = labels::assembleLines(select.apply(dados));
    } catch (const std::exception&) {
        throw RecusaRegra(u8("Erro ao formatar campo do arquivo! Verifique Lay-Out de Exportação : ") +
                              layout->descricao + u8("'!'"),
                          TipoMensagem::Erro);
    }
    return saida;
}

bool EtiquetaIdentificacao::imprime(const QString& codigoProduto, const QString& porta) const {
    const QStringList texto = linhas(codigoProduto);
    // Nothing is sent for an empty label, and false lets the caller tell that from a printed one.
    if (texto.isEmpty())
        return false;
    labels::EnviaLinhasPorta(texto, porta);
    return true;
}

QString EtiquetaIdentificacao::porta() {
    return settings::value(QStringLiteral("printer/identification_port"), QStringLiteral("LPT1"));
}

} // namespace qelta::scheduling
