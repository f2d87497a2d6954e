/*
 * Drives the order editor's raw-material and cutting-mix tabs through their widgets and then
 * checks the rows left in the database. A test hands a script to edita, which opens the planning
 * board and clicks its change button; the modal handler installed by SetUp runs that script on the
 * editor, and further scripts on the dialogs the editor opens in turn. Scripts, prepared answers
 * and shown messages are fixture state shared with the handler, so they must be set before the
 * click that needs them. The handler closes error windows and keeps their text in erros.
 */
#include "../../shell/ShellFixture.h"
#include "WidgetDriving.h"
#include "framework/DataControls.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "scheduling/screens/AbaMateriaPrima.h"
#include "scheduling/screens/AbaMixCorte.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMateria.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMateriaPrimaManual.h"
#include "shell/CommonRoutines.h"
#include "shell/Erro.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

using namespace qelta;
using scheduling::TF_ProgramacaoOrdemProducao;
using test::digita;
using test::mostra;
using Editor = scheduling::TF_ProgramacaoOrdemProducaoDetalhe;
using DialogoMateria = scheduling::TF_ProgramacaoOrdemProducaoDetalheMateria;
using DialogoManual = scheduling::TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual;
using DialogoMix = scheduling::TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte;

namespace {

// The tests run once per backend under the same file names, so just the SQLite run writes
// pictures; on other backends the call does nothing.
void foto(QWidget& w, const char* nome, db::Backend backend) {
    if (backend != db::Backend::Sqlite)
        return;
    QDir().mkpath(QELTA_SCREENSHOT_DIR);
    EXPECT_TRUE(w.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/" + nome));
}

} // namespace

// The raw-material tab and its dialogs as the planner uses them: typed rows go through the
// raw-material rules, weighings through theirs, the cutting mix through the mix's.
class MateriaPrimaTelaTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to stop
        // by itself before it touches the connection.
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, UTILIZA_WF_PRODUCAO, VERSAO_CONTROLE_ESTOQUE) VALUES "
            "(1, 0, 2);"
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (1, 'Matriz', '7');"
            "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "PESAGEM, OPERACAO_PRODUCAO, FORMA_ENTRADA_PADRAO) VALUES (1, 1, 'DESOSSA', 1, 'D', 1, 1, 'M');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "PESAGEM, OPERACAO_PRODUCAO, UTILIZA_MIX_CORTE) VALUES (3, 1, 'MIX', 1, 'D', 1, 1, 1);"
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA) VALUES (1, 1);"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO, TIPO_PROCESSO) "
            "VALUES (7, 'BOI', 'Bovinos', 1, 'D');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (500, 'Traseiro');"
            "INSERT INTO QELTA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, ID_FAMILIA, "
            "CODIGO_MATERIAL) "
            "VALUES (1, 7, 500);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) "
            "VALUES (1, 'TRAS', 'Traseiro bovino', 500);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (3, "
            "'PICA', 'Picanha');"
            "INSERT INTO QELTA_PCP.PROCEDENCIA (ID_PROCEDENCIA, DESCRICAO, METODO_CUSTO_MP) VALUES (1, "
            "'Abate "
            "proprio', 'ANT');"
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
            "DESCRICAO, OPERACAO) "
            "VALUES (10, 1, 1, 'Producao', 'PR');"
            "INSERT INTO QELTA_PCP.MIX_CORTE (ID_MIX_CORTE, DESCRICAO) VALUES (1, 'Traseiro especial');"
            "INSERT INTO QELTA_PCP.MIX_CORTE (ID_MIX_CORTE, DESCRICAO) VALUES (2, 'Dianteiro');"
            "INSERT INTO QELTA_PCP.MIX_CORTE_PRODUTO (ID_MIX_CORTE_PRODUTO, ID_MIX_CORTE, "
            "SEQUENCIAL_PRODUTO, TIPO, "
            "PERCENTUAL) VALUES (1, 1, 1, 'M', 100);"
            "INSERT INTO QELTA_PCP.MIX_CORTE_PRODUTO (ID_MIX_CORTE_PRODUTO, ID_MIX_CORTE, "
            "SEQUENCIAL_PRODUTO, TIPO, "
            "PERCENTUAL) VALUES (2, 1, 3, 'P', 20);");
        for (int line : {1, 3})
            conn().execute(
                "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (:l, :u)",
                {{"l", line}, {"u", shell::UsuarioAtual()}});
        server::call(conn(), "QELTA.PKG_QELTA.SET_EMPRESA", {1});
        // Stands in for the user at modal windows: the type of the window decides which script
        // runs, and the value returned is the window's result. A window that matches none of the
        // earlier branches is taken to be the editor.
        messages.onModal = [this](QWidget& w) {
            if (auto* e = dynamic_cast<shell::TF_Erro*>(&w)) {
                erros << e->Memo1->toPlainText();
                return 0;
            }
            // The editor is ruled out so that it reaches roteiro at the end, even where it is a
            // TF_DetailGrid5 itself.
            if (auto* d = dynamic_cast<framework::TF_DetailGrid5*>(&w); d && !dynamic_cast<Editor*>(&w)) {
                mostra(*d);
                if (noDialogo)
                    noDialogo(*d);
                // A dialog that saved has closed itself. One still open, say after a refused save,
                // goes out through its own exit button.
                if (d->isVisible()) {
                    messages.answers = {ui::No}; // leave without saving
                    d->B_Sair->click();
                }
                d->hide();
                return d->result();
            }
            if (auto* m = dynamic_cast<DialogoMix*>(&w)) {
                mostra(*m);
                if (noMix)
                    noMix(*m);
                m->hide();
                return m->result();
            }
            // The cast to a reference throws std::bad_cast for a window of an unexpected type,
            // where a pointer would silently be null.
            auto& editor = dynamic_cast<Editor&>(w);
            mostra(editor);
            if (roteiro)
                roteiro(editor);
            if (editor.isVisible())
                editor.B_Sair->click();
            editor.hide();
            return editor.result();
        };
    }
    void ordem(int id, int line) {
        conn().execute(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, ORIGEM, ID_FAMILIA, QUANTIDADE, LIBERADO, OPERACAO) "
            "VALUES (:id, 1, :l, 'ORDEM', :dt, 1, 'A', 'P', 7, 10, 0, 'P')",
            {{"id", id}, {"l", line}, {"dt", db::naive(shell::DataHoraServidor().date())}});
    }
    // Opens the order in the editor and runs the script there. The script runs while B_AlteraClick
    // is still busy, through the modal handler, so what it captures by reference is alive. An
    // ASSERT that fails here leaves only this method, and the test body carries on with the
    // database as it was.
    void edita(int line, int id, std::function<void(Editor&)> script) {
        TF_ProgramacaoOrdemProducao board;
        board.show();
        QApplication::processEvents();
        ASSERT_TRUE(board.selecionaLinha(line));
        ASSERT_TRUE(board.MainTable->locate("ID_TABELA_PCP", id));
        roteiro = std::move(script);
        board.B_AlteraClick();
    }
    // Gives an empty text when nothing was shown. Clearing messages.shown before an action keeps
    // an earlier message from being taken for the new one.
    QString ultimaMensagem() const {
        return messages.shown.isEmpty() ? QString() : messages.shown.last().text;
    }
    int contagem(const char* sql) { return conn().execute(sql).scalar().toInt(); }
    QVariant valor(const char* sql) { return conn().execute(sql).scalar(); }

    // An empty function means that the window is just shown and closed. The dialog scripts are set
    // from inside the editor script, because they differ from one button click to the next.
    std::function<void(Editor&)> roteiro;
    std::function<void(framework::TF_DetailGrid5&)> noDialogo;
    std::function<void(DialogoMix&)> noMix;
    QStringList erros;
};
QELTA_BOTH_BACKENDS(MateriaPrimaTelaTest);

