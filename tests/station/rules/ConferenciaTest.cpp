// The internal-label conference: each refusal with its message and the list unchanged, reader
// packets and QR keys, and a box confirmed with its internal labels, which it packs in its own
// transaction (a label packed elsewhere meanwhile refuses the box and leaves the others free).

#include "EntraLinha.h"
#include "EntradaFixture.h"
#include "StationFixture.h"
#include "StationPlant.h"
#include "labels/PrinterPort.h"
#include "station/rules/ConferenciaEtiquetas.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

using namespace qelta;
using namespace qelta::station;

namespace {

constexpr double kOrdem = 9800;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}
// The code of internal label `seq` of an order item and product.
QString codigo(int seq, int item = 9800, int produto = 1001) {
    return QStringLiteral("%1%2%3")
        .arg(item, 10, 10, QLatin1Char('0'))
        .arg(produto, 8, 10, QLatin1Char('0'))
        .arg(seq, 4, 10, QLatin1Char('0'));
}

class Conferencia : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        run(QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                           "PESO, PRODUCAO) VALUES (977001, 'C77', 1, 10, 1)"));
        for (int seq = 1; seq <= 5; ++seq)
            run(QStringLiteral("INSERT INTO QELTA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA, "
                               "ID_ITEM_TABELA_PCP, ID_LOTE_ENTRADA) VALUES (:id, :c, 9800, :caixa)"),
                {{QStringLiteral("id"), 97700 + seq},
                 {QStringLiteral("c"), codigo(seq)},
                 {QStringLiteral("caixa"), seq == 3 ? QVariant(977001) : QVariant(seq == 4 ? 0 : QVariant())}});
        // A label of another product of the same item.
        run(QStringLiteral("INSERT INTO QELTA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, CODIGO_BARRA, "
                           "ID_ITEM_TABELA_PCP) VALUES (97710, :c, 9800)"),
            {{QStringLiteral("c"), codigo(1, 9800, 1002)}});
    }
    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    QVariant caixaDa(int seq) {
        return db::normalized(conn()
                                  .execute(QStringLiteral("SELECT ID_LOTE_ENTRADA FROM QELTA_PCP.ETIQUETA_INTERNA "
                                                          "WHERE CODIGO_BARRA = :c"),
                                           {{QStringLiteral("c"), codigo(seq)}})
                                  .scalar());
    }
};
QELTA_BOTH_BACKENDS(Conferencia);

TEST_P(Conferencia, EachRefusalKeepsTheList) {
    QStringList recusas;
    ConferenciaEtiquetas c(conn(), kOrdem, {}, [&](const QString& m) { recusas << m; });
    EXPECT_FALSE(c.confere(QString())); // nothing read, nothing said
    EXPECT_TRUE(recusas.isEmpty());
    ASSERT_TRUE(c.confere(codigo(1).toLower()));
    EXPECT_EQ(c.contador(), QStringLiteral("001"));
    struct Caso {
        QString codigo;
        QString mensagem;
    };
    const Caso casos[] = {
        {QStringLiteral("123"), u8("Código de Barras Inválido, deverá possuir 22 posições!")},
        {codigo(1) + QStringLiteral("0"), u8("Código de Barras Inválido, deverá possuir 22 posições!")},
        {codigo(1), u8("Etiqueta já Lida!")},
        {codigo(1, 9800, 1002), u8("Etiqueta pertence ao produto (1002), diferente do produto da produção!")},
        {codigo(2, 9801), u8("Etiqueta Lida não pertence a ordem de Produção Selecionada !")},
        {codigo(99), u8("Etiqueta Interna não encontrada!")},
        {codigo(3), u8("Etiqueta interna já foi lida já na montagem da caixa ( C77)!")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.codigo.toStdString());
        recusas.clear();
        EXPECT_FALSE(c.confere(caso.codigo));
        EXPECT_EQ(recusas, QStringList{caso.mensagem});
        ASSERT_EQ(c.lidas().size(), 1);
    }
    // A label whose box is 0 is free; the list keeps code, product and id.
    ASSERT_TRUE(c.confere(codigo(4)));
    ASSERT_TRUE(c.confere(codigo(2)));
    EXPECT_EQ(c.contador(), QStringLiteral("003"));
    EXPECT_EQ(c.lidas()[2].CODIGO_BARRA, codigo(2));
    EXPECT_EQ(c.lidas()[2].CODIGO_PRODUTO, QStringLiteral("1001"));
    EXPECT_EQ(c.lidas()[2].ID, 97702);
    // The first label of another product is refused only against a list of another product.
    ConferenciaEtiquetas vazia(conn(), kOrdem, {}, [&](const QString&) {});
    EXPECT_TRUE(vazia.confere(codigo(1, 9800, 1002)));
}

