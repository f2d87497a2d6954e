/*
 * Checks the search dialogs from two sides: the functions that rewrite the SQL text are called
 * directly, and the dialogs are opened over rows inserted for the test. A dialog test first hands
 * a script to whenShown and then calls Open; the message service runs the script on the dialog in
 * place of a user, and Open turns the outcome into a value, a list or nothing. The script must be
 * set before Open is called. What the script sees is copied to locals of the test and mostly
 * checked once Open has returned.
 */
#include "../shell/ShellFixture.h"
#include "framework/PesquisaGlobal5.h"
#include "platform/db/DateTime.h"
#include "shell/Erro.h"
#include "shell/Library.h"
#include "shell/MensagemPadrao.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>

using namespace qelta;
using namespace qelta::framework;

// The query is wrapped as a derived table named PESQUISA, followed by one marker comment per
// clause. A clause sits below its marker, so a new search or sort can replace its own line and
// leave the other alone. The list starts with no WHERE line, and with an ORDER BY made from the
// trimmed column name.
TEST(PesquisaTexto, SearchAndSortReplaceOnlyTheirOwnLines) {
    QStringList lines = montaTextoPesquisa("SELECT A, B\nFROM T", " Nome ");
    EXPECT_EQ(lines, (QStringList{"SELECT * FROM (", "SELECT A, B", "FROM T", ") PESQUISA", "/* Clausula WHERE */",
                                  "/* Clausula ORDER BY */", "ORDER BY \"Nome\""}));
    // The return value is the text to bind, not SQL: " ab " is trimmed, upper-cased and wrapped
    // for "Contendo", giving "%AB%". "Iniciado" adds only the trailing wildcard, so "X" in lower
    // case becomes "x%".
    EXPECT_EQ(aplicaPesquisa(lines, "B", "Contendo", CaixaPesquisa::Maiusculas, " ab "), "%AB%");
    EXPECT_EQ(aplicaPesquisa(lines, "A", "Iniciado", CaixaPesquisa::Minusculas, "X"), "x%");
    EXPECT_EQ(lines.count("/* Clausula WHERE */"), 1);
    // Only the second search may remain: column A under LOWER, with the typed value left out of
    // the text and represented by :valor_pesquisa.
    EXPECT_EQ(lines.filter("WHERE LOWER(CAST(\"A\" AS VARCHAR(4000))) LIKE :valor_pesquisa").size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression("^WHERE ")).size(), 1);
    // A quote inside a quoted SQL identifier is written twice, so Co"luna must come out as
    // "Co""luna" or the identifier would end early.
    aplicaOrdem(lines, "Co\"luna");
    EXPECT_EQ(lines.last(), "ORDER BY \"Co\"\"luna\"");
    EXPECT_EQ(lines.filter(QRegularExpression("^WHERE ")).size(), 1); // the search stays
    EXPECT_EQ(lines.filter(QRegularExpression("^ORDER BY")).size(), 1);
    // An exact comparison puts no case function around the column and no wildcards around the
    // value. The apostrophe comes back single, because a bound value needs no escaping.
    EXPECT_EQ(aplicaPesquisa(lines, "A", "<>", CaixaPesquisa::Identico, "it's"), "it's");
    EXPECT_TRUE(lines.contains("WHERE CAST(\"A\" AS VARCHAR(4000)) <> :valor_pesquisa"));
}

class PesquisaTest : public test::ShellTest {
protected:
    // A skip raised in the base SetUp only returns from that function, so it is tested again here
    // before the connection is used.
    void SetUp() override {
        ShellTest::SetUp();
        if (IsSkipped())
            return;
        // Code 4 also contains "ab" but is excluded by the query in `sql`. A search that escaped
        // the wrapped query would find three rows instead of two.
        const std::pair<int, const char*> rows[] = {{1, "xABy"}, {2, "Abc"}, {3, "zzz"}, {4, "Outro ab"}};
        for (const auto& [code, name] : rows)
            conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:c, :n)",
                           {{"c", code}, {"n", name}});
    }
    // Runs `script` inside the dialog as the user would, then closes it with its result.
    void whenShown(std::function<void(TPesquisaBase&)> script) {
        // The script is captured by value because whenShown returns before the dialog opens.
        // Locals the script itself captured by reference must live until Open returns. The cast is
        // unchecked, so while this handler is installed only dialogs derived from TPesquisaBase
        // may be opened.
        messages.onModal = [script](QWidget& w) {
            auto& d = static_cast<TPesquisaBase&>(w);
            script(d);
            return d.result();
        };
    }
    const QString sql = "SELECT CODIGO_EMPRESA AS CODIGO, RAZAO_SOCIAL AS NOME FROM QELTA_FIS.EMPRESA "
                        "WHERE CODIGO_EMPRESA < 4";
};
QELTA_BOTH_BACKENDS(PesquisaTest);

