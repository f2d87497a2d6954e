// Ending, closing and reopening orders from the board, without widgets: the checks over the
// checked orders, the close and reopen through the server with their announcement, the samples
// of pre-weighed production.

#include "TestDb.h"

#include "integration/Conexao.h"
#include "platform/db/DateTime.h"
#include "scheduling/rules/FechamentoQuadro.h"
#include "scheduling/rules/RegrasInsumo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace qelta;
using namespace qelta::scheduling;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The rules receive this date as today, so the day limits tested below do not depend on the
// machine's clock.
const QDate kHoje(2026, 5, 20);

// The message of the refusal the call raises ("" when it passes).
template <class F> std::string recusa(F f) {
    // Other exception types are not caught, so an unexpected error is not mistaken for a refusal
    // or a pass.
    try {
        f();
    } catch (const RecusaFechamento& e) {
        return e.message().toStdString();
    }
    return "";
}

} // namespace

// A boning line whose closed orders may be reopened for one day, an employee allowed to end
// orders, and orders in every state: 12 and 15 closed, 20 and 22 ended, 21 and 30 running.
class FechamentoQuadroTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        // The inserts are built as text for two backends, so the dialect has to write the date
        // literal. The time is 09:00 on the given day.
        const auto data = [&](const QDate& d) {
            return conn().dialect().dateLiteral(db::naive(QDateTime(d, QTime(9, 0))));
        };
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "VALIDA_DATA_ENCERRAMENTO_OP, REABERTURA_PRODUCAO, PERMITE_FECHAR_OP_ELABORACAO) "
            "VALUES (1, 1, 'DESOSSA', 1, 'D', 'M', 1, 0);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
            "UTILIZA_PRE_PESAGEM) "
            "VALUES (1, 'P1', 'Picanha', 1);"
            "INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, UTILIZA_COLETA_LOTE, "
            "COLETA_PRIMEIRA_CAIXA_LOTE, COLETA_ULTIMA_CAIXA_LOTE, COLETA_ALEATORIA_CAIXA_LOTE, "
            "QTDE_CAIXA_COLETA_LOTE) "
            "VALUES (1, 'UE', 1, 1, 1, 1, 2);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, DESCRICAO, ID_DESTINO_ABATE) "
            "VALUES (1, 1, 'OV UE', 1);"
            "INSERT INTO QELTA_PCP.LOTE_SEPARACAO (ID_LOTE_SEPARACAO, PESO_LIMITE_LOTE, SITUACAO) VALUES (1, "
            "1000, 'A');");
        // The username is taken from the session's own user, trimmed and in upper case, so the
        // employee matches whatever login the test runs under.
        conn().execute(
            "INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, ENCERRAR_ORDEM_PRODUCAO) "
            "SELECT 1, 'Planejador', UPPER(TRIM(qelta_user())), 1");
        // Ended and closed orders both carry SITUACAO 'C'; what tells them apart is the closing
        // date. An empty QDate in this table is stored as NULL.
        const struct {
            int id;
            const char* situacao;
            QDate encerramento, fechamento;
        } ordens[] = {{12, "C", {2026, 5, 2}, {2026, 5, 19}},
                      {15, "C", {2026, 5, 2}, {2026, 5, 19}},
                      {20, "C", {2026, 5, 10}, {}},
                      {22, "C", {2026, 5, 2}, {}},
                      {21, "A", {}, {}},
                      {30, "A", {}, {}}};
        for (const auto& o : ordens) {
            // Order 22 is programmed for the 2nd and the others for the 8th, so a cost closed for
            // the 2nd blocks 22 and leaves 20 free to close. The closing user is filled in
            // together with the closing date.
            conn().execute(
                QStringLiteral(
                    "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
                    "SITUACAO, OPERACAO, LIBERADO, DATA_PROGRAMACAO, DATA_ENCERRAMENTO, DATA_FECHAMENTO, "
                    "USUARIO_FECHAMENTO) VALUES (%1, 1, 1, '%2', 'P', 1, %3, %4, %5, %6)")
                    .arg(o.id)
                    .arg(QLatin1String(o.situacao))
                    .arg(data(QDate(2026, 5, o.id == 22 ? 2 : 8)))
                    .arg(o.encerramento.isValid() ? data(o.encerramento) : QStringLiteral("NULL"))
                    .arg(o.fechamento.isValid() ? data(o.fechamento) : QStringLiteral("NULL"))
                    .arg(o.fechamento.isValid() ? QStringLiteral("'ANA'") : QStringLiteral("NULL")));
            // The item's id is ten times the order's, so order 30 has item 300. The items hang on
            // sales order 1, whose destination asks for samples.
            conn().execute(
                QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                               "SEQUENCIAL_PRODUTO, SITUACAO, ID_ORDEM_VENDA) VALUES (%1, %2, 1, '%3', 1)")
                    .arg(o.id * 10)
                    .arg(o.id)
                    .arg(QLatin1String(o.situacao)));
        }
    }

    // Reads the row anew at each call, so a check made after a step sees what the database holds
    // then.
    db::ResultSet ordem(int id) {
        return conn().execute(
            QStringLiteral("SELECT SITUACAO, DATA_ENCERRAMENTO, DATA_FECHAMENTO, USUARIO_FECHAMENTO "
                           "FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = %1")
                .arg(id));
    }
    // Goes by the closing date, since SITUACAO is 'C' for an order that is merely ended too.
    bool fechada(int id) { return !ordem(id).value(0, "DATA_FECHAMENTO").isNull(); }

    // Hooks that record what the steps announce.
    GanchosFechamento ganchos() {
        // The hooks write to the fixture's lists and read respostaWebhooks when they are called,
        // so a test can change the answer after it has taken the hooks. An announcement is
        // recorded as order and letter, as in "20I" for closing order 20 and "20D" for reopening
        // it.
        GanchosFechamento g;
        g.auditoria = [this](const QString& log) { auditoria << log; };
        g.webhooks = [this](db::Connection&, const QVariant& id, QChar letra) {
            anuncios << db::valueText(id) + letra;
            return respostaWebhooks;
        };
        return g;
    }
    QStringList auditoria, anuncios;
    // "OK" accepts the announcement; the tests use another text to make the step fail, and it then
    // appears in the refusal.
    QString respostaWebhooks = QStringLiteral("OK");
};
QELTA_BOTH_BACKENDS(FechamentoQuadroTest);

