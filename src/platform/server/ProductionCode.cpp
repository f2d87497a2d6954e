#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"

namespace qelta::server {

namespace {

QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

// Orders of unlimited quantity carry this figure; they never count as allocated.
constexpr double kQuantidadeIlimitada = 999999999;

struct OpenInterval {
    bool exists = false;
    bool entrada = false; // input weighing running
    bool saida = false;   // output weighing running
};

OpenInterval openInterval(db::Connection& c, const QVariant& order) {
    const db::ResultSet rs =
        c.execute(QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP "
                                 "WHERE ID_TABELA_PCP = :op AND DATA_FIM IS NULL "
                                 "ORDER BY ID_HISTORICO_HORAS_TABELA_PCP DESC"),
                  {{QStringLiteral("op"), order}});
    OpenInterval open;
    if (rs.empty())
        return open;
    const QString code = rs.scalar().toString();
    open.exists = true;
    open.entrada = code == u'A' || code == u'E';
    open.saida = code == u'A' || code == u'S';
    return open;
}

bool hasHistory(db::Connection& c, const QVariant& order) {
    return c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP "
                                    "WHERE ID_TABELA_PCP = :op"),
                     {{QStringLiteral("op"), order}})
               .scalar()
               .toInt() > 0;
}

// Switches the input ('E') or output ('S') weighing of an order on or off. The open interval
// always says what is running: E input, S output, A both. A switch closes it (with the stop
// reason) and opens the next one; switching the last weighing off leaves the closed interval
// marked P (stopped). The order's ATIVA_ENTRADA and ATIVA_SAIDA follow.
QVariant ativaDesativa(db::Connection& c, const QVariantList& args) {
    const QVariant order = arg(args, 0);
    const QVariant reason = arg(args, 1);
    const QString kind = arg(args, 2).toString().trimmed().toUpper();
    if (kind != QLatin1String("E") && kind != QLatin1String("S"))
        throw db::DbError(QStringLiteral("Situação de pesagem inválida: \"%1\" (use E ou S)").arg(kind));
    if (c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                  {{QStringLiteral("op"), order}})
            .scalar()
            .toInt() == 0)
        throw db::DbError(QStringLiteral("Ordem de Produção %1 não existe!").arg(db::valueText(order)));

    const OpenInterval before = openInterval(c, order);
    bool entrada = before.entrada;
    bool saida = before.saida;
    if (kind == QLatin1String("E"))
        entrada = !entrada;
    else
        saida = !saida;
    const QString next = entrada && saida ? QStringLiteral("A")
                         : entrada        ? QStringLiteral("E")
                         : saida          ? QStringLiteral("S")
                                          : QString();

    if (before.exists)
        c.execute(
            QStringLiteral("UPDATE QELTA_PCP.HISTORICO_HORAS_TABELA_PCP "
                           "SET DATA_FIM = qelta_sysdate(), USUARIO_FIM = qelta_user(), MOTIVO = :motivo, "
                           "SITUACAO = CASE WHEN :parado = 1 THEN 'P' ELSE SITUACAO END "
                           "WHERE ID_TABELA_PCP = :op AND DATA_FIM IS NULL"),
            {{QStringLiteral("motivo"), reason},
             {QStringLiteral("parado"), next.isEmpty() ? 1 : 0},
             {QStringLiteral("op"), order}});
    if (!next.isEmpty()) {
        const QVariant id =
            c.execute(c.dialect().nextValueSql(),
                      {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_HISTORICO_HORAS_TABELA_PCP")}})
                .scalar();
        c.execute(QStringLiteral("INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP "
                                 "(ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, SITUACAO, DATA_INICIO, "
                                 "USUARIO_INICIO, MOTIVO) "
                                 "VALUES (:id, :op, :situacao, qelta_sysdate(), qelta_user(), :motivo)"),
                  {{QStringLiteral("id"), id},
                   {QStringLiteral("op"), order},
                   {QStringLiteral("situacao"), next},
                   {QStringLiteral("motivo"), before.exists ? QVariant() : reason}});
    }
    c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET ATIVA_ENTRADA = :entrada, ATIVA_SAIDA = :saida "
                             "WHERE ID_TABELA_PCP = :op"),
              {{QStringLiteral("entrada"), entrada ? 1 : 0},
               {QStringLiteral("saida"), saida ? 1 : 0},
               {QStringLiteral("op"), order}});
    return QVariant();
}

