/*
 * Runs the box label validation against a seeded plant database and checks the verdict, the
 * operator's messages and the source number that goes with each message. A test takes a standard
 * label, changes the label or the plant's rows to reach one rule, and passes the label through the
 * fixture's valida helper, which collects what the validation returns and reports. The connection
 * is the state shared by the helpers and the validation, so rows have to be in place before the
 * label is validated. Two tests also read the traced balance and the remaining pieces directly,
 * then show the same figures deciding whether a label is accepted.
 */
#include "labels/ValidacaoCaixa.h"
#include "BoxPlant.h"
#include "TestDb.h"
#include "platform/db/DateTime.h"

#include <ctime>

using namespace qelta;
using namespace qelta::labels;
using namespace qelta::test::caixas;
using test::BothBackends;

namespace {

class ValidacaoCaixaTest : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // by itself or it would go on to seed the plant for a skipped test.
        if (IsSkipped())
            return;
        semeiaPlanta(conn());
    }

    // The outcome of one validation: mensagens and fontes are filled by the same callback, so
    // equal positions belong to the same message.
    struct Resultado {
        ResultadoValidacao r;
        QStringList mensagens;
        QList<int> fontes;
    };
    // Starts from empty lists at each call, so a test may validate the same label repeatedly
    // without seeing earlier messages. The callback also requires the sound flag on each message,
    // which makes that check part of every test that goes through here.
    Resultado valida(const TEtiqueta& e) {
        Resultado out;
        out.r = ValidaTesteira(conn(), e, [&](const QString& t, int f, bool som) {
            EXPECT_TRUE(som);
            out.mensagens << t;
            out.fontes << f;
        });
        return out;
    }
    // Adds a box to order 100, by default one piece of product 500 on item 1000. Leaving out
    // rastreio or itemRecepcao passes a null QVariant, which is stored as NULL: the box is then
    // untraced, or not a received one. The arguments are positional, so giving the piece count
    // means giving all those before it.
    void caixa(double id, double peso, const QVariant& rastreio = {}, const QVariant& itemRecepcao = {},
               double item = 1000, double produto = 500, double pecas = 1) {
        conn().execute(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
            "QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) "
            "VALUES (:id, :n, :p, :peso, :q, 100, :item, :r, :ir)",
            {{"id", id},
             {"n", QString("V%1").arg(id)},
             {"p", produto},
             {"peso", peso},
             {"q", pecas},
             {"item", item},
             {"r", rastreio},
             {"ir", itemRecepcao}});
    }
    // Builds a traced reception with a known balance for tracing id 41: 100 received and 60.5
    // produced leave 39.5. The unit is a parameter because the balance is enforced for kilograms
    // and not for other units.
    void recepcao(const QString& unidade) {
        conn().execute("INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
                       "CODIGO_UNIDADE_MEDIDA) "
                       "VALUES (600, 'MP600', 'Dianteiro', :u)",
                       {{"u", unidade}});
        // The date goes in as a literal written by the connection's dialect, so the same statement
        // works on each backend.
        conn().execute(
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, DATA_RECEPCAO) "
            "VALUES (40, 1, " +
            conn().dialect().dateLiteral(db::naive(QDate(2026, 2, 27))) + ")");
        conn().execute(
            "INSERT INTO QELTA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, "
            "SEQUENCIAL_PRODUTO) VALUES (41, 40, 600)");
        caixa(1, 100, 41.0, 1.0); // received
        caixa(2, 60.5, 41.0);     // produced
        caixa(3, 30, 41.0, {}, 1000, 500, 1);
        // Marks box 3 as returned, so its 30 must stay out of the produced weight; counted, it
        // would bring the balance down to 9.5. The box has to be inserted first, or this update
        // would match no row.
        conn().execute(
            "UPDATE QELTA_PCP.LOTE_ENTRADA SET ID_ITEM_LOTE_DEVOLUCAO = 5 WHERE ID_LOTE_ENTRADA = 3");
    }
};

