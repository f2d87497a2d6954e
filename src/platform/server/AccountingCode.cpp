#include "platform/server/StoredCode.h"

namespace qelta::server {

void registerAccountingCode(const Add& add) {
    // Moves the inconsistencies of the failed operation into the table the error dialog lists.
    add(QStringLiteral("QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
        [](db::Connection& c, const QVariantList&) {
            c.execute(QStringLiteral(
                "INSERT INTO QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                "SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO "
                "FROM QELTA_FIS.INCONSISTENCIA_PENDENTE"));
            c.execute(QStringLiteral("DELETE FROM QELTA_FIS.INCONSISTENCIA_PENDENTE"));
            return QVariant();
        });
    add(QStringLiteral("QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
        [](db::Connection& c, const QVariantList&) {
            c.execute(QStringLiteral("DELETE FROM QELTA_FIS.INCONSISTENCIA_PENDENTE"));
            return QVariant();
        });
}

} // namespace qelta::server
