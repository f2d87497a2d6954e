// Product entry on the station core: every way a product arrives, the candidate orders and the
// order item chosen, the product details and the messages, on both backends.

#include "EntradaFixture.h"

#include <cstring>

using namespace qelta;
using namespace qelta::station;

namespace {

class Entrada : public test::EntradaTest {};
QELTA_BOTH_BACKENDS(Entrada);

// A typed product of the boning line: its running order and first item, the details, the
// tare of the item, the pieces and the dates of the label job.
TEST_P(Entrada, TypedProductResolvesTheOrderItem) {
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    EXPECT_EQ(core->vIdTabelaPcP, 1);
    EXPECT_EQ(core->caixa.id_item_tabela_pcp_new, QStringLiteral("1"));
    EXPECT_EQ(core->generica, 0);
    ASSERT_FALSE(core->detalhesProduto().vazio());
    EXPECT_EQ(core->caixa.descricao, QString::fromUtf8("ACÉM BOVINO RESFRIADO"));
    EXPECT_EQ(core->visao().ordens.size(), 2); // the order's two items of the product
    EXPECT_EQ(core->visao().ordemAtual, 0);
    EXPECT_TRUE(core->visao().seletorOrdem);
    // Item tare 0.95 (programmed), no plastic packaging.
    EXPECT_EQ(core->visao().tara_, QStringLiteral("0.950"));
    EXPECT_DOUBLE_EQ(core->caixa.p_tara, 0.95);
    // Pieces: the line asks, item 1 to 10 → the product's pieces per package.
    EXPECT_EQ(core->caixa.p_quantidade, 1);
    EXPECT_TRUE(core->validaPecas());
    // Weight window from the item's limits.
    EXPECT_DOUBLE_EQ(core->caixa.peso_minimo, 18);
    EXPECT_DOUBLE_EQ(core->caixa.peso_maximo, 22);
    // Dates before a job: the item's production and label dates.
    core->atualizaDatasProducao();
    EXPECT_EQ(core->caixa.data_producao, QDate(2026, 12, 14));
    EXPECT_EQ(core->p_data, QDate(2026, 12, 14));
    EXPECT_EQ(core->visao().lote, QStringLiteral("1"));
    EXPECT_TRUE(core->pesagemAtiva);
}

// Keyboard-wedge scans in bar-code mode: digits and Enter within 200 ms. A good GTIN-13 or
// GTIN-14 resolves its product; a wrong check digit, a truncated or an over-long scan is refused
// without any look-up (each bad code has a bar-code row that a look-up would find).
TEST_P(Entrada, GtinScansAreCheckedBeforeTheLookup) {
    sql(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = 'B' WHERE "
                       "ID_LINHA_PRODUCAO = 1"));
    // The demo plant's rows of the bar codes the test sets up itself go first.
    conn().execute(QStringLiteral("DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE CODIGO_EAN IN ('17891234000016', "
                                  "'789123400001', '7891234000011', '7891234000019', '78912340000190')"));
    for (const char* ean :
         {"7891234000019", "17891234000016", "7891234000011", "789123400001", "78912340000190"})
        sql(QStringLiteral(
                "INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, PADRAO) "
                "VALUES (1, :c, 1, :p)"),
            {{QStringLiteral("c"), QString::fromLatin1(ean)}, {QStringLiteral("p"), int(strlen(ean))}});
    ASSERT_TRUE(produz());
    const auto escaneia = [&](const QString& codigo) {
        ouvinte.limpa();
        core->entraCampoProduto();
        QString campo;
        for (const QChar ch : codigo) {
            if (!core->teclaProduto(0, QString(ch))) {
                campo += ch;
                core->digitaProduto(campo);
            }
        }
        core->teclaProduto(Qt::Key_Return, QStringLiteral("\r"));
    };
    struct Caso {
        const char* codigo;
        const char* mensagem; // empty: resolved
    };
    const Caso casos[] = {
        {"7891234000019", ""},
        {"17891234000016", ""},
        {"7891234000011",
         "Código de barras inválido: o dígito verificador não confere. Leia o código novamente."},
        {"789123400001",
         "Código de barras incompleto ou longo demais (12 dígitos): um código GTIN-13 tem 13 dígitos "
         "(GTIN-14: 14). Leia o código novamente."},
        {"78912340000190",
         "Código de barras inválido: o dígito verificador não confere. Leia o código novamente."},
        {"789123400001900",
         "Código de barras incompleto ou longo demais (15 dígitos): um código GTIN-13 tem 13 "
         "dígitos (GTIN-14: 14). Leia o código novamente."},
        {"7891234999993", "Produto não localizado. Verifique o código GTIN-13 informado."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        escaneia(QString::fromLatin1(c.codigo));
        if (*c.mensagem == 0) {
            EXPECT_EQ(ouvinte.tudo(), QStringList());
            EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
            EXPECT_EQ(core->caixa.codigoEAN13LidoOld, QString::fromLatin1(c.codigo));
            EXPECT_EQ(core->vIdTabelaPcP, 1);
        } else {
            EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8(c.mensagem)});
            EXPECT_TRUE(core->caixa.produto.isEmpty());
            EXPECT_TRUE(core->caixa.descricao.isEmpty());
        }
    }
    EXPECT_FALSE(core->visao().campoProdutoSomenteLeitura);
    // A pre-weighed product: the field only reads codes from now on.
    sql(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET UTILIZA_PRE_PESAGEM = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
    escaneia(QStringLiteral("7891234000019"));
    EXPECT_TRUE(core->caixa.vUtilizaPrePesagem);
    EXPECT_TRUE(core->visao().campoProdutoSomenteLeitura);
    EXPECT_TRUE(core->visao().campoProdutoCinza);
    // Letters are not typed in bar-code mode.
    EXPECT_TRUE(core->teclaProduto(Qt::Key_A, QStringLiteral("a")));
    // Slow typing: the field is cleared 200 ms after the first character.
    core->entraCampoProduto();
    core->teclaProduto(Qt::Key_7, QStringLiteral("7"));
    core->digitaProduto(QStringLiteral("7"));
    EXPECT_TRUE(test::espera([&] { return core->caixa.produto.isEmpty(); }, 2000));
    EXPECT_TRUE(core->caixa.codigoEAN13LidoOld.isEmpty());
}

