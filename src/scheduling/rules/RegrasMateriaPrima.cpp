/*
 * Checks, fills in and writes the raw materials of one production order, with their slaughter
 * lots, terminals, origins, boning weighings and mixes. A check that fails throws RecusaMateria
 * through recusa, so control coming back from a check means it passed. The defaults come first,
 * then valida or validaPesagem completes the current record of the data set, and the statements
 * from gravacao or gravacaoPesagem describe how that record is stored. Link rows and mixes bypass
 * the data set and are committed here one at a time. The methods share the session m_c and the
 * order's state m_ordem, which they read and do not change.
 */
#include "scheduling/rules/RegrasMateriaPrima.h"

#include "labels/ValidacaoCaixa.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/db/Values.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/Apoio.h"

namespace qelta::scheduling {

namespace {

// Blank text counts as empty just like null, so a field the user cleared or filled with spaces is
// treated as not given. Zero is a different question: where an id of zero also means "none", the
// code tests numero(...) == 0 instead.
bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}
// For flag columns: null and blank are off, and so is any number other than exactly 1.
bool um(const QVariant& v) {
    return numero(v) == 1;
}
QString texto(const QVariant& v) {
    return db::valueText(v);
}

const QString kInformacao = QStringLiteral(".:: Informação ::.");
// One text for the three places that refuse changes while the order is running: valida,
// validaExclusao and atualizaDaFichaTecnica.
const QString kAtivaControle =
    QStringLiteral("Operação não Permitida! Esta O.P. esta Ativa no Controle de Produção.");

// Being noreturn, it lets the code after a failed check rely on the condition without an else. The
// field names the column the refusal is about and stays empty when the refusal concerns the order
// as a whole. The methods here that open a transaction make their own refusals before opening it.
[[noreturn]] void recusa(const QString& message, TipoMensagem kind = TipoMensagem::Aviso,
                         const QString& caption = {}, const QString& field = {}) {
    throw RecusaMateria(message, kind, caption, field);
}

// First column of the first row. No row and a null column look the same to vazio and numero, so
// callers need no separate test for "not found". When several rows can match, the ORDER BY of the
// statement decides which one counts.
QVariant valor(db::Connection& c, const QString& sql, const db::Params& params) {
    const db::ResultSet rs = c.execute(sql, params);
    return rs.empty() ? QVariant() : rs.rows.first().value(0);
}

// The key is drawn before the row is written, so the caller can bind it in the INSERT or show it
// in the record. A number drawn for a record that is later abandoned is not given back, which
// leaves gaps in the ids.
QVariant proximo(db::Connection& c, const char* sequencia) {
    return c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), QLatin1String(sequencia)}})
        .scalar();
}

// One statement committed by itself (inside a caller's transaction it is part of it).
void grava(db::Connection& c, const QString& sql, const db::Params& params) {
    db::Transaction t(c);
    c.execute(sql, params);
    // Reached only when the statement did not throw, so a failed statement is not committed here.
    t.commit();
}

// Compares calendar days and ignores the time: 05/03 00:00 and 05/03 14:30 are the same day. Two
// empty dates are equal and one empty date differs from any filled one, so clearing or first
// filling a date counts as a change.
bool mesmoDia(const QVariant& a, const QVariant& b) {
    if (vazio(a) || vazio(b))
        return vazio(a) && vazio(b);
    return a.toDateTime().date() == b.toDateTime().date();
}

} // namespace

// Turns the cost method code of an origin into the words that valida compares with, so the wording
// here and the literals in valida must change together. For example " NF " is trimmed and becomes
// "NOTA FISCAL DE COMPRA".
QString RegrasMateriaPrima::valorizacaoCusto(const QString& metodo) {
    static const QHash<QString, QString> palavras{
        {QStringLiteral("NF"), QStringLiteral("NOTA FISCAL DE COMPRA")},
        {QStringLiteral("AB"), QStringLiteral("ABATE DO DIA SELECIONADO")},
        {QStringLiteral("ANT"), QStringLiteral("ABATE DO DIA ANTERIOR")},
        {QStringLiteral("MAN"), QStringLiteral("VALORIZAÇÃO MANUAL")},
        {QStringLiteral("CMP"), QStringLiteral("CUSTO MÉDIO PONDERADO")}};
    // An unknown code comes back exactly as it was given, so it matches none of the requirements
    // tied to a cost method.
    return palavras.value(metodo.trimmed(), metodo);
}

// Counts intervals of the order that are in situation 'A', have a start and have no end yet; one
// is enough. It asks the database on each call, so a run started after m_ordem was loaded is
// noticed.
bool RegrasMateriaPrima::ativaNoControleProducao() {
    return valor(m_c,
                 QStringLiteral(
                     "SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = :op "
                     "AND SITUACAO = 'A' AND DATA_INICIO IS NOT NULL AND DATA_FIM IS NULL"),
                 {{QStringLiteral("op"), m_ordem.idGravado()}})
               .toInt() > 0;
}

