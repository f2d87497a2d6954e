/*
 * Exercises the shared routines that the screens call: company and settings lookups, key lists,
 * sequences, the audit trail, change detection on data sets, SQL block switching and the
 * integration console. The routines take no connection argument; they work on the session that the
 * fixture sets up, and the tests read the effect back through conn(). Much of the checking
 * concerns failure: what comes back for a missing row, which exception type and text appear, and
 * whether a transaction the caller has open survives. One audit test sets the library up by
 * itself, in the order message service, LibInit, DBSync, and takes it down again.
 */
#include "ShellFixture.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/SqliteConnection.h"
#include "platform/server/ServerCode.h"
#include "shell/CommonRoutines.h"
#include "shell/DataModuleLibrary.h"

#include <QBuffer>
#include <QImage>
#include <QSet>
#include <sqlite3.h>
#include <thread>

using namespace qelta;
using namespace qelta::shell;

class CommonRoutinesTest : public test::ShellTest {
protected:
    // Reads the first column of the first row, so the statement should be a single COUNT.
    int count(const QString& sql) { return conn().execute(sql).scalar().toInt(); }
};
QELTA_BOTH_BACKENDS(CommonRoutinesTest);

TEST_P(CommonRoutinesTest, CompanyUserAndSettings) {
    // Stored in mixed case but expected back in capitals, accented letters included: ç becomes Ç
    // and í becomes Í.
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigorífico Açu')");
    EXPECT_EQ(NomeEmpresa(1), QString::fromUtf8("FRIGORÍFICO AÇU"));
    EXPECT_EQ(NomeEmpresa(99), "");
    EXPECT_FALSE(UsuarioAtual().isEmpty());
    EXPECT_GT(CodigoUsuarioAtual(), 0);
    // Switches the session to company 2, which has no row yet. The logo checks at the end of this
    // test depend on this choice.
    server::call(conn(), "QELTA.PKG_QELTA.SET_EMPRESA", {2});
    EXPECT_EQ(EmpresaAtual(), 2);
    // Server and local clock are read at different moments, so up to five seconds of difference
    // either way is accepted.
    EXPECT_LE(std::abs(db::secondsBetween(DataHoraServidor(), db::naiveNow())), 5);

    EXPECT_FALSE(LeConfiguracao("ativa_log_auditoria").isValid()); // no configuration row
    conn().execute("INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, ATIVA_LOG_AUDITORIA) VALUES (1, 0)");
    // The setting was asked for in lower case above and in capitals here; both spellings must
    // work.
    EXPECT_EQ(LeConfiguracao("ATIVA_LOG_AUDITORIA").toDouble(), 0);
    EXPECT_FALSE(LeConfiguracao("utiliza_rendimento").isValid());
    // The argument may be an SQL expression, not just a column name. The plain column is null and
    // gives an invalid value, while nvl turns the same null into 0.
    EXPECT_EQ(LeConfiguracao("nvl(utiliza_rendimento,0)").toDouble(), 0);
    EXPECT_THROW(LeConfiguracao("coluna_que_nao_existe"), db::DbError);

    // The logo of the session company.
    EXPECT_TRUE(LogotipoEmpresa().isNull());
    // The unusual size of 4 by 3 makes the check at the end meaningful: the PNG must be stored,
    // read and decoded to give it back.
    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    logo.save(&buffer, "PNG");
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) VALUES (2, 'B', :l)",
                   {{"l", png}});
    EXPECT_EQ(LogotipoEmpresa().size(), QSize(4, 3));
}

TEST_P(CommonRoutinesTest, AllCompaniesNeedNoDatabase) {
    // With the database closed, 0 and -3 can only be answered without a query. The DbError for
    // company 1 shows that the session really is unavailable.
    shell::DataModule_Library->Database1.close(); // no session and none to open
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    EXPECT_THROW(NomeEmpresa(1), db::DbError);
}

