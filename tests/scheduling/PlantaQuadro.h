/*
 * Seeds a small plant for tests on production orders and gives them helpers to add rows and read
 * results. SetUp inserts only the fixed data: lines, families, sales lines and products. A test
 * then creates its orders with ordem, hangs items and raw material on them by order id, runs the
 * code under test and checks the tables through valor and conta.
 */
#pragma once

// Lines, families, products and helpers for orders, items and raw material: the plant of the
// board's actions, the copy of orders and the programming sheet.

#include "TestDb.h"
#include "platform/db/DateTime.h"

namespace qelta::test {

// The days of March 2024, so d must be from 1 to 31; anything else makes an invalid date.
inline QDateTime dia(int d) {
    return db::naive(QDate(2024, 3, d));
}

// The board's actions on many orders and the copy of orders, without screens.
class PlantaQuadro : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (1, 1, 'DESOSSA', 1, 'D');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (2, 2, 'INDUSTRIALIZADOS', 1, 'I');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (3, 1, 'PARADA', 0, 'D');"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO) VALUES (7, 'BOI', "
            "'Bovinos');"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO) VALUES (8, 'SUI', "
            "'Suinos');"
            "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO, "
            "ORIGEM) "
            "VALUES (1, 'MI', 'Mercado interno', 0, 'P');"
            "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO, "
            "ORIGEM) "
            "VALUES (2, 'EXP', 'Exportação', 1, 'P');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
            "VALUES (1, 'P1', 'Picanha', 1);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
            "VALUES (2, 'P2', 'Alcatra exportação', 2);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
            "VALUES (3, 'P3', 'Cupim', 1);");
    }
    void ordem(int id, int linha = 1, int liberado = 0, int d = 15, int familia = 7) {
        conn().execute(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, ORIGEM, OPERACAO, LIBERADO, DATA_PROGRAMACAO, ID_FAMILIA, PRIORIDADE) "
            "VALUES (:id, :e, :l, :d, 'A', 'P', 'P', :lib, :dt, :f, 1)",
            {{"id", id},
             {"e", linha == 2 ? 2 : 1},
             {"l", linha},
             {"d", QString("ORDEM %1").arg(id)},
             {"lib", liberado},
             {"dt", dia(d)},
             {"f", familia}});
    }
    // The produced quantity is fixed at 40, so the default item of 100 has 60 left to produce. A
    // quantity below 40 describes an item already exceeded.
    void item(int id, int op, int produto, double quantidade = 100) {
        conn().execute(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TIPO_UNIDADE_MEDIDA, DATA_PRODUCAO) "
            "VALUES (:id, :op, :p, 'C', :q, 40, 'P', :dp)",
            {{"id", id}, {"op", op}, {"p", produto}, {"q", quantidade}, {"dp", dia(1)}});
    }
    // Adds 500 of product 3 to order op; two calls for one order differ only in their id.
    void materia(int id, int op) {
        conn().execute(
            "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "QUANTIDADE, SITUACAO, PLACA, ID_LOTE_ABATE, DATA_ABATE) VALUES (:id, :op, 3, 500, 'F', "
            "'ABC1234', 9, :da)",
            {{"id", id}, {"op", op}, {"da", dia(1)}});
    }
    QVariant valor(const QString& sql) { return conn().execute(sql).scalar(); }
    // A null or a text that is not a number also gives 0, so use valor where that difference
    // matters.
    int conta(const QString& sql) { return valor(sql).toInt(); }
};
} // namespace qelta::test