// Fills a new record before the user edits it. The two "ignore" flags cannot both be 1 here: a
// leftover gets the check weighing flag and never the label one, and a normal raw material gets
// the label flag only for origin T with operation R. Step 12 of valida refuses a record with both
// set, so keep the two expressions exclusive.
void RegrasMateriaPrima::valoresNovaMateria(db::DataSet& mp, bool sobra, const QVariant& sifItemAtual) {
    auto set = [&](const char* column, const QVariant& value) {
        mp.fieldByName(QLatin1String(column)) = value;
    };
    set("ID_ORDEM_PRODUCAO", proximo(m_c, "QELTA_PCP.SQ_ORDEM_PRODUCAO"));
    set("ID_TABELA_PCP", m_ordem.idGravado());
    set("CODIGO_EMPRESA", m_ordem.codigoEmpresa);
    set("DATA", m_ordem.dataProgramacao);
    set("SITUACAO", QStringLiteral("P"));
    set("SOBRA", sobra ? 1 : 0);
    set("IGNORA_PESAGEM_CONFERENCIA", sobra ? 1 : 0);
    set("IGNORA_LEITURA_ETIQUETA",
        !sobra && m_ordem.origemEfetiva == QLatin1String("T") && m_ordem.operacao == QLatin1String("R") ? 1
                                                                                                        : 0);
    // The SIF is chosen in order: the one of the current item, else the one of the line's company.
    // An empty sifItemAtual is what triggers the second choice; a zero in it is kept at this
    // point.
    QVariant sif = vazio(sifItemAtual) ? m_ordem.sifEmpresaLinha : sifItemAtual;
    // A leftover that still has no SIF, or has zero, takes it from the order's first raw material
    // that is not a leftover, by lowest id. With an empty item SIF and a line company SIF of 0, a
    // leftover runs this query while a normal raw material keeps the 0.
    if (sobra && numero(sif) == 0)
        sif = valor(m_c,
                    QStringLiteral("SELECT SIF FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                                   "AND COALESCE(SOBRA, 0) = 0 ORDER BY ID_ORDEM_PRODUCAO"),
                    {{QStringLiteral("op"), m_ordem.idGravado()}});
    set("SIF", sif);
    // The columns are numbered from 1 and the array from 0: turnos[0] goes to TURNO1 and turnos[3]
    // to TURNO4.
    for (int i = 0; i < 4; ++i)
        mp.fieldByName(QStringLiteral("TURNO%1").arg(i + 1)) = m_ordem.turnos[i] ? 1 : 0;
    set("ID_RECEPCAO_PRODUTO", m_ordem.idRecepcao);
    set("NUMERO_CERTIFICADO", m_ordem.certificado);
}

// Operation C takes a single source product, so one stored row is enough to refuse the next. The
// count covers the order's leftovers too, and it would include the new record itself once stored,
// so this must run before the insert.
void RegrasMateriaPrima::validaInclusao() {
    if (m_ordem.operacao == QLatin1String("C") &&
        valor(m_c, QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op"),
              {{QStringLiteral("op"), m_ordem.idGravado()}})
                .toInt() > 0)
        recusa(QStringLiteral(
                   "Atenção! Para reclassificação de Produtos só é permitido um produto de origem para "
                   "cada Ordem de Produção!"),
               TipoMensagem::Erro);
}

// Runs the checks in order and stops at the first refusal. The order matters: step 8 sets the
// ID_LOTE_ABATE that step 10 compares, and step 10 sets the SEQUENCIAL_PRODUTO that step 17
// compares. Fields assigned before a refusal stay changed in the record, while the order's items
// are written only at the end. The result is true when the items were rewritten with this raw
// material's date, SIF and traceability code, so a caller holding them in memory knows they are
// out of date.
bool RegrasMateriaPrima::valida(db::DataSet& mp, const EdicaoMateria& edicao) {
    auto f = [&](const char* column) { return mp.fieldByName(QLatin1String(column)); };
    // Reads the field again at each use, so a later step sees what an earlier step assigned.
    // Copying the values once at the top would make steps 10 and 17 work on outdated ids.
    auto v = [&](const char* column) { return f(column).value(); };
    // Compares the current and the original value as text. It is false for a new record, which has
    // no earlier value to differ from, so conditions that must also hold on insertion add
    // edicao.inserindo themselves.
    auto mudou = [&](const char* column) {
        return !edicao.inserindo && texto(f(column).value()) != texto(f(column).oldValue());
    };
    const QVariant id = v("ID_ORDEM_PRODUCAO");
    const db::Params pId{{QStringLiteral("id"), id}};
    const db::Params pOp{{QStringLiteral("op"), m_ordem.idGravado()}, {QStringLiteral("id"), id}};
    // An order released since the editor read it takes no raw-material change.
    if (m_ordem.liberado != 0)
        recusa(db::kRegistroAlterado);

    // 1, 2. A slaughter date that weighings or linked lots already hold.
    if (!edicao.inserindo && !mesmoDia(v("DATA_ABATE"), f("DATA_ABATE").oldValue())) {
        // Clearing the date counts as a change here, and a different time on the same day does
        // not. Both counts look at this raw material alone, by its id, so weighings and lots of
        // the order's other raw materials do not block the new date.
        if (valor(m_c,
                  QStringLiteral(
                      "SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA WHERE ID_ORDEM_PRODUCAO = :id"),
                  pId)
                .toInt() > 0)
            recusa(QStringLiteral(
                "Atenção! A Data de Abate da Pesagem Matéria-Prima não pode ser alterada, existe "
                "pesagem da Desossa!"));
        if (valor(m_c,
                  QStringLiteral(
                      "SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE WHERE ID_ORDEM_PRODUCAO = :id"),
                  pId)
                .toInt() > 0)
            recusa(QStringLiteral(
                "Não é permitido alterar a Data de Abate, existem lotes de abate informados!"));
    }

    // 3. The items being produced share one slaughter date, this one.
    if (!vazio(v("DATA_ABATE")) && edicao.produzidoItemAtual > 0) {
        // Each group is one distinct date, and items without a date form a group of their own.
        // Items dated 05/03, 05/03 and none give two groups and are refused. A single group must
        // be the same day as the date typed, and an order with no items gives no group and passes.
        const db::ResultSet datas = m_c.execute(
            QStringLiteral(
                "SELECT DATA_ABATE, COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP = :op "
                "GROUP BY DATA_ABATE"),
            {{QStringLiteral("op"), m_ordem.idGravado()}});
        const QString advertencia = QStringLiteral(".:: Advertência ::.");
        if (datas.rows.size() > 1)
            recusa(QStringLiteral(
                       "Existem itens à produzir com \"data de abate\" diferentes.\rAcerte os itens para "
                       "deixar com uma data de abate única!"),
                   TipoMensagem::Erro, advertencia);
        if (datas.rows.size() == 1 && !mesmoDia(datas.rows[0].value(0), v("DATA_ABATE")))
            recusa(QStringLiteral("A \"data de abate\" informada é diferente da cadastrada nos itens à serem "
                                  "produzidos.\rTodos os itens possuem data de abate \"%1\"!")
                       .arg(datas.rows[0].value(0).toDateTime().toString(QStringLiteral("dd/MM/yyyy"))),
                   TipoMensagem::Erro, advertencia);
    }

    // 4. The short remark.
    if (mp.fieldIndex(QStringLiteral("OBSERVACAO_REDUZIDA")) >= 0)
        f("OBSERVACAO_REDUZIDA") = texto(v("OBSERVACAO")).left(250);

    // 5. A sales order whose destination wants the slaughter date.
    const bool carimba = !vazio(v("DATA_ABATE")) && !edicao.sobra;
    // The joins leave out items without a sales order and sales orders without a slaughter
    // destination, so only items whose destination has DATA_ABATE = 1 can cause this refusal. One
    // such item is enough.
    if (!carimba &&
        valor(m_c,
              QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                             "JOIN QELTA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA "
                             "JOIN QELTA_PEC.DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
                             "WHERE I.ID_TABELA_PCP = :op AND DA.DATA_ABATE = 1"),
              {{QStringLiteral("op"), m_ordem.idGravado()}})
                .toInt() > 0)
        recusa(QStringLiteral("Operação não realizada! Data Abate não foi informada. Por favor Verifique!"),
               TipoMensagem::Informacao, QStringLiteral(".:: Advertência  ::."),
               QStringLiteral("DATA_ABATE"));

    // 6, 7. The origin and what its cost method needs.
    if (vazio(v("ID_PROCEDENCIA")))
        recusa(QStringLiteral("Operação não realizada! Procedência não foi informada."),
               TipoMensagem::Informacao, kInformacao, QStringLiteral("ID_PROCEDENCIA"));
    // Words passed in by the editor win; otherwise the code is read from the origin and
    // translated. An origin with 'AB' gives "ABATE DO DIA SELECIONADO" and so makes DATA_ABATE
    // mandatory, and 'NF' does the same for the goods reception. The other three methods add no
    // requirement here.
    const QString custo =
        edicao.valorizacaoCusto.isEmpty()
            ? valorizacaoCusto(texto(valor(m_c,
                                           QStringLiteral("SELECT METODO_CUSTO_MP FROM QELTA_PCP.PROCEDENCIA "
                                                          "WHERE ID_PROCEDENCIA = :p"),
                                           {{QStringLiteral("p"), v("ID_PROCEDENCIA")}})))
            : edicao.valorizacaoCusto;
    if (custo == QLatin1String("NOTA FISCAL DE COMPRA") && vazio(v("ID_RECEPCAO_PRODUTO")))
        recusa(QStringLiteral("Operação não realizada! Ordem de Recebimento deve ser informada."),
               TipoMensagem::Informacao, kInformacao, QStringLiteral("ID_RECEPCAO_PRODUTO"));
    if (custo == QLatin1String("ABATE DO DIA SELECIONADO") && vazio(v("DATA_ABATE")))
        recusa(QStringLiteral("Operação não realizada! Data do Abate deve ser informada."),
               TipoMensagem::Informacao, kInformacao, QStringLiteral("DATA_ABATE"));

    // 8. The slaughter lot of that number, date and slaughter line.
    if (mp.fieldIndex(QStringLiteral("NUMERO_LOTE")) >= 0) {
        // The lot number is a joined column of the list, while the record stores ID_LOTE_ABATE.
        // Clearing the number must therefore clear the link too, or the record would keep pointing
        // at a lot that is no longer shown.
        if (vazio(v("NUMERO_LOTE"))) {
            f("ID_LOTE_ABATE").clear();
        } else {
            if (vazio(v("DATA_ABATE")))
                recusa(QStringLiteral("Atenção, informe a data do Abate!"), TipoMensagem::Aviso, {},
                       QStringLiteral("DATA_ABATE"));
            // The day is searched as a half-open range: for 05/03 it is DATA >= 05/03 and DATA <
            // 06/03. Lots stored with a time of day are found, and those of the next midnight are
            // not.
            const QDateTime dia = db::naive(v("DATA_ABATE").toDateTime().date());
            // A number with no lot on that day and slaughter line leaves the link null and does
            // not refuse. If several match, the latest of the day is taken. An empty slaughter
            // line matches nothing, because SQL comparisons with null are not true.
            f("ID_LOTE_ABATE") = valor(
                m_c,
                QStringLiteral("SELECT ID_LOTE_ABATE FROM QELTA_PEC.LOTE_ABATE WHERE NUMERO_LOTE = :n "
                               "AND DATA >= :d AND DATA < :d2 AND ID_LINHA_PRODUCAO = :l ORDER BY DATA DESC"),
                {{QStringLiteral("n"), v("NUMERO_LOTE")},
                 {QStringLiteral("d"), dia},
                 {QStringLiteral("d2"), dia.addDays(1)},
                 {QStringLiteral("l"), v("ID_LINHA_PRODUCAO_ABATE")}});
        }
    }

    // 9. The product, when the company or the stock control wants it.
    const bool temCodigo = mp.fieldIndex(QStringLiteral("CODIGO_PRODUTO")) >= 0;
    // When the data set has no CODIGO_PRODUTO column, codigo stays empty and means nothing. Step 9
    // then tests SEQUENCIAL_PRODUTO instead, and step 10 leaves the product as it is.
    const QString codigo = temCodigo ? texto(v("CODIGO_PRODUTO")).trimmed() : QString();
    if ((m_ordem.exigeProduto || m_ordem.versaoEstoque == 2) &&
        (temCodigo ? codigo.isEmpty() : vazio(v("SEQUENCIAL_PRODUTO"))))
        recusa(QStringLiteral("É Necessário Informar o Produto!"), TipoMensagem::Aviso, {},
               QStringLiteral("CODIGO_PRODUTO"));

    // 10. The product's register, and one raw material per product (and slaughter lot).
    if (temCodigo && codigo.isEmpty()) {
        f("SEQUENCIAL_PRODUTO").clear();
    } else if (temCodigo) {
        const db::ResultSet p = m_c.execute(
            QStringLiteral("SELECT SEQUENCIAL_PRODUTO, CODIGO_UNIDADE_MEDIDA FROM QELTA_VEN.PRODUTO "
                           "WHERE CODIGO_PRODUTO = :c"),
            {{QStringLiteral("c"), codigo}});
        if (!p.empty()) {
            f("SEQUENCIAL_PRODUTO") = p.value(0, QStringLiteral("SEQUENCIAL_PRODUTO"));
            // The unit follows the product only for a new record or a changed product, so an edit
            // that keeps the product keeps its stored unit. mudou compares the id assigned just
            // above with the original one, which is why that assignment comes first.
            if (edicao.inserindo || mudou("SEQUENCIAL_PRODUTO"))
                f("CODIGO_UNIDADE_MEDIDA") = p.value(0, QStringLiteral("CODIGO_UNIDADE_MEDIDA"));
        }
    }
    // Placed after the product lookup on purpose: it also removes the unit just copied from the
    // product when the order does not work with units.
    if (!m_ordem.unidadeInsumo)
        f("CODIGO_UNIDADE_MEDIDA").clear();
    // The search for a twin runs only when the product, or the lot where lots count, is new or
    // different. A record that already has a twin can still have its other fields edited.
    if (!vazio(v("SEQUENCIAL_PRODUTO")) && (edicao.inserindo || mudou("SEQUENCIAL_PRODUTO") ||
                                            (mudou("ID_LOTE_ABATE") && m_ordem.imprimeLoteAbateTesteira))) {
        const bool porLote = m_ordem.imprimeLoteAbateTesteira;
        // With porLote at 0 the lot condition is true and the product alone decides. With 1, -1
        // stands for "no lot" on both sides: two rows of the same product without a lot are equal
        // (-1 = -1), while lot 7 beside no lot is allowed. Excluding :id keeps the record from
        // matching itself, and leftovers count as twins too.
        const int iguais =
            valor(m_c,
                  QStringLiteral(
                      "SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                      "AND ID_ORDEM_PRODUCAO <> :id AND SEQUENCIAL_PRODUTO = :p AND (:porLote = 0 OR "
                      "COALESCE(ID_LOTE_ABATE, -1) = :lote)"),
                  {{QStringLiteral("op"), m_ordem.idGravado()},
                   {QStringLiteral("id"), id},
                   {QStringLiteral("p"), v("SEQUENCIAL_PRODUTO")},
                   {QStringLiteral("porLote"), porLote ? 1 : 0},
                   {QStringLiteral("lote"),
                    vazio(v("ID_LOTE_ABATE")) ? QVariant(-1.0) : QVariant(numero(v("ID_LOTE_ABATE")))}})
                .toInt();
        if (iguais > 0)
            recusa(QStringLiteral("Produto Informado já Cadastrado para Esta O.P."), TipoMensagem::Aviso, {},
                   QStringLiteral("CODIGO_PRODUTO"));
    }

    // 11. The production lot: the family's and of the order's operation.
    if (mp.fieldIndex(QStringLiteral("NUMERO_LOTE_PRODUCAO")) >= 0) {
        const QVariant numeroLote = v("NUMERO_LOTE_PRODUCAO");
        const db::ResultSet lote = m_c.execute(
            QStringLiteral(
                "SELECT ID_PARAMETRO_LOTE, OPERACAO FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e "
                "AND NUMERO_LOTE = :n"),
            {{QStringLiteral("e"), m_ordem.codigoEmpresa}, {QStringLiteral("n"), numeroLote}});
        if (!vazio(numeroLote) && !lote.empty()) {
            const QVariant idLote = lote.value(0, QStringLiteral("ID_PARAMETRO_LOTE"));
            f("ID_PARAMETRO_LOTE") = idLote;
            // The link between lot and family matters only when the order uses yields and its
            // origin is not T. Other orders accept any lot of the company that passes the
            // operation test below.
            if (m_ordem.utilizaRendimento && m_ordem.origemEfetiva != QLatin1String("T") &&
                valor(m_c,
                      QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.FAMILIA_LOTE WHERE ID_FAMILIA = :f "
                                     "AND ID_PARAMETRO_LOTE = :l"),
                      {{QStringLiteral("f"), m_ordem.idFamilia}, {QStringLiteral("l"), idLote}})
                        .toInt() == 0)
                recusa(QStringLiteral("Este Lote não pertence à Família %1!").arg(m_ordem.descricaoFamilia),
                       TipoMensagem::Erro, {}, QStringLiteral("NUMERO_LOTE_PRODUCAO"));
            const QString operacao = texto(lote.value(0, QStringLiteral("OPERACAO")));
            // The lot's operation must equal the order's operacaoLote(), the value loteProducao
            // also filters by. The tipo built below only words the message and takes no part in
            // the decision.
            if (operacao != m_ordem.operacaoLote()) {
                const QString tipo = m_ordem.operacao == QLatin1String("R") ? QStringLiteral("Reprocesso")
                                     : m_ordem.operacao == QLatin1String("C")
                                         ? QStringLiteral("Reclassificação")
                                         : QStringLiteral("Produção");
                recusa(
                    QStringLiteral("Lote não permitido! Utilize lotes que sejam do tipo \"%1\".").arg(tipo),
                    TipoMensagem::Aviso, {}, QStringLiteral("NUMERO_LOTE_PRODUCAO"));
            }
        } else if (m_ordem.versaoEstoque == 2) {
            // Reached with an empty number as well as with a number the company does not have, so
            // stock control version 2 refuses both with the same message.
            recusa(QStringLiteral("É Necessário Informar o Lote!"), TipoMensagem::Aviso, {},
                   QStringLiteral("NUMERO_LOTE_PRODUCAO"));
        }
    }

    // Leftovers are always leftovers that skip the check weighing.
    if (edicao.sobra) {
        // Set on each save, so an edit in the leftovers list cannot turn the row into a normal raw
        // material.
        f("SOBRA") = 1;
        // The flags are forced only on insertion, which leaves later edits free to change them.
        // This runs before step 12, so a new leftover arrives there with 1 and 0 and passes.
        if (edicao.inserindo) {
            f("IGNORA_PESAGEM_CONFERENCIA") = 1;
            f("IGNORA_LEITURA_ETIQUETA") = 0;
        }
    }

    // 12. One exception at a time.
    if (um(v("IGNORA_PESAGEM_CONFERENCIA")) && um(v("IGNORA_LEITURA_ETIQUETA")))
        recusa(QStringLiteral("Operação não Permitida! É Necessário informar somente um dos campos \"Ignorar "
                              "Pesagem Conferência\" ou \"Ignorar Leitura Etiqueta\"!"));

    // 13. A running boning order keeps its raw material.
    if (m_ordem.localizaMateriaPrimaDesossa && m_ordem.origemEfetiva == QLatin1String("P") &&
        (edicao.inserindo || mudou("SEQUENCIAL_PRODUTO")) && ativaNoControleProducao())
        recusa(kAtivaControle, TipoMensagem::Erro);

    // 14. The process step, in the group of the order's other processes.
    if (!m_ordem.etapasProducao || edicao.sobra) {
        // Leftovers and orders without production steps carry no process, so whatever was typed is
        // dropped and the group checks are skipped.
        f("ID_PROCESSO").clear();
    } else {
        if (vazio(v("ID_PROCESSO")))
            recusa(QStringLiteral(
                       "Operação não permitida! É obrigatório informar o Processo. Por favor verifique."),
                   TipoMensagem::Aviso, {}, QStringLiteral("ID_PROCESSO"));
        // One row answers three questions: the group of this process on the order's line, the
        // group of the other raw materials and the group of the items. No row at all means the
        // process is not set up on the line. MIN is enough to name a group because these checks
        // hold the order's rows to a single one. The record itself is left out by :id, so the only
        // raw material of an order without items may still move to another group.
        const db::ResultSet grupo = m_c.execute(
            QStringLiteral("SELECT LP.AGRUPAR, "
                           "(SELECT MIN(L2.AGRUPAR) FROM QELTA_PCP.ORDEM_PRODUCAO M JOIN "
                           "QELTA_PCP.LINHA_PRODUCAO_PROCESSO L2 "
                           " ON L2.ID_LINHA_PRODUCAO = :l AND L2.ID_PROCESSO = M.ID_PROCESSO "
                           " WHERE M.ID_TABELA_PCP = :op AND M.ID_ORDEM_PRODUCAO <> :id) AS GRUPO_MP, "
                           "(SELECT MIN(L3.AGRUPAR) FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN "
                           "QELTA_PCP.LINHA_PRODUCAO_PROCESSO L3 "
                           " ON L3.ID_LINHA_PRODUCAO = :l AND L3.ID_PROCESSO = I.ID_PROCESSO "
                           " WHERE I.ID_TABELA_PCP = :op) AS GRUPO_ITENS "
                           "FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP WHERE LP.ID_LINHA_PRODUCAO = :l AND "
                           "LP.ID_PROCESSO = :p"),
            {{QStringLiteral("l"), m_ordem.idLinha},
             {QStringLiteral("op"), m_ordem.idGravado()},
             {QStringLiteral("id"), id},
             {QStringLiteral("p"), v("ID_PROCESSO")}});
        if (grupo.empty())
            recusa(QStringLiteral(
                       "ATENÇÃO! Processo não localizado ou não parametrizado na Linha de Produção. Por "
                       "favor verifique."),
                   TipoMensagem::Erro, {}, QStringLiteral("ID_PROCESSO"));
        const QString meu = texto(grupo.value(0, QStringLiteral("AGRUPAR")));
        const QString itens = texto(grupo.value(0, QStringLiteral("GRUPO_ITENS")));
        const QString materias = texto(grupo.value(0, QStringLiteral("GRUPO_MP")));
        // An empty group means there is nothing to agree with, so the first process of an order is
        // free. For example, if processes 1 and 2 are in group A and 3 is in group B, an item on
        // process 2 makes a raw material on process 3 refused with "A" in the message.
        if (!itens.isEmpty() && itens != meu)
            recusa(QStringLiteral(
                       "OPERAÇÃO NÃO PERMITIDA! Já foi(ram) incluído(s) iten(s) a produzir para o Grupo "
                       "de Processo \"%1\", somente é permitido incluír processos pertencentes a este "
                       "grupo. Por favor verifique.")
                       .arg(itens),
                   TipoMensagem::Erro, {}, QStringLiteral("ID_PROCESSO"));
        if (!materias.isEmpty() && materias != meu)
            recusa(QStringLiteral(
                       "OPERAÇÃO NÃO PERMITIDA! Já foi(ram) incluído(s) matéria(s)-prima(s) para o "
                       "Grupo de Processo \"%1\", somente é permitido incluír processos pertencentes a "
                       "este grupo. Por favor verifique.")
                       .arg(materias),
                   TipoMensagem::Erro, {}, QStringLiteral("ID_PROCESSO"));
    }

    // 15. Carcass hanging: no slaughter older than the line allows.
    if (m_ordem.origemEfetiva == QLatin1String("T") && !vazio(v("DATA_ABATE")) &&
        (edicao.inserindo || !mesmoDia(v("DATA_ABATE"), f("DATA_ABATE").oldValue()))) {
        // Today is taken from the database server, so a workstation with a wrong clock does not
        // move the limit.
        const QDate hoje =
            m_c.execute(QStringLiteral("SELECT ") + m_c.dialect().serverNow()).scalar().toDateTime().date();
        // The limit day itself is accepted. With 3 days allowed and today 10/03 the limit is
        // 07/03: a slaughter of 07/03 passes and one of 06/03 is refused. Since only a new or
        // changed date gets here, an old record can still be edited after its date has fallen
        // behind the limit.
        const QDate limite = hoje.addDays(-m_ordem.diasLimiteDataAbate);
        if (v("DATA_ABATE").toDateTime().date() < limite)
            recusa(QStringLiteral("OPERAÇÃO NÃO PERMITIDA! A Data do Abate tem que ser maior ou igual a %1")
                       .arg(limite.toString(QStringLiteral("dd/MM/yyyy"))),
                   TipoMensagem::Erro, {}, QStringLiteral("DATA_ABATE"));
    }

    // 16. Orders that need their goods reception.
    if (m_ordem.obrigaRecebimento) {
        // Zero is refused like an empty value, because either one means no reception was chosen.
        if (numero(v("ID_RECEPCAO_PRODUTO")) == 0)
            recusa(QStringLiteral("Necessário informar o campo Ordem Recebimento!"), TipoMensagem::Erro, {},
                   QStringLiteral("ID_RECEPCAO_PRODUTO"));
        // All raw materials of such an order come from one goods reception. Rows without a
        // reception are ignored, and the record itself is left out so that its own former
        // reception cannot block the change.
        const QVariant outra =
            valor(m_c,
                  QStringLiteral(
                      "SELECT ID_RECEPCAO_PRODUTO FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                      "AND ID_ORDEM_PRODUCAO <> :id AND ID_RECEPCAO_PRODUTO IS NOT NULL AND "
                      "ID_RECEPCAO_PRODUTO <> :r"),
                  {{QStringLiteral("op"), m_ordem.idGravado()},
                   {QStringLiteral("id"), id},
                   {QStringLiteral("r"), v("ID_RECEPCAO_PRODUTO")}});
        if (!vazio(outra))
            recusa(
                QStringLiteral("Operação não Permitida! Esta O.P já possui uma Matéria-Prima com a Ordem de "
                               "Recebimento ( %1 ), divergente da que esta inserindo!")
                    .arg(texto(outra)));
        const db::ResultSet rec = m_c.execute(
            QStringLiteral(
                "SELECT UTILIZA_RASTREABILIDADE_ABATE, TIPO_RASTREABILIDADE FROM QELTA_VEN.RECEPCAO_PRODUTO "
                "WHERE ID_RECEPCAO_PRODUTO = :r"),
            {{QStringLiteral("r"), v("ID_RECEPCAO_PRODUTO")}});
        // A traced item is demanded only when the reception uses slaughter traceability and its
        // type is P. Any other reception passes without one.
        if (!rec.empty() && um(rec.value(0, QStringLiteral("UTILIZA_RASTREABILIDADE_ABATE"))) &&
            texto(rec.value(0, QStringLiteral("TIPO_RASTREABILIDADE"))) == QLatin1String("P") &&
            numero(v("ID_RECEPCAO_ITEM_RASTREADO")) == 0)
            recusa(QStringLiteral(
                       "Atenção é Obrigatório informar o ID Rastreamento para Ordens de Recebimento com "
                       "Rastreabilidade Produto Acabado! Verifique."),
                   TipoMensagem::Erro, {}, QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO"));
    }

    // 17. The traced reception item: a balance left, the same for the whole order, of this
    // reception and product.
    const QVariant rastreado = v("ID_RECEPCAO_ITEM_RASTREADO");
    // Null and zero both mean the raw material is not traced, and then none of these checks apply.
    if (numero(rastreado) != 0) {
        // The balance is tested only when the traced item is new or changed. Testing it on each
        // save would refuse a harmless edit once the balance had been used up. A balance of
        // exactly 0 is refused.
        if ((edicao.inserindo || mudou("ID_RECEPCAO_ITEM_RASTREADO")) && saldoRastreado(rastreado) <= 0)
            recusa(QStringLiteral("Atenção! O ID Rastreamento não possui saldo a produzir"),
                   TipoMensagem::Erro, {}, QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO"));
        // Looks for another raw material of the order with a different traced item; null and zero
        // do not count as one. The value found goes into the message so the user sees which item
        // the order is tied to.
        const QVariant outro = valor(
            m_c,
            QStringLiteral(
                "SELECT ID_RECEPCAO_ITEM_RASTREADO FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                "AND ID_ORDEM_PRODUCAO <> :id AND COALESCE(ID_RECEPCAO_ITEM_RASTREADO, 0) <> 0 "
                "AND ID_RECEPCAO_ITEM_RASTREADO <> :ri"),
            {{QStringLiteral("op"), m_ordem.idGravado()},
             {QStringLiteral("id"), id},
             {QStringLiteral("ri"), rastreado}});
        if (!vazio(outro))
            recusa(QStringLiteral(
                       "ID Rastreamento não pode ser diferente do Inserido Inicialmente ( %1 ) ! Verifique.")
                       .arg(texto(outro)),
                   TipoMensagem::Erro);
        // The traced item must belong to the reception in this record. With no reception filled
        // in, the comparison with null finds no row and the item is refused as not registered.
        const db::ResultSet item = m_c.execute(
            QStringLiteral("SELECT RI.SEQUENCIAL_PRODUTO FROM QELTA_PCP.RECEPCAO_ITEM_RASTREADO RI "
                           "WHERE RI.ID_RECEPCAO_ITEM_RASTREADO = :ri AND RI.ID_RECEPCAO_PRODUTO = :r"),
            {{QStringLiteral("ri"), rastreado}, {QStringLiteral("r"), v("ID_RECEPCAO_PRODUTO")}});
        if (item.empty())
            recusa(QStringLiteral(
                       "ID Rastreamento não cadastrado para a Ordem Recebimento Informado! Verifique."),
                   TipoMensagem::Erro);
        // Compared as numbers with the product id that step 10 may just have assigned, so a
        // product changed in this same edit is checked by its new value.
        if (numero(item.value(0, QStringLiteral("SEQUENCIAL_PRODUTO"))) != numero(v("SEQUENCIAL_PRODUTO")))
            recusa(
                QStringLiteral(
                    "Produto informado no Rastreamento divergênte do produto da Matéria-Prima! Verifique."),
                TipoMensagem::Erro);
    }

    // The slaughter date, SIF and traceability code go to every item of the order, once every
    // check passed (so a refused raw material leaves the items as they were).
    if (carimba) {
        // The code is built from the record's SIF and date after the checks, so the three values
        // written to the items belong together.
        const QVariant codigo =
            server::call(m_c, QStringLiteral("QELTA_PCP.PKG_PARAMETROS.FORMATA_COD_RASTREABILIDADE"),
                         {m_ordem.codigoEmpresaLinha, v("SIF"), v("DATA_ABATE"), QString()});
        // Rewrites all items of the order, including any that had another date or SIF. Unlike
        // grava it opens no transaction, so a caller that wants the items and the raw material to
        // change together must hold one around valida and the posting of the record.
        m_c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET DATA_ABATE = :d, SIF = :s, "
                                   "RASTREABILIDADE = :r WHERE ID_TABELA_PCP = :op"),
                    {{QStringLiteral("d"), v("DATA_ABATE")},
                     {QStringLiteral("s"), v("SIF")},
                     {QStringLiteral("r"), codigo},
                     {QStringLiteral("op"), m_ordem.idGravado()}});
    }
    Q_UNUSED(pOp);
    return carimba;
}

