/*
 * Tests the path from filter criteria to the rows a query returns. The first tests take the text
 * functions alone: number and literal conversion, splitting a statement at its markers, copying
 * criteria. The others run on both backends: the fixture inserts seven rows, a test opens a
 * statement on them, and the filter dialog is driven through messages.onModal in place of a user.
 * The results are then read back as statement lines, row texts and messages. A statement has to be
 * open before the dialog is run on it.
 */
#include "../shell/ShellFixture.h"
#include "framework/FiltroGlobal2.h"
#include "framework/PesquisaTexto.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>

using namespace qelta;
using namespace qelta::framework;

namespace {

const QString kErroCriterio = QString::fromUtf8("Erro no Critério de Seleção!");
// Compared as a whole with the text shown, so the line feed before the carriage return matters.
const QString kDataInvalida = QString::fromUtf8("Data Inválida!\n\rFormato válido : DD/MM/AAAA");

// Writes by position: the values must stand in the field order of novoConjuntoCriterios. Posting
// leaves the dataset without a pending edit.
void adiciona(db::DataSet& ds, const Criterio& c) {
    ds.append();
    const QString values[] = {c.conector, c.campo, c.operador, c.valor1, c.valor2};
    for (int i = 0; i < 5; ++i)
        ds.field(i).setValue(values[i]);
    ds.post();
}

} // namespace

// An empty result means refused. A comma becomes a point, a plus sign goes, and ",5" gains its
// zero. "1.234,5" has two separators and is refused rather than read as thousands. Digits outside
// ASCII are refused too, although Unicode counts them as digits.
TEST(FiltroTexto, NumbersAreDigitsWithOneSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"10", "10"}, {" -2.5 ", "-2.5"}, {"+3", "3"},     {"1,5", "1.5"},   {",5", "0.5"}, {"7.", "7"},
        {"", ""},     {"-", ""},          {"1.234,5", ""}, {"1e3", ""},      {"1 0", ""},   {"--1", ""},
        {"1;", ""},   {"0x10", ""},       {"١٢", ""},      {"1 OR 1=1", ""},
    };
    for (const auto& [typed, literal] : cases)
        EXPECT_EQ(literalNumero(QString::fromUtf8(typed)), QString::fromUtf8(literal)) << typed;
}

