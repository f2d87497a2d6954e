#include "labels/GeraEtiqueta.h"
#include "BoxPlant.h"
#include "ImpressoraTeste.h"
#include "TestDb.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

using namespace qelta;
using namespace qelta::labels;
using namespace qelta::test::caixas;
using test::BothBackends;

namespace {

// Records what the generator reports, and on which thread.
struct Ouvinte : EtiquetaListener {
    QStringList mensagens;
    QList<int> fontes;
    QStringList status;
    int banners = 0, consultas = 0, internas = 0, fins = 0;
    bool retorno = false;
    bool foraDaThread = false;
    bool mostraBanner = true;
    std::function<void()> aoConcluirEtiqueta;

    void confere() {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            foraDaThread = true;
    }
    void mensagem(const QString& t, int f, bool) override {
        confere();
        mensagens << t;
        fontes << f;
    }
    void inicioEtiquetas(const QString& s, int) override { status << s; }
    void etiquetaConcluida(const QString& s) override {
        confere();
        status << s;
        if (aoConcluirEtiqueta)
            aoConcluirEtiqueta();
    }
    bool reabreConsultas() override { return ++consultas, true; }
    void reabreEtiquetasInternas() override { ++internas; }
    bool confirmacaoPesagem(bool v) override {
        banners += v ? 1 : 0;
        return mostraBanner;
    }
    void processoTerminado(bool r) override {
        confere();
        ++fins;
        retorno = r;
    }
};

// A label printer on a serial line whose other end is gone: the pseudo-terminal's master is
// closed, so its port cannot be opened. The slave stays held, so no other terminal takes its name.
class LinhaSemImpressora {
public:
    LinhaSemImpressora() {
        const int mestre = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (mestre < 0 || ::grantpt(mestre) != 0 || ::unlockpt(mestre) != 0)
            return;
        m_porta = QString::fromLocal8Bit(::ptsname(mestre));
        m_escravo = ::open(::ptsname(mestre), O_RDWR | O_NOCTTY);
        ::close(mestre);
    }
    ~LinhaSemImpressora() {
        if (m_escravo >= 0)
            ::close(m_escravo);
    }
    QString porta() const { return m_porta; }

private:
    QString m_porta;
    int m_escravo = -1;
};

bool aguarda(const std::shared_ptr<TGeraEtiquetaTesteira>& job, Ouvinte& o, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while ((!job->processoTerminado() || o.fins == 0) && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return job->processoTerminado();
}

class GeraEtiquetaTest : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        semeiaPlanta(conn());
        ASSERT_TRUE(linha.ok());
    }

    std::shared_ptr<TGeraEtiquetaTesteira> roda(const TEtiqueta& e, Ouvinte& o) {
        auto job = TGeraEtiquetaTesteira::CriarEtq(e, SessaoBanco::de(conn()), &o);
        EXPECT_TRUE(aguarda(job, o));
        return job;
    }
    QStringList caixas() {
        QStringList out;
        for (const auto& r :
             conn().execute("SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA ORDER BY ID_LOTE_ENTRADA").rows)
            out << r[0].toString();
        return out;
    }
    int conta(const QString& sql) { return conn().execute(sql).scalar().toInt(); }
    QStringList motivos() {
        QStringList out;
        for (const auto& r : conn().execute("SELECT MOTIVO FROM QELTA_PCP.LOTE_ENTRADA_NAO_IMPRESSO").rows)
            out << r[0].toString();
        return out;
    }

    // A template (ZPL) layout printing the box number.
    void modelo(double id, const QString& sql, const QVariant& zpl = "^XA^FD<<NUMERO_CAIXA>>^FS^XZ") {
        conn().execute(
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, "
            "NOVO_LAYOUT, LAYOUT_ETIQUETA) VALUES (:id, 'Modelo', 1, 1, :sql, 1, :zpl)",
            {{"id", id}, {"sql", sql}, {"zpl", zpl}});
    }
    QString situacaoItem() {
        return conn()
            .execute("SELECT SITUACAO FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 1000")
            .scalar()
            .toString();
    }

    LinhaSerial linha;
};

TEST_P(GeraEtiquetaTest, ThreeLabelsKeepTheGivenNumberFirstAndDrawTheOthers) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.qtdEtiquetas = 3;
    e.numeroCaixa = "CX-1";
    Ouvinte o;
    auto job = roda(e, o);
    const QStringList numeros{"CX-1", "001001007", "001002007"};
    EXPECT_EQ(caixas(), numeros);
    QByteArray esperado;
    for (const QString& n : numeros)
        esperado += rotulo(n, "TERMINAL1");
    EXPECT_EQ(linha.le(esperado.size()), esperado);
    EXPECT_TRUE(job->retornoValidacaoTesteira());
    EXPECT_TRUE(o.retorno);
    EXPECT_EQ(o.fins, 1);
    EXPECT_EQ(o.banners, 3);
    EXPECT_EQ(o.consultas, 3);
    EXPECT_EQ(o.status, QStringList({"Etiquetas : 1 de 3", "Etiquetas Impressas: 1 de 3",
                                     "Etiquetas Impressas: 2 de 3", "Etiquetas Impressas: 3 de 3"}));
    EXPECT_FALSE(o.foraDaThread);
    EXPECT_TRUE(o.mensagens.isEmpty()) << o.mensagens.join('\n').toStdString();
    EXPECT_EQ(job->etiqueta().numeroCaixa, "001002007");
    EXPECT_EQ(job->etiqueta().iteracaoEtiquetas, 3);
}