TEST_P(FechamentoQuadroTest, CheckedOrdersAreCheckedFirst) {
    struct Caso {
        const char* acao;
        QVector<QVariant> ids;
        const char* legenda;
        const char* mensagem;
    };
    // The messages name just the offending orders, in the sequence in which they were checked:
    // {12, 21, 15} complains of 12 and 15 and leaves out the running 21. An empty message means
    // the selection passes. For "fechar" the caption chooses the direction, so the same {20, 12}
    // is refused for 12 under "&Fechar" and for 20 under "&Reabrir".
    const Caso casos[] = {
        {"encerrar",
         {12, 21, 15},
         "",
         "Atenção! A(s) Ordem(ns) de Produção 12, 15 já esta(ão) fechada(s). Por favor, verifique!"},
        {"encerrar",
         {21, 20, 22},
         "",
         "Atenção! A(s) Ordem(ns) de Produção 20, 22 já esta(ão) encerrada(s). Por favor, verifique!"},
        {"encerrar", {}, "", "Atenção! É necessário selecionar ao menos uma O.P. para Encerrar!"},
        {"encerrar", {21, 30}, "", ""},
        {"fechar",
         {20, 21},
         "&Fechar",
         "Atenção! A(s) Ordem(ns) de Produção 21 não esta(ão) encerrada(s). Por favor, verifique!"},
        {"fechar",
         {20, 12},
         "&Fechar",
         "Atenção! A(s) Ordem(ns) de Produção 12 selecionadas já estão fechadas. Por favor, verifique!"},
        {"fechar",
         {20, 12},
         "&Reabrir",
         "Atenção! A(s) Ordem(ns) de Produção 20 selecionadas já estão abertas. Por favor, verifique!"},
        {"fechar", {}, "&Fechar", "Atenção! É necessário selecionar ao menos uma O.P. para Fechar!"},
        {"fechar", {20, 22}, "&Fechar Parcial", ""},
        {"fechar", {12, 15}, "&Reabrir", ""},
    };
    for (const Caso& c : casos) {
        const std::string m = recusa([&] {
            if (QByteArray(c.acao) == "encerrar")
                verificaSelecaoEncerrar(conn(), c.ids);
            else
                verificaSelecaoFechar(conn(), c.ids, u8(c.legenda));
        });
        EXPECT_EQ(m, c.mensagem) << c.acao << " " << c.legenda;
    }
    // The result tells the caller the direction read from the caption: true to close, false to
    // reopen, also when "Parcial" follows.
    EXPECT_TRUE(verificaSelecaoFechar(conn(), {20}, "&Fechar"));
    EXPECT_FALSE(verificaSelecaoFechar(conn(), {12}, "&Reabrir Parcial"));
}

