/*
 * Follows the inputs of a production order from the technical sheets to the finalised consumption,
 * together with ending, reactivating and closing the order in parts. RegrasInsumo computes and
 * checks the input rows, RegrasFechamento ends production and keeps the partial closings, and
 * RegrasConsumo finalises or reopens what was consumed. They work on the same tables, so the
 * output of one is the input of the next: ending fills the real consumption, finalising needs it,
 * and a finalised consumption blocks reactivation until it is reopened. The fixture is kept small
 * enough for each expected figure to be worked out by hand.
 */
#include "scheduling/rules/RegrasInsumo.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/RegrasConsumo.h"
#include "scheduling/rules/RegrasFechamento.h"

using namespace qelta;
using scheduling::Encerramento;
using scheduling::EstadoOrdem;
using scheduling::RecusaFechamento;
using scheduling::RecusaInsumo;
using scheduling::RegrasConsumo;
using scheduling::RegrasFechamento;
using scheduling::RegrasInsumo;

namespace {

// Decodes the accented literals as UTF-8, so that they compare equal to the messages of the rules.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Day comes before month, and the year is fixed at 2026, the one used for the orders and weighings
// of this fixture.
QDateTime em(int d, int m, int h = 10) {
    return db::naive(QDate(2026, m, d), QTime(h, 0));
}

} // namespace

// An order of a sausage line with two products: P1 counted in boxes, P2 by weight. The technical
// sheet of P1 has a packaging (1 per box), a component sheet (2 x 0.5 of a casing) and a group (0.25
// of salt); P2's sheet asks 0.02 of salt per kilogram.
class RegrasInsumoTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip in the base SetUp does not leave this function, so the seeding must not start
        // before this is asked.
        if (IsSkipped())
            return;
        // The line supplies the defaults of its inputs: warehouse 10, cost object 5, movement type
        // 7 and account group 1. Materials 501 to 504 have account 300; 505 is blocked and without
        // account, and 901, the material of P1 itself, has none either. P2's product row names no
        // technical sheet, so sheet 2 is tied to it by its SEQUENCIAL_PRODUTO alone. P3 has no
        // sheet and is not on the order. Warehouse 20 belongs to company 2 and cost object 6 is
        // inactive, for the refusals that need them.
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "CONTROLAR_INSUMO, PRODUCAO_CONJUNTA, CODIGO_ALMOXARIFADO_INSUMO, CODIGO_OBJETO_CUSTO, "
            "VALIDA_DATA_ENCERRAMENTO_OP, REABERTURA_PRODUCAO, TIPO_MOVIMENTACAO_REQUISICAO, "
            "ID_GRUPO_CONTA_CONTABIL) "
            "VALUES (1, 1, 'EMBUTIDOS', 1, 'E', 1, 0, 10, 5, 'M', 4, 7, 1);"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, "
            "ORIGEM, OPERACAO, LIBERADO, DATA_PROGRAMACAO) VALUES (1001, 1, 1, 'LINGUICA', 'A', 'E', 'P', 1, "
            "'2026-04-06 00:00:00');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
            "ID_FICHA_TECNICA, CODIGO_UNIDADE_MEDIDA, MOVIMENTACAO_PRODUCAO) VALUES (1, 'P1', 'Linguica', "
            "901, 1, 'CX', 'A');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
            "CODIGO_UNIDADE_MEDIDA, MOVIMENTACAO_PRODUCAO) VALUES (2, 'P2', 'Salsicha', 902, 'KG', 'A');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (3, 'P3', "
            "'Bacon');"
            "INSERT INTO QELTA_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA, DESCRICAO) VALUES ('UN', "
            "'Unidade');"
            "INSERT INTO QELTA_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA, DESCRICAO) VALUES ('KG', 'Quilo');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (501, "
            "'Caixa', 'UN');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (502, "
            "'Sal', 'KG');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (503, "
            "'Tripa', 'UN');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (504, "
            "'Fio', 'UN');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (505, "
            "'Etiqueta', 'UN');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (901, "
            "'Linguica', 'KG');"
            "INSERT INTO QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL (ID_HISTORICO_BLOQUEIO_MATERIAL, "
            "CODIGO_MATERIAL, TIPO) "
            "VALUES (1, 505, 'B');"
            "INSERT INTO QELTA_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CONTA, VISIVEL_FINANCEIRO, "
            "ULTIMO_NIVEL, ATIVA) "
            "VALUES (300, '3.1.01', 1, 1, 1);"
            "INSERT INTO QELTA_FIS.GRUPO_CONTA_CONTABIL_ITEM (ID_GRUPO_CONTA_CONTABIL, CODIGO_EMPRESA, "
            "CODIGO_CONTA_CONTABIL) VALUES (1, 1, 300);"
            "INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
            "CODIGO_CONTA_CONTABIL) "
            "VALUES (501, 1, 300);"
            "INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
            "CODIGO_CONTA_CONTABIL) "
            "VALUES (502, 1, 300);"
            "INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
            "CODIGO_CONTA_CONTABIL) "
            "VALUES (503, 1, 300);"
            "INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
            "CODIGO_CONTA_CONTABIL) "
            "VALUES (504, 1, 300);"
            "INSERT INTO QELTA_MAT.TIPO_MOVIMENTACAO (CODIGO_TIPO_MOVIMENTACAO, DESCRICAO, CONTABILIZAR) "
            "VALUES (7, 'Requisicao', 1);"
            "INSERT INTO QELTA_MAT.V_ALMOXARIFADO (CODIGO_ALMOXARIFADO, NOME, CODIGO_EMPRESA) VALUES (10, "
            "'Insumos', 1);"
            "INSERT INTO QELTA_MAT.V_ALMOXARIFADO (CODIGO_ALMOXARIFADO, NOME, CODIGO_EMPRESA) VALUES (20, "
            "'Filial', 2);"
            "INSERT INTO QELTA_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO) VALUES (5, "
            "'Embutidos', 1);"
            "INSERT INTO QELTA_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO) VALUES (6, 'Antigo', "
            "0);"
            // Sheets: 1 of P1 (packaging, component 3 twice, group with salt), 2 of P2, 3 the component.
            "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO, SEQUENCIAL_PRODUTO) "
            "VALUES (1, 'Linguica', 'P', 1);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO, SEQUENCIAL_PRODUTO) "
            "VALUES (2, 'Salsicha', 'P', 2);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (3, "
            "'Envoltorio', 'C');"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "ESPECIE, "
            "CODIGO_MATERIAL, SEQUENCIA, QUANTIDADE, PERMITE_ALTERACAO, REQUISICAO) VALUES (11, 1, 'M', 'E', "
            "501, 1, 1, 0, 1);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "ID_FICHA_TECNICA_COMPONENTE, SEQUENCIA, QUANTIDADE) VALUES (12, 1, 'C', 3, 2, 2);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "SEQUENCIA, "
            "QUANTIDADE) VALUES (13, 1, 'G', 3, 1);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
            "ID_FICHA_TECNICA_ITEM_PAI, "
            "TIPO, ESPECIE, CODIGO_MATERIAL, SEQUENCIA, QUANTIDADE, PERMITE_ALTERACAO) VALUES (14, 1, 13, "
            "'M', 'I', 502, "
            "1, 0.25, 1);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "ESPECIE, "
            "CODIGO_MATERIAL, SEQUENCIA, QUANTIDADE) VALUES (21, 2, 'M', 'I', 502, 1, 0.02);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "ESPECIE, "
            "CODIGO_MATERIAL, SEQUENCIA, QUANTIDADE) VALUES (31, 3, 'M', 'I', 503, 1, 0.5);"
            // The salt of P2's sheet may be replaced by the thread.
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM_SUB (ID_FICHA_TECNICA_ITEM_SUB, ID_FICHA_TECNICA_ITEM, "
            "CODIGO_MATERIAL, QUANTIDADE) VALUES (1, 21, 504, 0.02);"
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, "
            "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (1, 1001, 1, 'A', 10, 'U');"
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, "
            "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (2, 1001, 2, 'A', 100, 'P');");
        // Boxes: two of P1 (a third cancelled), 20.5 + 19.5 kg of P2.
        caixa(1, 1, 1, 12, 4);
        // The four boxes that count are spread over three days: P1's on 4 and 5 April, P2's both
        // on the 6th. The tests on closing periods and on the earliest end date depend on these
        // days.
        caixa(2, 1, 1, 11, 5);
        caixa(3, 1, 1, 13, 5, true);
        caixa(4, 2, 2, 20.5, 6);
        caixa(5, 2, 2, 19.5, 6);
    }
    // Stores a produced box of order 1001. The day is one of April 2026, and a cancelled box keeps
    // its row with CANCELADO = 1, so the rules have to filter it out themselves.
    void caixa(int id, int produto, int item, double peso, int diaAbril, bool cancelada = false) {
        conn().execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                "PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, PRODUCAO, CANCELADO, ESPECIE_MOVIMENTO, "
                "DATA_PRODUCAO) VALUES (:id, :numero, :produto, :peso, 1001, :item, 1, :cancelada, "
                "'PRD', :data)"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("numero"), QStringLiteral("C%1").arg(id)},
             {QStringLiteral("produto"), produto},
             {QStringLiteral("peso"), peso},
             {QStringLiteral("item"), item},
             {QStringLiteral("cancelada"), cancelada ? 1 : 0},
             {QStringLiteral("data"), em(diaAbril, 4)}});
    }
    // Reads the state of the order again on each call. The tests change the order by SQL between
    // calls, and a rules object kept from before would still work with the old state.
    RegrasInsumo regras() { return RegrasInsumo(conn(), EstadoOrdem::le(conn(), 1001)); }
    // Built anew for the same reason: an end, a release or a closing made by the previous
    // statement has to be seen.
    RegrasFechamento regrasFechamento() { return RegrasFechamento(conn(), EstadoOrdem::le(conn(), 1001)); }
    // Product, material, planned, theoretical and real consumption of the computed rows.
    std::string calculados() {
        // Rows of joint production have no product and are shown as product 0. Restricting to
        // ORIGEM = 'A' leaves out the inputs typed by hand.
        const auto rs =
            conn().execute(QStringLiteral("SELECT COALESCE(SEQUENCIAL_PRODUTO, 0), CODIGO_MATERIAL, "
                                          "CONSUMO_PREVISTO, CONSUMO_TEORICO, CONSUMO_REAL, "
                                          "ESPECIE, PERMITE_ALTERACAO, CODIGO_ALMOXARIFADO, "
                                          "CODIGO_CONTA_CONTABIL FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
                                          "WHERE ORIGEM = 'A' ORDER BY 1, 2"));
        // Each row becomes its cells separated by spaces, and the rows are joined by " | ". The
        // values are normalised before they become text, so one expected string serves both
        // backends.
        QStringList out;
        for (const auto& row : rs.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << db::valueText(db::normalized(v));
            out << cells.join(QLatin1Char(' '));
        }
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    std::unique_ptr<db::DataSet> lista() {
        auto ds = std::make_unique<db::DataSet>(conn());
        ds->setSql(RegrasInsumo::sqlLista());
        // The order's whole list is asked for, with 0 in place of a partial closing.
        ds->setParam(QStringLiteral("ID_TABELA_PCP"), 1001);
        ds->setParam(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO"), 0);
        ds->open();
        ds->updateSql = RegrasInsumo::gravacao(conn());
        return ds;
    }
    // Replaces the employee of the session's user, so a test may call it again with another
    // permission. The user name is taken from qelta_user() because the rules look up whoever is
    // connected; selecting from the single company row gives the INSERT ... SELECT its one row.
    void funcionario(int podeEncerrar) {
        conn().execute(QStringLiteral("DELETE FROM QELTA_RH.FUNCIONARIO"));
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, "
                           "ENCERRAR_ORDEM_PRODUCAO) SELECT 1, 'Planejador', UPPER(TRIM(qelta_user())), :p "
                           "FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1"),
            {{QStringLiteral("p"), podeEncerrar}});
    }
    // The column name is put into the SQL as text, so it has to be a literal of the test and not
    // data.
    QVariant ordem(const char* coluna) {
        return db::normalized(
            conn()
                .execute(QStringLiteral("SELECT %1 FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001")
                             .arg(QLatin1String(coluna)))
                .scalar());
    }
};