// Decides whether a raw material may be deleted and deletes nothing itself. Lots and terminals
// must be removed by the user first, whereas the origin rows are not checked here because
// excluiDependentes removes them.
void RegrasMateriaPrima::validaExclusao(const QVariant& idOrdemProducao) {
    const db::Params p{{QStringLiteral("id"), idOrdemProducao}};
    // Binds only :id, which is why the count of items below, made by order, calls valor directly.
    auto conta = [&](const char* sql) { return valor(m_c, QLatin1String(sql), p).toInt(); };
    // When habilitadoUE is set, a single item in the order blocks the deletion, whichever raw
    // material is being removed.
    if (m_ordem.habilitadoUE &&
        valor(m_c, QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP = :op"),
              {{QStringLiteral("op"), m_ordem.idGravado()}})
                .toInt() > 0)
        recusa(QStringLiteral("Necessário excluir os Itens"), TipoMensagem::Aviso,
               QStringLiteral("Excluir!"));
    if (conta("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE WHERE ID_ORDEM_PRODUCAO = :id") > 0)
        recusa(QStringLiteral("É Necessário excluir os Lotes Vinculados a Matéria-Prima"));
    if (conta("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_TERMINAL WHERE ID_ORDEM_PRODUCAO = :id") > 0)
        recusa(QStringLiteral("É Necessário excluir os Terminais Vinculados a Matéria-Prima"));
    if (conta("SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA WHERE ID_ORDEM_PRODUCAO = :id") > 0)
        recusa(QStringLiteral(
            "Atenção! Pesagem Matéria-Prima não pode ser excluída, existe pesagem da Desossa!"));
    // The same condition under which step 13 of valida freezes the product, so a running order can
    // neither swap nor lose its raw material.
    if (m_ordem.localizaMateriaPrimaDesossa && m_ordem.origemEfetiva == QLatin1String("P") &&
        ativaNoControleProducao())
        recusa(kAtivaControle, TipoMensagem::Erro);
}