TEST_P(MateriaPrimaTelaTest, RawMaterialAndManualWeighingsAreTypedThroughTheRules) {
    ordem(1001, 1);
    edita(1, 1001, [&](Editor& e) {
        scheduling::AbaMateriaPrima& aba = *e.abaMateriaPrima;
        ASSERT_TRUE(aba.b_addMateria->isEnabled());
        EXPECT_TRUE(aba.GroupPesagemManual->isVisible()); // version 2, typed by hand
        // The click on the add button returns only after the modal dialog is done, so each script
        // is assigned before its click and replaced before the next.
        noDialogo = [&](framework::TF_DetailGrid5& w) {
            auto& d = dynamic_cast<DialogoMateria&>(w);
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Detalhes Matéria-Prima"));
            EXPECT_EQ(d.height(), 699);                   // neither slaughter lots nor terminals
            EXPECT_FALSE(d.DBEditDataAbate->isEnabled()); // until an origin is chosen
            digita(d.DBEditProduto, "PICA");
            EXPECT_THROW(d.ExecutaOnExit(), db::Abort);
            EXPECT_EQ(ultimaMensagem(),
                      QString::fromUtf8("Produto não cadastrado para a familia de rendimento! "
                                        "Verifique os Parâmetros do Rendimento(Matéria-Prima)."));
            digita(d.DBEditProduto, "TRAS");
            d.ExecutaOnExit();
            EXPECT_EQ(d.DBEditDescricaoProduto->text(), "Traseiro bovino");
            digita(d.DBEditQuantidade, "2");
            digita(d.DBEditProcedencia, "1");
            d.ExecutaOnExit();
            // Origin 1 was seeded with cost method 'ANT', which gives this text and opens the
            // slaughter date that was closed before.
            EXPECT_EQ(d.Descritivo_Valorizacao_Custo, "ABATE DO DIA ANTERIOR");
            EXPECT_TRUE(d.DBEditDataAbate->isEnabled());
            messages.shown.clear();
            d.B_Grava->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("É Necessário Informar o Lote!"));
            // The planner types lot number 1; the stored row carries the lot's key,
            // ID_PARAMETRO_LOTE 10, as the count after the editor shows.
            digita(d.DBEditLote, "1");
            d.ExecutaOnExit();
            EXPECT_EQ(d.DBEditDescricaoLote->text(), "Producao");
            foto(d, "editor-materia-prima-dialogo.png", GetParam());
            d.B_Grava->click();
            EXPECT_FALSE(d.isVisible());
        };
        aba.b_addMateria->click();
        ASSERT_EQ(aba.Q_OrdemProducao->recordCount(), 1) << erros.join("\n").toStdString();

        // Manual weighings: numbered in turn, up to the raw material's quantity.
        noDialogo = [&](framework::TF_DetailGrid5& w) {
            auto& d = dynamic_cast<DialogoManual&>(w);
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Matéria-Prima"));
            EXPECT_FALSE(d.DBEditLote->isReadOnly());
            digita(d.DBEditLote, "1");
            d.ExecutaOnExit();
            digita(d.DBEditProduto, "TRAS");
            d.ExecutaOnExit();
            EXPECT_EQ(d.DBEditNumero->text(), "1");
            digita(d.DBEditPeso, "0");
            // Enter on a weight of 0 moves on instead of saving.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(d.DBEditPeso, &enter);
            EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA"), 0);
            EXPECT_NE(QApplication::focusWidget(), d.DBEditPeso);
            foto(d, "editor-materia-prima-manual.png", GetParam());
            // The button does accept the weight of 0 that Enter passed over, and this row is the
            // first of the two counted below.
            d.B_Grava->click();
            EXPECT_FALSE(d.isVisible());
        };
        aba.b_addPesagem->click();
        noDialogo = [&](framework::TF_DetailGrid5& w) {
            auto& d = dynamic_cast<DialogoManual&>(w);
            // The last lot and product come back; the number follows.
            EXPECT_EQ(d.DBEditProduto->text(), "TRAS");
            EXPECT_EQ(d.DBEditNumero->text(), "2");
            digita(d.DBEditPeso, "81,5");
            d.B_Grava->click();
        };
        aba.b_addPesagem->click();
        // Two weighings already fill the quantity of 2 typed for TRAS, so the third save is
        // refused. If the dialog stays open, the modal handler leaves it with No, and the record
        // count remains 2.
        noDialogo = [&](framework::TF_DetailGrid5& w) {
            auto& d = dynamic_cast<DialogoManual&>(w);
            digita(d.DBEditPeso, "80");
            messages.shown.clear();
            d.B_Grava->click();
            EXPECT_EQ(ultimaMensagem(),
                      QString::fromUtf8("ATENÇÃO!  Já foi informado a quantidade total de peças para "
                                        "a Matéria-Prima TRAS."));
        };
        aba.b_addPesagem->click();
        EXPECT_EQ(aba.Q_PesagemManual->recordCount(), 2);
        e.PageControl1->setCurrentWidget(e.TabMateriaPrima);
        foto(e, "editor-materia-prima.png", GetParam());

        // A weighed raw material stays.
        messages.answers = {ui::Yes};
        // Yes is ready for the confirmation, so what stops the deletion is the rule on weighings
        // and not the answer.
        aba.b_delMateria->click();
        EXPECT_EQ(ultimaMensagem(),
                  QString::fromUtf8("Atenção! Pesagem Matéria-Prima não pode ser excluída, existe "
                                    "pesagem da Desossa!"));
    });
    EXPECT_EQ(
        contagem(
            "SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE QUANTIDADE = 2 AND ID_PARAMETRO_LOTE = 10"),
        1);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA WHERE FORMA_ENTRADA = 'M'"), 2);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// An item with boxes is produced (whatever the closing tab typed): the raw material keeps the