QELTA_BOTH_BACKENDS(RegrasInsumoTest);

// By hand: P1 made 2 boxes (the cancelled one does not count) of 10 planned: packaging 1 per box
// -> 10 / 2; casing 2 x 0.5 -> 10 / 2; salt 0.25 -> 2.5 / 0.5. P2 made 40 kg of 100: salt 0.02 per
// kg -> 2 / 0.8.
TEST_P(RegrasInsumoTest, RecomputesFromTheTechnicalSheets) {
    // The first argument tells whether production is being ended. With false the real consumption
    // stays 0, as the fifth figure of each row shows.
    regras().recalcula(false, false);
    // Read "1 501 10 2 0 E 0 10 300" as product 1, material 501, planned 10, theoretical 2, real
    // 0, kind E, not changeable, warehouse 10, account 300. The casing of the component sheet
    // appears as a material of P1 and not as a sheet.
    EXPECT_EQ(calculados(), "1 501 10 2 0 E 0 10 300 | 1 502 2.5 0.5 0 I 1 10 300 | 1 503 10 2 0 I 0 10 300 "
                            "| 2 502 2 0.8 0 I 0 10 300");
    // Another item of P2 of quantity "not limited" plans nothing.
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                                  "SEQUENCIAL_PRODUTO, SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) "
                                  "VALUES (9, 1001, 2, 'A', 999999999, 'P')"));
    // Recomputing over existing rows replaces their figures and does not add to them. Had the item
    // of 999999999 been planned, the salt of P2 would show far more than 2.
    regras().recalcula(false, false);
    EXPECT_EQ(calculados(), "1 501 10 2 0 E 0 10 300 | 1 502 2.5 0.5 0 I 1 10 300 | 1 503 10 2 0 I 0 10 300 "
                            "| 2 502 2 0.8 0 I 0 10 300");
    // Taken away again so that the later figures depend on the original two items alone.
    conn().execute(QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 9"));

    // What the planner set stays; more boxes change the figures; ending fills the real consumption
    // still empty with the theoretical one (not on a discarded row).
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET DESCARTAR = 1 WHERE CODIGO_MATERIAL = 503"));
    // A real consumption typed by the planner, 3 where the theory said 2, has to survive the
    // recomputation that ends production.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_REAL = 3 "
                                  "WHERE CODIGO_MATERIAL = 501"));
    // This is P1's third box that counts, so the theoretical figures go from 2, 0.5 and 2 to 3,
    // 0.75 and 3. The planned ones do not move, since they come from the quantity to produce.
    caixa(6, 1, 1, 12, 7);
    regras().recalcula(true, false);
    // Material 501 keeps the typed 3, which happens to equal the new theoretical value. The salt
    // rows take 0.75 and 0.8 as real consumption, and the discarded casing stays at 0.
    EXPECT_EQ(calculados(), "1 501 10 3 3 E 0 10 300 | 1 502 2.5 0.75 0.75 I 1 10 300 | 1 503 10 3 0 I 0 10 "
                            "300 | 2 502 2 0.8 0.8 I 0 10 300");
    // The recomputation keeps the discard mark as well; losing it would bring the casing back into
    // the consumption.
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT DESCARTAR FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
                                          "WHERE CODIGO_MATERIAL = 503"))
                  .scalar()
                  .toInt(),
              1);

    // A material the sheet no longer asks for goes; joint production sums the products per material.
    conn().execute(
        QStringLiteral("DELETE FROM QELTA_PCP.FICHA_TECNICA_ITEM WHERE ID_FICHA_TECNICA_ITEM = 11"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET PRODUCAO_CONJUNTA = 1"));
    // Joint production is computed from an empty list, so no row per product is left over from the
    // steps before.
    conn().execute(QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO"));
    regras().recalcula(false, false);
    // Salt is 2.5 + 2 = 4.5 planned and 0.75 + 0.8 = 1.55 theoretical. It may be changed although
    // just P1's sheet allows that: one permission is enough for the summed row.
    EXPECT_EQ(calculados(), "0 502 4.5 1.55 0 I 1 10 300 | 0 503 10 3 0 I 0 10 300");

    // Reclassification orders are not recomputed.
    conn().execute(QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET OPERACAO = 'C'"));
    // The list was emptied before, so an empty result shows that nothing was computed for OPERACAO
    // 'C'.
    regras().recalcula(false, false);
    EXPECT_EQ(calculados(), "");
}

TEST_P(RegrasInsumoTest, ProductsWithoutSheetAndTheAccountOfAMaterial) {
    EXPECT_TRUE(regras().produtosSemFicha().isEmpty());
    // Product 3 has no technical sheet. Adding it as an item of the order is enough for it to be
    // named by its code.
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                                  "SEQUENCIAL_PRODUTO, SITUACAO) VALUES (3, 1001, 3, 'A')"));
    EXPECT_EQ(regras().produtosSemFicha(), QStringList{QStringLiteral("P3")});
    // The codes are joined by a comma and set between carriage returns, which the message box
    // shows as line breaks.
    EXPECT_EQ(
        RegrasInsumo::mensagemSemFicha({QStringLiteral("P3"), QStringLiteral("P4")}),
        u8("Não foi Possível gerar os Insumos pois o(s) Produto(s) \rP3, P4\r não possuem Ficha Técnica."));

    // The cost object's own account before the material's general one; none is 0.
    conn().execute(QStringLiteral(
        "INSERT INTO QELTA_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CONTA) VALUES (301, 'X')"));
    // The row for cost object 5 stands beside the general one of material 501, which has no cost
    // object and points to account 300.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
                       "CODIGO_OBJETO_CUSTO, CODIGO_CONTA_CONTABIL) VALUES (501, 1, 5, 301)"));
    const QString conta = QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CONTA_CONTABIL_INSUMO");
    // The arguments are material, cost object and company. With cost object 5 the specific account
    // 301 wins, with 9 the lookup falls back to 300, and material 505 has no account at all and
    // gives 0.
    EXPECT_EQ(server::call(conn(), conta, {501, 5, 1}).toDouble(), 301);
    EXPECT_EQ(server::call(conn(), conta, {501, 9, 1}).toDouble(), 300);
    EXPECT_EQ(server::call(conn(), conta, {505, 5, 1}).toDouble(), 0);
}