// Removes the origin rows that point at the raw material, so call it after validaExclusao and
// before the raw material itself is deleted. It opens no transaction of its own, so the caller's
// transaction decides whether these rows and the raw material go together.
void RegrasMateriaPrima::excluiDependentes(const QVariant& idOrdemProducao) {
    m_c.execute(
        QStringLiteral("DELETE FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA WHERE ID_ORDEM_PRODUCAO = :id"),
        {{QStringLiteral("id"), idOrdemProducao}});
}

// Takes the balance from the labels module and uses only its "to produce" part. valida refuses a
// new or changed traced item when the result is zero or less.
double RegrasMateriaPrima::saldoRastreado(const QVariant& idRecepcaoItemRastreado) {
    return labels::saldoRastreioOrigem(m_c, idRecepcaoItemRastreado).saldoProduzir;
}

// Finds the lot for a number typed on the screen. It does not refuse: an empty or zero number, or
// one that matches nothing, gives back a LoteProducao with nothing filled in, and the caller has
// to look at its id.
LoteProducao RegrasMateriaPrima::loteProducao(const QVariant& numeroLote, bool sobra) {
    LoteProducao lote;
    if (numero(numeroLote) == 0)
        return lote;
    // The lot must match company, number, operation and leftover flag together. A null
    // SOBRA_PRODUCAO counts as 0, so a normal raw material finds such a lot and a leftover does
    // not.
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT ID_PARAMETRO_LOTE, DESCRICAO, OPERACAO FROM QELTA_PCP.PARAMETRO_LOTE "
                       "WHERE CODIGO_EMPRESA = :e AND NUMERO_LOTE = :n AND OPERACAO = :o "
                       "AND COALESCE(SOBRA_PRODUCAO, 0) = :s"),
        {{QStringLiteral("e"), m_ordem.codigoEmpresa},
         {QStringLiteral("n"), numeroLote},
         {QStringLiteral("o"), m_ordem.operacaoLote()},
         {QStringLiteral("s"), sobra ? 1 : 0}});
    if (!rs.empty()) {
        lote.id = rs.value(0, QStringLiteral("ID_PARAMETRO_LOTE"));
        lote.descricao = rs.value(0, QStringLiteral("DESCRICAO"));
        lote.operacao = texto(rs.value(0, QStringLiteral("OPERACAO")));
    }
    return lote;
}

