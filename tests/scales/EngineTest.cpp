/*
 * Feeds hand-built frames to WeighingEngine and checks what the Recorder was shown and when the
 * confirmation was enabled or fired. The builders below write a weight in the layout of one scale
 * model, and the record given to setParametros picks the routine that reads it. The engine carries
 * state between calls: a stable weight must repeat before it can be confirmed, four times for
 * LIDER and twice for TOLEDO, LIBRATEK and DIGITRON, while the generic routine takes one reading
 * once armed. The FileMode tests take weights from a text file instead.
 */
#include "PtyPair.h"
#include "Recorder.h"
#include "scales/WeighingEngine.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace qelta::scales;
using qelta::test::espera;

namespace {

const QString STX(QChar(2));
const QString ETX(QChar(3));

QString lider(const char* peso, char status) {
    return STX + QLatin1String(peso) + QChar(status) + ETX;
}
// The marker follows a fixed A, and a blank separates it from digits without a decimal point: 'E'
// and "012345" give "AE 012345" between STX and ETX.
QString toledo(char marca, const char* digitos) {
    return STX + QStringLiteral("A") + QChar(marca) + QStringLiteral(" ") + QLatin1String(digitos) + ETX;
}
// The weight sits in a fixed column: "LT " and the marker are padded to 18 characters, so the
// weight starts at character 20, counting STX as the first. A shorter line has nothing there.
QString libratek(char marca, const char* peso) {
    return STX + (QStringLiteral("LT ") + QChar(marca)).leftJustified(18, u' ') + QLatin1String(peso) + ETX;
}
QString digitron(char marca, const char* digitos) {
    return STX + QChar(marca) + QLatin1String(digitos) + ETX;
}

TParametrizacaoPeriferico modelo(const char* nome) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoRotinaBalanca = QStringLiteral("M");
    p.Balanca = QLatin1String(nome);
    p.CaracterInicio = 2;
    p.CaracterFim = 3;
    p.CaracterEstab = QStringLiteral("E");
    p.CaracterOsc = QStringLiteral("I");
    p.NumeroDecimais = 3;
    p.PosicoesInicioEstab = 2;
    p.PosicoesInicioPeso = 3;
    p.TamanhoString = 6;
    return p;
}

// "[S012345]": marker at 2, six digits at 3 with three decimals.
TParametrizacaoPeriferico generica() { return parametrizacaoGenericaColchetes(); }

// A station of its own with a scale of the record, weighing a product of that minimum weight.
struct Estacao {
    // The member order matters twice: e is built on a reference to r, and the tests unpack the
    // struct as auto& [r, e], which binds by position.
    Recorder r;
    WeighingEngine e{r};
    Estacao(const TParametrizacaoPeriferico& p, double pesoMinimo) {
        e.setParametros(p);
        e.setProduto(true, pesoMinimo);
        e.setPesagemAtiva(true);
    }
};

class Engine : public ::testing::Test {
protected:
    Recorder rec;
    WeighingEngine engine{rec};

    void prepara(const TParametrizacaoPeriferico& p, double pesoMinimo = 1.0) {
        engine.setParametros(p);
        engine.setProduto(true, pesoMinimo);
        engine.setPesagemAtiva(true);
    }
    // Feeds frames and records whether the confirmation was enabled after each.
    QVector<bool> envia(const QStringList& frames) {
        QVector<bool> out;
        for (const QString& f : frames) {
            // Without a TempoEspera the frame is read before recebePacote returns, so the flag can
            // be taken at once. With one, this list would hold the state from before the reading.
            engine.recebePacote(f);
            out << rec.confirmacao;
        }
        return out;
    }
};

} // namespace

TEST_F(Engine, LiderWithoutParametersOscillatingNeverEnables) {
    prepara(TParametrizacaoPeriferico{});
    engine.setParametros([] {
        TParametrizacaoPeriferico p;
        p.Balanca = QStringLiteral("LIDER");
        return p;
    }());
    const QString f = lider("012.34", 'I');
    EXPECT_EQ(envia({f, f, f, f, f, f}), QVector<bool>(6, false));
    EXPECT_EQ(rec.bruto, QStringLiteral("012.340"));
    EXPECT_EQ(rec.liquido, QStringLiteral("012.340"));

    const QString e = lider("012.34", ' ');
    // The fourth equal stable reading is the first to enable; the oscillating ones before it did
    // not count. A blank status passes as stable here. The outer parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(envia({e, e, e, e, e}), (QVector<bool>{false, false, false, true, true}));
}