// An input typed by hand: defaults, then each check before the save.
TEST_P(RegrasInsumoTest, ManualInputsAndTheirChecks) {
    regras().recalcula(false, false);
    auto ds = lista();
    // The defaults are written into the current row, so the list has to be in insertion before
    // valoresNovoInsumo is called.
    ds->insert();
    regras().valoresNovoInsumo(*ds, 0, false);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ORIGEM")).asString(), QStringLiteral("M"));
    // Warehouse 10 and cost object 5 come from the production line, not from the material.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat(), 10);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).asFloat(), 5);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ESPECIE")).asString(), QStringLiteral("I"));
    ds->fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")) = 1;
    ds->fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 504;
    // The check also completes the row: it finds the account of material 504 and fills it in.
    // Skipping it before post would store the input without an account.
    regras().valida(*ds);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL")).asFloat(), 300);
    // The stored row is needed further down, where typing 504 for P1 again has to be refused as a
    // repetition.
    ds->post();

    // One refused input: the change that spoils a valid row, the message expected, and the value
    // of the descarta flag that the refusal carries to its caller.
    struct Caso {
        const char* nome;
        std::function<void(db::DataSet&)> prepara;
        const char* mensagem;
        bool descarta;
    };
    const Caso casos[] = {
        {"sem produto",
         [](db::DataSet& d) { d.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")) = QVariant(); },
         "ATENÇÃO! É necessário informar um produto.", false},
        {"sem material", [](db::DataSet& d) { d.fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 0; },
         "ATENÇÃO! É necessário informar um material.", false},
        {"produto fora da ordem",
         [](db::DataSet& d) { d.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")) = 3; },
         "ATENÇÃO! Este produto não está relacionado na lista de \"Produtos a Produzir\".", false},
        {"material repetido", [](db::DataSet& d) { d.fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 504; },
         "ATENÇÃO! Material já relacionado como insumo para o produto P1-Linguica", false},
        {"sem conta", [](db::DataSet& d) { d.fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 901; },
         "Conta Contábil não Cadastrada! Verifique o Cadastro de Linha de Produção.", true},
        {"sem almoxarifado", [](db::DataSet& d) { d.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")) = 0; },
         "Almoxarifado de Insumos não preenchido na Linha Produção: 1 - EMBUTIDOS. Por favor Verifique!",
         true},
    };
    // Each round starts from a row that would be accepted and changes a single field, so the
    // message can be traced to that field.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ds->insert();
        regras().valoresNovoInsumo(*ds, 0, false);
        ds->fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")) = 1;
        ds->fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 502;
        // The computed salt row of P1 would make the starting row itself a repetition, and every
        // case would then end in that message. From the second round on there is nothing left to
        // delete.
        conn().execute(
            QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE CODIGO_MATERIAL = 502 "
                           "AND SEQUENCIAL_PRODUTO = 1"));
        caso.prepara(*ds);
        try {
            regras().valida(*ds);
            ADD_FAILURE() << "accepted";
        } catch (const RecusaInsumo& r) {
            EXPECT_EQ(r.message(), u8(caso.mensagem));
            EXPECT_EQ(r.descarta, caso.descarta);
        }
        // Drops the refused row, or the next insert would start from a list still in insertion.
        ds->cancel();
    }

    // A material of a product the order already weighed cannot be added by hand (unless discarded).
    ds->insert();
    regras().valoresNovoInsumo(*ds, 0, false);
    ds->fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")) = 2;
    ds->fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 901;
    // Material 901 was refused above for having no account, although its boxes were already
    // weighed, so the account is checked first. Giving it one lets the row reach the weighing
    // check.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
                       "CODIGO_CONTA_CONTABIL) VALUES (901, 1, 300)"));
    // The inner handler compares the message and throws again, so that a missing refusal is still
    // reported by the outer check.
    EXPECT_THROW(
        {
            try {
                regras().valida(*ds);
            } catch (const RecusaInsumo& r) {
                EXPECT_EQ(r.message(),
                          u8("\"Operação não permitida! Já existe pesagem registrada para este produto nesta "
                             "Ordem de Produção!"));
                throw;
            }
        },
        RecusaInsumo);
    // A discarded input does not count as consumption, so the same row passes once it is marked.
    ds->fieldByName(QStringLiteral("DESCARTAR")) = 1;
    EXPECT_NO_THROW(regras().valida(*ds));
    ds->cancel();

    // On joint production an input without product is accepted.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET PRODUCAO_CONJUNTA = 1"));
    // Material 503 is already listed for P1, yet the row without product passes: repetition is
    // judged per product, and the empty one is a product value of its own.
    ds->insert();
    regras().valoresNovoInsumo(*ds, 0, false);
    ds->fieldByName(QStringLiteral("CODIGO_MATERIAL")) = 503;
    EXPECT_NO_THROW(regras().valida(*ds));
    ds->cancel();
}

// The columns, the dialog's look-ups and deletion.
TEST_P(RegrasInsumoTest, ColumnsLookUpsAndDeletion) {
    regras().recalcula(false, false);
    // An empty text means no refusal; exceptions other than RecusaInsumo go through and fail the
    // test.
    const auto mensagem = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const RecusaInsumo& r) {
            return r.message();
        }
        return QString();
    };
    const QString fichaTecnica = u8("Não é Permitido alterar um Material inserido pela Ficha Técnica.");
    // The arguments are the origin of the row, its present material and the one typed. An input
    // computed from the sheet, origin 'A', keeps its material whatever is typed.
    EXPECT_EQ(mensagem([&] { regras().materialDigitado(QStringLiteral("A"), 501, 502); }), fichaTecnica);
    // Material 505 is blocked by its history row of type 'B'.
    EXPECT_EQ(mensagem([&] { regras().materialDigitado(QStringLiteral("M"), 501, 505); }),
              u8("Código Inválido"));
    // Material 502 is not blocked but is already among the computed inputs of this order, and it
    // gets the same message. 504 is in neither situation and gives back its name.
    EXPECT_EQ(mensagem([&] { regras().materialDigitado(QStringLiteral("M"), 501, 502); }),
              u8("Código Inválido"));
    EXPECT_EQ(regras().materialDigitado(QStringLiteral("M"), 0, 504), QStringLiteral("Fio"));
    // A material unblocked afterwards is offered again.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL (ID_HISTORICO_BLOQUEIO_MATERIAL, "
                       "CODIGO_MATERIAL, TIPO) VALUES (2, 505, 'D')"));
    // The history now holds 'B' with id 1 and 'D' with id 2. The later row decides, so the older
    // block no longer matters.
    EXPECT_EQ(regras().materialDigitado(QStringLiteral("M"), 0, 505), QStringLiteral("Etiqueta"));
    // The argument is the PERMITE_ALTERACAO of the input, which comes from the sheet item: 0
    // refuses the change and 1 lets it pass.
    EXPECT_EQ(
        mensagem([] { RegrasInsumo::verificaAlteracao(0); }),
        u8("Operação não permitida! Este item não possui permissão para sofrer alteração na produção no seu "
           "cadastro da ficha técnica."));
    EXPECT_EQ(mensagem([] { RegrasInsumo::verificaAlteracao(1); }), QString());

    // The user types a product code and the second value is its description. P3 exists as a
    // product but is no item of this order, which is what the next check refuses.
    EXPECT_EQ(regras().produtoDoItem(QStringLiteral("P2")).second, QStringLiteral("Salsicha"));
    EXPECT_EQ(mensagem([&] { regras().produtoDoItem(QStringLiteral("P3")); }),
              u8("ATENÇÃO! Este produto não está relacionado na lista de \"Produtos a Produzir\"."));
    // Code and description of the product are passed along to be quoted in the message.
    EXPECT_EQ(mensagem([&] {
                  regras().materialDoInsumo(1, QStringLiteral("P1"), QStringLiteral("Linguica"), 501);
              }),
              u8("ATENÇÃO! Material já relacionado como insumo para o produto P1-Linguica"));
    // P2's sheet has no packaging, so the same material 501 is free for P2; the first value is its
    // name.
    EXPECT_EQ(
        regras().materialDoInsumo(2, QStringLiteral("P2"), QStringLiteral("Salsicha"), 501).first.toString(),
        QStringLiteral("Caixa"));

    // Deletion: nothing selected, a computed input among the selected (nothing goes), a hand-typed one.
    conn().execute(QStringLiteral(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, "
        "ID_TABELA_PCP, SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, ORIGEM) VALUES (9, 1001, 1, 504, 'M')"));
    // Any computed row will do; the id is looked up because the recomputation assigned it.
    const double computado =
        conn()
            .execute(
                QStringLiteral("SELECT MIN(ID_ITEM_TABELA_PCP_INSUMO) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
                               "WHERE ORIGEM = 'A'"))
            .scalar()
            .toDouble();
    EXPECT_EQ(mensagem([&] { regras().exclui({}); }),
              u8("É necessário selecionar o(s) insumo(s) a ser(em) excluído(s)!"));
    // The hand-typed input 9 stands first in the selection and is still there afterwards: the
    // total of 5 is the four computed rows plus this one. The selection is therefore checked as a
    // whole before anything is deleted.
    EXPECT_EQ(mensagem([&] {
                  regras().exclui({9, computado});
              }),
              u8("Não é permitido excluir um insumo inserido pela Ficha Técnica!"));
    const auto total = [&] {
        return conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO"))
            .scalar()
            .toInt();
    };
    EXPECT_EQ(total(), 5);
    regras().exclui({9});
    EXPECT_EQ(total(), 4);
}

