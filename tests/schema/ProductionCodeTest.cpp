/*
 * Calls server routines by their package name through server::call and checks their results and
 * the rows they leave behind, on both database backends. The routines build traceability codes,
 * switch weighing on and off, report an order's state from its history of intervals, total the
 * quantity allocated to a sales order and fill in certificates. Each test first inserts its lines,
 * orders and items through the fixture's helpers. The tests on state depend on call order, because
 * each switch acts on what the previous one stored.
 */
#include "TestDb.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"

using namespace qelta;
using qelta::test::BothBackends;

namespace {

const QString kRastreabilidade = QStringLiteral("QELTA_PCP.PKG_PARAMETROS.FORMATA_COD_RASTREABILIDADE");
// A prefix ending in a dot: the tests append the routine's name to it.
const QString kHoras = QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.");
const QString kTotalAlocado = QStringLiteral("QELTA_VEN.PKG_ORDEM_VENDA.TOTAL_ALOCADO");
const QString kO = QString(4, QChar(0x00D8)); // "ØØØØ": no lot

class ProductionCode : public BothBackends {
protected:
    void exec(const QString& sql) { conn().execute(sql); }
    // The company is a parameter because the allocation test needs lines of two companies.
    void line(int id, int company) {
        exec(QStringLiteral(
                 "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
                 "TIPO_PROCESSO) VALUES (%1, %2, 'LINHA', 'I')")
                 .arg(id)
                 .arg(company));
    }
    // The status is put between quotes but the sales order is pasted in bare, so "NULL" becomes an
    // SQL null and "5" a number. The order's own company is fixed at 1 whatever line it is given.
    void order(int id, int line, const char* situacao = "A", const char* ov = "NULL") {
        exec(QStringLiteral(
                 "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
                 "SITUACAO, ID_ORDEM_VENDA) VALUES (%1, 1, %2, '%3', %4)")
                 .arg(id)
                 .arg(line)
                 .arg(QLatin1String(situacao), QLatin1String(ov)));
    }
    // %1 occurs twice in the statement, so the id also serves as the production priority. The
    // quantity is formatted without exponent or decimals, so that 999999999 reaches the SQL digit
    // for digit.
    void item(int id, int order, int product, double quantity, const char* ov) {
        exec(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                            "SEQUENCIAL_PRODUTO, "
                            "SITUACAO, QUANTIDADE_PRODUZIR, PRIORIDADE_PRODUCAO, ID_ORDEM_VENDA) "
                            "VALUES (%1, %2, %3, 'A', %4, %1, %5)")
                 .arg(id)
                 .arg(order)
                 .arg(product)
                 .arg(quantity, 0, 'f', 0)
                 .arg(QLatin1String(ov)));
    }
    QVariant call(const QString& name, const QVariantList& args) { return server::call(conn(), name, args); }
};

TEST_P(ProductionCode, TraceabilityCode) {
    // Company 3 exists for the case without a SIF: its registered 88 must appear in the code as
    // 0088.
    exec("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (3, 'Filial', '88')");
    const QDateTime marco5 = db::naive(QDate(2024, 3, 5));
    // The code is the SIF padded to four digits, the date as ddMMyy and the lot filled up to four
    // characters with Ø. SIF 7, 5 March 2024 and no lot give 0007, 050324 and ØØØØ; lot "07" gives
    // 07ØØ.
    struct Case {
        QVariant empresa, sif, abate, lote;
        QVariant expected;
    } cases[] = {
        {1, "7", marco5, "", QString("0007050324" + kO)}, // SIF padded, no lot
        {1, 7.0, "2024-03-05 00:00:00", QVariant(),
         QString("0007050324" + kO)}, // numeric SIF, date as stored text
        {1, "1234", "05/03/2024", "07", QString("1234050324") + "07" + QString(2, QChar(0x00D8))},
        {1, "12345", marco5, "", QString("12345050324" + kO)},   // a long SIF is kept whole
        {3, QVariant(), marco5, "", QString("0088050324" + kO)}, // the company's SIF when none is given
        {1, "7", QVariant(), "", QVariant()},                    // no slaughter date: no code
    };
    for (const Case& c : cases) {
        const QVariant got = call(kRastreabilidade, {c.empresa, c.sif, c.abate, c.lote});
        // Nullness is compared separately because a null and an empty string both convert to an
        // empty text, and without a slaughter date the result must be null.
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.sif.toString().toStdString();
        EXPECT_EQ(got.toString(), c.expected.toString()) << c.sif.toString().toStdString();
    }
}