TEST_F(Engine, LiderAutomaticWeighingPrintsOncePerBox) {
    prepara(modelo("lider "));
    engine.setTara(0.5);
    engine.setPesagemAutomatica(true);
    const QString caixa = lider("010.000", 'E');
    // The fourth frame completes the run and confirms by itself, which clears novaPesagem. The two
    // frames left over find the weighing disarmed, so one box gives one confirmation. The net is
    // 10.000 - 0.5 = 9.5.
    envia({caixa, caixa, caixa, caixa, caixa, caixa});
    EXPECT_EQ(rec.confirmacoes, 1);
    EXPECT_DOUBLE_EQ(engine.pesoLiquido(), 9.5);
    EXPECT_FALSE(engine.novaPesagem());
    // Re-armed by the empty platform; the switch came back on, so the first heavy reading
    // after it is not the old box.
    envia({lider("000.000", 'E'), caixa, caixa, caixa, caixa});
    EXPECT_EQ(rec.confirmacoes, 2);
}

TEST_F(Engine, LiderTakesTheLastCompleteFrameAndIgnoresGarbage) {
    prepara(modelo("LIDER"));
    engine.recebePacote(QStringLiteral("x") + ETX + lider("001.000", 'E') + lider("002.500", 'I') + STX +
                        "003");
    EXPECT_EQ(rec.bruto, QStringLiteral("002.500"));
    const int mostras = rec.mostras;
    // The pieces fail in different ways: letters in the weight, nothing between STX and ETX, no
    // delimiters. The "inf" stands after the final ETX, so it must not be taken for a weight.
    for (const QString& lixo : {STX + "abc.def" + "E" + ETX, STX + ETX, QStringLiteral("\x7f\x01garbage"),
                                STX + "99999999999999999999999E" + ETX + "inf"})
        engine.recebePacote(lixo);
    EXPECT_EQ(rec.mostras, mostras + 1); // only the huge number is a number
    engine.recebePacote(lider("-01.500", 'E'));
    EXPECT_EQ(rec.bruto, QStringLiteral("-001.500"));
    EXPECT_FALSE(rec.confirmacao);
}

struct ToledoCase {
    const char* name;
    bool parametros;
    const char* digitos;
    double tara;
    bool valida;
    const char* bruto;
    bool habilita;
};

// Engine already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ToledoTest : public Engine, public ::testing::WithParamInterface<ToledoCase> {};

TEST_P(ToledoTest, TwoEqualStableReadings) {
    const ToledoCase& c = GetParam();
    TParametrizacaoPeriferico p;
    if (c.parametros)
        p = modelo("TOLEDO");
    else
        p.Balanca = QStringLiteral("TOLEDO");
    prepara(p, 0.5);
    engine.setTara(c.tara);
    engine.setValidaPesoMinimoMaximo(c.valida);
    const QString f = toledo('E', c.digitos);
    const QVector<bool> r = envia({f, f, f});
    EXPECT_EQ(rec.bruto, QLatin1String(c.bruto));
    EXPECT_FALSE(r[0]);
    EXPECT_EQ(r[1], c.habilita);
    // Settling: disabled again.
    envia({toledo('I', c.digitos)});
    EXPECT_FALSE(rec.confirmacao);
}