// Packets of the terminal's serial reader arrive through a pseudo-terminal: in bar-code mode a
// GTIN (checked first), otherwise the product code itself; an error while one is handled is the
// station's message, never the end of the station.
TEST_P(Entrada, ReaderPacketsThroughTheTerminalPort) {
    test::PtyPair leitor;
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    sql(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_BALANCA SET TIPO_LEITOR = 'S', PORTA_LEITOR = :p, "
                       "STRING_INICIO_LEITOR = '<', STRING_FIM_LEITOR = '>', BITS_SEGUNDOS_LEITOR = 9600, "
                       "BITS_DADOS_LEITOR = 8, BITS_PARADA_LEITOR = 1"),
        {{QStringLiteral("p"), leitor.a}});
    // The demo plant's rows of the bar codes the test sets up itself go first.
    conn().execute(QStringLiteral("DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE CODIGO_EAN IN ('7891234000033')"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, PADRAO) "
        "VALUES (3, '7891234000033', 1, 13)"));
    ASSERT_TRUE(produz(QStringLiteral("DESOSSA BOVINOS"), false));
    QFile porta(leitor.b);
    ASSERT_TRUE(porta.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const auto envia = [&](const char* pacote) {
        ouvinte.limpa();
        core->caixa.produto = QStringLiteral("x");
        porta.write(pacote);
        porta.flush();
    };
    // Typed mode: the packet is the product code.
    envia("< 1001 >");
    ASSERT_TRUE(test::espera([&] { return core->caixa.produto == QStringLiteral("1001"); }));
    EXPECT_EQ(core->caixa.descricao, QString::fromUtf8("ACÉM BOVINO RESFRIADO"));
    // Bar-code mode: a GTIN, checked before it is looked up.
    sql(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = 'B' WHERE "
                       "ID_LINHA_PRODUCAO = 1"));
    ASSERT_TRUE(produz(QStringLiteral("DESOSSA BOVINOS"), false));
    envia("<7891234000033>");
    ASSERT_TRUE(test::espera([&] { return core->caixa.produto == QStringLiteral("1003"); }));
    EXPECT_EQ(core->vIdTabelaPcP, 2);
    envia("<7891234000034>");
    ASSERT_TRUE(test::espera([&] { return !ouvinte.mensagens.isEmpty(); }));
    EXPECT_EQ(ouvinte.mensagens.first(),
              QString::fromUtf8(
                  "Código de barras inválido: o dígito verificador não confere. Leia o código novamente."));
    EXPECT_TRUE(core->caixa.produto.isEmpty());
    // A database error while a packet is handled (the bar codes' table is gone) is shown with
    // the server's text in the station's message box, and the next packet is read as usual.
    sql(QStringLiteral("DROP TABLE QELTA_VEN.PRODUTO_EAN"));
    envia("<7891234000033>");
    ASSERT_TRUE(test::espera([&] { return !ouvinte.mensagens.isEmpty(); }));
    EXPECT_TRUE(ouvinte.mensagens.first().contains(QLatin1String("PRODUTO_EAN"), Qt::CaseInsensitive))
        << ouvinte.mensagens.first().toStdString();
    EXPECT_EQ(ouvinte.mensagens.size(), 1);
    EXPECT_TRUE(core->caixa.produto.isEmpty());
    envia("<7891234000034>");
    ASSERT_TRUE(test::espera([&] { return !ouvinte.mensagens.isEmpty(); }));
    EXPECT_EQ(ouvinte.mensagens.first(),
              QString::fromUtf8(
                  "Código de barras inválido: o dígito verificador não confere. Leia o código novamente."));
}

