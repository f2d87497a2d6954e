// Naming an existing box: bar-code decoding, the label and product lookups, the time limit of the
// last-box reversal and the checks of OK, on the demo plant.

#include "PtyPair.h"
#include "StationFixture.h"
#include "StationPlant.h"
#include "station/rules/NumeroEtiqueta.h"

#include <QSerialPort>

using namespace qelta;
using namespace qelta::station;

namespace {

// Table-driven check of the pure decoding step, with no database. An item is a column name, a
// start position counted from 1 and a number of characters. The number read is the NUMERO_CAIXA
// slice, followed by the CODIGO_FABRICA slice when the company prints it.
TEST(DecodificaNumeroCaixa, CodesAgainstTheirParameters) {
    // For "000000113002" the number is characters 1 to 9, "000000113", and the factory is
    // characters 10 to 12, "002". Joined, they give the whole code back, which is what the second
    // case expects.
    const QVector<ItemCodigoBarras> caixaFabrica{{QStringLiteral("NUMERO_CAIXA"), 1, 9},
                                                 {QStringLiteral("CODIGO_FABRICA"), 10, 3}};
    // Here the number starts at character 5: "1001123456070" splits into "1001", "123456" and the
    // rest. The factory slice takes two characters, so "100112345607" with the factory gives
    // "123456" plus "07".
    const QVector<ItemCodigoBarras> noMeio{{QStringLiteral("PRODUTO"), 1, 4},
                                           {QStringLiteral("NUMERO_CAIXA"), 5, 6},
                                           {QStringLiteral("CODIGO_FABRICA"), 11, 2}};
    // Items that lack the number give Invalido, while an empty item list gives Ignorado. The
    // station reports the first and stays silent on the second, so the two must not be merged.
    const QVector<ItemCodigoBarras> semNumero{{QStringLiteral("CODIGO_FABRICA"), 10, 3}};
    // Positions count from 1, so 0 lies before the code and must be refused rather than read as
    // the first character.
    const QVector<ItemCodigoBarras> posicaoZero{{QStringLiteral("NUMERO_CAIXA"), 0, 9}};
    struct Caso {
        const char* nome;
        QString codigo;
        QVector<ItemCodigoBarras> itens;
        bool imprimeEmpresa;
        NumeroLido::Situacao situacao;
        QString numero;
    } casos[] = {
        {"number only", "000000113002", caixaFabrica, false, NumeroLido::Lido, "000000113"},
        {"number and factory", "000000113002", caixaFabrica, true, NumeroLido::Lido, "000000113002"},
        {"number in the middle", "1001123456070", noMeio, false, NumeroLido::Lido, "123456"},
        {"middle with factory", "100112345607", noMeio, true, NumeroLido::Lido, "12345607"},
        {"no parameter for the length", "0001", {}, true, NumeroLido::Ignorado, ""},
        {"code ends before the number", "00000011", caixaFabrica, false, NumeroLido::Curto, ""},
        {"code ends before the factory digits", "0000001130", caixaFabrica, true, NumeroLido::Curto, ""},
        {"parameter without the number", "000000113002", semNumero, true, NumeroLido::Invalido, ""},
        {"position before the code", "000000113002", posicaoZero, false, NumeroLido::Invalido, ""},
    };
    // The two short cases differ in what is cut off. "00000011" has 8 characters and the number
    // needs 9. "0000001130" has 10, enough for the number, but the printed factory digits reach to
    // character 12, so the result is Curto and not a number with part of its factory code.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const NumeroLido r = decodificaNumeroCaixa(c.codigo, c.itens, c.imprimeEmpresa);
        EXPECT_EQ(r.situacao, c.situacao);
        // The number is compared only when the code was read. For the other situations both sides
        // are r.numero, so the test leaves open what it holds then.
        EXPECT_EQ(r.numero, c.situacao == NumeroLido::Lido ? c.numero : r.numero);
    }
    // The literal is split because an octal escape takes up to three digits: "\0113" would be read
    // as a tab followed by "3". The pieces hold 1, 7 and 8 bytes, and the length 17 adds the
    // literal's closing NUL, so NUL bytes at the start, in the middle and at the end must go,
    // along with CR and LF.
    EXPECT_EQ(limpaCodigoLido(QByteArray("\0" "000000\0" "113002\r\n", 17)), QStringLiteral("000000113002"));
}

