// "Visualizar Etiqueta": the demo box label shown as a picture, a record layout that is no ZPL,
// a layout that cannot be drawn, and saving the picture.

#include "TestDb.h"

#include "framework/VisualizaEtiqueta.h"
#include "labels/LayoutPreview.h"
#include "platform/db/Schema.h"
#include "platform/ui/MessageService.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qelta;
using namespace qelta::framework;
using namespace qelta::test;

class VisualizaEtiquetaTest : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(db::Schema::loadDemo(conn()));
        ui::setMessageService(&messages);
    }
    void TearDown() override {
        ui::setMessageService(nullptr);
        BothBackends::TearDown();
    }
    ui::ScriptedMessageService messages;
};
QELTA_BOTH_BACKENDS(VisualizaEtiquetaTest);

TEST_P(VisualizaEtiquetaTest, ShowsTheBoxLabelAndSavesIt) {
    QString estacao;
    const std::optional<labels::LayoutRequest> caixa = labels::pedidoDaCaixa(conn(), "000000101", &estacao);
    ASSERT_TRUE(caixa.has_value());
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("caixa.png");
    messages.fileNames << arquivo;
    int mostrados = 0;
    messages.onModal = [&](QWidget& w) {
        auto& d = dynamic_cast<TF_VisualizaEtiqueta&>(w);
        ++mostrados;
        EXPECT_EQ(d.windowTitle(), "Visualizar Etiqueta - Layout 901");
        EXPECT_EQ(d.imagens.size(), 1);
        EXPECT_EQ(d.imagens.first()->pixmap().size(), QSize(812, 505)); // 4 inches at 203 dpi
        EXPECT_EQ(d.ListaAvisos->count(), 0);
        d.B_Salvar->click();
        d.show();
        EXPECT_TRUE(d.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/visualizar-etiqueta.png"));
        return 0;
    };
    visualizaEtiqueta(conn(), 901, *caixa, estacao);
    EXPECT_EQ(mostrados, 1);
    EXPECT_EQ(QImage(arquivo).size(), QSize(812, 505));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("; ").toStdString();

    // The record layout prints plain text: nothing to draw, and it is said.
    visualizaEtiqueta(conn(), 902, *caixa, estacao);
    // A box the layout finds nothing for: the layout's own message.
    labels::LayoutRequest nenhuma;
    nenhuma.numeroCaixa = QStringLiteral("NENHUMA");
    visualizaEtiqueta(conn(), 901, nenhuma, estacao);
    EXPECT_EQ(mostrados, 1);
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].text.contains("não é um programa ZPL"))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.startsWith("02-")) << messages.shown[1].text.toStdString();
    // A preview records no use of a layout.
    EXPECT_EQ(conn()
                  .execute("SELECT COUNT(*) FROM QELTA_VEN.LAYOUT_EXP WHERE DATA_UTILIZACAO IS NOT NULL")
                  .scalar()
                  .toInt(),
              0);
}

// A copy of the carton layout whose GTIN check digit is wrong: whoever previews it is warned
// before the picture, which still shows with the problem listed under it.
TEST_P(VisualizaEtiquetaTest, AWrongGs1CheckDigitIsAWarningBeforeThePicture) {
    conn().execute(
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, NOVO_LAYOUT, ID_IDIOMA, "
        "SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI) SELECT 9901, DESCRICAO, CODIGO_EMPRESA, ATIVO, NOVO_LAYOUT, "
        "ID_IDIOMA, REPLACE(SQL, 'qelta_gs1_digito(', '1 + qelta_gs1_digito('), LAYOUT_ETIQUETA, "
        "LAYOUT_ETIQUETA_300DPI FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 901");
    QString estacao;
    const std::optional<labels::LayoutRequest> caixa = labels::pedidoDaCaixa(conn(), "000000101", &estacao);
    ASSERT_TRUE(caixa.has_value());
    const QString problema = QString::fromUtf8("GS1 (01) 97891234000013: dígito verificador inválido (o correto é 2)");
    int mostrados = 0;
    messages.onModal = [&](QWidget& w) {
        auto& d = dynamic_cast<TF_VisualizaEtiqueta&>(w);
        ++mostrados;
        EXPECT_EQ(messages.shown.size(), 1); // the warning came first
        EXPECT_EQ(d.ListaAvisos->count(), 1);
        EXPECT_EQ(d.ListaAvisos->item(0)->text(), problema);
        return 0;
    };
    visualizaEtiqueta(conn(), 9901, *caixa, estacao);
    EXPECT_EQ(mostrados, 1);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains(problema)) << messages.shown[0].text.toStdString();
}