TEST_P(Conferencia, ReaderPacketsAndQrKeys) {
    const QString c = QStringLiteral("0000009800000010010001");
    struct Caso {
        QString pacote, codigo;
    };
    const Caso casos[] = {
        {c, c},
        {QStringLiteral("]Q1=") + c + QStringLiteral("ZZ"), c},
        {QString(c).insert(5, QChar(0)), c},
        {QStringLiteral("AB=CD=") + c.left(4), QStringLiteral("CD=") + c.left(4)},
        {QStringLiteral("ABC="), QStringLiteral("ABC=")}, // nothing after "=": the whole packet
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(ConferenciaEtiquetas::codigoDoPacote(caso.pacote), caso.codigo) << caso.pacote.toStdString();


    // QR: "=" starts the buffer and clears the field, digits fill it, a full buffer takes only
    // Enter and shows itself; the code is then checked as any other.
    ConferenciaEtiquetas q(conn(), kOrdem, {}, [](const QString&) {});
    QString campo = QStringLiteral("lixo");
    EXPECT_TRUE(q.teclaQr(QLatin1Char('='), false, campo));
    EXPECT_TRUE(campo.isEmpty());
    EXPECT_TRUE(q.lendoQr());
    for (const QChar d : c)
        EXPECT_FALSE(q.teclaQr(d, false, campo));
    EXPECT_TRUE(q.teclaQr(QLatin1Char('7'), false, campo));
    EXPECT_EQ(campo, c);
    EXPECT_FALSE(q.teclaQr(QChar(), true, campo)); // Enter goes through
    EXPECT_TRUE(q.confere(campo));
    EXPECT_FALSE(q.lendoQr());
    EXPECT_TRUE(q.teclaQr(QLatin1Char('='), false, campo));
    EXPECT_TRUE(q.teclaQr(QLatin1Char('&'), false, campo));
    EXPECT_FALSE(q.lendoQr());
}

// The station with a product that needs its internal labels read: the box packs them in its own
// transaction.
class ConferenciaCaixa : public Conferencia {
protected:
    void SetUp() override {
        Conferencia::SetUp();
        if (IsSkipped())
            return;
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0 WHERE CODIGO_EMPRESA = 1"));
        run(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
        run(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET EXIGE_ETIQUETA_INTERNA = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
        criaTerminal({QStringLiteral("/dev/nao-existe")});
        const QString operador = criaOperador();
        test::operadorDoLote(conn(), kOrdem, operador);
        login = test::entraNaLinha(conn(), operador, kTerminal, kSenha);
        ASSERT_TRUE(login);
        labels::setPrintToFileFolder(tmp.path());
        login->portaImpressora = tmp.filePath(QStringLiteral("etiqueta.prn"));
        core = std::make_unique<EstacaoCore>(conn(), *login, ouvinte);
        ASSERT_TRUE(core->inicia());
        core->executa(Acao::Producao);
        core->caixa.produto = QStringLiteral("1001");
        core->entraProduto();
        ASSERT_EQ(core->vIdTabelaPcP, kOrdem);
        // The conference reads the labels `ler` through the rules of the dialog.
        ouvinte.conferencia = [this](double item, const QString&, QVector<TEtiquetaInterna>& lidas) {
            ConferenciaEtiquetas c(conn(), item, lidas, [this](const QString& m) { ouvinte.grandes << m; });
            for (int seq : ler)
                c.confere(codigo(seq));
            lidas = c.lidas();
            return true;
        };
    }
    void TearDown() override {
        core.reset();
        login.reset();
        Conferencia::TearDown();
    }
    // The labels read, then a stable weight and the confirm button; true when the box was made.
    bool confirma() {
        core->executa(Acao::LotePecas);
        core->engine().recebePacote(QStringLiteral("[U000000]"));
        core->engine().recebePacote(QStringLiteral("[S012000]"));
        const int antes = core->caixasIniciadas();
        core->executa(Acao::Confirmar);
        if (core->caixasIniciadas() == antes)
            return false;
        return test::espera([&] { return !core->caixaEmImpressao(); }) && core->validou;
    }
    QVector<int> ler;
    test::OuvinteEntrada ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
QELTA_BOTH_BACKENDS(ConferenciaCaixa);

TEST_P(ConferenciaCaixa, TheBoxPacksItsLabelsInItsOwnTransaction) {
    ler = {1, 2, 4};
    // Label 2 goes into another box between its reading and the confirmation.
    ouvinte.conferencia = [this, ler0 = ouvinte.conferencia](double item, const QString& c,
                                                              QVector<TEtiquetaInterna>& lidas) {
        const bool r = ler0(item, c, lidas);
        run(QStringLiteral("UPDATE QELTA_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = 977001 WHERE CODIGO_BARRA = :c"),
            {{QStringLiteral("c"), codigo(2)}});
        return r;
    };
    EXPECT_FALSE(confirma());
    EXPECT_TRUE(ouvinte.tudo().join(QLatin1Char('|')).contains(u8("Etiqueta interna já utilizada em outra caixa!")))
        << ouvinte.tudo().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(caixaDa(1).isNull()); // still free: the box's writes went back together
    EXPECT_EQ(caixaDa(4).toInt(), 0);
    const auto caixasDaOrdem = [&] {
        return conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
                     {{QStringLiteral("o"), kOrdem}})
            .scalar()
            .toInt();
    };
    EXPECT_EQ(caixasDaOrdem(), 0);

    // Label 2 free again: the box is made and holds the three.
    run(QStringLiteral("UPDATE QELTA_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = NULL WHERE CODIGO_BARRA = :c"),
        {{QStringLiteral("c"), codigo(2)}});
    ouvinte.conferencia = [this](double item, const QString&, QVector<TEtiquetaInterna>& lidas) {
        ConferenciaEtiquetas c(conn(), item, lidas, [this](const QString& m) { ouvinte.grandes << m; });
        for (int seq : ler)
            c.confere(codigo(seq));
        lidas = c.lidas();
        return true;
    };
    ouvinte.limpa();
    ASSERT_TRUE(confirma()) << ouvinte.tudo().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(caixasDaOrdem(), 1);
    const Registro caixa(conn().execute(QStringLiteral("SELECT ID_LOTE_ENTRADA, QUANTIDADE FROM QELTA_PCP.LOTE_ENTRADA "
                                                       "WHERE ID_TABELA_PCP = :o"),
                                        {{QStringLiteral("o"), kOrdem}}),
                         0);
    EXPECT_EQ(caixa.numero(QStringLiteral("QUANTIDADE")), 3);
    for (int seq : {1, 2, 4})
        EXPECT_EQ(caixaDa(seq).toDouble(), caixa.numero(QStringLiteral("ID_LOTE_ENTRADA"))) << seq;
}

} // namespace