// Fixture for the core behind the box-number screen. It owns the core, gathers its messages in a
// list instead of showing them, and seeds one order to which the tests add their own boxes. It
// runs on both database backends.
class NumeroEtiqueta : public test::StationTest {
protected:
    // One value serves as the order, its item and its lot parameter, which is why caixa() binds :o
    // three times.
    static constexpr double kOrdem = 9700;

    void SetUp() override {
        test::StationTest::SetUp();
        // Returning from the base SetUp does not end this one, so a skip or a failure there has to
        // be checked before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Company 1 prints its factory code after the box number (three digits).
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        core = std::make_unique<NumeroEtiquetaCore>(conn(), [this](const QString& m) { mensagens << m; });
        core->empresaLinha = 1;
        // Keeps the label language the core hands over when it finds a box, so that a test can
        // compare it with the language of the order item.
        core->aoDefinirIdioma = [this](const QVariant& i) { idioma = i; };
    }
    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    // A production box of product 1 (code 1001) in the test order.
    void caixa(double id, const QString& numero, const QString& extra = QString()) {
        // The weights are chosen for the gross weight check: net 10.5 plus tare 0.5 gives 11.0.
        // The label date comes from the database clock, the one the reversal limit is measured
        // against.
        run(QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                           "PESO, TARA_TOTAL, PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_PARAMETRO_LOTE, "
                           "DATA_ETIQUETA, USUARIO_CRIACAO) VALUES (:id, :n, 1, 10.5, 0.5, 1, :o, :o, :o, "
                           "qelta_sysdate(), 'OPERADOR')"),
            {{QStringLiteral("id"), id}, {QStringLiteral("n"), numero}, {QStringLiteral("o"), kOrdem}});
        // `extra` is the text of a SET list, such as "EXPEDIDO = 1", so one helper makes normal,
        // shipped, ordered and cancelled boxes.
        if (!extra.isEmpty())
            run(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA SET ") + extra +
                    QStringLiteral(" WHERE ID_LOTE_ENTRADA = :id"),
                {{QStringLiteral("id"), id}});
    }
    // Types a number the way the operator would: manual entry, kind of number, text, search. The
    // messages are cleared first, so a test that compares the list afterwards sees those of this
    // search alone.
    void manual(NumeroEtiquetaCore::Tipo tipo, const QString& texto) {
        mensagens.clear();
        core->escolheEntrada(NumeroEtiquetaCore::Entrada::Manual);
        // The three fields have the same type, so the conditional yields the field itself and the
        // text is assigned to the one that matches the kind chosen.
        core->escolheTipo(tipo);
        (tipo == NumeroEtiquetaCore::Tipo::PreEtiqueta ? core->preEtiqueta
         : tipo == NumeroEtiquetaCore::Tipo::Produto   ? core->produto
                                                       : core->etiqueta) = texto;
        core->pesquisa();
    }

    std::unique_ptr<NumeroEtiquetaCore> core;
    QStringList mensagens;
    QVariant idioma;
};
QELTA_BOTH_BACKENDS(NumeroEtiqueta);

