// Box inputs on the station core: tares, standard weight, pieces, slaughter lots per box,
// internal labels, piece traceability and dates, on both backends.

#include "EntradaFixture.h"

using namespace qelta;
using namespace qelta::station;

namespace {

// Drives the station core through what a box needs besides its product, and compares the resulting
// state in `caixa` and `visao()` with what the listener `ouvinte` recorded: messages, warnings and
// focus requests. The tests change the plant's rows by SQL, start production with `produz()` and
// enter product 1001 with `digita()`. Settings changed later in a test are mostly followed by a
// new `produz()` and `digita()`; where they are not, one core method is called directly to take
// them up. The listener accumulates what it receives, so it is cleared with `limpa()` before a
// step whose exact list of messages matters.
class Insumos : public test::EntradaTest {};
QELTA_BOTH_BACKENDS(Insumos);

// The tare of product 1001 on item 1 over packaging, plastic, order tare, trolley and hanger.
TEST_P(Insumos, TareTable) {
    // Product 1001 has to be entered first, because the tare is worked out from the details of its
    // order item, packaging and product; the assertion below stops the test if there are none.
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    ASSERT_FALSE(core->detalhesProduto().vazio());
    // One row sets the packaging, item and product columns that take part in the tare, followed by
    // the three texts the screen must show and whether the warning is due.
    struct Caso {
        const char* nome;
        double embalagem;
        int plastica;
        double plastico;
        // A QVariant, so that the column can be set to NULL, which is not the same as a tare of
        // zero: with no item tare and an order tare of 0 the result is 1.850, while an item tare
        // of 0.95 gives 0.950.
        QVariant taraItem;
        double taraOrdem;
        const char* classificacao;
        int usaGancheira;
        // When these are null the expected values are 8.500 for the trolley and 1.200 for the
        // hanger; values on the product replace them. The hanger also depends on `usaGancheira`:
        // with 0 there, the product's 0.8 is ignored.
        QVariant carretilha, gancheira; // the product's
        const char* tara;
        const char* taraCarretilha;
        const char* taraGancheira;
        // True when the terms add up to less than zero; the tare is then shown as 0.000 and the
        // operator is warned.
        bool negativa;
    };
    const QVariant nulo;
    // Plastic packaging takes the packaging weight less the plastic weight off the item tare: 2.0
    // − (1.5 − 0.1) = 0.6. The same sum in the negative row is 0.95 − (3.0 − 0.1) = −1.95, which
    // becomes 0.000. For bone-in class CCO the trolley and hanger are added: 0.95 + 8.5 + 1.2 =
    // 10.65, or 0.95 + 7.25 + 0.8 = 9.0 with the product's own values. Class C adds neither,
    // although both are filled in.
    const Caso casos[] = {
        {"programmed", 0.9, 0, 0, 0.95, 0, "", 0, nulo, nulo, "0.950", "0.000", "0.000", false},
        {"gross weight of the product", 0.9, 0, 0, nulo, 0, "", 0, nulo, nulo, "1.850", "0.000", "0.000",
         false},
        {"order tare", 0.9, 0, 0, nulo, 1.2, "", 0, nulo, nulo, "1.200", "0.000", "0.000", false},
        {"plastic packaging", 1.5, 1, 0.1, 2.0, 0, "", 0, nulo, nulo, "0.600", "0.000", "0.000", false},
        {"negative", 3.0, 1, 0.1, 0.95, 0, "", 0, nulo, nulo, "0.000", "0.000", "0.000", true},
        {"company trolley and hanger", 0.9, 0, 0, 0.95, 0, "CCO", 1, nulo, nulo, "10.650", "8.500", "1.200",
         false},
        {"product trolley and hanger", 0.9, 0, 0, 0.95, 0, "CCO", 1, 7.25, 0.8, "9.000", "7.250", "0.800",
         false},
        {"trolley without hanger", 0.9, 0, 0, 0.95, 0, "CCO", 0, nulo, 0.8, "9.450", "8.500", "0.000", false},
        {"not bone-in", 0.9, 0, 0, 0.95, 0, "C", 1, 7.25, 0.8, "0.950", "0.000", "0.000", false},
        {"rounded terms", 0.9, 0, 0, 0.1, 0.2, "", 0, nulo, nulo, "0.300", "0.000", "0.000", false},
    };
    // The product is not entered again inside the loop, so `calculaTara()` alone must pick up the
    // rows just written. Each pass sets all the columns of its case, so nothing is left over from
    // the case before.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        sql(QStringLiteral("UPDATE QELTA_VEN.EMBALAGEM SET PESO = :p, UTILIZA_EMBALAGEM_PLASTICA = :u, "
                           "PESO_EMBALAGEM_PLASTICA = :pp WHERE ID_EMBALAGEM = 1"),
            {{QStringLiteral("p"), c.embalagem},
             {QStringLiteral("u"), c.plastica},
             {QStringLiteral("pp"), c.plastico}});
        sql(QStringLiteral(
                "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET TARA_EMBALAGEM = :t, TARA_ORDEM_PRODUCAO = :o WHERE "
                "ID_ITEM_TABELA_PCP = 1"),
            {{QStringLiteral("t"), c.taraItem}, {QStringLiteral("o"), c.taraOrdem}});
        sql(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET TIPO_CLASSIFICACAO = :c, UTILIZA_GANCHEIRA = :g, "
                           "TARA_CARRETILHA = :tc, TARA_GANCHEIRA = :tg WHERE SEQUENCIAL_PRODUTO = 1"),
            {{QStringLiteral("c"), QString::fromLatin1(c.classificacao)},
             {QStringLiteral("g"), c.usaGancheira},
             {QStringLiteral("tc"), c.carretilha},
             {QStringLiteral("tg"), c.gancheira}});
        // A warning left from the negative case would otherwise fail the next one, which expects
        // none.
        ouvinte.limpa();
        core->calculaTara();
        EXPECT_EQ(core->visao().tara_, QString::fromLatin1(c.tara));
        EXPECT_EQ(core->visao().carretilha, QString::fromLatin1(c.taraCarretilha));
        EXPECT_EQ(core->visao().gancheira, QString::fromLatin1(c.taraGancheira));
        // Compared exactly and not within a tolerance: 0.1 + 0.2 in binary floating point differs
        // from the 0.3 read from the text unless the core rounds the sum.
        EXPECT_EQ(core->caixa.p_tara,
                  QString::fromLatin1(c.tara).toDouble()); // rounded, not 0.30000000000000004
        EXPECT_EQ(
            ouvinte.avisos,
            c.negativa
                ? QStringList{QString::fromUtf8(
                      "O valor da tara não pode ser menor que zero! Verifique no cadastro do produto os "
                      "pesos das embalagens e taras cadastradas!")}
                : QStringList());
    }
    // These two still show the last row of the table, where the order tare is 0.2.
    EXPECT_EQ(core->visao().taraEmbalagem, QStringLiteral("0.200")); // the order tare replaces the packaging
    EXPECT_EQ(core->visao().taraIndividual, QStringLiteral("0.050"));

    // An industrial container: its weight plus rods × rod tare join the tare.
    sql(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET UTILIZA_RECIPIENTE_INDUSTRIAL = 1, TARA_VARA = 0.35, "
                       "TIPO_CLASSIFICACAO = NULL WHERE SEQUENCIAL_PRODUTO = 1"));
    // The last table case left an item tare of 0.1 and an order tare of 0.2; they are put back to
    // 0.95 and 0 so that the container's total below starts from a known base.
    sql(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET TARA_EMBALAGEM = 0.95, TARA_ORDEM_PRODUCAO = 0 WHERE "
        "ID_ITEM_TABELA_PCP = 1"));
    core->configuraRecipiente();
    EXPECT_TRUE(core->visao().painelRecipienteVisivel);
    EXPECT_TRUE(core->visao().tara); // <Alt+F6>Tara
    ASSERT_EQ(core->caixa.recipientes.size(), 2);
    EXPECT_EQ(core->caixa.recipienteAtual, 0); // no box today: the first container
    core->escolheRecipiente(1);                // CARRINHO INOX, 32.5
    // Four rods of 0.35 weigh 1.4; with the container's 32.5 that makes 33.9, and with the item
    // tare of 0.95 the total tare is 34.85.
    core->alteraVaras(4);
    EXPECT_EQ(core->visao().recipiente, QStringLiteral("33.900"));
    EXPECT_EQ(core->visao().vara, QStringLiteral("1.400"));
    EXPECT_EQ(core->visao().tara_, QStringLiteral("34.850"));
}

