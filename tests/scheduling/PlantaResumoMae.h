/*
 * Builds the data behind the summaries of mother order 50 and helpers to extend it. SetUp inserts
 * the plant, three orders and then their raw material, weighings, items, boxes and inputs; rows
 * that must not count are mixed in, mostly on order 1003, with amounts that would show in a total.
 * The base class is a template parameter so that the same data serves different fixtures, which
 * must offer SetUp, IsSkipped and conn. A test may add a slaughter schedule with escala and
 * compare a result as text with linhas.
 */
#pragma once

// The plant of a mother order's summaries, on the bare database (`BothBackends`) for the rules and
// on the loaded library (`ShellTest`) for the editor.

#include "TestDb.h"
#include "platform/db/DateTime.h"

#include <QStringList>

namespace qelta::test {

// Day d of March 2024 at the full hour h; both must be valid, as QDate and QTime accept
// out-of-range numbers only as invalid values.
inline QDateTime diaResumo(int d, int h = 0) {
    return db::naive(QDate(2024, 3, d), QTime(h, 0));
}

// The summaries of a mother order: orders 1001 and 1002 under mother 50 (line 1, with process
// steps "1 - Corte" and "2 - Embalagem", family 7, the 15th of March 2024); order 1003 of the same
// line has no mother and must never count.
template <class Base> class PlantaResumoMae : public Base {
protected:
    using Base::conn;
    // The base runs first because the inserts need its connection. The base depends on the
    // template parameter, so its members are reached through "this" or a using declaration; a bare
    // IsSkipped would not be looked up there.
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped())
            return;
        // The process links are stored against their order: row 1 is process 2 with sequence 2,
        // and row 2 is process 1 with sequence 1. A query that sorts by id instead of SEQUENCIA
        // lists the steps the wrong way round.
        conn().executeScript(
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, POSSUI_ETAPAS_PRODUCAO) VALUES (1, 1, 'DESOSSA', 1, 'D', 1);"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO) VALUES (7, 'BOI', "
            "'Bovinos');"
            "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (1, 'Corte');"
            "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (2, 'Embalagem');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
            "ID_PROCESSO, SEQUENCIA) VALUES (1, 1, 2, 2);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
            "ID_PROCESSO, SEQUENCIA) VALUES (2, 1, 1, 1);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (1, 'P1', "
            "'Picanha');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (2, 'P2', "
            "'Alcatra');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (3, 'MP', "
            "'Traseiro');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (500, 'Caixa');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (600, 'Filme');"
            "INSERT INTO QELTA_PCP.TABELA_PCP_MAE (ID_TABELA_PCP_MAE, CODIGO_EMPRESA, DESCRICAO, "
            "ID_LINHA_PRODUCAO, DATA_PROGRAMACAO, ID_FAMILIA) VALUES (50, 1, 'Desossa do dia', 1, "
            "'2024-03-15 00:00:00', 7);");
        // The empty QVariant is bound as null, which leaves order 1003 without a mother while
        // line, family and date stay the same as in the other two.
        for (const auto& [id, mae] :
             {std::pair{1001, QVariant(50)}, {1002, QVariant(50)}, {1003, QVariant()}})
            conn().execute(
                "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
                "DESCRICAO, DATA_PROGRAMACAO, SITUACAO, ORIGEM, ID_FAMILIA, ID_TABELA_PCP_MAE) "
                "VALUES (:id, 1, 1, :d, :dt, 'A', 'P', 7, :mae)",
                {{"id", id}, {"d", QString("ORDEM %1").arg(id)}, {"dt", diaResumo(15)}, {"mae", mae}});

        // Raw material: the same product and data over both orders sums into one row; leftovers go
        // to their own summary.
        materia(1, 1001, 3, 500, 2, QVariant());
        // Together with the row above and the one below, product 3 on process 2 adds up to 500 +
        // 300 + 200 = 1000. The first row has a null SOBRA and the others 0, so null must be
        // grouped as "not a leftover".
        materia(2, 1001, 3, 300, 2, 0);
        materia(3, 1002, 3, 200, 2, 0);
        materia(4, 1002, 2, 10, 1, 0);
        // The leftovers of product 1 over both orders: 100 + 50 = 150.
        materia(5, 1001, 1, 100, 1, 1);
        materia(6, 1002, 1, 50, 1, 1);
        // Same product and process as the rows that sum to 1000; if order 1003 slipped in, the
        // total would be 1999.
        materia(7, 1003, 3, 999, 2, 0);
        // Two manual weighings of row 1, one of row 3; an automatic one and one of order 1003 not.
        pesagem(1, 1, "M");
        // Each weighing is 12.5, so the three manual ones of the mother order make 37.5: two on
        // row 1 and one on row 3.
        pesagem(2, 1, "M");
        pesagem(3, 1, "A");
        pesagem(4, 3, "M");
        pesagem(5, 7, "M");

        // Items: P1 by weight on both orders; P2 in boxes for sales order 900 on both orders and
        // on order 1003, which the sales order's allocation counts.
        item(11, 1001, 1, 100, "P", 1, QVariant());
        // P1 adds up to 100 + 50 = 150 over the two orders.
        item(12, 1002, 1, 50, "P", 1, QVariant());
        item(13, 1001, 2, 5, "U", 2, 900);
        item(14, 1002, 2, 20, "U", 2, 900);
        // Under the mother order P2 has 5 + 20 = 25 boxes; with these 15 the sales order has 40
        // allocated out of the 70 ordered below.
        item(15, 1003, 2, 15, "U", 2, 900);
        // Items 13 to 15 carry the number 900 before this row exists, so the inserts would have to
        // change places if the schema checked that reference on each insert.
        conn().execute("INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA) VALUES (900, 1)");
        conn().execute("INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
                       "SEQUENCIAL_PRODUTO, QUANTIDADE) VALUES (1, 900, 2, 70)");
        // The produced boxes weigh 10 + 11.5 = 21.5 for P1 and 20 + 21 + 22 = 63 for P2. Box 6 has
        // PRODUCAO 0 and would raise the second total to 86.
        caixa(1, 11, 1, 10, 1);
        caixa(2, 11, 1, 11.5, 1);
        caixa(3, 13, 2, 20, 1);
        caixa(4, 14, 2, 21, 1);
        caixa(5, 14, 2, 22, 1);
        caixa(6, 14, 2, 23, 0); // not produced

        // Inputs: the boxes of P1 on both orders sum; the film of P2 sits on its process.
        insumo(1, 1001, 1, 500, "E", 10, 9, 8);
        // With the row above, material 500 has 10 + 5.5 = 15.5 planned, 9 + 4.25 = 13.25
        // theoretical and 8 + 0.12345 = 8.12345 real. The five decimals show whether a sum is
        // rounded on the way.
        insumo(2, 1002, 1, 500, "E", 5.5, 4.25, 0.12345);
        insumo(3, 1002, 2, 600, "I", 1, 2, 3);
        // Order 1003 again, with the same product and material: counting it would add 100 to each
        // of the three sums.
        insumo(4, 1003, 1, 500, "E", 100, 100, 100);
    }
    // Unit, situation, plate and date are the same in each row, so rows can differ only by order,
    // product, quantity, process and leftover flag. The flag is a QVariant because null and 0 are
    // both needed.
    void materia(int id, int op, int produto, double quantidade, int processo, const QVariant& sobra) {
        conn().execute(
            "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "CODIGO_UNIDADE_MEDIDA, QUANTIDADE, SITUACAO, PLACA, DATA_ABATE, ID_PROCESSO, SOBRA) "
            "VALUES (:id, :op, :p, 'KG', :q, 'F', 'ABC1234', :da, :pr, :s)",
            {{"id", id},
             {"op", op},
             {"p", produto},
             {"q", quantidade},
             {"da", diaResumo(14)},
             {"pr", processo},
             {"s", sobra}});
    }
    // The parameter materia is the id of a raw material row, not of an order. The placeholder :id
    // is used twice, so the weighing's number equals its id; product 3 is written whatever product
    // that row has.
    void pesagem(int id, int materia, const char* forma) {
        conn().execute(
            "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, NUMERO, PESO, "
            "SEQUENCIAL_PRODUTO, FORMA_ENTRADA) VALUES (:id, :m, :id, 12.5, 3, :f)",
            {{"id", id}, {"m", materia}, {"f", forma}});
    }
    // An empty ordemVenda stores null for an item made without a sales order. In unidade, "P" is
    // used for items by weight and "U" for items in boxes.
    void item(int id, int op, int produto, double quantidade, const char* unidade, int processo,
              const QVariant& ordemVenda) {
        conn().execute(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, ID_PROCESSO, ID_ORDEM_VENDA, SIF, TURNO1) "
            "VALUES (:id, :op, :p, 'A', :q, :u, :pr, :ov, '123', 1)",
            {{"id", id},
             {"op", op},
             {"p", produto},
             {"q", quantidade},
             {"u", unidade},
             {"pr", processo},
             {"ov", ordemVenda}});
    }
    // The product is passed beside the item and not compared with it, so the caller must give the
    // item's own product. The box number is derived from the id: 1 gives "CX1".
    void caixa(int id, int item, int produto, double peso, int producao) {
        conn().execute(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
            "ID_ITEM_TABELA_PCP, PESO, PRODUCAO) VALUES (:id, :n, :p, :i, :peso, :pr)",
            {{"id", id},
             {"n", QString("CX%1").arg(id)},
             {"p", produto},
             {"i", item},
             {"peso", peso},
             {"pr", producao}});
    }
    // The three amounts are passed in the order planned, theoretical, real; they are all doubles,
    // so a swap would compile unnoticed.
    void insumo(int id, int op, int produto, int material, const char* especie, double previsto,
                double teorico, double real) {
        conn().execute(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
            "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, CODIGO_UNIDADE_MEDIDA, ESPECIE, CONSUMO_PREVISTO, "
            "CONSUMO_TEORICO, CONSUMO_REAL, DESCARTAR, ORIGEM) "
            "VALUES (:id, :op, :p, :m, 'UN', :e, :cp, :ct, :cr, 0, 'A')",
            {{"id", id},
             {"op", op},
             {"p", produto},
             {"m", material},
             {"e", especie},
             {"cp", previsto},
             {"ct", teorico},
             {"cr", real}});
    }
    // A slaughter schedule on the 15th: lots 1 and 4 of cattle of the family, lot 2 of pigs
    // (another family) and lot 3 of the family on another day.
    void escala() {
        // Call it after SetUp, whose family 7 it refers to, and once per test, as its ids are
        // fixed. A lot reaches the family through purchase order, item, species, product and
        // material 700. Lot 3 shares purchase order 1, dated the 15th, but has the 16th as its own
        // date, so the day must be taken from the lot. Lot 1 is split over two pens, 30 + 10 = 40
        // heads, which is two hours at 20 an hour.
        conn().executeScript(
            "INSERT INTO QELTA_PEC.PARAMETROS (CODIGO_EMPRESA, HORA_INICIO_ABATE, "
            "QUANTIDADE_CABECA_ABATE_HORA) "
            "VALUES (1, '06:00', 20);"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (700, 'Boi');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (800, 'Porco');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) "
            "VALUES "
            "(9, 'BOI', 'Boi vivo', 700);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) "
            "VALUES "
            "(10, 'SUI', 'Porco vivo', 800);"
            "INSERT INTO QELTA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, ID_FAMILIA, "
            "CODIGO_MATERIAL) "
            "VALUES (1, 7, 700);"
            "INSERT INTO QELTA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEQUENCIAL_PRODUTO) VALUES (1, "
            "'Bovino', 9);"
            "INSERT INTO QELTA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEQUENCIAL_PRODUTO) VALUES (2, "
            "'Suino', 10);"
            "INSERT INTO QELTA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE) "
            "VALUES "
            "(1, 1, '2024-03-15 00:00:00');"
            "INSERT INTO QELTA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE) "
            "VALUES "
            "(2, 1, '2024-03-15 00:00:00');"
            "INSERT INTO QELTA_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, ID_ORDEM_COMPRA_GADO, "
            "ID_ESPECIE_GADO) VALUES (1, 1, 1);"
            "INSERT INTO QELTA_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, ID_ORDEM_COMPRA_GADO, "
            "ID_ESPECIE_GADO) VALUES (2, 2, 2);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA, DATA, "
            "ID_ORDEM_COMPRA_GADO, RASTREADO) VALUES (1, 1, 7, 1, '2024-03-15 00:00:00', 1, 1);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA, DATA, "
            "ID_ORDEM_COMPRA_GADO) VALUES (2, 1, 8, 2, '2024-03-15 00:00:00', 2);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA, DATA, "
            "ID_ORDEM_COMPRA_GADO) VALUES (3, 1, 9, 1, '2024-03-16 00:00:00', 1);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA, DATA, "
            "ID_ORDEM_COMPRA_GADO) VALUES (4, 1, 10, 3, '2024-03-15 00:00:00', 1);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
            "QUANTIDADE) "
            "VALUES (1, 1, 'C1', 30);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
            "QUANTIDADE) "
            "VALUES (2, 1, 'C2', 10);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
            "QUANTIDADE) "
            "VALUES (3, 4, 'C3', 5);"
            "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
            "QUANTIDADE) "
            "VALUES (4, 2, 'C4', 50);");
    }
    // The rows of a summary as "column=value" texts of the columns asked, one line per row.
    static QStringList linhas(const db::ResultSet& rs, std::initializer_list<const char*> colunas) {
        // Only the values are written, without column names, joined by "|" in the order asked.
        // Rows keep the order of the result, so a comparison also checks the query's sorting; a
        // result without rows gives an empty list.
        QStringList out;
        for (int r = 0; r < rs.rows.size(); ++r) {
            QStringList l;
            // Each value is normalized before it becomes text, so expected lines must be written
            // in that normalized form.
            for (const char* c : colunas)
                l << db::valueText(db::normalized(rs.value(r, QLatin1String(c))));
            out << l.join(QLatin1Char('|'));
        }
        return out;
    }
};
} // namespace qelta::test
