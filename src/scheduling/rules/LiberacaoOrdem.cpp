/*
 * Guards and records the release of one production order. Each check queries the database, returns
 * silently when its rule holds and otherwise throws RecusaItem through recusa(). grava() repeats
 * none of the checks, so the caller has to run them, and the permission test, before it. The write
 * then follows a fixed path: the order's row, a history row under a fresh key and, on release, the
 * reception certificate procedure.
 */
#include "scheduling/rules/LiberacaoOrdem.h"

#include "platform/db/Values.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/RegrasItem.h"

namespace qelta::scheduling {

namespace {

const QString kCertificado = QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_CERTIFICADO_RECEPCAO");

[[noreturn]] void recusa(const QString& message) {
    throw RecusaItem(message);
}

} // namespace

// Runs a COUNT query about this order. The SQL may bind :op and no other name, because that is the
// one value supplied here.
int LiberacaoOrdem::contagem(const QString& sql) {
    return m_c.execute(sql, {{QStringLiteral("op"), m_id}}).scalar().toInt();
}

void LiberacaoOrdem::verificaAntesDaConfirmacao(bool obrigaOrdemRecebimento) {
    RegrasItem::verificaDestinoOrdemVenda(m_c, m_id);
    // The flag governs this check alone. One raw material row with a reception is enough: with one
    // of three rows filled the count is 1 and the order passes, while an order without raw
    // material rows counts 0 and is refused.
    if (obrigaOrdemRecebimento &&
        contagem(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                                "AND ID_RECEPCAO_PRODUTO IS NOT NULL")) == 0)
        recusa(QStringLiteral(
            "Operação não Permitida! É Necessário informar o campo Ordem de Recebimento para a "
            "Matéria-Prima!"));
}

// The slaughter date is asked for only when some item's destination has DATA_ABATE = 1. Then a
// single raw material row without the date refuses the order, but an order with no raw material
// rows passes this check.
void LiberacaoOrdem::verificaLiberacao() {
    // An item without a sales order of its own produces for the order's.
    if (contagem(
            QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                           "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
                           "JOIN QELTA_VEN.ORDEM_VENDA OV "
                           "ON OV.ID_ORDEM_VENDA = COALESCE(I.ID_ORDEM_VENDA, T.ID_ORDEM_VENDA) "
                           "JOIN QELTA_PEC.DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
                           "WHERE I.ID_TABELA_PCP = :op AND DA.DATA_ABATE = 1")) > 0 &&
        contagem(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                                "AND DATA_ABATE IS NULL")) > 0)
        recusa(QStringLiteral(
            "Operação não realizada! Data Abate não foi informada na Matéria Prima. Por favor Verifique!"));
    // An item fails only when both it and the order lack a sales order, so one on the order covers
    // all its items. Sorting by item id makes the product named in the refusal the first failing
    // one.
    const db::ResultSet exportacao = m_c.execute(
        QStringLiteral(
            "SELECT P.CODIGO_PRODUTO FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
            "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
            "WHERE I.ID_TABELA_PCP = :op AND L.PRODUTO_EXPORTACAO = 1 "
            "AND I.ID_ORDEM_VENDA IS NULL AND T.ID_ORDEM_VENDA IS NULL ORDER BY I.ID_ITEM_TABELA_PCP"),
        {{QStringLiteral("op"), m_id}});
    if (!exportacao.empty())
        recusa(
            QStringLiteral("O Produto ") +
            db::valueText(exportacao.value(0, QStringLiteral("CODIGO_PRODUTO"))) +
            QStringLiteral(" pertence a uma linha de exportação, sendo obrigatório informar a Ordem de Venda "
                           "para produção!"));
}

void LiberacaoOrdem::verificaDesfazer() {
    const db::ResultSet ordem = m_c.execute(
        QStringLiteral(
            "SELECT SITUACAO, DATA_FECHAMENTO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), m_id}});
    // An order that is not found is not refused here.
    if (ordem.empty())
        return;
    // The closing date is tested first, so an order that is both closed and in state 'C' is
    // reported as "Fechada". An empty word means the undo may go on.
    const QString palavra = !ordem.value(0, QStringLiteral("DATA_FECHAMENTO")).isNull()
                                ? QStringLiteral("Fechada")
                            : ordem.value(0, QStringLiteral("SITUACAO")).toString() == QLatin1String("C")
                                ? QStringLiteral("Encerrada")
                                : QString();
    if (!palavra.isEmpty())
        recusa(QStringLiteral("Atenção! Operação não permitida a Ordem de Produção está ") + palavra);
}

// Names are compared trimmed and in upper case on both sides, so " op1 " matches a stored "Op1".
// Several matching rows are fine; zero refuses.
void LiberacaoOrdem::verificaPermissao(db::Connection& c, const QString& usuario, bool liberar) {
    const int linhas =
        c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO "
                                 "WHERE UPPER(TRIM(USUARIO)) = :u AND TIPO_PERMISSAO IN (:tipo, 'A')"),
                  {{QStringLiteral("u"), usuario.trimmed().toUpper()},
                   {QStringLiteral("tipo"), liberar ? QStringLiteral("L") : QStringLiteral("D")}})
            .scalar()
            .toInt();
    if (linhas == 0)
        recusa(liberar ? QStringLiteral("Usuário sem permissão para realizar a Liberação da Programação!")
                       : QStringLiteral("Usuário sem permissão para Desabilitar a Programação!"));
}

// The order's row keeps just the current state, so undoing sets its date and user to null.
void LiberacaoOrdem::grava(bool liberar, const QDateTime& quando, const QString& usuario,
                           const QString& estacao) {
    const int liberado = liberar ? 1 : 0;
    m_c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = :l, DATA_LIBERADO = :d, "
                               "USUARIO_LIBERADO = :u WHERE ID_TABELA_PCP = :id"),
                {{QStringLiteral("l"), liberado},
                 {QStringLiteral("d"), liberar ? QVariant(quando) : QVariant()},
                 {QStringLiteral("u"), liberar ? QVariant(usuario) : QVariant()},
                 {QStringLiteral("id"), m_id}});
    const QVariant chave =
        m_c.execute(m_c.dialect().nextValueSql(),
                    {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_TABELA_PCP_LIBERACAO")}})
            .scalar();
    // The history row takes the moment and user in both directions, which keeps a record of who
    // undid a release after the order's own columns are cleared.
    m_c.execute(QStringLiteral(
                    "INSERT INTO QELTA_PCP.TABELA_PCP_LIBERACAO (ID_TABELA_PCP_LIBERACAO, ID_TABELA_PCP, "
                    "DATA, USUARIO, ESTACAO_TRABALHO, LIBERADO) VALUES (:chave, :id, :d, :u, :estacao, :l)"),
                {{QStringLiteral("chave"), chave},
                 {QStringLiteral("id"), m_id},
                 {QStringLiteral("d"), quando},
                 {QStringLiteral("u"), usuario},
                 {QStringLiteral("estacao"), estacao},
                 {QStringLiteral("l"), liberado}});
    if (liberar && server::exists(kCertificado))
        server::call(m_c, kCertificado, {m_id});
}

} // namespace qelta::scheduling
