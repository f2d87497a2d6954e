/*
 * Opens the parent order's detail screen on parent order 50 and checks that the production line's
 * settings decide which tabs, groupings and columns appear. The first editor runs on a line with
 * process steps, then unlinks an order and must show summaries read again from the database. The
 * line is then changed in the database and a second editor is opened, since the layout is checked
 * right after abreMae. Both editors are also captured as pictures.
 */
#include "../../shell/ShellFixture.h"
#include "PlantaResumoMae.h"
#include "WidgetDriving.h"
#include "framework/GradeAgrupada.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMae.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

using namespace qelta;
using scheduling::TF_ProgramacaoOrdemProducaoDetalheMae;

class ResumoOrdemMaeTelaTest : public test::PlantaResumoMae<test::ShellTest> {};
QELTA_BOTH_BACKENDS(ResumoOrdemMaeTelaTest);

TEST_P(ResumoOrdemMaeTelaTest, EditorShowsTheTabsAndGroupingTheLineAsksForAndRefreshesAfterUnlinking) {
    escala();
    {
        // Boning line with process steps: raw material grouped by process, no slaughter schedule.
        TF_ProgramacaoOrdemProducaoDetalheMae e;
        // Both editors set vTipo before abreMae, which loads the order and leaves the tabs and
        // grids as checked below.
        e.vTipo = "P";
        e.abreMae(50);
        // The grids are themselves the pages of the tab widget, so each tab is found through its
        // grid and not by a fixed position.
        QTabWidget& abas = *e.PageControl1;
        EXPECT_EQ(abas.currentIndex(), 0);
        EXPECT_TRUE(abas.isTabVisible(abas.indexOf(e.gridMateriaPrima)));
        EXPECT_FALSE(abas.isTabVisible(abas.indexOf(e.gridEscalaAbate)));
        for (framework::TGradeAgrupada* g : {e.gridMateriaPrima, e.gridSobras, e.gridItens})
            EXPECT_EQ(g->agrupamento(), "DESCRICAO_PROCESSO");
        EXPECT_EQ(e.gridInsumos->agrupamento(), "PROCESSO");
        EXPECT_FALSE(e.gridItens->caixaAgrupamento->isHidden());
        EXPECT_EQ(e.gridItens->caixaAgrupamento->text(), "Processo");
        EXPECT_EQ(e.gridMateriaPrima->grupos(),
                  (QStringList{"Processo: 1 - Corte", "Processo: 2 - Embalagem"}));
        // Row 1 at the top level of the tree is the second group, "Processo: 2 - Embalagem";
        // groups must open expanded without a click.
        EXPECT_TRUE(e.gridMateriaPrima->arvore->isExpanded(e.gridMateriaPrima->arvore->model()->index(1, 0)));
        EXPECT_EQ(e.gridMateriaPrima->texto(1, "QUANTIDADE"), "1.000");
        EXPECT_EQ(e.gridMateriaPrima->texto(1, "DATA_ABATE"), "14/03/2024");
        EXPECT_EQ(e.gridItens->texto(0, "QUANTIDADE_PRODUZIDA"), "21,500");
        EXPECT_EQ(e.gridInsumos->texto(0, "CONSUMO_REAL"), "8,12345");
        e.resize(1100, 520);
        abas.setCurrentWidget(e.gridItens);
        e.show();
        test::foto(e, "op-mae-itens.png");

        // Unlinking an order reads the summaries again.
        e.gridOps->setCurrentCell(1, 0);
        // The answer has to be queued before the click, because the confirmation is asked while
        // click() is still running.
        messages.answers = {ui::Yes};
        e.btnExcluiOP->click();
        EXPECT_EQ(e.gridItens->texto(0, "QUANTIDADE_PRODUZIR"), "100,000");
        // Process 1 has no raw material left once the order is unlinked, so its whole group
        // disappears and row 0 now belongs to process 2.
        EXPECT_EQ(e.gridMateriaPrima->grupos(), (QStringList{"Processo: 2 - Embalagem"}));
        EXPECT_EQ(e.gridMateriaPrima->texto(0, "QUANTIDADE"), "800");
    }
    // Offal line without process steps: the slaughter schedule instead of the raw material, no
    // grouping, the inputs' process column hidden.
    conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET TIPO_PROCESSO = 'M', POSSUI_ETAPAS_PRODUCAO = 0");
    TF_ProgramacaoOrdemProducaoDetalheMae e;
    e.vTipo = "P";
    e.abreMae(50);
    QTabWidget& abas = *e.PageControl1;
    EXPECT_FALSE(abas.isTabVisible(abas.indexOf(e.gridMateriaPrima)));
    EXPECT_TRUE(abas.isTabVisible(abas.indexOf(e.gridEscalaAbate)));
    for (framework::TGradeAgrupada* g : {e.gridMateriaPrima, e.gridSobras, e.gridItens, e.gridInsumos}) {
        EXPECT_TRUE(g->agrupamento().isEmpty());
        EXPECT_TRUE(g->caixaAgrupamento->isHidden());
    }
    EXPECT_TRUE(e.gridInsumos->colunaOculta("PROCESSO"));
    // The expected start in row 1 follows from the heads ahead of it: 90 / 20 = 4.5 hours, and
    // 10:30 less 4.5 hours puts the first lot at 06:00.
    EXPECT_EQ(e.gridEscalaAbate->linhas(), 2);
    // The lots of the day ahead of it count, pigs included: 40 + 50 heads at 20 an hour.
    EXPECT_EQ(e.gridEscalaAbate->texto(1, "PREVISAO_INICIO"), "15/03/2024 10:30");
    EXPECT_EQ(e.gridEscalaAbate->rodape("QUANTIDADE"), "45,00");
    e.resize(1100, 520);
    abas.setCurrentWidget(e.gridEscalaAbate);
    e.show();
    test::foto(e, "op-mae-escala-abate.png");
}