// One row of the rule table. prepara may change both the label and the database before the
// validation; fonte is compared only when a message is expected.
struct Caso {
    const char* nome;
    std::function<void(TEtiqueta&, db::Connection&)> prepara;
    QString mensagem; // empty: accepted
    int fonte;
};

TEST_P(ValidacaoCaixaTest, EveryRuleRefusesWithItsMessage) {
    // Returns a preparation step that puts the plant's items in the given state. The inner lambda
    // captures by value because it runs long after this call has returned; the captured pointer
    // stays valid since the callers pass string literals.
    auto item = [](const char* situacao, double produzida) {
        return [=](TEtiqueta&, db::Connection& c) {
            c.execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = :s, QUANTIDADE_PRODUZIDA = :q",
                      {{"s", situacao}, {"q", produzida}});
        };
    };
    // Records a start for order 100, which the yield cases need: without this row they would be
    // refused earlier with "Ordem de Produção não Iniciada".
    auto iniciaOrdem = [](db::Connection& c) {
        c.execute(
            "INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, "
            "SITUACAO, DATA_INICIO) VALUES (1, 100, 'A', " +
            c.dialect().dateLiteral(db::naive(QDate(2026, 3, 2))) + ")");
    };
    // Cases that leave a value alone rely on the standard label: 10 pieces and a net weight of
    // 12.5. That is why a minimum of 10 passes untouched, and why a maximum of 12.499 is exceeded
    // by 0.001.
    const std::vector<Caso> casos = {
        {"accepted", [](TEtiqueta&, db::Connection&) {}, {}, 0},
        {"traced pieces", [](TEtiqueta& e, db::Connection&) { e.validaPcPrdRastreabilidade = true; },
         "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (10) ultrapassou a "
         "quantidade "
         "restante possível(0) em Relação a Matéria Prima que Entrou na Produção!",
         18},
        {"tendal factory code",
         [](TEtiqueta& e, db::Connection&) {
             e.origemProcessoLinha = "T";
             e.imprimeCodigoFabricaCodBar = true;
             e.idTabelaPcp = 999.0; // other checks do not run on a Tendal line
         },
         "É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => "
         "10",
         20},
        {"tendal with factory code",
         [](TEtiqueta& e, db::Connection&) {
             e.origemProcessoLinha = "T";
             e.imprimeCodigoFabricaCodBar = true;
             e.codigoFabricaCodBar = "7";
             // Zero pieces is refused in the "pieces" case below, so being accepted here shows
             // that the check is skipped on this kind of line.
             e.qtdPC = 0;
         },
         {},
         0},
        {"order", [](TEtiqueta& e, db::Connection&) { e.idTabelaPcp = 999.0; },
         "Ordem de Produção não informada!\rÉ necessário Informar!", 24},
        {"lot", [](TEtiqueta& e, db::Connection&) { e.numeroLote = 6; }, "Informe o Lote!", 35},
        {"product", [](TEtiqueta& e, db::Connection&) { e.codigoProduto = "  "; }, "Informe o Produto!", 35},
        {"pieces", [](TEtiqueta& e, db::Connection&) { e.qtdPC = 0; }, "Informe a Quantidade de Peças!", 35},
        {"tare",
         [](TEtiqueta& e, db::Connection&) {
             e.validaTara = true;
             e.tara = -0.1;
         },
         "Tara inválida, não pode ser negativa!", 30},
        {"weight",
         [](TEtiqueta& e, db::Connection&) {
             e.validaPeso = true;
             e.pesoLiquido = 0;
         },
         "Peso inválido!\rPeso 0(zerado)!", 30},
        {"minimum 10 with 10",
         [](TEtiqueta& e, db::Connection&) {
             e.validaQtdMinima = true;
             // The limit is inclusive: 10 pieces against a minimum of 10 pass, and the next case
             // fails with 9.
             e.qtdPcMinima = 10;
         },
         {},
         0},
        {"minimum 10 with 9",
         [](TEtiqueta& e, db::Connection&) {
             e.validaQtdMinima = true;
             e.qtdPcMinima = 10;
             e.qtdPC = 9;
         },
         "Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 10 )", 20},
        {"maximum 12 with 12",
         [](TEtiqueta& e, db::Connection&) {
             e.validaQtdMaxima = true;
             e.qtdPcMaxima = 12;
             e.qtdPC = 12;
         },
         {},
         0},
        {"maximum 12 with 13",
         [](TEtiqueta& e, db::Connection&) {
             e.validaQtdMaxima = true;
             e.qtdPcMaxima = 12;
             e.qtdPC = 13;
         },
         "Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 12 )", 20},
        {"item paused without production", item("P", 0), "Item em Pausa!", 35},
        {"item concluded", item("C", 0), "Item já concluído!", 35},
        {"manual production", item("A", 3),
         "Operação não permitida! Já existe lançamento de produção manual para este produto P500 e OP 100 !",
         18},
        {"weight at the bounds",
         [](TEtiqueta& e, db::Connection&) {
             e.validaPesoMinimoMaximo = true;
             // Both bounds equal the label's own 12.5, so the case passes only if the two
             // comparisons are inclusive.
             e.pesoMinimo = 12.5;
             e.pesoMaximo = 12.5;
         },
         {},
         0},
        {"weight 0.001 above",
         [](TEtiqueta& e, db::Connection&) {
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 1;
             e.pesoMaximo = 12.499;
         },
         "Peso inválido!\rDeve estar entre 1.000 Kg e 12.499 Kg", 23},
        {"weight 0.001 below",
         [](TEtiqueta& e, db::Connection&) {
             e.validaPesoMinimoMaximo = true;
             e.pesoMinimo = 12.501;
             e.pesoMaximo = 20;
         },
         "Peso inválido!\rDeve estar entre 12.501 Kg e 20.000 Kg", 23},
        {"expiry", [](TEtiqueta& e, db::Connection&) { e.dataValidade = db::naive(QDate(2020, 1, 31)); },
         "Data de Validade(31/01/2020) inválida!!", 20},
        {"order not started",
         [](TEtiqueta& e, db::Connection&) {
             e.utilizaRendimento = true;
             e.origemProcessoLinha = "D";
         },
         "Ordem de Produção não Iniciada pelo Controle de Produção!", 25},
        {"yield parameter",
         [=](TEtiqueta& e, db::Connection& c) {
             e.utilizaRendimento = true;
             e.origemProcessoLinha = "D";
             e.producao = 1;
             iniciaOrdem(c);
         },
         "Rendimento ativado!!!\rProduto P500 não possui \"parâmetro de rendimento\" cadastrado.\rProcesso "
         "abortado!",
         25},
        {"yield without production flag",
         [=](TEtiqueta& e, db::Connection& c) {
             // Same setup as the previous case except for producao, so the missing yield parameter
             // is shown to matter only when that flag is set.
             e.utilizaRendimento = true;
             e.origemProcessoLinha = "D";
             iniciaOrdem(c);
         },
         {},
         0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Opened before prepara runs, so that the rows a case changes fall inside the transaction.
        db::Transaction t(conn()); // every case starts from the same plant
        TEtiqueta e = etiquetaPadrao("LPT1");
        e.validaTesteira = true;
        caso.prepara(e, conn());
        const Resultado r = valida(e);
        if (caso.mensagem.isEmpty()) {
            EXPECT_TRUE(r.r.valida);
            EXPECT_TRUE(r.mensagens.isEmpty()) << r.mensagens.value(0).toStdString();
        } else {
            EXPECT_FALSE(r.r.valida);
            // Comparing whole lists also proves that a refusal gives exactly one message: a second
            // rule reporting after the first would fail the case.
            EXPECT_EQ(r.mensagens, QStringList{caso.mensagem});
            EXPECT_EQ(r.fontes, QList<int>{caso.fonte});
        }
        EXPECT_FALSE(r.r.encerraExecucao);
    }
}