TEST_P(PesquisaTest, SearchSortAndChoose) {
    int found = -1;
    QStringList order;
    whenShown([&](TPesquisaBase& d) {
        // The rest of the script relies on these defaults: index 1 is NOME, and "Contendo" in
        // upper case lets "ab" match both "xABy" and "Abc".
        EXPECT_EQ(d.ComboBox1->currentIndex(), 1);
        EXPECT_EQ(d.ComboBox2->currentText(), "Contendo");
        EXPECT_TRUE(d.RadioMaiuscula->isChecked());
        EXPECT_FALSE(d.B_Localiza->isEnabled());
        d.Word_Search->setText("ab");
        EXPECT_TRUE(d.B_Localiza->isEnabled());
        d.B_LocalizaClick();
        d.B_LocalizaClick(); // a second search replaces the first
        found = d.query().recordCount();
        d.OrdenaPorColuna(1); // by name, keeping the search
        for (int r = 0; r < d.query().recordCount(); ++r)
            order << d.query().value(r, 1).toString();
        // After the sort, row 1 is "xABy", whose code is 1. In code order the same row would be
        // "Abc" and the result 2, so the chosen value also proves that the sort took effect.
        d.DBGrid1->selectRow(1);
        d.accept();
    });
    const QVariant chosen = shell::F_PesquisaGlobal5->Open(sql);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(order, (QStringList{"Abc", "xABy"}));
    EXPECT_EQ(chosen.toDouble(), 1);

    // Exact case with "=": one row found confirms at once; blanks around the text are ignored.
    whenShown([](TPesquisaBase& d) {
        d.RadioIdentico->setChecked(true);
        d.ComboBox2->setCurrentText("=");
        d.Word_Search->setText("  Abc ");
        // There is no accept() here: the click alone has to leave the dialog with an accepted
        // result, and Open then returns code 2.
        d.B_LocalizaClick();
    });
    EXPECT_EQ(shell::F_PesquisaGlobal5->Open(sql).toDouble(), 2);
    whenShown([](TPesquisaBase& d) {
        d.RadioIdentico->setChecked(true);
        d.ComboBox2->setCurrentText("=");
        d.Word_Search->setText("abc");
        d.B_LocalizaClick();
        // A search without hits leaves the dialog open, so the script has to close it itself.
        EXPECT_EQ(d.query().recordCount(), 0);
        d.reject();
    });
    EXPECT_FALSE(shell::F_PesquisaGlobal5->Open(sql).isValid()); // cancelled
}

TEST_P(PesquisaTest, RowidIsNeitherShownNorOffered) {
    // Column 0 is aliased ROWID in the query below. The grid keeps it hidden, and the list of
    // searchable columns holds just NOME.
    whenShown([](TPesquisaBase& d) {
        EXPECT_TRUE(d.DBGrid1->isColumnHidden(0));
        EXPECT_EQ(d.ComboBox1->findText("ROWID", Qt::MatchFixedString), -1);
        EXPECT_EQ(d.ComboBox1->count(), 1);
        d.accept();
    });
    // The query has no ORDER BY, so "Abc" can be relied on as the first of the four names only
    // because "NOME" is passed as the sort column. The script accepts without choosing a row.
    const QVariant v = shell::F_PesquisaGlobal5->Open(
        "SELECT CODIGO_EMPRESA AS ROWID, RAZAO_SOCIAL AS NOME FROM QELTA_FIS.EMPRESA", 2, 2, 3, pgWordSearch, "NOME");
    EXPECT_EQ(v.toString(), "Abc"); // ordered by name
}