// The consumed inputs above their warehouse's stock, listed for this session only.
TEST_P(RegrasInsumoTest, InputsWithoutStockAreListed) {
    // True fills the real consumption, 2 for the packaging, 0.5 and 0.8 for the salt and 2 for the
    // casing. With false it would be 0 and no stock could fall short.
    regras().recalcula(true, false);
    conn().executeScript(
        "INSERT INTO QELTA_MAT.ESTOQUE_ALMOXARIFADO (CODIGO_MATERIAL, CODIGO_ALMOXARIFADO, QUANTIDADE) "
        "VALUES (501, 10, 5);"
        "INSERT INTO QELTA_MAT.ESTOQUE_ALMOXARIFADO (CODIGO_MATERIAL, CODIGO_ALMOXARIFADO, QUANTIDADE) "
        "VALUES (502, 10, 1);");
    // Nothing has been checked in this session yet, so its list of inputs without stock is empty.
    EXPECT_FALSE(scheduling::VerificaInsumosSemEstoque(conn()));
    // Salt: 0.5 + 0.8 consumed, 1 in stock; the casing (2) has no stock row; the packaging (2 of 5)
    // is covered; a discarded input is not consumed.
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET DESCARTAR = 1 WHERE CODIGO_MATERIAL = 501"));
    // Taking away the packaging's stock has no effect on the result, because the input was just
    // discarded; were it still counted, the call below would find 3.
    conn().execute(QStringLiteral(
        "UPDATE QELTA_MAT.ESTOQUE_ALMOXARIFADO SET QUANTIDADE = 0 WHERE CODIGO_MATERIAL = 501"));
    // The function fills the session's list and returns the number of materials in it. The two
    // salt rows count as one, since they draw on the same stock.
    EXPECT_EQ(
        server::call(conn(), QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.VERIFICA_ESTOQUE_INSUMOS"), {1001, 0})
            .toInt(),
        2);
    EXPECT_TRUE(scheduling::VerificaInsumosSemEstoque(conn()));
    const auto rs = conn().execute(scheduling::sqlInsumosSemEstoque());
    ASSERT_EQ(rs.rows.size(), 2);
    EXPECT_EQ(rs.value(0, QStringLiteral("DESCRICAO")).toString(), QStringLiteral("Sal"));
    EXPECT_EQ(rs.value(0, QStringLiteral("ALMOXARIFADO")).toString(), QStringLiteral("Insumos"));
    // 0.5 + 0.8 - 1 = 0.3. The sum of these fractions is not exact in binary, hence the tolerance.
    EXPECT_NEAR(rs.value(0, QStringLiteral("DIFERENCA")).toDouble(), 0.3, 1e-9);
    EXPECT_EQ(rs.value(1, QStringLiteral("DESCRICAO")).toString(), QStringLiteral("Tripa"));
    // Without a stock row the whole consumption of 2 is lacking.
    EXPECT_NEAR(rs.value(1, QStringLiteral("DIFERENCA")).toDouble(), 2, 1e-9);
    // Another session does not see this session's rows.
    auto outra = db().openAnother();
    // The list belongs to the connection that ran the check, so two users checking different
    // orders do not see each other's rows.
    EXPECT_FALSE(scheduling::VerificaInsumosSemEstoque(*outra));
}

namespace {

// Both the closing rules and the consumption rules refuse with RecusaFechamento, so this one
// helper serves them. An empty text means that the action was accepted.
template <typename F> QString recusa(F&& f) {
    try {
        f();
    } catch (const RecusaFechamento& r) {
        return r.message();
    }
    return QString();
}

} // namespace

// Ending and reactivating production, with their refusals.
TEST_P(RegrasInsumoTest, EndingAndReactivating) {
    const QDate hoje(2026, 4, 11);
    // Gives rules freshly read from the database at each use, as every case below changes the
    // order first.
    const auto fechamento = [&] { return regrasFechamento(); };
    // The employee exists but may not end orders. The permission is granted right after, and the
    // remaining refusals are reached with it.
    funcionario(0);
    EXPECT_EQ(
        recusa([&] { fechamento().encerra(QDate(2026, 4, 7), hoje); }),
        u8("Não é possivel Encerrar/Reativar esta Ordem de Produção! Funcionário sem permissão, verifique o "
           "Cadastro do Funcionário."));
    funcionario(1);
    // One refused end: the SQL that spoils the order, the end date asked for and the message.
    // "SELECT 1" changes nothing and is used where the date alone is refused.
    struct Caso {
        const char* preparo;
        QDate data;
        const char* mensagem;
    };
    // The line starts with date validation 'M', which accepts a day after the last production: 7
    // April passes and the 5th does not. With 'I' the day has to be the last production day
    // itself, so the 7th is refused too. In the reclassification case 100,5 is the weighing
    // inserted below and 40 is 20.5 + 19.5 of P2's boxes.
    const Caso casos[] = {
        {"UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 0", QDate(2026, 4, 7),
         "Operação não permitida! A Ordem de Produção >> 1001 não está Liberada."},
        {"UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'W'", QDate(2026, 4, 7),
         "Não é possivel Encerrar/Reativar esta Ordem de Produção!\rO.P 1001 aguardando aprovação!"},
        {"UPDATE QELTA_PCP.TABELA_PCP SET DATA_FINALIZACAO_CONSUMO = '2026-04-07 00:00:00'",
         QDate(2026, 4, 7),
         "Não é possivel Encerrar/Reativar esta Ordem de Produção!\rÉ Necessário Reabrir a Digitação dos "
         "Consumos!"},
        {"UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = '2026-04-07 00:00:00', USUARIO_FECHAMENTO = 'X'",
         QDate(2026, 4, 7), "Operação não permitida! A Ordem de Produção >> 1001 << está fechada."},
        // The last production day is 6 April (the cancelled box of the 5th does not count).
        {"SELECT 1", QDate(2026, 4, 5),
         "A Data de Encerramento não pode ser Menor que a Última Produção desta Ordem de Produção --> "
         "06/04/2026"},
        {"UPDATE QELTA_PCP.LINHA_PRODUCAO SET VALIDA_DATA_ENCERRAMENTO_OP = 'I'", QDate(2026, 4, 7),
         "A Data de Encerramento não pode ser Diferente da Última Produção desta Ordem de Produção --> "
         "06/04/2026"},
        {"UPDATE QELTA_PCP.TABELA_PCP SET OPERACAO = 'C'", QDate(2026, 4, 7),
         "Atenção! Faltam itens a serem classificados! Foi consumido 100,5 do produto origem e gerado 40 Kg "
         "dos "
         "produtos destino! Verifique"},
    };
    // Needed by the reclassification case, which compares what was weighed in with what was
    // produced. The other cases are refused without regard to it.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO) "
        "VALUES (1, 1001, 2);"
        "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, "
        "SEQUENCIAL_PRODUTO, DATA_MOVIMENTO) VALUES (1, 1, 100.5, 2, '2026-04-02 08:00:00');");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.preparo);
        // Each case runs in a transaction of its own that is rolled back, or the changes of one
        // case would decide the message of the next.
        db::Transaction tx(conn());
        conn().execute(QString::fromUtf8(caso.preparo));
        EXPECT_EQ(recusa([&] { fechamento().encerra(caso.data, hoje); }), u8(caso.mensagem));
        EXPECT_EQ(
            ordem("SITUACAO").toString(),
            conn().execute(QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.TABELA_PCP")).scalar().toString());
        tx.rollback();
    }
    // After the rollbacks the order is open and released again, as the successful end below needs
    // it.
    EXPECT_EQ(ordem("SITUACAO").toString(), QStringLiteral("A"));

    // The production interval still running is closed with the end.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                       "ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (1, 1001, 'A', '2026-04-04 06:00:00')"));
    // 7 April lies after the last production day, 6 April, which the 'M' setting of the line
    // allows.
    fechamento().encerra(QDate(2026, 4, 7), hoje);
    EXPECT_EQ(ordem("SITUACAO").toString(), QStringLiteral("C"));
    EXPECT_EQ(ordem("DATA_ENCERRAMENTO").toDateTime().date(), QDate(2026, 4, 7));
    // The items of the order follow it to 'C'.
    EXPECT_EQ(
        conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE SITUACAO <> 'C'"))
            .scalar()
            .toInt(),
        0);
    // The running interval got its end date and the situation 'P'. It is the one interval in the
    // table, so no further condition is needed.
    EXPECT_EQ(conn()
                  .execute(QStringLiteral(
                      "SELECT SITUACAO FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE DATA_FIM IS "
                      "NOT NULL"))
                  .scalar()
                  .toString(),
              QStringLiteral("P"));
    // Ending computed the inputs with their real consumption.
    EXPECT_EQ(calculados(), "1 501 10 2 2 E 0 10 300 | 1 502 2.5 0.5 0.5 I 1 10 300 | 1 503 10 2 2 I 0 10 "
                            "300 | 2 502 2 0.8 0.8 I 0 10 300");
    // Ending is not repeatable: a second call is refused and does not recompute anything.
    EXPECT_EQ(recusa([&] { fechamento().encerra(QDate(2026, 4, 7), hoje); }),
              u8("Operação não permitida! A Ordem de Produção >> 1001 << ja está encerrada. Por favor, "
                 "verifique!"));

    // Reactivation: within REABERTURA_PRODUCAO (4) days of the end.
    EXPECT_EQ(recusa([&] { fechamento().reativa(QDate(2026, 4, 12)); }),
              u8("Não é possível Reativar a Produção, pois só é permitido reativar produções encerradas a "
                 "menos de 4 "
                 "dias! Verifique no cadastro de Linha de Produção!"));
    // The date of this attempt is within the limit, so the finalised consumption is what refuses
    // it.
    conn().execute(
        QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FINALIZACAO_CONSUMO = '2026-04-08 00:00:00'"));
    EXPECT_EQ(
        recusa([&] { fechamento().reativa(QDate(2026, 4, 11)); }),
        u8("Não é possivel Encerrar/Reativar esta Ordem de Produção!\rÉ Necessário Reabrir a Digitação dos "
           "Consumos!"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FINALIZACAO_CONSUMO = NULL"));
    fechamento().reativa(QDate(2026, 4, 11));
    EXPECT_EQ(ordem("SITUACAO").toString(), QStringLiteral("A"));
    // Reactivation undoes what the end wrote: the situation, the end date and the situation of
    // both items.
    EXPECT_TRUE(ordem("DATA_ENCERRAMENTO").isNull());
    EXPECT_EQ(
        conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE SITUACAO = 'A'"))
            .scalar()
            .toInt(),
        2);
}

// A reclassification order's inputs: the board's end computes them, the editor's end leaves them
// as they are, like every recomputation of the editor.
TEST_P(RegrasInsumoTest, AReclassificationOrderIsRecomputedOnlyByTheBoardsEnd) {
    const QDate hoje(2026, 4, 11);
    funcionario(1);
    // Nothing weighed and nothing produced: the order balances.
    conn().executeScript("UPDATE QELTA_PCP.TABELA_PCP SET OPERACAO = 'C';"
                         "UPDATE QELTA_PCP.LOTE_ENTRADA SET CANCELADO = 1;");
    // Without boxes and weighings both sides of the reclassification are 0, which lets the end
    // through. The Editor value makes it skip the computation of the inputs.
    regrasFechamento().encerra(QDate(2026, 4, 7), hoje, RegrasFechamento::QuemEncerra::Editor);
    EXPECT_EQ(calculados(), "");
    // The order has to be open again before it can be ended the other way.
    regrasFechamento().reativa(hoje);
    // Without the last argument the end acts as the board's and computes the inputs even for
    // OPERACAO 'C', which recalcula leaves alone.
    regrasFechamento().encerra(QDate(2026, 4, 7), hoje);
    // The boxes are all cancelled, but the quantities to produce still give planned consumption,
    // so rows are written.
    EXPECT_NE(calculados(), "");
}

// The yield rows of the family, written when production ends and deleted on reactivation.
TEST_P(RegrasInsumoTest, YieldRowsOfTheFamily) {
    funcionario(1);
    // Each product has a different way of working out its yield: 'P' for P2, 'R' with a standard
    // of 10 for P3 and 'D' for P1. The two weighings, 60 and 40 kg, are the entry.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO) VALUES (1, 1, 'Suinos');"
        "UPDATE QELTA_PCP.TABELA_PCP SET ID_FAMILIA = 1;"
        "INSERT INTO QELTA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, SEQUENCIAL_PRODUTO, APURACAO_RENDIMENTO) VALUES "
        "(1, 1, 2, 'P');"
        "INSERT INTO QELTA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, SEQUENCIAL_PRODUTO, APURACAO_RENDIMENTO, "
        "RENDIMENTO_PADRAO) "
        "VALUES (2, 1, 3, 'R', 10);"
        "INSERT INTO QELTA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, SEQUENCIAL_PRODUTO, APURACAO_RENDIMENTO) VALUES "
        "(3, 1, 1, 'D');"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO) VALUES "
        "(1, 1001, 2);"
        "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, DATA_MOVIMENTO) "
        "VALUES (1, 1, 60, '2026-04-02 08:00:00');"
        "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, DATA_MOVIMENTO) "
        "VALUES (2, 1, 40, '2026-04-02 08:00:00');");
    // Entry 100 kg in 2 weighings; output 40 kg (P2's boxes); 'R' 10 % -> 10 kg, 0.2 pieces;
    // 'D' takes the rest: 100 - 40 - 10 = 50.
    const auto linhas = regrasFechamento().rendimentos();
    // The 'P' group gives no row of its own; its 40 kg enter as the output that is taken off the
    // entry.
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas[0].tipo, QStringLiteral("R"));
    EXPECT_DOUBLE_EQ(linhas[0].quantidade, 10);
    // 10 % of the 2 weighings, the same share that was applied to the weight.
    EXPECT_DOUBLE_EQ(linhas[0].pecas, 0.2);
    EXPECT_EQ(linhas[1].tipo, QStringLiteral("D"));
    EXPECT_DOUBLE_EQ(linhas[1].quantidade, 50);
    regrasFechamento().encerra(QDate(2026, 4, 6), QDate(2026, 4, 6));
    // The rows stored by the end are those computed above: 10 + 50 = 60.
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT SUM(PESO) FROM QELTA_PCP.TABELA_PCP_RENDIMENTO"))
                  .scalar()
                  .toDouble(),
              60);
    // Reactivating has to delete the yield rows, or ending the order again would leave them twice.
    regrasFechamento().reativa(QDate(2026, 4, 6));
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_RENDIMENTO"))
                  .scalar()
                  .toInt(),
              0);
}