// Collects what the screen shows about a goods reception. achada stays false when the id does not
// exist or belongs to another company. The outer joins keep the reception when it has no supplier
// or cattle rancher, so those fields may be null. The sanitary body is the supplier's own; without
// one it is 'SIF' if the supplier has a SIF number, else empty.
RecepcaoMateria RegrasMateriaPrima::recepcao(const QVariant& idRecepcao) {
    RecepcaoMateria r;
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT E.NOME AS FORNECEDOR, PE.CODIGO_ENTIDADE AS COD_PEC, PE.NOME AS NOME_PEC, "
                       "R.TIPO_CERTIFICADO, "
                       "R.CERTIFICADO_SANITARIO, R.TIPO_RASTREABILIDADE, F.SIF, "
                       "CASE WHEN F.ORGAO_SANITARIO IS NOT NULL THEN F.ORGAO_SANITARIO "
                       "     WHEN F.SIF IS NOT NULL THEN 'SIF' END AS ORGAO, "
                       "(SELECT COUNT(*) FROM QELTA_PCP.RECEPCAO_ITEM_RASTREADO RI "
                       " WHERE RI.ID_RECEPCAO_PRODUTO = R.ID_RECEPCAO_PRODUTO) AS RASTREADOS "
                       "FROM QELTA_VEN.RECEPCAO_PRODUTO R "
                       "LEFT JOIN QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = R.ID_ENTIDADE_FORNECEDOR "
                       "LEFT JOIN QELTA_PEC.PECUARISTA P ON P.ID_PECUARISTA = R.ID_PECUARISTA "
                       "LEFT JOIN QELTA_VEN.ENTIDADE PE ON PE.ID_ENTIDADE = P.ID_ENTIDADE "
                       "LEFT JOIN QELTA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = R.CODIGO_FORNECEDOR "
                       "WHERE R.ID_RECEPCAO_PRODUTO = :r AND R.CODIGO_EMPRESA = :e"),
        {{QStringLiteral("r"), idRecepcao}, {QStringLiteral("e"), m_ordem.codigoEmpresa}});
    if (rs.empty())
        return r;
    auto v = [&](const char* column) { return rs.value(0, QLatin1String(column)); };
    r.achada = true;
    r.fornecedor = v("FORNECEDOR");
    // Filled only when there is a name, so the screen does not show a bare " - ". The form gets
    // "12 - NOME" and the grid just "NOME".
    if (!vazio(v("NOME_PEC"))) {
        r.pecuarista = texto(v("COD_PEC")) + QStringLiteral(" - ") + texto(v("NOME_PEC"));
        r.pecuaristaGrid = v("NOME_PEC");
    }
    r.tipoCertificado = texto(v("TIPO_CERTIFICADO"));
    r.certificado = v("CERTIFICADO_SANITARIO");
    r.tipoRastreabilidade = texto(v("TIPO_RASTREABILIDADE"));
    r.sifFornecedor = v("SIF");
    r.orgaoSanitario = texto(v("ORGAO"));
    r.possuiRastreados = numero(v("RASTREADOS")) > 0;
    return r;
}

// Describes the slaughter lot while the user is typing. An empty lot number returns empty text
// before the date and line are asked for, so clearing the field raises no message. A lot that is
// not found also gives empty text, not a refusal.
QString RegrasMateriaPrima::descricaoLoteAbate(const QVariant& numeroLote, const QVariant& dataAbate,
                                               const QVariant& idLinhaAbate) {
    if (vazio(numeroLote))
        return {};
    if (vazio(dataAbate))
        recusa(QStringLiteral("Atenção, informe a data do Abate!"), TipoMensagem::Aviso, {},
               QStringLiteral("DATA_ABATE"));
    if (vazio(idLinhaAbate))
        recusa(QStringLiteral("Atenção, informe a Linha Produção Abate!"), TipoMensagem::Aviso, {},
               QStringLiteral("ID_LINHA_PRODUCAO_ABATE"));
    const QDateTime dia = db::naive(dataAbate.toDateTime().date());
    const db::ResultSet rs = m_c.execute(
        QStringLiteral(
            "SELECT E.CODIGO_ENTIDADE, E.NOME, D.SIGLA FROM QELTA_PEC.LOTE_ABATE LA "
            "LEFT JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO "
            "LEFT JOIN QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO "
            "LEFT JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = LA.ID_DESTINO_ABATE "
            "WHERE LA.NUMERO_LOTE = :n AND LA.DATA >= :d AND LA.DATA < :d2 AND LA.ID_LINHA_PRODUCAO = :l "
            "ORDER BY LA.DATA DESC"),
        {{QStringLiteral("n"), numeroLote},
         {QStringLiteral("d"), dia},
         {QStringLiteral("d2"), dia.addDays(1)},
         {QStringLiteral("l"), idLinhaAbate}});
    if (rs.empty())
        return {};
    // Uses the same pieces and spacing as DESCRICAO_LOTE_ABATE in sqlLista, so the text shown
    // while typing equals the one shown after the list is read again. Change both together.
    QString d = QStringLiteral(" Fornecedor: ") + texto(rs.rows[0].value(0)) + QLatin1Char('-') +
                texto(rs.rows[0].value(1));
    if (!vazio(rs.rows[0].value(2)))
        d += QStringLiteral("Procedência: ") + texto(rs.rows[0].value(2));
    return d;
}

// Returns the product's id and description when the order may use it as raw material, or a pair of
// empty values when the code is unknown or not offered. The caller cannot tell these two cases
// apart.
std::pair<QVariant, QVariant> RegrasMateriaPrima::produtoOferecido(const QString& codigo) {
    QString sql;
    // With process type T any product tied to a material is offered, and neither family nor
    // product line is looked at.
    if (m_ordem.tipoProcesso == QLatin1String("T")) {
        sql = QStringLiteral("SELECT P.SEQUENCIAL_PRODUTO, P.DESCRICAO FROM QELTA_VEN.PRODUTO P "
                             "WHERE P.CODIGO_PRODUTO = :c AND P.CODIGO_MATERIAL IS NOT NULL");
    } else {
        // Two ways in: the product's material is a raw material of the family, or its line has one
        // of the listed origins and its material is of type 'P'. temFam = 0 and rend = 0 switch
        // their conditions off inside the statement: without a family, fam is 0 but is not
        // compared. With yields on, the second way also needs a product group that belongs to a
        // family, and PERTENCE_VARIAS_FAMILIAS = 1 lets any family do.
        sql = QStringLiteral(
            "SELECT P.SEQUENCIAL_PRODUTO, P.DESCRICAO FROM QELTA_VEN.PRODUTO P WHERE P.CODIGO_PRODUTO = :c "
            "AND ("
            " EXISTS (SELECT 1 FROM QELTA_PCP.FAMILIA_MATERIA_PRIMA FM JOIN QELTA_PCP.FAMILIA F ON "
            "F.ID_FAMILIA = FM.ID_FAMILIA "
            "  WHERE FM.CODIGO_MATERIAL = P.CODIGO_MATERIAL AND (:temFam = 0 OR F.ID_FAMILIA = :fam))"
            " OR EXISTS (SELECT 1 FROM QELTA_VEN.LINHA L JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = "
            "P.CODIGO_MATERIAL "
            "  WHERE L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA AND L.ORIGEM IN ('P', 'M', 'E', 'I') AND "
            "M.TIPO_MATERIAL = 'P' "
            "  AND (:rend = 0 OR EXISTS (SELECT 1 FROM QELTA_PCP.GRUPO G JOIN QELTA_PCP.FAMILIA F2 ON "
            "F2.ID_FAMILIA = G.ID_FAMILIA "
            "   WHERE G.ID_GRUPO = P.ID_GRUPO AND (:temFam = 0 OR F2.ID_FAMILIA = :fam OR "
            "P.PERTENCE_VARIAS_FAMILIAS = 1)))))");
    }
    const db::ResultSet rs = m_c.execute(sql, {{QStringLiteral("c"), codigo},
                                               {QStringLiteral("fam"), numero(m_ordem.idFamilia)},
                                               {QStringLiteral("temFam"), vazio(m_ordem.idFamilia) ? 0 : 1},
                                               {QStringLiteral("rend"), m_ordem.utilizaRendimento ? 1 : 0}});
    if (rs.empty())
        return {};
    return {rs.rows[0].value(0), rs.rows[0].value(1)};
}

// All three values must agree: the traced item, its reception and the product code. An empty
// result therefore means they do not belong together, without telling which one differs. The
// item's own document wins over the certificate of the reception.
db::ResultSet RegrasMateriaPrima::itemRastreado(const QVariant& idItem, const QVariant& idRecepcao,
                                                const QString& codigoProduto) {
    return m_c.execute(
        QStringLiteral(
            "SELECT RI.SIF, COALESCE(RI.DOCUMENTO, R.CERTIFICADO_SANITARIO) AS DOCUMENTO, P.CODIGO_PRODUTO, "
            "P.DESCRICAO, RI.LOTE, RI.DATA_PRODUCAO, RI.DATA_VALIDADE "
            "FROM QELTA_PCP.RECEPCAO_ITEM_RASTREADO RI "
            "JOIN QELTA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = RI.ID_RECEPCAO_PRODUTO "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = RI.SEQUENCIAL_PRODUTO "
            "WHERE RI.ID_RECEPCAO_ITEM_RASTREADO = :ri AND RI.ID_RECEPCAO_PRODUTO = :r "
            "AND P.CODIGO_PRODUTO = :c"),
        {{QStringLiteral("ri"), idItem},
         {QStringLiteral("r"), idRecepcao},
         {QStringLiteral("c"), codigoProduto}});
}

// Links each slaughter lot in its own commit. If the third of five fails, the first two stay
// linked and the last two are not tried, unless the caller holds a transaction around the call.
void RegrasMateriaPrima::incluiLotesAbate(const QVariant& idOrdemProducao, const QVariant& idLinhaAbate,
                                          const QVector<QVariant>& lotes) {
    for (const QVariant& lote : lotes)
        grava(m_c,
              QStringLiteral(
                  "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, ID_ORDEM_PRODUCAO, "
                  "ID_LINHA_PRODUCAO_ABATE, ID_LOTE_ABATE) VALUES (:id, :op, :l, :la)"),
              {{QStringLiteral("id"), proximo(m_c, "QELTA_PCP.SQ_ORDEM_PRODUCAO_LOTE")},
               {QStringLiteral("op"), idOrdemProducao},
               {QStringLiteral("l"), idLinhaAbate},
               {QStringLiteral("la"), QVariant(numero(lote))}});
}