TEST_P(ProductionCode, WeighingSwitchesKeepTheRunningInterval) {
    line(1, 1);
    order(1, 1);
    // Gathers the text, the history code and the two flags in one list, so a step can be compared
    // at once; "10" means input weighing on and output weighing off.
    auto state = [&] {
        const db::ResultSet flags = conn().execute(
            "SELECT ATIVA_ENTRADA, ATIVA_SAIDA FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1");
        return QStringList{call(kHoras + "SITUACAO_TABELA_PCP", {1}).toString(),
                           call(kHoras + "SITUACAO_HISTORICO", {1}).toString(),
                           QString::number(flags.value(0, "ATIVA_ENTRADA").toInt()) +
                               QString::number(flags.value(0, "ATIVA_SAIDA").toInt())};
    };
    EXPECT_EQ(call(kHoras + "SITUACAO_TABELA_PCP", {1}).toString(), QString("Não Iniciada"));
    EXPECT_TRUE(call(kHoras + "SITUACAO_HISTORICO", {1}).isNull());

    // Each call flips one switch: E or e the input, S the output. The flags go 00, 10, 11, 01, 00,
    // and the history code follows them: E for input alone, A for both, S for output alone, P once
    // both are off.
    struct Step {
        const char* kind;
        QStringList expected; // text, history code, ATIVA_ENTRADA ATIVA_SAIDA
    } steps[] = {
        {"E", {"Iniciada", "E", "10"}},
        {"S", {"Iniciada", "A", "11"}},
        {"e", {"Iniciada", "S", "01"}},
        {"S", {"Finalizada", "P", "00"}},
    };
    for (const Step& s : steps) {
        // Checked before the switch is flipped, since the last step ends production and the
        // routine returns a date from then on.
        EXPECT_TRUE(call(kHoras + "TERMINO_PRODUCAO", {1}).isNull())
            << "production has not ended before " << s.kind;
        call(kHoras + "ATIVA_DESATIVA", {1, "PARADA PARA LIMPEZA", s.kind});
        EXPECT_EQ(state(), s.expected) << s.kind;
        // While the order is started exactly one interval may be open; a switch that opened a new
        // one without closing the last would give 2 here.
        EXPECT_EQ(conn()
                      .execute("SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP "
                               "WHERE ID_TABELA_PCP = 1 AND DATA_FIM IS NULL")
                      .scalar()
                      .toInt(),
                  s.expected[0] == "Iniciada" ? 1 : 0);
    }
    // Three intervals (E, A, then S closed as stopped); the end of production is the last close.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP").scalar().toInt(),
              3);
    EXPECT_EQ(call(kHoras + "TERMINO_PRODUCAO", {1}),
              conn().execute("SELECT MAX(DATA_FIM) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP").scalar());
    // Two nulls would also satisfy the comparison above, so the end must be shown to exist.
    EXPECT_FALSE(call(kHoras + "TERMINO_PRODUCAO", {1}).isNull());

    // An unknown switch letter and an order that does not exist must both raise a database error
    // instead of being ignored.
    EXPECT_THROW(call(kHoras + "ATIVA_DESATIVA", {1, QVariant(), "X"}), db::DbError);
    EXPECT_THROW(call(kHoras + "ATIVA_DESATIVA", {99, QVariant(), "E"}), db::DbError);
}

TEST_P(ProductionCode, StateFollowsTheOrdersOwnHistory) {
    line(1, 1);
    for (int op = 1; op <= 4; ++op)
        order(op, 1);
    // Interleaved ids, so that each order must be told apart from the others' intervals.
    auto at = [](int day, int hour, int minute) { return db::naive(QDate(2024, 3, day), QTime(hour, minute)); };
    struct Interval {
        int id, order;
        const char* code;
        QDateTime start, end; // no end: still open
    } history[] = {
        {1, 2, "E", at(5, 6, 0), at(5, 8, 0)},
        {2, 3, "A", at(5, 6, 30), at(5, 7, 0)},
        {3, 4, "E", at(4, 22, 0), at(4, 23, 0)},
        {4, 2, "P", at(5, 8, 0), at(5, 10, 15)},
        {5, 3, "S", at(5, 7, 0), {}},
        {6, 4, "A", at(5, 6, 40), {}},
    };
    // An interval without an end is bound as a null, which is what marks it as open in the table.
    for (const Interval& h : history)
        conn().execute("INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                       "ID_TABELA_PCP, SITUACAO, DATA_INICIO, DATA_FIM) VALUES (:id, :op, :situacao, :inicio, :fim)",
                       {{"id", h.id},
                        {"op", h.order},
                        {"situacao", h.code},
                        {"inicio", h.start},
                        {"fim", h.end.isValid() ? QVariant(h.end) : QVariant()}});

    // Order 1 has no history. Order 2's last interval is closed with P, so production ended at
    // 10:15. Orders 3 and 4 each have an open interval, so they report no end even though earlier
    // intervals are closed, such as order 4's at 23:00 the day before.
    struct Case {
        int order;
        QString text;
        QVariant code;
        QVariant end;
    } cases[] = {
        {1, "Não Iniciada", QVariant(), QVariant()},
        {2, "Finalizada", "P", at(5, 10, 15)},
        {3, "Iniciada", "S", QVariant()},
        {4, "Iniciada", "A", QVariant()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(kHoras + "SITUACAO_TABELA_PCP", {c.order}).toString(), c.text) << "order " << c.order;
        const QVariant code = call(kHoras + "SITUACAO_HISTORICO", {c.order});
        EXPECT_EQ(code.isNull(), c.code.isNull()) << "order " << c.order;
        EXPECT_EQ(code.toString(), c.code.toString()) << "order " << c.order;
        const QVariant end = call(kHoras + "TERMINO_PRODUCAO", {c.order});
        EXPECT_EQ(end.isNull(), c.end.isNull()) << "order " << c.order;
        EXPECT_EQ(end.toDateTime(), c.end.toDateTime()) << "order " << c.order;
    }
}

