// Closing and reopening production orders (QELTA_PCP.PKG_TABELA_PCP.FECHAR_ORDEM_PRODUCAO and
// REABRIR_ORDEM_PRODUCAO).
#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

// The closing a call names (0 or null: the order itself), after checking it belongs to the order.
QVariant encerramento(db::Connection& c, const QVariant& ordem, const QVariant& id) {
    if (id.isNull() || id.toDouble() == 0)
        return {};
    if (c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                                 "WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc AND ID_TABELA_PCP = :op"),
                  {{QStringLiteral("enc"), id}, {QStringLiteral("op"), ordem}})
            .scalar()
            .toInt() == 0)
        throw db::UserError(QStringLiteral("O encerramento %1 não pertence à Ordem de Produção %2.")
                                .arg(db::valueText(id), db::valueText(ordem)));
    return id;
}

// Closes the order (or one of its partial closings; a finished one closes the order too) by the
// session's user, and leaves in the session's list the consumed inputs the warehouses do not hold.
QVariant fechar(db::Connection& c, const QVariantList& args) {
    const QVariant ordem = arg(args, 0);
    const QVariant enc = encerramento(c, ordem, arg(args, 1));
    const db::Params p{{QStringLiteral("op"), ordem}, {QStringLiteral("enc"), enc}};
    bool fechaOrdem = enc.isNull();
    if (!enc.isNull()) {
        c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FECHAMENTO = qelta_sysdate(), "
                                 "USUARIO_FECHAMENTO = qelta_user() WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                  {{QStringLiteral("enc"), enc}});
        fechaOrdem = c.execute(QStringLiteral("SELECT TIPO_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                                              "WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                               {{QStringLiteral("enc"), enc}})
                         .scalar()
                         .toString() == QLatin1String("F");
    }
    if (fechaOrdem)
        c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = qelta_sysdate(), "
                                 "USUARIO_FECHAMENTO = qelta_user() WHERE ID_TABELA_PCP = :op"),
                  p);
    call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.VERIFICA_ESTOQUE_INSUMOS"),
         {ordem, enc.isNull() ? QVariant(0.0) : enc});
    return {};
}

// Reopens the order (or the partial closing named, and the order with it).
QVariant reabrir(db::Connection& c, const QVariantList& args) {
    const QVariant ordem = arg(args, 0);
    const QVariant enc = encerramento(c, ordem, arg(args, 1));
    if (!enc.isNull())
        c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FECHAMENTO = NULL, "
                                 "USUARIO_FECHAMENTO = NULL WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                  {{QStringLiteral("enc"), enc}});
    c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = NULL, USUARIO_FECHAMENTO = NULL "
                             "WHERE ID_TABELA_PCP = :op"),
              {{QStringLiteral("op"), ordem}});
    return {};
}

} // namespace

void registerOrderClosingCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.FECHAR_ORDEM_PRODUCAO"), fechar);
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.REABRIR_ORDEM_PRODUCAO"), reabrir);
}

} // namespace qelta::server