TEST_P(PesquisaTest, SeveralRowsInMarkingOrder) {
    // One dialog object serves all five Open calls, so marks must not carry over: after the call
    // that marks everything, the search for "zz" still returns a single name.
    TF_PesquisaMultiplaSelecao5 dialog;
    whenShown([](TPesquisaBase& d) {
        auto* sel = d.DBGrid1->selectionModel();
        // Index 2 is marked before index 0, and the ORDER BY in the query fixes which rows these
        // are: codes 3 and 1. The result must be "zzz", "xABy", not the order of the grid.
        sel->select(d.DBGrid1->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(d.DBGrid1->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        d.accept();
    });
    EXPECT_EQ(dialog.Open(sql + " ORDER BY CODIGO_EMPRESA", 2), (QStringList{"zzz", "xABy"}));

    whenShown([](TPesquisaBase& d) {
        static_cast<TF_PesquisaMultiplaSelecao5&>(d).B_SelecionarTudoClick();
        d.accept();
    });
    EXPECT_EQ(dialog.Open(sql + " ORDER BY CODIGO_EMPRESA")->size(), 3);

    whenShown([](TPesquisaBase& d) {
        d.Word_Search->setText("zz");
        d.B_LocalizaClick(); // one row: confirmed at once
    });
    EXPECT_EQ(dialog.Open(sql, 2), QStringList{"zzz"});

    // Cancelling gives no list at all, which a caller can tell apart from the empty list that OK
    // with nothing marked returns.
    whenShown([](TPesquisaBase& d) { d.reject(); });
    EXPECT_FALSE(dialog.Open(sql).has_value());

    // OK with nothing marked: an empty list, not the current row.
    whenShown([](TPesquisaBase& d) {
        // Making a row current also selects it. clearSelection() then removes the mark but keeps
        // the current row, which is exactly the state in which the dialog could return the wrong
        // thing.
        d.DBGrid1->setCurrentIndex(d.DBGrid1->model()->index(1, 0));
        d.DBGrid1->clearSelection();
        d.accept();
    });
    EXPECT_EQ(dialog.Open(sql + " ORDER BY CODIGO_EMPRESA", 2), QStringList());
}

// What the grid shows is what the user types: dates as dd/mm/yyyy, numbers with a comma.
TEST_P(PesquisaTest, DatesAndNumbersAreSearchedAsTheGridShowsThem) {
    for (const QString& ddl : conn().dialect().translateDdl(
             "CREATE TABLE QELTA.PESQUISA_TESTE (CODIGO NUMERIC, PESO NUMERIC, PRODUCAO TIMESTAMP)"))
        conn().executeScript(ddl);
    // The values cover midnight, a full hour, a time with seconds, a fraction below one, a
    // negative number and a long one. No two rows share a weight or a date, so an exact search can
    // find only one.
    const struct {
        double peso;
        QDateTime producao;
    } rows[] = {{12.5, db::naive(QDate(2026, 3, 5))},
                {7.25, db::naive(QDate(2026, 3, 4), QTime(23, 0))},
                {100, db::naive(QDate(2025, 12, 31), QTime(6, 30, 15))},
                {0.1, db::naive(QDate(2026, 1, 2))},
                {-3.75, db::naive(QDate(2026, 3, 14))},
                {1234567.891, db::naive(QDate(2026, 3, 15))}};
    int codigo = 1;
    for (const auto& r : rows)
        conn().execute("INSERT INTO QELTA.PESQUISA_TESTE (CODIGO, PESO, PRODUCAO) VALUES (:c, :p, :d)",
                       {{"c", codigo++}, {"p", r.peso}, {"d", r.producao}});
    const QString tabela = "SELECT CODIGO, PESO, PRODUCAO FROM QELTA.PESQUISA_TESTE";

    // Typing any value exactly as the grid shows it finds its row.
    for (int row = 0; row < int(std::size(rows)); ++row)
        for (int column : {1, 2}) {
            QString shown;
            // No query gives -1 records, so the check also fails if the script never ran.
            int found = -1;
            whenShown([&](TPesquisaBase& d) {
                // The query has no ORDER BY, so the row is located by its code, which counts from
                // 1 while `row` counts from 0.
                const int r = [&] {
                    for (int i = 0; i < d.query().recordCount(); ++i)
                        if (d.query().value(i, 0).toDouble() == row + 1)
                            return i;
                    return -1;
                }();
                shown = d.query().displayText(r, column);
                // Grid columns and list entries share their numbering here because the query has
                // no hidden ROWID column.
                d.ComboBox1->setCurrentIndex(column);
                d.ComboBox2->setCurrentText("=");
                d.Word_Search->setText(shown);
                d.B_LocalizaClick();
                found = d.query().recordCount();
                // A single hit has already confirmed the dialog. The count is read first, and the
                // value of Open is ignored, so rejecting afterwards does no harm.
                d.reject();
            });
            shell::F_PesquisaGlobal5->Open(tabela);
            EXPECT_EQ(found, 1) << "row " << row + 1 << " column " << column << ": " << shown.toStdString();
        }

    // A midnight value is matched by its date alone, hence "=" with "05/03/2026". "03/2026" finds
    // the four rows dated in March 2026. "12.5" finds nothing, because the weight is compared as
    // the text "12,5".
    const struct {
        int column;
        const char* op;
        const char* typed;
        int found;
    } cases[] = {{2, "=", "05/03/2026", 1},           {2, "Contendo", "03/2026", 4},
                 {2, "Iniciado", "04/03/2026 23", 1}, {1, "=", "12,5", 1},
                 {1, "Iniciado", "7,2", 1},           {1, "=", "100", 1},
                 {1, "Contendo", "567,89", 1},        {1, "=", "12.5", 0}};
    for (const auto& c : cases) {
        int found = -1;
        whenShown([&](TPesquisaBase& d) {
            d.ComboBox1->setCurrentIndex(c.column);
            d.ComboBox2->setCurrentText(c.op);
            d.Word_Search->setText(c.typed);
            d.B_LocalizaClick();
            found = d.query().recordCount();
            d.reject();
        });
        shell::F_PesquisaGlobal5->Open(tabela);
        EXPECT_EQ(found, c.found) << c.op << " " << c.typed;
    }
}

// "%" and "_" typed by the user are wildcards, as in the filter; everything else, quotes and
// comment marks included, is matched as typed: the value is a bound parameter.
TEST_P(PesquisaTest, TypedWildcardsWorkAndHostileTextsMatchLiterally) {
    const char* names[] = {"50% off", "a_b",         "aXb",          "it's",
                           "x -- y",  "fim */ aqui", "') OR 1=1 --", "c:\\dir"};
    // Codes start at 10 to stay clear of the four rows that SetUp inserted.
    int code = 10;
    for (const char* n : names)
        conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:c, :n)",
                       {{"c", code++}, {"n", QString::fromUtf8(n)}});
    // The fixture's `sql` keeps only codes below 4 and would hide all the names added here.
    const QString all = "SELECT CODIGO_EMPRESA AS CODIGO, RAZAO_SOCIAL AS NOME FROM QELTA_FIS.EMPRESA";
    // In "50_ o" the underscore stands for the "%" of "50% off", and "a_b" finds "aXb" as well as
    // itself. One typed backslash must find "c:\dir", so it may not act as an escape character in
    // the LIKE.
    const std::pair<const char*, QStringList> cases[] = {
        {"50_ o", {"50% off"}},
        {"a_b", {"a_b", "aXb"}},
        {"fim%aqui", {"fim */ aqui"}},
        {"'", {"it's", "') OR 1=1 --"}},
        {"--", {"x -- y", "') OR 1=1 --"}},
        {"*/", {"fim */ aqui"}},
        {"1=1", {"') OR 1=1 --"}},
        {"\\", {"c:\\dir"}},
    };
    for (const auto& [typed, expected] : cases) {
        QStringList found;
        // Before C++20 a lambda cannot capture a structured binding, so `typed` is copied into a
        // capture of its own.
        whenShown([&, typed = typed](TPesquisaBase& d) {
            d.RadioIdentico->setChecked(true);
            d.Word_Search->setText(QString::fromUtf8(typed));
            d.B_LocalizaClick();
            for (int r = 0; r < d.query().recordCount(); ++r)
                found << d.query().value(r, 1).toString();
            d.reject();
        });
        shell::F_PesquisaGlobal5->Open(all);
        // The query sets no order, so both lists are sorted the same way before they are compared.
        found.sort();
        QStringList want = expected;
        want.sort();
        EXPECT_EQ(found, want) << typed;
    }
}

