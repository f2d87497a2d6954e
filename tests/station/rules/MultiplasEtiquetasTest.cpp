// Multiple labels: a run of boxes of one standard weight printed to the printer sink on a
// pseudo-terminal, one box row per label; its progress, its cancelling and closing, the
// company's maximum, and the station back to single boxes afterwards.

#include "EntraLinha.h"
#include "ImpressoraTeste.h"
#include "StationFixture.h"
#include "StationPlant.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/MultiplasEtiquetas.h"

#include <functional>

using namespace qelta;
using namespace qelta::station;

namespace {

constexpr double kOrdem = 9800;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct Ouvinte : test::OuvinteMensagens {
    std::function<void()> dialogo; // what the operator does in the multiple-label dialog
    int dialogos = 0;
    void multiplasEtiquetas() override {
        ++dialogos;
        if (dialogo)
            dialogo();
    }
};

class Multiplas : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0 WHERE CODIGO_EMPRESA = 1"));
        run(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
        run(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET PERMITE_PESO_PADRAO = 1, TIPO_PESO_PADRAO = 'A' "
                           "WHERE SEQUENCIAL_PRODUTO = 1"));
        criaTerminal({QStringLiteral("/dev/nao-existe")});
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETRO_BALANCA SET PARIDADE = 'Nenhum' WHERE ID_PARAMETRO_BALANCA = 900"));
        operador = criaOperador();
        test::operadorDoLote(conn(), kOrdem, operador);
        maximo(QVariant());
    }
    void TearDown() override {
        core.reset();
        login.reset();
        test::StationTest::TearDown();
    }
    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    void maximo(const QVariant& m) {
        run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_MAX_ETIQ_MULTIPLA = :m WHERE "
                           "CODIGO_EMPRESA = 1"),
            {{QStringLiteral("m"), m}});
    }
    // Logged in on the boning line, the standard-weight product entered and its weight applied,
    // "&Múltiplas Etiquetas" ticked.
    bool abre() {
        login = test::entraNaLinha(conn(), operador, kTerminal, kSenha);
        if (!login)
            return false;
        login->portaImpressora = impressora.porta;
        core = std::make_unique<EstacaoCore>(conn(), *login, ouvinte);
        if (!core->inicia())
            return false;
        core->executa(Acao::Producao);
        core->caixa.produto = QStringLiteral("1001");
        core->entraProduto();
        core->aplicaPesoPadrao();
        core->marcaMultiplasEtiquetas(true);
        ouvinte.mensagens.clear();
        return core->vIdTabelaPcP == kOrdem && core->visao().confirmar && core->visao().multiplasEtiquetas;
    }
    int caixas() {
        return conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
                     {{QStringLiteral("o"), kOrdem}})
            .scalar()
            .toInt();
    }
    // Every label the rows ask for has reached the printer, byte for byte and in order.
    void rotulosIguaisAsLinhas() {
        const QByteArray esperado = test::rotulosOrdem(conn(), kOrdem);
        EXPECT_TRUE(test::espera([&] { return impressora.recebido().size() >= esperado.size(); }));
        test::espera([] { return false; }, 300); // nothing more arrives
        EXPECT_EQ(impressora.recebido(), esperado);
    }
    // After the dialog: single boxes again, and nothing printed by itself.
    void estacaoDeVolta() {
        EXPECT_FALSE(core->visao().multiplasEtiquetas);
        EXPECT_FALSE(core->replicar);
        EXPECT_FALSE(core->multiplas_etiquetas);
    }

    test::Impressora impressora;
    QString operador;
    Ouvinte ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
QELTA_BOTH_BACKENDS(Multiplas);