// Fixed standard weight fills and applies; a variable one accepts exactly its bounds.
TEST_P(Insumos, StandardWeight) {
    // Set before production starts and the product is entered, since the entry itself turns the
    // standard weight on and fills it in.
    sql(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET PERMITE_PESO_PADRAO = 1, TIPO_PESO_PADRAO = 'A' WHERE "
                       "SEQUENCIAL_PRODUTO = 1"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_TRUE(core->visao().pesoPadrao);
    EXPECT_TRUE(core->visao().pesoPadraoHabilitado);
    EXPECT_TRUE(core->visao().campoPesoPadraoVisivel);
    EXPECT_FALSE(core->visao().pesagemAutomatica);
    EXPECT_TRUE(core->visao().multiplasEtiquetasHabilitado);
    EXPECT_DOUBLE_EQ(core->caixa.pesoPadrao, 20.95); // net 20 + tare 0.95
    EXPECT_EQ(core->visao().pesoBruto, QStringLiteral("20.950"));
    EXPECT_EQ(core->visao().pesoLiquido, QStringLiteral("20.000"));
    // Typing a weight is not enough to make a box: the confirmation stays off until the value is
    // applied. Applying takes the tare off the typed gross weight, so 21.5 − 0.95 gives 20.55 as
    // the net weight to record.
    core->alteraPesoPadrao(21.5);
    EXPECT_FALSE(core->visao().confirmar);
    core->aplicaPesoPadrao();
    EXPECT_TRUE(core->visao().confirmar);
    EXPECT_DOUBLE_EQ(core->caixa.Peso_Gravar, 20.55);
    EXPECT_EQ(core->visao().pesoLiquido, QStringLiteral("20.550"));
    // Applying zero withdraws the confirmation given for 21.5 and puts out the ready light, so a
    // box without weight cannot be confirmed.
    core->alteraPesoPadrao(0);
    core->aplicaPesoPadrao();
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_FALSE(core->visao().luzPronta);
    // Switching it off gives the scale back.
    core->pesoPadraoLigado(false);
    EXPECT_FALSE(core->visao().campoPesoPadraoVisivel);
    EXPECT_TRUE(core->visao().chaveBalancaHabilitada);
    EXPECT_EQ(core->visao().pesoBruto, QStringLiteral("0.000"));

    // Variable: the scale weighs; the net weight must lie in [20 − 0.5, 20 + 0.3].
    sql(QStringLiteral(
        "UPDATE QELTA_VEN.PRODUTO SET TIPO_PESO_PADRAO = 'V', VARIACAO_PESO_PADRAO_MINIMO = 0.5, "
        "VARIACAO_PESO_PADRAO_MAXIMO = 0.3 WHERE SEQUENCIAL_PRODUTO = 1"));
    // A new start and entry make the core read the changed type. This time the fixed weight stays
    // off and multiple labels are not offered, because each box has to be weighed.
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_FALSE(core->visao().pesoPadrao);
    EXPECT_TRUE(core->visao().pesoPadraoVariavel);
    EXPECT_TRUE(core->visao().pesoPadraoVariavelVisivel);
    EXPECT_FALSE(core->visao().multiplasEtiquetasHabilitado);
    struct Caso {
        double liquido;
        bool aceito;
    };
    // Both bounds belong to the window, 19.5 and 20.3, and one gram outside either of them is
    // refused. The last case reaches the lower bound through a floating-point sum and must pass as
    // well.
    for (const Caso c : {Caso{19.5, true}, Caso{20.3, true}, Caso{19.499, false}, Caso{20.301, false},
                         Caso{19.4 + 0.1, true}}) {
        SCOPED_TRACE(c.liquido);
        ouvinte.limpa();
        EXPECT_EQ(core->validaPesoPadraoVariavel(c.liquido), c.aceito);
        if (c.aceito) {
            // An accepted box is recorded with the nominal 20 kg whatever the scale showed; the
            // weight really measured is kept apart in `vPesoPadraoReal`. With 19.5 on the scale,
            // 20 is recorded and 19.5 remembered.
            EXPECT_DOUBLE_EQ(core->caixa.Peso_Gravar, 20);
            EXPECT_DOUBLE_EQ(core->caixa.vPesoPadraoReal, c.liquido);
        } else {
            // The bounds as the label engine writes weights, with the station's separators.
            EXPECT_EQ(ouvinte.grandes,
                      QStringList{QString::fromUtf8("Peso Líquido Inválido\rDeve estar entre 19.500 Kg e "
                                                    "20.300 Kg !")});
        }
    }
}

// Pieces: 0 and the item's bounds pass; outside is refused only when the lot checks pieces.
TEST_P(Insumos, PiecesRule) {
    ASSERT_TRUE(produz());
    // Called before any product is entered, on purpose: without a product there are no bounds to
    // check the pieces against, so the field refuses the operator.
    core->entraPecas();
    EXPECT_EQ(ouvinte.grandes, QStringList{QString::fromUtf8(
                                   "Operação não permitida!\rInforme o produto que será produzido.")});
    digita(QStringLiteral("1001")); // item 1: 1 to 10 pieces
    const QString fora = QString::fromUtf8("A quantidade de peças informada está fora do intervalo "
                                           "configurado em Programação de Produção - Detalhes "
                                           "Programação de Produção - Aba - Produtos a Produzir (1 a 10) !");
    // `valida` is the lot's switch for checking pieces. Eleven pieces appear with both settings:
    // refused with 1, accepted with 0, although the item's range is 1 to 10 in both cases.
    struct Caso {
        int valida;
        double pecas;
        bool aceito;
    };
    for (const Caso c :
         {Caso{1, 0, true}, Caso{1, 1, true}, Caso{1, 10, true}, Caso{1, 11, false}, Caso{0, 11, true}}) {
        SCOPED_TRACE(c.pecas);
        sql(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_LOTE SET VALIDA_QTDE_PECA = :v"),
            {{QStringLiteral("v"), c.valida}});
        // Production is not started again in the loop, so this call stands between the changed lot
        // parameter and the check that depends on it.
        core->atualizaLegendaLote();
        ouvinte.limpa();
        core->alteraPecas(c.pecas);
        // Changing the pieces suspends weighing, and only a successful `validaPecas()` resumes it.
        // After a refusal it stays suspended and the focus goes back to the pieces, so no box is
        // weighed with a count out of range.
        EXPECT_FALSE(core->pesagemAtiva);
        EXPECT_EQ(core->validaPecas(), c.aceito);
        EXPECT_EQ(ouvinte.mensagens, c.aceito ? QStringList() : QStringList{fora});
        EXPECT_EQ(core->pesagemAtiva, c.aceito);
        if (!c.aceito) {
            EXPECT_EQ(ouvinte.focos, QStringList{QStringLiteral("pecas:0:0")});
        }
    }
}

// Slaughter lots per box: the panel, the grid keys, the sums and the refusals.
TEST_P(Insumos, SlaughterLotGrid) {
    // The switch is on the order, not on the product or the line, and has to be set before the
    // product is entered, as the entry opens the lot panel.
    sql(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET LOTE_ABATE_ETIQUETA = 1 WHERE ID_TABELA_PCP = 1"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA) "
        "VALUES (3, 1, 9, 3)"));
    // Creating the lot is not enough; this row ties it to order 1. The order then has lots 1 and
    // 3, and the refusal of lot 2 further down relies on that gap.
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, ID_ORDEM_PRODUCAO, "
        "ID_LOTE_ABATE) VALUES (3, 1, 3)"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_TRUE(core->visao().painelLoteVisivel);
    EXPECT_TRUE(core->visao().resumoLotesVisivel);
    EXPECT_EQ(core->visao().alturaJanela, 757);
    // With lots per box the pieces are the sum of the grid's rows, so they start at 0 and cannot
    // be typed directly.
    EXPECT_TRUE(core->caixa.pecasSomenteLeitura);
    EXPECT_EQ(core->caixa.p_quantidade, 0);
    EXPECT_EQ(core->caixa.lotesOrdem.size(), 2);

    // Entering the grid suspends weighing and locks the weights until the lots are confirmed, so a
    // box cannot be made from a half-filled list.
    core->executa(Acao::LotePecas); // F3: into the grid, no box before: empty
    EXPECT_TRUE(core->visao().confirmaLote);
    EXPECT_TRUE(core->visao().pesosSomenteLeitura);
    EXPECT_FALSE(core->pesagemAtiva);
    const auto tecla = [&](int t, Qt::KeyboardModifiers m = Qt::NoModifier) { core->teclaGradeLote(t, m); };
    core->editaLote(0, 0, QStringLiteral("1"));
    tecla(Qt::Key_Return); // lot number → pieces
    EXPECT_EQ(core->colunaLote(), 1);
    core->editaLote(0, 1, QStringLiteral("3"));
    tecla(Qt::Key_Return); // stored; a new row, its lot number focused
    EXPECT_EQ(core->caixa.p_quantidade, 3);
    EXPECT_EQ(core->linhaLote(), 1);
    EXPECT_EQ(core->colunaLote(), 0);
    // What was typed is replaced by the lot it refers to: the entry 1 finds the lot with id 1,
    // whose number is 7.
    EXPECT_EQ(core->caixa.lotesAbate[0].ID_LOTE_ABATE, 1);
    EXPECT_EQ(core->caixa.lotesAbate[0].NUMERO_LOTE, 7);
    // A sequence the order does not have.
    core->editaLote(1, 0, QStringLiteral("2"));
    // Moving to the pieces with Right does not check the lot; the check comes with Return, when
    // the row is to be stored.
    tecla(Qt::Key_Right);
    core->editaLote(1, 1, QStringLiteral("4"));
    tecla(Qt::Key_Return);
    EXPECT_EQ(ouvinte.grandes,
              QStringList{QString::fromUtf8("Lote de Abate 2 não informado na Matéria-Prima da OP!")});
    // A refused row is not counted, so the total stays at 3, and the focus returns to the column
    // at fault: the lot here, the pieces in the next refusal.
    EXPECT_EQ(core->colunaLote(), 0);
    EXPECT_EQ(core->caixa.p_quantidade, 3);
    core->editaLote(1, 0, QStringLiteral("3"));
    core->editaLote(1, 1, QStringLiteral("0"));
    tecla(Qt::Key_Down);
    // The listener was not cleared after the previous refusal, so only the newest message is
    // looked at.
    EXPECT_EQ(ouvinte.grandes.last(), QString::fromUtf8("É necessário Informar a Quantidade de Peças!"));
    EXPECT_EQ(core->colunaLote(), 1);
    core->editaLote(1, 1, QStringLiteral("5"));
    tecla(Qt::Key_Down); // stored; Down on the last row appends one
    // The second row is now counted: 3 + 5 = 8. Down also appends an empty third row, which Up
    // removes again without touching the total.
    EXPECT_EQ(core->caixa.p_quantidade, 8);
    EXPECT_EQ(core->caixa.lotesAbate.size(), 3);
    tecla(Qt::Key_Up); // the empty new row is dropped
    EXPECT_EQ(core->caixa.lotesAbate.size(), 2);
    EXPECT_EQ(core->linhaLote(), 1);
    // Ctrl+Delete removes the current row, the second, and its five pieces leave the total: 8 − 5
    // = 3.
    tecla(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(core->caixa.p_quantidade, 3);
    EXPECT_EQ(core->caixa.lotesAbate.size(), 1);
    ouvinte.limpa();
    tecla(Qt::Key_F2);
    EXPECT_EQ(ouvinte.focos, QStringList{QStringLiteral("produto")});
    // Confirming undoes what entering the grid did: the weights are unlocked, weighing resumes and
    // the focus is asked for the confirmation.
    core->confirmaLotes();
    EXPECT_FALSE(core->visao().confirmaLote);
    EXPECT_FALSE(core->visao().pesosSomenteLeitura);
    EXPECT_TRUE(core->pesagemAtiva);
    EXPECT_TRUE(ouvinte.focos.contains(QStringLiteral("confirmar:0:0")));
    // Without rows the confirmation is refused.
    tecla(Qt::Key_Delete, Qt::ControlModifier);
    ouvinte.limpa();
    core->confirmaLotes();
    EXPECT_EQ(ouvinte.grandes,
              QStringList{QString::fromUtf8("É necessário Informar Lote Abate e a Quantidade de Peças!")});

    // Entering the panel with an empty list takes the lots of the last box of the product.
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
        "ID_TABELA_PCP, PRODUCAO) VALUES (9001, 'T9001', 1, 1, 1)"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA_LOTE_ABATE, ID_LOTE_ENTRADA, "
        "ID_LOTE_ABATE, QUANTIDADE_PECA) VALUES (9001, 9001, 1, 2)"));
    sql(QStringLiteral(
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA_LOTE_ABATE, ID_LOTE_ENTRADA, "
        "ID_LOTE_ABATE, QUANTIDADE_PECA) VALUES (9002, 9001, 3, 6)"));
    // The list is empty after the deletion above, which is the condition for taking over the last
    // box's lots. Box 9001 holds 2 pieces of lot 1 and 6 of lot 3, so two rows and 8 pieces are
    // expected.
    core->configuraLoteAbate();
    core->entraPainelLote();
    ASSERT_EQ(core->caixa.lotesAbate.size(), 2);
    EXPECT_EQ(core->caixa.p_quantidade, 8);
}

