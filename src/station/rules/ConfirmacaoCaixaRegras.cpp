/*
 * Works out the facts that a box's confirmation needs from the database and from parameter rows,
 * and closes the order item once enough has been produced. The functions are free and keep nothing
 * between calls, so the session and the Registro rows passed in carry all the input. Where a query
 * may return several rows, the first one wins and its ORDER BY decides which that is. Refusals
 * come back as text, as a false result or as db::UserError. The item closing is the one function
 * here that opens and commits a transaction of its own.
 */
#include "station/rules/ApoioEstacao.h"
#include "station/rules/ConfirmacaoCaixa.h"

#include "labels/GeraEtiqueta.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"
#include "platform/server/ServerCode.h"
#include "platform/text/Format.h"

#include <cmath>

namespace qelta::station {

namespace {
// Turns a result without rows into an empty Registro. Callers read fields from it directly and
// test vazio() where a missing row must be told apart from a row of zeros.
Registro primeiro(const db::ResultSet& r) {
    return r.empty() ? Registro() : Registro(r, 0);
}
} // namespace

QString formataNumeroCaixa(const QString& formato, double sequencia, bool imprimeEmpresa,
                           const QString& codigoFabrica) {
    return labels::formataNumeroCaixa(formato.isEmpty() ? QStringLiteral("000000000") : formato, sequencia,
                                      imprimeEmpresa, codigoFabrica);
}

QString proximoNumeroCaixa(db::Connection& c, const Registro& numeracao, const QString& codigoFabrica) {
    const QString sequencia = QStringLiteral("QELTA_PCP.SQ_NUMERO_CAIXA");
    QVariant seq;
    try {
        // The number is drawn before the factory code is checked. PostgreSQL does not give a drawn
        // sequence value back on rollback, so a refusal further down leaves a gap in the box
        // numbers.
        seq = c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), sequencia}}).scalar();
    } catch (const db::DbError& e) {
        // 42P01 is PostgreSQL's state for an undefined relation, which covers sequences.
        // Swallowing it leaves seq invalid, and the check after the block turns that into the
        // operator's message.
        if (e.code() != QLatin1String("42P01")) // anything but a missing sequence is the session's
            throw;
    }
    if (!db::normalized(seq).isValid())
        throw db::UserError(u8("Sequence %1 não existe!").arg(sequencia));
    const QString numero =
        formataNumeroCaixa(numeracao.texto(QStringLiteral("FORMATO_NUMERO_CAIXA")), seq.toDouble(),
                           numeracao.flag(QStringLiteral("IMPRIME_EMPRESA")), codigoFabrica);
    // An empty text is how the formatter reports a factory code it cannot print, so it is raised
    // here instead of reaching a label.
    if (numero.isEmpty())
        throw db::UserError(mensagemCodigoFabricaNaoNumerico(codigoFabrica));
    return numero;
}

QString mensagemCodigoFabricaNaoNumerico(const QString& codigoFabrica) {
    return u8("O Código de Fábrica (%1) da Linha de Produção não é numérico! Verifique o Cadastro de "
              "Linhas de Produção.")
        .arg(codigoFabrica.trimmed());
}

DataImpressao verificaDataImpressao(const QVariant& diasLimite, const QDate& hoje, const QDate& data) {
    DataImpressao r;
    // int() drops the fraction, so a limit of 0.9 counts as no limit.
    const int dias = int(db::normalized(diasLimite).toDouble());
    if (dias == 0) {
        r.situacao = DataImpressao::SemLimite;
        r.mensagem = u8("É necessário parametrizar \"Dias Limite de Produção\" no cadastro de parâmetro de "
                        "produção, aba Pesagem Desossa");
        return r;
    }
    // With a limit of 3 days and today at 10/05, the window runs from 07/05 to 13/05 and a box
    // dated on either end is accepted.
    const QDate de = hoje.addDays(-dias), ate = hoje.addDays(dias);
    if (data >= de && data <= ate)
        return r;
    r.situacao = DataImpressao::ForaDoLimite;
    const QString f = QStringLiteral("dd/MM/yyyy");
    r.mensagem = u8("Data de Impressão não permitida! \r\nSão válidas apenas datas entre ") + de.toString(f) +
                 QStringLiteral(" e ") + ate.toString(f) + QStringLiteral(" conforme limite de ") +
                 QString::number(dias) +
                 u8(" dias configurado nos parametros de produção, aba Pesagem Desossa!");
    return r;
}