TEST_P(ProductionCode, WeighingSwitchTakesPartInTheCallersTransaction) {
    line(1, 1);
    order(1, 1);
    conn().begin();
    // The routine must not commit by itself: its change is visible inside the open transaction,
    // and the rollback has to undo both the history and the flag on the order.
    call(kHoras + "ATIVA_DESATIVA", {1, QVariant(), "S"});
    EXPECT_EQ(call(kHoras + "SITUACAO_TABELA_PCP", {1}).toString(), QString("Iniciada"));
    conn().rollback();
    EXPECT_EQ(call(kHoras + "SITUACAO_TABELA_PCP", {1}).toString(), QString("Não Iniciada"));
    EXPECT_EQ(conn().execute("SELECT ATIVA_SAIDA FROM QELTA_PCP.TABELA_PCP").scalar().toInt(), 0);
}

TEST_P(ProductionCode, TotalAllocatedToASalesOrder) {
    line(1, 1);
    line(2, 2);
    order(1, 1);
    item(1, 1, 10, 100, "5");
    item(2, 1, 10, 999999999, "5"); // unlimited
    item(3, 1, 11, 50, "5");
    order(2, 1, "X");
    item(4, 2, 10, 70, "5"); // cancelled order
    order(3, 2, "A", "5");
    item(5, 3, 10, 30, "NULL"); // the order's sales order applies
    // Status P still counts towards the total, unlike the cancelled X.
    order(4, 1, "P", "6");
    item(6, 4, 10, 40, "5"); // the order's sales order wins over the item's

    // Company 0 stands for all companies. Sales order 5 with product 10 gives 100 from item 1 plus
    // 30 from item 5, so 130 in total, 100 for company 1 and 30 for company 2. An unknown or null
    // sales order gives 0.
    struct Case {
        QVariant ov, produto, empresa;
        double expected;
    } cases[] = {
        {5, 10, 0, 130}, {5, 10, 1, 100}, {5, 10, 2, 30},         {5, 11, 0, 50},
        {6, 10, 0, 40},  {7, 10, 0, 0},   {QVariant(), 10, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(kTotalAlocado, {c.ov, c.produto, c.empresa}).toDouble(), c.expected)
            << c.ov.toString().toStdString() << "/" << c.produto.toInt() << "/" << c.empresa.toInt();
}

QELTA_BOTH_BACKENDS(ProductionCode);

} // namespace

TEST_P(ProductionCode, RawMaterialTakesTheReceptionsCertificateUnlessTyped) {
    line(1, 1);
    order(10, 1);
    exec("INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (1, 'F')");
    exec("INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, ID_ENTIDADE_FORNECEDOR, "
         "CERTIFICADO_SANITARIO) VALUES (5, 1, 1, 'GTA-55')");
    // Three rows of one order cover the cases: a reception and no certificate, a reception with a
    // certificate already entered, and no reception at all, which must stay null.
    exec("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, ID_RECEPCAO_PRODUTO) VALUES (1, 10, 5)");
    exec("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, ID_RECEPCAO_PRODUTO, NUMERO_CERTIFICADO) "
         "VALUES (2, 10, 5, 'DIGITADO')");
    exec("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (3, 10)");
    server::call(conn(), "QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_CERTIFICADO_RECEPCAO", {10});
    // Sorting by id ties rows 0, 1 and 2 to the three inserts above.
    const auto rs = conn().execute("SELECT NUMERO_CERTIFICADO FROM QELTA_PCP.ORDEM_PRODUCAO ORDER BY ID_ORDEM_PRODUCAO");
    EXPECT_EQ(rs.rows[0].value(0).toString(), "GTA-55");
    EXPECT_EQ(rs.rows[1].value(0).toString(), "DIGITADO");
    EXPECT_TRUE(rs.rows[2].value(0).isNull());
}