TEST_P(GeraEtiquetaTest, ExemptNumberInAnyCaseIsKeptOnEveryLabel) {
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "NOME_TERMINAL) "
                   "VALUES (1, 'IsEnTo', 500, 'T9')");
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.geraLoteEntrada = false;
    e.numeroCaixa = "IsEnTo";
    e.qtdEtiquetas = 2;
    Ouvinte o;
    roda(e, o);
    EXPECT_EQ(linha.le(1000, 1500), rotulo("IsEnTo", "T9") + rotulo("IsEnTo", "T9"));
    EXPECT_EQ(caixas(), QStringList{"IsEnTo"});
}

TEST_P(GeraEtiquetaTest, ZeroLabelsMakeOneAndASecondaryLayoutFollowsTheMain) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.qtdEtiquetas = 0;
    e.idLayoutImpressaoSecundaria = 21;
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_EQ(caixas(), QStringList{"001001007"});
    EXPECT_EQ(linha.leTudo(), rotulo("001001007", "TERMINAL1") + "^XB001001007\r\n");
    EXPECT_TRUE(job->retornoValidacaoTesteira());
}

// A print that fails after the box was committed undoes the box once, with its reason, and
// takes what hangs on the box with it; the secondary label is not tried.
TEST_P(GeraEtiquetaTest, AFailedRecordPrintUndoesTheBoxOnceWithItsReason) {
    TEtiqueta e = etiquetaPadrao("/dev/qelta_sem_impressora");
    e.idLayoutImpressaoSecundaria = 21;
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = {{77.0, 3.0}, {78.0, 7.0}};
    e.geraProducaoAutomatica = true;
    e.PreEtiquetaID = 9;
    conn().execute(
        "INSERT INTO QELTA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA) VALUES (1, 'E1')");
    e.etiquetaInternaAberta = true;
    e.idsEtiquetaInterna = {1};
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_FALSE(job->retornoValidacaoTesteira());
    EXPECT_TRUE(caixas().isEmpty());
    EXPECT_EQ(motivos(), QStringList{"04-Falha na impressão"});
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.PRODUCAO_AUTOMATICA"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ETIQUETA_INTERNA WHERE ID_LOTE_ENTRADA IS NOT NULL"), 0);
    EXPECT_EQ(o.mensagens,
              QStringList{"Problemas ao abrir a porta /dev/qelta_sem_impressora da impressora !"});
    EXPECT_EQ(o.banners, 0);
    EXPECT_EQ(o.internas, 1);
}

TEST_P(GeraEtiquetaTest, ABoxIsWrittenWithItsCompanions) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = {{77.0, 3.0}, {77.0, 2.0}, {78.0, 7.0}};
    e.geraProducaoAutomatica = true;
    e.PreEtiquetaID = 9;
    e.PreEtiquetasLeitura = "PRE9";
    e.PreEtiquetaQtdePecas = 4;
    e.pesoLiquido = 12.345;
    Ouvinte o;
    auto job = roda(e, o);
    ASSERT_TRUE(job->retornoValidacaoTesteira());
    const QVariant id = job->etiqueta().idLoteEntradaGerado;
    const auto lotes =
        conn().execute("SELECT ID_LOTE_ABATE, QUANTIDADE_PECA FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE "
                       "WHERE ID_LOTE_ENTRADA = :id ORDER BY ID_LOTE_ABATE",
                       {{"id", id}});
    ASSERT_EQ(lotes.rows.size(), 2);
    EXPECT_EQ(lotes.rows[0][1].toDouble(), 5);
    EXPECT_EQ(lotes.rows[1][1].toDouble(), 7);
    const auto autom =
        conn().execute("SELECT STRING_PLC, MENSAGEM_ERRO, ID_PRE_ETIQUETA FROM QELTA_PCP.PRODUCAO_AUTOMATICA "
                       "WHERE ID_LOTE_ENTRADA = :id",
                       {{"id", id}});
    ASSERT_EQ(autom.rows.size(), 1);
    EXPECT_EQ(autom.rows[0][0].toString(), "PRE9%04%12345g");
    EXPECT_EQ(autom.rows[0][1].toString(), "Gerado Lote Entrada (Saída de Produção)");
    const auto caixa = conn().execute(
        "SELECT PRODUCAO, DATA_PRODUCAO, PESO FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id",
        {{"id", id}});
    EXPECT_EQ(caixa.rows[0][0].toDouble(), 1);
    EXPECT_EQ(caixa.rows[0][1].toDateTime(), db::naive(QDate(2026, 3, 2))) << "dates are kept as days";
}