// "Iniciada" while an interval is open, "Finalizada" once every interval is closed,
// "Não Iniciada" for an order never switched on.
QVariant situacaoTabelaPcp(db::Connection& c, const QVariantList& args) {
    const QVariant order = arg(args, 0);
    if (openInterval(c, order).exists)
        return QStringLiteral("Iniciada");
    return hasHistory(c, order) ? QStringLiteral("Finalizada") : QStringLiteral("Não Iniciada");
}

// Code of the newest interval (A, E, S or P); null without history.
QVariant situacaoHistorico(db::Connection& c, const QVariantList& args) {
    const db::ResultSet rs = c.execute(
        QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = :op "
                       "ORDER BY ID_HISTORICO_HORAS_TABELA_PCP DESC"),
        {{QStringLiteral("op"), arg(args, 0)}});
    return rs.scalar();
}

// End of production: when the last interval closed; null while running or never started.
QVariant terminoProducao(db::Connection& c, const QVariantList& args) {
    const QVariant order = arg(args, 0);
    if (openInterval(c, order).exists)
        return QVariant();
    return c
        .execute(
            QStringLiteral(
                "SELECT MAX(DATA_FIM) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), order}})
        .scalar();
}

// Quantity of a product already programmed for a sales order: the planned quantity of the
// items of orders that are not cancelled, whose sales order (the order's, else the item's) is
// the given one; limited to orders of the company's lines when a company (non-zero) is given.
QVariant totalAlocado(db::Connection& c, const QVariantList& args) {
    const QVariant ov = arg(args, 0);
    const QVariant produto = arg(args, 1);
    const double empresa = arg(args, 2).toDouble();
    if (ov.isNull() || produto.isNull())
        return 0.0;
    QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(I.QUANTIDADE_PRODUZIR), 0) AS TOTAL_ALOCADO "
        "FROM QELTA_PCP.ITEM_TABELA_PCP I "
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
        "WHERE COALESCE(T.ID_ORDEM_VENDA, I.ID_ORDEM_VENDA) = :ov AND I.SEQUENCIAL_PRODUTO = :produto "
        "AND T.SITUACAO <> 'X' AND I.QUANTIDADE_PRODUZIR < :ilimitada");
    db::Params params{{QStringLiteral("ov"), ov},
                      {QStringLiteral("produto"), produto},
                      {QStringLiteral("ilimitada"), kQuantidadeIlimitada}};
    if (empresa != 0) {
        sql += QStringLiteral(" AND L.CODIGO_EMPRESA = :empresa");
        params.add(QStringLiteral("empresa"), empresa);
    }
    return c.execute(sql, params).scalar().toDouble();
}

QDateTime dateOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    if (const QDateTime db = db::fromDbText(text); db.isValid())
        return db;
    const QDate shown = QDate::fromString(text.left(10), QStringLiteral("dd/MM/yyyy"));
    return shown.isValid() ? db::naive(shown) : QDateTime();
}

// Traceability code: the SIF as four digits (the company's SIF when none is given), the
// slaughter date as DDMMYY, then the lot filled on the right with "Ø" to four characters
// ("ØØØØ" without a lot). Null without a slaughter date.
QVariant formataCodRastreabilidade(db::Connection& c, const QVariantList& args) {
    const QDateTime abate = dateOf(arg(args, 2));
    if (!abate.isValid())
        return QVariant();
    QString sif = db::valueText(arg(args, 1)).trimmed();
    if (sif.isEmpty())
        sif =
            db::valueText(
                c.execute(QStringLiteral("SELECT SIF FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :empresa"),
                          {{QStringLiteral("empresa"), arg(args, 0)}})
                    .scalar())
                .trimmed();
    const QString lote = db::valueText(arg(args, 3)).trimmed();
    return sif.rightJustified(4, u'0') + abate.toString(QStringLiteral("ddMMyy")) +
           lote.leftJustified(4, QChar(0x00D8));
}

// The other orders of the order's line that still weigh their output: not ended, not concluded
// or cancelled, with an open interval that includes output. "OP n" each, joined by ", "; empty
// when there are none.
QVariant opAbertas(db::Connection& c, const QVariantList& args) {
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP T WHERE T.ID_LINHA_PRODUCAO = :linha "
            "AND T.ID_TABELA_PCP <> :op AND T.DATA_ENCERRAMENTO IS NULL AND T.SITUACAO NOT IN ('C', 'X') "
            "AND EXISTS (SELECT 1 FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H WHERE H.ID_TABELA_PCP = "
            "T.ID_TABELA_PCP "
            "AND H.DATA_FIM IS NULL AND H.SITUACAO IN ('A', 'S')) ORDER BY T.ID_TABELA_PCP"),
        {{QStringLiteral("op"), arg(args, 0)}, {QStringLiteral("linha"), arg(args, 1)}});
    QStringList ops;
    for (const auto& row : rs.rows)
        ops << QStringLiteral("OP ") + db::valueText(row.value(0));
    return ops.join(QStringLiteral(", "));
}