// A line that closes month by month: April's closing, then May's, each with its own refusals.
TEST_P(RegrasInsumoTest, PartialClosingsMonthByMonth) {
    // PERMITE_FECHAR_OP_ELABORACAO makes the line accept partial closings. The 50 kg weighed on 20
    // April fall in the period of the first one.
    conn().executeScript(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_FECHAR_OP_ELABORACAO = 1;"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO) "
        "VALUES (1, 1001, 2);"
        "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, "
        "DATA_MOVIMENTO) VALUES (1, 1, 50, '2026-04-20 08:00:00');");
    const QDate hoje(2026, 6, 2);
    const auto regras = [&] { return regrasFechamento(); };
    // Day comes before month. The type is 'E', an order still in elaboration, for which the
    // month's last day is demanded.
    const auto insere = [&](int d, int m) {
        regras().insereEncerramento(QStringLiteral("E"), QDate(2026, m, d), hoje);
    };
    // The boxes of the fixture count as production and block a closing of type 'E', so they are
    // deleted before the other refusals are tried.
    EXPECT_EQ(recusa([&] { insere(30, 4); }), u8("Atenção! Esta O.P. já possui produção!"));
    conn().execute(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA"));
    EXPECT_EQ(
        recusa([&] { insere(29, 4); }),
        u8("Atenção! Somente é permitido informar o último dia do mês, para encerramento em Elaboração!"));
    // A default QDate is null and stands for a date field left empty.
    EXPECT_EQ(recusa([&] { regras().insereEncerramento(QStringLiteral("E"), QDate(), hoje); }),
              u8("Atenção! Informe a data de Encerramento!"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 0"));
    EXPECT_EQ(recusa([&] { insere(30, 4); }),
              u8("Operação não permitida! A Ordem de Produção >> 1001 não está Liberada."));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 1"));
    // The first closing that is accepted. The checks after it work against this stored row.
    insere(30, 4);
    const Encerramento abril = regras().maisNovo();
    EXPECT_EQ(abril.tipo, QStringLiteral("E"));
    // Inserting the closing ties the weighings up to its date to it; the id is how later steps
    // find the period's entries.
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT ID_TABELA_PCP_ENCERRAMENTO FROM QELTA_PEC.PESAGEM_DESOSSA"))
                  .scalar()
                  .toDouble(),
              abril.id.toDouble());

    // The next closing needs April's closed, another month, and no weighing after its day.
    EXPECT_EQ(recusa([&] { insere(31, 5); }),
              u8("Operação não permitida! O encerramento anterior não esta fechado."));
    // April is the one closing at this time, so the update needs no condition. The May closing is
    // inserted later and stays open, which its deletion below depends on.
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FECHAMENTO = '2026-05-03 00:00:00'"));
    // With April closed, the refusals now come from the dates: first the same month again, then a
    // month before the newest closing.
    EXPECT_EQ(recusa([&] { insere(30, 4); }), u8("Atenção! Encerramento já informado para esse mês!"));
    EXPECT_EQ(recusa([&] { insere(31, 3); }),
              u8("Atenção! A Data do encerramento não pode ser menor que a último encerramento parcial!"));
    // The new weighing of 1 June is later than the closing date of 31 May, and a closing may not
    // leave entries behind it.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, "
                       "DATA_MOVIMENTO) VALUES (2, 1, 30, '2026-06-01 08:00:00')"));
    EXPECT_EQ(recusa([&] { insere(31, 5); }), u8("Atenção! Esta O.P. possui Entrada da Produção com Data de "
                                                 "Movimentação superior à Data de Encerramento!"));
    // At 17:00 on the closing day itself the weighing is accepted, so the comparison goes by the
    // day and not by midnight of the closing date.
    conn().execute(
        QStringLiteral("UPDATE QELTA_PEC.PESAGEM_DESOSSA SET DATA_MOVIMENTO = '2026-05-31 17:00:00' "
                       "WHERE ID_PESAGEM_DESOSSA = 2"));
    insere(31, 5);
    const Encerramento maio = regras().maisNovo();
    // The newest closing also has the higher id.
    EXPECT_GT(maio.id.toDouble(), abril.id.toDouble());
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT ID_TABELA_PCP_ENCERRAMENTO FROM QELTA_PEC.PESAGEM_DESOSSA "
                                          "WHERE ID_PESAGEM_DESOSSA = 2"))
                  .scalar()
                  .toDouble(),
              maio.id.toDouble());

    // Only the newest closing may go, and not once closed; its weighings and inputs are let go.
    conn().execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
            "CODIGO_MATERIAL, ORIGEM, ID_TABELA_PCP_ENCERRAMENTO) VALUES (1, 1001, 504, 'M', :enc)"),
        {{QStringLiteral("enc"), maio.id}});
    conn().execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
            "CODIGO_MATERIAL, ORIGEM, ID_TABELA_PCP_ENCERRAMENTO) VALUES (2, 1001, 501, 'A', :enc)"),
        {{QStringLiteral("enc"), maio.id}});
    // Closings are undone from the newest backwards; April cannot go while May exists.
    EXPECT_EQ(recusa([&] { regras().excluiEncerramento(abril.id, hoje); }),
              u8("Atenção! Já possui um encerramento posterior!"));
    // May is the newest and was never closed, so it may be deleted. April then becomes the newest
    // again.
    regras().excluiEncerramento(maio.id, hoje);
    EXPECT_EQ(regras().maisNovo().id.toDouble(), abril.id.toDouble());
    // The weighing stays and just loses its tie, ready to be taken by a new closing.
    EXPECT_TRUE(
        conn()
            .execute(QStringLiteral("SELECT ID_TABELA_PCP_ENCERRAMENTO FROM QELTA_PEC.PESAGEM_DESOSSA "
                                    "WHERE ID_PESAGEM_DESOSSA = 2"))
            .scalar()
            .isNull());
    // What the planner typed is kept without a closing, while the computed input is deleted, as it
    // can be computed again.
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE "
                                          "ID_TABELA_PCP_ENCERRAMENTO IS NULL AND ORIGEM = 'M'"))
                  .scalar()
                  .toInt(),
              1);
    EXPECT_EQ(conn()
                  .execute(QStringLiteral(
                      "SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ORIGEM = 'A'"))
                  .scalar()
                  .toInt(),
              0);
    // April is the newest closing now, so the refusal comes from its closing date.
    EXPECT_EQ(recusa([&] { regras().excluiEncerramento(abril.id, hoje); }),
              u8("Atenção! Esta O.P. já possui um fechamento parcial!"));
}