// A close and a reopen go through the server and are announced; a failing announcement undoes
// the step, so the order stays as it was.
TEST_P(FechamentoQuadroTest, CloseAndReopenAreAnnouncedAndUndoneWhenTheAnnouncementFails) {
    const GanchosFechamento g = ganchos();
    EXPECT_TRUE(FecharReabrirOP(conn(), 20, 'F', kHoje, g));
    EXPECT_TRUE(fechada(20));
    EXPECT_FALSE(ordem(20).value(0, "USUARIO_FECHAMENTO").toString().isEmpty());
    EXPECT_TRUE(FecharReabrirOP(conn(), 20, 'R', kHoje, g));
    EXPECT_FALSE(fechada(20));
    EXPECT_EQ(anuncios, (QStringList{"20I", "20D"}));
    // The close before it left no line here; the reopen did.
    EXPECT_EQ(auditoria, QStringList{u8("(Reabertura) - Ordem de Produção: 20")});

    respostaWebhooks = u8("Produto 602 sem cadastro");
    // The refusal is a fixed text, a carriage return and then the webhooks' own answer.
    EXPECT_EQ(recusa([&] { FecharReabrirOP(conn(), 20, 'F', kHoje, g); }),
              u8("Erro ao comunicar com o WebHooks \rProduto 602 sem cadastro").toStdString());
    EXPECT_FALSE(fechada(20));
    // The refused close left order 20 open, so it is closed directly in the table to give the
    // reopen something to undo. The closing date is today, which keeps the line's one-day limit
    // from refusing first.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = " +
                   conn().dialect().dateLiteral(db::naive(QDateTime(kHoje, QTime(8, 0)))) +
                   ", USUARIO_FECHAMENTO = 'ANA' WHERE ID_TABELA_PCP = 20");
    EXPECT_NE(recusa([&] { FecharReabrirOP(conn(), 20, 'R', kHoje, g); }), "");
    EXPECT_TRUE(fechada(20));
}

