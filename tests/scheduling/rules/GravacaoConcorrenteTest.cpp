#include "PlantaQuadro.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "scheduling/rules/ProgramacaoSql.h"
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/rules/RegrasMateriaPrima.h"

#include <functional>

using namespace qelta;
using test::dia;

// Two planners on one order: the first one's lists were read before the second one wrote. A
// write from the first must never put back what the second wrote; it is refused with the
// "changed by another user" message and the stored row stays as the second left it.
class GravacaoConcorrenteTest : public test::PlantaQuadro {
protected:
    void SetUp() override {
        PlantaQuadro::SetUp();
        if (IsSkipped())
            return;
        ordem(1001);
        item(1, 1001, 1);
        materia(1, 1001);
        outra = db().openAnother();
    }
    // The board's record of the order, as the editor works on it.
    std::unique_ptr<db::DataSet> cabecalho() {
        auto ds = std::make_unique<db::DataSet>(conn());
        ds->setSql(scheduling::sqlPrincipal(db().backend()));
        ds->setParam("TIPO", "P");
        ds->setParam("SITUACAO", "A");
        ds->setParam("ID_LINHA_PRODUCAO", 1.0);
        scheduling::defineJanela(*ds, QDate(2024, 3, 15), QDate(2024, 3, 15), QDate(2024, 3, 15));
        ds->open();
        ds->updateSql = scheduling::sqlGravacaoOrdem(db().backend());
        EXPECT_TRUE(ds->locate("ID_TABELA_PCP", 1001.0));
        return ds;
    }
    std::unique_ptr<db::DataSet> lista(const char* tabela, const db::UpdateSql& gravacao) {
        auto ds = std::make_unique<db::DataSet>(conn());
        ds->setSql(QString("SELECT * FROM %1 WHERE ID_TABELA_PCP = 1001").arg(tabela));
        ds->open();
        ds->updateSql = gravacao;
        return ds;
    }
    static void altera(db::DataSet& ds, const char* coluna, const QVariant& v) {
        ds.edit();
        ds.fieldByName(coluna) = v;
        ds.post();
    }
    static void recusado(const std::function<void()>& escrita) {
        try {
            escrita();
            ADD_FAILURE() << "the write went through";
        } catch (const db::UserError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), db::kRegistroAlterado);
        }
    }
    std::unique_ptr<db::Connection> outra;
};
QELTA_BOTH_BACKENDS(GravacaoConcorrenteTest);

TEST_P(GravacaoConcorrenteTest, TheOrderHeaderIsWrittenOnlyOverWhatWasRead) {
    struct Caso {
        const char* nome;
        const char* outroPlanejador;
    };
    const Caso casos[] = {
        {"family", "UPDATE QELTA_PCP.TABELA_PCP SET ID_FAMILIA = 8 WHERE ID_TABELA_PCP = 1001"},
        {"quantity", "UPDATE QELTA_PCP.TABELA_PCP SET QUANTIDADE = 30 WHERE ID_TABELA_PCP = 1001"},
        {"description", "UPDATE QELTA_PCP.TABELA_PCP SET DESCRICAO = 'OUTRA' WHERE ID_TABELA_PCP = 1001"},
        {"priority", "UPDATE QELTA_PCP.TABELA_PCP SET PRIORIDADE = 4 WHERE ID_TABELA_PCP = 1001"},
        {"release", "UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 1 WHERE ID_TABELA_PCP = 1001"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ID_FAMILIA = 7, QUANTIDADE = NULL, DESCRICAO = 'ORDEM', "
                       "PRIORIDADE = 1, LIBERADO = 0 WHERE ID_TABELA_PCP = 1001");
        auto op = cabecalho();
        const db::ResultSet antes = conn().execute("SELECT * FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001");
        outra->execute(caso.outroPlanejador);
        const db::ResultSet depois = conn().execute("SELECT * FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001");
        op->edit();
        op->fieldByName("TURNO1") = 1;
        recusado([&] { op->post(); });
        op->cancel();
        EXPECT_EQ(conn().execute("SELECT * FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001").rows,
                  depois.rows);
        EXPECT_NE(antes.rows, depois.rows);
    }
    // Read again, the same change goes through.
    auto op = cabecalho();
    altera(*op, "DESCRICAO", "NOVA");
    EXPECT_EQ(valor("SELECT DESCRICAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001").toString(), "NOVA");
}

TEST_P(GravacaoConcorrenteTest, ItemsAndRawMaterialAreWrittenOnlyOverWhatWasRead) {
    // A production date to the fraction of a second reads back to the second: it still counts
    // as unchanged.
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET DATA_PRODUCAO = '2024-03-01 10:20:30.456'");
    auto itens = lista("QELTA_PCP.ITEM_TABELA_PCP", scheduling::RegrasItem::gravacao(conn()));
    auto materias = lista("QELTA_PCP.ORDEM_PRODUCAO", scheduling::RegrasMateriaPrima::gravacao(conn()));
    altera(*itens, "QUANTIDADE_PRODUZIR", 120);
    altera(*materias, "PLACA", "XYZ9876");

    // The closing tab of another editor typed the produced quantity; a later change of the item
    // from this editor must not write back the quantity it read.
    outra->execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = 75 WHERE ID_ITEM_TABELA_PCP = 1");
    recusado([&] { altera(*itens, "QUANTIDADE_PRODUZIR", 130); });
    itens->cancel();
    recusado([&] { itens->remove(); });
    outra->execute("UPDATE QELTA_PCP.ORDEM_PRODUCAO SET QUANTIDADE = 650 WHERE ID_ORDEM_PRODUCAO = 1");
    recusado([&] { altera(*materias, "PLACA", "AAA0000"); });
    materias->cancel();
    const db::ResultSet item =
        conn().execute("SELECT QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA FROM QELTA_PCP.ITEM_TABELA_PCP");
    EXPECT_EQ(item.value(0, "QUANTIDADE_PRODUZIR").toDouble(), 120);
    EXPECT_EQ(item.value(0, "QUANTIDADE_PRODUZIDA").toDouble(), 75);
    EXPECT_EQ(valor("SELECT PLACA FROM QELTA_PCP.ORDEM_PRODUCAO").toString(), "XYZ9876");

    // Read again, but the other planner released the order meanwhile: its rows stay as they are.
    itens->refresh();
    materias->refresh();
    outra->execute("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 1 WHERE ID_TABELA_PCP = 1001");
    recusado([&] { altera(*itens, "QUANTIDADE_PRODUZIR", 130); });
    itens->cancel();
    recusado([&] { itens->remove(); });
    recusado([&] { materias->remove(); });
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE QUANTIDADE_PRODUZIR = 120"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO"), 1);
}