// A box whose writes fail is rolled back whole: no box, no companion, the reason recorded with
// its code, and the run ends.
TEST_P(GeraEtiquetaTest, AFailedBoxWriteLeavesNothingAndEndsTheRun) {
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO) "
                   "VALUES (1, 'REPETIDA', 500)");
    // A commit the server refuses: every statement of the box went through, the commit fails
    // (a deferred check), and that is the box's error with the server's text, not a shelf
    // quietly refusing it.
    const auto recusaNoCommit = [this] {
        if (GetParam() == db::Backend::Sqlite) {
            conn().executeScript(
                "CREATE TABLE RECUSA_PAI (ID INTEGER PRIMARY KEY);"
                "CREATE TABLE RECUSA_FILHO (PAI INTEGER REFERENCES RECUSA_PAI (ID) DEFERRABLE INITIALLY "
                "DEFERRED);"
                "CREATE TRIGGER RECUSA_CAIXA AFTER INSERT ON QELTA_PCP__LOTE_ENTRADA "
                "BEGIN INSERT INTO RECUSA_FILHO (PAI) VALUES (-1); END;");
        } else {
            conn().executeScript(
                "CREATE FUNCTION recusa_caixa() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'caixa recusada ao confirmar'; END $$;"
                "CREATE CONSTRAINT TRIGGER recusa_caixa AFTER INSERT ON QELTA_PCP.LOTE_ENTRADA "
                "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION recusa_caixa();");
        }
    };
    struct Caso {
        const char* nome;
        std::function<void(TEtiqueta&)> prepara;
        QString codigo;
        std::function<void()> banco = {};
        const char* textoServidor = "";
    };
    const Caso casos[] = {
        {"box insert", [](TEtiqueta& e) { e.numeroCaixa = "REPETIDA"; }, "05-"},
        {"slaughter lots",
         [](TEtiqueta& e) {
             e.atualizaLoteAbate = 1;
             e.listaLoteAbate = {{77.0, 3.0}, {QVariant(), 1.0}}; // a lot without id is refused
         },
         "06-"},
        {"commit", [](TEtiqueta&) {}, "05-", recusaNoCommit,
         GetParam() == db::Backend::Sqlite ? "FOREIGN KEY constraint failed" : "caixa recusada ao confirmar"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        conn().execute("DELETE FROM QELTA_PCP.LOTE_ENTRADA_NAO_IMPRESSO");
        if (caso.banco)
            caso.banco();
        TEtiqueta e = etiquetaPadrao(linha.porta());
        e.qtdEtiquetas = 2;
        e.geraProducaoAutomatica = true;
        caso.prepara(e);
        Ouvinte o;
        auto job = roda(e, o);
        EXPECT_FALSE(job->retornoValidacaoTesteira());
        EXPECT_EQ(caixas(), QStringList{"REPETIDA"});
        EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE"), 0);
        EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.PRODUCAO_AUTOMATICA"), 0);
        ASSERT_EQ(o.mensagens.size(), 1);
        EXPECT_TRUE(o.mensagens[0].startsWith("Problemas ao gerar Etiqueta Testeira! \r"))
            << o.mensagens[0].toStdString();
        EXPECT_TRUE(o.mensagens[0].contains(QLatin1String(caso.textoServidor))) << o.mensagens[0].toStdString();
        EXPECT_EQ(o.fontes, QList<int>{12});
        const QStringList m = motivos();
        ASSERT_EQ(m.size(), 1);
        EXPECT_EQ(m[0], caso.codigo + o.mensagens[0]);
        EXPECT_TRUE(linha.leTudo(100).isEmpty());
    }
}

TEST_P(GeraEtiquetaTest, ASecondCopyWhosePrintFailsIsUnmarkedButKeepsItsRow) {
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO) "
                   "VALUES (1, '000555007', 500)");
    conn().execute(
        "INSERT INTO QELTA_PCP.MOTIVO_SEGUNDA_VIA (ID_MOTIVO_SEGUNDA_VIA, DESCRICAO) VALUES (3, 'Rasgou')");
    TEtiqueta e = etiquetaPadrao("/dev/qelta_sem_impressora");
    e.geraLoteEntrada = false;
    e.seta2ViaImpressa = true;
    e.idLoteEntrada = 1.0;
    e.idMotivoSegundaVia = 3.0;
    e.numeroCaixa = "000555007";
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_FALSE(job->retornoValidacaoTesteira());
    EXPECT_EQ(conta("SELECT SEGUNDA_VIA FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 1"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = 1 AND "
                    "ID_MOTIVO_SEGUNDA_VIA = 3"),
              1);
    EXPECT_EQ(caixas(), QStringList{"000555007"}) << "a second copy never undoes its box";

    e.portaImpressora = linha.porta();
    Ouvinte o2;
    job = roda(e, o2);
    EXPECT_TRUE(job->retornoValidacaoTesteira());
    EXPECT_EQ(conta("SELECT SEGUNDA_VIA FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 1"), 1);
}