TEST_P(FechamentoQuadroTest, RefusalsOfTheCloseStep) {
    const GanchosFechamento g = ganchos();
    // Closed on the 18th, two days before: the line allows one.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = " +
                   conn().dialect().dateLiteral(db::naive(QDateTime(QDate(2026, 5, 18), QTime(8, 0)))) +
                   " WHERE ID_TABELA_PCP = 15");
    // The cost of the 2nd is closed for company 1; costs follow the programmed day.
    conn().executeScript(
        "INSERT INTO QELTA_CST.BASE_CUSTO (ID_BASE_CUSTO, ID_UNIDADE, DATA_INICIAL, CRITERIO_DATA_OP) "
        "VALUES (1, 1, '2026-01-01 00:00:00', 'P');"
        "INSERT INTO QELTA_CST.INDUSTRIAL (ID_UNIDADE, DATA, DATA_FECHAMENTO, USUARIO_FECHAMENTO) "
        "VALUES (1, '2026-05-02 00:00:00', '2026-05-03 00:00:00', 'CUSTOS');");
    struct Caso {
        int ordem;
        char operacao;
        const char* mensagem;
    };
    // Each order fails for one reason: 15 was closed two days ago, 12 is closed already, 21 was
    // never ended, and 22 is programmed for 02/05, the day whose cost is closed.
    const Caso casos[] = {
        {15, 'R',
         "Não é possível Reativar a Produção, pois só é permitido reativar produções encerradas a menos de 1 "
         "dias! "
         "Verifique no cadastro de Linha de Produção!"},
        {12, 'F',
         "Operação não permitida! A Ordem de Produção >> 12 << ja está fechada. Por favor, verifique!"},
        {21, 'F', "É Necessário Encerrar a Ordem de Produção!"},
        {22, 'F',
         "A Ordem de Produção não pode ser finalizada pois o custo do dia 02/05/2026 foi fechado. Entre em "
         "contato "
         "com a área de custos!"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(recusa([&] { FecharReabrirOPOriginal(conn(), c.ordem, QChar(c.operacao), kHoje, g); }),
                  c.mensagem)
            << c.ordem;
    // These refusals come before the announcement, so the webhooks never hear of a step that did
    // not happen.
    EXPECT_TRUE(anuncios.isEmpty());

    // Consumed inputs the warehouse does not hold: the close is undone and the list is left for
    // the "Insumos Sem Estoque" dialog.
    conn().executeScript(
        "INSERT INTO QELTA_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA, DESCRICAO) VALUES ('KG', 'Quilo');"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) "
        "VALUES (501, 'Sal', 'KG');"
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
        "CODIGO_MATERIAL, ESPECIE, CONSUMO_REAL, REQUISICAO, CODIGO_ALMOXARIFADO) "
        "VALUES (1, 20, 501, 'I', 4, 1, 10);");
    // The script above records a consumption of 4 of material 501 and this test stores no stock
    // for it. The flag separates the expected exception from a close that simply went through.
    bool semEstoque = false;
    try {
        FecharReabrirOPOriginal(conn(), 20, 'F', kHoje, g);
    } catch (const InsumosSemEstoque& e) {
        semEstoque = true;
        EXPECT_EQ(e.message(),
                  u8("Não possui estoque disponível para alguns insumos consumidos! Por favor, verifique!"));
    }
    EXPECT_TRUE(semEstoque);
    EXPECT_FALSE(fechada(20));
    // The list has to outlive the undo of the close, because it is read after the exception has
    // been caught.
    ASSERT_TRUE(VerificaInsumosSemEstoque(conn()));
    const db::ResultSet lista = conn().execute(sqlInsumosSemEstoque());
    ASSERT_EQ(lista.rows.size(), 1);
    EXPECT_EQ(db::valueText(lista.value(0, "CODIGO_MATERIAL")), "501");
    // The whole consumption of 4 is listed, as nothing is in stock to set against it.
    EXPECT_EQ(lista.value(0, "QTDE").toDouble(), 4);
    // A close run on a session of its own hands the list to the session the dialog reads.
    const auto outra = db::Connection::openLike(conn());
    // The list belongs to a session: the new connection sees none until it is copied over.
    EXPECT_FALSE(VerificaInsumosSemEstoque(*outra));
    copiaInsumosSemEstoque(conn(), *outra);
    ASSERT_TRUE(VerificaInsumosSemEstoque(*outra));
    EXPECT_EQ(outra->execute(sqlInsumosSemEstoque()).rows.size(), 1);
}

// The ERP's procedure refuses the closed order: it is reopened.
TEST_P(FechamentoQuadroTest, AFailingErpProcedureUndoesTheClose) {
    GanchosFechamento g = ganchos();
    QStringList chamadas;
    g.protheusAtiva = [] { return true; };
    // The call is recorded before it is refused, so the test can check both that the procedure was
    // reached and what it was given.
    g.protheus = [&](const QString& recurso, const QString& chave, int operacao, const QString& extra) {
        chamadas << QStringLiteral("%1 %2 %3 %4").arg(recurso, chave).arg(operacao).arg(extra);
        return false;
    };
    // The call returns true and raises no refusal although the order ends up open, so the result
    // alone does not prove that the order is closed.
    EXPECT_TRUE(FecharReabrirOP(conn(), 20, 'F', kHoje, g));
    EXPECT_FALSE(fechada(20));
    // The resource is the line's description, and the trailing blank comes from the empty last
    // argument.
    EXPECT_EQ(chamadas, QStringList{"DESOSSA 20 0 "});
    // The undo is announced like a normal reopen, so the receiver gets a "D" to cancel the "I".
    EXPECT_EQ(anuncios, (QStringList{"20I", "20D"}));
}