// With three decimals 012345 is 12.345; without a full record 001234 counts hundredths and gives
// 12.340. In the two rows under 1 kg the net is 1.300 - 0.5 = 0.8, above the product minimum of
// 0.5, so the refusal comes from the switched-on check and not from that minimum. The last
// argument makes the names the test suffixes, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Frames, ToledoTest,
    ::testing::Values(ToledoCase{"ThreeDecimals", true, "012345", 0, false, "12.345", true},
                      ToledoCase{"WithoutParametersHundredths", false, "001234", 0, false, "12.340", true},
                      ToledoCase{"NetUnderOneKgWithValidation", true, "001300", 0.5, true, "1.300", false},
                      ToledoCase{"NetUnderOneKgWithoutValidation", true, "001300", 0.5, false, "1.300", true},
                      ToledoCase{"Negative", true, "-01300", 0, false, "-1.300", false},
                      ToledoCase{"Zero", true, "000000", 0, false, "0.000", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Moving scale: the confirmation goes off even when the moving frame's weight is unreadable.
TEST_F(Engine, ToledoOscillatingFrameDisablesBeforeReadingTheWeight) {
    prepara(modelo("TOLEDO"));
    const QString f = toledo('E', "012345");
    EXPECT_EQ(envia({f, f}), (QVector<bool>{false, true}));
    // OVERFL has the six characters of a weight but is no number. The marker has to be handled
    // before the weight is parsed, or the confirmation would stay on over a moving load.
    EXPECT_EQ(envia({toledo('I', "OVERFL")}), QVector<bool>{false});
    EXPECT_EQ(rec.bruto, QStringLiteral("12.345")); // nothing readable to show
}

// An early press of the confirmation is kept by the weight file's reading only: the scale
// routines confirm by themselves only with automatic weighing.
TEST_F(Engine, EarlyConfirmationPressIsNotTakenByTheScaleRoutines) {
    // The frames field is the run of readings a routine needs before it enables the confirmation.
    // If a routine's count changes, it has to change here too.
    const struct {
        TParametrizacaoPeriferico p;
        QString frame;
        int frames;
    } cases[] = {{generica(), "[S005000]", 1},
                 {modelo("LIDER"), lider("005.000", 'E'), 4},
                 {modelo("TOLEDO"), toledo('E', "005000"), 2},
                 {modelo("LIBRATEK"), libratek('E', "005.000"), 2},
                 {modelo("DIGITRON"), digitron('E', "005000"), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p.Balanca.toStdString() + c.p.TipoRotinaBalanca.toStdString());
        Estacao estacao(c.p, 1);
        auto& [r, e] = estacao;
        e.setConfirmacaoSolicitada(true);
        for (int i = 0; i < c.frames; ++i)
            e.recebePacote(c.frame);
        EXPECT_TRUE(r.confirmacao);
        EXPECT_EQ(r.confirmacoes, 0);
        e.setPesagemAutomatica(true);
        e.recebePacote(c.frame);
        EXPECT_EQ(r.confirmacoes, 1);
    }
}

// After a reset no reading is left over: a box of exactly 1, 2 or 3 kg still needs all its
// own equal readings before it can be confirmed.
TEST_F(Engine, ReadingsAfterAResetEqualNoWeight) {
    // These weights catch a reset that fills the stored readings with small numbers: with 1
    // stored, the first frame of a 1 kg box would already look like a second equal reading.
    for (const char* peso : {"001000", "002000", "003000"}) {
        SCOPED_TRACE(peso);
        Estacao estacao(modelo("TOLEDO"), 0.5);
        auto& [r, e] = estacao;
        e.recebePacote(toledo('E', "000000")); // empty platform: armed, readings reset
        e.recebePacote(toledo('E', peso));
        EXPECT_FALSE(r.confirmacao) << "one reading";
        e.recebePacote(toledo('E', peso));
        EXPECT_TRUE(r.confirmacao);
    }
    for (const char* peso : {"001.000", "002.000", "003.000"}) {
        SCOPED_TRACE(peso);
        Estacao estacao(modelo("LIDER"), 0.9);
        auto& [r, e] = estacao;
        e.setValidaPesoMinimoMaximo(true);
        const QString caixa = lider(peso, 'E');
        // The two 9 kg readings leave something for the reset to wipe. 0.5 lies under the minimum
        // of 0.9, so the count starts again and the box is enabled at its fourth frame.
        e.recebePacote(lider("009.000", 'E'));
        e.recebePacote(lider("009.000", 'E'));
        e.recebePacote(lider("000.500", 'E')); // under the minimum: readings reset
        for (int i = 1; i <= 3; ++i) {
            e.recebePacote(caixa);
            EXPECT_FALSE(r.confirmacao) << i << " readings";
        }
        e.recebePacote(caixa);
        EXPECT_TRUE(r.confirmacao);
    }
}

TEST_F(Engine, ToledoWithoutProductOrGarbageShowsNothing) {
    prepara(modelo("TOLEDO"));
    engine.setProduto(false);
    engine.recebePacote(toledo('E', "012345"));
    EXPECT_EQ(rec.mostras, 0);
    engine.setProduto(true, 1);
    for (const QString& lixo : {toledo('E', "12"), toledo('E', "OVERFL"),
                                ETX + STX + QStringLiteral("AE 012345"), QStringLiteral("E 012345")})
        engine.recebePacote(lixo);
    EXPECT_EQ(rec.mostras, 0);
}

TEST_F(Engine, LibraTekReadsTheWrittenWeightAndDisablesWhileMoving) {
    prepara(modelo("LIBRATEK"));
    const QString f = libratek('E', "012.345");
    EXPECT_EQ(envia({f, f}), (QVector<bool>{false, true}));
    EXPECT_EQ(rec.bruto, QStringLiteral("12.345"));
    // M is neither the record's E nor its I, yet it has to count as moving and withdraw the
    // confirmation.
    EXPECT_EQ(envia({libratek('M', "013.000")}), QVector<bool>{false});
    EXPECT_EQ(rec.bruto, QStringLiteral("12.345")); // a moving line carries no weight
    const int mostras = rec.mostras;
    engine.recebePacote(STX + QStringLiteral("LT E short") + ETX);
    EXPECT_EQ(rec.mostras, mostras);
}

TEST_F(Engine, DigitronKeepsTheSignOfNegativeWeights) {
    prepara(modelo("DIGITRON"));
    const QString f = digitron('E', "004250");
    // The oscillating frame does not count towards the pair of equal readings, so the confirmation
    // comes with the second E frame and not with the first.
    EXPECT_EQ(envia({digitron('I', "004250"), f, f}), (QVector<bool>{false, false, true}));
    EXPECT_EQ(rec.bruto, QStringLiteral("4.250"));
    envia({digitron('I', "-00750")});
    EXPECT_EQ(rec.bruto, QStringLiteral("-0.750"));
    EXPECT_EQ(envia({digitron('E', "-00750"), digitron('E', "-00750")}), (QVector<bool>{false, false}));
}

TEST_F(Engine, GenericArmsOnUnstableLightReadingsAndConfirmsStableOnes) {
    prepara(generica(), 1.0);
    engine.setNovaPesagem(false);
    engine.setTara(0.25);
    EXPECT_EQ(envia({"[S005000]"}), QVector<bool>{false}); // not armed
    // The unstable 0.5 lies under the minimum of 1.0 and arms a new weighing; after that one
    // stable frame is enough. Without the arming the same 5 kg frame was refused above, which
    // keeps a box left on the platform from being weighed again.
    EXPECT_EQ(envia({"[U000500]", "[S005000]"}), (QVector<bool>{false, true}));
    EXPECT_EQ(rec.bruto, QStringLiteral("5.000"));
    EXPECT_EQ(rec.liquido, QStringLiteral("4.750"));

    engine.setUtilizaEmbalagemPlastica(true);
    engine.setTaraAgregada(0.1);
    envia({"[S005000]"});
    // The gross shown is the net plus the added tare, 4.750 + 0.1 = 4.850, and no longer the 5.000
    // of the frame.
    EXPECT_EQ(rec.bruto, QStringLiteral("4.850"));
}

TEST_F(Engine, GenericReportsAnErrorOfTheConfirmation) {
    prepara(generica());
    engine.setPesagemAutomatica(true);
    // The error is thrown inside recebePacote. The engine has to catch it and pass its text on, or
    // it would leave the call and end the test.
    rec.aoConfirmar = [] { throw std::runtime_error("impressora desligada"); };
    engine.recebePacote(QStringLiteral("[S005000]"));
    ASSERT_EQ(rec.erros.size(), 1);
    EXPECT_EQ(rec.erros[0], QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:impressora desligada"));
}

TEST_F(Engine, NothingIsReadWhileInactiveWithStandardWeightOrFromTheFileMode) {
    prepara(generica());
    // One obstacle at a time: inactive weighing is undone before the standard weight is set, and
    // that before the file is named, so each is tested alone.
    engine.setPesagemAtiva(false);
    engine.recebePacote(QStringLiteral("[S005000]"));
    engine.setPesagemAtiva(true);
    engine.setPesoPadrao(true);
    engine.recebePacote(QStringLiteral("[S005000]"));
    engine.setPesoPadrao(false);
    engine.setArquivoBalanca(QStringLiteral("/nonexistent/peso.txt"));
    engine.recebePacote(QStringLiteral("[S005000]"));
    EXPECT_EQ(rec.mostras, 0);
}

TEST_F(Engine, RequestModeAsksAndConfirmsOnlyAGoodAnswer) {
    TParametrizacaoPeriferico p = generica();
    p.protocoloBalancaPrix = 1;
    p.ComandoLeituraPrix = 5;
    prepara(p);
    QBuffer porta;
    porta.open(QIODevice::ReadWrite);
    ASSERT_TRUE(engine.solicitaPeso(&porta));
    EXPECT_EQ(porta.data(), QByteArray(1, '\x05'));
    EXPECT_EQ(rec.bruto, QStringLiteral("Aguardando pesagem..."));
    EXPECT_EQ(rec.liquido, QStringLiteral("0.000"));

    // An unreadable answer must not use up the request, so the next good frame still confirms.
    // That frame carries U, which shows that an answer need not be marked stable in this mode.
    engine.recebePacote(QStringLiteral("[S0#!@$]"));
    EXPECT_EQ(rec.confirmacoes, 0);
    engine.recebePacote(QStringLiteral("[U007500]"));
    EXPECT_EQ(rec.confirmacoes, 1);
    EXPECT_DOUBLE_EQ(engine.pesoLiquido(), 7.5);
    engine.recebePacote(QStringLiteral("[U007500]")); // an unrequested repeat prints nothing
    EXPECT_EQ(rec.confirmacoes, 1);

    engine.setParametros(generica());
    EXPECT_FALSE(engine.solicitaPeso(&porta));
}

// A stable empty platform after a confirmable box: the confirmation must go off, or the box
// would be confirmed (in request mode: printed at once) with 0 kg.
TEST_F(Engine, GenericStableZeroWithdrawsTheConfirmation) {
    for (const bool requisicao : {false, true}) {
        SCOPED_TRACE(requisicao ? "request mode" : "continuous");
        TParametrizacaoPeriferico p = generica();
        p.protocoloBalancaPrix = requisicao ? 1 : 0;
        prepara(p);
        engine.solicitaPeso(nullptr);
        EXPECT_EQ(envia({"[S005000]", "[S000000]"}), (QVector<bool>{true, false}));
        // In request mode a second request is now open when the zero arrives, and still the count
        // stays at the one confirmation of the 5 kg box. Both passes share rec, which is why the
        // count is cleared at the end.
        engine.solicitaPeso(nullptr);
        EXPECT_EQ(envia({"[S000000]"}), QVector<bool>{false});
        EXPECT_EQ(rec.confirmacoes, requisicao ? 1 : 0);
        rec.confirmacoes = 0;
    }
}

// Request mode: the answer that came on the serial line confirms once the routine of the scale's
// kind found it confirmable; a network scale's frames are only shown.
TEST_F(Engine, RequestModeConfirmsSerialAnswersOfAnyRoutine) {
    {
        TParametrizacaoPeriferico p = modelo("TOLEDO");
        p.protocoloBalancaPrix = 1;
        Estacao estacao(p, 1);
        auto& [r, e] = estacao;
        // The request survives the first answer, which is not yet confirmable, and is met by the
        // second equal one.
        ASSERT_TRUE(e.solicitaPeso(nullptr));
        e.recebePacote(toledo('E', "007500"));
        EXPECT_EQ(r.confirmacoes, 0); // one reading is not confirmable yet
        e.recebePacote(toledo('E', "007500"));
        EXPECT_EQ(r.confirmacoes, 1);
    }
    {
        TParametrizacaoPeriferico p = generica();
        p.protocoloBalancaPrix = 1;
        p.TamanhoBuffer = 8; // "[S007500]": the network frame is what follows '['
        p.PosicoesInicioEstab = 1;
        p.PosicoesInicioPeso = 2;
        Estacao estacao(p, 1);
        auto& [r, e] = estacao;
        ASSERT_TRUE(e.solicitaPeso(nullptr));
        // Two frames back to back in one piece of data. After '[' the marker is character 1 and
        // 007500 starts at 2, so 7.500 is shown and enabled, yet the open request does not confirm
        // it.
        e.recebeDadosRede(QStringLiteral("[S007500][S007500]"));
        EXPECT_EQ(r.bruto, QStringLiteral("7.500"));
        EXPECT_TRUE(r.confirmacao);
        EXPECT_EQ(r.confirmacoes, 0);
    }
}

// The generic routine may pause before it reads a frame: the reading is reported after the
// pause and only then does the request's answer confirm; a frame whose pause ends after weighing
// stopped is dropped.
TEST_F(Engine, GenericPauseReportsTheReadingBeforeTheAnswerConfirms) {
    TParametrizacaoPeriferico p = generica();
    p.TempoEspera = 20;
    p.protocoloBalancaPrix = 1;
    prepara(p);
    QStringList eventos;
    QObject::connect(&engine, &WeighingEngine::leitura, [&](double bruto, bool estavel, bool confirmacao) {
        eventos << QStringLiteral("leitura %1 %2 %3").arg(bruto).arg(int(estavel)).arg(int(confirmacao));
    });
    rec.aoConfirmar = [&] { eventos << QStringLiteral("confirma"); };

    engine.solicitaPeso(nullptr);
    engine.recebePacote(QStringLiteral("[S007500]"));
    EXPECT_TRUE(eventos.isEmpty());
    EXPECT_EQ(rec.bruto, QStringLiteral("Aguardando pesagem..."));
    ASSERT_TRUE(espera([&] { return eventos.size() >= 2; }));
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("leitura 7.5 1 1"), QStringLiteral("confirma")}));
    EXPECT_EQ(rec.bruto, QStringLiteral("7.500"));

    engine.solicitaPeso(nullptr);
    engine.recebePacote(QStringLiteral("[S006000]"));
    // Weighing stops while the second frame is still in its pause. The condition below stays
    // false, so the wait runs its full 100, longer than the pause of 20, and a late reading would
    // have shown up.
    engine.setPesagemAtiva(false);
    espera([] { return false; }, 100);
    EXPECT_EQ(eventos.size(), 2);
    EXPECT_EQ(rec.bruto, QStringLiteral("Aguardando pesagem..."));
}