TEST_P(GeraEtiquetaTest, ShelfPlacementTakesTheNextFreeSlotOrNone) {
    // Two shelves of the product, slots in order 1 and 2; slot 1 of shelf 1 is taken.
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO) "
                   "VALUES (1, 'OUTRA', 500)");
    conn().execute(
        "INSERT INTO QELTA_PCP.PRATELEIRA (ID_PRATELEIRA, CORREDOR, NUMERO_PRATELEIRA, SEQUENCIAL_PRODUTO) "
        "VALUES (1, 'A', 1, 500)");
    conn().execute(
        "INSERT INTO QELTA_PCP.PRATELEIRA (ID_PRATELEIRA, CORREDOR, NUMERO_PRATELEIRA, SEQUENCIAL_PRODUTO) "
        "VALUES (2, 'A', 2, 500)");
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM, ID_LOTE_ENTRADA) "
        "VALUES (11, 1, 1, 1)");
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) VALUES (12, 1, 2)");
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) VALUES (21, 2, 1)");
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) VALUES (22, 2, 2)");
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.atualizaPrateleira = true;
    e.tipoPrateleira = "P";
    e.qtdEtiquetas = 4;
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_TRUE(job->retornoValidacaoTesteira());
    // Not full: the order after the highest taken (1) is 2, first of aisle and shelf order.
    const auto lugares =
        conn().execute("SELECT L.NUMERO_CAIXA, I.ID_ITEM_PRATELEIRA FROM QELTA_PCP.LOTE_ENTRADA L "
                       "LEFT JOIN QELTA_PCP.ITEM_PRATELEIRA I ON I.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA "
                       "WHERE L.ID_LOTE_ENTRADA > 1 ORDER BY L.ID_LOTE_ENTRADA");
    ASSERT_EQ(lugares.rows.size(), 4);
    EXPECT_EQ(lugares.rows[0][1].toInt(), 12);
    // Shelf 1 now ends in a taken slot: the smallest free order of each shelf number.
    EXPECT_EQ(lugares.rows[1][1].toInt(), 21);
    EXPECT_EQ(lugares.rows[2][1].toInt(), 22);
    // No free slot left: nothing placed, the label prints all the same.
    EXPECT_FALSE(lugares.rows[3][1].isValid());
    EXPECT_EQ(linha.leTudo().count("^XA"), 4);
}

// Two stations on one server: station A's box holds free place 11 in its open transaction when
// station B's job reads the free places, so B chooses 11 too and waits for A's lock. Once A commits,
// B finds the place taken and goes to the next one instead of taking it from A's box.
TEST_P(GeraEtiquetaTest, AShelfPlaceTakenByAnotherStationIsNotTakenAgain) {
    if (GetParam() == db::Backend::Sqlite)
        GTEST_SKIP() << "an embedded plant has one writer at a time";
    conn().execute(
        "INSERT INTO QELTA_PCP.PRATELEIRA (ID_PRATELEIRA, CORREDOR, NUMERO_PRATELEIRA, SEQUENCIAL_PRODUTO) "
        "VALUES (1, 'A', 1, 500)");
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) VALUES (11, 1, 1)");
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) VALUES (12, 1, 2)");
    auto estacaoA = db::Connection::openPostgres(conn().connectInfo());
    db::Transaction caixaA(*estacaoA);
    estacaoA->execute(
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO) "
        "VALUES (999999, 'CAIXA-A', 500)");
    ASSERT_EQ(estacaoA
                  ->execute("UPDATE QELTA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = 999999 WHERE "
                            "ID_ITEM_PRATELEIRA = 11 AND ID_LOTE_ENTRADA IS NULL")
                  .rowsAffected,
              1);

    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.atualizaPrateleira = true;
    e.tipoPrateleira = "P";
    Ouvinte o;
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, SessaoBanco::de(conn()), &o);
    // B waits on A's row lock.
    QElapsedTimer t;
    t.start();
    bool espera = false;
    while (!espera && !job->processoTerminado() && t.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        espera = conta("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                       "wait_event_type = 'Lock'") > 0;
    }
    ASSERT_TRUE(espera);
    caixaA.commit();
    ASSERT_TRUE(aguarda(job, o));
    EXPECT_TRUE(job->retornoValidacaoTesteira());
    const auto lugares = conn().execute(
        "SELECT I.ID_ITEM_PRATELEIRA, L.NUMERO_CAIXA FROM QELTA_PCP.ITEM_PRATELEIRA I "
        "LEFT JOIN QELTA_PCP.LOTE_ENTRADA L ON L.ID_LOTE_ENTRADA = I.ID_LOTE_ENTRADA ORDER BY 1");
    ASSERT_EQ(lugares.rows.size(), 2);
    EXPECT_EQ(lugares.rows[0][1].toString(), "CAIXA-A");
    QStringList numeros = caixas();
    ASSERT_EQ(numeros.size(), 2);
    numeros.removeAll("CAIXA-A");
    ASSERT_EQ(numeros.size(), 1);
    EXPECT_EQ(lugares.rows[1][1].toString(), numeros[0]);
}

struct Formato {
    QString formato;
    int imprimeEmpresa;
    QString esperado;
};

TEST_P(GeraEtiquetaTest, BoxNumberFormats) {
    const Formato casos[] = {{"000000", 1, "001234007"}, {"", 0, "00001234"}, {"", 1, "00001234007"}};
    for (const Formato& f : casos) {
        conn().execute(
            "UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET FORMATO_NUMERO_CAIXA = :f, IMPRIME_EMPRESA = :i",
            {{"f", f.formato.isEmpty() ? QVariant() : QVariant(f.formato)}, {"i", f.imprimeEmpresa}});
        conn().execute("DELETE FROM QELTA_PCP.LOTE_ENTRADA");
        ajustaSequencia(conn(), "QELTA_PCP.SQ_NUMERO_CAIXA", 1234);
        TEtiqueta e = etiquetaPadrao(linha.porta());
        e.imprimeTesteira = false;
        Ouvinte o;
        roda(e, o);
        EXPECT_EQ(caixas(), QStringList{f.esperado}) << f.formato.toStdString();
    }
}

TEST_P(GeraEtiquetaTest, AMissingMainLayoutEndsTheRunKeepingTheBox) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.idLayoutImpressao = 99;
    e.qtdEtiquetas = 2;
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_FALSE(job->retornoValidacaoTesteira());
    EXPECT_EQ(caixas(), QStringList{"001001007"});
    EXPECT_TRUE(motivos().isEmpty());
    EXPECT_EQ(o.mensagens, QStringList{"Verifique a existência do Layout Informado(99)!"});
    EXPECT_EQ(o.fontes, QList<int>{20});
    EXPECT_EQ(o.consultas, 0) << "the run ended inside the label";
}

