#include "platform/server/StoredCode.h"

namespace qelta::server {

void registerLayoutCode(const Add& add) {
    // Records when a label layout was last printed (argument: the layout id). The row is written
    // only when the time (whole seconds) differs, and never waits: a row another session holds
    // (a layout being edited, a station recording the same use) is left as it is.
    add(QStringLiteral("QELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"),
        [](db::Connection& c, const QVariantList& args) {
            const QString livre = c.backend() == db::Backend::Postgres
                                      ? QStringLiteral(" AND ID_LAYOUT_EXP IN (SELECT L.ID_LAYOUT_EXP FROM "
                                                       "QELTA_VEN.LAYOUT_EXP L WHERE L.ID_LAYOUT_EXP = :id "
                                                       "FOR UPDATE SKIP LOCKED)")
                                      : QString();
            c.execute(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = qelta_sysdate() "
                                     "WHERE ID_LAYOUT_EXP = :id AND (DATA_UTILIZACAO IS NULL OR "
                                     "DATA_UTILIZACAO <> qelta_sysdate())") +
                          livre,
                      {{QStringLiteral("id"), args.value(0)}});
            return QVariant();
        });
}

} // namespace qelta::server