// Scanned codes go through the bar-code parameters of their length: the factory digits count when
// the company prints them; a length without a parameter is ignored without a word.
TEST_P(NumeroEtiqueta, ScannedCodesThroughTheParameters) {
    // The stored number includes the factory digits: 9 digits of the box plus "007". With the
    // company's flag on, decoding the 12 characters gives back the same text, so the lookup
    // matches.
    caixa(9701, QStringLiteral("000555001007"));
    core->leitura(QStringLiteral("000555001007"));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join('|').toStdString();
    EXPECT_EQ(core->etiqueta, QStringLiteral("000555001007"));
    EXPECT_EQ(core->detalhes.numero(QStringLiteral("ID_LOTE_ENTRADA")), 9701);
    EXPECT_EQ(core->detalhes.texto(QStringLiteral("CODIGO_PRODUTO")), QStringLiteral("01001"));
    // The gross weight is not a stored column of the test box but 10.5 net plus 0.5 tare, compared
    // with a tolerance because it is a floating-point sum.
    EXPECT_NEAR(core->detalhes.numero(QStringLiteral("PESO_BRUTO")), 11.0, 1e-9);
    EXPECT_TRUE(core->okHabilitado);
    EXPECT_EQ(core->numeroCaixa(), QStringLiteral("000555001007"));

    // Without the factory digits the number is the first nine characters: no such box.
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET IMPRIME_EMPRESA = 0"));
    // The same core has to notice the changed flag, so a value kept from the first reading would
    // fail here. It now looks for "000555001", and the refusal also empties the field and disables
    // OK.
    core->leitura(QStringLiteral("000555001007"));
    EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("Número de Etiqueta inexistente !")});
    EXPECT_FALSE(core->okHabilitado);
    EXPECT_TRUE(core->etiqueta.isEmpty());

    // The previous reading left its message in the list. Without this the silence expected of the
    // next two codes could not be seen.
    mensagens.clear();
    core->leitura(QStringLiteral("00055500100")); // eleven characters: no parameter
    core->leitura(QStringLiteral("12345678901234"));
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_TRUE(core->detalhes.vazio());

    // A parameter that does not say where the number sits.
    run(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_CODIGO_BARRAS (ID_PARAMETRO_CODIGO_BARRAS, CAMPO_CHAVE) "
                       "VALUES (97, 8)"));
    // The parameter inserted above has key 8 and the code read below has 8 characters. It is
    // therefore found, but its one item is PRODUTO, so the code is reported as invalid instead of
    // being ignored.
    run(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_PARAMETRO_CODIGO_BARRAS (ID_ITEM_PARAMETRO_CODIGO_BARRAS, "
                       "ID_PARAMETRO_CODIGO_BARRAS, COLUNA_RELACIONADA, POSICAO, QTD_DIGITOS) "
                       "VALUES (97, 97, 'PRODUTO', 1, 4)"));
    core->leitura(QStringLiteral("10010001"));
    EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("Código de barra inválido !")});
}

