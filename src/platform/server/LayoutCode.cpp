#include "platform/server/StoredCode.h"

namespace qelta::server {

void registerLayoutCode(const Add& add) {
    // Records when a label layout was last printed (argument: the layout id).
    add(QStringLiteral("QELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"),
        [](db::Connection& c, const QVariantList& args) {
            c.execute(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = qelta_sysdate() "
                                     "WHERE ID_LAYOUT_EXP = :id"),
                      {{QStringLiteral("id"), args.value(0)}});
            return QVariant();
        });
}

} // namespace qelta::server