TEST_P(GeraEtiquetaTest, CancellingStopsBeforeTheNextLabel) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.qtdEtiquetas = 5;
    Ouvinte o;
    std::shared_ptr<TGeraEtiquetaTesteira> job;
    o.aoConcluirEtiqueta = [&] {
        if (job)
            job->Terminate();
    };
    job = TGeraEtiquetaTesteira::CriarEtq(e, SessaoBanco::de(conn()), &o);
    ASSERT_TRUE(aguarda(job, o));
    EXPECT_EQ(caixas().size(), 1);
    EXPECT_TRUE(job->retornoValidacaoTesteira()) << "the label made before the stop counts";
}

TEST_P(GeraEtiquetaTest, ARefusedBoxIsNeitherWrittenNorPrintedAndTheRunGoesOn) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.validaTesteira = true;
    e.validaPesoMinimoMaximo = true;
    e.pesoMinimo = 1;
    e.pesoMaximo = 2;
    e.qtdEtiquetas = 2;
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_FALSE(job->retornoValidacaoTesteira());
    EXPECT_TRUE(caixas().isEmpty());
    EXPECT_EQ(o.mensagens.size(), 2) << "one message per refused label";
    EXPECT_TRUE(linha.leTudo().isEmpty());
}

// A database that cannot be reached ends the run with a message; nothing is printed.
TEST_P(GeraEtiquetaTest, ARunWithoutADatabaseEndsWithAMessage) {
    SessaoBanco sessao = SessaoBanco::de(conn());
    sessao.connectInfo = GetParam() == db::Backend::Sqlite
                             ? QStringLiteral("/proc/qelta_sem_planta")
                             : QStringLiteral("host=127.0.0.1 port=1 connect_timeout=2");
    Ouvinte o;
    auto job = TGeraEtiquetaTesteira::CriarEtq(etiquetaPadrao(linha.porta()), sessao, &o);
    ASSERT_TRUE(aguarda(job, o));
    EXPECT_FALSE(job->retornoValidacaoTesteira());
    ASSERT_EQ(o.mensagens.size(), 1);
    EXPECT_TRUE(o.mensagens[0].startsWith("Problemas ao gerar Etiqueta Testeira! \r"));
    EXPECT_FALSE(o.retorno);
    EXPECT_TRUE(linha.leTudo(100).isEmpty());
}

// A server that drops the worker's session between runs costs one failed box, never a half box;
// the next run opens a new session and works.
TEST_P(GeraEtiquetaTest, ALostSessionFailsOneBoxAndTheNextRunRecovers) {
    if (GetParam() == db::Backend::Sqlite)
        GTEST_SKIP() << "an embedded plant has no server to lose";
    Ouvinte o1;
    ASSERT_TRUE(roda(etiquetaPadrao(linha.porta()), o1)->retornoValidacaoTesteira());
    conn().execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                   "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    Ouvinte o2;
    EXPECT_FALSE(roda(etiquetaPadrao(linha.porta()), o2)->retornoValidacaoTesteira());
    ASSERT_EQ(o2.mensagens.size(), 1);
    EXPECT_TRUE(o2.mensagens[0].startsWith("Problemas ao gerar Etiqueta Testeira! \r"));
    Ouvinte o3;
    EXPECT_TRUE(roda(etiquetaPadrao(linha.porta()), o3)->retornoValidacaoTesteira());
    const QStringList numeros = caixas();
    ASSERT_EQ(numeros.size(), 2);
    EXPECT_EQ(linha.leTudo(), rotulo(numeros[0], "TERMINAL1") + rotulo(numeros[1], "TERMINAL1"));
}

// End to end at the printer sink (a label printer on a serial line): the bytes it keeps are the
// labels of the boxes written, main and secondary, in order.
TEST_P(GeraEtiquetaTest, ThePrinterSinkReceivesExactlyTheLabels) {
    test::Impressora impressora;
    const QString porta = impressora.porta;
    ASSERT_FALSE(porta.isEmpty());
    TEtiqueta e = etiquetaPadrao(porta);
    e.qtdEtiquetas = 3;
    e.idLayoutImpressaoSecundaria = 21;
    Ouvinte o;
    ASSERT_TRUE(roda(e, o)->retornoValidacaoTesteira());
    QByteArray esperado;
    for (const QString& n : caixas())
        esperado += rotulo(n, "TERMINAL1") + "^XB" + n.toUtf8() + "\r\n";
    test::espera([&] { return impressora.recebido().size() >= esperado.size(); });
    EXPECT_EQ(impressora.recebido(), esperado);
}