// The ERP's procedure refuses the closed order and the reopen that should undo it is refused by
// the webhooks: the order stays closed and announced, and the planner and the audit trail say so.
TEST_P(FechamentoQuadroTest, AnUndoThatFailsSaysWhatStayed) {
    GanchosFechamento g = ganchos();
    g.protheusAtiva = [] { return true; };
    g.protheus = [](const QString&, const QString&, int, const QString&) { return false; };
    // Accepts the close and refuses the reopen, so the step fails exactly while it is being
    // undone.
    g.webhooks = [this](db::Connection&, const QVariant& id, QChar letra) {
        anuncios << db::valueText(id) + letra;
        return letra == QLatin1Char('D') ? QStringLiteral("fora do ar") : QStringLiteral("OK");
    };
    const std::string m = recusa([&] { FecharReabrirOP(conn(), 20, 'F', kHoje, g); });
    // The message has to tell the planner two things, that the order is still closed and why the
    // undo failed, so the parts are searched for separately.
    EXPECT_NE(m.find(u8("continua fechada").toStdString()), std::string::npos) << m;
    EXPECT_NE(m.find("fora do ar"), std::string::npos) << m;
    EXPECT_TRUE(fechada(20));
    EXPECT_EQ(anuncios, (QStringList{"20I", "20D"}));
    // The reopen's line stays in the trail although its announcement was refused. The second line
    // then records that the order remains closed without the ERP.
    EXPECT_EQ(auditoria, (QStringList{u8("(Reabertura) - Ordem de Produção: 20"),
                                      u8("(Fechamento sem integração ERP) - Ordem de Produção: 20")}));
}

// Two planners act on the same order at once, each on a session of their own, while a third
// session holds the order: the one that comes second finds it as the first left it.
TEST_P(FechamentoQuadroTest, TwoPlannersOnOneOrder) {
    // Closed today, so the reopen case is not refused by the line's one-day limit.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = " +
                   conn().dialect().dateLiteral(db::naive(QDateTime(kHoje, QTime(8, 0)))) +
                   " WHERE ID_TABELA_PCP = 15");
    struct Caso {
        const char* acao;
        int ordem;
        const char* recusa;
    };
    const Caso casos[] = {
        {"encerrar", 21,
         "Operação não permitida! A Ordem de Produção >> 21 << ja está encerrada. Por favor, verifique!"},
        {"fechar", 20, "Operação não permitida! A Ordem de Produção >> 20 << ja está fechada. Por favor, verifique!"},
        {"reabrir", 15, "Operação não permitida! A Ordem de Produção >> 15 << já está aberta. Por favor, verifique!"},
    };
    for (const Caso& c : casos) {
        // The webhooks hook runs on the planners' threads, hence an atomic counter and hooks of
        // the case's own instead of the fixture's, which append to unguarded lists.
        std::atomic<int> anunciosFeitos{0};
        GanchosFechamento g;
        g.webhooks = [&](db::Connection&, const QVariant&, QChar) {
            ++anunciosFeitos;
            return QStringLiteral("OK");
        };
        auto trava = db().openAnother();
        trava->begin();
        // The lock is taken before the planners start, so both find the order held and neither can
        // finish early.
        travaOrdem(*trava, c.ordem);
        std::mutex m;
        std::vector<std::string> resultados;
        std::vector<std::thread> planejadores;
        for (int i = 0; i < 2; ++i)
            planejadores.emplace_back([&] {
                // Each thread opens its own session, so the two compete for the order in the
                // database as two workstations would.
                auto sessao = db().openAnother();
                const std::string r = recusa([&] {
                    if (QByteArray(c.acao) == "encerrar")
                        EncerrarReabrirOP(*sessao, c.ordem, QDate(2026, 5, 10), kHoje, g);
                    else
                        FecharReabrirOP(*sessao, c.ordem, QByteArray(c.acao) == "fechar" ? 'F' : 'R', kHoje, g);
                });
                // Both threads push into the same vector, so the mutex covers the push but not the
                // step, which must be free to overlap.
                std::lock_guard<std::mutex> l(m);
                resultados.push_back(r);
            });
        // Gives both planners time to reach the held order. A thread that starts later still gets
        // the expected result, but then the two have not really met at the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        trava->commit();
        // The threads use this iteration's locals by reference, so they must be joined before the
        // results are read and before the iteration ends.
        for (auto& t : planejadores)
            t.join();
        // Either planner may win. Sorting puts the winner's empty text first, so the comparison
        // does not depend on who it was.
        std::sort(resultados.begin(), resultados.end());
        EXPECT_EQ(resultados, (std::vector<std::string>{"", u8(c.recusa).toStdString()})) << c.acao;
        // One announcement for two attempts shows that the second planner was refused before
        // announcing anything.
        if (QByteArray(c.acao) != "encerrar") {
            EXPECT_EQ(anunciosFeitos, 1) << c.acao;
        }
    }
    EXPECT_EQ(ordem(21).value(0, "SITUACAO").toString(), "C");
    EXPECT_TRUE(fechada(20));
    EXPECT_FALSE(fechada(15));
}