// slaughter date its items were produced with.
TEST_P(MateriaPrimaTelaTest, TheSlaughterDateOfProducedItemsStays) {
    ordem(1001, 1);
    // Raw material and item both carry 1 March 2024, and the box in LOTE_ENTRADA is tied to item 1
    // by ID_ITEM_TABELA_PCP. That box brings the rule into play, as the item itself is still in
    // SITUACAO 'A'.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE, "
        "SOBRA, ID_PROCEDENCIA, DATA_ABATE) VALUES (1, 1001, 1, 10, 0, 1, '2024-03-01 00:00:00');"
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO, "
        "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, DATA_ABATE) VALUES (1, 1001, 3, 'A', 100, 'P', "
        "'2024-03-01 00:00:00');"
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
        "ID_ITEM_TABELA_PCP, PESO, PRODUCAO) VALUES (1, '000000001', 3, 1001, 1, 21.5, 1);");
    edita(1, 1001, [&](Editor& e) {
        db::DataSet& materia = *e.abaMateriaPrima->Q_OrdemProducao;
        ASSERT_EQ(materia.recordCount(), 1);
        materia.edit();
        materia.fieldByName("DATA_ABATE") = db::naive(QDate(2024, 3, 2));
        messages.shown.clear();
        EXPECT_THROW(materia.post(), db::Abort);
        EXPECT_EQ(ultimaMensagem(),
                  QString::fromUtf8("A \"data de abate\" informada é diferente da cadastrada nos itens à serem "
                                    "produzidos.\rTodos os itens possuem data de abate \"01/03/2024\"!"));
        // The refused change is dropped before the editor closes, so that leaving does not try to
        // post it again; No is ready should the editor ask a question.
        materia.cancel();
        messages.answers = {ui::No};
    });
    EXPECT_EQ(valor("SELECT DATA_ABATE FROM QELTA_PCP.ORDEM_PRODUCAO").toDateTime(), db::naive(QDate(2024, 3, 1)));
}