// The station may choose another scale from inside its confirmation, which runs inside a
// reading: that reading ends normally and the next frames are read by the new scale's routine.
TEST_F(Engine, ConfirmationMayChooseAnotherScale) {
    prepara(modelo("TOLEDO"));
    engine.setPesagemAutomatica(true);
    // The record is swapped while the TOLEDO routine is still in the middle of its call, so
    // whatever that routine does after confirming has to cope with the new one.
    rec.aoConfirmar = [&] { engine.setParametros(modelo("LIDER")); };
    const QString t = toledo('E', "005000");
    EXPECT_EQ(envia({t, t}), (QVector<bool>{false, true}));
    EXPECT_EQ(rec.confirmacoes, 1);
    rec.aoConfirmar = nullptr;

    const int mostras = rec.mostras;
    engine.recebePacote(t);
    EXPECT_EQ(rec.mostras, mostras);
    engine.recebePacote(lider("006.000", 'E'));
    // The padded 006.000 is the LIDER display; the TOLEDO routine would have written 6.000.
    EXPECT_EQ(rec.bruto, QStringLiteral("006.000"));
}

// A model without a routine of its own reads no frame at all; in request mode it is still asked.
TEST_F(Engine, ModelWithoutARoutineReadsNothing) {
    for (const int requisicao : {0, 1}) {
        SCOPED_TRACE(requisicao);
        TParametrizacaoPeriferico p = modelo("OUTRA");
        p.protocoloBalancaPrix = requisicao;
        Estacao estacao(p, 1);
        auto& [r, e] = estacao;
        EXPECT_EQ(e.solicitaPeso(nullptr), requisicao == 1);
        for (const QString& f : {lider("005.000", 'E'), toledo('E', "005000"), libratek('E', "005.000"),
                                 digitron('E', "005000"), QStringLiteral("[S005000]")})
            e.recebePacote(f);
        // Asking for a weight displays the waiting text once, which accounts for the 1 in request
        // mode. The five frames add nothing in either mode.
        EXPECT_EQ(r.mostras, requisicao);
        EXPECT_EQ(r.confirmacoes, 0);
    }
}