// While the close waits for the integration console, another session (a station weighing boxes)
// still writes to the plant.
TEST_P(FechamentoQuadroTest, OthersWriteWhileTheCloseWaitsForTheConsole) {
    GanchosFechamento g = ganchos();
    // The starting text makes the test fail if the hook is never run; the hook clears it before
    // trying the write.
    std::string erro = "not called";
    g.webhooks = [&](db::Connection&, const QVariant&, QChar) {
        auto estacao = db().openAnother();
        erro.clear();
        try {
            // Item 300 belongs to order 30, not to the order being closed. The write runs inside
            // the announcement, so a close that kept the plant locked at that point would make it
            // fail or hang.
            estacao->execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET PECAS_PRODUZIDAS = 5 WHERE ID_ITEM_TABELA_PCP = 300");
        } catch (const std::exception& e) {
            erro = e.what();
        }
        return QStringLiteral("OK");
    };
    EXPECT_TRUE(FecharReabrirOP(conn(), 20, 'F', kHoje, g));
    EXPECT_EQ(erro, "");
    EXPECT_TRUE(fechada(20));
}

// With the webhooks configured and their server down, the close is undone and the refused
// exchange stays in the integration log.
TEST_P(FechamentoQuadroTest, ARefusedWebhookLeavesTheOrderOpenAndIsLogged) {
    // Port 1 of the local machine stands for a server that is down, so the connection is refused
    // without any outside network.
    conn().executeScript(
        "INSERT INTO QELTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL, USUARIO, SENHA) "
        "VALUES (1, 'OndaveriWebhooks', 'http://127.0.0.1:1', 'u', 'segredo');"
        "INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, "
        "NOME_RECURSO, STORED_PROCEDURE) VALUES (1, 1, 'OrdemProducao', 'ordem');");
    GanchosFechamento g = ganchos();
    g.webhooks = nullptr; // the real announcement
    const std::string m = recusa([&] { FecharReabrirOP(conn(), 20, 'F', kHoje, g); });
    // Searching backwards from position 0 can match just at the start, so this is a prefix test;
    // the text after the socket error code is left open.
    EXPECT_EQ(m.rfind(u8("Erro ao comunicar com o WebHooks \rSocket Error # 10061").toStdString(), 0), 0u)
        << m;
    EXPECT_FALSE(fechada(20));
    const db::ResultSet log = conn().execute("SELECT SITUACAO, CHAVE FROM QELTA_MAT.INTEGRACAO_LOG");
    // The log row has to survive the undo of the close, otherwise no trace of the failed exchange
    // would remain. Its key is the order's number.
    ASSERT_EQ(log.rows.size(), 1);
    EXPECT_EQ(log.value(0, "SITUACAO").toString(), u8("Conexão Recusada (Servidor não está online)"));
    EXPECT_EQ(log.value(0, "CHAVE").toString(), "20");
}