// The expiry and the server clock are both plant wall-clock times, whatever the process's zone and
// however the expiry is marked (the plant's neutral UTC mark or the process's local time).
TEST_P(ValidacaoCaixaTest, ExpiryIsComparedAsWallClockInAnyZone) {
    struct Caso {
        const char* zona;
        int horas; // expiry relative to the server clock
        bool aceita;
    };
    const Caso casos[] = {
        {"America/Sao_Paulo", -1, false},
        {"America/Sao_Paulo", 1, true},
        {"Asia/Tokyo", -1, false},
        {"Asia/Tokyo", 1, true},
    };
    const QByteArray antes = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether TZ
    // existed has to be remembered separately to restore it exactly.
    const bool tinha = qEnvironmentVariableIsSet("TZ");
    for (const Caso& caso : casos) {
        qputenv("TZ", caso.zona);
        // Makes the C library read the changed TZ; setting the variable alone need not affect
        // local time conversions.
        tzset();
        const QDateTime agora =
            conn().execute("SELECT " + conn().dialect().serverNow()).scalar().toDateTime();
        const QDateTime parede = agora.addSecs(caso.horas * 3600);
        // The second value keeps the same date and clock digits but marks them as local time,
        // which makes it another instant. With the server at 10:00 and Tokyo nine hours ahead, an
        // expiry of 11:00 local is 02:00 UTC: compared as instants it would look expired, although
        // it is an hour ahead on the wall clock. São Paulo errs the other way and would let an
        // expired label through.
        for (const QDateTime& validade : {parede, QDateTime(parede.date(), parede.time(), Qt::LocalTime)}) {
            SCOPED_TRACE(std::string(caso.zona) + " " + std::to_string(caso.horas) + "h " +
                         (validade.timeSpec() == Qt::UTC ? "neutral" : "local"));
            TEtiqueta e = etiquetaPadrao("LPT1");
            e.validaTesteira = true;
            e.dataValidade = validade;
            const Resultado r = valida(e);
            EXPECT_EQ(r.r.valida, caso.aceita) << r.mensagens.join(" | ").toStdString();
        }
    }
    // The zone belongs to the whole process, so tests that run later would inherit Tokyo if it
    // were not put back.
    if (tinha)
        qputenv("TZ", antes);
    else
        qunsetenv("TZ");
    tzset();
}