// A portioned label is decoded field by field; 31 characters (or a field that is no number) are
// refused.
TEST_P(Entrada, PortionedLabel) {
    const auto e = decodificaPorcionado(QStringLiteral("F0000100102050001980000415122026"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->codigoProduto, 1001);
    EXPECT_DOUBLE_EQ(e->pesoBruto, 20.5);
    EXPECT_DOUBLE_EQ(e->pesoLiquido, 19.8);
    EXPECT_EQ(e->quantidadePeca, 4);
    EXPECT_EQ(e->dataProducao, QDate(2026, 12, 15));
    EXPECT_FALSE(decodificaPorcionado(QStringLiteral("F000010010205000198000041512202")));
    EXPECT_FALSE(decodificaPorcionado(QStringLiteral("F00001001020500019800004153120260"))); // day 31/20
    EXPECT_FALSE(decodificaPorcionado(QStringLiteral("F0000100102X500019800004151220260")));

    sql(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET PERMITE_PESO_PADRAO = 1, TIPO_PESO_PADRAO = 'A' WHERE "
                       "SEQUENCIAL_PRODUTO = 1"));
    // Weighed by hand: the label's box waits for the confirmation (with automatic weighing it is
    // made as the label is read, see the confirmation's tests).
    sql(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("F0000100102050001980000412122026"));
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
    EXPECT_TRUE(core->caixa.leituraEtiquetaPorcionado);
    EXPECT_EQ(core->caixa.p_quantidade, 4);
    EXPECT_TRUE(core->caixa.pecasSomenteLeitura);
    EXPECT_EQ(core->p_data, QDate(2026, 12, 12)); // the label's production date, fixed
    EXPECT_TRUE(core->caixa.fixarData);
    // The standard weight is the label's: net + tare, shown as both weights.
    EXPECT_TRUE(core->visao().pesoPadrao);
    EXPECT_FALSE(core->visao().pesoPadraoHabilitado);
    EXPECT_DOUBLE_EQ(core->caixa.pesoPadrao, 20.75);
    EXPECT_DOUBLE_EQ(core->caixa.Peso_Gravar, 19.8);
    EXPECT_TRUE(core->visao().confirmar);
    EXPECT_EQ(core->caixasIniciadas(), 0);

    digita(QStringLiteral("F000010010205000198000041512202"));
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8("Código de Barras de Porcionados inválido!")});
    EXPECT_TRUE(core->caixa.codigo_produto_old.isEmpty()); // the next entry counts as a change
}

