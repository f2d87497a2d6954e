// Pallets on the station core: a full pallet is closed, labelled and followed by the next one
// before the next box; figures in boxes and kilograms; F4 and F6; pallets per terminal; the
// pallet layout checks.

#include "StationFixture.h"
#include "StationPlant.h"
#include "labels/GeraEtiqueta.h"
#include "labels/PrinterPort.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QFile>

using namespace qelta;
using namespace qelta::station;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Answers the station's questions with `resposta` and keeps them.
struct Ouvinte : test::OuvinteMensagens {
    // The questions are kept in order so that a test can check both their text and that none was
    // asked.
    QStringList perguntas;
    bool resposta = true;
    bool pergunta(const QString& t) override {
        perguntas << t;
        return resposta;
    }
};

// Runs complete stations without screen, scale or printer. abre() logs in and builds a core,
// confirma() feeds it weights as scale packets, and labels go to a file that impresso() reads
// back. The database rows are then compared with what the core shows.
class Pallets : public test::StationTest {
protected:
    // Used for the order and for its item alike, so queries by item and by order both bind this
    // value.
    static constexpr double kOrdem = 9850;
    static constexpr double kLayoutPallet = 9851;

    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        // The second flag reappears on each new pallet as DESMONTAR_AUTOMATICO, which the first
        // test checks.
        run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0, "
                           "DESMONTAR_PALLET_LER_ETQ_EXP = 1 "
                           "WHERE CODIGO_EMPRESA = 1"));
        // Warehouse 77 is set on the line so that a new pallet can be seen to take its warehouse
        // from there.
        run(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_ALMOXARIFADO_PRODUCAO = 77 WHERE "
                           "ID_LINHA_PRODUCAO = 1"));
        layoutPallet(kLayoutPallet, 1);
        itemPallet(QStringLiteral("C"), 2, 0);
        // The scale port does not exist. The tests hand packets straight to the engine, so no
        // device has to answer.
        criaTerminal({QStringLiteral("/dev/nao-existe")});
        operador = criaOperador();
        test::operadorDoLote(conn(), kOrdem, operador);
        // The printer port is a plain file inside the folder named for printing to files, which
        // lets a label be compared byte for byte.
        porta = tmp.filePath(QStringLiteral("etiqueta.prn"));
        labels::setPrintToFileFolder(tmp.path());
    }
    void TearDown() override {
        // The cores go before the logins they were built on, and both before the base class takes
        // the plant down.
        cores.clear();
        logins.clear();
        test::StationTest::TearDown();
    }
    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    // The pallet label: two records, "^XA^FDPALLET <id>" and "CX <boxes on it>^FS^XZ".
    void layoutPallet(double id, int ativo) {
        // The stored SELECT carries its own :ID_PALLET and :CODIGO_EMPRESA as text, to be filled
        // in when a label is printed. Only :id and :ativo are bound here.
        run(QStringLiteral(
                "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, "
                "NOVO_LAYOUT) VALUES (:id, 'PALLET TESTE', 1, :ativo, 'SELECT P.ID_PALLET, (SELECT COUNT(*) "
                "FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_PALLET = P.ID_PALLET) AS CAIXAS FROM "
                "QELTA_PCP.PALLET P WHERE P.ID_PALLET = :ID_PALLET AND :CODIGO_EMPRESA = 1', 0)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("ativo"), ativo}});
        // An "@" in front marks a column of the layout's SELECT, the rest is fixed text. It is
        // dropped before storing, where the kind becomes type V or T.
        const QStringList registros[] = {
            {QStringLiteral("^XA^FDPALLET "), QStringLiteral("@ID_PALLET")},
            {QStringLiteral("CX "), QStringLiteral("@CAIXAS"), QStringLiteral("^FS^XZ")}};
        // The IDs are derived from the layout's: for 9851 the records are 98510 and 98511, and the
        // fields 985100, 985101 and 985110 to 985112. Layouts 9851 and 9852 can therefore stand
        // side by side without a clash.
        for (int r = 0; r < 2; ++r) {
            run(QStringLiteral(
                    "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, "
                    "ORDEM, FIXO) VALUES (:id, :layout, :ordem, 0)"),
                {{QStringLiteral("id"), id * 10 + r},
                 {QStringLiteral("layout"), id},
                 {QStringLiteral("ordem"), r + 1}});
            for (int i = 0; i < registros[r].size(); ++i) {
                const QString& c = registros[r][i];
                const bool coluna = c.startsWith(QLatin1Char('@'));
                run(QStringLiteral(
                        "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, "
                        "ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, CONTEUDO, ELIMINA_ESPACO_VAZIO) VALUES "
                        "(:id, :r, :o, :t, :c, 1)"),
                    {{QStringLiteral("id"), id * 100 + r * 10 + i},
                     {QStringLiteral("r"), id * 10 + r},
                     {QStringLiteral("o"), i + 1},
                     {QStringLiteral("t"), coluna ? QStringLiteral("V") : QStringLiteral("T")},
                     {QStringLiteral("c"), coluna ? c.mid(1) : c}});
            }
        }
    }
    void itemPallet(const QString& unidade, double capacidade, int distinto,
                    const QVariant& layout = kLayoutPallet) {
        // The unit is "C" for boxes or "K" for kilograms, and the capacity is counted in it. A
        // null layout leaves the item without one of its own, so that the company's applies. The
        // tests call this before abre().
        run(QStringLiteral(
                "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET IMPRIME_ETIQUETA_PALLET = 1, "
                "UNIDADE_PRODUZIDA_PALLET = :u, QUANTIDADE_PRODUZIDA_PALLET = :q, PALLET_DISTINTO = :d, "
                "ID_LAYOUT_ETIQUETA_PALLET = :l WHERE ID_ITEM_TABELA_PCP = :o"),
            {{QStringLiteral("u"), unidade},
             {QStringLiteral("q"), capacidade},
             {QStringLiteral("d"), distinto},
             {QStringLiteral("l"), layout},
             {QStringLiteral("o"), kOrdem}});
    }
    // A station core logged in on the boning line with product 1001 typed, on terminal `terminal`.
    // `sessao`: the station's own database session (another terminal), else the test's.
    EstacaoCore* abre(Ouvinte& ouvinte, const QString& terminal = QString::fromLatin1(kTerminal),
                      db::Connection* sessao = nullptr) {
        db::Connection& c = sessao ? *sessao : conn();
        // The login uses the configured terminal even when another name is asked for. The name is
        // replaced further down, after the start and before production begins.
        auto login = std::make_unique<LoginEstacao>(c, operador, QString::fromLatin1(kTerminal));
        login->mostra();
        // The line is chosen by its description because its position in the list is not fixed.
        for (int i = 0; i < login->linhas().size(); ++i)
            if (login->linhas()[i].texto(QStringLiteral("DESCRICAO")) == QLatin1String("DESOSSA BOVINOS"))
                login->selecionaLinha(i);
        // A failed login or start gives a null pointer, which the callers assert on before they
        // use the core.
        if (login->ok(QString::fromLatin1(kSenha)) != LoginEstacao::Resultado::Ok)
            return nullptr;
        login->portaImpressora = porta;
        auto core = std::make_unique<EstacaoCore>(c, *login, ouvinte);
        if (!core->inicia())
            return nullptr;
        core->nomeTerminal = terminal;
        // Entering production and then the product is what opens the pallet, so after a successful
        // call nId_Pallet is normally set already.
        core->executa(Acao::Producao);
        core->caixa.produto = QStringLiteral("1001");
        core->entraProduto();
        // Moving the pointers leaves the objects where they are, so the core's link to its login
        // holds. The pointer returned is valid until `cores` is cleared.
        logins.push_back(std::move(login));
        cores.push_back(std::move(core));
        return cores.back().get();
    }
    // A stable weight and the confirm button; true when the box was made.
    static bool confirma(EstacaoCore& core, double kg) {
        core.engine().recebePacote(QStringLiteral("[U000000]"));
        // The weight travels in grams as six digits with leading zeros: 12.5 kg becomes
        // "[S012500]". Rounding is needed because a product in floating point can land just below
        // the whole gram.
        core.engine().recebePacote(QStringLiteral("[S%1]").arg(qRound(kg * 1000), 6, 10, QLatin1Char('0')));
        // The count of started boxes tells a refusal at the button from a box under way. Without
        // it, a refused box would end the wait at once and `validou` could be read from an earlier
        // one.
        const int antes = core.caixasIniciadas();
        core.executa(Acao::Confirmar);
        if (core.caixasIniciadas() == antes)
            return false;
        // The box is finished in the background, so the end of its printing is awaited before the
        // result is read.
        return test::espera([&] { return !core.caixaEmImpressao(); }) && core.validou;
    }
    // Sorted by ID, that is by order of opening, which the terminal test relies on. Column 2 is
    // the terminal's name.
    db::ResultSet pallets() {
        return conn().execute(
            QStringLiteral("SELECT ID_PALLET, SITUACAO, NOME_TERMINAL FROM QELTA_PCP.PALLET "
                           "WHERE ID_ITEM_TABELA_PCP = :o ORDER BY ID_PALLET"),
            {{QStringLiteral("o"), kOrdem}});
    }
    // In these tests "I" is a pallet being filled, "C" a closed one and "E" an empty one set aside
    // by a reopening.
    QString situacao(double pallet) {
        return conn()
            .execute(QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.PALLET WHERE ID_PALLET = :p"),
                     {{QStringLiteral("p"), pallet}})
            .scalar()
            .toString();
    }
    // One entry per box in the order of their IDs, so {first, first, second} also says which box
    // went where.
    QVector<double> palletsDasCaixas() {
        QVector<double> out;
        for (const auto& r : conn()
                                 .execute(QStringLiteral("SELECT ID_PALLET FROM QELTA_PCP.LOTE_ENTRADA WHERE "
                                                         "ID_TABELA_PCP = :o ORDER BY ID_LOTE_ENTRADA"),
                                          {{QStringLiteral("o"), kOrdem}})
                                 .rows)
            out << db::normalized(r[0]).toDouble();
        return out;
    }
    // The tests compare the whole file with a single label, so it has to hold the last one printed
    // and nothing before it. An empty result means that nothing was printed.
    QByteArray impresso() {
        QFile f(porta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Each record ends in CR LF, so the label has two lines. The ID goes through an integer
    // because a double could be written with an exponent.
    static QByteArray rotuloPallet(double id, int caixas) {
        return "^XA^FDPALLET " + QByteArray::number(qint64(id)) + "\r\nCX " + QByteArray::number(caixas) +
               "^FS^XZ\r\n";
    }

    QString operador, porta;
    // Declared before the cores, so it is destroyed after them, the same order that TearDown
    // keeps.
    std::vector<std::unique_ptr<LoginEstacao>> logins;
    std::vector<std::unique_ptr<EstacaoCore>> cores;
};
QELTA_BOTH_BACKENDS(Pallets);

// A pallet whose balance reaches exactly 0 is closed and its label printed before the next box,
// which goes on a new pallet; in boxes and in kilograms (summed net weights).
TEST_P(Pallets, BalanceZeroClosesAndLabelsThePalletAndTheNextBoxGoesOnANewOne) {
    struct Caso {
        const char* unidade;
        double capacidade;
        double pesos[2];                 // net weights of the two boxes that fill the pallet
        const char* depoisDaPrimeira[2]; // Produzido, Saldo after the first box
    };
    // In boxes, 2 - 1 leaves 1. In kilograms, 25.5 - 20.25 leaves 5.250, and the second box brings
    // it to 0. These weights are exact in binary, so the balance is not blurred by rounding.
    const Caso casos[] = {
        {"C", 2, {12, 13}, {"1", "1"}},
        {"K", 25.5, {20.25, 5.25}, {"20.250", "5.250"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.unidade);
        // Both cases use the same order, so the boxes and pallets of the first must go before the
        // second counts its own. The boxes go first because they refer to the pallets.
        run(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        run(QStringLiteral("DELETE FROM QELTA_PCP.PALLET WHERE ID_ITEM_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        itemPallet(QLatin1String(c.unidade), c.capacidade, 0);
        Ouvinte ouvinte;
        EstacaoCore* core = abre(ouvinte);
        ASSERT_NE(core, nullptr);
        // A reference to the core's view, not a copy: the later checks on v see the figures after
        // each box.
        const Visao& v = core->visao();
        ASSERT_TRUE(v.painelPalletVisivel) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        const double primeiro = core->nId_Pallet;
        ASSERT_GT(primeiro, 0);
        EXPECT_EQ(v.palletId, QString::number(primeiro, 'f', 0));
        EXPECT_EQ(v.palletUnidade, QLatin1String(c.unidade) == QLatin1String("C") ? u8("Cx") : u8("Kg"));
        EXPECT_EQ(v.palletProduzido, QStringLiteral("0"));
        EXPECT_EQ(v.palletSaldo, v.palletProgramado);

        // The scale gives the gross weight. Adding the tare makes the net weight, which the pallet
        // sums, come out as the value in the table.
        const double tara = core->caixa.p_tara;
        ASSERT_TRUE(confirma(*core, c.pesos[0] + tara))
            << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(v.palletProduzido, QLatin1String(c.depoisDaPrimeira[0]));
        EXPECT_EQ(v.palletSaldo, QLatin1String(c.depoisDaPrimeira[1]));
        EXPECT_EQ(core->nId_Pallet, primeiro);

        // The box that fills it: the pallet is closed and its label is the last thing printed.
        ASSERT_TRUE(confirma(*core, c.pesos[1] + tara));
        EXPECT_EQ(situacao(primeiro), QStringLiteral("C"));
        // The box's own label is printed before the pallet closes. Finding the pallet label here,
        // with 2 boxes counted, shows that it came last and that the second box was already
        // stored.
        EXPECT_EQ(impresso(), rotuloPallet(primeiro, 2));
        const double segundo = core->nId_Pallet;
        EXPECT_GT(segundo, primeiro);
        EXPECT_EQ(situacao(segundo), QStringLiteral("I"));
        EXPECT_EQ(v.palletProduzido, QStringLiteral("0"));

        ASSERT_TRUE(confirma(*core, c.pesos[0] + tara));
        EXPECT_EQ(palletsDasCaixas(), (QVector<double>{primeiro, primeiro, segundo}));
        // The last print is again a box label. Its number is the first word of the text the view
        // shows for the last box.
        EXPECT_EQ(impresso(), test::rotuloCaixa(core->visao().ultimaCaixa.section(QLatin1Char(' '), 0, 0),
                                                QString::fromLatin1(kTerminal)));
    }
    // What a new pallet holds.
    const db::ResultSet r = conn().execute(
        QStringLiteral(
            "SELECT SEQUENCIAL_PRODUTO, USUARIO_ABERTURA, CODIGO_ALMOXARIFADO, DESMONTAR_AUTOMATICO, "
            "TIPO, TARA_PALLET + TARA_RACK + TARA_STRECH + TARA_CANTONEIRA AS TARAS, ORIGEM, "
            "NOME_TERMINAL, CODIGO_CLIENTE, ID_CAMARA, ID_ORDEM_VENDA, ID_DESTINO_ABATE, DATA_ABERTURA "
            "FROM QELTA_PCP.PALLET WHERE ID_ITEM_TABELA_PCP = :o ORDER BY ID_PALLET"),
        {{QStringLiteral("o"), kOrdem}});
    ASSERT_FALSE(r.empty());
    const Registro p(r, 0);
    EXPECT_EQ(p.numero(QStringLiteral("SEQUENCIAL_PRODUTO")), 1);
    // The user recorded is the one of the database session, not the operator who logged in at the
    // station.
    EXPECT_EQ(p.texto(QStringLiteral("USUARIO_ABERTURA")),
              conn().execute(QStringLiteral("SELECT TRIM(qelta_user())")).scalar().toString());
    EXPECT_EQ(p.numero(QStringLiteral("CODIGO_ALMOXARIFADO")), 77);
    EXPECT_EQ(p.numero(QStringLiteral("DESMONTAR_AUTOMATICO")), 1);
    EXPECT_EQ(p.texto(QStringLiteral("TIPO")), QStringLiteral("N"));
    EXPECT_EQ(p.numero(QStringLiteral("TARAS")), 0);
    EXPECT_EQ(p.texto(QStringLiteral("ORIGEM")), QStringLiteral("P"));
    EXPECT_EQ(p.texto(QStringLiteral("NOME_TERMINAL")), QString::fromLatin1(kTerminal));
    // These columns must be null, not zero or blank. The value is normalized first so that both
    // backends are compared alike.
    for (const char* nula : {"CODIGO_CLIENTE", "ID_CAMARA", "ID_ORDEM_VENDA", "ID_DESTINO_ABATE"})
        EXPECT_TRUE(db::normalized(p.valor(QLatin1String(nula))).isNull()) << nula;
    EXPECT_TRUE(p.valor(QStringLiteral("DATA_ABERTURA")).toDateTime().isValid());
}

// F4: refused on a pallet without boxes; with boxes it asks, closes (allocating the pallet to the
// item's address), prints the label and opens the next pallet.
TEST_P(Pallets, F4ClosesOnlyAPalletWithBoxes) {
    run(QStringLiteral("INSERT INTO QELTA_MAT.CAMARA (ID_CAMARA, DESCRICAO) VALUES (31, 'CAMARA 31')"));
    run(QStringLiteral(
        "INSERT INTO QELTA_MAT.ENDERECO_ALMOXARIFADO (ID_ENDERECO_ALMOXARIFADO, CODIGO_ENDERECO, "
        "ID_CAMARA) VALUES (32, 'A-01', 31)"));
    // The item names only the address, 32. The chamber, 31, belongs to the address row and has to
    // be looked up from there when the pallet is closed.
    run(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ENDERECAR_AUTOMATICAMENTE = 1, "
                       "ID_ENDERECO_ALMOXARIFADO = 32 WHERE ID_ITEM_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    // With room for 40 boxes the pallet cannot fill up by itself, so a closing seen here is the
    // work of F4.
    itemPallet(QStringLiteral("C"), 40, 0);
    Ouvinte ouvinte;
    EstacaoCore* core = abre(ouvinte);
    ASSERT_NE(core, nullptr);
    const double primeiro = core->nId_Pallet;
    ouvinte.mensagens.clear();
    // True means that the key was taken, even though the action was refused. The refusal comes
    // before the question, so none is asked.
    EXPECT_TRUE(core->teclaPressionada(Qt::Key_F4, Qt::NoModifier));
    EXPECT_EQ(
        ouvinte.mensagens,
        QStringList{u8("Atenção! Não é possível encerrar um pallet que ainda não começou a ser produzido!")});
    EXPECT_TRUE(ouvinte.perguntas.isEmpty());
    EXPECT_EQ(situacao(primeiro), QStringLiteral("I"));

    ASSERT_TRUE(confirma(*core, 12 + core->caixa.p_tara));
    // Answering no has to leave the pallet open. Only the second request, answered with yes,
    // closes it.
    ouvinte.resposta = false;
    core->executa(Acao::EncerrarPallet);
    EXPECT_EQ(ouvinte.perguntas,
              QStringList{QStringLiteral("Deseja encerrar o Pallet: %1 e emitir a etiqueta do "
                                         "mesmo?")
                              .arg(primeiro)});
    EXPECT_EQ(situacao(primeiro), QStringLiteral("I"));
    ouvinte.resposta = true;
    core->executa(Acao::EncerrarPallet);
    EXPECT_EQ(situacao(primeiro), QStringLiteral("C"));
    EXPECT_EQ(impresso(), rotuloPallet(primeiro, 1));
    // Both values were absent from the open pallet's settings in the station and are written by
    // the closing.
    const db::ResultSet r = conn().execute(
        QStringLiteral("SELECT ID_CAMARA, ID_ENDERECO_ALMOXARIFADO FROM QELTA_PCP.PALLET WHERE "
                       "ID_PALLET = :p"),
        {{QStringLiteral("p"), primeiro}});
    EXPECT_EQ(db::normalized(r.rows[0][0]).toDouble(), 31);
    EXPECT_EQ(db::normalized(r.rows[0][1]).toDouble(), 32);
    EXPECT_GT(core->nId_Pallet, primeiro);
    EXPECT_EQ(situacao(core->nId_Pallet), QStringLiteral("I"));
}

// F6 is offered only while the open pallet is empty and a previous pallet exists; confirming it
// sets the empty pallet aside and fills the previous one again.
TEST_P(Pallets, F6ReopensThePreviousPalletOverAnEmptyOne) {
    itemPallet(QStringLiteral("C"), 40, 0);
    Ouvinte ouvinte;
    EstacaoCore* core = abre(ouvinte);
    ASSERT_NE(core, nullptr);
    const Visao& v = core->visao();
    // The first pallet: nothing before it.
    EXPECT_FALSE(v.reabrirPalletVisivel);
    // The action is called directly, past the hidden button, so the rule is shown to hold in the
    // core and not just on the screen.
    core->executa(Acao::ReabrirPallet);
    EXPECT_TRUE(ouvinte.perguntas.isEmpty());

    const double primeiro = core->nId_Pallet;
    ASSERT_TRUE(confirma(*core, 12 + core->caixa.p_tara));
    // The listener answers yes by default, so this closes the first pallet and opens an empty one,
    // the state in which F6 is offered.
    core->executa(Acao::EncerrarPallet);
    const double vazio = core->nId_Pallet;
    ASSERT_GT(vazio, primeiro);
    EXPECT_TRUE(v.reabrirPalletVisivel);
    EXPECT_EQ(v.legendaReabrirPallet, QStringLiteral("<F6> Reabrir %1").arg(primeiro));

    ouvinte.perguntas.clear();
    ouvinte.resposta = false;
    core->teclaPressionada(Qt::Key_F6, Qt::NoModifier);
    EXPECT_EQ(ouvinte.perguntas, QStringList{QStringLiteral("Deseja reabrir o Pallet: %1 ?").arg(primeiro)});
    EXPECT_EQ(situacao(vazio), QStringLiteral("I"));
    ouvinte.resposta = true;
    core->teclaPressionada(Qt::Key_F6, Qt::NoModifier);
    // The empty pallet is kept with its own situation, neither deleted nor counted as closed.
    EXPECT_EQ(situacao(vazio), QStringLiteral("E"));
    EXPECT_EQ(situacao(primeiro), QStringLiteral("I"));
    EXPECT_EQ(core->nId_Pallet, primeiro);
    EXPECT_EQ(v.palletId, QString::number(primeiro, 'f', 0));
    // The figures are those of the reopened pallet with its one box, not the zero of the pallet it
    // replaces.
    EXPECT_EQ(v.palletProduzido, QStringLiteral("1"));
    EXPECT_FALSE(v.reabrirPalletVisivel); // it holds a box

    // The next box goes on the reopened pallet; F6 over a pallet with boxes does nothing.
    ASSERT_TRUE(confirma(*core, 12 + core->caixa.p_tara));
    EXPECT_EQ(palletsDasCaixas(), (QVector<double>{primeiro, primeiro}));
    ouvinte.perguntas.clear();
    core->executa(Acao::ReabrirPallet);
    EXPECT_TRUE(ouvinte.perguntas.isEmpty());
    EXPECT_EQ(situacao(primeiro), QStringLiteral("I"));
}

// Two terminals on the same item: their own pallets with PALLET_DISTINTO = 1, one shared with 0.
TEST_P(Pallets, DistinctPalletsPerTerminal) {
    for (const int distinto : {1, 0}) {
        SCOPED_TRACE(distinto);
        run(QStringLiteral("DELETE FROM QELTA_PCP.PALLET WHERE ID_ITEM_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        itemPallet(QStringLiteral("C"), 40, distinto);
        Ouvinte a, b;
        // Both stations share the test's session and item. They differ in the terminal name, which
        // is what PALLET_DISTINTO looks at.
        EstacaoCore* ca = abre(a, QStringLiteral("TERMINAL-A"));
        EstacaoCore* cb = abre(b, QStringLiteral("TERMINAL-B"));
        ASSERT_TRUE(ca && cb);
        const db::ResultSet r = pallets();
        if (distinto) {
            ASSERT_EQ(r.rows.size(), 2);
            EXPECT_NE(ca->nId_Pallet, cb->nId_Pallet);
            EXPECT_EQ(r.rows[0][2].toString(), QStringLiteral("TERMINAL-A"));
            EXPECT_EQ(r.rows[1][2].toString(), QStringLiteral("TERMINAL-B"));
        } else {
            // With shared pallets the second station finds the one the first opened and joins it,
            // so no second row appears.
            ASSERT_EQ(r.rows.size(), 1);
            EXPECT_EQ(ca->nId_Pallet, cb->nId_Pallet);
        }
        // The cores are dropped while the listeners a and b of this round still exist.
        cores.clear();
        logins.clear();
    }
}

// Shared pallets on two terminals, each with its own session: terminal A fills and closes the
// pallet both hold; terminal B's next box goes on the pallet A opened, never on the closed one.
TEST_P(Pallets, ABoxGoesOnThePalletOpenNowNotOneAnotherTerminalClosed) {
    itemPallet(QStringLiteral("C"), 2, 0);
    // A second session on the same database, so that B sees A's work through the tables, as a
    // separate station would.
    auto sessaoB = labels::SessaoBanco::de(conn()).abre();
    Ouvinte a, b;
    // Both weigh as the plant's configured terminal; each station has its own session.
    EstacaoCore* ca = abre(a);
    EstacaoCore* cb = abre(b, QString::fromLatin1(kTerminal), sessaoB.get());
    ASSERT_TRUE(ca && cb);
    const double primeiro = ca->nId_Pallet;
    ASSERT_GT(primeiro, 0);
    ASSERT_EQ(cb->nId_Pallet, primeiro);
    const double tara = ca->caixa.p_tara;
    // With a capacity of 2, this box and the next fill the pallet. B is told nothing and still
    // shows the first pallet as its own.
    ASSERT_TRUE(confirma(*ca, 12 + tara)) << a.mensagens.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(confirma(*ca, 13 + tara));
    EXPECT_EQ(situacao(primeiro), QStringLiteral("C"));
    const double segundo = ca->nId_Pallet;
    ASSERT_GT(segundo, primeiro);

    ASSERT_TRUE(confirma(*cb, 14 + tara)) << b.mensagens.join(QLatin1Char('|')).toStdString();
    // B's box is the third and lands on A's new pallet. Had B trusted the number it held, the list
    // would end with the closed one.
    EXPECT_EQ(palletsDasCaixas(), (QVector<double>{primeiro, primeiro, segundo}));
    EXPECT_EQ(cb->nId_Pallet, segundo);
    EXPECT_EQ(cb->visao().palletId, QString::number(segundo, 'f', 0));
    EXPECT_EQ(cb->visao().palletProduzido, QStringLiteral("1"));
    // Two rows in total: B joined the second pallet and did not open a third.
    EXPECT_EQ(pallets().rows.size(), 2);
}

// The pallet is closed by another terminal after the station chose it and before its box commits:
// the box's transaction finds it closed (waiting for the closing to end) and puts the box on the
// pallet that terminal opened, or, with none open, on a new one like the closed pallet.
TEST_P(Pallets, APalletClosedWhileTheBoxIsWrittenNeverReceivesIt) {
    if (GetParam() == db::Backend::Sqlite)
        GTEST_SKIP() << "an embedded plant has one writer at a time";
    itemPallet(QStringLiteral("C"), 40, 0);
    for (const bool abreOutro : {true, false}) {
        SCOPED_TRACE(abreOutro ? "the other terminal opens the next pallet" : "no pallet left open");
        run(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        run(QStringLiteral("DELETE FROM QELTA_PCP.PALLET WHERE ID_ITEM_TABELA_PCP = :o"),
            {{QStringLiteral("o"), kOrdem}});
        Ouvinte b;
        EstacaoCore* cb = abre(b);
        ASSERT_NE(cb, nullptr);
        const double primeiro = cb->nId_Pallet;
        ASSERT_GT(primeiro, 0);

        // Terminal A closes the pallet (and opens the next one) in a transaction still open.
        auto sessaoA = labels::SessaoBanco::de(conn()).abre();
        // Until the commit below this transaction holds the lock on the pallet's row, so another
        // session that wants to lock or change the row has to wait.
        db::Transaction fechamento(*sessaoA);
        sessaoA->execute(QStringLiteral("UPDATE QELTA_PCP.PALLET SET SITUACAO = 'C' WHERE ID_PALLET = :p"),
                         {{QStringLiteral("p"), primeiro}});
        // Well above the IDs the plant is handing out, so it cannot clash with a pallet that the
        // station opens meanwhile.
        const double proximoDeA = primeiro + 1000;
        if (abreOutro)
            sessaoA->execute(
                QStringLiteral(
                    "INSERT INTO QELTA_PCP.PALLET (ID_PALLET, SEQUENCIAL_PRODUTO, SITUACAO, "
                    "ID_ITEM_TABELA_PCP, ORIGEM, NOME_TERMINAL, CODIGO_ALMOXARIFADO) VALUES (:p, 1, "
                    "'I', :o, 'P', 'TERMINAL-A', 77)"),
                {{QStringLiteral("p"), proximoDeA}, {QStringLiteral("o"), kOrdem}});

        // The packets are sent by hand because confirma() waits for the box to end. The box may be
        // waiting for the commit further down, so that wait could not succeed.
        cb->engine().recebePacote(QStringLiteral("[U000000]"));
        cb->engine().recebePacote(
            QStringLiteral("[S%1]").arg(qRound((12 + cb->caixa.p_tara) * 1000), 6, 10, QLatin1Char('0')));
        cb->executa(Acao::Confirmar);
        ASSERT_TRUE(cb->caixaEmImpressao());
        // The box waits for the closing, or (without the check) is written at once.
        test::espera([&] {
            // Goes on as soon as the box is finished or a session of this database waits for a
            // lock. Committing after that point makes the overlap certain instead of a matter of
            // timing.
            return !cb->caixaEmImpressao() ||
                   conn().execute(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                 "current_database() AND wait_event_type = 'Lock'"))
                           .scalar()
                           .toInt() > 0;
        });
        // Releases the row. The box's transaction now sees the pallet as closed and has to choose
        // another.
        fechamento.commit();
        ASSERT_TRUE(test::espera([&] { return !cb->caixaEmImpressao(); }));
        ASSERT_TRUE(cb->validou) << b.mensagens.join(QLatin1Char('|')).toStdString();

        EXPECT_EQ(situacao(primeiro), QStringLiteral("C"));
        const QVector<double> daCaixa = palletsDasCaixas();
        ASSERT_EQ(daCaixa.size(), 1);
        if (abreOutro) {
            EXPECT_EQ(daCaixa[0], proximoDeA);
        } else {
            // A new pallet like the closed one, opened by this terminal.
            EXPECT_GT(daCaixa[0], primeiro);
            // Product, warehouse and origin follow the closed pallet, while the terminal's name is
            // that of the station whose box needed it.
            const Registro novo(
                conn().execute(
                    QStringLiteral("SELECT SITUACAO, SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO, "
                                   "ORIGEM, NOME_TERMINAL FROM QELTA_PCP.PALLET WHERE ID_PALLET = :p"),
                    {{QStringLiteral("p"), daCaixa[0]}}),
                0);
            EXPECT_EQ(novo.texto(QStringLiteral("SITUACAO")), QStringLiteral("I"));
            EXPECT_EQ(novo.numero(QStringLiteral("SEQUENCIAL_PRODUTO")), 1);
            EXPECT_EQ(novo.numero(QStringLiteral("CODIGO_ALMOXARIFADO")), 77);
            EXPECT_EQ(novo.texto(QStringLiteral("ORIGEM")), QStringLiteral("P"));
            EXPECT_EQ(novo.texto(QStringLiteral("NOME_TERMINAL")), QString::fromLatin1(kTerminal));
        }
        // The station shows the pallet its box went on.
        EXPECT_EQ(cb->nId_Pallet, daCaixa[0]);
        cores.clear();
        logins.clear();
    }
}

// Without its own pallet layout an item needs the company's active single-product layout: else the
// station is locked when the order list opens. Printing with an inactive or broken layout is
// refused with its error; the pallet stays closed.
TEST_P(Pallets, PalletLayoutChecks) {
    const QString semLayout =
        u8("Não existe Layout Pallet Homogêneo configurado nos parametros de produção ou o "
           "mesmo encontra-se Inativo!");
    layoutPallet(9852, 0);
    // `trava` is whether the station is expected to lock: with no company layout or an inactive
    // one it does, with an active one it does not.
    struct Caso {
        const char* nome;
        QVariant layoutEmpresa;
        bool trava;
    };
    const Caso casos[] = {
        {"none", QVariant(), true}, {"inactive", 9852, true}, {"active", kLayoutPallet, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The null layout takes away the item's own, which leaves the company's setting below as
        // the one that decides.
        itemPallet(QStringLiteral("C"), 40, 0, QVariant());
        run(QStringLiteral(
                "UPDATE QELTA_PCP.PARAMETROS SET LAYOUT_PALLET_HOMOGENEO = :l WHERE CODIGO_EMPRESA = 1"),
            {{QStringLiteral("l"), c.layoutEmpresa}});
        Ouvinte ouvinte;
        EstacaoCore* core = abre(ouvinte);
        ASSERT_NE(core, nullptr);
        // The search is for this text among the messages, so others may come with it.
        EXPECT_EQ(ouvinte.mensagens.contains(semLayout), c.trava);
        EXPECT_EQ(core->visao().painelPalletVisivel, !c.trava);
        EXPECT_EQ(core->visao().campoProduto, !c.trava);
        // abre() types the product in each case. On a locked station it does not stay, which
        // leaves the product empty.
        EXPECT_EQ(core->caixa.produto.isEmpty(), c.trava);
        cores.clear();
        logins.clear();
    }

    // The item's layout inactive; then its SQL broken.
    Ouvinte ouvinte;
    // An item with its own layout does not lock the station, even when that layout is inactive.
    // The fault shows only when a label is printed.
    itemPallet(QStringLiteral("C"), 40, 0, 9852);
    EstacaoCore* core = abre(ouvinte);
    ASSERT_NE(core, nullptr);
    const double pallet = core->nId_Pallet;
    // Closing directly works on a pallet without boxes, which F4 would refuse. Closing and
    // printing are separate steps, so a failed label does not undo the closing.
    ASSERT_TRUE(core->ConcluirPallet(pallet));
    EXPECT_FALSE(core->ImprimeEtiquetaPallet(pallet));
    EXPECT_EQ(ouvinte.mensagens.last(), u8("O Layout (9852) encontra-se inativo! Por favor, verifique! "));
    // Making the layout active gets past the first check, and the unknown column then fails while
    // the label is being built. The same core sees the change, so the layout is read again for
    // each print.
    run(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET ATIVO = 1, SQL = 'SELECT NAO_EXISTE FROM "
                       "QELTA_PCP.PALLET WHERE ID_PALLET = :ID_PALLET' WHERE ID_LAYOUT_EXP = 9852"));
    EXPECT_FALSE(core->ImprimeEtiquetaPallet(pallet));
    EXPECT_EQ(ouvinte.mensagens.last(),
              u8("Erro ao formatar campo do arquivo! Verifique Lay-Out de Exportação : PALLET TESTE'!'"));
    EXPECT_EQ(situacao(pallet), QStringLiteral("C"));
    // Neither attempt left a byte at the port: a label that cannot be built is not printed in
    // part.
    EXPECT_TRUE(impresso().isEmpty());
}

} // namespace