// Raw material coming from a goods reception carries the reception's health certificate unless
// one was typed for it.
QVariant atualizarCertificadoRecepcao(db::Connection& c, const QVariantList& args) {
    c.execute(QStringLiteral(
                  "UPDATE QELTA_PCP.ORDEM_PRODUCAO SET NUMERO_CERTIFICADO = (SELECT R.CERTIFICADO_SANITARIO "
                  "FROM QELTA_VEN.RECEPCAO_PRODUTO R WHERE R.ID_RECEPCAO_PRODUTO = "
                  "QELTA_PCP.ORDEM_PRODUCAO.ID_RECEPCAO_PRODUTO) "
                  "WHERE ID_TABELA_PCP = :op AND ID_RECEPCAO_PRODUTO IS NOT NULL "
                  "AND (NUMERO_CERTIFICADO IS NULL OR TRIM(NUMERO_CERTIFICADO) = '')"),
              {{QStringLiteral("op"), arg(args, 0)}});
    return QVariant();
}

// An order whose production ends by itself once its items are done
// (FINALIZA_ORDEM_AUTOMATICO = 1) is ended when no item is left to produce: none other than
// concluded or cancelled. Any other order, or one already ended, is left as it is. Returns 1
// when the order was ended.
QVariant encerraOrdemProducao(db::Connection& c, const QVariantList& args) {
    const int n =
        c.execute(QStringLiteral(
                      "UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C', DATA_ENCERRAMENTO = qelta_sysdate() "
                      "WHERE ID_TABELA_PCP = :op AND FINALIZA_ORDEM_AUTOMATICO = 1 "
                      "AND DATA_ENCERRAMENTO IS NULL AND SITUACAO NOT IN ('C', 'X') "
                      "AND EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = :op) "
                      "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = :op "
                      "AND I.SITUACAO NOT IN ('C', 'X'))"),
                  {{QStringLiteral("op"), arg(args, 0)}})
            .rowsAffected;
    return n > 0 ? 1.0 : 0.0;
}

// 1 when the sales order's payment condition asks for an advance (a percentage of advance
// above 0 in its export payment form), so that a prepayment "before production" is checked
// when its items are planned; 0 otherwise, and for a sales order that does not exist.
QVariant validaPrePagtoFaturamento(db::Connection& c, const QVariantList& args) {
    const QVariant percentual =
        c.execute(QStringLiteral("SELECT F.PERCENTUAL_ADIANTAMENTO FROM QELTA_VEN.ORDEM_VENDA OV "
                                 "JOIN QELTA_VEN.FORMA_PAGAMENTO_EXPORTACAO F "
                                 "ON F.ID_FORMA_PAGAMENTO_EXPORTACAO = OV.ID_FORMA_PAGAMENTO_EXPORTACAO "
                                 "WHERE OV.ID_ORDEM_VENDA = :ov"),
                  {{QStringLiteral("ov"), arg(args, 0)}})
            .scalar();
    return percentual.isValid() && !percentual.isNull() && percentual.toDouble() > 0 ? 1 : 0;
}

} // namespace

void registerProductionCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ENCERRA_ORDEM_PRODUCAO"), encerraOrdemProducao);
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_CERTIFICADO_RECEPCAO"),
        atualizarCertificadoRecepcao);
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.OP_ABERTAS"), opAbertas);
    add(QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.ATIVA_DESATIVA"), ativaDesativa);
    add(QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"), situacaoTabelaPcp);
    add(QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO"), situacaoHistorico);
    add(QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.TERMINO_PRODUCAO"), terminoProducao);
    add(QStringLiteral("QELTA_VEN.PKG_ORDEM_VENDA.TOTAL_ALOCADO"), totalAlocado);
    add(QStringLiteral("QELTA_VEN.PKG_ORDEM_VENDA.VALIDA_PRE_PAGTO_FATURAMENTO"), validaPrePagtoFaturamento);
    add(QStringLiteral("QELTA_PCP.PKG_PARAMETROS.FORMATA_COD_RASTREABILIDADE"), formataCodRastreabilidade);
}

} // namespace qelta::server