Movimento movimentoCaixa(const QString& operacaoLote, const Registro& parametros,
                         const QString& especieProducao, QString especieReprocessamento,
                         QString especieReclassificacao) {
    // Both kinds are taken by value so the defaults can be filled in without changing the caller's
    // strings.
    if (especieReprocessamento.isEmpty())
        especieReprocessamento = QStringLiteral("REP");
    if (especieReclassificacao.isEmpty())
        especieReclassificacao = QStringLiteral("RCL");
    Movimento m;
    const QString op = operacaoLote.trimmed().toUpper();
    if (op == QLatin1String("RP")) {
        m.especie = especieReprocessamento;
        // Without this parameter tipo keeps the 0 of the struct, while the kind is set all the
        // same.
        if (!parametros.texto(QStringLiteral("REPROCESSAMENTO")).isEmpty())
            m.tipo = parametros.numero(QStringLiteral("REPROCESSAMENTO"));
    } else if (op == QLatin1String("RC")) {
        m.especie = especieReclassificacao;
        if (!parametros.texto(QStringLiteral("RECLASSIFICACAO")).isEmpty())
            m.tipo = parametros.numero(QStringLiteral("RECLASSIFICACAO"));
    } else {
        // An empty operation and codes other than RP and RC end here and count as ordinary
        // production.
        m.especie = especieProducao;
        m.tipo = parametros.numero(QStringLiteral("PRODUCAO"));
    }
    return m;
}

Prateleira decidePrateleira(db::Connection& c, const QString& tipoProcesso, const Registro& parametros,
                            const QVariant& sequencialProduto) {
    Prateleira p;
    // Types D and E depend on one parameter and M on another. Other process types return below
    // without a query.
    const bool aplica =
        ((tipoProcesso == QLatin1String("D") || tipoProcesso == QLatin1String("E")) &&
         parametros.flag(QStringLiteral("UTILIZA_ESTOCAGEM_PRODUCAO"))) ||
        (tipoProcesso == QLatin1String("M") && parametros.flag(QStringLiteral("UTILIZA_ESTOCAGEM_MIUDOS")));
    if (!aplica)
        return p;
    const Registro r = primeiro(c.execute(
        QStringLiteral("SELECT COUNT(*) AS LUGARES, "
                       "SUM(CASE WHEN IP.ID_LOTE_ENTRADA IS NULL THEN 1 ELSE 0 END) AS LIVRES "
                       "FROM QELTA_PCP.PRATELEIRA P JOIN QELTA_PCP.ITEM_PRATELEIRA IP "
                       "ON IP.ID_PRATELEIRA = P.ID_PRATELEIRA WHERE P.SEQUENCIAL_PRODUTO = :produto"),
        {{QStringLiteral("produto"), sequencialProduto}}));
    // A COUNT without GROUP BY yields a row even when the product has no shelf place. LUGARES is
    // then 0 and LIVRES is null, so the places are tested before the free ones.
    if (r.numero(QStringLiteral("LUGARES")) <= 0)
        return p;
    p.atualiza = true;
    // A place is free while it holds no entry lot. With 12 places and 11 taken, LIVRES is 1 and
    // the product's own shelf is used; with all 12 taken it is 0 and the box goes to the open
    // shelves.
    p.tipo = r.numero(QStringLiteral("LIVRES")) > 0 ? QStringLiteral("P") : QStringLiteral("A");
    return p;
}

LayoutsCaixa layoutsCaixa(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& idItem,
                          const QVariant& sequencialProduto) {
    LayoutsCaixa l;
    // Without an item id the query goes by order and product alone, and its ordering makes the
    // lowest item id win.
    const bool temItem = !db::normalized(idItem).isNull();
    const Registro item = primeiro(c.execute(
        QStringLiteral("SELECT I.ID_LAYOUT_EXP, I.ID_LAYOUT_EXP_SECUNDARIO, S.ATIVO AS ATIVO_SECUNDARIO "
                       "FROM QELTA_PCP.ITEM_TABELA_PCP I LEFT JOIN QELTA_VEN.LAYOUT_EXP S "
                       "ON S.ID_LAYOUT_EXP = I.ID_LAYOUT_EXP_SECUNDARIO "
                       "WHERE I.ID_TABELA_PCP = :op AND I.SEQUENCIAL_PRODUTO = :produto") +
            (temItem ? QStringLiteral(" AND I.ID_ITEM_TABELA_PCP = :item") : QString()) +
            QStringLiteral(" ORDER BY I.ID_ITEM_TABELA_PCP"),
        temItem ? db::Params{{QStringLiteral("op"), idTabelaPcp},
                             {QStringLiteral("produto"), sequencialProduto},
                             {QStringLiteral("item"), idItem}}
                : db::Params{{QStringLiteral("op"), idTabelaPcp},
                             {QStringLiteral("produto"), sequencialProduto}}));
    l.principal = item.numero(QStringLiteral("ID_LAYOUT_EXP"));
    // The secondary layout counts only while its own record is active. When the left join finds no
    // record, ATIVO is null and secundario stays 0.
    if (item.numero(QStringLiteral("ATIVO_SECUNDARIO")) == 1)
        l.secundario = item.numero(QStringLiteral("ID_LAYOUT_EXP_SECUNDARIO"));
    // The material is asked only when the item has no main layout. A secondary layout found above
    // is kept in both cases.
    if (l.principal > 0)
        return l;
    const Registro material = primeiro(
        c.execute(QStringLiteral("SELECT M.ID_LAYOUT_EXP, L.ATIVO FROM QELTA_VEN.PRODUTO P "
                                 "JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
                                 "LEFT JOIN QELTA_VEN.LAYOUT_EXP L ON L.ID_LAYOUT_EXP = M.ID_LAYOUT_EXP "
                                 "WHERE P.SEQUENCIAL_PRODUTO = :produto"),
                  {{QStringLiteral("produto"), sequencialProduto}}));
    l.principal = material.numero(QStringLiteral("ID_LAYOUT_EXP"));
    // An empty ATIVO, as when the left join finds no layout, does not count as inactive; it takes
    // an explicit 0.
    l.principalInativo = l.principal > 0 && !material.texto(QStringLiteral("ATIVO")).isEmpty() &&
                         material.numero(QStringLiteral("ATIVO")) == 0;
    return l;
}