// A 22-digit internal-label code names its product in characters 11 to 18; a code of another
// product than the labels already read puts the first label's product back.
TEST_P(Entrada, InternalLabelCode) {
    ASSERT_TRUE(produz());
    const auto le = [&](const QString& codigo) {
        core->entraCampoProduto();
        for (const QChar ch : codigo)
            core->teclaProduto(0, QString(ch));
        core->teclaProduto(Qt::Key_Return, QStringLiteral("\r"));
    };
    le(QStringLiteral("1234567890000010010001"));
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
    EXPECT_EQ(core->vIdTabelaPcP, 1);
    EXPECT_TRUE(core->caixa.codigoProtudoEtiquetaInterna.isEmpty());

    core->caixa.etiquetaInterna = {{7, QStringLiteral("1001"), QStringLiteral("1234567890000010010001")}};
    le(QStringLiteral("1234567890000010030002"));
    EXPECT_EQ(ouvinte.grandes,
              QStringList{QString::fromUtf8(
                  "Etiqueta pertence ao produto (1003), diferente do produto da produção!")});
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
    // QR reading: "=" starts, digits are kept, "&" ends.
    core->entraCampoProduto();
    EXPECT_TRUE(core->teclaProduto(0, QStringLiteral("=")));
    EXPECT_TRUE(core->caixa.v_lerQRCODE);
    core->teclaProduto(0, QStringLiteral("4"));
    EXPECT_TRUE(core->teclaProduto(0, QStringLiteral("&")));
    EXPECT_FALSE(core->caixa.v_lerQRCODE);
    EXPECT_EQ(core->caixa.codigoProtudoEtiquetaInterna, QStringLiteral("4"));
}

// The tile, the search dialog and the order label reach the same order item.
TEST_P(Entrada, TileSearchAndOrderLabel) {
    ASSERT_TRUE(produz());
    core->tileProduto(QStringLiteral("1003"));
    EXPECT_EQ(core->vIdTabelaPcP, 2);
    EXPECT_EQ(core->caixa.id_item_tabela_pcp_new, QStringLiteral("3"));

    // The search runs over the line's running items with the line and company bound.
    ouvinte.pesquisa = QStringLiteral("1001");
    core->pesquisaProduto();
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
    EXPECT_EQ(core->vIdTabelaPcP, 1);
    QStringList codigos;
    for (const Registro& r : registros(conn().execute(ouvinte.sqlPesquisa, ouvinte.parametrosPesquisa)))
        codigos << r.texto(QString::fromUtf8("Código"));
    EXPECT_TRUE(codigos.contains(QStringLiteral("1001")));
    EXPECT_TRUE(codigos.contains(QStringLiteral("1003")));
    EXPECT_FALSE(codigos.contains(QStringLiteral("2001"))); // another line's product

    // Order label: the order id; its first item's product is entered and the order chosen.
    core->leEtiquetaOP(QStringLiteral("2"));
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1003"));
    EXPECT_EQ(core->vIdTabelaPcP, 2);
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    core->leEtiquetaOP(QStringLiteral("999"));
    EXPECT_EQ(ouvinte.grandes,
              QStringList{QString::fromUtf8("Ordem de Produção não Localizada para a Etiqueta Lida!")});
    EXPECT_TRUE(core->AbortaProcesso); // product controls locked
    EXPECT_TRUE(core->caixa.produto.isEmpty());
    // A tile while the product field is locked does nothing.
    core->tileProduto(QStringLiteral("1001"));
    EXPECT_TRUE(core->caixa.produto.isEmpty());
}

// No running order for the product: the message and the controls locked; PERMITE_SELECIONAR_OP
// 0 offers only the first candidate and locks the selector.
TEST_P(Entrada, NoActiveOrderAndOrderSelector) {
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1101")); // a pork product of the other company's line
    EXPECT_EQ(ouvinte.mensagens,
              QStringList{QString::fromUtf8("Não existe Ordem de Produção ativa para o Produto 1101!")});
    EXPECT_TRUE(core->AbortaProcesso);
    EXPECT_FALSE(core->visao().campoProduto);
    EXPECT_TRUE(ouvinte.erros.isEmpty()); // the locked controls suppress the second message

    for (const int permite : {1, 0}) {
        SCOPED_TRACE(permite);
        sql(QStringLiteral(
                "UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_SELECIONAR_OP = :p WHERE ID_LINHA_PRODUCAO = 1"),
            {{QStringLiteral("p"), permite}});
        ASSERT_TRUE(produz());
        digita(QStringLiteral("1001"));
        EXPECT_EQ(core->visao().seletorOrdem, permite == 1);
        EXPECT_EQ(core->visao().ordens.size(), permite == 1 ? 2 : 1);
        core->escolheOrdem(1);
        EXPECT_EQ(core->caixa.id_item_tabela_pcp_new,
                  permite == 1 ? QStringLiteral("23") : QStringLiteral("1"));
        EXPECT_EQ(core->detalhesProduto().texto(QStringLiteral("ID_ITEM_TABELA_PCP")),
                  permite == 1 ? QStringLiteral("23") : QStringLiteral("1"));
        // Leaving and entering the field again keeps the chosen item.
        digita(QStringLiteral("1001"));
        EXPECT_EQ(core->caixa.id_item_tabela_pcp_new,
                  permite == 1 ? QStringLiteral("23") : QStringLiteral("1"));
    }
}