TEST_P(CommonRoutinesTest, LookupsBindTheKey) {
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (7, 'Sete')");
    conn().execute("INSERT INTO QELTA.LOG_QELTA (USUARIO, DATA, FORM) VALUES ('U', :d, 'F1')",
                   {{"d", db::naive(QDate(2026, 5, 4), QTime(10, 0))}});
    // The next three lookups use a number, a text and a date with time as the key, since each is
    // bound as a different type.
    EXPECT_EQ(BuscaValor("QELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", 7).toString(), "Sete");
    EXPECT_EQ(BuscaValor("QELTA_FIS.EMPRESA", "CODIGO_EMPRESA", "RAZAO_SOCIAL", "Sete").toDouble(), 7);
    EXPECT_EQ(BuscaValor("QELTA.LOG_QELTA", "FORM", "DATA", db::naive(QDate(2026, 5, 4), QTime(10, 0))).toString(), "F1");
    // The extra condition narrows the key match: company 7 exists, but its name is excluded, so no
    // value is found.
    EXPECT_FALSE(BuscaValor("QELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", 7, "RAZAO_SOCIAL <> 'Sete'").isValid());
    // Bound as a value, this is just a name that no company has. Pasted into the SQL it would make
    // the condition true and return a row.
    EXPECT_FALSE(BuscaValor("QELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "RAZAO_SOCIAL", "x' OR '1'='1").isValid());

    const auto row = BuscaRegistro("QELTA_FIS.EMPRESA", "CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO", "CODIGO_EMPRESA", 7);
    ASSERT_TRUE(row.has_value());
    // Fields come back in the order of the column list, which the positions 0 to 2 below rely on.
    ASSERT_EQ(row->size(), 3);
    EXPECT_EQ(row->at(0).name.toUpper(), "CODIGO_EMPRESA");
    // Values arrive as plain text, so the number 7 must read "7"; the field type tells that it was
    // a number.
    EXPECT_EQ(row->at(0).value.toString(), "7");
    EXPECT_EQ(row->at(0).type, db::FieldType::Number);
    EXPECT_EQ(row->at(1).value.toString(), "Sete");
    EXPECT_EQ(row->at(2).value.toString(), ""); // null
    // A missing row gives an empty optional, which a caller can tell apart from a row whose fields
    // are null.
    EXPECT_FALSE(BuscaRegistro("QELTA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", 8).has_value());
}

TEST_P(CommonRoutinesTest, KeyListsTakeNumbersDatesAndTextsOnly) {
    // Key 11 gets five values covering the accepted types; key 12 gets one, to show later that
    // clearing one key leaves the other alone.
    InsereClausulaIn(11, 5);
    InsereClausulaIn(11, 2.5);
    InsereClausulaIn(11, QDate(2026, 12, 15));
    InsereClausulaIn(11, db::naive(QDate(2026, 12, 15), QTime(6, 30)));
    InsereClausulaIn(11, QString::fromUtf8("ação"));
    InsereClausulaIn(12, 1);
    // The exact variant type decides: int 5 was accepted above, but the same 5 as qint64 is
    // refused.
    for (const QVariant& bad : {QVariant(qint64(5)), QVariant(true), QVariant(QStringList{"a"})}) {
        try {
            InsereClausulaIn(11, bad);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "accepted " << bad.typeName();
        } catch (const db::UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Tipo de dado inválido!"));
        }
    }
    // Still five rows, so the three refused values left nothing behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN WHERE CHAVE = 11"), 5);
    // Whole and fractional numbers share the column NUMERO.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN WHERE CHAVE = 11 AND NUMERO IN (5, 2.5)"), 2);
    const db::ResultSet dates = conn().execute("SELECT DATA FROM QELTA.CLAUSULA_IN WHERE DATA IS NOT NULL ORDER BY DATA");
    ASSERT_EQ(dates.rows.size(), 2);
    // A date without a time is stored as midnight of that day, so it sorts before 06:30.
    EXPECT_EQ(dates.rows[0][0].toDateTime(), db::naive(QDate(2026, 12, 15)));
    EXPECT_EQ(dates.rows[1][0].toDateTime(), db::naive(QDate(2026, 12, 15), QTime(6, 30)));
    EXPECT_EQ(conn().execute("SELECT CARACTER FROM QELTA.CLAUSULA_IN WHERE CARACTER IS NOT NULL").scalar().toString(),
              QString::fromUtf8("ação"));
    LimpaClausulaIn(11);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN"), 1);
}

TEST_P(CommonRoutinesTest, SequencesAndTheirFailures) {
    for (const QString& ddl : conn().dialect().translateDdl("CREATE SEQUENCE QELTA.SQ_ROTINA START WITH 41"))
        conn().executeScript(ddl);
    // Spaces around the name are ignored: both spellings draw from the same sequence, giving 41
    // and then 42.
    EXPECT_EQ(ProximoSequencial(" QELTA.SQ_ROTINA "), 41);
    EXPECT_EQ(ProximoSequencial("QELTA.SQ_ROTINA"), 42);
    // On PostgreSQL a failed statement blocks the rest of its transaction. The failing draw must
    // therefore be contained, or the second insert and the commit below could not succeed.
    db::Transaction tx(conn());
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (5, 'em curso')");
    try {
        ProximoSequencial("  QELTA.SQ_NAO_EXISTE ");
        ADD_FAILURE() << "missing sequence accepted";
    } catch (const db::UserError& e) {
        // The message shows the name without the surrounding spaces that were passed in.
        EXPECT_EQ(e.message(), QString::fromUtf8("Sequence QELTA.SQ_NAO_EXISTE não existe!"));
    }
    // The caller's transaction goes on.
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (6, 'depois')");
    tx.commit();
    // Companies 5 and 6, one inserted before the failure and one after it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA"), 2);
}

TEST_P(CommonRoutinesTest, EverySequenceTheScreensDrawFromExists) {
    for (const char* name : {"QELTA_PCP.SQ_TABELA_PCP", "QELTA_PCP.SQ_TABELA_PCP_MAE", "QELTA_PCP.SQ_TABELA_PCP_ENCERRAMENTO",
                             "QELTA_PCP.SQ_TABELA_PCP_LIBERACAO", "QELTA_PCP.SQ_TABELA_PCP_RET_BENEF",
                             "QELTA_PCP.SQ_TABELA_PCP_REM_BENEF", "QELTA_PCP.SQ_ITEM_TABELA_PCP_MIX",
                             "QELTA_PCP.SQ_ITEM_TABELA_PCP_INSUMO", "QELTA_PCP.SQ_NUMERO_CAIXA", "QELTA_PCP.SQ_LOTE_ENTRADA",
                             "QELTA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE", "QELTA_PEC.SQ_PESAGEM_DESOSSA"}) {
        // Compares two draws with each other, so the test does not depend on where a sequence
        // starts. A missing sequence throws and ends the test.
        const double first = ProximoSequencial(name);
        EXPECT_EQ(ProximoSequencial(name), first + 1) << name;
    }
}

TEST_P(CommonRoutinesTest, TwoSessionsNeverDrawTheSameNumber) {
    for (const QString& ddl : conn().dialect().translateDdl("CREATE SEQUENCE QELTA.SQ_CONCORRENTE"))
        conn().executeScript(ddl);
    constexpr int kDraws = 1000;
    std::vector<double> drawn[2];
    std::vector<std::thread> workers;
    // Each thread receives a pointer to its own vector, so the two never write to the same one and
    // need no lock.
    for (auto& out : drawn)
        workers.emplace_back([&, out = &out] {
            // Opened inside the thread, so that the draws come from two separate sessions and no
            // connection is shared.
            auto session = db().openAnother();
            const QString sql = session->dialect().nextValueSql();
            for (int i = 0; i < kDraws; ++i)
                out->push_back(session->execute(sql, {{"SEQ", "QELTA.SQ_CONCORRENTE"}}).scalar().toDouble());
        });
    // Both threads must be finished before their vectors are read.
    for (auto& w : workers)
        w.join();
    // A set drops repeated values, so 2 x 1000 draws must leave 2000 entries; a single number
    // drawn twice would leave 1999.
    QSet<double> all;
    for (const auto& out : drawn) {
        ASSERT_EQ(out.size(), size_t(kDraws));
        for (double v : out)
            all.insert(v);
    }
    EXPECT_EQ(all.size(), 2 * kDraws);
}

TEST_P(CommonRoutinesTest, AuditTrailFollowsItsRules) {
    const QString rows = "SELECT COUNT(*) FROM QELTA.LOG_QELTA WHERE FORM = 'F_ProgramacaoOrdemProducao'";
    auto audit = [] { GravaLogAuditoria("ordem 10 alterada", "UPDATE", "F_ProgramacaoOrdemProducao"); };
    // Mind the sense of this setting: the trail is written while it is 0, and both 1 and NULL
    // suppress it, as the loop further down shows.
    conn().execute("INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, ATIVA_LOG_AUDITORIA) VALUES (1, 0)");
    // Another test in the same process may have set the mark already, as AuditTrail below does.
    // The check for silence before the first list screen therefore runs only while the mark is
    // unset.
    if (!TelaListaCriada()) {
        audit();
        EXPECT_EQ(count(rows), 0) << "written before any list screen existed";
        MarcaTelaListaCriada();
    }
    audit();
    ASSERT_EQ(count(rows), 1);
    const db::ResultSet row = conn().execute("SELECT USUARIO, DATA, ACTION, OBSERVACAO FROM QELTA.LOG_QELTA");
    EXPECT_EQ(row.value(0, "USUARIO").toString(), UsuarioAtual());
    EXPECT_TRUE(row.value(0, "DATA").toDateTime().isValid());
    EXPECT_EQ(row.value(0, "ACTION").toString(), "UPDATE");
    EXPECT_EQ(row.value(0, "OBSERVACAO").toString(), "ordem 10 alterada");

    // The count has to stay at the one row written above for either value.
    for (const char* setting : {"1", "NULL"}) {
        conn().execute(QString("UPDATE QELTA.CONFIG_QELTA SET ATIVA_LOG_AUDITORIA = %1").arg(setting));
        audit();
        EXPECT_EQ(count(rows), 1) << setting;
    }
    conn().execute("UPDATE QELTA.CONFIG_QELTA SET ATIVA_LOG_AUDITORIA = 0");

    // Inside a caller's transaction nothing is committed early: a rollback undoes both.
    {
        // Leaves its scope without a commit, which rolls back company 90 together with the audit
        // row.
        db::Transaction tx(conn());
        conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (90, 'meio')");
        audit();
        // The audit call must not end the transaction it was called in.
        EXPECT_TRUE(conn().inTransaction());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 90"), 0);
    EXPECT_EQ(count(rows), 1);

    // A failing insert never fails the caller nor spoils its transaction.
    conn().execute("DROP TABLE QELTA.LOG_QELTA");
    // The log table is gone by now, so the audit insert fails inside this transaction, and company
    // 91 must still be committed.
    db::Transaction tx(conn());
    EXPECT_NO_THROW(audit());
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (91, 'segue')");
    tx.commit();
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 91"), 1);
}

TEST(AuditTrail, TheSchemaOwnerIsNeverAudited) {
    // Built by hand on SQLite, because the test changes the user name held in the SQLite session.
    test::TestDb plant(db::Backend::Sqlite);
    ui::ScriptedMessageService messages;
    ui::setMessageService(&messages);
    shell::LibInit();
    // Kept in a variable of its own because the handle below stores only a pointer into it.
    const QByteArray info = plant.connectInfo().toUtf8();
    QeltaHostHandle h{sizeof(QeltaHostHandle), QELTA_DB_SQLITE, plant.conn().nativeHandle(), info.constData()};
    shell::DBSync(&h);
    // Changed after DBSync, on the native handle that the library was given. The setting 0 and the
    // screen mark are the conditions under which a row is normally written, so the count of 0 can
    // be put down to the user.
    db::sqliteSession(static_cast<sqlite3*>(plant.conn().nativeHandle())).user = "QELTA";
    plant.conn().execute("INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, ATIVA_LOG_AUDITORIA) VALUES (1, 0)");
    MarcaTelaListaCriada();
    GravaLogAuditoria("x", "UPDATE", "F");
    EXPECT_EQ(plant.conn().execute("SELECT COUNT(*) FROM QELTA.LOG_QELTA").scalar().toInt(), 0);
    shell::LibExit();
    // messages is a local object, so the service must stop pointing to it before the test returns.
    ui::setMessageService(nullptr);
}

TEST_P(CommonRoutinesTest, ChangedRecordDetection) {
    EXPECT_FALSE(RegistroAlterado(nullptr));
    db::DataSet ds(conn());
    ds.setSql("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO FROM QELTA_FIS.EMPRESA");
    EXPECT_FALSE(RegistroAlterado(&ds)); // closed
    ds.open();
    EXPECT_FALSE(RegistroAlterado(&ds)); // empty
    ds.append();
    EXPECT_FALSE(RegistroAlterado(&ds)); // inserted, all null
    // For an inserted record, one field that is not null is enough to count as changed, binary
    // fields included.
    ds.fieldByName("LOGOTIPO").setValue(QByteArray("img"));
    EXPECT_TRUE(RegistroAlterado(&ds));
    // Throws the pending record away so that the next append starts again from nulls.
    ds.cancel();
    ds.append();
    ds.fieldByName("CODIGO_EMPRESA").setValue(3);
    EXPECT_TRUE(RegistroAlterado(&ds));
    ds.cancel();

    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (3, 'C')");
    // The row was inserted past the data set, which has to reload before there is a record to
    // edit.
    ds.refresh();
    ds.edit();
    EXPECT_FALSE(RegistroAlterado(&ds)); // edit, nothing changed
    // The comparison is by value: writing "C" over "C" is no change, although the field was set.
    ds.fieldByName("RAZAO_SOCIAL").setValue("C");
    EXPECT_FALSE(RegistroAlterado(&ds)); // same text
    ds.fieldByName("RAZAO_SOCIAL").setValue("D");
    EXPECT_TRUE(RegistroAlterado(&ds));
}

TEST_P(CommonRoutinesTest, BlocksOfAQueryAndItsParameters) {
    db::DataSet q(conn());
    // The comments ending in (I) and (F) mark the start and end of the block named FILTRO.
    q.setSql(QStringList{"SELECT CODIGO_EMPRESA FROM QELTA_FIS.EMPRESA WHERE 1 = 1",
                         "/*FILTRO(I)*/ AND CODIGO_EMPRESA = :codigo /*FILTRO(F)*/"});
    EXPECT_EQ(q.params().size(), 1);
    // Switching the block off also removes its parameter, so the query opens without a value for
    // :codigo. Switching it on again brings the condition back, which means its text is kept in
    // the SQL.
    AlternaBlocosSQL(q, {"FILTRO"}, false);
    EXPECT_EQ(q.params().size(), 0);
    q.open();
    q.close();
    AlternaBlocosSQL(q, {"FILTRO"}, true);
    EXPECT_EQ(q.params().size(), 1);
    // The text matches only the condition on the second line; in the first line CODIGO_EMPRESA is
    // followed by FROM.
    SubstituiNoSQL(q, "CODIGO_EMPRESA =", "CODIGO_EMPRESA >=");
    EXPECT_TRUE(q.sql().at(1).contains("CODIGO_EMPRESA >= :codigo"));
}

TEST_P(CommonRoutinesTest, IntegrationConsoleResources) {
    EXPECT_FALSE(IntegracaoProtheusAtiva());
    // The first API has an address and the second has none; that difference decides whether their
    // resources count as existing.
    conn().execute("INSERT INTO QELTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL) VALUES (1, 'Protheus ERP', 'http://x')");
    conn().execute("INSERT INTO QELTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL) VALUES (2, 'Outro', NULL)");
    conn().execute("INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
                   "STORED_PROCEDURE) VALUES (1, 1, 'RECLASSIFICACAO', 'TESTE.INTEGRA')");
    conn().execute("INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
                   "STORED_PROCEDURE) VALUES (2, 1, 'PRODUTO', 'TESTE.FALHA')");
    conn().execute("INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
                   "STORED_PROCEDURE) VALUES (3, 2, 'ABATE', 'TESTE.INTEGRA')");
    EXPECT_TRUE(IntegracaoProtheusAtiva());
    // Letter case is ignored, and part of the API name is enough to find it.
    EXPECT_TRUE(RecursoIntegracaoExiste("protheus", "reclassificacao"));
    EXPECT_FALSE(RecursoIntegracaoExiste("outro", "ABATE")); // its API has no address
    EXPECT_EQ(NomeRecurso(riRECEPCAOPRODUTO), "RECEPCAOPRODUTO");

    QVariantList received;
    // Registers handlers under the names stored in STORED_PROCEDURE, so the call goes from the
    // resource row to the procedure. This one keeps its arguments for checking, the next one
    // fails.
    server::define("TESTE.INTEGRA", [&](db::Connection&, const QVariantList& args) {
        received = args;
        return QVariant();
    });
    server::define("TESTE.FALHA", [](db::Connection&, const QVariantList&) -> QVariant {
        throw db::DbError("ORA-20001: produto sem grupo");
    });
    EXPECT_TRUE(ExecutaIntegracaoProtheus(riRECLASSIFICACAO, "123", 1, "extra"));
    // The operation code 1 reaches the procedure as the letter "U", between the key and the extra
    // argument.
    EXPECT_EQ(received, (QVariantList{"123", "U", "extra"}));
    EXPECT_FALSE(ExecutaIntegracaoProtheus(riPRODUTO, "9", 2));
    // ABATE is registered only under the second API, so it is not found here and no procedure
    // runs.
    EXPECT_FALSE(ExecutaIntegracaoProtheus(riABATE, "9", 0));
    // Both failures return false and show one message each, in call order: the database error
    // text, then the missing resource. The successful call shows none.
    EXPECT_EQ(messages.texts(),
              (QStringList{"ORA-20001: produto sem grupo",
                           QString::fromUtf8("Recurso (ABATE) não lozalizado no Console de Integração. Por favor verifique.")}));
}