// Fifty labels: fifty boxes of the standard weight, fifty labels matching their rows, the
// progress at 50 of 50; a second run is refused while the first goes on, and no box follows the
// run by itself.
TEST_P(Multiplas, ARunOfFiftyLabels) {
    ASSERT_FALSE(impressora.porta.isEmpty());
    ASSERT_TRUE(abre()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    int passos = 0;
    QString statusFinal;
    ouvinte.dialogo = [&] {
        ImpressaoMultipla m(*core);
        EXPECT_TRUE(core->multiplas_etiquetas);
        EXPECT_EQ(m.maximo(), 0);
        m.mudou = [&] { ++passos; };
        ASSERT_TRUE(m.imprime(50));
        EXPECT_TRUE(m.emAndamento());
        EXPECT_FALSE(m.imprime(3));
        EXPECT_EQ(ouvinte.mensagens.value(0), QStringLiteral("Processo em andamento !!!\r\rAguarde o encerramento"));
        ASSERT_TRUE(test::espera([&] { return !m.emAndamento(); }, 120000));
        EXPECT_EQ(m.feitas(), 50);
        EXPECT_EQ(m.total(), 50);
        statusFinal = m.status();
    };
    core->executa(Acao::Confirmar);
    EXPECT_EQ(ouvinte.dialogos, 1);
    EXPECT_EQ(ouvinte.mensagens.size(), 1) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_GE(passos, 50);
    EXPECT_EQ(statusFinal, QStringLiteral("Etiquetas Impressas: 50 de 50"));
    EXPECT_EQ(core->caixasIniciadas(), 1); // one job for the whole run
    EXPECT_TRUE(core->validou);
    estacaoDeVolta();
    EXPECT_EQ(caixas(), 50);
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT COUNT(DISTINCT NUMERO_CAIXA) FROM QELTA_PCP.LOTE_ENTRADA "
                                          "WHERE ID_TABELA_PCP = :o AND PESO = :p"),
                           {{QStringLiteral("o"), kOrdem}, {QStringLiteral("p"), core->caixa.Peso_Gravar}})
                  .scalar()
                  .toInt(),
              50);
    rotulosIguaisAsLinhas();
    test::espera([] { return false; }, 300);
    EXPECT_EQ(core->caixasIniciadas(), 1);
    EXPECT_EQ(caixas(), 50);
}

// Cancelled after ten labels, or the dialog closed after five: the run stops between labels,
// the label being printed finishes with its box, and rows and labels stay equal.
TEST_P(Multiplas, CancellingOrClosingStopsBetweenLabels) {
    struct Caso {
        const char* nome;
        int apos;
        bool fecha; // the dialog closes instead of "&Cancela"
    };
    for (const Caso caso : {Caso{"cancel", 10, false}, Caso{"close", 5, true}}) {
        SCOPED_TRACE(caso.nome);
        run(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        core.reset();
        ASSERT_TRUE(abre()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        const QByteArray antes = impressora.recebido();
        int feitas = 0;
        ouvinte.dialogo = [&] {
            ImpressaoMultipla m(*core);
            m.mudou = [&] {
                if (!caso.fecha && m.feitas() == caso.apos && m.status() != QStringLiteral("Processo Cancelado"))
                    m.cancela();
            };
            ASSERT_TRUE(m.imprime(50));
            if (caso.fecha) {
                ASSERT_TRUE(test::espera([&] { return m.feitas() >= caso.apos; }, 60000));
                return; // the dialog closes during the run
            }
            ASSERT_TRUE(test::espera([&] { return !m.emAndamento(); }, 60000));
            EXPECT_EQ(m.status(), QStringLiteral("Processo Cancelado"));
            feitas = m.feitas();
        };
        core->executa(Acao::Confirmar);
        ASSERT_TRUE(test::espera([&] { return !core->caixaEmImpressao(); }, 60000));
        estacaoDeVolta();
        const int n = caixas();
        EXPECT_GE(n, caso.apos);
        EXPECT_LE(n, caso.apos + 1); // at most the label under way when asked to stop
        if (!caso.fecha) {
            EXPECT_EQ(n, feitas);
        }
        const QByteArray esperado = test::rotulosOrdem(conn(), kOrdem);
        EXPECT_TRUE(test::espera([&] { return impressora.recebido().size() >= antes.size() + esperado.size(); }));
        test::espera([] { return false; }, 300);
        EXPECT_EQ(impressora.recebido().mid(antes.size()), esperado);
    }
}

// The company's maximum: above it refused with its message and nothing printed, at it printed;
// nothing to print is refused too. Without a maximum the field starts empty.
TEST_P(Multiplas, TheCompanysMaximum) {
    maximo(3);
    ASSERT_TRUE(abre());
    ouvinte.dialogo = [&] {
        ImpressaoMultipla m(*core);
        EXPECT_EQ(m.maximo(), 3);
        EXPECT_FALSE(m.quantidadeAceita(4));
        EXPECT_TRUE(m.quantidadeAceita(3));
        EXPECT_FALSE(m.imprime(4));
        EXPECT_FALSE(m.imprime(0));
        EXPECT_FALSE(m.emAndamento());
        EXPECT_EQ(caixas(), 0);
        ASSERT_TRUE(m.imprime(3));
        ASSERT_TRUE(test::espera([&] { return !m.emAndamento(); }, 60000));
    };
    core->executa(Acao::Confirmar);
    const QString acima = u8("A quantidade máxima de etiquetas múltiplas não pode exceder o valor de 3!\r"
                             "Este parâmetro está definido na guia Etiquetas.");
    EXPECT_EQ(ouvinte.mensagens,
              (QStringList{acima, acima, QStringLiteral("Informe a quantidade de Etiquetas!")}));
    EXPECT_EQ(caixas(), 3);
    rotulosIguaisAsLinhas();
}

} // namespace
