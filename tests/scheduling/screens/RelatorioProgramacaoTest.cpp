// The programming sheet of an order: its items, raw material, pages and fields.

#include "PlantaQuadro.h"
#include "scheduling/screens/RelatorioProgramacao.h"

using namespace qelta;

class RelatorioProgramacaoTest : public test::PlantaQuadro {};
QELTA_BOTH_BACKENDS(RelatorioProgramacaoTest);

TEST_P(RelatorioProgramacaoTest, ProgrammingSheetPagesAndFields) {
    using scheduling::RelatorioProgramacao;
    // The UPDATE has no WHERE, so every product gets a net weight of 20 and a shelf life of 90
    // days. An item without its own DIAS_VALIDADE then prints "90 Dias", and 1200 kg is estimated
    // at 1200 / 20 = 60 boxes.
    conn().executeScript(
        "INSERT INTO QELTA_FIS.PAIS (CODIGO_PAIS, DESCRICAO) VALUES (10, 'Chile');"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, NUMERO_REFERENCIA_CLIENTE, "
        "NUMERO_REFERENCIA_FRIGORIFICO, CODIGO_PAIS) VALUES (70, 1, 'CL-9', 'FR-1', 10);"
        "UPDATE QELTA_VEN.PRODUTO SET PESO_LIQUIDO = 20, DIAS_VALIDADE = 90;");
    ordem(1001);
    // One row covers three cases: 999999999 prints as unlimited and has no box estimate, sales
    // order 70 supplies the export destination and the text "(CL-9) FR-1", and the item's own 30
    // days win over the product's 90.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, SITUACAO, "
                   "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, ID_ORDEM_VENDA, DIAS_VALIDADE) "
                   "VALUES (1, 1001, 2, 'A', 999999999, 'P', 70, 30)");
    // Without a sales order the destination is MI and the order text is empty. This row has a
    // higher id than the one above yet comes first on the sheet, so insertion order cannot pass
    // for the sorting.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, SITUACAO, "
                   "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (2, 1001, 1, 'A', 1200, 'P')");
    // Unit 'U' prints as Cx, and a quantity in that unit gets a dash instead of an estimate.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, SITUACAO, "
                   "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (3, 1001, 3, 'A', 50, 'U')");
    materia(1, 1001);
    materia(2, 1001); // the same origin, plate and product: one line of 1000
    // The issue time is passed in instead of read from the clock, so the footer can be compared to
    // the second.
    const QDateTime emissao = db::naive(QDate(2024, 3, 14), QTime(8, 30, 5));
    RelatorioProgramacao folha(conn(), 1001, emissao, "PLANEJADOR");
    ASSERT_TRUE(folha.encontrada());
    // Items by product line code right-aligned (so "MI" before "EXP"), then product.
    const auto& it = folha.itens();
    // A wrong count must stop the test here, because the loop below indexes three items.
    ASSERT_EQ(it.size(), 3);
    const struct {
        const char *produto, *quantidade, *unidade, *destino, *ordemVenda, *validade, *estimativa, *linha;
    } esperado[] = {
        {"P1", "1200,000", "Kg", "MI", "", "90 Dias", "60", "MI - Mercado interno"},
        {"P3", "50,000", "Cx", "MI", "", "90 Dias", "-", "MI - Mercado interno"},
        {"P2", "         Ilimitado", "Kg", "ME - Chile", "(CL-9) FR-1", "30 Dias", "-", "EXP - Exportação"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(it[i].codigoProduto, esperado[i].produto);
        EXPECT_EQ(it[i].quantidade, esperado[i].quantidade);
        EXPECT_EQ(it[i].unidade, esperado[i].unidade);
        EXPECT_EQ(it[i].destino, QString::fromUtf8(esperado[i].destino));
        EXPECT_EQ(it[i].ordemVenda, esperado[i].ordemVenda);
        EXPECT_EQ(it[i].validade, esperado[i].validade);
        EXPECT_EQ(it[i].estimativa, esperado[i].estimativa);
        EXPECT_EQ(it[i].descricaoLinha, QString::fromUtf8(esperado[i].linha));
    }
    // With 0 as the last argument there is nothing to divide by, and the quantity itself comes
    // back with a thousands separator.
    EXPECT_EQ(RelatorioProgramacao::estimativaCaixas(123456, "P", 0), "123.456");
    ASSERT_EQ(folha.materia().size(), 1);
    EXPECT_EQ(folha.materia()[0].quantidade, 1000);

    ASSERT_EQ(folha.paginas().size(), 1);
    // The list lookup matches whole texts, so "1.000" has to stand on the page as a text of its
    // own and not inside a longer one.
    const QStringList textos = folha.paginas()[0].todos();
    for (const char* t : {"Programação Produção", "Linha Produção: DESOSSA", "Matéria-Prima", "1.000",
                          "Total", "Ordem Produção: 1001", "Família: Bovinos", "Data Programação: 15/03/2024",
                          "Produtos a Produzir", "Linha: EXP - Exportação", "Etiqueta", "Estimat. Cx",
                          "Emissão: 14/03/2024 08:30:05", "Pag.: 1", "PLANEJADOR"})
        EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t;

    // Not a programmed order: no raw material section. Many items: more pages, each with its footer.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'I'");
    // Ids 10 to 89 stay clear of items 1 to 3 and bring the order to 83 items, enough for a third
    // page.
    for (int i = 10; i < 90; ++i)
        conn().execute(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, QUANTIDADE_PRODUZIR) VALUES (:id, 1001, 1, 'A', 10)",
            {{"id", i}});
    // A second sheet is built after the changes, so that it reads the new ORIGEM and the added
    // items.
    RelatorioProgramacao longa(conn(), 1001, emissao, "PLANEJADOR");
    ASSERT_EQ(longa.paginas().size(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const QStringList t = longa.paginas()[p].todos();
        EXPECT_FALSE(t.contains(QString::fromUtf8("Matéria-Prima")));
        EXPECT_EQ(t.first(), QString::fromUtf8("Programação Produção"));
        EXPECT_TRUE(t.contains(QString("Pag.: %1").arg(p + 1)));
        EXPECT_TRUE(t.contains("Emissão: 14/03/2024 08:30:05"));
    }
    // Order 4242 was not inserted: the sheet can still be constructed and simply has no pages.
    EXPECT_TRUE(RelatorioProgramacao(conn(), 4242, emissao, "X").paginas().isEmpty());
}