// Each closing computes the consumption of the boxes of its own period.
TEST_P(RegrasInsumoTest, ConsumptionPerClosingPeriod) {
    // The periods follow from the closing dates: closing 1 ends on 5 April, and closing 2 takes
    // what comes after it up to the 30th.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
        "DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO) VALUES (1, 1001, '2026-04-05 00:00:00', 'E');"
        "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
        "DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO) VALUES (2, 1001, '2026-04-30 00:00:00', 'F');");
    const QString parcial = QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_CONSUM_PARC");
    // The last argument is the id of the closing whose period is computed.
    server::call(conn(), parcial, {1001, 0, 1});
    // Up to the 5th: P1's two boxes; nothing of P2 yet.
    EXPECT_EQ(calculados(), "1 501 10 2 0 E 0 10 300 | 1 502 2.5 0.5 0 I 1 10 300 | 1 503 10 2 0 I 0 10 300 "
                            "| 2 502 2 0 0 I 0 10 300");
    // The second period has rows of its own. The sum of closing 1 below is still 4.5, so computing
    // a later period leaves the earlier one untouched.
    server::call(conn(), parcial, {1001, 1, 2});
    const auto rs = conn().execute(QStringLiteral(
        "SELECT ID_TABELA_PCP_ENCERRAMENTO, SUM(CONSUMO_TEORICO) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
        "GROUP BY ID_TABELA_PCP_ENCERRAMENTO ORDER BY 1"));
    ASSERT_EQ(rs.rows.size(), 2);
    EXPECT_DOUBLE_EQ(rs.rows[0].value(1).toDouble(), 4.5); // 2 + 0.5 + 2
    EXPECT_DOUBLE_EQ(rs.rows[1].value(1).toDouble(), 0.8); // the 6th: P2's 40 kg
}

