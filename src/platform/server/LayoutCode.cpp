#include "platform/server/StoredCode.h"

namespace qelta::server {

void registerLayoutCode(const Add& add) {
    // Records when a label layout was last printed (argument: the layout id). The row is written
    // only when the time (whole seconds) differs: stations printing the same layout at once then
    // do not queue behind each other's row lock until their boxes commit.
    add(QStringLiteral("QELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"),
        [](db::Connection& c, const QVariantList& args) {
            c.execute(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = qelta_sysdate() "
                                     "WHERE ID_LAYOUT_EXP = :id AND (DATA_UTILIZACAO IS NULL OR "
                                     "DATA_UTILIZACAO <> qelta_sysdate())"),
                      {{QStringLiteral("id"), args.value(0)}});
            return QVariant();
        });
}

} // namespace qelta::server
