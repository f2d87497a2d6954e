/*
 * Drives the order editor's inputs and closing tabs, and the consumption screens around them,
 * through real widgets over a seeded database, then compares widget state, shown messages and
 * stored rows. The fixture seeds one production line and installs a modal handler that plays the
 * user: it recognises a dialog by its type and runs the script the test left in a member, so that
 * script has to be set before the click that opens the dialog. The helper altera opens an order
 * from the board and runs the test's steps inside the open editor, returning once it has closed.
 * Error dialogs do not stop a test; their texts pile up in a shared list which the tests expect to
 * be empty at the end.
 */
#include "../../shell/ShellFixture.h"
#include "WidgetDriving.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/screens/AbaInsumos.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/ConsumoInsumosOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/CommonRoutines.h"
#include "shell/Erro.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace qelta;
using scheduling::TF_ProgramacaoOrdemProducao;
using test::digita;
using test::foto;
using test::mostra;
using Editor = scheduling::TF_ProgramacaoOrdemProducaoDetalhe;

namespace {

// Expected messages carry accents, so their bytes are decoded explicitly as UTF-8 before the
// comparison with widget text. The call needs its parentheses: without them u8 before a quote is
// the language's own literal prefix, not this function.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}


} // namespace

// The inputs and closing tabs of the editor and the consumption screens, driven through their
// widgets on a sausage line that controls its inputs.
class InsumosFechamentoTelaTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A skip raised in the base SetUp returns from that function only, so it is tested here;
        // otherwise the inserts below would run without the fixture being ready.
        if (IsSkipped())
            return;
        // The tests derive their dates from this one value instead of the local clock, so
        // expectations such as "yesterday" use the same date as the rows they insert.
        const QString user = shell::UsuarioAtual();
        hoje = shell::DataHoraServidor().date();
        // Product 1 has technical sheet 1 and movement 'A'; product 3 has no sheet and movement
        // 'M', which puts it on the manual side of the closing tab. The sheet takes 1 of material
        // 501 and 0.05 of material 502 per unit, and just 502 allows alteration. Material 504 is
        // on no sheet, so it can appear only as an input typed by hand. The line points at
        // warehouse 10, cost object 5 and account group 1, so those rows must agree with it.
        conn().executeScript(
            "INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, UTILIZA_WF_PRODUCAO, VERSAO_CONTROLE_ESTOQUE) VALUES "
            "(1, 0, 2);"
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "PESAGEM, OPERACAO_PRODUCAO, CONTROLAR_INSUMO, PRODUCAO_CONJUNTA, CODIGO_ALMOXARIFADO_INSUMO, "
            "CODIGO_OBJETO_CUSTO, VALIDA_DATA_ENCERRAMENTO_OP, REABERTURA_PRODUCAO, "
            "TIPO_MOVIMENTACAO_REQUISICAO, "
            "ID_GRUPO_CONTA_CONTABIL) VALUES (1, 1, 'DESOSSA', 1, 'D', 1, 1, 1, 0, 10, 5, 'M', 4, 7, 1);"
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA) VALUES (1, 1);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, ID_FICHA_TECNICA, "
            "MOVIMENTACAO_PRODUCAO) VALUES (1, 'P1', 'Picanha', 1, 'A');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
            "MOVIMENTACAO_PRODUCAO) "
            "VALUES (3, 'P3', 'Retalho', 'M');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (501, 'Caixa');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (502, 'Filme');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (504, 'Etiqueta');"
            "INSERT INTO QELTA_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CONTA, VISIVEL_FINANCEIRO, "
            "ULTIMO_NIVEL, "
            "ATIVA) VALUES (300, '3.1.01', 1, 1, 1);"
            "INSERT INTO QELTA_FIS.GRUPO_CONTA_CONTABIL_ITEM (ID_GRUPO_CONTA_CONTABIL, CODIGO_EMPRESA, "
            "CODIGO_CONTA_CONTABIL) VALUES (1, 1, 300);"
            "INSERT INTO QELTA_MAT.TIPO_MOVIMENTACAO (CODIGO_TIPO_MOVIMENTACAO, DESCRICAO, CONTABILIZAR) "
            "VALUES (7, 'Requisicao', 1);"
            "INSERT INTO QELTA_MAT.V_ALMOXARIFADO (CODIGO_ALMOXARIFADO, NOME, CODIGO_EMPRESA) VALUES (10, "
            "'Insumos', 1);"
            "INSERT INTO QELTA_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO) VALUES (5, "
            "'Desossa', 1);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO, SEQUENCIAL_PRODUTO) "
            "VALUES (1, 'Picanha', 'P', 1);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "ESPECIE, "
            "CODIGO_MATERIAL, SEQUENCIA, QUANTIDADE, PERMITE_ALTERACAO) VALUES (11, 1, 'M', 'E', 501, 1, 1, "
            "0);"
            "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
            "ESPECIE, "
            "CODIGO_MATERIAL, SEQUENCIA, QUANTIDADE, PERMITE_ALTERACAO) VALUES (12, 1, 'M', 'I', 502, 2, "
            "0.05, 1);");
        // All three materials get account 300, the one account in the line's group; the inputs tab
        // test expects it on the material typed by hand.
        for (int m : {501, 502, 504})
            conn().execute("INSERT INTO QELTA_MAT.MATERIAL_CONTA_CONTABIL (CODIGO_MATERIAL, CODIGO_EMPRESA, "
                           "CODIGO_CONTA_CONTABIL) VALUES (:m, 1, 300)",
                           {{"m", m}});
        // The current user is tied to the line directly, and to the cost object through an
        // employee row whose user name is stored in upper case. That row also carries the
        // permission to end orders, which the closing tests exercise.
        conn().execute(
            "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (1, :u)",
            {{"u", user}});
        conn().execute(
            "INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, ENCERRAR_ORDEM_PRODUCAO) "
            "VALUES (1, 'Planejador', UPPER(:u), 1)",
            {{"u", user}});
        conn().execute("INSERT INTO QELTA_GER.OBJETO_CUSTO_FUNCIONARIO (CODIGO_OBJETO_CUSTO, ID_FUNCIONARIO) "
                       "VALUES (5, 1)");
        server::call(conn(), "QELTA.PKG_QELTA.SET_EMPRESA", {1});
        // Stands in for the user whenever a modal opens. Members are read at that moment, not when
        // the handler is installed, so a test can change its script between two clicks. The editor
        // comes last and is cast by reference: a dialog of an unexpected type throws std::bad_cast
        // instead of passing unnoticed.
        messages.onModal = [this](QWidget& w) {
            if (auto* e = dynamic_cast<shell::TF_Erro*>(&w)) {
                // The text is kept and the run goes on, so an unexpected error surfaces in the
                // final check on erros with its message.
                erros << e->Memo1->toPlainText();
                return 0;
            }
            // Types the material and saves once. When the save is refused the dialog is hidden all
            // the same, which lets a test provoke a refusal and then continue in the editor.
            if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheInsumos*>(&w)) {
                mostra(*d);
                digita(d->DBEditMaterial, materialDigitado);
                d->B_Grava->click();
                d->hide();
                return d->result();
            }
            if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheEncerramento*>(&w)) {
                mostra(*d);
                // Read before confirming, so that it holds the date the dialog offered by itself.
                dataProposta = d->data();
                d->SpeedButton2Click();
                d->hide();
                return d->result();
            }
            if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheEncerrar*>(&w)) {
                mostra(*d);
                // An empty script is allowed: the dialog is then shown and hidden untouched.
                if (parcial)
                    parcial(*d);
                d->hide();
                return 0;
            }
            if (auto* d = dynamic_cast<scheduling::TF_ConsumoInsumosOrdemProducaoDetalhe*>(&w)) {
                mostra(*d);
                if (consumo)
                    consumo(*d);
                d->hide();
                return 0;
            }
            auto& editor = dynamic_cast<Editor&>(w);
            mostra(editor);
            if (roteiro)
                roteiro(editor);
            // A script may have closed the editor already. If not, it leaves through its own exit
            // button, so the normal exit path runs before the result is read.
            if (editor.isVisible())
                editor.B_Sair->click();
            editor.hide();
            return editor.result();
        };
    }
    // Inserts an open order with a single item: 20 units of product 1. The item's key is the
    // order's times ten plus one, so order 1002 gets item 10021; the tests write these keys out
    // literally, and further items must use other numbers.
    void ordem(int id, int liberado) {
        conn().execute(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, ORIGEM, QUANTIDADE, LIBERADO, OPERACAO) "
            "VALUES (:id, 1, 1, :d, :dt, 1, 'A', 'P', 10, :lib, 'P')",
            {{"id", id}, {"d", QString("ORDEM %1").arg(id)}, {"dt", db::naive(hoje)}, {"lib", liberado}});
        conn().execute(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (:i, :id, 1, 'A', 20, 'U')",
            {{"i", id * 10 + 1}, {"id", id}});
    }
    void altera(int id, std::function<void(Editor&)> script) {
        auto board = std::make_unique<TF_ProgramacaoOrdemProducao>();
        board->show();
        QApplication::processEvents();
        ASSERT_TRUE(board->selecionaLinha(1));
        ASSERT_TRUE(board->MainTable->locate("ID_TABELA_PCP", id));
        roteiro = std::move(script);
        board->B_AlteraClick();
    }
    // Reads the stored value straight from the table, independent of what the editor's datasets
    // hold. The column is pasted into the statement because an identifier cannot be a bound
    // parameter, so pass fixed names only.
    QVariant coluna(int id, const char* column) {
        return conn()
            .execute(QString("SELECT %1 FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :id").arg(column),
                     {{"id", id}})
            .scalar();
    }
    // Gives the newest message, or an empty string if there was none. Check it right after the
    // action concerned, before another message takes its place.
    QString ultimaMensagem() const {
        return messages.shown.isEmpty() ? QString() : messages.shown.last().text;
    }

    QDate hoje;
    QDate dataProposta;
    // Material code the inputs dialog will receive; set it before clicking the add button.
    QString materialDigitado;
    // Scripts for the editor, the consumption detail and the partial closing dialog, in that
    // order. The last two run while the editor's script is still in progress, because their
    // dialogs open from it.
    std::function<void(Editor&)> roteiro;
    std::function<void(scheduling::TF_ConsumoInsumosOrdemProducaoDetalhe&)> consumo;
    std::function<void(scheduling::TF_ProgramacaoOrdemProducaoDetalheEncerrar&)> parcial;
    QStringList erros;
};
// The test parameter is the database backend. Screenshots are taken under Sqlite alone, so one of
// the runs produces the pictures.
QELTA_BOTH_BACKENDS(InsumosFechamentoTelaTest);