// What counts as a change of product, and the refusals that forget the previous product.
TEST_P(Entrada, ProductChangedRules) {
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    // Pieces are set only when the product changes.
    core->caixa.p_quantidade = 7;
    digita(QStringLiteral("1001"));
    EXPECT_EQ(core->caixa.p_quantidade, 7);

    // Internal labels read: changing the product asks first.
    core->caixa.etiquetaInterna = {{7, QStringLiteral("1001"), QStringLiteral("1234567890000010010001")}};
    ouvinte.perguntas = {false};
    digita(QStringLiteral("1003"));
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8(
                                     "Essa operação cancela todas as etiqueta lidas, deseja continuar?")});
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
    EXPECT_EQ(core->caixa.etiquetaInterna.size(), 1);
    ouvinte.limpa();
    digita(QStringLiteral("1003"));
    EXPECT_TRUE(core->caixa.etiquetaInterna.isEmpty());
    EXPECT_EQ(core->vIdTabelaPcP, 2);
    EXPECT_EQ(core->caixa.p_quantidade, 1); // the new product's pieces

    // Refusals: no bar code, blocked material; both forget the previous product.
    struct Caso {
        const char* preparo;
        const char* produto;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE SEQUENCIAL_PRODUTO = 1", "1001",
         "É necessário configurar o código EAN no Cadastro de Produto!"},
        {"INSERT INTO QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL (ID_HISTORICO_BLOQUEIO_MATERIAL, "
         "CODIGO_MATERIAL, TIPO) "
         "VALUES (900, 1003, 'B')",
         "1003", "O Produto informado está bloqueado. Verifique!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.produto);
        sql(QString::fromUtf8(c.preparo));
        ouvinte.limpa();
        digita(QString::fromLatin1(c.produto));
        EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8(c.mensagem)});
        EXPECT_TRUE(core->caixa.codigo_produto_old.isEmpty());
    }

    // Details not found (the order's origin is not the station's): the replace question.
    sql(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'M' WHERE ID_TABELA_PCP = 2"));
    sql(QStringLiteral("DELETE FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL"));
    ASSERT_TRUE(produz());
    ouvinte.respostas = {rmNao};
    digita(QStringLiteral("1003"));
    EXPECT_TRUE(ouvinte.mensagens.contains(
        QString::fromUtf8("Produto Inexistente nesta Ordem de Produção! Deseja substituí-la?")));
    EXPECT_TRUE(core->detalhesProduto().vazio());
    EXPECT_TRUE(core->caixa.descricao.isEmpty());
    EXPECT_EQ(core->caixa.p_quantidade, 0);
}