// Typing, finalising and reopening the consumption, with each refusal.
TEST_P(RegrasInsumoTest, ConsumptionFinalisedAndReopened) {
    funcionario(1);
    // The last argument is a partial closing; 0 means the order as a whole.
    const auto consumo = [&] { return RegrasConsumo(conn(), 1001, 0); };
    // Consumption can be finalised after the end of production and not before, and the dialog of
    // the inputs is refused for the same reason.
    EXPECT_EQ(recusa([&] { consumo().finaliza(); }),
              u8("Operação não permitida! Ordem de Produção não esta Encerrada."));
    EXPECT_EQ(recusa([&] { regrasFechamento().consumoInsumos(); }),
              u8("Atenção! A Ordem de Produção >> 1001 << ainda não foi Encerrada!"));
    regrasFechamento().encerra(QDate(2026, 4, 7), QDate(2026, 4, 7));
    // For an order without partial closings the date handed to the dialog is that of the end.
    EXPECT_EQ(regrasFechamento().consumoInsumos().first, QDate(2026, 4, 7));
    // Input 9 is typed by hand and marked as not requisitioned. The user is allowed both cost
    // objects, so when object 6 is refused below, it is for being inactive and not for lack of
    // permission.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
        "SEQUENCIAL_PRODUTO, "
        "CODIGO_MATERIAL, ORIGEM, REQUISICAO, CONSUMO_REAL) VALUES (9, 1001, 2, 504, 'M', 0, 1);"
        "INSERT INTO QELTA_GER.OBJETO_CUSTO_FUNCIONARIO (CODIGO_OBJETO_CUSTO, ID_FUNCIONARIO) VALUES (5, 1);"
        "INSERT INTO QELTA_GER.OBJETO_CUSTO_FUNCIONARIO (CODIGO_OBJETO_CUSTO, ID_FUNCIONARIO) VALUES (6, "
        "1);");
    // Reads the inputs that the finalisation would requisition, with the order and 0 for no
    // partial closing.
    const auto detalhe = [&] {
        return conn().execute(RegrasConsumo::sqlDetalhe().join(QLatin1Char('\n')),
                              {{QStringLiteral("op"), 1001}, {QStringLiteral("enc"), 0}});
    };
    EXPECT_EQ(detalhe().rows.size(), 4); // the hand-typed thread is not requisitioned

    // The script that breaks one condition of the finalisation, and the message it has to cause.
    struct Caso {
        const char* preparo;
        const char* mensagem;
    };
    // Most of the cases change one value of an otherwise complete consumption. The one on
    // POSSUI_CENTRO_CUSTO needs two statements, as the account has to ask for a cost object and
    // the inputs have to lack it. Where several materials are affected, the message names one of
    // them, such as 501 - Caixa.
    const Caso casos[] = {
        {"UPDATE QELTA_PCP.LINHA_PRODUCAO SET TIPO_MOVIMENTACAO_REQUISICAO = NULL",
         "Atenção Tipo de Movimentação não informado na Linha de Produção - Aba \"Matéria-Prima / Insumos\" "
         "- Grupo "
         "\"Insumos\". Por Favor, verifique!"},
        {"UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_REAL = 0 WHERE CODIGO_MATERIAL = 501",
         "ATENÇÃO: O Consumo Real do Material 501 - Caixa deve ser maior que zero!"},
        {"UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CODIGO_ALMOXARIFADO = NULL WHERE CODIGO_MATERIAL = 503",
         "ATENÇÃO: É necessário informar o Almoxarifado do Material 503 - Tripa"},
        {"UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CODIGO_CONTA_CONTABIL = NULL WHERE CODIGO_MATERIAL = "
         "503",
         "ATENÇÃO: O Tipo de Movimentação informado exige que o campo Conta Contábil seja informado para o "
         "Material 503 "
         "- Tripa."},
        {"UPDATE QELTA_FIS.CONTA_CONTABIL SET POSSUI_CENTRO_CUSTO = 1;"
         "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CODIGO_OBJETO_CUSTO = NULL",
         "ATENÇÃO: A Conta Contábil informada necessita de Objeto de Custo para o Material 501 - Caixa. Por "
         "favor, "
         "verifique !"},
        {"DELETE FROM QELTA_FIS.GRUPO_CONTA_CONTABIL_ITEM",
         "ATENÇÃO: Conta contábil não cadastrada na Linha de Produção. Por favor, verifique !"},
        {"UPDATE QELTA_FIS.CONTA_CONTABIL SET VISIVEL_FINANCEIRO = 0",
         "ATENÇÃO: Conta contábil cadastrada na Linha de Produção não visível no módulo financeiro. Por "
         "favor, "
         "verifique !"},
        {"UPDATE QELTA_FIS.CONTA_CONTABIL SET ULTIMO_NIVEL = 0",
         "ATENÇÃO: Conta contábil cadastrada na Linha de Produção não é do último nível. Por favor, "
         "verifique !"},
        {"UPDATE QELTA_FIS.CONTA_CONTABIL SET ATIVA = 0",
         "ATENÇÃO: Conta contábil cadastrada na Linha de Produção não está ativa. Por favor, verifique !"},
        {"UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CODIGO_OBJETO_CUSTO = 6",
         "Objeto custo não permitido para usuário OU objeto custo não permitido pra conta informada OU "
         "\robjeto custo "
         "não está ativo, por favor, verifique !"},
        {"UPDATE QELTA_FIS.CONTA_CONTABIL SET VARIOS_OBJETOS_CUSTO = 1",
         "Objeto custo não permitido para usuário OU objeto custo não permitido pra conta informada OU "
         "\robjeto custo "
         "não está ativo, por favor, verifique !"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.preparo);
        // The rollback at the end of the round restores the complete consumption for the next
        // case.
        db::Transaction tx(conn());
        // Run as a script and not as a single statement because a case may hold more than one.
        conn().executeScript(QString::fromUtf8(caso.preparo));
        EXPECT_EQ(recusa([&] { consumo().finaliza(); }), u8(caso.mensagem));
        // A refused finalisation must leave nothing behind, neither date nor mark.
        EXPECT_FALSE(consumo().finalizado());
        tx.rollback();
    }
    // A discarded input and one whose substitute was consumed do not hold the finalisation back.
    conn().executeScript(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_REAL = 0, DESCARTAR = 1 "
        "WHERE CODIGO_MATERIAL = 501;"
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_REAL = 0 WHERE CODIGO_MATERIAL = 502;");
    // The substitute is the thread of input 9, with 1 consumed for P2; the sheet of P2 lists it as
    // a replacement for the salt.
    consumo().finaliza();
    EXPECT_TRUE(consumo().finalizado());
    EXPECT_FALSE(ordem("USUARIO_FINALIZACAO_CONSUMO").toString().isEmpty());
    // The date is the day of the end itself, so it is not the limit of days that refuses but the
    // finalised consumption.
    EXPECT_EQ(
        recusa([&] { regrasFechamento().reativa(QDate(2026, 4, 7)); }),
        u8("Não é possivel Encerrar/Reativar esta Ordem de Produção!\rÉ Necessário Reabrir a Digitação dos "
           "Consumos!"));
    consumo().reabre();
    EXPECT_FALSE(consumo().finalizado());
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = '2026-04-09 00:00:00'"));
    // The consumption was reopened just before, yet the message is about the closed order: the
    // closing is looked at whether or not there is something to reopen.
    EXPECT_EQ(recusa([&] { consumo().reabre(); }), u8("ATENÇÃO: a finalização da digitação dos consumos não "
                                                      "poderá ser desfeita, pois a ordem de produção já "
                                                      "foi fechada."));
    // A closed order keeps its consumption from being opened at all, even for typing.
    EXPECT_EQ(recusa([&] { regrasFechamento().consumoInsumos(); }),
              u8("Operação não permitida! A Ordem de Produção >> 1001 << está fechada."));
}

// On a line with partial closings the closing is finalised; a finished one also finalises the order.
TEST_P(RegrasInsumoTest, ConsumptionOfPartialClosings) {
    funcionario(1);
    // Cost object 5 has to be allowed to the user, or the finalisation below would be refused for
    // it.
    conn().executeScript("UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_FECHAR_OP_ELABORACAO = 1;"
                         "INSERT INTO QELTA_GER.OBJETO_CUSTO_FUNCIONARIO (CODIGO_OBJETO_CUSTO, "
                         "ID_FUNCIONARIO) VALUES (5, 1);");
    // On a line with partial closings the question is whether a closing exists, and the message is
    // worded differently from that of a whole order.
    EXPECT_EQ(recusa([&] { regrasFechamento().consumoInsumos(); }),
              u8("Atenção! A Ordem de Produção >> 1001 << ainda nao foi encerrada."));
    conn().executeScript(
        "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
        "DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO) VALUES (1, 1001, '2026-04-30 00:00:00', 'E');");
    // Computes the inputs of closing 1 with their real consumption, which the finalisation demands
    // to be above zero.
    server::call(conn(), QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_CONSUM_PARC"),
                 {1001, 1, 1});
    // The pair gives the date of the newest closing and its id, which the consumption is then
    // bound to.
    const auto [data, enc] = regrasFechamento().consumoInsumos();
    EXPECT_EQ(data, QDate(2026, 4, 30));
    EXPECT_EQ(enc.toDouble(), 1);
    // Closing 1 is of type 'E', so finalising it says nothing about the order, which stays
    // unfinalised.
    RegrasConsumo(conn(), 1001, 1).finaliza();
    EXPECT_TRUE(RegrasConsumo(conn(), 1001, 1).finalizado());
    EXPECT_FALSE(RegrasConsumo(conn(), 1001, 0).finalizado());
    // Reopened so that the same closing can be finalised once more, this time as type 'F'.
    RegrasConsumo(conn(), 1001, 1).reabre();
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET TIPO_ENCERRAMENTO = 'F'"));
    RegrasConsumo(conn(), 1001, 1).finaliza();
    // The last closing ends the consumption of the order too, so the order with 0 now counts as
    // finalised.
    EXPECT_TRUE(RegrasConsumo(conn(), 1001, 0).finalizado());

    // The list: one row per closing dated in the period, pending or finalised.
    const auto lista = [&](const char* situacao) {
        return conn()
            .execute(RegrasConsumo::sqlOrdens().join(QLatin1Char('\n')),
                     {{QStringLiteral("linha"), 0},
                      {QStringLiteral("op"), 0},
                      {QStringLiteral("inicio"), em(1, 4, 0)},
                      {QStringLiteral("fim"), em(1, 5, 0)},
                      {QStringLiteral("situacao"), QString::fromLatin1(situacao)}})
            .rows.size();
    };
    // The closing was just finalised: it shows among all and among the finalised ones, and not
    // among the pending.
    EXPECT_EQ(lista("T"), 1);
    EXPECT_EQ(lista("F"), 1);
    EXPECT_EQ(lista("P"), 0);
}

