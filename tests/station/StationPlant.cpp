/*
 * Seeds a production order whose boxes are printed with a small test label, and builds the bytes
 * those labels should have. semeiaOrdemCaixas writes the settings, the order and the label layout;
 * operadorDoLote then lets a user work its lot. After boxes have been produced, rotulosOrdem reads
 * them back from LOTE_ENTRADA and joins one rotuloCaixa for each row, for comparison with what was
 * printed. The layout fields and rotuloCaixa describe the same label and must change together.
 */
#include "StationPlant.h"

#include "platform/db/DateTime.h"

#include <QDate>
#include <QStringList>

namespace qelta::test {

namespace {
void run(db::Connection& c, const QString& sql, const db::Params& p = {}) {
    c.execute(sql, p);
}
} // namespace

// Takes the time from the database and not from this machine, then lets diaProducao turn it into
// the production day, using the start hour set for company 1.
QDate diaDeProducao(db::Connection& c) {
    const QDateTime agora = c.execute(QStringLiteral("SELECT qelta_sysdate()")).scalar().toDateTime();
    const QString inicio =
        c.execute(QStringLiteral("SELECT HORA_INICIO_DIA FROM QELTA_PCP.PARAMETROS WHERE CODIGO_EMPRESA = 1"))
            .scalar()
            .toString();
    return db::diaProducao(agora, inicio);
}

// ordem is the key of the order, its hours row, its item and its lot parameter; layout is the key
// of the layout and its record. Neither may be in use in those tables, so a second order needs new
// numbers. A quantidade of 0 or less leaves the quantity to produce NULL.
void semeiaOrdemCaixas(db::Connection& c, double ordem, double layout, int quantidade) {
    const QVariant hoje = db::naive(diaDeProducao(c));
    // Has to come before the new item is inserted below: it changes the items of product 1 that
    // exist at this point, and would otherwise turn the new 'A' into 'P' as well.
    run(c,
        QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'P' WHERE SEQUENCIAL_PRODUTO = 1"));
    run(c, QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET DIAS_LIMITE_PRODUCAO = 3, "
                          "IMPRESSAO_AUTOMATICA_PRODUCAO = 1, CONFIRMAR_PRODUTO_SAIDA_PROD = 0, "
                          "UTILIZA_CONTROLE_PRODUCAO = 0 WHERE CODIGO_EMPRESA = 1"));
    run(c, QStringLiteral("UPDATE QELTA.CONFIG_QELTA SET UTILIZA_RENDIMENTO = 0"));
    run(c, QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET FORMATO_NUMERO_CAIXA = '000000', "
                          "IMPRIME_EMPRESA = 1 WHERE CODIGO_EMPRESA = 1"));
    run(c, QStringLiteral(
               "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = '7' WHERE ID_LINHA_PRODUCAO = 1"));
    run(c, QStringLiteral(
               "UPDATE QELTA_VEN.PRODUTO SET IMPRIMIR_ETIQUETA_PRODUCAO = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
    // Takes the order's number as its id; the item below points to it, and operadorDoLote relies
    // on the two being equal.
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
            "DESCRICAO, OPERACAO, SOBRA_PRODUCAO, VALIDA_PESO, VALIDA_QTDE_PECA) VALUES (:id, 1, 98, "
            "'LOTE DE TESTE', 'PR', 0, 0, 0)"),
        {{QStringLiteral("id"), ordem}});
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
            "DESCRICAO, DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, OPERACAO, ORIGEM, "
            "FINALIZA_ORDEM_AUTOMATICO) VALUES (:id, 1, 1, 'DESOSSA DE TESTE', :hoje, 0, 'A', 'P', "
            "'P', 1)"),
        {{QStringLiteral("id"), ordem}, {QStringLiteral("hoje"), hoje}});
    // Started in the production-hours control, output weighing on.
    run(c,
        QStringLiteral("INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                       "ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (:id, :id, 'A', :hoje)"),
        {{QStringLiteral("id"), ordem}, {QStringLiteral("hoje"), hoje}});
    // The same :id fills the item's own key, its order and its lot parameter.
    run(c,
        QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                       "SEQUENCIAL_PRODUTO, SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, "
                       "PRIORIDADE_PRODUCAO, ID_LAYOUT_EXP, ID_PARAMETRO_LOTE) VALUES (:id, :id, 1, 'A', :q, "
                       "'U', 1, :layout, :id)"),
        {{QStringLiteral("id"), ordem},
         {QStringLiteral("layout"), layout},
         {QStringLiteral("q"), quantidade > 0 ? QVariant(quantidade) : QVariant()}});
    // :NUMERO_CAIXA stands inside a quoted text, so it is stored as part of the layout's query and
    // is not a parameter of this insert.
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, "
            "NOVO_LAYOUT) VALUES (:id, 'CAIXA TESTE', 1, 1, 'SELECT L.NUMERO_CAIXA, L.NOME_TERMINAL "
            "FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.NUMERO_CAIXA = :NUMERO_CAIXA', 0)"),
        {{QStringLiteral("id"), layout}});
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, "
            "FIXO) VALUES (:id, :id, 1, 0)"),
        {{QStringLiteral("id"), layout}});
    // A leading @ marks a column of the layout's query; the other entries are printed as they
    // stand. Put together they give the box number and the terminal with a bar between them.
    const QStringList campos{QStringLiteral("^XA^FD"), QStringLiteral("@NUMERO_CAIXA"), QStringLiteral("|"),
                             QStringLiteral("@NOME_TERMINAL"), QStringLiteral("^FS^XZ")};
    for (int i = 0; i < campos.size(); ++i) {
        const bool coluna = campos[i].startsWith(QLatin1Char('@'));
        // With layout 50, the entry at i = 1 becomes id 5001, ORDEM 2, type V, content
        // NUMERO_CAIXA without the @, and size 30. The entry at i = 0 becomes id 5000, type T,
        // with its text unchanged and no size. Ids of neighbouring layouts stay apart as long as a
        // layout has no more than 100 fields.
        run(c,
            QStringLiteral(
                "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, "
                "ORDEM, TIPO, CONTEUDO, TAMANHO, ELIMINA_ESPACO_VAZIO) VALUES (:id, :r, :o, :t, :c, "
                ":w, 1)"),
            {{QStringLiteral("id"), layout * 100 + i},
             {QStringLiteral("r"), layout},
             {QStringLiteral("o"), i + 1},
             {QStringLiteral("t"), coluna ? QStringLiteral("V") : QStringLiteral("T")},
             {QStringLiteral("c"), coluna ? campos[i].mid(1) : campos[i]},
             {QStringLiteral("w"), coluna ? QVariant(30) : QVariant()}});
    }
}