// Two jobs started together print one after the other: the second waits for the print lock.
TEST_P(GeraEtiquetaTest, TwoJobsStartedTogetherNeverInterleave) {
    TEtiqueta a = etiquetaPadrao(linha.porta());
    a.qtdEtiquetas = 3;
    a.nomeTerminal = "TA";
    TEtiqueta b = a;
    b.nomeTerminal = "TB";
    Ouvinte oa, ob;
    auto ja = TGeraEtiquetaTesteira::CriarEtq(a, SessaoBanco::de(conn()), &oa);
    auto jb = TGeraEtiquetaTesteira::CriarEtq(b, SessaoBanco::de(conn()), &ob);
    ASSERT_TRUE(aguarda(ja, oa));
    ASSERT_TRUE(aguarda(jb, ob));
    const auto rs = conn().execute(
        "SELECT NUMERO_CAIXA, NOME_TERMINAL FROM QELTA_PCP.LOTE_ENTRADA ORDER BY ID_LOTE_ENTRADA");
    ASSERT_EQ(rs.rows.size(), 6);
    QByteArray esperado;
    for (const auto& r : rs.rows)
        esperado += rotulo(r[0].toString(), r[1].toString());
    EXPECT_EQ(linha.le(esperado.size()), esperado);
    // Whole runs in turn: three boxes of one terminal, then three of the other.
    EXPECT_EQ(rs.rows[0][1], rs.rows[2][1]);
    EXPECT_EQ(rs.rows[3][1], rs.rows[5][1]);
    EXPECT_NE(rs.rows[0][1], rs.rows[3][1]);
}

// The box package: deleting while a label is being cancelled records the reason; the flag is
// the session's own; any other deletion is a plain delete.
TEST_P(GeraEtiquetaTest, UndoneBoxesAreRecordedOnlyWhileCancellingInThatSession) {
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "NOME_TERMINAL) "
                   "VALUES (1, 'C1', 500, 'T1')");
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO) "
                   "VALUES (2, 'C2', 500)");
    const QString pkg = "QELTA_PCP.PKG_LOTE_ENTRADA.";
    auto outra = db().openAnother();
    server::call(conn(), pkg + "SET_CANCELANDO_IMPRESSAO", {1});
    server::call(conn(), pkg + "SET_MOTIVO_NAO_IMPRESSAO", {"03-Layout inativo"});
    EXPECT_EQ(server::call(*outra, pkg + "GET_CANCELANDO_IMPRESSAO").toDouble(), 0);
    EXPECT_EQ(server::call(conn(), pkg + "GET_CANCELANDO_IMPRESSAO").toDouble(), 1);
    server::call(*outra, pkg + "EXCLUI_LOTE_ENTRADA", {2});
    EXPECT_TRUE(motivos().isEmpty());
    server::call(conn(), pkg + "EXCLUI_LOTE_ENTRADA", {1});
    const auto rs =
        conn().execute("SELECT NUMERO_CAIXA, ID_LOTE_ENTRADA, MOTIVO, NOME_TERMINAL, USUARIO, DATA "
                       "FROM QELTA_PCP.LOTE_ENTRADA_NAO_IMPRESSO");
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), "C1");
    EXPECT_EQ(rs.rows[0][1].toDouble(), 1);
    EXPECT_EQ(rs.rows[0][2].toString(), "03-Layout inativo");
    EXPECT_EQ(rs.rows[0][3].toString(), "T1");
    EXPECT_FALSE(rs.rows[0][4].toString().isEmpty());
    EXPECT_TRUE(rs.rows[0][5].toDateTime().isValid());
    EXPECT_TRUE(caixas().isEmpty());
}

// A template label that does not go out undoes its box as a record label does, saying why: a
// printer that fails is "04-", a layout that cannot be rendered "03-" and one whose SQL finds no
// row "02-", each with its message.
TEST_P(GeraEtiquetaTest, AFailedTemplateLabelUndoesItsBoxWithItsReason) {
    LinhaSemImpressora semImpressora;
    ASSERT_FALSE(semImpressora.porta().isEmpty());
    const QString porCaixa =
        "SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA WHERE NUMERO_CAIXA = :NUMERO_CAIXA";
    modelo(30, porCaixa);
    modelo(31, porCaixa + " AND PESO < 0");
    modelo(32, porCaixa, QVariant());
    struct Caso {
        const char* nome;
        double layout;
        QString porta;
        QString motivo;   // recorded for the undone box (prefix when `mensagem` follows it)
        QString mensagem; // shown; empty: the reason without its code
    };
    const Caso casos[] = {
        {"printer gone", 30, semImpressora.porta(), "04-Falha na impressão",
         "Problemas ao abrir a porta " + semImpressora.porta() + " da impressora !"},
        {"no row", 31, linha.porta(), "02-", {}},
        {"no template", 32, linha.porta(), "03-",
         "O campo Código ZPL 203 dpi do Layout Etiqueta (32) está vazio. Por favor verifique."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        conn().execute("DELETE FROM QELTA_PCP.LOTE_ENTRADA_NAO_IMPRESSO");
        TEtiqueta e = etiquetaPadrao(caso.porta);
        e.idLayoutImpressao = caso.layout;
        Ouvinte o;
        auto job = roda(e, o);
        EXPECT_FALSE(job->retornoValidacaoTesteira());
        EXPECT_TRUE(caixas().isEmpty()) << "one weighing, no box left behind";
        ASSERT_EQ(o.mensagens.size(), 1);
        const QStringList m = motivos();
        ASSERT_EQ(m.size(), 1);
        if (caso.mensagem.isEmpty()) {
            EXPECT_TRUE(o.mensagens[0].startsWith("Etiqueta não impressa")) << o.mensagens[0].toStdString();
            EXPECT_EQ(m[0], caso.motivo + o.mensagens[0]);
        } else {
            EXPECT_EQ(o.mensagens[0], caso.mensagem);
            EXPECT_EQ(m[0],
                      caso.motivo == "04-Falha na impressão" ? caso.motivo : caso.motivo + caso.mensagem);
        }
        EXPECT_TRUE(linha.leTudo(100).isEmpty());
    }
    // The same layout on a working printer.
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.idLayoutImpressao = 30;
    Ouvinte o;
    EXPECT_TRUE(roda(e, o)->retornoValidacaoTesteira());
    EXPECT_EQ(linha.leTudo(), "^XA^FD" + caixas().value(0).toUtf8() + "^FS^XZ\r\n");
}

// What the process logs while a job runs.
QStringList& registrosDoLog() {
    static QStringList registros;
    return registros;
}

// A layout whose GS1 code is wrong never stops the station: its boxes get their labels, and its
// problem goes to the log once, at the layout's first label.
TEST_P(GeraEtiquetaTest, AGs1ProblemIsLoggedOnceAndNeverStopsALabel) {
    modelo(33, "SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA WHERE NUMERO_CAIXA = :NUMERO_CAIXA",
           "^XA^BCN,80,Y,N,N,D^FD(01)07891234567890(21)<<NUMERO_CAIXA>>^FS^XZ");
    registrosDoLog().clear();
    const QtMessageHandler anterior = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains(QLatin1String("GS1")))
            registrosDoLog() << m;
    });
    for (int i = 0; i < 2; ++i) {
        TEtiqueta e = etiquetaPadrao(linha.porta());
        e.idLayoutImpressao = 33;
        Ouvinte o;
        EXPECT_TRUE(roda(e, o)->retornoValidacaoTesteira());
        EXPECT_TRUE(o.mensagens.isEmpty()) << o.mensagens.join("; ").toStdString();
        EXPECT_TRUE(linha.leTudo().startsWith("^XA^BCN,80,Y,N,N,D^FD(01)07891234567890(21)"));
    }
    qInstallMessageHandler(anterior);
    EXPECT_EQ(caixas().size(), 2);
    EXPECT_EQ(registrosDoLog().join("\n").toStdString(),
              "Layout Etiqueta (33) com problemas GS1: GS1 (01) 07891234567890: dígito verificador "
              "inválido (o correto é 5)");
}