TEST_P(ValidacaoCaixaTest, TracedBalanceRefusesOnlyKilograms) {
    recepcao("kg");
    const TRastreioOrigem s = saldoRastreioOrigem(conn(), 41.0);
    EXPECT_EQ(s.idOrdemRecebimento, 40);
    // These weights have exact binary forms, so comparing the doubles for equality is reliable
    // here.
    EXPECT_EQ(s.pesoRecepcionado, 100);
    EXPECT_EQ(s.pesoProduzido, 60.5) << "returned boxes do not count as produced";
    EXPECT_EQ(s.saldoProduzir, 39.5);
    EXPECT_EQ(s.dataRecebimento, db::naive(QDate(2026, 2, 27)));

    TEtiqueta e = etiquetaPadrao("LPT1");
    e.idRastreioOrigem = 41.0;
    // Exactly the balance is still allowed; 39.6, just beyond it, is refused.
    e.pesoLiquido = 39.5;
    EXPECT_TRUE(valida(e).r.valida);
    e.pesoLiquido = 39.6;
    const Resultado r = valida(e);
    EXPECT_EQ(r.mensagens,
              QStringList{"Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 100.00 Kg, "
                          "Quantidade Produzida 60.50 Kg. Ordem de Recebimento 40 de 27/02/2026 "
                          "ID. Rastreio: 41"});
    EXPECT_EQ(r.fontes, QList<int>{18});

    // The label still asks for 39.6, more than the balance, so only the change of unit can explain
    // that it is now accepted.
    conn().execute(
        "UPDATE QELTA_VEN.PRODUTO SET CODIGO_UNIDADE_MEDIDA = 'UN' WHERE SEQUENCIAL_PRODUTO = 600");
    EXPECT_TRUE(valida(e).r.valida);
    // An ignored reception, like an item without boxes, has no balance.
    conn().execute("UPDATE QELTA_PCP.RECEPCAO_ITEM_RASTREADO SET IGNORAR_RECEPCAO = 1");
    const TRastreioOrigem vazio = saldoRastreioOrigem(conn(), 41.0);
    EXPECT_EQ(vazio.saldoProduzir, 0);
    EXPECT_TRUE(vazio.unidadeMedida.isEmpty());
}