// The typed date is day first: 5/6/2024 is the 5th of June. PostgreSQL differs from SQLite in that
// case alone, by the TIMESTAMP keyword. A field of unknown type gets a bare number when the text
// is one and a quoted text otherwise, while a number field refuses what is not a number.
TEST(FiltroTexto, LiteralsFollowTheFieldType) {
    using T = db::FieldType;
    const struct {
        const char* typed;
        T type;
        const char* sqlite; // nullptr: refused
        const char* postgres;
    } cases[] = {
        {" it's ", T::Text, "'it''s'", "'it''s'"},
        {"12", T::Text, "'12'", "'12'"},
        {"5/6/2024", T::DateTime, "'2024-06-05 00:00:00'", "TIMESTAMP '2024-06-05 00:00:00'"},
        {"12", T::Unknown, "12", "12"},
        {"ab'c", T::Unknown, "'ab''c'", "'ab''c'"},
        {"1,5", T::Number, "1.5", "1.5"},
        {"12 --", T::Number, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        for (auto [backend, expected] :
             {std::pair{db::Backend::Sqlite, c.sqlite}, {db::Backend::Postgres, c.postgres}}) {
            // The dialect is taken without a connection, so both backends are covered even where
            // no server is available.
            const db::Dialect& dialect = db::Dialect::of(backend);
            if (expected)
                EXPECT_EQ(literalFiltro(QString::fromUtf8(c.typed), c.type, dialect), expected) << c.typed;
            else
                EXPECT_THROW(literalFiltro(QString::fromUtf8(c.typed), c.type, dialect), FiltroInvalido)
                    << c.typed;
        }
    }
}

// corpo ends before the WHERE marker and ordem begins with the ORDER BY marker itself. The old
// condition between them lands in neither, which is how a new filter replaces the previous one.
TEST(FiltroTexto, MarkersSplitTheStatement) {
    const QStringList sql{"SELECT A",  "/* Clausula WHERE */",    "WHERE ",
                          "\"A\" = 1", "/* Clausula ORDER BY */", "ORDER BY A"};
    const PartesFiltro partes = separaFiltro(sql);
    EXPECT_EQ(partes.corpo, QStringList{"SELECT A"});
    EXPECT_EQ(partes.ordem, (QStringList{"/* Clausula ORDER BY */", "ORDER BY A"}));
    // A marker on the first line does not count.
    const PartesFiltro primeira = separaFiltro({"SELECT A /* Clausula WHERE */", "FROM T"});
    EXPECT_EQ(primeira.corpo, (QStringList{"SELECT A /* Clausula WHERE */", "FROM T"}));
    EXPECT_TRUE(primeira.ordem.isEmpty());
}

// The target starts with a row of its own, so a copy that appended would give three rows instead
// of two.
TEST(FiltroCriterios, CopyReplacesTheTargetRows) {
    auto from = novoConjuntoCriterios();
    auto to = novoConjuntoCriterios();
    adiciona(*from, {"E", "A", "IGUAL", "1", ""});
    adiciona(*from, {"OU", "B", "ENTRE", "x", "y"});
    adiciona(*to, {"E", "C", "NULO", "", ""});
    copiaCriterios(*from, *to);
    ASSERT_EQ(to->recordCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(to->value(r, c), from->value(r, c)) << r << "," << c;
    // The copy must not leave the last row in an unposted edit.
    EXPECT_EQ(to->state(), db::DataSet::State::Browse);
}

// Gives each database test the same seven rows, a dataset for the main query, and helpers that run
// the dialog and read the outcome.
class FiltroTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so without this check
        // the inserts would still run.
        if (IsSkipped())
            return;
        struct Linha {
            int chave;
            QVariant numero;
            QVariant data;
            const char* texto;
        };
        auto dia = [](int y, int m, int d) { return QVariant(db::naive(QDate(y, m, d))); };
        // The texts hold quotes, comment signs and semicolons, so a value pasted into SQL
        // unescaped would show. One row has no number and another no date: comparisons on those
        // columns must leave them out.
        const Linha linhas[] = {
            {1, 5, dia(2024, 1, 10), "abc"},
            {1, 10, dia(2024, 1, 15), "xAby"},
            {1, 20, dia(2024, 2, 1), "it's"},
            {1, 30, QVariant(), "x -- y"},
            {1, QVariant(), dia(2024, 3, 1), "fim */ aqui"},
            {2, 40, dia(2024, 3, 2), "') OR 1=1 --"},
            {2, 50, dia(2024, 3, 3), "a;b"},
        };
        for (const Linha& l : linhas)
            conn().execute(
                "INSERT INTO QELTA.CLAUSULA_IN (CHAVE, NUMERO, DATA, CARACTER) VALUES (:c, :n, :d, :t)",
                {{"c", l.chave}, {"n", l.numero}, {"d", l.data}, {"t", QString::fromUtf8(l.texto)}});
        tabela = std::make_unique<db::DataSet>(*db::Database::find("Data_Base"));
    }
    void TearDown() override {
        // The dataset goes before the base fixture is taken down, so it does not outlive the
        // connection it uses.
        tabela.reset();
        ShellTest::TearDown();
    }

    // Opens the main query on `sql`.
    db::DataSet& abre(const QStringList& sql) {
        tabela->setSql(sql);
        tabela->open();
        return *tabela;
    }

    // Runs the filter dialog as a user who leaves exactly `criterios` and presses `result`.
    bool filtra(const QVector<Criterio>& criterios, int result = QDialog::Accepted) {
        TF_FiltroGlobal2 f;
        // The callback plays the user and its return value becomes the dialog's result. The cast
        // relies on the filter being the one dialog shown here.
        messages.onModal = [&](QWidget& w) {
            auto& d = static_cast<TF_FiltroGlobal2&>(w);
            EXPECT_EQ(d.windowTitle(), "Filtro");
            auto novo = novoConjuntoCriterios();
            for (const Criterio& c : criterios)
                adiciona(*novo, c);
            // copiaCriterios replaces the rows of the dialog, so exactly the given criteria
            // remain, even when there are none.
            copiaCriterios(*novo, *d.Q_Criterio);
            return result;
        };
        f.Filtro(*tabela);
        // The criteria go into the statement as literals, not as parameters.
        EXPECT_TRUE(f.ParametersValues.isEmpty());
        return f.confirmado();
    }

    // The texts of the rows the main query holds, sorted.
    QStringList textos() const {
        QStringList out;
        const int c = tabela->fieldIndex("CARACTER");
        for (int r = 0; r < tabela->recordCount(); ++r)
            out << tabela->value(r, c).toString();
        // The plain statement has no ORDER BY, so the order of its rows is not guaranteed.
        out.sort();
        return out;
    }

    // Statement lines with the field identifiers as the tests write them (PostgreSQL reports
    // unquoted names in lower case).
    QStringList linhas() const {
        QStringList out = tabela->sql();
        // Replaces quoted names alone: "numero" becomes "NUMERO", while the same word inside a
        // value stays as it is.
        for (QString& line : out)
            for (const db::Column& c : tabela->columns())
                line.replace(identificador(c.name), identificador(c.name.toUpper()));
        return out;
    }

    std::unique_ptr<db::DataSet> tabela;
    const QStringList simples{"SELECT CHAVE, NUMERO, DATA, CARACTER", "FROM QELTA.CLAUSULA_IN"};
    // In the order that textos sorts: by character code, where the space in "x -- y" comes before
    // the "A" in "xAby".
    const QStringList todos{"') OR 1=1 --", "a;b", "abc", "fim */ aqui", "it's", "x -- y", "xAby"};
};
QELTA_BOTH_BACKENDS(FiltroTest);