// A generic order's item that a box completes is closed in the box's transaction: a box undone
// for its label opens it again, so the box made in its place can be made. A run reports its
// last label: a second label refused because the item is now closed fails the run.
TEST_P(GeraEtiquetaTest, AGenericOrderItemIsClosedWithItsBox) {
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 10");
    conn().execute(
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
        "ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (1, 'ANTERIOR', 500, 5, 100, 1000)");
    LinhaSemImpressora semImpressora;
    TEtiqueta e = etiquetaPadrao(semImpressora.porta());
    e.validaTesteira = true;
    e.OrdemProducaoGenerica = true; // 5 + 12.5 kg goes beyond the 10 to produce
    Ouvinte o1;
    EXPECT_FALSE(roda(e, o1)->retornoValidacaoTesteira());
    EXPECT_EQ(caixas(), QStringList{"ANTERIOR"});
    EXPECT_EQ(motivos(), QStringList{"04-Falha na impressão"});
    EXPECT_EQ(situacaoItem(), "A") << "the undone box does not keep its item closed";

    e.portaImpressora = linha.porta();
    e.qtdEtiquetas = 2;
    Ouvinte o2;
    auto job = roda(e, o2);
    EXPECT_EQ(caixas().size(), 2);
    EXPECT_EQ(situacaoItem(), "C");
    EXPECT_EQ(o2.mensagens, QStringList{"Item já concluído!"});
    EXPECT_EQ(linha.leTudo().count("^XA"), 1);
    EXPECT_FALSE(job->retornoValidacaoTesteira()) << "the last label was refused";
    EXPECT_FALSE(o2.retorno);
}

// Sequence values drawn for a box stay used when its writes are rolled back: the reason names the
// failed box, and the next box gets an id and a number of its own.
TEST_P(GeraEtiquetaTest, ARolledBackBoxKeepsItsIdAndNumberUsed) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = {{77.0, 3.0}, {QVariant(), 1.0}}; // a lot without id is refused
    Ouvinte o1;
    EXPECT_FALSE(roda(e, o1)->retornoValidacaoTesteira());
    const auto falha =
        conn().execute("SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA_NAO_IMPRESSO");
    ASSERT_EQ(falha.rows.size(), 1);
    EXPECT_EQ(falha.rows[0][1].toString(), "001001007");

    e.listaLoteAbate = {{77.0, 3.0}};
    Ouvinte o2;
    auto job = roda(e, o2);
    ASSERT_TRUE(job->retornoValidacaoTesteira());
    EXPECT_EQ(caixas(), QStringList{"001002007"});
    EXPECT_NE(job->etiqueta().idLoteEntradaGerado.toDouble(), falha.rows[0][0].toDouble());
}

