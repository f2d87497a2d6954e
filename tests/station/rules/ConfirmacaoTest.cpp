// The rules of a box's confirmation on the demo plant: box numbers, the print-date window,
// movement, shelves, layouts, dates and the closing of an order item;
// then the confirmation itself on the station core: every refusal and the accepted edges.

#include "StationFixture.h"
#include "StationPlant.h"
#include "labels/PrinterPort.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "station/rules/ConfirmacaoCaixa.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <functional>

using namespace qelta;
using namespace qelta::station;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

class Confirmacao : public test::StationTest {
protected:
    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    void proximaCaixa(double valor) {
        if (GetParam() == db::Backend::Sqlite)
            run(QStringLiteral(
                    "UPDATE QELTA.DB_SEQUENCE SET LAST_VALUE = :v WHERE NAME = 'QELTA_PCP.SQ_NUMERO_CAIXA'"),
                {{QStringLiteral("v"), valor - 1}});
        else
            run(QStringLiteral("SELECT setval('qelta_pcp.sq_numero_caixa', CAST(:v AS BIGINT))"),
                {{QStringLiteral("v"), valor - 1}});
    }
    // An order of line 1 with one item of product 1; boxes are added with caixa().
    void ordem(double id, const QString& unidade, const QVariant& produzir, int finaliza = 1) {
        run(QStringLiteral(
                "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
                "SITUACAO, FINALIZA_ORDEM_AUTOMATICO) VALUES (:id, 1, 1, 'A', :f)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("f"), finaliza}});
        run(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                           "SEQUENCIAL_PRODUTO, SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) "
                           "VALUES (:id, :id, 1, 'A', :q, :u)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("q"), produzir}, {QStringLiteral("u"), unidade}});
    }
    void caixa(double ordem, double peso, int producao = 1) {
        static int n = 0;
        ++n;
        run(QStringLiteral(
                "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                "PESO, PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (:id, :n, 1, :p, :prod, :o, :o)"),
            {{QStringLiteral("id"), 970000 + n},
             {QStringLiteral("n"), QStringLiteral("T%1").arg(n)},
             {QStringLiteral("p"), peso},
             {QStringLiteral("prod"), producao},
             {QStringLiteral("o"), ordem}});
    }
    QString situacao(const char* tabela, const char* coluna, double id) {
        return conn()
            .execute(QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.%1 WHERE %2 = :id")
                         .arg(QLatin1String(tabela), QLatin1String(coluna)),
                     {{QStringLiteral("id"), id}})
            .scalar()
            .toString();
    }
};
QELTA_BOTH_BACKENDS(Confirmacao);

// The company's picture with its factory code; nine digits without a picture; a factory code that
// is not a number gives no number at all.
TEST_P(Confirmacao, BoxNumber) {
    struct Caso {
        const char* formato;
        double seq;
        bool empresa;
        const char* fabrica;
        const char* numero;
    };
    const Caso casos[] = {
        {"000000", 1234, true, "7", "001234007"},  {"000000", 1234, false, "7", "001234"},
        {"", 1234, false, "", "000001234"},        {"000000", 1234, true, " 12 ", "001234012"},
        {"000000", 1234567, false, "", "1234567"}, {"000000", 1234, true, "A1", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(formataNumeroCaixa(QLatin1String(c.formato), c.seq, c.empresa, QLatin1String(c.fabrica)),
                  QLatin1String(c.numero))
            << c.formato << " " << c.seq;

    // Drawn from the sequence with the company's numbering.
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET FORMATO_NUMERO_CAIXA = '000000', "
                       "IMPRIME_EMPRESA = 1 WHERE CODIGO_EMPRESA = 1"));
    proximaCaixa(1234);
    const Registro numeracao = numeracaoCaixa(conn(), 1);
    EXPECT_EQ(proximoNumeroCaixa(conn(), numeracao, QStringLiteral("7")), QStringLiteral("001234007"));
    EXPECT_EQ(proximoNumeroCaixa(conn(), numeracao, QStringLiteral("7")), QStringLiteral("001235007"));

    // No number is ever empty or made of zeros: a factory code that is not a number, or a
    // sequence that does not exist, refuses the draw with its message.
    const auto recusa = [&](const QString& fabrica) {
        try {
            const QString n = proximoNumeroCaixa(conn(), numeracao, fabrica);
            return QStringLiteral("drawn: ") + n;
        } catch (const db::UserError& e) {
            return e.message();
        }
    };
    EXPECT_EQ(recusa(QStringLiteral("7A")),
              QString::fromUtf8("O Código de Fábrica (7A) da Linha de Produção não é numérico! Verifique o "
                                "Cadastro de Linhas de Produção."));
    run(conn().backend() == db::Backend::Sqlite
            ? QStringLiteral("DELETE FROM QELTA.DB_SEQUENCE WHERE NAME = 'QELTA_PCP.SQ_NUMERO_CAIXA'")
            : QStringLiteral("DROP SEQUENCE QELTA_PCP.SQ_NUMERO_CAIXA"));
    EXPECT_EQ(recusa(QStringLiteral("7")),
              QString::fromUtf8("Sequence QELTA_PCP.SQ_NUMERO_CAIXA não existe!"));
}

// Both ends of the window are allowed, one day beyond is refused; no limit refuses everything.
TEST_P(Confirmacao, PrintDateWindow) {
    const QDate hoje(2026, 12, 15);
    struct Caso {
        QVariant limite;
        int dias;
        DataImpressao::Situacao situacao;
    };
    const Caso casos[] = {
        {3, -3, DataImpressao::Permitida},   {3, 3, DataImpressao::Permitida},
        {3, 0, DataImpressao::Permitida},    {3, -4, DataImpressao::ForaDoLimite},
        {3, 4, DataImpressao::ForaDoLimite}, {QVariant(), 0, DataImpressao::SemLimite},
        {0, 0, DataImpressao::SemLimite},
    };
    for (const Caso& c : casos) {
        const DataImpressao d = verificaDataImpressao(c.limite, hoje, hoje.addDays(c.dias));
        EXPECT_EQ(d.situacao, c.situacao) << c.limite.toString().toStdString() << " " << c.dias;
    }
    EXPECT_EQ(
        verificaDataImpressao(QVariant(), hoje, hoje).mensagem,
        u8("É necessário parametrizar \"Dias Limite de Produção\" no cadastro de parâmetro de produção, "
           "aba Pesagem Desossa"));
    EXPECT_EQ(
        verificaDataImpressao(3, hoje, hoje.addDays(4)).mensagem,
        u8("Data de Impressão não permitida! \r\nSão válidas apenas datas entre 12/12/2026 e 18/12/2026 "
           "conforme limite de 3 dias configurado nos parametros de produção, aba Pesagem Desossa!"));
}

TEST_P(Confirmacao, MovementOfTheLotOperation) {
    const Registro parametros = parametrosProducao(conn(), 1);
    const double producao = parametros.numero(QStringLiteral("PRODUCAO"));
    const double reprocessamento = parametros.numero(QStringLiteral("REPROCESSAMENTO"));
    struct Caso {
        const char* operacao;
        const char* rep;
        const char* rcl;
        double tipo;
        const char* especie;
    };
    const Caso casos[] = {
        {"PR", "REPX", "RCLX", producao, "PRD"},
        {"", "", "", producao, "PRD"},
        {"RP", "REPX", "", reprocessamento, "REPX"},
        {"rp", "", "", reprocessamento, "REP"},
        {"RC", "", "",
         parametros.texto(QStringLiteral("RECLASSIFICACAO")).isEmpty()
             ? 0
             : parametros.numero(QStringLiteral("RECLASSIFICACAO")),
         "RCL"},
    };
    for (const Caso& c : casos) {
        const Movimento m = movimentoCaixa(QLatin1String(c.operacao), parametros, QStringLiteral("PRD"),
                                           QLatin1String(c.rep), QLatin1String(c.rcl));
        EXPECT_EQ(m.tipo, c.tipo) << c.operacao;
        EXPECT_EQ(m.especie, QLatin1String(c.especie)) << c.operacao;
    }
}

// Storage by line kind and setting; the product's own shelf while one of its places is free.
TEST_P(Confirmacao, ShelfDecision) {
    Registro nada, producao, miudos;
    run(QStringLiteral(
        "UPDATE QELTA_PCP.PARAMETROS SET UTILIZA_ESTOCAGEM_PRODUCAO = 1, UTILIZA_ESTOCAGEM_MIUDOS = 0 "
        "WHERE CODIGO_EMPRESA = 1"));
    producao = parametrosProducao(conn(), 1);
    run(QStringLiteral(
        "UPDATE QELTA_PCP.PARAMETROS SET UTILIZA_ESTOCAGEM_PRODUCAO = 0, UTILIZA_ESTOCAGEM_MIUDOS = 1 "
        "WHERE CODIGO_EMPRESA = 1"));
    miudos = parametrosProducao(conn(), 1);
    run(QStringLiteral(
        "UPDATE QELTA_PCP.PARAMETROS SET UTILIZA_ESTOCAGEM_MIUDOS = 0 WHERE CODIGO_EMPRESA = 1"));
    nada = parametrosProducao(conn(), 1);

    // Without shelves for the product nothing is stored.
    EXPECT_FALSE(decidePrateleira(conn(), QStringLiteral("D"), producao, 1).atualiza);
    run(QStringLiteral("INSERT INTO QELTA_PCP.PRATELEIRA (ID_PRATELEIRA, CORREDOR, NUMERO_PRATELEIRA, "
                       "SEQUENCIAL_PRODUTO) VALUES (9701, 'A', 1, 1)"));
    run(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM) "
                       "VALUES (9701, 9701, 1)"));
    struct Caso {
        const char* tipo;
        const Registro* parametros;
        bool atualiza;
    };
    const Caso casos[] = {{"D", &producao, true}, {"E", &producao, true}, {"M", &producao, false},
                          {"M", &miudos, true},   {"D", &miudos, false},  {"T", &producao, false},
                          {"D", &nada, false}};
    for (const Caso& c : casos) {
        const Prateleira p = decidePrateleira(conn(), QLatin1String(c.tipo), *c.parametros, 1);
        EXPECT_EQ(p.atualiza, c.atualiza) << c.tipo;
        if (c.atualiza) {
            EXPECT_EQ(p.tipo, QStringLiteral("P"));
        }
    }
    // Its only place taken: open shelves.
    caixa(1, 10);
    run(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = (SELECT MAX(ID_LOTE_ENTRADA) FROM "
        "QELTA_PCP.LOTE_ENTRADA) WHERE ID_ITEM_PRATELEIRA = 9701"));
    EXPECT_EQ(decidePrateleira(conn(), QStringLiteral("D"), producao, 1).tipo, QStringLiteral("A"));
}

// The item's layout; without one the material's, even inactive; the secondary only when active.
TEST_P(Confirmacao, Layouts) {
    ordem(9710, QStringLiteral("P"), 100);
    run(QStringLiteral(
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (9711, 'A', 1)"));
    run(QStringLiteral(
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (9712, 'I', 0)"));
    run(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP = 902, ID_LAYOUT_EXP_SECUNDARIO = 9711 "
        "WHERE ID_ITEM_TABELA_PCP = 9710"));
    LayoutsCaixa l = layoutsCaixa(conn(), 9710, 9710, 1);
    EXPECT_EQ(l.principal, 902);
    EXPECT_EQ(l.secundario, 9711);
    EXPECT_FALSE(l.principalInativo);

    run(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP = NULL, ID_LAYOUT_EXP_SECUNDARIO = 9712 "
        "WHERE ID_ITEM_TABELA_PCP = 9710"));
    run(QStringLiteral("UPDATE QELTA_MAT.MATERIAL SET ID_LAYOUT_EXP = 9712 WHERE CODIGO_MATERIAL = "
                       "(SELECT CODIGO_MATERIAL FROM QELTA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = 1)"));
    l = layoutsCaixa(conn(), 9710, 9710, 1);
    EXPECT_EQ(l.principal, 9712);
    EXPECT_EQ(l.secundario, 0);
    EXPECT_TRUE(l.principalInativo);
    EXPECT_EQ(mensagemLayoutInativo(9712),
              QStringLiteral("Layout (9712) encontra-se Inativo! Alterar o layout no Produto Origem para "
                             "prosseguir com a copia!"));
}

TEST_P(Confirmacao, LabelPrintingRule) {
    run(QStringLiteral(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO_PROCESSO SET IMPRIMIR_ETIQUETA = 0 WHERE ID_LINHA_PRODUCAO = "
        "4 AND ID_PROCESSO = (SELECT MIN(ID_PROCESSO) FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO WHERE "
        "ID_LINHA_PRODUCAO = 4)"));
    const QVariant etapa =
        conn()
            .execute(QStringLiteral("SELECT MIN(ID_PROCESSO) FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO "
                                    "WHERE ID_LINHA_PRODUCAO = 4"))
            .scalar();
    auto detalhes = [&](int imprime) {
        return Registro(
            conn().execute(QStringLiteral("SELECT %1 AS IMPRIMIR_ETIQUETA_PRODUCAO").arg(imprime)), 0);
    };
    EXPECT_TRUE(imprimeEtiquetaCaixa(conn(), detalhes(1), false, 1, QVariant()));
    EXPECT_FALSE(imprimeEtiquetaCaixa(conn(), detalhes(0), false, 1, QVariant()));
    EXPECT_FALSE(imprimeEtiquetaCaixa(conn(), detalhes(1), true, 4, etapa));
    EXPECT_TRUE(imprimeEtiquetaCaixa(conn(), detalhes(1), true, 4, 987654)); // no step row: prints
}

// Expiry from the details, from the validity days, or from the product; freezing and sex not on
// Tendal lines.
TEST_P(Confirmacao, DatesOfTheBox) {
    run(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET DIAS_VALIDADE = 45 WHERE SEQUENCIAL_PRODUTO = 1"));
    const QDate impressa(2026, 12, 15);
    auto detalhes = [&](const QString& colunas) {
        return Registro(conn().execute(QStringLiteral("SELECT 1 AS SEQUENCIAL_PRODUTO, ") + colunas), 0);
    };
    const QString validade = conn().dialect().dateLiteral(db::naive(QDate(2027, 1, 31)));
    const QString abate = conn().dialect().dateLiteral(db::naive(QDate(2026, 12, 12)));
    DatasCaixa d =
        datasCaixa(conn(),
                   detalhes(validade + QStringLiteral(" AS DATA_VALIDADE, 10 AS DIAS_VALIDADE, ") + abate +
                            QStringLiteral(" AS DATA_ABATE, 5 AS DIAS_CONGELAMENTO, 'M' AS SEXO")),
                   impressa, false);
    EXPECT_EQ(d.validade.date(), QDate(2027, 1, 31));
    EXPECT_EQ(db::normalized(d.abate).toDateTime().date(), QDate(2026, 12, 12));
    EXPECT_EQ(d.congelamento.toDateTime().date(), QDate(2026, 12, 20));
    EXPECT_EQ(d.sexo.toString(), QStringLiteral("M"));

    d = datasCaixa(
        conn(),
        detalhes(QStringLiteral("NULL AS DATA_VALIDADE, 10 AS DIAS_VALIDADE, 0 AS DIAS_CONGELAMENTO")),
        impressa, false);
    EXPECT_EQ(d.validade.date(), QDate(2026, 12, 25));
    EXPECT_TRUE(d.congelamento.isNull());
    EXPECT_TRUE(d.abate.isNull());
    d = datasCaixa(conn(), detalhes(QStringLiteral("NULL AS DATA_VALIDADE, 0 AS DIAS_VALIDADE")), impressa,
                   false);
    EXPECT_EQ(d.validade.date(), QDate(2027, 1, 29)); // the product's 45 days

    // Tendal: the validity days only, no freezing, no sex.
    d = datasCaixa(
        conn(),
        detalhes(validade + QStringLiteral(" AS DATA_VALIDADE, 3 AS DIAS_VALIDADE, 5 AS DIAS_CONGELAMENTO, "
                                           "'F' AS SEXO")),
        impressa, true);
    EXPECT_EQ(d.validade.date(), QDate(2026, 12, 18));
    EXPECT_TRUE(d.congelamento.isNull());
    EXPECT_TRUE(d.sexo.isNull());
}

// The item closes once its boxes (unit "U") or their weight reached the quantity; the order ends
// itself when it may; no quantity to produce never closes; boxes not of production do not count.
TEST_P(Confirmacao, ItemClosing) {
    struct Caso {
        double ordem;
        const char* unidade;
        QVariant produzir;
        int finaliza;
        QList<double> caixas;
        bool fechaItem;
        const char* situacaoOrdem;
    };
    const Caso casos[] = {
        {9720, "U", 3, 1, {1, 1}, false, "A"},           {9721, "U", 3, 1, {1, 1, 1}, true, "C"},
        {9722, "P", 30, 0, {10, 10, 9.999}, false, "A"}, {9723, "P", 30, 0, {10, 10, 10}, true, "A"},
        {9724, "U", QVariant(), 1, {1, 1}, false, "A"},  {9725, "U", 0, 1, {1}, false, "A"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ordem);
        ordem(c.ordem, QLatin1String(c.unidade), c.produzir, c.finaliza);
        for (double peso : c.caixas)
            caixa(c.ordem, peso);
        caixa(c.ordem, 50, 0); // a box that is not production
        EXPECT_EQ(encerraItemProduzido(conn(), c.ordem, c.ordem), c.fechaItem);
        EXPECT_EQ(situacao("ITEM_TABELA_PCP", "ID_ITEM_TABELA_PCP", c.ordem),
                  c.fechaItem ? QStringLiteral("C") : QStringLiteral("A"));
        EXPECT_EQ(situacao("TABELA_PCP", "ID_TABELA_PCP", c.ordem), QLatin1String(c.situacaoOrdem));
        EXPECT_FALSE(conn().inTransaction());
    }
    // Closed once: asking again changes nothing.
    EXPECT_FALSE(encerraItemProduzido(conn(), 9721, 9721));
}

} // namespace

namespace {

using Ouvinte = test::OuvinteMensagens;

// The station core on the test order, weighing by hand, no scale device: frames are handed to
// its weighing engine.
class ConfirmacaoCore : public Confirmacao {
protected:
    static constexpr double kOrdem = 9800;
    void SetUp() override {
        Confirmacao::SetUp();
        if (IsSkipped())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0 WHERE CODIGO_EMPRESA = 1"));
        // Products are typed (a scan must end within 200 ms, which typing here does not).
        run(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
        criaTerminal({QStringLiteral("/dev/nao-existe")});
        operador = criaOperador();
        test::operadorDoLote(conn(), kOrdem, operador);
    }
    void TearDown() override {
        core.reset();
        login.reset();
        Confirmacao::TearDown();
    }
    int indiceLinha(const QString& descricao) const {
        for (int i = 0; i < login->linhas().size(); ++i)
            if (login->linhas()[i].texto(QStringLiteral("DESCRICAO")) == descricao)
                return i;
        return -1;
    }
    // Logged in on the boning line, production started and `produto` entered.
    bool abre(const QString& produto = QStringLiteral("1001")) {
        core.reset();
        login = std::make_unique<LoginEstacao>(conn(), operador, QString::fromLatin1(kTerminal));
        login->mostra();
        login->selecionaLinha(indiceLinha(QStringLiteral("DESOSSA BOVINOS")));
        if (login->ok(QString::fromLatin1(kSenha)) != LoginEstacao::Resultado::Ok)
            return false;
        labels::setPrintToFileFolder(tmp.path());
        login->portaImpressora = tmp.filePath(QStringLiteral("etiqueta.prn"));
        ouvinte.mensagens.clear();
        core = std::make_unique<EstacaoCore>(conn(), *login, ouvinte);
        if (!core->inicia())
            return false;
        core->executa(Acao::Producao);
        core->caixa.produto = produto;
        core->entraProduto();
        ouvinte.mensagens.clear();
        return core->vIdTabelaPcP == kOrdem;
    }
    // The product typed into the field and the field left.
    void digita(const QString& produto) {
        core->entraCampoProduto();
        core->digitaProduto(produto);
        core->entraProduto();
    }
    // An empty platform, then a stable weight.
    void pesa(double kg) {
        core->engine().recebePacote(QStringLiteral("[U000000]"));
        core->engine().recebePacote(QStringLiteral("[S%1]").arg(qRound(kg * 1000), 6, 10, QLatin1Char('0')));
    }
    // A stable weight, then the confirm button; true when a box was made.
    bool confirma(double kg) {
        pesa(kg);
        const int antes = core->caixasIniciadas();
        core->executa(Acao::Confirmar);
        if (core->caixasIniciadas() == antes)
            return false;
        return test::espera([&] { return !core->caixaEmImpressao(); }) && core->validou;
    }
    int caixas() {
        return conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
                     {{QStringLiteral("o"), kOrdem}})
            .scalar()
            .toInt();
    }

    QString operador;
    Ouvinte ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
QELTA_BOTH_BACKENDS(ConfirmacaoCore);

// Each refusal: its message, no box, and the product left for correction.
TEST_P(ConfirmacaoCore, Refusals) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara; // after the product was typed
        double peso;
        const char* mensagem;
    };
    const QString limite =
        u8("É necessário parametrizar \"Dias Limite de Produção\" no cadastro de parâmetro de "
           "produção, aba Pesagem Desossa");
    const Caso casos[] = {
        {"no day limit",
         [&] {
             run(QStringLiteral(
                 "UPDATE QELTA_PCP.PARAMETROS SET DIAS_LIMITE_PRODUCAO = NULL WHERE CODIGO_EMPRESA = 1"));
         },
         12,
         "É necessário parametrizar \"Dias Limite de Produção\" no cadastro de parâmetro de produção, aba "
         "Pesagem "
         "Desossa"},
        {"day limit 0",
         [&] {
             run(QStringLiteral(
                 "UPDATE QELTA_PCP.PARAMETROS SET DIAS_LIMITE_PRODUCAO = 0 WHERE CODIGO_EMPRESA = 1"));
         },
         12,
         "É necessário parametrizar \"Dias Limite de Produção\" no cadastro de parâmetro de produção, aba "
         "Pesagem "
         "Desossa"},
        {"print date beyond the limit", [&] { core->p_data = core->p_data.addDays(4); }, 12,
         "Data de Impressão não permitida! \r\nSão válidas apenas datas entre "},
        {"negative net weight", [&] { core->engine().setTara(0.5); }, 0.2,
         "Peso Líquido inválido!\rVerifique o peso para não ser negativo"},
        {"pre-weighing without pre-label", [&] { core->caixa.vUtilizaPrePesagem = true; }, 12,
         "É Necessário ler a Pré-Etiqueta!"},
        {"internal labels not read", [&] { core->caixa.vProdutoExigeLeituraEtiqueta = true; }, 12,
         "É necessário informar as etiquetas Internas <F3> "},
        {"item concluded",
         [&] {
             run(QStringLiteral(
                     "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_ITEM_TABELA_PCP = :o"),
                 {{QStringLiteral("o"), kOrdem}});
         },
         12, "Item já concluído!"},
        // Refused by the label job's own checks: reported through the job, no box.
        {"item paused",
         [&] {
             run(QStringLiteral(
                     "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'P' WHERE ID_ITEM_TABELA_PCP = :o"),
                 {{QStringLiteral("o"), kOrdem}});
         },
         12, "Item em Pausa!"},
        // No box number: refused before the job starts (last: the sequence stays missing).
        {"no box-number sequence",
         [&] {
             run(conn().backend() == db::Backend::Sqlite
                     ? QStringLiteral(
                           "DELETE FROM QELTA.DB_SEQUENCE WHERE NAME = 'QELTA_PCP.SQ_NUMERO_CAIXA'")
                     : QStringLiteral("DROP SEQUENCE QELTA_PCP.SQ_NUMERO_CAIXA"));
         },
         12, "Sequence QELTA_PCP.SQ_NUMERO_CAIXA não existe!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETROS SET DIAS_LIMITE_PRODUCAO = 3 WHERE CODIGO_EMPRESA = 1"));
        run(QStringLiteral(
                "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'A' WHERE ID_ITEM_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        ASSERT_TRUE(abre()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        c.prepara();
        EXPECT_FALSE(confirma(c.peso));
        EXPECT_FALSE(core->validou);
        ASSERT_FALSE(ouvinte.mensagens.isEmpty());
        EXPECT_TRUE(ouvinte.mensagens.contains(u8(c.mensagem)) ||
                    ouvinte.mensagens.last().startsWith(u8(c.mensagem)))
            << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(core->caixa.produto, QStringLiteral("1001"));
        EXPECT_EQ(caixas(), 0);
    }
    Q_UNUSED(limite);
}

// Print dates on both ends of the window make boxes; a variable standard weight on both bounds
// prints the product's net weight and keeps the scale's; outside it is refused.
TEST_P(ConfirmacaoCore, AcceptedEdges) {
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET DIAS_LIMITE_PRODUCAO = 3 WHERE CODIGO_EMPRESA = 1"));
    ASSERT_TRUE(abre());
    const QDate hoje = core->p_data;
    for (const int dias : {-3, 3}) {
        core->p_data = hoje.addDays(dias);
        core->caixa.fixarData = true; // the date typed is kept
        EXPECT_TRUE(confirma(12)) << dias << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(caixas(), 2);

    run(QStringLiteral(
        "UPDATE QELTA_VEN.PRODUTO SET PERMITE_PESO_PADRAO = 1, TIPO_PESO_PADRAO = 'V', "
        "PESO_LIQUIDO = 10, VARIACAO_PESO_PADRAO_MINIMO = 0.5, VARIACAO_PESO_PADRAO_MAXIMO = 0.3 "
        "WHERE SEQUENCIAL_PRODUTO = 1"));
    ASSERT_TRUE(abre());
    ASSERT_TRUE(core->visao().pesoPadraoVariavel);
    // The window is on the net weight: the scale shows it with the tare.
    const double tara = core->caixa.p_tara;
    for (const double peso : {9.5, 10.3})
        EXPECT_TRUE(confirma(peso + tara)) << peso << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(confirma(10.301 + tara));
    EXPECT_EQ(ouvinte.mensagens.last(), u8("Peso Líquido Inválido\rDeve estar entre 9.500 Kg e 10.300 Kg !"));
    const db::ResultSet r = conn().execute(
        QStringLiteral(
            "SELECT PESO, PESO_PADRAO_REAL FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o AND "
            "PESO_PADRAO_REAL IS NOT NULL ORDER BY ID_LOTE_ENTRADA"),
        {{QStringLiteral("o"), kOrdem}});
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_DOUBLE_EQ(db::normalized(r.rows[0][0]).toDouble(), 10);
    EXPECT_NEAR(db::normalized(r.rows[0][1]).toDouble(), 9.5, 0.0005);
    EXPECT_DOUBLE_EQ(db::normalized(r.rows[1][0]).toDouble(), 10);
}

// A product refused at its entry is never boxed, neither with the weight on the scale nor with
// the previous product's tare: the confirmation stays off until a product is accepted, and then
// only a weight read for it confirms.
TEST_P(ConfirmacaoCore, RefusedEntryLeavesNoBox) {
    struct Caso {
        const char* nome;
        const char* prepara;
        const char* desfaz;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"no bar code", "DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE SEQUENCIAL_PRODUTO = 1",
         "INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, PADRAO) "
         "VALUES (1, '7891234000019', 1, 13)",
         "É necessário configurar o código EAN no Cadastro de Produto!"},
        {"blocked material",
         "INSERT INTO QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL (ID_HISTORICO_BLOQUEIO_MATERIAL, CODIGO_MATERIAL, "
         "TIPO) SELECT 900, CODIGO_MATERIAL, 'B' FROM QELTA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = 1",
         "DELETE FROM QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL WHERE ID_HISTORICO_BLOQUEIO_MATERIAL = 900",
         "O Produto informado está bloqueado. Verifique!"},
        {"lot without a description",
         "UPDATE QELTA_PCP.PARAMETRO_LOTE SET DESCRICAO = ' ' WHERE ID_PARAMETRO_LOTE = 9800",
         "UPDATE QELTA_PCP.PARAMETRO_LOTE SET DESCRICAO = 'LOTE DE TESTE' WHERE ID_PARAMETRO_LOTE = 9800",
         "Parametro Lote Inválido!\rVerifique se a Descrição esta informada no Lote: 98"},
    };
    ASSERT_TRUE(abre());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int feitas = core->caixasIniciadas();
        digita(QStringLiteral("1003")); // another product, with its own tare
        run(QString::fromUtf8(c.prepara));
        ouvinte.mensagens.clear();
        digita(QStringLiteral("1001"));
        EXPECT_TRUE(ouvinte.mensagens.contains(u8(c.mensagem)))
            << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(core->visao().confirmar);
        pesa(12);
        EXPECT_FALSE(core->visao().confirmar);
        EXPECT_FALSE(core->visao().luzPronta);
        core->executa(Acao::Confirmar);
        EXPECT_EQ(core->caixasIniciadas(), feitas);

        // Accepted once set right; a weight read after the entry makes the box.
        run(QString::fromUtf8(c.desfaz));
        digita(QStringLiteral("1001"));
        EXPECT_FALSE(core->visao().confirmar);
        EXPECT_TRUE(confirma(12)) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(caixas(), 3);
}

// A line change locks the station and forgets the product: production started again boxes
// nothing until a product is entered, and the confirmation waits for a weight read for it.
TEST_P(ConfirmacaoCore, LockedStationForgetsTheProduct) {
    ASSERT_TRUE(abre());
    ASSERT_TRUE(confirma(12));
    core->trocaLinha(indiceLinha(QString::fromUtf8("MIÚDOS")));
    core->trocaLinha(indiceLinha(QStringLiteral("DESOSSA BOVINOS")));
    EXPECT_TRUE(core->caixa.produto.isEmpty());
    EXPECT_TRUE(core->caixa.descricao.isEmpty());
    EXPECT_EQ(core->caixa.p_quantidade, 0);
    core->executa(Acao::Producao);
    EXPECT_TRUE(core->visao().campoProduto);
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_FALSE(confirma(12));
    EXPECT_EQ(caixas(), 1);

    // The same product again counts as new: its lot is read again.
    core->caixa.numeroLote = QStringLiteral("0");
    digita(QStringLiteral("1001"));
    EXPECT_EQ(core->caixa.numeroLote, QStringLiteral("98"));
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_TRUE(confirma(12));
    EXPECT_EQ(caixas(), 2);
}

// Slaughter lots per box: the lots typed in the grid give the box its pieces, recorded with the
// box and its lots, and the label is printed.
TEST_P(ConfirmacaoCore, LotsPerBoxFromWeightToLabel) {
    run(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET LOTE_ABATE_ETIQUETA = 1 WHERE ID_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    run(QStringLiteral("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, CODIGO_EMPRESA) "
                       "VALUES (:o, :o, 1)"),
        {{QStringLiteral("o"), kOrdem}});
    for (const int lote : {1, 2}) // the demo's slaughter lots, sequences 1 and 2
        run(QStringLiteral("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, "
                           "ID_ORDEM_PRODUCAO, ID_LOTE_ABATE) VALUES (:id, :o, :l)"),
            {{QStringLiteral("id"), kOrdem + lote}, {QStringLiteral("o"), kOrdem}, {QStringLiteral("l"), lote}});
    ASSERT_TRUE(abre());
    ASSERT_TRUE(core->visao().painelLoteVisivel);
    core->executa(Acao::LotePecas); // into the grid
    core->editaLote(0, 0, QStringLiteral("1"));
    core->editaLote(0, 1, QStringLiteral("3"));
    core->teclaGradeLote(Qt::Key_Return, Qt::NoModifier);
    core->editaLote(1, 0, QStringLiteral("2"));
    core->editaLote(1, 1, QStringLiteral("4"));
    core->confirmaLotes();
    EXPECT_EQ(core->caixa.p_quantidade, 7);
    ASSERT_TRUE(confirma(12)) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();

    const db::ResultSet r = conn().execute(
        QStringLiteral("SELECT L.NUMERO_CAIXA, L.QUANTIDADE, A.ID_LOTE_ABATE, A.QUANTIDADE_PECA "
                       "FROM QELTA_PCP.LOTE_ENTRADA L JOIN QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE A "
                       "ON A.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA WHERE L.ID_TABELA_PCP = :o "
                       "ORDER BY A.ID_LOTE_ABATE"),
        {{QStringLiteral("o"), kOrdem}});
    ASSERT_EQ(r.rows.size(), 2);
    const double pecas[] = {3, 4};
    for (int i = 0; i < 2; ++i) {
        const Registro lote(r, i);
        EXPECT_EQ(lote.numero(QStringLiteral("QUANTIDADE")), 7);
        EXPECT_EQ(lote.numero(QStringLiteral("ID_LOTE_ABATE")), i + 1);
        EXPECT_EQ(lote.numero(QStringLiteral("QUANTIDADE_PECA")), pecas[i]);
    }
    QFile etiqueta(tmp.filePath(QStringLiteral("etiqueta.prn")));
    ASSERT_TRUE(etiqueta.open(QIODevice::ReadOnly));
    EXPECT_EQ(etiqueta.readAll(), test::rotulosOrdem(conn(), kOrdem));
}

// "Pesagem Automática" is the operator's: unticked, a stable weight waits for the confirm
// button, through product changes too; ticked again, the next stable weight makes the box by
// itself. A line change starts from the line's own setting.
TEST_P(ConfirmacaoCore, AutomaticWeighingIsTheOperatorsChoice) {
    run(QStringLiteral(
        "UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 1 WHERE CODIGO_EMPRESA = 1"));
    ASSERT_TRUE(abre());
    ASSERT_TRUE(core->visao().pesagemAutomatica);
    core->marcaPesagemAutomatica(false);
    digita(QStringLiteral("1003"));
    digita(QStringLiteral("1001"));
    EXPECT_FALSE(core->visao().pesagemAutomatica);
    pesa(12);
    EXPECT_TRUE(core->visao().confirmar);
    EXPECT_EQ(core->caixasIniciadas(), 0);
    EXPECT_TRUE(confirma(12));

    core->marcaPesagemAutomatica(true);
    pesa(13);
    EXPECT_EQ(core->caixasIniciadas(), 2);
    ASSERT_TRUE(test::espera([&] { return !core->caixaEmImpressao(); }));
    EXPECT_TRUE(core->validou);
    EXPECT_EQ(caixas(), 2);

    core->marcaPesagemAutomatica(false);
    core->trocaLinha(indiceLinha(QStringLiteral("DESOSSA BOVINOS")));
    EXPECT_TRUE(core->visao().pesagemAutomatica);
}

// A portioned label carries the box's weight and pieces: with automatic weighing its box is
// made as soon as the label is read, otherwise at the confirm button. Multiple labels are
// enabled for the standard-weight product.
TEST_P(ConfirmacaoCore, PortionedLabelConfirmsAtOnce) {
    run(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET PERMITE_PESO_PADRAO = 1, TIPO_PESO_PADRAO = 'A' "
                       "WHERE SEQUENCIAL_PRODUTO = 1"));
    // Product 1001, gross 20.5 kg, net 19.8 kg, 4 pieces, made today.
    const QString etiqueta =
        QStringLiteral("F00001001020500019800004") + test::diaDeProducao(conn()).toString(QStringLiteral("ddMMyyyy"));
    for (const bool automatica : {true, false}) {
        SCOPED_TRACE(automatica ? "automatic" : "F5");
        run(QStringLiteral(
                "UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = :a WHERE CODIGO_EMPRESA = 1"),
            {{QStringLiteral("a"), automatica ? 1 : 0}});
        const int antes = caixas();
        ASSERT_TRUE(abre(etiqueta));
        EXPECT_TRUE(core->visao().pesoPadrao);
        EXPECT_TRUE(core->visao().multiplasEtiquetasHabilitado);
        EXPECT_EQ(core->visao().pesagemAutomatica, automatica);
        if (!automatica) {
            EXPECT_EQ(core->caixasIniciadas(), 0);
            core->executa(Acao::Confirmar);
        }
        EXPECT_EQ(core->caixasIniciadas(), 1);
        ASSERT_TRUE(test::espera([&] { return !core->caixaEmImpressao(); }));
        EXPECT_TRUE(core->validou) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(caixas(), antes + 1);
        const Registro caixa(
            conn().execute(QStringLiteral("SELECT PESO, QUANTIDADE FROM QELTA_PCP.LOTE_ENTRADA WHERE "
                                          "ID_TABELA_PCP = :o ORDER BY ID_LOTE_ENTRADA DESC"),
                           {{QStringLiteral("o"), kOrdem}}),
            0);
        EXPECT_NEAR(caixa.numero(QStringLiteral("PESO")), 19.8, 0.0005);
        EXPECT_EQ(caixa.numero(QStringLiteral("QUANTIDADE")), 4);
    }
}

} // namespace