// A link is kept once the order has an entry lot made from that slaughter lot. The join on
// ID_TABELA_PCP limits this to the same order, so production from the same lot in another order
// does not block the removal.
void RegrasMateriaPrima::excluiLoteAbate(const QVariant& idOrdemProducaoLote) {
    if (valor(
            m_c,
            QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE OL "
                           "JOIN QELTA_PCP.ORDEM_PRODUCAO M ON M.ID_ORDEM_PRODUCAO = OL.ID_ORDEM_PRODUCAO "
                           "JOIN QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE LL ON LL.ID_LOTE_ABATE = OL.ID_LOTE_ABATE "
                           "JOIN QELTA_PCP.LOTE_ENTRADA L ON L.ID_LOTE_ENTRADA = LL.ID_LOTE_ENTRADA "
                           "AND L.ID_TABELA_PCP = M.ID_TABELA_PCP "
                           "WHERE OL.ID_ORDEM_PRODUCAO_LOTE = :id"),
            {{QStringLiteral("id"), idOrdemProducaoLote}})
            .toInt() > 0)
        recusa(QStringLiteral(
            "Operação não permitida! Exitem etiquetas produzidas com este Lote Abate nesta Ordem de "
            "Produção!"));
    grava(m_c, QStringLiteral("DELETE FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE WHERE ID_ORDEM_PRODUCAO_LOTE = :id"),
          {{QStringLiteral("id"), idOrdemProducaoLote}});
}

// Works like incluiLotesAbate: one key and one commit per terminal, so a failure midway keeps the
// ones already stored.
void RegrasMateriaPrima::incluiTerminais(const QVariant& idOrdemProducao,
                                         const QVector<QVariant>& terminais) {
    for (const QVariant& terminal : terminais)
        grava(m_c,
              QStringLiteral("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_TERMINAL (ID_ORDEM_PRODUCAO_TERMINAL, "
                             "ID_ORDEM_PRODUCAO, ID_PARAMETRO_BALANCA) VALUES (:id, :op, :t)"),
              {{QStringLiteral("id"), proximo(m_c, "QELTA_PCP.SQ_ORDEM_PRODUCAO_TERMINAL")},
               {QStringLiteral("op"), idOrdemProducao},
               {QStringLiteral("t"), QVariant(numero(terminal))}});
}

// Removes one link without conditions. validaExclusao refuses to delete a raw material while such
// links remain.
void RegrasMateriaPrima::excluiTerminal(const QVariant& idOrdemProducaoTerminal) {
    grava(m_c,
          QStringLiteral(
              "DELETE FROM QELTA_PCP.ORDEM_PRODUCAO_TERMINAL WHERE ID_ORDEM_PRODUCAO_TERMINAL = :id"),
          {{QStringLiteral("id"), idOrdemProducaoTerminal}});
}

// Brings the link to the state asked for and writes only when it differs. Marking twice does not
// add a second row, and unmarking something that is not marked does nothing.
void RegrasMateriaPrima::marcaProcedencia(const QVariant& idOrdemProducao, const QVariant& idDestino,
                                          bool marcado) {
    const db::Params p{{QStringLiteral("op"), idOrdemProducao}, {QStringLiteral("d"), idDestino}};
    const bool existe =
        valor(m_c,
              QStringLiteral(
                  "SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA WHERE ID_ORDEM_PRODUCAO = :op "
                  "AND ID_DESTINO_ABATE = :d"),
              p)
            .toInt() > 0;
    if (marcado && !existe)
        grava(
            m_c,
            QStringLiteral("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA (ID_ORDEM_PRODUCAO_PROCEDENCIA, "
                           "ID_ORDEM_PRODUCAO, ID_DESTINO_ABATE) VALUES (:id, :op, :d)"),
            {{QStringLiteral("id"), proximo(m_c, "QELTA_PCP.SQ_ORDEM_PRODUCAO_PROCEDENCIA")},
             {QStringLiteral("op"), idOrdemProducao},
             {QStringLiteral("d"), idDestino}});
    else if (!marcado && existe)
        grava(m_c,
              QStringLiteral("DELETE FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA WHERE ID_ORDEM_PRODUCAO = :op "
                             "AND ID_DESTINO_ABATE = :d"),
              p);
}

// Marks, unmarks or inverts the origins of a raw material. It goes through active destinations of
// type 'P' only, so a link to a destination that has since become inactive is left as it is, even
// when clearing them all.
void RegrasMateriaPrima::selecionaProcedencias(const QVariant& idOrdemProducao, Selecao selecao) {
    const db::ResultSet destinos = m_c.execute(
        QStringLiteral(
            "SELECT D.ID_DESTINO_ABATE, (SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA OP "
            " WHERE OP.ID_ORDEM_PRODUCAO = :op AND OP.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE) "
            "FROM QELTA_PEC.DESTINO_ABATE D WHERE D.TIPO_DESTINO = 'P' AND D.ATIVO = 1 "
            "ORDER BY D.PRIORIDADE, D.ID_DESTINO_ABATE"),
        {{QStringLiteral("op"), idOrdemProducao}});
    for (const auto& row : destinos.rows) {
        const bool marcado = row.value(1).toInt() > 0;
        const bool fica = selecao == Selecao::Todos ? true : selecao == Selecao::Nenhum ? false : !marcado;
        // marcaProcedencia reads the link again and commits by itself, so this costs a query per
        // destination and a failure leaves the earlier ones changed.
        marcaProcedencia(idOrdemProducao, row.value(0), fica);
    }
}

// One more than the highest number used by this raw material. The first weighing gets 1 because
// the null MAX counts as 0. Gaps are not filled again: after 1, 2 and 7 comes 8.
int RegrasMateriaPrima::proximoNumeroPesagem(const QVariant& idOrdemProducao) {
    return int(numero(
               valor(m_c,
                     QStringLiteral(
                         "SELECT MAX(NUMERO) FROM QELTA_PEC.PESAGEM_DESOSSA WHERE ID_ORDEM_PRODUCAO = :id"),
                     {{QStringLiteral("id"), idOrdemProducao}}))) +
           1;
}

// User and time come from the database session, not from the workstation. Raw material, product,
// number and lot are not known yet; validaPesagem fills them once the product code has been typed.
void RegrasMateriaPrima::valoresNovaPesagem(db::DataSet& pesagem) {
    auto set = [&](const char* column, const QVariant& value) {
        pesagem.fieldByName(QLatin1String(column)) = value;
    };
    set("ID_PESAGEM_DESOSSA", proximo(m_c, "QELTA_PEC.SQ_PESAGEM_DESOSSA"));
    set("USUARIO", m_c.execute(QStringLiteral("SELECT qelta_user()")).scalar());
    set("DATA_MOVIMENTO", m_c.execute(QStringLiteral("SELECT ") + m_c.dialect().serverNow()).scalar());
    set("FORMA_ENTRADA", QStringLiteral("M"));
    set("ID_TABELA_PCP", m_ordem.idGravado());
}

// If the product appears more than once, the lowest id wins and leftovers are passed over.
// validaPesagem picks with the same filter and order, so the raw material offered on screen is the
// one the weighing is stored under.
QVariant RegrasMateriaPrima::materiaDoProduto(const QString& codigoProduto) {
    return valor(
        m_c,
        QStringLiteral("SELECT M.ID_ORDEM_PRODUCAO FROM QELTA_PCP.ORDEM_PRODUCAO M "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = M.SEQUENCIAL_PRODUTO "
                       "WHERE M.ID_TABELA_PCP = :op AND P.CODIGO_PRODUTO = :c AND COALESCE(M.SOBRA, 0) = 0 "
                       "ORDER BY M.ID_ORDEM_PRODUCAO"),
        {{QStringLiteral("op"), m_ordem.idGravado()}, {QStringLiteral("c"), codigoProduto}});
}

// With yields on, the lot must be linked to the order's family, and an unknown number is refused
// by the same count of zero. With yields off there is no refusal, and an unknown number gives an
// empty description.
QVariant RegrasMateriaPrima::descricaoLotePesagem(const QVariant& numeroLote) {
    if (vazio(numeroLote))
        return {};
    if (m_ordem.utilizaRendimento &&
        valor(m_c,
              QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.PARAMETRO_LOTE L JOIN QELTA_PCP.FAMILIA_LOTE FL "
                             "ON FL.ID_PARAMETRO_LOTE = L.ID_PARAMETRO_LOTE AND FL.ID_FAMILIA = :f "
                             "WHERE L.CODIGO_EMPRESA = :e AND L.NUMERO_LOTE = :n"),
              {{QStringLiteral("f"), m_ordem.idFamilia},
               {QStringLiteral("e"), m_ordem.codigoEmpresa},
               {QStringLiteral("n"), numeroLote}})
                .toInt() == 0)
        recusa(QStringLiteral("Este Lote não pertence à Família %1!").arg(m_ordem.descricaoFamilia),
               TipoMensagem::Erro, {}, QStringLiteral("NUMERO_LOTE"));
    return valor(m_c,
                 QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e "
                                "AND NUMERO_LOTE = :n"),
                 {{QStringLiteral("e"), m_ordem.codigoEmpresa}, {QStringLiteral("n"), numeroLote}});
}