TEST_F(Engine, ProductChangeStopsWeighingAndMayDisarm) {
    TParametrizacaoPeriferico p = generica();
    // With this set, the product change clears novaPesagem as well, so the box still on the
    // platform cannot be confirmed under the new product.
    p.trocarProdBalancaZerada = 1;
    prepara(p);
    envia({"[S005000]"});
    ASSERT_TRUE(rec.confirmacao);
    int descartes = 0;
    QObject::connect(&engine, &WeighingEngine::descartarEntrada, [&] { ++descartes; });
    engine.trocaProduto();
    EXPECT_FALSE(engine.pesagemAtiva());
    EXPECT_FALSE(engine.novaPesagem());
    EXPECT_FALSE(rec.confirmacao);
    EXPECT_EQ(descartes, 1);
}

TEST_F(Engine, LostScaleClearsTheWeightAndItsReadings) {
    prepara(modelo("LIDER"));
    const QString f = lider("005.000", 'E');
    envia({f, f, f, f});
    ASSERT_TRUE(rec.confirmacao);
    engine.limpaPeso();
    EXPECT_EQ(rec.bruto, QString());
    EXPECT_FALSE(rec.confirmacao);
    // After limpaPeso this is the first reading of a new run of four. Had the earlier ones been
    // kept, it would enable at once on weights from before the loss.
    EXPECT_EQ(envia({f}), QVector<bool>{false}); // old readings do not count
}

