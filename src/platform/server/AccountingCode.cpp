#include "platform/server/StoredCode.h"

namespace qelta::server {

void registerAccountingCode(const Add& add) {
    // Moves the inconsistencies of the session's failed operation into the table the error
    // dialog lists; each session sees and empties only its own.
    add(QStringLiteral("QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
        [](db::Connection& c, const QVariantList&) {
            c.execute(QStringLiteral(
                "INSERT INTO QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                "SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO "
                "FROM QELTA_FIS.INCONSISTENCIA_PENDENTE WHERE ID_SESSAO = qelta_session_id()"));
            c.execute(QStringLiteral("DELETE FROM QELTA_FIS.INCONSISTENCIA_PENDENTE WHERE ID_SESSAO = qelta_session_id()"));
            return QVariant();
        });
    add(QStringLiteral("QELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
        [](db::Connection& c, const QVariantList&) {
            c.execute(QStringLiteral("DELETE FROM QELTA_FIS.INCONSISTENCIA_PENDENTE WHERE ID_SESSAO = qelta_session_id()"));
            return QVariant();
        });
}

} // namespace qelta::server