// A serial reader on a pseudo-terminal that pads its codes with NUL bytes: the packet, cut at
// CR LF, is decoded without them.
TEST_P(NumeroEtiqueta, SerialReaderPacketsLoseTheirNulBytes) {
    caixa(9701, QStringLiteral("000555001007"));
    // The two ends of the pair stand for the cable: the station opens end a as its port and the
    // test writes to end b as the reader would.
    test::PtyPair pty;
    scales::TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = pty.a;
    p.TipoLeitor = QStringLiteral("S");
    core->tipoLeitor = QStringLiteral("S");
    // The function given to the reader runs each task at once, in place, so nothing has to be
    // drained later before the results can be checked.
    LeitorNumeroEtiqueta leitor(*core, [](std::function<void()> f) { f(); });
    int lidos = 0;
    QObject::connect(&leitor, &LeitorNumeroEtiqueta::lido, [&] { ++lidos; });
    ASSERT_TRUE(leitor.abre(p)) << mensagens.join('|').toStdString();
    // Unbuffered, so that the bytes reach the terminal on write(). A buffered file could keep them
    // until it is flushed or closed, and the wait below would run out.
    QFile outra(pty.b);
    ASSERT_TRUE(outra.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The pieces hold 2, 7 and 8 bytes, which make 17, so here the literal's closing NUL is not
    // sent. NUL bytes come before the number and in its middle.
    outra.write(QByteArray("\0\0" "000555\0" "001007\r\n", 17));
    // Reading is asynchronous, so the count of `lido` signals is awaited before the core is looked
    // at.
    ASSERT_TRUE(test::espera([&] { return lidos == 1; }));
    EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join('|').toStdString();
    EXPECT_EQ(core->etiqueta, QStringLiteral("000555001007"));
    EXPECT_TRUE(core->okHabilitado);
    leitor.fecha();
    EXPECT_FALSE(leitor.aberto());
}

// Both branches of the label lookup and the product's newest box: shipped boxes and boxes of a
// sales order are never found.
TEST_P(NumeroEtiqueta, LookupsFindOnlyBoxesStillInThePlant) {
    // The four boxes tell the lookups apart: 9701 is plain, 9702 is shipped, 9703 is tied to a
    // sales order item, and 9704 has the highest ID but the lowest number.
    caixa(9701, QStringLiteral("000555001007"));
    caixa(9702, QStringLiteral("000555002007"), QStringLiteral("EXPEDIDO = 1"));
    caixa(9703, QStringLiteral("000555003007"), QStringLiteral("ID_ITEM_PEDIDO_LOTE = 5"));
    caixa(9704, QStringLiteral("000555000907"));
    run(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_IDIOMA = 2 WHERE ID_ITEM_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    // Three pre-labels: 880 led to box 9701, 881 failed with an error text and has no box, and 882
    // led to box 9702, which is already shipped.
    run(QStringLiteral("INSERT INTO QELTA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_PRE_ETIQUETA, "
                       "ID_LOTE_ENTRADA, MENSAGEM_ERRO) VALUES (1, 880, 9701, NULL)"));
    run(QStringLiteral("INSERT INTO QELTA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_PRE_ETIQUETA, "
                       "ID_LOTE_ENTRADA, MENSAGEM_ERRO) VALUES (2, 881, NULL, 'Peso fora da faixa')"));
    run(QStringLiteral("INSERT INTO QELTA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_PRE_ETIQUETA, "
                       "ID_LOTE_ENTRADA, MENSAGEM_ERRO) VALUES (3, 882, 9702, NULL)"));
    const QString inexistente =
        QString::fromUtf8("Número de Etiqueta inexistente ou já expedida!\rCaso a etiqueta for expedida, utilize a "
                          "reimpressão.");
    using T = NumeroEtiquetaCore::Tipo;

    // The blanks around the number are dropped before the search.
    manual(T::Etiqueta, QStringLiteral(" 000555001007 "));
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_EQ(core->detalhes.numero(QStringLiteral("ID_LOTE_ENTRADA")), 9701);
    EXPECT_EQ(idioma.toDouble(), 2); // the station's label language follows the box
    EXPECT_EQ(core->numeroCaixa(), QStringLiteral("000555001007"));

    // Shipped, tied to a sales order, unknown, and a text with quotes that must count as one more
    // unknown number. They share one message, and each leaves the details empty and OK disabled.
    for (const char* numero : {"000555002007", "000555003007", "000555009007", "x' OR '1'='1"}) {
        SCOPED_TRACE(numero);
        manual(T::Etiqueta, QString::fromLatin1(numero));
        EXPECT_EQ(mensagens, QStringList{inexistente});
        EXPECT_FALSE(core->okHabilitado);
        EXPECT_TRUE(core->detalhes.vazio());
    }

    manual(T::PreEtiqueta, QStringLiteral("880"));
    EXPECT_TRUE(mensagens.isEmpty());
    EXPECT_EQ(core->idPreEtiqueta, QStringLiteral("880"));
    EXPECT_EQ(core->numeroCaixa(), QStringLiteral("000555001007")); // the box's number, not the pre-label's
    // A pre-label without a box shows the error recorded for it, so the operator learns why no box
    // came out.
    manual(T::PreEtiqueta, QStringLiteral("881"));
    EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("Pré-etiqueta não possui produção relacionada!\r"
                                                       "Última ocorrência: Peso fora da faixa")});
    // No error text exists for these: 882 points to a shipped box, 999 has no row and "abc" is not
    // a number. The last must end in the same message and not in a database error.
    for (const char* pre : {"882", "999", "abc"}) {
        manual(T::PreEtiqueta, QString::fromLatin1(pre));
        EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("Pré-etiqueta não possui produção relacionada.!")}) << pre;
    }

    // The product's newest box: the greatest number as text among its unshipped production boxes.
    manual(T::Produto, QStringLiteral("1001"));
    EXPECT_TRUE(mensagens.isEmpty());
    // By ID the newest would be 9704, with number 000555000907. Among the unshipped 9701, 9703 and
    // 9704 the greatest text is that of 9703. Its sales order item, for which the label search
    // refuses it, does not keep it out of the product search.
    EXPECT_EQ(core->detalhes.texto(QStringLiteral("NUMERO_CAIXA")), QStringLiteral("000555003007"));
    manual(T::Produto, QStringLiteral("424242"));
    EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("Produto inválido ou com caixas já expedidas!\rCaso as "
                                                       "caixas forem expedidas, utilize a reimpressão.")});
}

