/*
 * Works out the planned and theoretical consumption of a production order and stores it as the
 * order's input rows. Both calculation entries lead to recalculaInsumos, which reads the order,
 * measures the output of each product, lets expandeFicha break its technical sheet down to
 * materials and gathers the amounts in one map before it touches the rows. The stock check reads
 * the stored CONSUMO_REAL, so it sees the rows as they stand when it is called. Nothing is kept in
 * memory between calls, and no transaction is opened or closed here.
 */
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"

#include <QHash>
#include <QMap>
#include <cmath>

namespace qelta::server {

namespace {

// An argument the caller left out reads as null, so the handlers below can index without checking
// the count.
QVariant arg(const QVariantList& args, int i) {
    return i < args.size() ? db::normalized(args[i]) : QVariant();
}

bool nulo(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Null becomes 0, which is why 0 stands for "none" in the ids and codes compared below.
double numero(const QVariant& v) {
    return nulo(v) ? 0.0 : v.toDouble();
}

// Rounds to five decimals, halves away from zero: 0.123456 becomes 12345.6, then 12346, then
// 0.12346.
double arredonda5(double v) {
    return std::round(v * 100000.0) / 100000.0;
}

// One material of a technical sheet, per unit of the product made.
struct LinhaFicha {
    double quantidade = 0;
    QString especie;
    QVariant unidade;
    double permiteAlteracao = 0;
    // A sheet line that leaves REQUISICAO null keeps this 1, and verificaEstoqueInsumos looks at
    // rows with 1.
    double requisicao = 1;
};

// The materials of a sheet, components and groups expanded: a component sheet counts its own
// materials times the quantity of the component line, a group its children times its quantity
// (1 when it has none). A sheet that reaches itself again stops there.
void expandeFicha(db::Connection& c, const QVariant& ficha, double fator, QMap<double, LinhaFicha>& materiais,
                  QList<double>& caminho) {
    const double id = numero(ficha);
    // caminho holds the sheets open from the top down to this one, not every sheet seen. A
    // component used in two branches is therefore counted in both, while one that contains itself
    // is cut. The size limit bounds the depth of nested components as well.
    if (caminho.contains(id) || caminho.size() > 16)
        return;
    caminho.append(id);
    const db::ResultSet itens = c.execute(
        QStringLiteral(
            "SELECT ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA_ITEM_PAI, ID_FICHA_TECNICA_COMPONENTE, TIPO, "
            "ESPECIE, CODIGO_MATERIAL, QUANTIDADE, CODIGO_UNIDADE_MEDIDA, PERMITE_ALTERACAO, REQUISICAO "
            "FROM QELTA_PCP.FICHA_TECNICA_ITEM WHERE ID_FICHA_TECNICA = :ficha "
            "ORDER BY SEQUENCIA, ID_FICHA_TECNICA_ITEM"),
        {{QStringLiteral("ficha"), ficha}});
    // Children by parent line (0: the sheet's top).
    QMultiHash<double, int> filhos;
    // A line without a parent has a null parent id, which numero turns into the key 0 where the
    // walk starts.
    for (int r = 0; r < itens.rows.size(); ++r)
        filhos.insert(numero(itens.value(r, QStringLiteral("ID_FICHA_TECNICA_ITEM_PAI"))), r);
    // Walks the lines under one parent, with f the product of the quantities above them. For a
    // group of 3 holding a component line of 2, whose sheet asks for 0.5 of a material: f is 1,
    // then 3, the component is expanded with factor 6, and the material gains 3. A std::function
    // is needed because the lambda calls itself by name.
    std::function<void(double, double, int)> desce = [&](double pai, double f, int nivel) {
        if (nivel > 16)
            return;
        QList<int> linhas = filhos.values(pai);
        // QMultiHash gives the values of a key in no useful order. Sorting the row indexes brings
        // back the SEQUENCIA order of the query, which decides below whose species, unit and
        // REQUISICAO are kept.
        std::sort(linhas.begin(), linhas.end());
        for (int r : linhas) {
            const auto v = [&](const char* col) { return itens.value(r, QLatin1String(col)); };
            const QString tipo = v("TIPO").toString().trimmed().toUpper();
            // The default of 1 serves components and groups, where a missing quantity must not
            // wipe out what lies beneath. A material line reads its quantity again further down,
            // and there null counts as 0.
            const double q = nulo(v("QUANTIDADE")) ? 1.0 : numero(v("QUANTIDADE"));
            if (tipo == QLatin1String("C")) {
                // The path is passed on, so that the component can recognise the sheets that led
                // to it. A component line without a sheet adds nothing.
                if (!nulo(v("ID_FICHA_TECNICA_COMPONENTE")))
                    expandeFicha(c, v("ID_FICHA_TECNICA_COMPONENTE"), f * q, materiais, caminho);
            } else if (tipo == QLatin1String("G")) {
                // Only a group descends to its children, so a line hung under a material or
                // component line is not reached.
                desce(numero(v("ID_FICHA_TECNICA_ITEM")), f * q, nivel + 1);
            } else if (!nulo(v("CODIGO_MATERIAL"))) {
                // The first mention of a material creates its entry with the defaults of
                // LinhaFicha; later ones, from this sheet or a component, add to the same entry.
                LinhaFicha& m = materiais[numero(v("CODIGO_MATERIAL"))];
                m.quantidade += f * numero(v("QUANTIDADE"));
                // The first line with a species or a unit wins, and the quantities are summed as
                // they stand, without converting between units.
                if (m.especie.isEmpty())
                    m.especie = v("ESPECIE").toString().trimmed();
                if (nulo(m.unidade))
                    m.unidade = v("CODIGO_UNIDADE_MEDIDA");
                // One line that permits changes is enough for the whole material, whereas for
                // REQUISICAO the last line that has a value decides.
                m.permiteAlteracao = std::max(m.permiteAlteracao, numero(v("PERMITE_ALTERACAO")));
                if (!nulo(v("REQUISICAO")))
                    m.requisicao = numero(v("REQUISICAO"));
            }
        }
    };
    desce(0, fator, 0);
    // Taken off again so that a sibling line may use this same sheet.
    caminho.removeLast();
}

// The consumption account of a material for a company: the row for the cost object given, else
// the one for any cost object; 0 when there is none.
QVariant contaContabilInsumo(db::Connection& c, const QVariantList& args) {
    // The ORDER BY puts the row of the cost object before the general one, and the lowest account
    // first among equals, so the first row is the answer. With a null cost object the equality
    // matches nothing and just the general rows remain. The arguments come as material, cost
    // object, company.
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT CODIGO_CONTA_CONTABIL FROM QELTA_MAT.MATERIAL_CONTA_CONTABIL "
            "WHERE CODIGO_MATERIAL = :material AND CODIGO_EMPRESA = :empresa "
            "AND (CODIGO_OBJETO_CUSTO = :objeto OR CODIGO_OBJETO_CUSTO IS NULL) "
            "ORDER BY CASE WHEN CODIGO_OBJETO_CUSTO IS NULL THEN 1 ELSE 0 END, CODIGO_CONTA_CONTABIL"),
        {{QStringLiteral("material"), arg(args, 0)},
         {QStringLiteral("objeto"), arg(args, 1)},
         {QStringLiteral("empresa"), arg(args, 2)}});
    return rs.empty() ? QVariant(0.0) : QVariant(numero(rs.scalar()));
}

// The computed inputs of an order (ORIGEM 'A') from the technical sheets of its items'
// products. Per product and material: planned = sheet quantity x quantity to produce,
// theoretical = sheet quantity x produced (boxes counted for items counted in boxes, their weight
// otherwise, plus what manually moved items say they produced). On joint production the rows
// carry no product and sum over the products. Rows still computed are updated (what the planner
// set on them stays), new ones inserted, rows no sheet asks for any more deleted. While ending
// (encerrando = 1) a real consumption still empty takes the theoretical one.
//
// `encerramento` null: the order's own rows (no partial closing), every box. Otherwise the rows of
// that closing and the boxes produced after the previous closing's day up to its day.
void recalculaInsumos(db::Connection& c, const QVariant& ordem, bool encerrando,
                      const QVariant& encerramento) {
    // The order's own PRODUCAO_CONJUNTA comes before that of its line, and 0 applies when both are
    // null. The line's warehouse, cost object, account and company are read here too, for the rows
    // inserted at the end.
    const db::ResultSet op = c.execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, T.CODIGO_EMPRESA, COALESCE(T.PRODUCAO_CONJUNTA, L.PRODUCAO_CONJUNTA, 0) "
            "AS CONJUNTA, L.CODIGO_EMPRESA AS EMPRESA_LINHA, L.CODIGO_ALMOXARIFADO_INSUMO, "
            "L.CODIGO_OBJETO_CUSTO, L.CODIGO_CONTA_CONTABIL_CONSUMO "
            "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.LINHA_PRODUCAO L "
            "ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO WHERE T.ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), ordem}});
    // Must come before the first use of o, which reads row 0.
    if (op.empty())
        throw db::DbError(QStringLiteral("Ordem de Produção %1 não existe!").arg(db::valueText(ordem)));
    const auto o = [&](const char* col) { return op.value(0, QLatin1String(col)); };
    const bool conjunta = numero(o("CONJUNTA")) == 1;

    // The period of the boxes.
    QVariant desde, ate;
    // Stays true for the order's own rows; with a closing, its type decides.
    bool contaManuais = true;
    if (!nulo(encerramento)) {
        const db::ResultSet enc = c.execute(
            QStringLiteral(
                "SELECT DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                "WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc AND ID_TABELA_PCP = :op"),
            {{QStringLiteral("enc"), encerramento}, {QStringLiteral("op"), ordem}});
        // The query asks for the closing and the order together, so a closing of another order
        // also ends here, before any row is changed.
        if (enc.empty())
            throw db::DbError(QStringLiteral("Encerramento %1 não pertence à Ordem de Produção %2!")
                                  .arg(db::valueText(encerramento), db::valueText(ordem)));
        const QDate dia = enc.value(0, QStringLiteral("DATA_ENCERRAMENTO")).toDateTime().date();
        // An exclusive upper bound, so that boxes made at any hour of the closing day count. With
        // a closing on the 10th and the previous one on the 7th, desde is the 8th and ate the
        // 11th: the boxes of the 8th, 9th and 10th are taken.
        ate = db::naive(dia.addDays(1));
        // What the hand-moved items produced is told once, with the final closing.
        contaManuais = enc.value(0, QStringLiteral("TIPO_ENCERRAMENTO")).toString() == QLatin1String("F");
        // Previous means a lower id, and among those the latest date. MAX over no rows is null,
        // which leaves desde open, so a first closing takes every box up to its day.
        const QVariant anterior =
            c.execute(QStringLiteral("SELECT MAX(DATA_ENCERRAMENTO) FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                                     "WHERE ID_TABELA_PCP = :op AND ID_TABELA_PCP_ENCERRAMENTO < :enc"),
                      {{QStringLiteral("op"), ordem}, {QStringLiteral("enc"), encerramento}})
                .scalar();
        if (!nulo(anterior))
            desde = db::naive(db::normalized(anterior).toDateTime().date().addDays(1));
    }

    // What each product of the order is to make and has made (an item of unlimited quantity,
    // 999999999, plans nothing).
    const db::ResultSet itens = c.execute(
        QStringLiteral("SELECT I.SEQUENCIAL_PRODUTO, P.ID_FICHA_TECNICA, "
                       "(SELECT MIN(F.ID_FICHA_TECNICA) FROM QELTA_PCP.FICHA_TECNICA F "
                       " WHERE F.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO) AS FICHA_DO_PRODUTO, "
                       "SUM(CASE WHEN I.QUANTIDADE_PRODUZIR >= 999999999 THEN 0 ELSE COALESCE(I.QUANTIDADE_PRODUZIR, 0) END) "
                       "AS PROGRAMADO, "
                       "SUM(CASE WHEN P.MOVIMENTACAO_PRODUCAO = 'M' THEN COALESCE(I.QUANTIDADE_PRODUZIDA, 0) "
                       "ELSE 0 END) "
                       "AS MANUAL, MAX(CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN 1 ELSE 0 END) AS EM_CAIXAS "
                       "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
                       "I.SEQUENCIAL_PRODUTO "
                       "WHERE I.ID_TABELA_PCP = :op GROUP BY I.SEQUENCIAL_PRODUTO, P.ID_FICHA_TECNICA "
                       "ORDER BY I.SEQUENCIAL_PRODUTO"),
        {{QStringLiteral("op"), ordem}});

    // The running sums of one input row; ficha supplies the descriptive fields if the row has to
    // be inserted.
    struct Calculo {
        LinhaFicha ficha;
        double previsto = 0;
        double teorico = 0;
    };
    // Key: product (0 on joint production) and material.
    QMap<std::pair<double, double>, Calculo> calculos;
    for (int r = 0; r < itens.rows.size(); ++r) {
        const auto v = [&](const char* col) { return itens.value(r, QLatin1String(col)); };
        // The sheet set on the product comes first, then the lowest id among the sheets made for
        // it. A product with neither adds nothing to calculos, so computed rows left from an
        // earlier sheet come up for deletion below.
        const QVariant ficha = nulo(v("ID_FICHA_TECNICA")) ? v("FICHA_DO_PRODUTO") : v("ID_FICHA_TECNICA");
        if (nulo(ficha))
            continue;
        QString sql = QStringLiteral("SELECT COUNT(*) AS CAIXAS, COALESCE(SUM(PESO), 0) AS PESO "
                                     "FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :op "
                                     "AND SEQUENCIAL_PRODUTO = :produto AND PRODUCAO = 1 "
                                     "AND COALESCE(CANCELADO, 0) = 0");
        // Each limit is added to the text and to the parameters together, so that the query names
        // exactly the parameters it is given.
        db::Params params{{QStringLiteral("op"), ordem},
                          {QStringLiteral("produto"), v("SEQUENCIAL_PRODUTO")}};
        if (!nulo(ate)) {
            sql += QStringLiteral(" AND DATA_PRODUCAO < :ate");
            params.add(QStringLiteral("ate"), ate);
        }
        if (!nulo(desde)) {
            sql += QStringLiteral(" AND DATA_PRODUCAO >= :desde");
            params.add(QStringLiteral("desde"), desde);
        }
        const db::ResultSet caixas = c.execute(sql, params);
        // The items of one product were merged by the query, and a single item counted in boxes
        // makes the whole product count that way. Twelve boxes weighing 240 give 12 here, or 240
        // when no item has unit U.
        double produzido = numero(v("EM_CAIXAS")) == 1 ? numero(caixas.value(0, QStringLiteral("CAIXAS")))
                                                       : numero(caixas.value(0, QStringLiteral("PESO")));
        // MANUAL is 0 unless the product's MOVIMENTACAO_PRODUCAO is M, so other products are not
        // counted twice.
        if (contaManuais)
            produzido += numero(v("MANUAL"));
        QMap<double, LinhaFicha> materiais;
        QList<double> caminho;
        // Factor 1 gives quantities per unit of product. The map and the path are new for each
        // product, since the amounts are multiplied by that product's own figures below.
        expandeFicha(c, ficha, 1.0, materiais, caminho);
        const double produto = conjunta ? 0.0 : numero(v("SEQUENCIAL_PRODUTO"));
        for (auto it = materiais.cbegin(); it != materiais.cend(); ++it) {
            // On joint production the shared 0 makes products meet in one entry. If one product
            // needs 0.5 of a material for 100 planned and another 0.2 for 50, the entry's planned
            // amount is 50 + 10 = 60.
            Calculo& calc = calculos[{produto, it.key()}];
            // Species, unit and flags come from the first product that brings a species or a unit;
            // the quantity copied along is not read again.
            if (calc.ficha.especie.isEmpty() && nulo(calc.ficha.unidade))
                calc.ficha = it.value();
            calc.previsto += it.value().quantidade * numero(v("PROGRAMADO"));
            calc.teorico += it.value().quantidade * produzido;
        }
    }

    // The rows as they are.
    const QString daLinha = nulo(encerramento) ? QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO IS NULL")
                                               : QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO = :enc");
    db::Params chave{{QStringLiteral("op"), ordem}};
    if (!nulo(encerramento))
        chave.add(QStringLiteral("enc"), encerramento);
    // Restricted to ORIGEM A and to one closing or none, so inputs of another origin and the rows
    // of other closings are left alone.
    const db::ResultSet atuais = c.execute(
        QStringLiteral(
            "SELECT ID_ITEM_TABELA_PCP_INSUMO, COALESCE(SEQUENCIAL_PRODUTO, 0) AS PRODUTO, CODIGO_MATERIAL "
            "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP = :op AND ORIGEM = 'A' AND ") +
            daLinha,
        chave);
    QHash<QString, QVariant> existentes;
    for (int r = 0; r < atuais.rows.size(); ++r) {
        const QString k = QStringLiteral("%1/%2")
                              .arg(numero(atuais.value(r, QStringLiteral("PRODUTO"))))
                              .arg(numero(atuais.value(r, QStringLiteral("CODIGO_MATERIAL"))));
        const QVariant id = atuais.value(r, QStringLiteral("ID_ITEM_TABELA_PCP_INSUMO"));
        if (existentes.contains(k) ||
            !calculos.contains({numero(atuais.value(r, QStringLiteral("PRODUTO"))),
                                numero(atuais.value(r, QStringLiteral("CODIGO_MATERIAL")))})) {
            // No sheet asks for it any more (or a duplicate): it goes, unless traced entries hold it.
            c.execute(
                QStringLiteral(
                    "DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_ITEM_TABELA_PCP_INSUMO = :id "
                    "AND NOT EXISTS (SELECT 1 FROM QELTA_PCP.ENTRADA_INSUMOS_RASTREADOS E "
                    "WHERE E.ID_ITEM_TABELA_PCP_INSUMO = :id)"),
                {{QStringLiteral("id"), id}});
            // A row that traced entries kept from deletion is not noted in existentes either, so
            // its amounts stay as they were.
            continue;
        }
        existentes.insert(k, id);
    }

    for (auto it = calculos.cbegin(); it != calculos.cend(); ++it) {
        const double produto = it.key().first;
        const double material = it.key().second;
        // Rounded after all the products are summed, so that the rounding of each part does not
        // add up.
        const double previsto = arredonda5(it.value().previsto);
        const double teorico = arredonda5(it.value().teorico);
        const QString k = QStringLiteral("%1/%2").arg(produto).arg(material);
        if (existentes.contains(k)) {
            // Just the consumption columns are written. CONSUMO_REAL changes only while ending,
            // and then only if it is null or 0 and the row is not marked DESCARTAR: a theoretical
            // 12.5 fills an empty real one, but a real 11 stays.
            c.execute(
                QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_PREVISTO = :previsto, "
                               "CONSUMO_TEORICO = :teorico, CONSUMO_REAL = CASE WHEN :encerrando = 1 "
                               "AND COALESCE(CONSUMO_REAL, 0) = 0 AND COALESCE(DESCARTAR, 0) = 0 "
                               "THEN :teorico ELSE CONSUMO_REAL END "
                               "WHERE ID_ITEM_TABELA_PCP_INSUMO = :id"),
                {{QStringLiteral("previsto"), previsto},
                 {QStringLiteral("teorico"), teorico},
                 {QStringLiteral("encerrando"), encerrando ? 1 : 0},
                 {QStringLiteral("id"), existentes.value(k)}});
            continue;
        }
        const LinhaFicha& f = it.value().ficha;
        QVariant conta = o("CODIGO_CONTA_CONTABIL_CONSUMO");
        // The production line's account comes first; 0 or null there leads to the material's
        // account, looked up with the company of the line rather than that of the order.
        if (numero(conta) == 0)
            conta = contaContabilInsumo(c, {material, o("CODIGO_OBJETO_CUSTO"), o("EMPRESA_LINHA")});
        QVariant unidade = f.unidade;
        // Falls back on the material's own unit when no sheet line gave one.
        if (nulo(unidade))
            unidade = c.execute(QStringLiteral("SELECT CODIGO_UNIDADE_MEDIDA FROM QELTA_MAT.MATERIAL "
                                               "WHERE CODIGO_MATERIAL = :m"),
                                {{QStringLiteral("m"), material}})
                          .scalar();
        const QVariant id =
            c.execute(c.dialect().nextValueSql(),
                      {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_ITEM_TABELA_PCP_INSUMO")}})
                .scalar();
        // The zeros used as "none" during the calculation go back to null here: product, account
        // and cost object. The product matters most, as the query of existing rows turns that null
        // into 0 again to find the joint production rows. A new row has no real consumption to
        // protect, so it takes the theoretical one while ending and 0 otherwise.
        c.execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
                "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, CODIGO_UNIDADE_MEDIDA, ESPECIE, CONSUMO_PREVISTO, "
                "CONSUMO_TEORICO, CONSUMO_REAL, DESCARTAR, REQUISICAO, CODIGO_ALMOXARIFADO, "
                "CODIGO_CONTA_CONTABIL, CODIGO_OBJETO_CUSTO, ORIGEM, PERMITE_ALTERACAO, INSUMO_RASTREADO, "
                "USUARIO, DATA_CRIACAO, ID_TABELA_PCP_ENCERRAMENTO) VALUES (:id, :op, :produto, :material, "
                ":unidade, :especie, :previsto, :teorico, :real, 0, :requisicao, :almoxarifado, :conta, "
                ":objeto, 'A', :permite, 0, qelta_user(), qelta_sysdate(), :enc)"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("op"), ordem},
             {QStringLiteral("produto"), produto == 0 ? QVariant() : QVariant(produto)},
             {QStringLiteral("material"), material},
             {QStringLiteral("unidade"), unidade},
             {QStringLiteral("especie"), f.especie.isEmpty() ? QStringLiteral("I") : f.especie},
             {QStringLiteral("previsto"), previsto},
             {QStringLiteral("teorico"), teorico},
             {QStringLiteral("real"), encerrando ? teorico : 0.0},
             {QStringLiteral("requisicao"), f.requisicao},
             {QStringLiteral("almoxarifado"), o("CODIGO_ALMOXARIFADO_INSUMO")},
             {QStringLiteral("conta"), numero(conta) == 0 ? QVariant() : conta},
             {QStringLiteral("objeto"),
              numero(o("CODIGO_OBJETO_CUSTO")) == 0 ? QVariant() : o("CODIGO_OBJETO_CUSTO")},
             {QStringLiteral("permite"), f.permiteAlteracao},
             {QStringLiteral("enc"), encerramento}});
    }
}

// Fills the session's list of consumed inputs without stock for an order (or one of its
// closings; 0 = the order's own inputs): the real consumption of the requisitioned inputs not
// discarded, per material and warehouse, above what the warehouse holds. Returns how many.
QVariant verificaEstoqueInsumos(db::Connection& c, const QVariantList& args) {
    const QVariant ordem = arg(args, 0);
    const QVariant encerramento = numero(arg(args, 1)) == 0 ? QVariant() : arg(args, 1);
    // Emptied before the check, so that the answer of an earlier call in this session does not mix
    // with this one.
    c.execute(QStringLiteral(
        "DELETE FROM QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE WHERE ID_SESSAO = qelta_session_id()"));
    db::Params params{{QStringLiteral("op"), ordem}};
    if (!nulo(encerramento))
        params.add(QStringLiteral("enc"), encerramento);
    // The stock quantity repeats on each input row it is joined to, hence MAX where the
    // consumption has SUM. Inputs of 30 and 40 against a stock of 60 give 70 > 60 and are listed
    // with SALDO 60, though each alone would fit. A material without a stock row counts as 0 in
    // stock, and a consumption equal to the stock is not listed.
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE (ID_TABELA_PCP, CODIGO_MATERIAL, "
            "CODIGO_ALMOXARIFADO, QUANTIDADE, SALDO) "
            "SELECT I.ID_TABELA_PCP, I.CODIGO_MATERIAL, I.CODIGO_ALMOXARIFADO, SUM(I.CONSUMO_REAL), "
            "MAX(COALESCE(E.QUANTIDADE, 0)) "
            "FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO I LEFT JOIN QELTA_MAT.ESTOQUE_ALMOXARIFADO E "
            "ON E.CODIGO_MATERIAL = I.CODIGO_MATERIAL AND E.CODIGO_ALMOXARIFADO = I.CODIGO_ALMOXARIFADO "
            "WHERE I.ID_TABELA_PCP = :op AND COALESCE(I.REQUISICAO, 0) = 1 "
            "AND COALESCE(I.DESCARTAR, 0) = 0 AND COALESCE(I.CONSUMO_REAL, 0) > 0 AND ") +
            (nulo(encerramento) ? QStringLiteral("I.ID_TABELA_PCP_ENCERRAMENTO IS NULL")
                                : QStringLiteral("I.ID_TABELA_PCP_ENCERRAMENTO = :enc")) +
            QStringLiteral(" GROUP BY I.ID_TABELA_PCP, I.CODIGO_MATERIAL, I.CODIGO_ALMOXARIFADO "
                           "HAVING SUM(I.CONSUMO_REAL) > MAX(COALESCE(E.QUANTIDADE, 0))"),
        params);
    // The insert reports one affected row per material and warehouse listed, so 0 means that the
    // stock covers everything checked.
    return double(rs.rowsAffected);
}

} // namespace

void registerInputsCode(const Add& add) {
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_CONSUMIDO"),
        [](db::Connection& c, const QVariantList& args) {
            // Arguments are the order and the ending flag; the null closing selects the order's
            // own rows.
            recalculaInsumos(c, arg(args, 0), numero(arg(args, 1)) == 1, QVariant());
            return QVariant();
        });
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_CONSUM_PARC"),
        [](db::Connection& c, const QVariantList& args) {
            const QVariant encerramento = arg(args, 2);
            // The closing comes third, and 0, null or a missing argument makes this the same
            // calculation as the entry above.
            recalculaInsumos(c, arg(args, 0), numero(arg(args, 1)) == 1,
                             numero(encerramento) == 0 ? QVariant() : encerramento);
            return QVariant();
        });
    // These two already have the signature of a handler and read their arguments themselves, so
    // they are registered without a wrapper.
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CONTA_CONTABIL_INSUMO"), contaContabilInsumo);
    add(QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.VERIFICA_ESTOQUE_INSUMOS"), verificaEstoqueInsumos);
}

} // namespace qelta::server