// Ending asks for the samples a destination wants: the first box, the box at which the running
// weight reaches each step of 1000 / 3 = 333 kg, and the last box. Until they are collected the
// order does not end; the marks and lot states stay.
TEST_P(FechamentoQuadroTest, EndingPicksTheSamplesAndWaitsForThem) {
    // The running weight is 100, 250, 350.4, 550.4, 750.4 and 850.4. Box 3 is the first to reach
    // 333 and box 5 the first to reach 666; with the first and the last box that makes 1, 3, 5 and
    // 6.
    const double pesos[] = {100, 150, 100.4, 200, 200, 100};
    // The marker %1 occurs twice and is replaced in both places, so a box's id and its sequence in
    // the lot are the same number.
    for (int i = 0; i < 6; ++i)
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, SEQUENCIAL_PRODUTO, "
                           "PESO_LIQUIDO, ID_TABELA_PCP, ID_LOTE_SEPARACAO, SEQUENCIA_ETIQUETA, "
                           "ULTIMA_ETIQUETA_LOTE, AMOSTRA) VALUES (%1, 1, %2, 30, 1, %1, 6, 'N')")
                .arg(i + 1)
                .arg(pesos[i]));
    const GanchosFechamento g = ganchos();
    const QDate fim(2026, 5, 8);
    EXPECT_EQ(
        recusa([&] { EncerrarReabrirOP(conn(), 30, fim, kHoje, g); }),
        u8("ATENÇÃO! Operação não permitida! Coleta de Amostras pendentes, verifique o cadastro de Lotes de "
           "Separação")
            .toStdString());
    // The boxes were inserted with AMOSTRA 'N', so those found here were marked by the refused
    // ending, and the filter also asks for the flags of an automatic mark made while ending.
    const db::ResultSet amostras =
        conn().execute("SELECT SEQUENCIA_ETIQUETA FROM QELTA_PCP.PRE_ETIQUETA WHERE AMOSTRA = 'S' AND "
                       "AMOSTRA_AUTOMATICA = '1' "
                       "AND AMOSTRA_SETADA_ENC_OP = 1 ORDER BY SEQUENCIA_ETIQUETA");
    QStringList sequencias;
    for (const auto& r : amostras.rows)
        sequencias << db::valueText(r[0]);
    EXPECT_EQ(sequencias, (QStringList{"1", "3", "5", "6"}));
    auto situacaoLote = [&] {
        return conn()
            .execute("SELECT SITUACAO FROM QELTA_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = 1")
            .scalar()
            .toString();
    };
    // The lot started as 'A'. Its new state is kept although the ending was refused, while the
    // order has no ending date and the audit trail no line.
    EXPECT_EQ(situacaoLote(), "I");
    EXPECT_TRUE(ordem(30).value(0, "DATA_ENCERRAMENTO").isNull());
    EXPECT_TRUE(auditoria.isEmpty());

    // Collects the marked boxes by copying their separation date into the collection date, which
    // removes the reason for the refusal.
    conn().execute(
        "UPDATE QELTA_PCP.PRE_ETIQUETA SET DATA_COLETA_AMOSTRA = DATA_SEPARACAO_AMOSTRA WHERE AMOSTRA = 'S'");
    // Called without the refusal helper, so a second refusal would escape and fail the test. This
    // time the order ends, its lot goes from 'I' to 'F' and the ending is audited.
    EncerrarReabrirOP(conn(), 30, fim, kHoje, g);
    EXPECT_EQ(ordem(30).value(0, "SITUACAO").toString(), "C");
    EXPECT_EQ(situacaoLote(), "F");
    EXPECT_EQ(auditoria, QStringList{u8("(Encerramento) - Ordem de Produção: 30")});
}

TEST_P(FechamentoQuadroTest, EndingRefusals) {
    const GanchosFechamento g = ganchos();
    struct Caso {
        int ordem;
        const char* mensagem;
    };
    // An order that is closed as well as ended, such as 12, gets the same message as 20, which is
    // ended only.
    const Caso casos[] = {
        {20, "Operação não permitida! A Ordem de Produção >> 20 << ja está encerrada. Por favor, verifique!"},
        {12, "Operação não permitida! A Ordem de Produção >> 12 << ja está encerrada. Por favor, verifique!"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(recusa([&] { EncerrarReabrirOP(conn(), c.ordem, QDate(2026, 5, 10), kHoje, g); }),
                  c.mensagem);
    // Takes the right from the fixture's one employee. Order 21 is still running, so the missing
    // permission is what stops it.
    conn().execute("UPDATE QELTA_RH.FUNCIONARIO SET ENCERRAR_ORDEM_PRODUCAO = 0");
    EXPECT_EQ(
        recusa([&] { EncerrarReabrirOP(conn(), 21, QDate(2026, 5, 10), kHoje, g); }),
        u8("Não é possivel Encerrar/Reativar esta Ordem de Produção! Funcionário sem permissão, verifique o "
           "Cadastro do Funcionário.")
            .toStdString());
    EXPECT_TRUE(ordem(21).value(0, "DATA_ENCERRAMENTO").isNull());
}