TEST_P(RegrasInsumoTest, ConsumptionFieldChecks) {
    const auto msg = [&](std::function<void()> f) { return recusa(f); };
    // An empty start date is refused even with both situations ticked; the period is checked
    // before the situations.
    EXPECT_EQ(msg([] { RegrasConsumo::situacaoFiltro(QDate(), QDate(2026, 4, 1), true, true); }),
              u8("O período de encerramento deve ser informado corretamente!"));
    // The message speaks of a later end date, but the same day for start and end is accepted, as
    // the calls below show.
    EXPECT_EQ(msg([] { RegrasConsumo::situacaoFiltro(QDate(2026, 4, 2), QDate(2026, 4, 1), true, true); }),
              u8("A data final deve ser maior que a data inicial!"));
    EXPECT_EQ(msg([] { RegrasConsumo::situacaoFiltro(QDate(2026, 4, 1), QDate(2026, 4, 1), false, false); }),
              u8("É Necessário Informar uma Situação!"));
    // The last two arguments are the ticks for pending and finalised: the first alone gives "P",
    // the second alone "F" and both "T", the values the list of orders takes as its situation.
    EXPECT_EQ(RegrasConsumo::situacaoFiltro(QDate(2026, 4, 1), QDate(2026, 4, 1), true, false),
              QStringLiteral("P"));
    EXPECT_EQ(RegrasConsumo::situacaoFiltro(QDate(2026, 4, 1), QDate(2026, 4, 1), false, true),
              QStringLiteral("F"));
    EXPECT_EQ(RegrasConsumo::situacaoFiltro(QDate(2026, 4, 1), QDate(2026, 4, 1), true, true),
              QStringLiteral("T"));

    // Three ways for a warehouse to fail, from the plainest on: left empty, unknown (99), and
    // known but of company 2 (20). Warehouse 10 passes.
    EXPECT_EQ(msg([&] { RegrasConsumo::validaAlmoxarifado(conn(), QVariant(), 1); }),
              u8("Atenção! É necessário informar o almoxarifado."));
    EXPECT_EQ(msg([&] { RegrasConsumo::validaAlmoxarifado(conn(), 99, 1); }),
              u8("Atenção! Almoxarifado não cadastrado."));
    EXPECT_EQ(msg([&] { RegrasConsumo::validaAlmoxarifado(conn(), 20, 1); }),
              u8("Atenção! Almoxarifado não pertence a mesma Empresa da Linha de Produção."));
    EXPECT_EQ(msg([&] { RegrasConsumo::validaAlmoxarifado(conn(), 10, 1); }), QString());
    // Object 99 does not exist and 6 is inactive, and each has a message of its own; 5 passes.
    EXPECT_EQ(msg([&] { RegrasConsumo::validaObjetoCusto(conn(), 99); }),
              u8("Objeto de Custo não encontrado!!"));
    EXPECT_EQ(msg([&] { RegrasConsumo::validaObjetoCusto(conn(), 6); }),
              u8("Objeto de Custo não esta Ativo!!"));
    EXPECT_EQ(msg([&] { RegrasConsumo::validaObjetoCusto(conn(), 5); }), QString());
}

// On a line that closes month by month a new input belongs to the closing chosen, else to the
// order's newest closing.
TEST_P(RegrasInsumoTest, NewInputsBelongToTheChosenOrNewestClosing) {
    // Closing 7 is the older one, of 31 March, and 8 the newest, of 30 April, so the two answers
    // can be told apart.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
        "DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO) VALUES (7, 1001, '2026-03-31 00:00:00', 'E');"
        "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
        "DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO) VALUES (8, 1001, '2026-04-30 00:00:00', 'E');");
    auto ds = lista();
    // Returns the closing given to a new input, or -1 when it gets none. The row is cancelled, so
    // each call starts from the same list.
    const auto encerramento = [&](const QVariant& escolhido, bool parcial) {
        ds->insert();
        regras().valoresNovoInsumo(*ds, escolhido, parcial);
        const QVariant v = ds->fieldByName(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO")).value();
        ds->cancel();
        return v.isNull() ? -1.0 : v.toDouble();
    };
    // A chosen closing wins although 8 is newer.
    EXPECT_EQ(encerramento(7, true), 7);
    // 0 means that nothing was chosen, so the newest closing, 8, is taken.
    EXPECT_EQ(encerramento(0, true), 8);
    // Without partial closings the field stays empty, whatever was chosen.
    EXPECT_EQ(encerramento(7, false), -1);
}

// What refuses the deletion of a partial closing, the manual produced quantities and the caption
// of the close button.
TEST_P(RegrasInsumoTest, ClosingDeletionManualQuantitiesAndCloseCaption) {
    conn().executeScript(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_FECHAR_OP_ELABORACAO = 1;"
        "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
        "DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO) VALUES (7, 1001, '2026-04-30 00:00:00', 'E');");
    const QDate hoje(2026, 5, 3);
    const auto regras = [&] { return regrasFechamento(); };
    // The caption depends on the newest closing: open and of type 'E', it offers the partial
    // closing.
    EXPECT_EQ(regras().legendaBotaoFechar(), QStringLiteral("&Fechar Parcial"));
    // The statement that puts an obstacle in the way and the message the deletion has to give for
    // it.
    struct Caso {
        const char* preparo;
        const char* mensagem;
    };
    // The boxes of the fixture are production in every case, so a case that gives another message
    // also shows that its check comes before the one on production. The last case changes nothing
    // and falls through to it.
    const Caso casos[] = {
        {"UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FINALIZACAO_CONSUMO = '2026-05-01 00:00:00'",
         "Atenção! Já foi finalizado os Consumos de Insumos!"},
        {"INSERT INTO QELTA_CST.INDUSTRIAL (ID_UNIDADE, DATA, DATA_FECHAMENTO, USUARIO_FECHAMENTO) "
         "VALUES (1, '2026-04-30 00:00:00', '2026-05-02 00:00:00', 'CUSTOS')",
         "Atenção! O custo já foi fechado para este período!"},
        {"UPDATE QELTA_PCP.TABELA_PCP SET DATA_FINALIZACAO_CONSUMO = '2026-05-01 00:00:00'",
         "Atenção! Já foi fechado os Consumos de Insumos!"},
        {"SELECT 1", "Atenção! Esta O.P. já possui produção!"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.preparo);
        // Undone after each case, so that one obstacle is in place at a time.
        db::Transaction tx(conn());
        conn().execute(QString::fromUtf8(caso.preparo));
        EXPECT_EQ(recusa([&] { regras().excluiEncerramento(7, hoje); }), u8(caso.mensagem));
        tx.rollback();
    }
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FECHAMENTO = '2026-05-02 00:00:00'"));
    EXPECT_EQ(regras().legendaBotaoFechar(), QStringLiteral("&Reabrir Parcial"));
    // Type 'F' marks the last closing, so closing it closes the order, and the caption drops the
    // word Parcial.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET TIPO_ENCERRAMENTO = 'F', "
                                  "DATA_FECHAMENTO = NULL"));
    EXPECT_EQ(regras().legendaBotaoFechar(), QStringLiteral("&Fechar"));
    // Without partial closings the caption goes by the closing date of the order itself.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_FECHAR_OP_ELABORACAO = 0"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = '2026-05-02 00:00:00'"));
    EXPECT_EQ(regras().legendaBotaoFechar(), QStringLiteral("&Reabrir"));

    // Produced quantities typed by hand: P1's material is the material 901 of the boxes' product.
    conn().execute(
        QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET CODIGO_PRODUTO = '901' WHERE SEQUENCIAL_PRODUTO = 3"));
    // Product 3 has no boxes of its own. It is refused because its code is now '901', the material
    // of P1, whose boxes were weighed.
    EXPECT_EQ(recusa([&] { regras().verificaProducaoManual(3, 10, 0, QVariant(), false); }),
              u8("\"Operação não permitida! Já existe pesagem registrada para este produto nesta Ordem de "
                 "Produção!"));
    // Pieces are typed but the quantity is empty, and pieces alone are not accepted.
    EXPECT_EQ(
        recusa([&] { regras().verificaProducaoManual(2, QVariant(), 4, QVariant(), false); }),
        u8("Operação não permitida! Antes de informar as Peças Produzidas deve ser informado a Quantidade "
           "Produzida!"));
    // The last argument says that the line demands a shift, and the one before it is the shift,
    // empty here.
    EXPECT_EQ(recusa([&] { regras().verificaProducaoManual(2, 10, 4, QVariant(), true); }),
              u8("É obrigatório informar o Turno de Produção!"));
    // With shift 1 the same figures pass. P2 has boxes on this order too, but its code 'P2'
    // matches no material of a weighed product.
    EXPECT_EQ(recusa([&] { regras().verificaProducaoManual(2, 10, 4, 1, true); }), QString());
}
