#include "platform/db/Values.h"
#include "platform/server/StoredCode.h"

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

// visualizaOpTurno(order, line, kind): 1 when the order of the line is shown in the current
// shift, null otherwise. The plant's shift hours are not part of the reference schema, so every
// order of the line is shown; an order of another line is not.
QVariant visualizaOpTurno(db::Connection& c, const QVariantList& args) {
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.TABELA_PCP T WHERE T.ID_TABELA_PCP = :ordem AND "
                                 "T.ID_LINHA_PRODUCAO = :linha"),
                  {{QStringLiteral("ordem"), arg(args, 0)}, {QStringLiteral("linha"), arg(args, 1)}});
    if (r.empty())
        return {};
    return 1.0;
}

} // namespace

void registerStationCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO"), visualizaOpTurno);
}

} // namespace qelta::server