// "&Outros Insumos": recomputed on demand (refused while a product has no technical sheet), an
// input added through the dialog, a computed one kept from deletion.
TEST_P(InsumosFechamentoTelaTest, InputsTab) {
    ordem(1001, 0);
    // Product 3 has no technical sheet yet, and this one item is enough to have the whole
    // recomputation refused.
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (99, 1001, 3, 'A', 5, 'P')");
    altera(1001, [&](Editor& e) {
        scheduling::AbaInsumos& aba = *e.abaInsumos;
        EXPECT_TRUE(e.PageControl1->isTabVisible(e.PageControl1->indexOf(e.TabInsumos)));
        EXPECT_EQ(aba.parentWidget(), e.TabInsumos);
        // The closing selector stays hidden as long as the order has no partial closing.
        EXPECT_FALSE(aba.Panel_Encerramento->isVisible());
        e.PageControl1->setCurrentWidget(e.TabInsumos);
        aba.b_AtualizarInsumos->click();
        EXPECT_TRUE(aba.lblMensagem->isVisible());
        EXPECT_EQ(
            aba.lblMensagem->text(),
            u8("Não foi Possível gerar os Insumos pois o(s) Produto(s) \rP3\r não possuem Ficha Técnica."));
        EXPECT_FALSE(aba.cxGridInsumos->isVisible());
        // Both products now share sheet 1, so the recomputation gives 2 products x 2 materials = 4
        // rows.
        conn().execute("UPDATE QELTA_VEN.PRODUTO SET ID_FICHA_TECNICA = 1 WHERE SEQUENCIAL_PRODUTO = 3");
        aba.b_AtualizarInsumos->click();
        EXPECT_TRUE(aba.cxGridInsumos->isVisible());
        EXPECT_FALSE(aba.lblMensagem->isVisible());
        ASSERT_EQ(aba.Q_Insumos->recordCount(), 4);

        // An input typed by hand for the current row's product.
        aba.Q_Insumos->locate("SEQUENCIAL_PRODUTO", 1);
        // The dialog opens inside the click, so the code has to be ready first. The new input
        // takes its product from the current row, hence the locate before it.
        materialDigitado = "504";
        aba.b_addInsumo->click();
        ASSERT_EQ(aba.Q_Insumos->recordCount(), 5);
        EXPECT_TRUE(aba.Q_Insumos->locate("CODIGO_MATERIAL", 504));
        EXPECT_EQ(aba.Q_Insumos->fieldByName("ORIGEM").asString(), "M");
        EXPECT_EQ(aba.Q_Insumos->fieldByName("SEQUENCIAL_PRODUTO").asFloat(), 1);
        EXPECT_EQ(aba.Q_Insumos->fieldByName("CODIGO_CONTA_CONTABIL").asFloat(), 300);

        // The same material again for that product is refused in the dialog.
        aba.Q_Insumos->locate("CODIGO_MATERIAL", 504);
        aba.b_addInsumo->click();
        // The whole message list is searched, so the check does not depend on the refusal being
        // the last message shown.
        bool repetido = false;
        for (const auto& m : messages.shown)
            repetido |=
                m.text == u8("ATENÇÃO! Material já relacionado como insumo para o produto P1-Picanha");
        EXPECT_TRUE(repetido);
        // Counted in the table rather than the grid: 4 computed and 1 typed, so the refused repeat
        // was not stored.
        EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO").scalar().toInt(),
                  5);

        // A computed row stays; the typed one goes.
        const int computado = aba.Q_Insumos->locate("CODIGO_MATERIAL", 501) ? aba.Q_Insumos->recNo() : -1;
        // Deletion goes by the grid's selection, not by the dataset's current row: the cursor is
        // on 501 here, yet with nothing selected the click is refused.
        aba.cxGridInsumos->clearSelection();
        aba.b_delInsumo->click();
        EXPECT_EQ(ultimaMensagem(), u8("É necessário selecionar o(s) insumo(s) a ser(em) excluído(s)!"));
        aba.cxGridInsumos->selectRow(computado);
        aba.b_delInsumo->click();
        EXPECT_EQ(ultimaMensagem(), u8("Não é permitido excluir um insumo inserido pela Ficha Técnica!"));
        if (GetParam() == db::Backend::Sqlite)
            foto(e, "editor-insumos.png");
        aba.Q_Insumos->locate("CODIGO_MATERIAL", 504);
        // The computed row is still selected from the refused attempt and must not be part of this
        // deletion.
        aba.cxGridInsumos->clearSelection();
        aba.cxGridInsumos->selectRow(aba.Q_Insumos->recNo());
        aba.b_delInsumo->click();
        EXPECT_EQ(aba.Q_Insumos->recordCount(), 4);

        // An item saved or deleted on the items tab: the computed inputs follow.
        conn().execute(
            "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 40 WHERE ID_ITEM_TABELA_PCP = 10011");
        // The quantity was changed behind the editor's back, so the items tab is reopened to pick
        // it up. At 1 of material 501 per unit, the planned consumption goes from 20 to 40 x 1 =
        // 40.
        e.abaItens->abre();
        ASSERT_TRUE(aba.Q_Insumos->locate("CODIGO_MATERIAL", 501));
        // Product 3 uses material 501 as well, so the product has to be part of the condition.
        EXPECT_EQ(conn()
                      .execute("SELECT CONSUMO_PREVISTO FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE "
                               "CODIGO_MATERIAL = 501 "
                               "AND SEQUENCIAL_PRODUTO = 1")
                      .scalar()
                      .toDouble(),
                  40);
    });
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// A quantity typed on the closing tab reaches the items tab at once, so that a later change of the
// item from the same editor starts from it (instead of writing the old one back or being refused).
TEST_P(InsumosFechamentoTelaTest, AQuantityTypedOnTheClosingTabStays) {
    ordem(1003, 0);
    // Product 3 moves by 'M', so this item is the single row of the manual list; the order's own
    // item, of product 1, moves by 'A' and stays out of it.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                   "SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (10032, 1003, 3, 'A', 100, 'P')");
    altera(1003, [&](Editor& e) {
        db::DataSet& manual = *e.abaFechamento->Q_Manual;
        ASSERT_EQ(manual.recordCount(), 1);
        manual.edit();
        manual.fieldByName("QUANTIDADE_PRODUZIDA") = 75;
        manual.post();
        // The items tab has its own dataset over the same rows. It is read without being reopened,
        // so the 75 must have been carried over by the post itself.
        db::DataSet& itens = *e.abaItens->Q_ItemTabelaPCP;
        ASSERT_TRUE(itens.locate("ID_ITEM_TABELA_PCP", 10032.0));
        EXPECT_EQ(itens.fieldByName("QUANTIDADE_PRODUZIDA").asFloat(), 75);
    });
    // Read after the editor has closed, which shows that leaving it did not write an older
    // quantity back.
    EXPECT_EQ(conn()
                  .execute("SELECT QUANTIDADE_PRODUZIDA FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 10032")
                  .scalar()
                  .toDouble(),
              75);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// "Fe&chamento": what was produced, ending with the proposed date, reactivating, and the input
// consumption typed and finalised from the editor.
TEST_P(InsumosFechamentoTelaTest, ClosingTabEndsReactivatesAndFinalisesConsumption) {
    ordem(1002, 1);
    // Two boxes produced yesterday, not today, so that the proposed closing date can be told apart
    // from the current date.
    for (int i = 1; i <= 2; ++i)
        conn().execute(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
            "ID_TABELA_PCP, ID_ITEM_TABELA_PCP, PRODUCAO, ESPECIE_MOVIMENTO, DATA_PRODUCAO) "
            "VALUES (:i, :n, 1, 20, 1002, 10021, 1, 'PRD', :d)",
            {{"i", i}, {"n", QString("C%1").arg(i)}, {"d", db::naive(hoje.addDays(-1), QTime(9, 0))}});
    altera(1002, [&](Editor& e) {
        scheduling::AbaFechamento& aba = *e.abaFechamento;
        e.PageControl1->setCurrentWidget(e.TabFechamento);
        ASSERT_EQ(aba.Q_Automatico->recordCount(), 1);
        // The item is measured by unit 'U', so boxes count and their weight of 20 does not: 2
        // produced, 20 - 2 = 18 still to produce.
        EXPECT_EQ(aba.Q_Automatico->fieldByName("PRODUZIDO").asFloat(), 2);
        EXPECT_EQ(aba.Q_Automatico->fieldByName("A_PRODUZIR").asFloat(), 18);
        // The order's one item moves by 'A', so there is nothing to type by hand.
        EXPECT_FALSE(aba.gbManual->isVisible());
        EXPECT_EQ(e.btnEncerrar->text(), u8("&Encerrar Produção"));
        if (GetParam() == db::Backend::Sqlite)
            foto(e, "editor-fechamento.png");

        // The consumption screens need an ended order.
        aba.btnConsumoInsumos->click();
        EXPECT_EQ(ultimaMensagem(), u8("Atenção! A Ordem de Produção >> 1002 << ainda não foi Encerrada!"));

        // The click opens the end-date dialog, where the modal handler notes the proposed date and
        // confirms it.
        e.btnEncerrar->click();
        EXPECT_EQ(dataProposta, hoje.addDays(-1)); // the last production day
        EXPECT_EQ(coluna(1002, "SITUACAO").toString(), "C");
        EXPECT_EQ(e.btnEncerrar->text(), u8("&Reativar Produção"));
        EXPECT_FALSE(e.E_Encerramento->text().isEmpty());
        EXPECT_EQ(e.MainTable->fieldByName("SITUACAO").asString(), "C");
        // No recomputation was asked for: ending the order brought in the inputs, materials 501
        // and 502 of product 1.
        EXPECT_EQ(e.abaInsumos->Q_Insumos->recordCount(), 2);

        // The same button now reactivates, and the stored end date must go back to null along with
        // the situation.
        e.btnEncerrar->click();
        EXPECT_EQ(coluna(1002, "SITUACAO").toString(), "A");
        EXPECT_TRUE(coluna(1002, "DATA_ENCERRAMENTO").isNull());
        EXPECT_EQ(e.btnEncerrar->text(), u8("&Encerrar Produção"));

        // Ended again because the consumption dialog needs it; an ASSERT, since the steps below
        // make no sense on an open order.
        e.btnEncerrar->click();
        ASSERT_EQ(coluna(1002, "SITUACAO").toString(), "C");
        consumo = [&](scheduling::TF_ConsumoInsumosOrdemProducaoDetalhe& d) {
            ASSERT_EQ(d.Q_Detalhe->recordCount(), 2);
            EXPECT_EQ(d.btnFechar->text(), "&Fechar");
            if (GetParam() == db::Backend::Sqlite)
                foto(d, "consumo-insumos-detalhe.png");
            // Material 502 is the input whose sheet line allows alteration, which is why the edit
            // is tried on it.
            d.Q_Detalhe->locate("CODIGO_MATERIAL", 502);
            d.Q_Detalhe->edit();
            // Warehouse 10 is the one seeded, so 99 is unknown. The post shows its message and
            // then throws Abort; the row remains in edit, and cancel drops the bad value before
            // the consumption is finalised.
            d.Q_Detalhe->fieldByName("CODIGO_ALMOXARIFADO") = 99;
            EXPECT_THROW(d.Q_Detalhe->post(), db::Abort);
            EXPECT_EQ(ultimaMensagem(), u8("Atenção! Almoxarifado não cadastrado."));
            d.Q_Detalhe->cancel();
            d.btnFechar->click();
            EXPECT_EQ(d.btnFechar->text(), "&Reabrir");
            // Read from the table while the dialog is still open: finalising is stored at the
            // click, not on leaving.
            EXPECT_FALSE(coluna(1002, "DATA_FINALIZACAO_CONSUMO").isNull());
        };
        aba.btnConsumoInsumos->click();
        // The editor's own record shows the new date too, so it was refreshed after the dialog.
        EXPECT_FALSE(e.MainTable->fieldByName("DATA_FINALIZACAO_CONSUMO").isNull());
        // Finalised consumption holds the reactivation back.
        e.btnEncerrar->click();
        EXPECT_EQ(ultimaMensagem(),
                  u8("Não é possivel Encerrar/Reativar esta Ordem de Produção!\rÉ Necessário Reabrir a "
                     "Digitação dos Consumos!"));
        EXPECT_EQ(coluna(1002, "SITUACAO").toString(), "C");
    });
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// The list of orders to type consumption for, its filter checks, and the report of inputs
// without stock.
TEST_P(InsumosFechamentoTelaTest, ConsumptionListAndInputsWithoutStock) {
    ordem(1003, 1);
    for (int i = 1; i <= 2; ++i)
        conn().execute(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
            "ID_TABELA_PCP, ID_ITEM_TABELA_PCP, PRODUCAO, ESPECIE_MOVIMENTO, DATA_PRODUCAO) "
            "VALUES (:i, :n, 1, 20, 1003, 10031, 1, 'PRD', :d)",
            {{"i", i}, {"n", QString("C%1").arg(i)}, {"d", db::naive(hoje, QTime(9, 0))}});
    // No condition is needed, as this is the test's one order. Ending it by a plain update
    // bypasses the editor, so the consumed inputs must be calculated by the explicit call that
    // follows.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C', DATA_ENCERRAMENTO = :d",
                   {{"d", db::naive(hoje)}});
    server::call(conn(), "QELTA_PCP.PKG_TABELA_PCP.CALC_FICHA_TECNICA_CONSUMIDO", {1003, 1});
    scheduling::TF_ConsumoInsumosOrdemProducao lista;
    mostra(lista);
    // The trailing space belongs to the entry's text.
    EXPECT_EQ(lista.cmbLinha->itemText(lista.cmbLinha->count() - 1), "< Todas > ");
    // With the initial filters the order is listed as pending: it has ended, but its consumption
    // is not finalised. Checking finalised alone therefore leaves the list empty.
    EXPECT_TRUE(lista.Executa());
    ASSERT_EQ(lista.Q_Ordens->recordCount(), 1);
    EXPECT_EQ(lista.Q_Ordens->fieldByName("PROCESSO").asString(), "Desossa");
    if (GetParam() == db::Backend::Sqlite)
        foto(lista, "consumo-insumos-lista.png");
    lista.cbFinalizado->setChecked(true);
    lista.cbPendente->setChecked(false);
    EXPECT_TRUE(lista.Executa());
    EXPECT_EQ(lista.Q_Ordens->recordCount(), 0);
    // With both situations unchecked Executa refuses to search and returns false, which is
    // different from a search that finds nothing.
    lista.cbFinalizado->setChecked(false);
    EXPECT_FALSE(lista.Executa());
    EXPECT_EQ(ultimaMensagem(), u8("É Necessário Informar uma Situação!"));
    // One situation is checked again first, otherwise that refusal would come up instead of the
    // one about the dates.
    lista.cbPendente->setChecked(true);
    lista.edtFim->setDate(hoje.addDays(-1));
    EXPECT_FALSE(lista.Executa());
    EXPECT_EQ(ultimaMensagem(), u8("A data final deve ser maior que a data inicial!"));
    lista.close();

    scheduling::TF_ProgramacaoOrdemProducaoInsumosSemEstoque semEstoque;
    // False until the server routine has checked the order's stock; the same object then answers
    // true, so it looks again at every call.
    EXPECT_FALSE(semEstoque.VerificaInsumosSemEstoque());
    server::call(conn(), "QELTA_PCP.PKG_TABELA_PCP.VERIFICA_ESTOQUE_INSUMOS", {1003, 0});
    EXPECT_TRUE(semEstoque.VerificaInsumosSemEstoque());
    // Two boxes consumed 2 boxes of packaging and 0.1 of film; the warehouse holds neither.
    EXPECT_EQ(semEstoque.Q_SemEstoque->recordCount(), 2);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// A line that closes month by month: the closing button opens the partial-closing dialog, whose
// closing "Em Elaboração" then shows in the inputs tab's selector; the end-date dialog wants a date.
TEST_P(InsumosFechamentoTelaTest, PartialClosingFromTheEditor) {
    // The line must have this flag before the editor opens, as it decides that the closing button
    // leads to the partial dialog instead of the end-date one.
    conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET PERMITE_FECHAR_OP_ELABORACAO = 1");
    ordem(1004, 1);
    // Last day of the previous month. Year, month and length come from the shifted date, so
    // January falls back to December of the year before; 15 March 2024 gives 29 February 2024.
    const QDate fimDoMes(hoje.addMonths(-1).year(), hoje.addMonths(-1).month(),
                         hoje.addMonths(-1).daysInMonth());
    parcial = [&](scheduling::TF_ProgramacaoOrdemProducaoDetalheEncerrar& d) {
        EXPECT_EQ(d.windowTitle(), u8("Programação Ordem Produção - Encerramento"));
        // The day before the month's end is refused, and the dialog stays open with the chosen
        // option, so that correcting the date is enough for the second attempt.
        d.edtDataEncerramento->setDate(fimDoMes.addDays(-1));
        d.rbElaboracao->setChecked(true);
        d.btnEncerrar->click();
        EXPECT_EQ(ultimaMensagem(), u8("Atenção! Somente é permitido informar o último dia do mês, para "
                                       "encerramento em Elaboração!"));
        d.edtDataEncerramento->setDate(fimDoMes);
        d.btnEncerrar->click();
        // One row after two clicks: the refused attempt added none.
        EXPECT_EQ(d.Q_Encerramentos->recordCount(), 1);
        EXPECT_EQ(d.Q_Encerramentos->fieldByName("PRODUCAO").asString(), u8("Em Elaboração"));
    };
    altera(1004, [&](Editor& e) {
        e.PageControl1->setCurrentWidget(e.TabFechamento);
        e.btnEncerrar->click();
        EXPECT_EQ(e.B_Fechar->text(), "&Fechar Parcial");
        e.PageControl1->setCurrentWidget(e.TabInsumos);
        EXPECT_TRUE(e.abaInsumos->Panel_Encerramento->isVisible());
        // The closing is the second entry of the selector, at index 1, and its text is the date
        // followed by the production state.
        ASSERT_EQ(e.abaInsumos->cmbEncerramento->count(), 2);
        EXPECT_EQ(e.abaInsumos->cmbEncerramento->itemText(1),
                  fimDoMes.toString("dd/MM/yyyy") + u8(" - Produção em Elaboração"));
    });
    // Checked once the editor has closed, so the partial closing outlives it.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO").scalar().toInt(), 1);

    // Used directly, without going modal, so the handler does not take part. Prepared with a null
    // date, it must refuse the confirmation and leave vConfirma false.
    scheduling::TF_ProgramacaoOrdemProducaoDetalheEncerramento data;
    data.prepara(QDate(), true);
    data.SpeedButton2Click();
    EXPECT_FALSE(data.vConfirma);
    EXPECT_EQ(ultimaMensagem(),
              u8("É Necessário Informar uma Data de Encerramento para a Ordem de Produção!"));
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}
