#include "platform/server/StoredCode.h"

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? args[i] : QVariant();
}

} // namespace

void registerScaleCode(const Add& add) {
    // The serial port the scale was found on becomes the scale item's port.
    add(QStringLiteral("QELTA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA"),
        [](db::Connection& c, const QVariantList& args) {
            c.execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_BALANCA_ITEM SET PORTA = :p_porta "
                                     "WHERE ID_PARAMETRO_BALANCA_ITEM = :p_id_parametro_balanca_item"),
                      {{QStringLiteral("p_porta"), arg(args, 1)},
                       {QStringLiteral("p_id_parametro_balanca_item"), arg(args, 0)}});
            return QVariant();
        });
}

} // namespace qelta::server