// A box number is never empty nor zeros: when it cannot be made the label is refused with the
// reason before any row is written, whether or not the label writes a box.
TEST_P(GeraEtiquetaTest, ABoxNumberThatCannotBeMadeRefusesTheLabel) {
    struct Caso {
        const char* nome;
        QString preparo;
        QString desfaz;
        QString mensagem;
    };
    const Caso casos[] = {
        {"factory code not a number", "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = '7A'",
         "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = '7'",
         "O Código de Fábrica (7A) da Linha de Produção não é numérico! Verifique o Cadastro de Linhas de "
         "Produção."},
        {"no sequence",
         GetParam() == db::Backend::Sqlite
             ? "DELETE FROM QELTA.DB_SEQUENCE WHERE NAME = 'QELTA_PCP.SQ_NUMERO_CAIXA'"
             : "DROP SEQUENCE QELTA_PCP.SQ_NUMERO_CAIXA",
         {},
         "Sequence QELTA_PCP.SQ_NUMERO_CAIXA não existe!"},
    };
    for (const Caso& caso : casos) {
        conn().execute(caso.preparo);
        for (const bool novaCaixa : {true, false}) {
            SCOPED_TRACE(std::string(caso.nome) + (novaCaixa ? ", new box" : ", label only"));
            TEtiqueta e = etiquetaPadrao(linha.porta());
            e.geraLoteEntrada = novaCaixa;
            e.qtdEtiquetas = 2;
            Ouvinte o;
            auto job = roda(e, o);
            EXPECT_FALSE(job->retornoValidacaoTesteira());
            EXPECT_EQ(o.mensagens, QStringList{caso.mensagem});
            EXPECT_TRUE(caixas().isEmpty());
            EXPECT_TRUE(motivos().isEmpty());
            EXPECT_TRUE(linha.leTudo(100).isEmpty());
        }
        if (!caso.desfaz.isEmpty())
            conn().execute(caso.desfaz);
    }
}

// "ISENTO" on a run that writes a box per label: the first box keeps it, the others draw
// their numbers (box numbers are unique).
TEST_P(GeraEtiquetaTest, AnExemptRunOfNewBoxesDrawsNumbersAfterTheFirst) {
    TEtiqueta e = etiquetaPadrao(linha.porta());
    e.numeroCaixa = "ISENTO";
    e.qtdEtiquetas = 2;
    Ouvinte o;
    auto job = roda(e, o);
    EXPECT_TRUE(job->retornoValidacaoTesteira()) << o.mensagens.join('\n').toStdString();
    EXPECT_EQ(caixas(), QStringList({"ISENTO", "001001007"}));
    EXPECT_EQ(linha.leTudo(), rotulo("ISENTO", "TERMINAL1") + rotulo("001001007", "TERMINAL1"));
}

// The layout's last use is recorded after the run, at most once a minute per station and layout.
TEST_P(GeraEtiquetaTest, TheLayoutsUseIsRecordedOnceAMinutePerStation) {
    struct Caso {
        const char* estacao;
        bool registra;
    };
    const Caso casos[] = {{"T1", true}, {"T1", false}, {"T2", true}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.estacao);
        conn().execute("UPDATE QELTA_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = NULL");
        TEtiqueta e = etiquetaPadrao(linha.porta());
        e.nomeTerminal = caso.estacao;
        Ouvinte o;
        ASSERT_TRUE(roda(e, o)->retornoValidacaoTesteira());
        EXPECT_EQ(conn()
                      .execute("SELECT DATA_UTILIZACAO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 20")
                      .scalar()
                      .isValid(),
                  caso.registra);
    }
}

// Another session holding the layout's row (someone editing the layout) never holds up the
// stations: two stations' labels keep coming, their layout's use left for later. On PostgreSQL
// the row is locked and the stations write boxes; an embedded plant locks the whole file, so
// there the stations print labels of a box already written.
TEST_P(GeraEtiquetaTest, ALockedLayoutRowNeverHoldsUpTheStations) {
    const bool sqlite = GetParam() == db::Backend::Sqlite;
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "NOME_TERMINAL) VALUES (1, 'C1', 500, 'T9')");
    auto outra = db().openAnother();
    outra->begin();
    if (sqlite)
        outra->execute("UPDATE QELTA_VEN.LAYOUT_EXP SET DESCRICAO = 'Em edição' WHERE ID_LAYOUT_EXP = 20");
    else
        outra->execute("SELECT ID_LAYOUT_EXP FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 20 FOR UPDATE");
    TEtiqueta a = etiquetaPadrao(linha.porta());
    a.qtdEtiquetas = 3;
    if (sqlite) {
        a.geraLoteEntrada = false;
        a.numeroCaixa = "C1";
        a.qtdEtiquetas = 1;
    }
    a.nomeTerminal = "TA";
    TEtiqueta b = a;
    b.nomeTerminal = "TB";
    Ouvinte oa, ob;
    // No weighing banner: its pause after each label would take most of the time allowed.
    oa.mostraBanner = ob.mostraBanner = false;
    QElapsedTimer t;
    t.start();
    auto ja = TGeraEtiquetaTesteira::CriarEtq(a, SessaoBanco::de(conn()), &oa);
    auto jb = TGeraEtiquetaTesteira::CriarEtq(b, SessaoBanco::de(conn()), &ob);
    const bool terminaram = aguarda(ja, oa, 5000) && aguarda(jb, ob, 5000);
    const qint64 ms = t.elapsed();
    outra->rollback();
    ASSERT_TRUE(aguarda(ja, oa));
    ASSERT_TRUE(aguarda(jb, ob));
    EXPECT_TRUE(terminaram) << "held up " << ms << " ms";
    EXPECT_TRUE(ja->retornoValidacaoTesteira());
    EXPECT_TRUE(jb->retornoValidacaoTesteira());
    EXPECT_EQ(linha.leTudo().count("^XA"), sqlite ? 2 : 6);
}

QELTA_BOTH_BACKENDS(GeraEtiquetaTest);

} // namespace