// Reads the closing date from the database and not from m_ordem, so an order closed after the
// screen was opened is noticed.
void RegrasMateriaPrima::validaAcessoAoEncerramento() {
    if (!vazio(valor(
            m_c, QStringLiteral("SELECT DATA_FECHAMENTO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), m_ordem.idGravado()}})))
        recusa(QStringLiteral(
            "Operação não permitida! Esta Ordem de Produção já está com a Produção Encerrada. Por "
            "favor verifique."));
}

// Checks a boning weighing and completes its record. A new one needs this before it is inserted,
// because raw material, product and lot are filled only here, and the number too when it was left
// blank.
void RegrasMateriaPrima::validaPesagem(db::DataSet& pesagem, bool inserindo) {
    auto f = [&](const char* column) { return pesagem.fieldByName(QLatin1String(column)); };
    const QString codigo = texto(f("CODIGO_PRODUTO").value()).trimmed();
    // The fourth column counts the weighings already stored for the raw material. It is compared
    // below with the third, the planned quantity.
    const db::ResultSet mp = m_c.execute(
        QStringLiteral("SELECT M.ID_ORDEM_PRODUCAO, M.SEQUENCIAL_PRODUTO, M.QUANTIDADE, "
                       "(SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA PD WHERE PD.ID_ORDEM_PRODUCAO = "
                       "M.ID_ORDEM_PRODUCAO) "
                       "FROM QELTA_PCP.ORDEM_PRODUCAO M JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
                       "M.SEQUENCIAL_PRODUTO "
                       "WHERE M.ID_TABELA_PCP = :op AND P.CODIGO_PRODUTO = :c AND COALESCE(M.SOBRA, 0) = 0 "
                       "ORDER BY M.ID_ORDEM_PRODUCAO"),
        {{QStringLiteral("op"), m_ordem.idGravado()}, {QStringLiteral("c"), codigo}});
    if (codigo.isEmpty() || mp.empty())
        recusa(
            QStringLiteral("Este produto não está cadastrado como Matéria-Prima para esta Ordem de Produção! "
                           "Verifique!"),
            TipoMensagem::Erro, {}, QStringLiteral("CODIGO_PRODUTO"));
    if (inserindo) {
        // Tests whether one more piece still fits. With a quantity of 5 and 4 weighings, 5 < 5 is
        // false and the fifth is accepted; with 5 weighings, 5 < 6 refuses the sixth. An empty
        // quantity counts as 0 and refuses the first weighing. Edits are not tested, since they
        // add no piece.
        if (numero(mp.rows[0].value(2)) < numero(mp.rows[0].value(3)) + 1)
            recusa(QStringLiteral(
                       "ATENÇÃO!  Já foi informado a quantidade total de peças para a Matéria-Prima %1.")
                       .arg(codigo),
                   TipoMensagem::Erro);
        f("ID_ORDEM_PRODUCAO") = mp.rows[0].value(0);
        f("SEQUENCIAL_PRODUTO") = mp.rows[0].value(1);
        // A number the user typed is kept; only a blank one is filled in.
        if (vazio(f("NUMERO").value()))
            f("NUMERO") = proximoNumeroPesagem(mp.rows[0].value(0));
    }
    // Done for edits too, so the record follows the lot number shown. An unknown number makes it
    // null. The UPDATE in gravacaoPesagem writes the weight alone, so on an edit this value is not
    // stored.
    f("ID_PARAMETRO_LOTE") = valor(
        m_c,
        QStringLiteral("SELECT ID_PARAMETRO_LOTE FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e "
                       "AND NUMERO_LOTE = :n"),
        {{QStringLiteral("e"), m_ordem.codigoEmpresa}, {QStringLiteral("n"), f("NUMERO_LOTE").value()}});
}

// Has the database work out the raw materials from the technical sheets and returns the order's
// new total quantity, leftovers not included. Both refusals come before the transaction, so a
// refused call changes nothing.
double RegrasMateriaPrima::atualizaDaFichaTecnica() {
    if (ativaNoControleProducao())
        recusa(kAtivaControle, TipoMensagem::Erro);
    // One product without a technical sheet stops the whole calculation. DISTINCT names each
    // product once in the message, even if the order has it in several items.
    const db::ResultSet sem = m_c.execute(
        QStringLiteral(
            "SELECT DISTINCT P.CODIGO_PRODUTO FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "WHERE I.ID_TABELA_PCP = :op AND P.ID_FICHA_TECNICA IS NULL ORDER BY P.CODIGO_PRODUTO"),
        {{QStringLiteral("op"), m_ordem.idGravado()}});
    if (!sem.empty()) {
        QStringList codigos;
        for (const auto& row : sem.rows)
            codigos << texto(row.value(0));
        recusa(QStringLiteral("Não foi Possível gerar as Matérias-Primas pois o(s) Produto(s) \r") +
               codigos.join(QStringLiteral(", ")) + QStringLiteral("\r não possuem Ficha Técnica."));
    }
    db::Transaction t(m_c);
    server::call(m_c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_MAT_PRIMA"),
                 {m_ordem.idGravado()});
    t.commit();
    // Read after the commit, so it is the total as stored. An order left without raw materials
    // gives a null sum, returned as 0.
    return numero(
        valor(m_c,
              QStringLiteral("SELECT SUM(QUANTIDADE) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op "
                             "AND COALESCE(SOBRA, 0) = 0"),
              {{QStringLiteral("op"), m_ordem.idGravado()}}));
}

// Writes the programmed quantities of the mixes under one lot and one origin, both required before
// anything is written. Each mix has its own transaction: if the third fails, the first two stay
// saved.
void RegrasMateriaPrima::gravaMix(const QVariant& idParametroLote, const QVariant& idProcedencia,
                                  const QVariant& dataAbate, const QVector<Mix>& mixes) {
    if (vazio(idParametroLote))
        recusa(QStringLiteral("Atenção! Informe o campo Lote!"), TipoMensagem::Aviso, {},
               QStringLiteral("NUMERO_LOTE"));
    if (vazio(idProcedencia))
        recusa(QStringLiteral("Atenção! Informe o campo Procedência!"), TipoMensagem::Aviso, {},
               QStringLiteral("ID_PROCEDENCIA"));
    for (const Mix& mix : mixes) {
        db::Transaction t(m_c);
        // The stored row and the quantity decide together. A quantity of 10 inserts without a row
        // and updates with one; a quantity of 0 deletes an existing row and otherwise writes
        // nothing.
        const QVariant existente =
            valor(m_c,
                  QStringLiteral("SELECT ID_ITEM_TABELA_PCP_MIX FROM QELTA_PCP.ITEM_TABELA_PCP_MIX "
                                 "WHERE ID_TABELA_PCP = :op AND ID_MIX_CORTE = :m"),
                  {{QStringLiteral("op"), m_ordem.idGravado()}, {QStringLiteral("m"), mix.idMix}});
        if (mix.programado <= 0) {
            if (vazio(existente))
                continue; // never programmed: nothing to write
            m_c.execute(QStringLiteral(
                            "DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_MIX WHERE ID_ITEM_TABELA_PCP_MIX = :id"),
                        {{QStringLiteral("id"), existente}});
        } else if (vazio(existente)) {
            m_c.execute(
                QStringLiteral(
                    "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_MIX (ID_ITEM_TABELA_PCP_MIX, ID_TABELA_PCP, "
                    "ID_MIX_CORTE, ID_PROCEDENCIA, ID_PARAMETRO_LOTE, DATA_ABATE, QUANTIDADE_PROGRAMADA) "
                    "VALUES (:id, :op, :m, :p, :l, :d, :q)"),
                {{QStringLiteral("id"), proximo(m_c, "QELTA_PCP.SQ_ITEM_TABELA_PCP_MIX")},
                 {QStringLiteral("op"), m_ordem.idGravado()},
                 {QStringLiteral("m"), mix.idMix},
                 {QStringLiteral("p"), idProcedencia},
                 {QStringLiteral("l"), idParametroLote},
                 {QStringLiteral("d"), vazio(dataAbate) ? QVariant() : dataAbate},
                 {QStringLiteral("q"), mix.programado}});
        } else {
            // Without a slaughter date in the header the stored one stays.
            m_c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP_MIX SET QUANTIDADE_PROGRAMADA = :q, "
                                       "ID_PARAMETRO_LOTE = :l, ID_PROCEDENCIA = :p, "
                                       "DATA_ABATE = CASE WHEN :temData = 1 THEN :d ELSE DATA_ABATE END "
                                       "WHERE ID_ITEM_TABELA_PCP_MIX = :id"),
                        {{QStringLiteral("q"), mix.programado},
                         {QStringLiteral("l"), idParametroLote},
                         {QStringLiteral("p"), idProcedencia},
                         {QStringLiteral("temData"), vazio(dataAbate) ? 0 : 1},
                         {QStringLiteral("d"), vazio(dataAbate) ? QVariant() : dataAbate},
                         {QStringLiteral("id"), existente}});
        }
        // Runs after the row has been written and before the commit, so the procedure works on the
        // new quantities and its effect is committed or lost together with the row.
        server::call(m_c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_PRODUTOS_MIX"),
                     {m_ordem.idGravado()});
        t.commit();
    }
}

// Deletes the mix row and then calls the same procedure gravaMix uses, in one transaction. Without
// that call the order's products would not be brought in line with the remaining mixes.
void RegrasMateriaPrima::excluiMix(const QVariant& idItemTabelaPcpMix) {
    db::Transaction t(m_c);
    m_c.execute(
        QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_MIX WHERE ID_ITEM_TABELA_PCP_MIX = :id"),
        {{QStringLiteral("id"), idItemTabelaPcpMix}});
    server::call(m_c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_PRODUTOS_MIX"),
                 {m_ordem.idGravado()});
    t.commit();
}

// Lists the slaughter lots of a day that can supply a product family. It uses only the session and
// values passed in, not the state of an order. An empty date gives an empty list without asking
// the database.
QVector<RegrasMateriaPrima::LinhaEscala> RegrasMateriaPrima::escalaAbate(db::Connection& c,
                                                                         const QVariant& data,
                                                                         const QVariant& empresa,
                                                                         const QVariant& idFamilia) {
    QVector<LinhaEscala> escala;
    if (vazio(data))
        return escala;
    const QDateTime dia = db::naive(data.toDateTime().date());
    // A lot is listed when its cattle purchase order has at least one species whose product's
    // material is a raw material of the family. EXISTS keeps one line per lot even when several
    // species qualify, where a plain join would repeat it.
    const db::ResultSet rs = c.execute(
        QStringLiteral("SELECT LA.ID_LOTE_ABATE, LA.SEQUENCIA, LA.NUMERO_LOTE, LA.ID_ORDEM_COMPRA_GADO, "
                       "LA.RASTREADO, D.SIGLA "
                       "FROM QELTA_PEC.LOTE_ABATE LA "
                       "LEFT JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = LA.ID_DESTINO_ABATE "
                       "WHERE LA.DATA >= :d AND LA.DATA < :d2 AND LA.CODIGO_EMPRESA = :e AND EXISTS ("
                       " SELECT 1 FROM QELTA_PEC.ITEM_ORDEM_COMPRA_GADO IO "
                       " JOIN QELTA_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = IO.ID_ESPECIE_GADO "
                       " JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = EG.SEQUENCIAL_PRODUTO "
                       " JOIN QELTA_PCP.FAMILIA_MATERIA_PRIMA FM ON FM.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
                       " WHERE IO.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO AND FM.ID_FAMILIA = :f) "
                       "ORDER BY LA.SEQUENCIA, LA.NUMERO_LOTE"),
        {{QStringLiteral("d"), dia},
         {QStringLiteral("d2"), dia.addDays(1)},
         {QStringLiteral("e"), empresa},
         {QStringLiteral("f"), idFamilia}});
    for (const auto& row : rs.rows) {
        const QVariantList lote{row.value(0)};
        // Each row makes six calls to the server, so a day with 40 lots costs 240 calls on top of
        // the query. Keep this in mind before adding another column this way.
        auto chama = [&](const char* nome, const QVariantList& args) {
            return server::call(c, QLatin1String(nome), args);
        };
        LinhaEscala l;
        l.sequencia = row.value(1);
        l.lote = row.value(2);
        // The pen list is cut to 40 characters and the rancher text below to 200, so long values
        // arrive shortened and without a mark.
        l.curral = texto(chama("QELTA_PEC.PKG_LOTE_ABATE.CURRAIS", lote)).left(40);
        l.ordemCompra = row.value(3);
        l.pecuarista = texto(chama("QELTA_PEC.PKG_LOTE_ABATE.PECUARISTA", lote)).left(200);
        l.observacao = chama("QELTA_PEC.PKG_LOTE_ABATE.OBSERVACAO", lote);
        // Takes the cattle purchase order and not the lot, unlike the other calls in this loop.
        l.especie = chama("QELTA_PEC.PKG_ESPECIE_GADO.DESCRICAO_ESPECIES", {row.value(3)});
        l.quantidade = chama("QELTA_PEC.PKG_LOTE_ABATE.QUANTIDADE_CABECAS", lote);
        l.rastreado = um(row.value(4)) ? QStringLiteral("Sim") : QStringLiteral("Não");
        l.destino = row.value(5);
        l.previsaoInicio = chama("QELTA_PEC.PKG_LOTE_ABATE.PREVISAO_INICIO", lote);
        escala << l;
    }
    return escala;
}

// The statement of the raw-material list, one list for :SOBRA 0 and one for 1. valida looks for
// OBSERVACAO_REDUZIDA, NUMERO_LOTE, CODIGO_PRODUTO and NUMERO_LOTE_PRODUCAO by name and skips the
// matching steps when a column is absent, so renaming an alias turns checks off without an error.
// The outer joins keep a raw material whose origin, lot or product is not filled in. QTDE_TOTAL
// repeats on each row the sum of all rows with the same leftover flag.
QStringList RegrasMateriaPrima::sqlLista() {
    return {
        "SELECT M.*, PR.DESCRICAO AS DESCRICAO_PROCEDENCIA, PR.METODO_CUSTO_MP,",
        "  SUBSTR(M.OBSERVACAO, 1, 250) AS OBSERVACAO_REDUZIDA, EF.NOME AS NOME_FORNECEDOR,",
        "  LA.NUMERO_LOTE, LPA.DESCRICAO AS DESCRICAO_LINHA_PRODUCAO_ABATE,",
        "  CASE WHEN LA.ID_LOTE_ABATE IS NULL THEN '' ELSE ' Fornecedor: ' || "
        "COALESCE(CAST(EP.CODIGO_ENTIDADE AS "
        "VARCHAR(20)), '') || '-' || COALESCE(EP.NOME, '') || CASE WHEN DA.SIGLA IS NULL THEN '' ELSE "
        "'Procedência: ' || "
        "DA.SIGLA END END AS DESCRICAO_LOTE_ABATE,",
        "  P.CODIGO_PRODUTO, P.DESCRICAO AS DESCRICAO_PRODUTO, PL.DESCRICAO AS DESCRICAO_LOTE,",
        "  PL.NUMERO_LOTE AS NUMERO_LOTE_PRODUCAO,",
        "  CASE WHEN PEC.ID_PECUARISTA IS NULL THEN NULL ELSE COALESCE(CAST(EPC.CODIGO_ENTIDADE AS "
        "VARCHAR(20)), '') || ' - ' "
        "|| EPC.NOME END AS PECUARISTA, EPC.NOME AS PECUARISTA_GRID,",
        "  CASE WHEN PRC.ID_PROCESSO IS NULL THEN NULL",
        "       ELSE CAST(COALESCE(LP.SEQUENCIA, 0) AS VARCHAR(10)) || ' - ' || PRC.DESCRICAO END AS "
        "DESCRICAO_PROCESSO,",
        "  COALESCE(LP.SEQUENCIA, 0) AS SEQUENCIA_PROCESSO, UM.DESCRICAO AS DESCRICAO_UNIDADE_MEDIDA,",
        "  (SELECT SUM(M2.QUANTIDADE) FROM QELTA_PCP.ORDEM_PRODUCAO M2 WHERE M2.ID_TABELA_PCP = "
        "M.ID_TABELA_PCP",
        "   AND COALESCE(M2.SOBRA, 0) = COALESCE(M.SOBRA, 0)) AS QTDE_TOTAL,",
        "  PRR.CODIGO_PRODUTO AS CODIGO_PRODUTO_RASTREADO, PRR.DESCRICAO AS DESCRICAO_PRODUTO_RASTREADO,",
        "  RI.SIF AS SIF_RASTREADO, COALESCE(RI.DOCUMENTO, R.CERTIFICADO_SANITARIO) AS DOCUMENTO_RASTREADO,",
        "  RI.DATA_PRODUCAO AS DATA_PRODUCAO_RASTREADO, RI.DATA_VALIDADE AS DATA_VALIDADE_RASTREADO,",
        "  RI.LOTE AS LOTE_RASTREADO",
        "FROM QELTA_PCP.ORDEM_PRODUCAO M",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = M.ID_TABELA_PCP",
        "LEFT JOIN QELTA_PCP.PROCEDENCIA PR ON PR.ID_PROCEDENCIA = M.ID_PROCEDENCIA",
        "LEFT JOIN QELTA_VEN.RECEPCAO_PRODUTO R ON R.ID_RECEPCAO_PRODUTO = M.ID_RECEPCAO_PRODUTO",
        "LEFT JOIN QELTA_VEN.ENTIDADE EF ON EF.ID_ENTIDADE = R.ID_ENTIDADE_FORNECEDOR",
        "LEFT JOIN QELTA_PEC.PECUARISTA PEC ON PEC.ID_PECUARISTA = R.ID_PECUARISTA",
        "LEFT JOIN QELTA_VEN.ENTIDADE EPC ON EPC.ID_ENTIDADE = PEC.ID_ENTIDADE",
        "LEFT JOIN QELTA_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = M.ID_LOTE_ABATE",
        "LEFT JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO",
        "LEFT JOIN QELTA_VEN.ENTIDADE EP ON EP.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO",
        "LEFT JOIN QELTA_PEC.DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = LA.ID_DESTINO_ABATE",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO LPA ON LPA.ID_LINHA_PRODUCAO = M.ID_LINHA_PRODUCAO_ABATE",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = M.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = M.ID_PARAMETRO_LOTE",
        "LEFT JOIN QELTA_PCP.PROCESSO PRC ON PRC.ID_PROCESSO = M.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = M.ID_PROCESSO",
        "LEFT JOIN QELTA_MAT.UNIDADE_MEDIDA UM ON UM.CODIGO_UNIDADE_MEDIDA = M.CODIGO_UNIDADE_MEDIDA",
        "LEFT JOIN QELTA_PCP.RECEPCAO_ITEM_RASTREADO RI ON RI.ID_RECEPCAO_ITEM_RASTREADO = "
        "M.ID_RECEPCAO_ITEM_RASTREADO",
        "LEFT JOIN QELTA_VEN.PRODUTO PRR ON PRR.SEQUENCIAL_PRODUTO = RI.SEQUENCIAL_PRODUTO",
        "WHERE M.ID_TABELA_PCP = :ID_TABELA_PCP AND COALESCE(M.SOBRA, 0) = :SOBRA",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), M.ID_ORDEM_PRODUCAO",
    };
}

// The list joins many tables, but changes go to ORDEM_PRODUCAO alone, with ID_ORDEM_PRODUCAO as
// the key.
db::UpdateSql RegrasMateriaPrima::gravacao(db::Connection& c) {
    return apoio::gravacaoDaTabela(c, QStringLiteral("QELTA_PCP.ORDEM_PRODUCAO"),
                                   QStringLiteral("ID_ORDEM_PRODUCAO"), QStringLiteral("ID_TABELA_PCP"));
}

// Writes weighings from a data set. The insert stores 'M' as the form of entry whatever the record
// holds, and it has no ID_TABELA_PCP: the weighing reaches its order through the raw material.
// Both update and delete find the row by the key as it was read.
db::UpdateSql RegrasMateriaPrima::gravacaoPesagem() {
    db::UpdateSql u;
    u.insertSql = {
        QStringLiteral(
            "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, NUMERO, "
            "PESO, USUARIO, SEQUENCIAL_PRODUTO, ID_PARAMETRO_LOTE, DATA_MOVIMENTO, FORMA_ENTRADA)"),
        QStringLiteral("VALUES (:ID_PESAGEM_DESOSSA, :ID_ORDEM_PRODUCAO, :NUMERO, :PESO, :USUARIO, "
                       ":SEQUENCIAL_PRODUTO, :ID_PARAMETRO_LOTE, :DATA_MOVIMENTO, 'M')")};
    // Only the weight of a weighing changes.
    u.modifySql = {QStringLiteral("UPDATE QELTA_PEC.PESAGEM_DESOSSA SET PESO = :PESO"),
                   QStringLiteral("WHERE ID_PESAGEM_DESOSSA = :OLD_ID_PESAGEM_DESOSSA")};
    // Deletes by key without further conditions, so whether a weighing may go has to be decided
    // before the record is deleted from the data set.
    u.deleteSql = {QStringLiteral(
        "DELETE FROM QELTA_PEC.PESAGEM_DESOSSA WHERE ID_PESAGEM_DESOSSA = :OLD_ID_PESAGEM_DESOSSA")};
    return u;
}

} // namespace qelta::scheduling
