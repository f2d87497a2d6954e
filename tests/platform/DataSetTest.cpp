/*
 * Runs a DataSet through opening, moving, editing, posting, deleting and cached updates on the
 * backends its parameterised fixture supplies. SetUp() creates and fills one table, table() builds
 * a closed data set with its select and write statements, and stored() reads a column straight
 * from the database, so what the set shows can be told apart from what was really written. By
 * default post() and remove() write at once. With applyOnPost off they only queue, and nothing
 * reaches the table until applyUpdates().
 */
#include "platform/db/DataSet.h"
#include "TestDb.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"

using namespace qelta;
using namespace qelta::db;

class DataSetTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip raised in the base SetUp() only returns from that function, so without this check
        // the statements below would still run.
        if (IsSkipped())
            return;
        // The primary key is what makes the duplicate inserts of later tests fail. PESO and DATA
        // may be null, so a record can be posted with only ID and DESCRICAO.
        conn().execute("CREATE TABLE QELTA.PESO (ID NUMERIC PRIMARY KEY, DESCRICAO VARCHAR(40) NOT NULL, "
                       "PESO NUMERIC, DATA TIMESTAMP)");
        // The weights come out as 10.5, 21 and 31.5, the figures later tests compare with; DATA
        // stays null.
        for (int i = 1; i <= 3; ++i)
            conn().execute("INSERT INTO QELTA.PESO (ID, DESCRICAO, PESO) VALUES (:i, :d, :p)",
                           {{"i", i}, {"d", QString("caixa %1").arg(i)}, {"p", i * 10.5}});
    }

    // The set is returned closed, so a test can still replace a statement, add handlers or turn
    // applyOnPost off before open().
    std::unique_ptr<DataSet> table() {
        auto ds = std::make_unique<DataSet>(conn());
        ds->setSql(QStringList{"SELECT ID, DESCRICAO, PESO, DATA", "FROM QELTA.PESO", "WHERE ID >= :desde",
                               "ORDER BY ID"});
        // Parameter names match whatever their case: this fills :desde, and 1 lets all three rows
        // through.
        ds->setParam("DESDE", 1);
        ds->updateSql.insertSql = {
            "INSERT INTO QELTA.PESO (ID, DESCRICAO, PESO, DATA) VALUES (:ID, :DESCRICAO, :PESO, :DATA)"};
        // A name with the OLD_ prefix carries the value as read, the bare name the edited one.
        // Both are needed because ID also stands in the SET list.
        ds->updateSql.modifySql = {
            "UPDATE QELTA.PESO SET ID = :ID, DESCRICAO = :DESCRICAO, PESO = :PESO, DATA = :DATA",
            "WHERE ID = :OLD_ID"};
        ds->updateSql.deleteSql = {"DELETE FROM QELTA.PESO WHERE ID = :OLD_ID"};
        return ds;
    }

    // The column name is pasted into the text because a parameter can stand only for a value. When
    // no row has the id the result is an invalid QVariant, which the tests take as proof that the
    // row is gone.
    QVariant stored(int id, const char* column) {
        return conn()
            .execute(QStringLiteral("SELECT %1 FROM QELTA.PESO WHERE ID = :i").arg(column), {{"i", id}})
            .scalar();
    }
};
QELTA_BOTH_BACKENDS(DataSetTest);

