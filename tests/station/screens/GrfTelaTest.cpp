// The graphic packages dialog and its print-port dialog.

#include "ScreenFixture.h"
#include "StationPlant.h"
#include "labels/PrinterPort.h"
#include "station/rules/PacotesGrf.h"
#include "station/screens/ImpressaoEtiquetaGrf.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;

namespace {

using TelaGrf = test::Screens;
// Checks which graphic packages the dialog ticks for an order, and what reaches the print port
// when they are sent. The first test works on the dialog alone, from the order's layouts through
// the choice of port to the bytes written. The second reaches the dialog from the station's button
// after a product has been entered. Both read the ticks through marcas, and modal windows are
// answered by a callback that must be set before the click that opens them.
QELTA_BOTH_BACKENDS(TelaGrf);

// Turns the ticks in column 0 into one mark per row, top to bottom, so a whole selection is
// compared at once. Each row needs an item in that column, and a grid without rows gives an empty
// list.
QStringList marcas(const QTableWidget& g) {
    QStringList m;
    for (int i = 0; i < g.rowCount(); ++i)
        m << (g.item(i, 0)->checkState() == Qt::Checked ? QStringLiteral("x") : QStringLiteral("-"));
    return m;
}

// The order's layouts mark their packages; the selection buttons; no port chosen stops the
// sending; the port dialog writes the port file, and then the marked packages are sent.
TEST_P(TelaGrf, MarksTheOrdersPackagesAndSendsThroughTheChosenPort) {
    test::semeiaOrdemCaixas(conn(), 7701, 7801, 10);
    // Of the three packages only 72 is linked to layout 7801, so only the middle row starts
    // ticked. It is also the only one given a file here, which is why it is the one sent at the
    // end.
    for (const char* sql :
         {"INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (71, 'LOGOS')",
          "INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (72, 'CARIMBO SIF')",
          "INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (73, 'EXPORTACAO')",
          "INSERT INTO QELTA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) "
          "VALUES (721, 72, 'SIF.GRF', '~DGR:SIF.GRF,2,1,AAAA')",
          "INSERT INTO QELTA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (7801, 72)"})
        conn().execute(QString::fromUtf8(sql));
    ASSERT_TRUE(ordemTemPacotesGrf(conn(), 7701));
    const QString pasta = tmp.path();
    QTemporaryDir saida;
    labels::setPrintToFileFolder(saida.path());
    // The folder is a setting outside the dialog and would outlast the test. The guard resets it
    // even when an ASSERT returns early, and runs before the temporary folder is removed because
    // it was declared later.
    const auto fim = qScopeGuard([] { labels::setPrintToFileFolder(QString()); });
    const QString arquivoPorta = saida.filePath(QStringLiteral("grf.prn"));

    TF_ImpressaoEtiquetaInternaGRF d(conn(), layoutsDaOrdem(conn(), 7701), QStringLiteral("OPERADOR"),
                                     QStringLiteral("ESTACAO-TESTE"), pasta);
    test::mostra(d);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Impressão Etiquetas GRF"));
    EXPECT_EQ(marcas(*d.gradePacotes), (QStringList{"-", "x", "-"}));
    // The item's layout, and the company's single-product pallet layout of the demo plant.
    QStringList layouts;
    for (int i = 0; i < d.gradeLayouts->rowCount(); ++i)
        layouts << d.gradeLayouts->item(i, 0)->text();
    EXPECT_EQ(layouts, (QStringList{"904", "7801"}));
    if (GetParam() == db::Backend::Sqlite)
        foto(d, "grf-pacotes.png");
    // Starts from "-x-", so inverting must give "x-x". A button that ticked or cleared everything
    // would not pass.
    d.btnInverter->click();
    EXPECT_EQ(marcas(*d.gradePacotes), (QStringList{"x", "-", "x"}));
    d.btnSelecionarTodos->click();
    EXPECT_EQ(marcas(*d.gradePacotes), (QStringList{"x", "x", "x"}));
    d.btnDesmarcarTodos->click();
    EXPECT_EQ(marcas(*d.gradePacotes), (QStringList{"-", "-", "-"}));
    d.gradePacotes->item(1, 0)->setCheckState(Qt::Checked);

    // No port chosen yet.
    d.btnEnviar->click();
    EXPECT_TRUE(messages.texts().contains(QString::fromUtf8("A porta de impressão não foi selecionada!")));

    // The expectations inside the callback count only if it runs. The flag, checked after the
    // click, shows that the port dialog really opened.
    bool portaAberta = false;
    messages.onModal = [&](QWidget& w) {
        auto* p = qobject_cast<TF_PortaImpressao*>(&w);
        if (!p)
            return 0;
        portaAberta = true;
        test::mostra(*p);
        EXPECT_EQ(p->cmbPorta->count(), 10);
        p->cmbPorta->setEditText(QString());
        // Refusal shows in the dialog staying open. The second call, with a path filled in, closes
        // it, and its result is handed back as the modal answer.
        p->SpeedButton2Click(); // an empty choice is refused
        EXPECT_TRUE(p->isVisible());
        p->cmbPorta->setEditText(arquivoPorta);
        if (GetParam() == db::Backend::Sqlite)
            foto(*p, "grf-porta.png");
        p->SpeedButton2Click();
        return p->result();
    };
    d.btnPorta->click();
    EXPECT_TRUE(portaAberta);
    // Reads the port back from the same folder the dialog was given, so this checks the stored
    // file and not just the dialog's memory.
    EXPECT_EQ(lePortaGrf(pasta), arquivoPorta);

    d.btnEnviar->click();
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("Registros Enviados com Sucesso!")));
    QFile f(arquivoPorta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The stored file text is sent unchanged, followed by a carriage return and line feed.
    EXPECT_EQ(f.readAll(), QByteArray("~DGR:SIF.GRF,2,1,AAAA\r\n"));
    // One package with one file was sent, so one row is recorded.
    EXPECT_EQ(conn().execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ARQUIVOS_GRF_IMPRESSAO")).scalar().toInt(),
              1);
}