QString mensagemLayoutInativo(double idLayout) {
    return QStringLiteral("Layout (") + text::formatFloatStation(QString(), idLayout) +
           QStringLiteral(
               ") encontra-se Inativo! Alterar o layout no Produto Origem para prosseguir com a copia!");
}

bool imprimeEtiquetaCaixa(db::Connection& c, const Registro& detalhes, bool possuiEtapas,
                          const QVariant& idLinha, const QVariant& idProcesso) {
    if (!detalhes.flag(QStringLiteral("IMPRIMIR_ETIQUETA_PRODUCAO")))
        return false;
    if (!possuiEtapas)
        return true;
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT IMPRIMIR_ETIQUETA FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO "
                                 "WHERE ID_LINHA_PRODUCAO = :linha AND ID_PROCESSO = :processo"),
                  {{QStringLiteral("linha"), idLinha}, {QStringLiteral("processo"), idProcesso}});
    // The order of the test matters: rows[0][0] exists only once empty() has answered false. A
    // value other than 1 means the step does not print.
    return r.empty() || db::normalized(r.rows[0][0]).toDouble() == 1;
}

DatasCaixa datasCaixa(db::Connection& c, const Registro& detalhes, const QDate& dataImpressa, bool tendal) {
    DatasCaixa d;
    // Expiry and freezing are both counted from this one base date. Printed on 10/03 with 30 days
    // of validity, a box expires on 09/04.
    const QDateTime base = db::naive(dataImpressa);
    const double diasValidade = detalhes.numero(QStringLiteral("DIAS_VALIDADE"));
    // The first source that applies sets the expiry. With tendal it is DIAS_VALIDADE even when
    // that is 0; otherwise a fixed DATA_VALIDADE comes first, then a positive DIAS_VALIDADE, then
    // the days in the product record.
    if (tendal) {
        d.validade = base.addDays(qint64(diasValidade));
    } else if (detalhes.valor(QStringLiteral("DATA_VALIDADE")).isValid() &&
               !detalhes.valor(QStringLiteral("DATA_VALIDADE")).isNull()) {
        d.validade = detalhes.valor(QStringLiteral("DATA_VALIDADE")).toDateTime();
    } else if (diasValidade > 0) {
        d.validade = base.addDays(qint64(diasValidade));
    } else {
        // When the product record has no days either, the null reads as 0 and the expiry falls on
        // the print date.
        const double produto =
            c.execute(
                 QStringLiteral("SELECT DIAS_VALIDADE FROM QELTA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = :p"),
                 {{QStringLiteral("p"), detalhes.valor(QStringLiteral("SEQUENCIAL_PRODUTO"))}})
                .scalar()
                .toDouble();
        d.validade = base.addDays(qint64(produto));
    }
    const QVariant abate = detalhes.valor(QStringLiteral("DATA_ABATE"));
    // A typed null becomes an invalid QVariant, so the caller meets one form of "no date".
    d.abate = abate.isNull() ? QVariant() : abate;
    const double congelamento = detalhes.numero(QStringLiteral("DIAS_CONGELAMENTO"));
    if (!tendal && congelamento > 0)
        d.congelamento = base.addDays(qint64(congelamento));
    if (!tendal) {
        const QVariant sexo = detalhes.valor(QStringLiteral("SEXO"));
        d.sexo = sexo.isNull() ? QVariant() : sexo;
    }
    return d;
}