// The last-box reversal: a box recorded exactly the company's limit ago (server clock) is
// accepted, one second more is refused with the warning and the caller's action aborted.
TEST_P(NumeroEtiqueta, LastBoxReversalTimeLimitOnTheServersClock) {
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET LIMITE_TEMPO_ESTORNO_ETIQUETA = 30 WHERE CODIGO_EMPRESA = 1"));
    caixa(9701, QStringLiteral("000555001007"));
    // The time limit concerns this pair of values: a production reversal that was started for the
    // last label.
    core->origemChamada = QStringLiteral("ESTORNO_PRODUCAO");
    core->v_OrigemEstorno = QStringLiteral("ULTIMA_ETIQUETA");
    QStringList avisos;
    // The time warning has its own callback, apart from the ordinary messages, so it is gathered
    // in its own list.
    core->avisoLimite = [&](const QString& m) { avisos << m; };
    const QString agora = QStringLiteral("qelta_sysdate()");
    // The limit itself, one second beyond it, and a box made just now. The last runs after the
    // refusal and shows that nothing of it lingers.
    for (int segundos : {30, 31, 0}) {
        SCOPED_TRACE(segundos);
        // The box recorded `segundos` before the server's now; done again when the server's second
        // turned meanwhile.
        for (int tentativa = 0; tentativa < 5; ++tentativa) {
            const QVariant antes = conn().execute(QStringLiteral("SELECT ") + agora).scalar();
            // Dates are moved in days, so 31 seconds become -(31) / 86400.0. The decimal point
            // matters: a division of integers would give 0 and leave the date at now.
            run(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA SET DATA_ETIQUETA = ") +
                    conn().dialect().addDays(agora, QStringLiteral("-(%1) / 86400.0").arg(segundos)) +
                    QStringLiteral(" WHERE ID_LOTE_ENTRADA = 9701"));
            avisos.clear();
            // A refused attempt sets this flag, so it is reset before each search. Otherwise an
            // accepted box could still read as aborted.
            core->abortado = false;
            manual(NumeroEtiquetaCore::Tipo::Etiqueta, QStringLiteral("000555001007"));
            // Equal readings before and after mean the search saw the intended age. If the second
            // turned in between, a box of 30 seconds would count as 31 and be refused. After five
            // attempts the last result is taken as it is.
            if (conn().execute(QStringLiteral("SELECT ") + agora).scalar() == antes)
                break;
        }
        const bool aceita = segundos <= 30;
        EXPECT_EQ(core->okHabilitado, aceita);
        EXPECT_EQ(core->abortado, !aceita);
        EXPECT_EQ(avisos.size(), aceita ? 0 : 1);
        if (!aceita) {
            // Only the beginning is compared, since the message goes on with the production date
            // of the label, which changes with each run.
            EXPECT_TRUE(avisos[0].startsWith(QString::fromUtf8(
                "ATENÇÃO: Não foi possível estornar a útlima etiqueta produzida.\rA mesma ultrapassou o limite "
                "de 30 segundos parametrizados. Data Produção Etiqueta: ")))
                << avisos[0].toStdString();
        }
    }
    // Without a company limit it is 5 seconds.
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET LIMITE_TEMPO_ESTORNO_ETIQUETA = NULL"));
    EXPECT_EQ(limiteEstorno(conn(), Registro(), 1).limite, 5);
}

