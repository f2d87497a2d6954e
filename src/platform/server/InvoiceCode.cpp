/*
 * Answers a stored-function call by name from a fixed in-memory table, without touching the
 * database connection; registerInvoiceCode has to run with the caller's Add before the name can be
 * resolved to this code.
 */
#include "platform/db/Values.h"
#include "platform/server/StoredCode.h"

namespace qelta::server {

namespace {

// DESCRICAO_FORMA_EMISSAO(mode): the text of an electronic invoice's emission mode; null for a
// mode that is not one of the known codes.
QVariant descricaoFormaEmissao(db::Connection&, const QVariantList& args) {
    // The keys skip 8, so "8" falls through the loop to the null result just as an unlisted code
    // does.
    static const std::pair<const char*, const char*> kFormas[] = {
        {"1", "Normal - Emissão normal"},
        {"2", "Contingência FS - Emissão em contingência com impressão do DANFE em formulário de segurança"},
        {"3", "Contingência SCAN - Emissão em contingência no Sistema de Contingência do Ambiente Nacional"},
        {"4", "Contingência DPEC - Emissão em contingência com envio da Declaração Prévia de Emissão em "
              "Contingência"},
        {"5", "Contingência FS-DA - Emissão em contingência com impressão do DANFE em formulário de "
              "segurança para impressão de documento auxiliar"},
        {"6", "Contingência SVC-AN - Emissão em contingência na SEFAZ Virtual do Ambiente Nacional"},
        {"7", "Contingência SVC-RS - Emissão em contingência na SEFAZ Virtual do Rio Grande do Sul"},
        {"9", "Contingência off-line - Emissão em contingência off-line da NFC-e"},
    };
    // Indexing args[0] on an empty list is out of bounds, so a call without arguments returns null
    // here.
    if (args.isEmpty())
        return {};
    // The comparison is on whole text after trimming: " 6 " finds the SVC-AN entry, while "06"
    // finds none.
    const QString codigo = db::valueText(db::normalized(args[0])).trimmed();
    for (const auto& [c, texto] : kFormas)
        if (codigo == QLatin1String(c))
            return QString::fromUtf8(texto);
    return {};
}

} // namespace

void registerInvoiceCode(const Add& add) {
    add(QStringLiteral("QELTA_NFE.PKG_NFE.DESCRICAO_FORMA_EMISSAO"), descricaoFormaEmissao);
}

} // namespace qelta::server