TEST_P(MateriaPrimaTelaTest, CuttingMixDialogProgramsTheOrder) {
    ordem(1002, 3);
    edita(3, 1002, [&](Editor& e) {
        EXPECT_EQ(e.PageControl1->currentWidget(), e.TabMixCorte);
        EXPECT_FALSE(e.abaMateriaPrima->b_addMateria->isEnabled()); // the mix gives the raw material
        noMix = [&](DialogoMix& d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Itens da Ordem de Produção - Mix Corte"));
            ASSERT_EQ(d.gridMix->rowCount(), 2);
            d.gridMix->item(0, 2)->setText("1000");
            messages.shown.clear();
            // Refused for lack of a lot. The 1000 is not typed again before the second click, so
            // the refusal must not clear the grid.
            d.SpeedButton2->click();
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("Atenção! Informe o campo Lote!"));
            digita(d.edtLote, "1");
            digita(d.edtProcedencia, "1");
            d.edtDataAbate->setFocus();
            EXPECT_EQ(d.edtDescricaoLote->text(), "Producao");
            EXPECT_EQ(d.edtDescricaoProcedencia->text(), QString::fromUtf8("Abate proprio"));
            foto(d, "editor-mix-corte.png", GetParam());
            d.SpeedButton2->click();
        };
        e.abaMixCorte->b_addMix->click();
        EXPECT_EQ(e.abaMixCorte->Q_MixCorte->recordCount(), 1);
        EXPECT_EQ(e.abaMateriaPrima->Q_OrdemProducao->recordCount(), 1);
    });
    // TRAS stands at 100 percent in the mix, so 1000 programmed asks for 1000 of it; PICA at 20
    // percent gives 1000 * 20 / 100 = 200 to produce.
    EXPECT_EQ(
        contagem(
            "SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE SEQUENCIAL_PRODUTO = 1 AND QUANTIDADE = "
            "1000 AND ID_PROCEDENCIA = 1"),
        1);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE SEQUENCIAL_PRODUTO = 3 AND "
                       "QUANTIDADE_PRODUZIR = 200"),
              1);

    // Quantities read back as they are shown, whichever decimal mark was typed; text that is
    // not a number is refused and leaves the order's mix as it was.
    struct Caso {
        const char* digitado;
        double gravado; // the mix's stored quantity afterwards
    };
    // The cases run in sequence on the same order, each starting from the quantity stored before
    // it. A lone dot is a decimal mark, so "1.125" is a little over one and not a thousand; with a
    // comma present the dot only groups, so "1.250,5" is 1250.5. "12,5x" is refused and therefore
    // expects the 1250.5 of the case before.
    for (const Caso& caso : {Caso{"12.5", 12.5}, Caso{"1.125", 1.125}, Caso{"1.250,5", 1250.5},
                             Caso{"12,5x", 1250.5}}) {
        SCOPED_TRACE(caso.digitado);
        edita(3, 1002, [&](Editor& e) {
            noMix = [&](DialogoMix& d) {
                ASSERT_EQ(d.gridMix->rowCount(), 2);
                // On the first pass this is the 1000 stored above, later the quantity of the case
                // before. A stored 1.125 would fail here if it were shown in a form that reads
                // back as another number.
                const QString mostrado = d.gridMix->item(0, 2)->text();
                // The quantity shown reads back as the stored one.
                EXPECT_EQ(framework::valorDoTexto(mostrado, db::FieldType::Number).toDouble(),
                          valor("SELECT QUANTIDADE_PROGRAMADA FROM QELTA_PCP.ITEM_TABELA_PCP_MIX").toDouble());
                d.gridMix->item(0, 2)->setText(caso.digitado);
                messages.shown.clear();
                d.SpeedButton2->click();
                // Two cases end at 1250.5, so the typed text tells the refused one from the one
                // that stored it.
                if (caso.gravado == 1250.5 && QString(caso.digitado) != "1.250,5") {
                    EXPECT_EQ(ultimaMensagem(),
                              QString::fromUtf8("\"%1\" não é um número válido.").arg(caso.digitado));
                }
            };
            e.abaMixCorte->b_addMix->click();
        });
        EXPECT_EQ(valor("SELECT QUANTIDADE_PROGRAMADA FROM QELTA_PCP.ITEM_TABELA_PCP_MIX").toDouble(), caso.gravado);
        // Programming the mix again must not add a second raw-material row to the order.
        EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO"), 1);
    }
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}