// Each case starts again from the plain statement, so no condition carries over. The checks cover
// the lines written as well as the rows returned, because a wrong condition could still pick the
// right rows.
TEST_P(FiltroTest, CriteriaBecomeConditionLines) {
    struct Caso {
        const char* nome;
        QVector<Criterio> criterios;
        QStringList condicoes; // empty: not checked (dates differ by backend)
        QStringList esperados;
    };
    // In the first case NUMERO > 10 takes 20, 30, 40 and 50, and LIKE '%Ab%' adds "xAby", whose
    // number is 10. "abc" is not expected, so LIKE has to respect case on both backends. In the
    // last case both ends count: 15 January and 2 March are in, 3 March is out.
    const Caso casos[] = {
        {"number then OR text",
         {{"E", "NUMERO", "MAIOR", "10", ""}, {"OU", "CARACTER", "CONTENDO", "Ab", ""}},
         {"\"NUMERO\" > 10", "OR \"CARACTER\" LIKE '%Ab%'"},
         {"') OR 1=1 --", "a;b", "it's", "x -- y", "xAby"}},
        {"first connector ignored",
         {{"OU", "NUMERO", "MAIOR IGUAL", "20", ""}, {"E", "NUMERO", "MENOR IGUAL", " 30 ", ""}},
         {"\"NUMERO\" >= 20", "AND \"NUMERO\" <= 30"},
         {"it's", "x -- y"}},
        {"null writes no value", {{"E", "DATA", "NULO", "ignored", ""}}, {"\"DATA\" IS NULL"}, {"x -- y"}},
        {"between texts",
         {{"E", "CARACTER", "ENTRE", "a", "b"}},
         {"\"CARACTER\" BETWEEN 'a' AND 'b'"},
         {"a;b", "abc"}},
        {"list of numbers",
         {{"E", "NUMERO", "DENTRO", "5, 20 ,50", ""}},
         {"\"NUMERO\" IN (5, 20, 50)"},
         {"a;b", "abc", "it's"}},
        {"list of texts",
         {{"E", "CARACTER", "DENTRO", "abc,it's", ""}},
         {"\"CARACTER\" IN ('abc', 'it''s')"},
         {"abc", "it's"}},
        {"starts and ends",
         {{"E", "CARACTER", "INICIADO", "x", ""}, {"OU", "CARACTER", "FINALIZADO", "aqui", ""}},
         {"\"CARACTER\" LIKE 'x%'", "OR \"CARACTER\" LIKE '%aqui'"},
         {"fim */ aqui", "x -- y", "xAby"}},
        {"comma decimal", {{"E", "NUMERO", "MENOR", "10,5", ""}}, {"\"NUMERO\" < 10.5"}, {"abc", "xAby"}},
        {"number contained",
         {{"E", "NUMERO", "CONTENDO", "0", ""}},
         {"CAST(\"NUMERO\" AS VARCHAR(4000)) LIKE '%0%'"},
         {"') OR 1=1 --", "a;b", "it's", "x -- y", "xAby"}},
        {"dates",
         {{"E", "DATA", "MAIOR IGUAL", "01/02/2024", ""}, {"E", "DATA", "MENOR", "1/3/2024", ""}},
         {},
         {"it's"}},
        {"dates between",
         {{"E", "DATA", "ENTRE", "15/01/2024", "02/03/2024"}},
         {},
         {"') OR 1=1 --", "fim */ aqui", "it's", "xAby"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        abre(simples);
        EXPECT_TRUE(filtra(caso.criterios));
        const QStringList sql = linhas();
        // Two lines of the statement, the marker, "WHERE " and one line per criterion: two
        // criteria make six.
        ASSERT_EQ(sql.size(), simples.size() + 2 + caso.criterios.size());
        // "WHERE " stands on its own line with its trailing space, and the first condition drops
        // its connector, even when that is "OU".
        EXPECT_EQ(sql.mid(0, 4), (simples + QStringList{"/* Clausula WHERE */", "WHERE "}));
        if (!caso.condicoes.isEmpty()) {
            EXPECT_EQ(sql.mid(4), caso.condicoes);
        }
        EXPECT_EQ(textos(), caso.esperados);
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Runs filters one after another on the same dataset, because each one has to recognise and remove
// what the one before it wrote.
TEST_P(FiltroTest, FilterReplacesItsOwnLinesAndKeepsTheOrdering) {
    // Without markers the criteria go at the end; the next filter replaces them.
    abre(simples);
    ASSERT_TRUE(filtra({{"E", "NUMERO", "IGUAL", "5", ""}}));
    EXPECT_EQ(linhas(), (simples + QStringList{"/* Clausula WHERE */", "WHERE ", "\"NUMERO\" = 5"}));
    // The statement still holds the condition for 5. Added to it, the new one would give "= 5 AND
    // = 10" and no rows.
    ASSERT_TRUE(filtra({{"E", "NUMERO", "IGUAL", "10", ""}}));
    EXPECT_EQ(linhas(), (simples + QStringList{"/* Clausula WHERE */", "WHERE ", "\"NUMERO\" = 10"}));
    EXPECT_EQ(textos(), QStringList{"xAby"});

    // With both markers the ordering stays after the criteria.
    const QStringList ordem{"/* Clausula ORDER BY */", "ORDER BY NUMERO DESC"};
    abre(simples + QStringList{"/* Clausula WHERE */"} + ordem);
    ASSERT_TRUE(filtra({{"E", "NUMERO", "MENOR", "30", ""}}));
    EXPECT_EQ(linhas(), (simples + QStringList{"/* Clausula WHERE */", "WHERE ", "\"NUMERO\" < 30"} + ordem));
    QStringList emOrdem;
    // Read in dataset order rather than through textos, whose sorting would hide a lost ORDER BY.
    for (int r = 0; r < tabela->recordCount(); ++r)
        emOrdem << tabela->value(r, tabela->fieldIndex("CARACTER")).toString();
    // Below 30 are 20, 10 and 5, in descending order; the row without a number does not match.
    EXPECT_EQ(emOrdem, (QStringList{"it's", "xAby", "abc"}));

    // No criteria: the previous filter goes, the ordering stays.
    ASSERT_TRUE(filtra({}));
    // The WHERE marker goes together with its conditions, so the next filter has just the ORDER BY
    // marker to find its place by.
    EXPECT_EQ(linhas(), simples + ordem);
    EXPECT_EQ(textos(), todos);
    // ... and a later filter finds its place before the ordering again.
    ASSERT_TRUE(filtra({{"E", "NUMERO", "MAIOR", "40", ""}}));
    EXPECT_EQ(linhas(), (simples + QStringList{"/* Clausula WHERE */", "WHERE ", "\"NUMERO\" > 40"} + ordem));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(FiltroTest, ParametersKeepTheirValues) {
    // The statement's own WHERE sits inside a subquery, so the filter's WHERE can follow outside
    // it.
    abre({"SELECT * FROM (SELECT CHAVE, NUMERO, DATA, CARACTER FROM QELTA.CLAUSULA_IN",
          "WHERE CHAVE = :chave", "AND CARACTER <> :fora) T", "/* Clausula WHERE */",
          "/* Clausula ORDER BY */"});
    // The first opening ran with the parameters unset; the dataset is closed to give them values
    // and opened again.
    tabela->close();
    tabela->setParam("chave", 1);
    tabela->setParam("fora", "x -- y");
    tabela->open();
    ASSERT_TRUE(filtra({{"E", "NUMERO", "MAIOR", "5", ""}}));
    // The filter replaces the statement's text, and the values must survive that or the subquery
    // would match nothing.
    EXPECT_EQ(tabela->paramByName("chave").value.toDouble(), 1);
    EXPECT_EQ(tabela->paramByName("fora").value.toString(), "x -- y");
    // chave = 1 and fora leave 5, 10, 20 and the row without a number; above 5 are 10 and 20.
    EXPECT_EQ(textos(), (QStringList{"it's", "xAby"}));
}

// Quotes, comment signs, semicolons and text shaped like SQL or a parameter must be compared as
// plain characters. Some of the values equal a stored text and must find that row alone; the
// others must find none or just the rows containing them.
TEST_P(FiltroTest, HostileValuesMatchLiterally) {
    const std::pair<Criterio, QStringList> casos[] = {
        {{"E", "CARACTER", "IGUAL", "it's", ""}, {"it's"}},
        {{"E", "CARACTER", "IGUAL", "x -- y", ""}, {"x -- y"}},
        {{"E", "CARACTER", "IGUAL", "fim */ aqui", ""}, {"fim */ aqui"}},
        {{"E", "CARACTER", "IGUAL", "') OR 1=1 --", ""}, {"') OR 1=1 --"}},
        {{"E", "CARACTER", "IGUAL", "a;b", ""}, {"a;b"}},
        {{"E", "CARACTER", "IGUAL", ":chave", ""}, {}},
        {{"E", "CARACTER", "CONTENDO", "'", ""}, {"') OR 1=1 --", "it's"}},
        {{"E", "CARACTER", "CONTENDO", ") OR 1=1", ""}, {"') OR 1=1 --"}},
        {{"E", "CARACTER", "INICIADO", "'); DELETE FROM QELTA.CLAUSULA_IN; --", ""}, {}},
        {{"E", "CARACTER", "DENTRO", "x -- y,a;b", ""}, {"a;b", "x -- y"}},
    };
    for (const auto& [criterio, esperados] : casos) {
        SCOPED_TRACE(criterio.valor1.toStdString());
        abre(simples);
        ASSERT_TRUE(filtra({criterio}));
        EXPECT_EQ(tabela->sql().size(), simples.size() + 3); // marker, WHERE, one condition
        // A value such as ":chave" inside a literal must not be taken for a parameter.
        EXPECT_EQ(tabela->params().size(), 0);
        EXPECT_EQ(textos(), esperados);
    }
    // All seven rows are still there, so the DELETE typed as a value was never run.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN").scalar().toInt(), 7);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(FiltroTest, RefusedCriteriaLeaveTheListAsItWas) {
    // Already filtered, so the test can tell a statement left alone from one whose old filter was
    // removed.
    const QStringList anterior = simples + QStringList{"/* Clausula WHERE */", "WHERE ", "NUMERO < 30"};
    // Has a WHERE but no marker. The filter adds its own WHERE at the end, which makes the
    // statement invalid on the server.
    const QStringList semMarcador = simples + QStringList{"WHERE CHAVE = 1"};
    // A bad number, an unknown field, an unknown operator such as COMO, or CONTENDO on a date
    // gives the general message. A date in another format, or one that does not exist such as
    // 31/02/2024, gives the date message.
    const struct {
        Criterio criterio;
        QString mensagem;
        QStringList sql;
    } casos[] = {
        {{"E", "NUMERO", "IGUAL", "abc", ""}, kErroCriterio, anterior},
        {{"E", "NUMERO", "IGUAL", "1 OR 1=1", ""}, kErroCriterio, anterior},
        {{"E", "NUMERO", "MAIOR", "1; DELETE FROM QELTA.CLAUSULA_IN", ""}, kErroCriterio, anterior},
        {{"E", "NUMERO", "IGUAL", "", ""}, kErroCriterio, anterior},
        {{"E", "NUMERO", "DENTRO", "1,x", ""}, kErroCriterio, anterior},
        {{"E", "NUMERO", "ENTRE", "1", "dez"}, kErroCriterio, anterior},
        {{"E", "NUMERO\" OR \"1\"=\"1", "IGUAL", "1", ""}, kErroCriterio, anterior},
        {{"E", "NUMERO", "COMO", "1", ""}, kErroCriterio, anterior},
        {{"E", "DATA", "CONTENDO", "2024", ""}, kErroCriterio, anterior},
        {{"E", "DATA", "IGUAL", "2024-01-10", ""}, kDataInvalida, anterior},
        {{"E", "DATA", "IGUAL", "31/02/2024", ""}, kDataInvalida, anterior},
        {{"E", "DATA", "ENTRE", "01/01/2024", "amanhã"}, kDataInvalida, anterior},
        // The server refuses the statement (a second WHERE): caught by the test statement.
        {{"E", "NUMERO", "IGUAL", "5", ""}, kErroCriterio, semMarcador},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.criterio.valor1.toStdString());
        abre(caso.sql);
        const QStringList antes = textos();
        // Clears the previous case's message, as exactly one is expected per refusal.
        messages.shown.clear();
        EXPECT_FALSE(filtra({caso.criterio}));
        EXPECT_EQ(messages.texts(), QStringList{caso.mensagem});
        // An assertion that stops the test, because the next line reads the first element.
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(tabela->sql(), caso.sql);
        // The query must still be open with the same rows, not closed or emptied by the attempt.
        EXPECT_TRUE(tabela->active());
        EXPECT_EQ(textos(), antes);
    }

    // A refused statement inside the caller's transaction leaves the transaction usable.
    db::Connection& dataBase = db::Database::connectionOf("Data_Base");
    abre(semMarcador);
    // PostgreSQL rejects further statements in a transaction after one has failed, until a
    // rollback. The query below succeeds only if the failed test statement was undone on its own,
    // without ending the caller's transaction.
    db::Transaction tx(dataBase);
    EXPECT_FALSE(filtra({{"E", "NUMERO", "IGUAL", "5", ""}}));
    EXPECT_NO_THROW(dataBase.execute("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN"));

    // Cancel: nothing changes, nothing is said.
    abre(anterior);
    messages.shown.clear();
    EXPECT_FALSE(filtra({{"E", "NUMERO", "IGUAL", "5", ""}}, QDialog::Rejected));
    EXPECT_EQ(tabela->sql(), anterior);
    // The old filter NUMERO < 30 still applies: the rows with 5, 10 and 20.
    EXPECT_EQ(textos(), (QStringList{"abc", "it's", "xAby"}));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_P(FiltroTest, EditingRules) {
    abre(simples);
    // The return type is spelled out because the returns mix an enum value and an int.
    messages.onModal = [&](QWidget& w) -> int {
        auto& d = static_cast<TF_FiltroGlobal2&>(w);
        EXPECT_EQ(d.Linhas.size(), TF_FiltroGlobal2::kLinhasVisiveis);
        QStringList ops;
        for (int i = 0; i < d.Linhas[0].cmbOperador->count(); ++i)
            ops << d.Linhas[0].cmbOperador->itemText(i);
        EXPECT_EQ(ops, (QStringList{"CONTENDO", "DENTRO", "DIFERENTE", "ENTRE", "FINALIZADO", "IGUAL",
                                    "INICIADO", "MAIOR", "MAIOR IGUAL", "MENOR", "MENOR IGUAL", "NULO"}));
        EXPECT_FALSE(d.Linhas[0].cmbCampo->isEditable());
        EXPECT_EQ(d.Linhas[0].cmbCampo->count(), 4);

        // A new criterion: "E", "IGUAL" and the first field.
        d.B_InsereClick();
        db::DataSet& q = *d.Q_Criterio;
        EXPECT_EQ(q.recordCount(), 1);
        // ASSERT macros need a function that returns void, so the callback checks again and leaves
        // by hand before it reads a missing row.
        if (q.recordCount() != 1)
            return QDialog::Rejected;
        EXPECT_EQ(q.fieldByName("CONECTOR").asString(), "E");
        EXPECT_EQ(q.fieldByName("OPERADOR").asString(), "IGUAL");
        EXPECT_EQ(q.fieldByName("CAMPO").asString().toUpper(), "CHAVE");
        EXPECT_EQ(d.Linhas[0].cmbOperador->currentText(), "IGUAL");
        EXPECT_TRUE(d.Linhas[1].cmbCampo->isHidden());

        // The user picks "ENTRE" and types both values; then "IGUAL" drops the second one and
        // "NULO" the first.
        const auto& l = d.Linhas[0];
        // setCurrentText does not emit activated, which Qt reserves for a choice by the user, so
        // it is emitted here. The same goes for setText and textEdited below.
        auto escolhe = [&](const char* op) {
            l.cmbOperador->setCurrentText(op);
            emit l.cmbOperador->activated(l.cmbOperador->currentIndex());
        };
        escolhe("ENTRE");
        EXPECT_FALSE(l.edtValor2->isReadOnly());
        l.edtValor1->setText("1");
        emit l.edtValor1->textEdited("1");
        l.edtValor2->setText("2");
        emit l.edtValor2->textEdited("2");
        EXPECT_EQ(q.fieldByName("VALOR2").asString(), "2");
        escolhe("IGUAL");
        EXPECT_EQ(q.fieldByName("VALOR1").asString(), "1");
        // The value has to be null in the dataset, not just blank on the screen, or a hidden
        // second value could stay in the criterion.
        EXPECT_TRUE(q.fieldByName("VALOR2").isNull());
        EXPECT_TRUE(l.edtValor2->text().isEmpty());
        EXPECT_TRUE(l.edtValor2->isReadOnly());
        EXPECT_EQ(l.edtValor2->cursor().shape(), Qt::ForbiddenCursor);
        EXPECT_FALSE(l.edtValor1->isReadOnly());
        escolhe("NULO");
        EXPECT_TRUE(q.fieldByName("VALOR1").isNull());
        EXPECT_TRUE(l.edtValor1->isReadOnly());
        // Both edits show the forbidden cursor when locked, so the user sees why typing has no
        // effect.
        EXPECT_EQ(l.edtValor1->cursor().shape(), Qt::ForbiddenCursor);

        // More criteria than rows: the grid follows the current one.
        for (int i = 0; i < 9; ++i)
            d.B_InsereClick();
        EXPECT_EQ(q.recordCount(), 10);
        // One insert and nine more make ten criteria; the maximum of 2 is the number that does not
        // fit in the visible rows.
        EXPECT_EQ(d.BarraCriterios->maximum(), 2);
        d.B_ExcluiClick();
        EXPECT_EQ(q.recordCount(), 9);
        // Leaves the dialog without confirming: nine criteria are present, yet the statement must
        // stay unchanged.
        d.SpeedButton1Click();
        return d.result();
    };
    TF_FiltroGlobal2 f;
    f.Filtro(*tabela);
    EXPECT_FALSE(f.confirmado());
    EXPECT_EQ(tabela->sql(), simples);
}

// A picture of the dialog for people reading the build's output (build/screenshots).
TEST_P(FiltroTest, Screenshot) {
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "one picture is enough";
    // Saving an image does not create missing folders.
    QDir().mkpath(QELTA_SCREENSHOT_DIR);
    abre(simples);
    TF_FiltroGlobal2 f;
    messages.onModal = [&](QWidget& w) {
        auto& d = static_cast<TF_FiltroGlobal2&>(w);
        adiciona(*d.Q_Criterio, {"E", "NUMERO", "MAIOR", "10", ""});
        adiciona(*d.Q_Criterio, {"OU", "CARACTER", "CONTENDO", "Ab", ""});
        adiciona(*d.Q_Criterio, {"E", "DATA", "ENTRE", "01/01/2024", "31/03/2024"});
        // Makes the second criterion the current one, so the picture shows a selected row between
        // two others.
        d.Q_Criterio->moveTo(1);
        d.show();
        // Lets the pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(d.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/filtro.png"));
        d.hide();
        return int(QDialog::Rejected);
    };
    f.Filtro(*tabela);
}