// Call it after semeiaOrdemCaixas, which creates the lot parameter with this number. The name is
// stored in upper case whatever the caller passes.
void operadorDoLote(db::Connection& c, double ordem, const QString& usuario) {
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE_USUARIO (ID_PARAMETRO_LOTE, USUARIO) VALUES (:l, :u)"),
        {{QStringLiteral("l"), ordem}, {QStringLiteral("u"), usuario.toUpper()}});
}

// For box 000012 on terminal T1 the result is ^XA^FD000012|T1^FS^XZ and a line end of CR and LF,
// which is not among the layout's fields.
QByteArray rotuloCaixa(const QString& numeroCaixa, const QString& terminal) {
    return ("^XA^FD" + numeroCaixa + "|" + terminal + "^FS^XZ\r\n").toUtf8();
}

QByteArray rotulosOrdem(db::Connection& c, double ordem, const QString& terminal) {
    QByteArray out;
    db::Params p{{QStringLiteral("o"), ordem}};
    // The parameter is added under the same condition as its clause in the query, so the two stay
    // matched. An empty terminal selects the boxes of the order from all terminals.
    if (!terminal.isEmpty())
        p.add(QStringLiteral("t"), terminal);
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT NUMERO_CAIXA, NOME_TERMINAL FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o ") +
            (terminal.isEmpty() ? QString() : QStringLiteral("AND NOME_TERMINAL = :t ")) +
            QStringLiteral("ORDER BY ID_LOTE_ENTRADA"),
        p);
    // The terminal is taken from the row, so the labels are right for boxes of several terminals
    // too. Rows come by ID_LOTE_ENTRADA, and an order without boxes gives an empty result.
    for (const auto& row : r.rows)
        out += rotuloCaixa(row[0].toString(), row[1].toString());
    return out;
}

} // namespace qelta::test