EtapaCaixa etapaCaixa(db::Connection& c, const QVariant& idLinha, const QVariant& idProcesso) {
    EtapaCaixa e;
    // The subquery counts the steps of the line with the same AGRUPAR, the step itself included. A
    // null AGRUPAR equals nothing in SQL, so its count is 0.
    const Registro r = primeiro(c.execute(
        QStringLiteral(
            "SELECT P.AGRUPAR, P.ID_PROCESSO, (SELECT COUNT(*) FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO O "
            "WHERE O.ID_LINHA_PRODUCAO = P.ID_LINHA_PRODUCAO AND O.AGRUPAR = P.AGRUPAR) AS IRMAS "
            "FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO P "
            "WHERE P.ID_LINHA_PRODUCAO = :linha AND P.ID_PROCESSO = :processo"),
        {{QStringLiteral("linha"), idLinha}, {QStringLiteral("processo"), idProcesso}}));
    e.agrupar = r.texto(QStringLiteral("AGRUPAR"));
    // Without a step row the id given by the caller is kept, so the result still names the
    // process.
    e.idProcesso =
        r.vazio() ? db::normalized(idProcesso).toDouble() : r.numero(QStringLiteral("ID_PROCESSO"));
    // The step is in its own count, so 1 means it stands alone and 2 or more means that it shares
    // the group.
    e.irmas = r.numero(QStringLiteral("IRMAS")) > 1;
    return e;
}

void origemRecebimento(db::Connection& c, const QVariant& idTabelaPcp, QVariant& recepcao,
                       QVariant& rastreio) {
    // Both outputs are cleared first, so returning without a row cannot leave values from an
    // earlier order in the caller's variables.
    recepcao = rastreio = QVariant();
    const Registro r = primeiro(c.execute(
        QStringLiteral("SELECT ID_RECEPCAO_PRODUTO, ID_RECEPCAO_ITEM_RASTREADO FROM QELTA_PCP.ORDEM_PRODUCAO "
                       "WHERE ID_TABELA_PCP = :op AND ID_RECEPCAO_PRODUTO IS NOT NULL "
                       "ORDER BY ID_ORDEM_PRODUCAO"),
        {{QStringLiteral("op"), idTabelaPcp}}));
    if (r.vazio())
        return;
    recepcao = r.valor(QStringLiteral("ID_RECEPCAO_PRODUTO"));
    if (r.numero(QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO")) > 0)
        rastreio = r.valor(QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO"));
}

QString situacaoItem(db::Connection& c, const QVariant& idItem) {
    return c
        .execute(
            QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = :item"),
            {{QStringLiteral("item"), idItem}})
        .scalar()
        .toString();
}

bool encerraItemProduzido(db::Connection& c, const QVariant& idTabelaPcp, const QVariant& idItem) {
    const db::Params item{{QStringLiteral("item"), idItem}};
    const Registro i = primeiro(c.execute(
        QStringLiteral(
            "SELECT SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA FROM QELTA_PCP.ITEM_TABELA_PCP "
            "WHERE ID_ITEM_TABELA_PCP = :item"),
        item));
    const double produzir = i.numero(QStringLiteral("QUANTIDADE_PRODUZIR"));
    // An item already closed also answers false, so a repeated call does not run the order
    // procedure again.
    if (i.vazio() || i.texto(QStringLiteral("SITUACAO")) == QLatin1String("C") || produzir <= 0)
        return false;
    // Unit "U" counts one per production lot row; other units add up PESO. Over no rows the SUM is
    // null and reads as 0.
    const bool unidades = i.texto(QStringLiteral("TIPO_UNIDADE_MEDIDA")) == QLatin1String("U");
    const double produzido =
        c.execute(QStringLiteral("SELECT %1 FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_ITEM_TABELA_PCP = :item "
                                 "AND PRODUCAO = 1")
                      .arg(unidades ? QStringLiteral("COUNT(*)") : QStringLiteral("SUM(PESO)")),
                  item)
            .scalar()
            .toDouble();
    // Both sides are compared in whole thousandths, so tiny errors from adding doubles do not hold
    // an item open. For 100 to produce, 99.9996 rounds to 100000 and closes it, while 99.9994
    // rounds to 99999 and does not.
    if (std::llround(produzido * 1000) < std::llround(produzir * 1000))
        return false;
    // The item update and the order procedure share one transaction, and commit is reached only if
    // both return. The item is closed first, so the procedure, running in the same session,
    // already finds it with situation "C".
    db::Transaction t(c);
    c.execute(QStringLiteral(
                  "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_ITEM_TABELA_PCP = :item"),
              item);
    server::call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ENCERRA_ORDEM_PRODUCAO"), {idTabelaPcp});
    t.commit();
    return true;
}

} // namespace qelta::station