class FileMode : public Engine {
protected:
    QTemporaryDir dir;
    QString arquivo;
    void SetUp() override {
        // Once a file is named the engine ignores packets, so the weights of these tests come in
        // through leArquivoBalanca.
        arquivo = dir.filePath(QStringLiteral("peso.txt"));
        prepara(modelo("TOLEDO"), 1.0);
        engine.setArquivoBalanca(arquivo);
    }
    void escreve(const QByteArray& linha) {
        // WriteOnly truncates, so the file holds one line. Leaving the function closes it, which
        // writes the data out before the engine reads. A failing ASSERT here leaves this helper
        // but not the calling test.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(linha + "\r\n");
    }
};

TEST_F(FileMode, ReadsDeletesAndConfirmsThreeSteadyReadings) {
    engine.setTara(0.5);
    engine.setPesagemAutomatica(true);
    engine.setChaveBalanca(true);
    EXPECT_EQ(engine.ligou(), 1);
    escreve("   001000");
    engine.leArquivoBalanca(); // the switch just went on: a box on the scale is not new
    EXPECT_FALSE(QFile::exists(arquivo));
    // The digits in the file are hundredths, so 001000 is 10.00. Deleting the file after the
    // reading keeps one line from being counted twice.
    EXPECT_EQ(rec.bruto, QStringLiteral("10.000"));
    EXPECT_EQ(engine.ligou(), 1);

    // An empty platform, then 10.00, 10.05 and 10.10. Steps of 0.05 still pass as steady, and the
    // last reading is the one confirmed: 10.100 - 0.5 = 9.600 net.
    for (const char* l : {"   000000", "   001000", "   001005", "   001010"}) {
        escreve(l);
        engine.leArquivoBalanca();
    }
    EXPECT_EQ(engine.ligou(), 1); // switched off and on again by the confirmation
    EXPECT_EQ(rec.confirmacoes, 1);
    EXPECT_EQ(rec.liquido, QStringLiteral("9.600"));

    // An unreadable file is deleted too, or the next call would meet it again. The weight on
    // display stays at 10.100.
    escreve("garbage");
    engine.leArquivoBalanca();
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_EQ(rec.bruto, QStringLiteral("10.100"));
    engine.leArquivoBalanca(); // missing file: nothing
    EXPECT_EQ(rec.confirmacoes, 1);
}

TEST_F(FileMode, CarcassLinesReadTenths) {
    // With process type T the digits count tenths: 000800 is 80.0, where the hundredths of the
    // test above would give 8.00.
    engine.setTipoProcesso(QStringLiteral("T"));
    engine.setChaveBalanca(true);
    escreve("   000800");
    engine.leArquivoBalanca();
    EXPECT_EQ(rec.bruto, QStringLiteral("80.000"));
}