// The checks of OK for both callers, each refusal with its message; and the closed order of a
// reversal.
TEST_P(NumeroEtiqueta, OkRefusalsForReversalsAndSecondCopies) {
    // Both boxes are cancelled. What separates them is the weighing row below, marked as made by
    // the automatic process, which makes the cancelled box 9702 reversible.
    caixa(9701, QStringLiteral("000555001007"), QStringLiteral("CANCELADO = 1"));
    caixa(9702, QStringLiteral("000555002007"), QStringLiteral("CANCELADO = 1"));
    run(QStringLiteral("INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, ID_LOTE_ENTRADA, "
                       "PESAGEM_GERADA_PROCESSO_AUTOM) VALUES (9702, 1, 9702, 1)"));
    // One case is a caller, a box, a reason and the expected message. The reason is looked up in a
    // list that depends on the caller, and each refusal names the reason as it was typed.
    struct Caso {
        const char* origem;
        const char* numero;
        const char* motivo;
        QString mensagem; // empty: accepted
    } casos[] = {
        {"ESTORNO_PRODUCAO", "000555001007", "1", QString::fromUtf8("Etiqueta está Cancelada!")},
        {"ESTORNO_PRODUCAO", "000555002007", "1", {}}, // cancelled by the automatic weighing: reversible
        {"ESTORNO_PRODUCAO", "000555002007", " ", QString::fromUtf8("É necessário informar o motivo do Estorno!")},
        {"ESTORNO_PRODUCAO", "000555002007", "99",
         QString::fromUtf8("O Motivo de Estorno informado(99) não foi encontrado!")},
        {"ESTORNO_PRODUCAO", "000555002007", "1 OR 1=1",
         QString::fromUtf8("O Motivo de Estorno informado(1 OR 1=1) não foi encontrado!")},
        {"NORMAL", "000555001007", "2", {}},
        {"NORMAL", "000555001007", "", QString::fromUtf8("É necessário informar o motivo!")},
        {"NORMAL", "000555001007", "7",
         QString::fromUtf8("O Motivo de Segunda Via informado(7) não foi encontrado!")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.origem) + " " + c.numero + " [" + c.motivo + "]");
        core->origemChamada = QString::fromLatin1(c.origem);
        manual(NumeroEtiquetaCore::Tipo::Etiqueta, QString::fromLatin1(c.numero));
        // A cancelled box still passes the search with OK enabled. The refusal has to come from
        // confirma(), so a failure here would mean the check moved to the wrong step.
        ASSERT_TRUE(core->okHabilitado) << mensagens.join('|').toStdString();
        core->motivo = QString::fromLatin1(c.motivo);
        // Drops what the search said, so that the comparison below covers the messages of
        // confirma() alone.
        mensagens.clear();
        EXPECT_EQ(core->confirma(), c.mensagem.isEmpty());
        EXPECT_EQ(mensagens, c.mensagem.isEmpty() ? QStringList() : QStringList{c.mensagem});
    }

    // A reversal of a box whose order is no longer active.
    run(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C' WHERE ID_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    core->origemChamada = QStringLiteral("ESTORNO_PRODUCAO");
    // This box was accepted for reversal in the table above. With the order's situation changed to
    // 'C' the search itself refuses it and OK is not reached.
    manual(NumeroEtiquetaCore::Tipo::Etiqueta, QStringLiteral("000555002007"));
    EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("A Ordem de Produção 9700 já foi encerrada.")});
    EXPECT_FALSE(core->okHabilitado);
}

} // namespace