// Pictures of the dialogs for people reading the build's output (build/screenshots).
TEST_P(PesquisaTest, Screenshots) {
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "one set of pictures is enough";
    QDir().mkpath(QELTA_SCREENSHOT_DIR);
    // Pending events are processed between show() and grab() so that the layout and the first
    // paint are done before the picture is taken.
    auto save = [](QWidget& w, const char* file) {
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/" + file));
        w.hide();
    };
    whenShown([&](TPesquisaBase& d) {
        // "a" matches two of the three rows. A single hit would confirm the dialog before the
        // picture could be taken.
        d.Word_Search->setText("a");
        d.B_LocalizaClick();
        save(d, "pesquisa-global.png");
        d.reject();
    });
    shell::F_PesquisaGlobal5->Open(sql);
    TF_PesquisaMultiplaSelecao5 multi;
    whenShown([&](TPesquisaBase& d) {
        static_cast<TF_PesquisaMultiplaSelecao5&>(d).B_SelecionarTudoClick();
        save(d, "pesquisa-multipla.png");
        d.reject();
    });
    multi.Open(sql);
    // This window and the message box below are shown directly by `save`, without a modal run, so
    // they need no script.
    shell::F_Erro->Memo1->setPlainText(QString::fromUtf8("Registro duplicado: já existe um registro com estes dados."));
    save(*shell::F_Erro, "erro.png");
    shell::TF_MensagemPadrao message;
    message.lblMsg->setText("Pesagem\r\nRealizada");
    message.btnSim->hide();
    message.btnNao->hide();
    save(message, "mensagem-padrao.png");
}