TEST_P(DataSetTest, CursorFieldsAndParameters) {
    auto ds = table();
    QStringList scrolls;
    ds->afterScroll = [&](DataSet& d) { scrolls << d.fieldByName("id").asString(); };
    ds->open();
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->fieldByName("Descricao").asString(), "caixa 1");
    ds->next();
    ds->next();
    // Standing on the last row is not yet eof; it takes one more next() to get there.
    EXPECT_FALSE(ds->eof());
    ds->next();
    EXPECT_TRUE(ds->eof());
    // After eof the last record stays current, so the weight is still 3 * 10.5 = 31.5.
    EXPECT_EQ(ds->fieldByName("PESO").asFloat(), 31.5);
    EXPECT_TRUE(ds->locate("DESCRICAO", "caixa 2"));
    // open() reports row 1, two next() calls report 2 and 3, the next() that runs into eof reports
    // nothing, and locate() reports 2.
    EXPECT_EQ(scrolls, (QStringList{"1", "2", "3", "2"}));
    EXPECT_THROW(ds->fieldByName("NAO_EXISTE"), UserError);

    // Changing the SQL keeps the values of parameters that stay.
    ds->setSql(ds->sql() + QStringList{"/* Clausula WHERE */"});
    // New SQL closes the set, so it has to be opened again before rows can be read.
    EXPECT_FALSE(ds->active());
    EXPECT_EQ(ds->params().size(), 1);
    ds->setParam("desde", 3);
    ds->open();
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST_P(DataSetTest, PostAndDeleteWriteBackAtOnce) {
    auto ds = table();
    ds->open();
    ds->fieldByName("PESO").setValue(12.345); // puts the record in edit state
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    // setValue() leaves oldValue() at what was read until the record is posted.
    EXPECT_EQ(ds->fieldByName("PESO").oldValue().toDouble(), 10.5);
    ds->fieldByName("ID").setValue(10); // the key itself changes: the update finds the row by its old key
    ds->post();
    EXPECT_EQ(stored(10, "PESO").toDouble(), 12.345);
    // Nothing is left under the old key, so the row was changed in place and not copied.
    EXPECT_FALSE(stored(1, "PESO").isValid());

    ds->append();
    ds->fieldByName("ID").setValue(4);
    ds->fieldByName("DESCRICAO").setValue(QString::fromUtf8("caixa ção"));
    // Text given to the timestamp field is read day first and converted, so a real date and time
    // is stored.
    ds->fieldByName("DATA").setValue("15/12/2026 08:30");
    ds->post();
    EXPECT_EQ(stored(4, "DESCRICAO").toString(), QString::fromUtf8("caixa ção"));
    EXPECT_EQ(stored(4, "DATA").toDateTime(), naive(QDate(2026, 12, 15), QTime(8, 30)));
    EXPECT_EQ(ds->recordCount(), 4);

    // The record whose ID became 10 keeps its place in the open set although the select orders by
    // ID, so the second row is still ID 2.
    ds->first();
    ds->next(); // caixa 2
    ds->remove();
    EXPECT_FALSE(stored(2, "ID").isValid());
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST_P(DataSetTest, RefusedPostKeepsTheUsersValuesAndTheDatabase) {
    auto ds = table();
    ds->open();
    ds->append();
    ds->fieldByName("ID").setValue(2); // duplicate key
    ds->fieldByName("DESCRICAO").setValue("nova");
    EXPECT_THROW(ds->post(), DbError);
    // The refused record stays in insert state with its typed values, so correcting the key is
    // enough for the second post() to succeed.
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    EXPECT_EQ(ds->fieldByName("DESCRICAO").asString(), "nova");
    // recordCount() leaves out a record still being inserted: three rows before the append, three
    // now.
    EXPECT_EQ(ds->recordCount(), 3);
    ds->fieldByName("ID").setValue(5);
    ds->post();
    EXPECT_EQ(stored(5, "DESCRICAO").toString(), "nova");

    // A check in beforePost cancels silently; the edit goes on.
    ds->beforePost = [](DataSet& d) {
        if (d.fieldByName("PESO").asFloat() < 0)
            throw Abort();
    };
    ds->first();
    ds->fieldByName("PESO").setValue(-1);
    EXPECT_THROW(ds->post(), Abort);
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    // The -1 was never sent to the database, so dropping the edit brings both sides back to 10.5.
    ds->cancel();
    EXPECT_EQ(ds->fieldByName("PESO").asFloat(), 10.5);
    EXPECT_EQ(stored(1, "PESO").toDouble(), 10.5);

    // Validation refuses a value and leaves the previous one in place.
    ds->setOnValidate("peso", [](Field& f) {
        // The handler reads the new value through the field itself, so the field already holds it
        // during the check and has to be put back when the handler throws: 5000 is refused and 20
        // returns.
        if (f.asFloat() > 1000)
            throw UserError("Peso acima do limite");
    });
    ds->fieldByName("PESO").setValue(20);
    EXPECT_THROW(ds->fieldByName("PESO").setValue(5000), UserError);
    EXPECT_EQ(ds->fieldByName("PESO").asFloat(), 20);
    EXPECT_THROW(ds->fieldByName("PESO").setValue("abc"), UserError);
}

// Another terminal changed or deleted the record after it was read: the save and the delete
// keyed on the values as read touch no row, and are refused instead of reported as done.
TEST_P(DataSetTest, AWriteThatMissesTheRecordAsReadIsRefused) {
    auto ds = table();
    // The row must still have the weight that was read. The set read 10.5 and the other session
    // stores 99, so the update matches no row.
    ds->updateSql.modifySql = {"UPDATE QELTA.PESO SET DESCRICAO = :DESCRICAO, PESO = :PESO",
                               "WHERE ID = :OLD_ID AND PESO = :OLD_PESO"};
    ds->open();
    // The second session writes after open(), which leaves the set holding values that are out of
    // date.
    auto other = db().openAnother();
    other->execute("UPDATE QELTA.PESO SET PESO = 99 WHERE ID = 1");
    other->execute("DELETE FROM QELTA.PESO WHERE ID = 2");

    ds->first();
    ds->fieldByName("DESCRICAO").setValue("minha");
    // A try block is used instead of EXPECT_THROW because the message has to be checked too.
    try {
        ds->post();
        ADD_FAILURE() << "the save over another user's change was accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), kRegistroAlterado);
    }
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_EQ(ds->fieldByName("DESCRICAO").asString(), "minha");
    EXPECT_EQ(stored(1, "PESO").toDouble(), 99);
    ds->cancel();

    // Row 2 is gone from the table but still held by the set, so locate() finds it and the delete
    // then matches nothing.
    ds->locate("ID", 2);
    EXPECT_THROW(ds->remove(), UserError);
    EXPECT_EQ(ds->recordCount(), 3); // still listed: the user reads again to see why

    // Cached updates are refused the same way when applied.
    ds->applyOnPost = false;
    ds->locate("ID", 2);
    // With applyOnPost off this only queues the delete, so the refusal comes from applyUpdates(),
    // and the change stays pending.
    ds->remove();
    EXPECT_THROW(ds->applyUpdates(), UserError);
    EXPECT_TRUE(ds->hasPendingUpdates());

    // A statement that leaves some rows alone on purpose says so.
    auto marked = std::make_unique<DataSet>(conn());
    marked->setSql(QStringList{
        "SELECT ID, DESCRICAO, CASE WHEN ID = 3 THEN 1 ELSE 0 END AS FIXA FROM QELTA.PESO ORDER BY ID"});
    // An OLD_ parameter can come from a computed column. FIXA is 1 for row 3, so the condition
    // reads 1 = 0 and the update touches no row.
    marked->updateSql.modifySql = {
        "UPDATE QELTA.PESO SET DESCRICAO = :DESCRICAO WHERE ID = :OLD_ID AND :OLD_FIXA = 0"};
    // Names the field that excuses a write matching no row; without it the post() below would be
    // refused like the ones above.
    marked->updateSql.noRowWhen = "FIXA";
    marked->open();
    marked->locate("ID", 3);
    marked->fieldByName("DESCRICAO").setValue("ignorada");
    EXPECT_NO_THROW(marked->post());
    EXPECT_EQ(stored(3, "DESCRICAO").toString(), "caixa 3");
}

TEST_P(DataSetTest, CachedUpdatesSurviveARolledBackTransaction) {
    auto ds = table();
    ds->applyOnPost = false;
    ds->open();
    ds->fieldByName("DESCRICAO").setValue("alterada");
    ds->post();
    ds->last();
    ds->remove();
    ds->append();
    ds->fieldByName("ID").setValue(1); // clashes with row 1 only when applied
    ds->fieldByName("DESCRICAO").setValue("clash");
    ds->post();
    EXPECT_TRUE(ds->hasPendingUpdates());
    {
        // The block ends without commit(), so whatever applyUpdates() wrote before the clash is
        // rolled back with tx. The pending marks must survive that, or the second attempt would
        // skip those changes.
        Transaction tx(conn());
        EXPECT_THROW(ds->applyUpdates(), DbError);
    }
    EXPECT_EQ(stored(1, "DESCRICAO").toString(), "caixa 1");
    EXPECT_TRUE(stored(3, "ID").isValid());
    EXPECT_TRUE(ds->hasPendingUpdates());

    // The last visible row is the appended one, since row 3 is already removed from the set. Its
    // key changes from 1 to 9 while still pending, and it must still go out as an insert.
    ds->last();
    ds->fieldByName("ID").setValue(9);
    ds->post();
    Transaction tx(conn());
    ds->applyUpdates();
    tx.commit();
    EXPECT_FALSE(ds->hasPendingUpdates());
    EXPECT_EQ(stored(1, "DESCRICAO").toString(), "alterada");
    EXPECT_FALSE(stored(3, "ID").isValid());
    EXPECT_EQ(stored(9, "DESCRICAO").toString(), "clash");
}

TEST_P(DataSetTest, CancelledCachedChangesBringBackTheRowsAsRead) {
    auto ds = table();
    ds->applyOnPost = false;
    ds->open();
    ds->fieldByName("DESCRICAO").setValue("alterada");
    ds->post();
    ds->moveTo(1);
    ds->remove();
    ds->append();
    ds->fieldByName("ID").setValue(7);
    ds->fieldByName("DESCRICAO").setValue("nova");
    ds->post();
    // Written but not marked: a failure after this point can write them again.
    ds->applyUpdates(false);
    EXPECT_TRUE(ds->hasPendingUpdates());
    // Three kinds of change are undone at once: the altered text, the removed row and the added
    // row.
    ds->cancelUpdates();
    EXPECT_FALSE(ds->hasPendingUpdates());
    // ASSERT stops the test here, because the loop below reads rows 0 to 2 and needs them to
    // exist.
    ASSERT_EQ(ds->recordCount(), 3);
    const QStringList expected{"caixa 1", "caixa 2", "caixa 3"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(ds->value(row, 1).toString(), expected[row]);

    // An in-memory set never reaches the database.
    DataSet memory(conn());
    // The fields come from this list instead of a select, and post() succeeds although no write
    // statements are set.
    memory.openLocal({{"CAMPO", FieldType::Text}, {"VALOR", FieldType::Number}});
    memory.append();
    memory.fieldByName("CAMPO").setValue("A");
    memory.post();
    EXPECT_EQ(memory.recordCount(), 1);
    EXPECT_EQ(memory.fieldByName("CAMPO").asString(), "A");
}

TEST_P(DataSetTest, EventsRunInOrder) {
    auto ds = table();
    QStringList log;
    ds->beforeInsert = [&](DataSet&) { log << "beforeInsert"; };
    // Runs inside append(), between beforeInsert and afterInsert, so a default set here is visible
    // as soon as append() returns.
    ds->onNewRecord = [&](DataSet& d) {
        log << "newRecord";
        d.fieldByName("DESCRICAO").setValue("padrão");
    };
    ds->afterInsert = [&](DataSet&) { log << "afterInsert"; };
    ds->beforePost = [&](DataSet&) { log << "beforePost"; };
    ds->afterPost = [&](DataSet&) { log << "afterPost"; };
    ds->beforeDelete = [&](DataSet&) { log << "beforeDelete"; };
    ds->afterDelete = [&](DataSet&) { log << "afterDelete"; };
    // The handler is bound to the ID field alone, so the default given to DESCRICAO adds no change
    // entry to the log.
    ds->setOnChange("id", [&](Field& f) { log << "change " + f.asString(); });
    ds->open();
    ds->append();
    EXPECT_EQ(ds->fieldByName("DESCRICAO").asString(), QString::fromUtf8("padrão"));
    ds->fieldByName("ID").setValue(7);
    ds->post();
    // The posted record is still the current one, so this deletes ID 7.
    ds->remove();
    EXPECT_EQ(log, (QStringList{"beforeInsert", "newRecord", "afterInsert", "change 7", "beforePost",
                                "afterPost", "beforeDelete", "afterDelete"}));
}

TEST_P(DataSetTest, ModelShowsFormattedValuesAndEditsThroughTheDataSet) {
    auto ds = table();
    ds->setDisplayFormat("PESO", ",0.000");
    ds->open();
    DataSetModel model(*ds);
    model.setCaption("PESO", "Peso (kg)");
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Peso (kg)");
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), "31,500");
    // setData() both edits and posts: the new weight is in the database without a post() call
    // here.
    EXPECT_TRUE(model.setData(model.index(1, 2), 1234.5));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "1.234,500");
    EXPECT_EQ(stored(2, "PESO").toDouble(), 1234.5);
    ds->append();
    // The model gives the record being inserted a row of its own, and cancel() takes it away
    // again.
    EXPECT_EQ(model.rowCount(), 4);
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 3);
}