// An industrialised line takes its order from the priority list (order priority), never from the
// default list (today's orders first); a carcass-hanging line checks the product's origin and
// takes its weight window from the gross weight.
TEST_P(Entrada, LineKindsResolveTheirOwnWay) {
    // The demo plant's rows of the bar codes the test sets up itself go first.
    conn().execute(QStringLiteral(
        "DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE CODIGO_EAN IN ('7891234000071', '7891234000118')"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, PADRAO) "
        "VALUES (11, '7891234000118', 1, 13)"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, PADRAO) "
        "VALUES (7, '7891234000071', 1, 13)"));
    // The line's charque order runs today; a second one, programmed yesterday, has a higher priority.
    const QDate hoje = diaDeProducao();
    sql(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_PROGRAMACAO = :d WHERE ID_TABELA_PCP = 11"),
        {{QStringLiteral("d"), QDateTime(hoje, QTime(0, 0), Qt::UTC)}});
    sql(QStringLiteral(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, OPERACAO, ORIGEM) VALUES (930, 1, 5, 'CHARQUE URGENTE', "
            ":d, 0, "
            "'A', 'P', 'I')"),
        {{QStringLiteral("d"), QDateTime(hoje.addDays(-1), QTime(0, 0), Qt::UTC)}});
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, CODIGO_EMPRESA, "
        "SEQUENCIAL_PRODUTO, SITUACAO, PRIORIDADE_PRODUCAO) VALUES (9300, 930, 1, 11, 'A', 1)"));
    sql(QStringLiteral("INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                       "ID_TABELA_PCP, SITUACAO) VALUES (9300, 930, 'A')"));
    ASSERT_TRUE(produz(QStringLiteral("INDUSTRIALIZADOS")));
    digita(QStringLiteral("5001"));
    EXPECT_EQ(core->vIdTabelaPcP, 930);
    EXPECT_EQ(core->caixa.id_item_tabela_pcp_new, QStringLiteral("9300"));
    // The same orders on a boning line: today's order first.
    sql(QStringLiteral(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET TIPO_PROCESSO = 'E' WHERE ID_LINHA_PRODUCAO = 5"));
    sql(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'E' WHERE ID_LINHA_PRODUCAO = 5"));
    ASSERT_TRUE(produz(QStringLiteral("INDUSTRIALIZADOS")));
    digita(QStringLiteral("5001"));
    EXPECT_EQ(core->vIdTabelaPcP, 11);

    // Carcass hanging: a bone-in product of order 9, and a boning product the order also lists.
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, CODIGO_EMPRESA, "
        "SEQUENCIAL_PRODUTO, SITUACAO, PRIORIDADE_PRODUCAO) VALUES (301, 9, 1, 1, 'A', 1)"));
    sql(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_LOTE SET ORIGEM = NULL")); // a lot for every line kind
    ASSERT_TRUE(produz(QStringLiteral("TENDAL - CARNE COM OSSO")));
    digita(QStringLiteral("3001"));
    EXPECT_EQ(ouvinte.mensagens, QStringList());
    EXPECT_EQ(core->vIdTabelaPcP, 9);
    EXPECT_DOUBLE_EQ(core->caixa.peso_maximo, 180.5); // 95 × 1.9
    EXPECT_DOUBLE_EQ(core->caixa.peso_minimo, 85.5);  // 95 × 0.9
    EXPECT_EQ(core->caixa.p_quantidade, 1);
    digita(QStringLiteral("1001"));
    EXPECT_EQ(ouvinte.mensagens,
              QStringList{QString::fromUtf8("Este Produto não pertence à Linha de Produto Carne com Osso!")});
}

// An "OP" order label names the order it feeds and the raw material read: the destination item
// fed from that material's item (through the boning weighing) gives the product.
TEST_P(Entrada, OrderLabelOfAnotherOrder) {
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO) VALUES (900, 'CONTRAFILE')"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, ESPECIE, "
        "CODIGO_MATERIAL) VALUES (900, 900, 'M', 1013)"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, CODIGO_EMPRESA, "
        "SEQUENCIAL_PRODUTO, SITUACAO) VALUES (400, 1, 1, 13, 'A')"));
    sql(QStringLiteral("INSERT INTO QELTA_PCP.SAIDA_PRODUCAO_PROCESSOS (ID_SAIDA_PRODUCAO_PROCESSOS, "
                       "ID_ITEM_TABELA_PCP_ORIGEM, ID_ITEM_TABELA_PCP_DESTINO) VALUES (1, 400, 3)"));
    ASSERT_TRUE(produz());
    core->leEtiquetaOP(QStringLiteral("OP0000000029001"));
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    EXPECT_EQ(core->caixa.produto, QStringLiteral("1003"));
    EXPECT_EQ(core->vIdTabelaPcP, 2);
    // The material read is no raw material of any sheet: not found.
    sql(QStringLiteral("DELETE FROM QELTA_PCP.FICHA_TECNICA_ITEM"));
    core->leEtiquetaOP(QStringLiteral("OP0000000029001"));
    EXPECT_EQ(ouvinte.grandes,
              QStringList{QString::fromUtf8("Ordem de Produção não Localizada para a Etiqueta Lida!")});
}