// On the station: "&Carregar GRF" comes with a product whose order's layouts need packages, and
// opens the dialog with them marked.
TEST_P(TelaGrf, StationOffersThePackagesOfTheEnteredOrder) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    conn().execute(QStringLiteral("DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE CODIGO_EAN IN ('7891234000019')"));
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, "
                       "PADRAO) VALUES (1, '7891234000019', 1, 13)"));
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (71, 'LOGOS')"));
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (73, 'OUTRO')"));
    // The layouts are asked for, not written in as numbers, so the link below fits whatever order
    // 1 uses. The list must not be empty before its first element is read.
    const QVector<double> layouts = layoutsDaOrdem(conn(), 1);
    ASSERT_FALSE(layouts.isEmpty());
    conn().execute(QStringLiteral("INSERT INTO QELTA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (:l, 71)"),
                   {{QStringLiteral("l"), layouts[0]}});
    QStringList marcadas;
    // The ticks are copied while the dialog exists, because the test cannot reach it once the
    // click has returned.
    outroModal = [&](QWidget& w) {
        if (auto* d = qobject_cast<TF_ImpressaoEtiquetaInternaGRF*>(&w))
            marcadas = marcas(*d->gradePacotes);
        return 0;
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        // No product is entered yet, so there is no order whose layouts could need packages.
        EXPECT_FALSE(s.botaoVisivel(s.btnCarregarGRF));
        tecla(s, Qt::Key_F1);
        QTest::keyClicks(s.Pesagem->edtProduto, QStringLiteral("7891234000019"));
        QTest::keyClick(s.Pesagem->edtProduto, Qt::Key_Return);
        ASSERT_EQ(s.core().vIdTabelaPcP, 1);
        ASSERT_TRUE(s.botaoVisivel(s.btnCarregarGRF));
        s.btnCarregarGRF->click();
        // Package 71 was linked to a layout of the order and 73 to none, which gives "x" and "-".
        EXPECT_EQ(marcadas, (QStringList{"x", "-"}));
    });
}

} // namespace