// Internal labels read by the conference: pieces := labels read; not confirmed: forgotten.
TEST_P(Insumos, InternalLabels) {
    sql(QStringLiteral(
        "UPDATE QELTA_VEN.PRODUTO SET EXIGE_ETIQUETA_INTERNA = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_TRUE(core->caixa.vProdutoExigeLeituraEtiqueta);
    // One piece until labels are read, and read-only because the count will come from the labels.
    EXPECT_EQ(core->caixa.p_quantidade, 1);
    EXPECT_TRUE(core->caixa.pecasSomenteLeitura);
    double itemVisto = 0;
    // Stands in for the conference window: it receives the order item and fills the list by
    // reference. Weighing must already be suspended while it is open, hence the check inside.
    // Returning true keeps the labels read.
    ouvinte.conferencia = [&](double item, const QString&, QVector<TEtiquetaInterna>& lidas) {
        itemVisto = item;
        EXPECT_FALSE(core->pesagemAtiva);
        for (int i = 1; i <= 3; ++i)
            lidas.append(
                {double(i), QStringLiteral("1001"), QStringLiteral("123456789000001001000%1").arg(i)});
        return true;
    };
    // The same action leads into the lot grid when the order uses slaughter lots; here the product
    // demands internal labels, so it opens the conference instead.
    core->executa(Acao::LotePecas);
    EXPECT_EQ(itemVisto, 1);
    EXPECT_EQ(core->caixa.etiquetaInterna.size(), 3);
    EXPECT_EQ(core->caixa.p_quantidade, 3);
    EXPECT_TRUE(ouvinte.focos.contains(QStringLiteral("produto")));
    // This conference reads nothing and is not confirmed, yet the three labels kept from the first
    // one must go too.
    ouvinte.conferencia = [](double, const QString&, QVector<TEtiquetaInterna>&) { return false; };
    core->executa(Acao::LotePecas);
    EXPECT_TRUE(core->caixa.etiquetaInterna.isEmpty());
}

// The slaughter destination turns piece traceability and the slaughter date on.
TEST_P(Insumos, TraceabilityAndSlaughterDate) {
    sql(QStringLiteral(
        "UPDATE QELTA_PEC.DESTINO_ABATE SET UTILIZA_CONTROLE_PECA = 1, DATA_PRODUCAO_DATA_ABATE = 1 "
        "WHERE ID_DESTINO_ABATE = 2"));
    // The factor is the number of pieces one head yields for this item. It turns the heads
    // slaughtered into pieces available, from which those already produced are taken: 40 × 2 = 80,
    // and 80 − 32 leaves 48.
    sql(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA = 2 WHERE "
                       "ID_ITEM_TABELA_PCP = 1"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001")); // order 1 has no sales order: the domestic destination
    EXPECT_TRUE(core->caixa.utilizaControlePC);
    EXPECT_TRUE(core->visao().rastreabilidadeVisivel);
    const Registro& r = core->caixa.rastreabilidade;
    EXPECT_EQ(r.numero(QStringLiteral("QUANTIDADE_PC_ENTRADA_CONV")), 80); // 40 heads × 2
    EXPECT_EQ(r.numero(QStringLiteral("QUANTIDADE_PC_SAIDA_PRODUTO")), 32);
    EXPECT_EQ(r.numero(QStringLiteral("QUANTIDADE_PC_RESTANTE")), 48);
    EXPECT_TRUE(core->caixa.DataProducaoDataAbate);
    // The slaughter date takes the place of the item's label date of 14 December, and since the
    // destination dictates it, the operator may not change the print date.
    EXPECT_EQ(core->p_data, QDate(2026, 12, 12)); // the item's slaughter date
    EXPECT_FALSE(core->visao().checkDataImpressaoHabilitado);
    // The line switches the traceability check off.
    sql(QStringLiteral(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET DESATIVAR_CONTROLE_PC_PRODUZ = 1 WHERE ID_LINHA_PRODUCAO = 1"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    // The destination still asks for piece control, so this shows that the line's switch overrides
    // it.
    EXPECT_FALSE(core->caixa.utilizaControlePC);
    EXPECT_FALSE(core->visao().rastreabilidadeVisivel);
}

// Production day against the company's start of the day, and the dates of a label job.
TEST_P(Insumos, DatesOfTheJob) {
    struct Dia {
        const char* agora;
        const char* inicio;
        int dias;
    };
    // The start of the day itself already belongs to the new day: at 05:59:59 with a start of
    // 06:00 the production day is still 14 December, and one second later it is the 15th.
    for (const Dia d : {Dia{"2026-12-15 05:59:59", "06:00", -1}, Dia{"2026-12-15 06:00:00", "06:00", 0},
                        Dia{"2026-12-15 00:10:00", "", 0}, Dia{"2026-12-15 23:59:00", "06:00", 0}}) {
        const QDateTime agora =
            QDateTime::fromString(QString::fromLatin1(d.agora), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(diaProducao(agora, QString::fromLatin1(d.inicio)), QDate(2026, 12, 15).addDays(d.dias))
            << d.agora;
    }

    // The operator gets the right to change the print date first, so that the disabled check box
    // below can only be due to the item's label date and not to a missing permission.
    sql(QStringLiteral(
            "UPDATE QELTA_RH.FUNCIONARIO SET PERMITE_ALTERAR_DATA_IMPRESSA = 1 WHERE USERNAME = :u"),
        {{QStringLiteral("u"), operador}});
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    // The item has a label date: the operator cannot change the print date.
    EXPECT_FALSE(core->visao().checkDataImpressaoHabilitado);
    core->atualizaDatasProducao();
    EXPECT_EQ(core->p_data, QDate(2026, 12, 14));
    EXPECT_TRUE(core->visao().fixarVisivel);
    // "&Fixar" keeps the date the operator set.
    core->p_data = QDate(2026, 12, 10);
    // Without the fixing, the next update would put the item's 14 December back over the
    // operator's date.
    core->marcaFixar(true);
    core->atualizaDatasProducao();
    EXPECT_EQ(core->p_data, QDate(2026, 12, 10));
    // Released again so that the fixed 10 December does not carry over into the dates checked
    // next.
    core->marcaFixar(false);

    // Without label and production dates: the production day; the check box may be used.
    sql(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET DATA_ETIQUETA = NULL, DATA_PRODUCAO = NULL WHERE "
        "ID_ITEM_TABELA_PCP = 1"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_TRUE(core->visao().checkDataImpressaoHabilitado);
    EXPECT_TRUE(core->visao().checkDataImpressao);
    core->atualizaDatasProducao();
    // The expected day depends on when the test runs, so the time comes from the database clock
    // and goes through the same rule with a start of 05:00. At 03:00, for instance, the day before
    // is expected.
    const QDateTime agora =
        conn().execute(QStringLiteral("SELECT qelta_sysdate() AS A")).scalar().toDateTime();
    EXPECT_EQ(core->caixa.data_producao, diaProducao(agora, QStringLiteral("05:00")));
    EXPECT_EQ(core->p_data, core->caixa.data_producao);

    // A line that does not let the print date change hides the check box and "&Fixar".
    sql(QStringLiteral(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_ALT_DT_IMPRES_SD_PRD = 0 WHERE ID_LINHA_PRODUCAO = 1"));
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    // The request to fix the date is made although its control is hidden; the core must ignore it
    // and leave `fixarData` false.
    core->marcaFixar(true);
    core->atualizaDatasProducao();
    EXPECT_FALSE(core->visao().checkDataImpressaoVisivel);
    EXPECT_FALSE(core->visao().fixarVisivel);
    EXPECT_FALSE(core->caixa.fixarData);
}

} // namespace