TEST_P(ValidacaoCaixaTest, AGenericOrderItemIsClosedByTheBoxThatCompletesIt) {
    // Sets the limit at 110. A tolerance of 10 gives the same limit whether read as a percentage
    // or as an amount, because the quantity is 100.
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 100, TOLERANCIA = 10");
    TEtiqueta e = etiquetaPadrao("LPT1");
    e.validaTesteira = true;
    e.OrdemProducaoGenerica = true;
    e.pesoLiquido = 6;
    auto situacao = [&] {
        return conn()
            .execute("SELECT SITUACAO FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 1000")
            .scalar()
            .toString();
    };
    // Without boxes the item is never closed here.
    EXPECT_TRUE(valida(e).r.valida);
    EXPECT_FALSE(valida(e).r.encerraItem);
    caixa(1, 104);
    EXPECT_TRUE(valida(e).r.valida);
    EXPECT_FALSE(valida(e).r.encerraItem) << "104 + 6 is the quantity with tolerance, not beyond it";
    // 105 + 6 = 111 passes the limit of 110, so this box asks for the item to be closed.
    conn().execute("UPDATE QELTA_PCP.LOTE_ENTRADA SET PESO = 105");
    const auto completa = valida(e).r;
    EXPECT_TRUE(completa.valida) << "the box that completes the item is accepted";
    EXPECT_TRUE(completa.encerraItem);
    EXPECT_EQ(situacao(), "A") << "the box's writer closes the item, with the box";

    // Counted in units: boxes + 1 against the quantity.
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1, TOLERANCIA = NULL");
    // The one box already there plus the new one makes 2, against a quantity of 1 with no
    // tolerance.
    e.unidadeMedidaProduto = "U";
    EXPECT_TRUE(valida(e).r.valida);
    EXPECT_TRUE(valida(e).r.encerraItem);
}

TEST_P(ValidacaoCaixaTest, RemainingPiecesFollowTheHeadsThatEntered) {
    // Four carcass weighings of the order's raw material on a boning line, factor 2: 8 pieces.
    conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET TIPO_PROCESSO = 'D'");
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA = 2");
    // The weighings below refer to this production order by its id 1, and it ties them to order
    // 100 and product 500.
    conn().execute(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO) "
        "VALUES (1, 100, 500)");
    for (int i = 1; i <= 4; ++i)
        conn().execute("INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, "
                       "SEQUENCIAL_PRODUTO) "
                       "VALUES (:i, 1, 500)",
                       {{"i", i}});
    EXPECT_EQ(pecasRestantesItem(conn(), 1000.0, "P500"), 8);
    // The box's 3 pieces come off the 8 that the weighings allow, leaving 5.
    caixa(1, 10, {}, {}, 1000, 500, 3);
    EXPECT_EQ(pecasRestantesItem(conn(), 1000.0, "P500"), 5);

    TEtiqueta e = etiquetaPadrao("LPT1");
    e.validaPcPrdRastreabilidade = true;
    // Asking for all 5 remaining pieces is accepted; one more is refused, and the message quotes
    // both figures.
    e.qtdPC = 5;
    EXPECT_TRUE(valida(e).r.valida);
    e.qtdPC = 6;
    // value(0) yields an empty string when there is no message, so a wrongly accepted label shows
    // up as a failed comparison rather than an out-of-range access.
    EXPECT_EQ(
        valida(e).mensagens.value(0),
        "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (6) ultrapassou a quantidade "
        "restante possível(5) em Relação a Matéria Prima que Entrou na Produção!");
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, so the
// suite depends on this line.
QELTA_BOTH_BACKENDS(ValidacaoCaixaTest);

} // namespace