// A carcass-hanging line reading the weight file: confirming right after the entry finds no
// weight read for the product and makes nothing; a product of another line is refused and the
// file's steady weight does not bring its confirmation back; the line's own product is confirmed
// once the file gave a steady weight after its entry.
TEST_P(Entrada, WeightFileConfirmsOnlyAWeightReadForTheProduct) {
    const QString arquivo = tmp.filePath(QStringLiteral("peso.txt"));
    sql(QStringLiteral("UPDATE QELTA.CONFIG_QELTA SET ARQUIVO_BALANCA = :a"), {{QStringLiteral("a"), arquivo}});
    sql(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_TENDAL = 0"));
    sql(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_LOTE SET ORIGEM = NULL"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, CODIGO_EMPRESA, "
        "SEQUENCIAL_PRODUTO, SITUACAO, PRIORIDADE_PRODUCAO) VALUES (301, 9, 1, 1, 'A', 1)"));
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    sql(QStringLiteral("UPDATE QELTA_PCP.BALANCA SET NOME_MODELO_BALANCA = 'TOLEDO'")); // its file layout
    ASSERT_TRUE(produz(QStringLiteral("TENDAL - CARNE COM OSSO"), false));
    // The file's weights in tenths of a kilogram: an empty platform, then a steady 95 kg.
    const auto pesaArquivo = [&] {
        for (const char* linha : {"   000000", "   000950", "   000950", "   000950"}) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(linha);
            f.close();
            core->engine().leArquivoBalanca();
        }
    };
    digita(QStringLiteral("3001"));
    EXPECT_EQ(ouvinte.mensagens, QStringList());
    EXPECT_FALSE(core->visao().confirmar);
    core->executa(Acao::Confirmar);
    EXPECT_EQ(core->caixasIniciadas(), 0);

    digita(QStringLiteral("1001"));
    EXPECT_EQ(ouvinte.mensagens,
              QStringList{QString::fromUtf8("Este Produto não pertence à Linha de Produto Carne com Osso!")});
    pesaArquivo();
    EXPECT_EQ(core->visao().pesoBruto, QStringLiteral("95.000"));
    EXPECT_FALSE(core->visao().confirmar);
    core->executa(Acao::Confirmar);
    EXPECT_EQ(core->caixasIniciadas(), 0);

    digita(QStringLiteral("3001"));
    EXPECT_FALSE(core->visao().confirmar);
    pesaArquivo();
    EXPECT_TRUE(core->visao().confirmar);
}

// Keys of the product group: F2 (its button enabled while a product may be entered) focuses the
// product field; F7 the order-label field when the line shows it; Alt+F6 the container tare of a
// product in industrial containers. Locked, they do nothing.
TEST_P(Entrada, ProductGroupKeys) {
    sql(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET LOCALIZA_OP_SAID_PROD_CODBARRA = 1 WHERE "
                       "ID_LINHA_PRODUCAO = 1"));
    sql(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET UTILIZA_RECIPIENTE_INDUSTRIAL = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
    ASSERT_TRUE(produz());
    EXPECT_TRUE(core->visao().produto);
    EXPECT_FALSE(core->visao().tara);
    const auto tecla = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        ouvinte.focos.clear();
        EXPECT_TRUE(core->teclaPressionada(k, m));
        return ouvinte.focos;
    };
    EXPECT_EQ(tecla(Qt::Key_F2), QStringList{QStringLiteral("produto")});
    EXPECT_EQ(tecla(Qt::Key_F7), QStringList{QStringLiteral("etiquetaOP:0:0")});
    EXPECT_EQ(tecla(Qt::Key_F6, Qt::AltModifier), QStringList());
    digita(QStringLiteral("1003")); // no containers
    EXPECT_EQ(tecla(Qt::Key_F6, Qt::AltModifier), QStringList());
    digita(QStringLiteral("1001"));
    EXPECT_TRUE(core->visao().tara);
    EXPECT_EQ(tecla(Qt::Key_F6, Qt::AltModifier), QStringList{QStringLiteral("recipiente:0:0")});

    core->Habilita_Desabilita_Botoes(0);
    EXPECT_FALSE(core->visao().produto);
    EXPECT_FALSE(core->visao().tara);
    EXPECT_EQ(tecla(Qt::Key_F2), QStringList());
    EXPECT_EQ(tecla(Qt::Key_F6, Qt::AltModifier), QStringList());

    // A line without the order-label field.
    sql(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET LOCALIZA_OP_SAID_PROD_CODBARRA = 0"));
    ASSERT_TRUE(produz());
    EXPECT_EQ(tecla(Qt::Key_F7), QStringList());
}

} // namespace
