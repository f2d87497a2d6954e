/*
 * Shared database helpers for the screens: session user, company and clock, generic lookups,
 * sequences, audit log, integration calls and changes to dataset SQL. Nearly all of them run on
 * the one connection returned by Data_Base(), so they take part in whatever transaction the caller
 * has open there. Where a failed statement must not spoil that transaction, the work goes through
 * isolated(). Values travel as bound parameters, while table, column and condition names are
 * pasted into the SQL and must come from program code.
 */
#include "shell/CommonRoutines.h"

#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/ui/MessageService.h"
#include "shell/TextRoutines.h"

#include <QMetaEnum>
#include <atomic>

namespace qelta::shell {

namespace {

// Starts false and is only ever set to true; until then GravaLogAuditoria writes nothing.
std::atomic<bool> listScreenCreated{false};

// Runs `work` so that a failure undoes only its own statements: inside an open transaction it
// is wrapped in a savepoint (PostgreSQL would otherwise abort the caller's whole transaction).
template <typename F> bool isolated(db::Connection& c, F work) {
    // The commit is reached only when the work returns normally. Every exception is swallowed and
    // becomes false, so the caller has to decide whether a failure matters: the audit log ignores
    // it, ProximoSequencial raises its own error.
    try {
        db::Transaction tx(c);
        work();
        tx.commit();
        return true;
    } catch (...) {
        return false;
    }
}

// Text form of a key as the server converts it back: numbers plainly, dates in the canonical form.
QVariant keyAsText(const QVariant& key) {
    // A key that normalizes to nothing is returned as an invalid variant rather than as an empty
    // text.
    const QVariant v = db::normalized(key);
    if (!v.isValid())
        return {};
    if (db::typeOf(v) == db::FieldType::DateTime)
        return db::toDbText(v.toDateTime());
    return db::valueText(v);
}

QString lookupSql(const QString& table, const QString& columns, const QString& keyColumn, const QString& extra) {
    // Only the key is bound. The extra condition is put in parentheses so that an OR inside it
    // cannot escape the key test: "A OR B" becomes key AND (A OR B).
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :1").arg(columns, table, keyColumn);
    if (!extra.isEmpty())
        sql += QStringLiteral("\nAND (%1)").arg(extra);
    return sql;
}

} // namespace

db::Connection& Data_Base() { return db::Database::connectionOf(QStringLiteral("Data_Base")); }

void MarcaTelaListaCriada() { listScreenCreated = true; }
bool TelaListaCriada() { return listScreenCreated; }

void GravaLogAuditoria(const QString& log, const QString& action, const QString& form) {
    const QVariant active = LeConfiguracao(QStringLiteral("ativa_log_auditoria"));
    if (!active.isValid() || db::typeOf(active) != db::FieldType::Number || active.toDouble() != 0)
        return;
    if (UsuarioAtual() == QLatin1String("QELTA") || !TelaListaCriada())
        return;
    db::Connection& c = Data_Base();
    // The row joins the caller's open transaction (if any) instead of committing it early, so a
    // save that is rolled back never leaves half its changes behind.
    isolated(c, [&] {
        // The result of isolated is dropped on purpose of the call's role: a failed log insert
        // does not stop the save it describes.
        c.execute(QStringLiteral("INSERT INTO QELTA.LOG_QELTA (USUARIO, DATA, FORM, ACTION, OBSERVACAO) "
                                 "VALUES (qelta_user(), qelta_sysdate(), :form, :action, :log)"),
                  {{QStringLiteral("form"), form}, {QStringLiteral("action"), action}, {QStringLiteral("log"), log}});
    });
}

QString NomeEmpresa(double codigoEmpresa) {
    // Zero and negative codes stand for all companies and are answered without a query.
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    return Data_Base()
        .execute(QStringLiteral("SELECT RAZAO_SOCIAL AS NOME FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :codigo"),
                 {{QStringLiteral("codigo"), codigoEmpresa}})
        .scalar()
        .toString()
        .toUpper();
}

// A logo is optional, so a failed query, a missing value and unreadable image bytes all end in a
// null image, which RelatorioProgramacao::imprime skips.
QImage LogotipoEmpresa() {
    try {
        const QVariant logo =
            Data_Base()
                .execute(QStringLiteral("SELECT LOGOTIPO FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = qelta_get_empresa()"))
                .scalar();
        if (!logo.isValid())
            return {};
        return QImage::fromData(logo.toByteArray());
    } catch (...) {
        return {};
    }
}

QString UsuarioAtual() { return Data_Base().execute(QStringLiteral("SELECT qelta_user() AS \"USER\"")).scalar().toString(); }

qint64 CodigoUsuarioAtual() {
    return qint64(Data_Base().execute(QStringLiteral("SELECT qelta_uid() AS CODIGO_USER")).scalar().toDouble());
}

double EmpresaAtual() {
    // Rounding gives a whole number, so callers can compare company codes held as doubles.
    return std::round(Data_Base().execute(QStringLiteral("SELECT qelta_get_empresa() AS EMPRESA")).scalar().toDouble());
}

// Costs a query on each call; code that needs one consistent moment should read it once and keep
// it, as B_EncerrarClick does.
QDateTime DataHoraServidor() {
    return Data_Base().execute(QStringLiteral("SELECT qelta_sysdate() AS \"Data\"")).scalar().toDateTime();
}

QVariant BuscaValor(const QString& table, const QString& column, const QString& keyColumn, const QVariant& key,
                    const QString& extraCondition) {
    // The key is bound in its text form, unlike in BuscaRegistro, which binds it as received.
    return Data_Base()
        .execute(lookupSql(table, column, keyColumn, extraCondition), {{QStringLiteral("1"), keyAsText(key)}})
        .scalar();
}

std::optional<db::Params> BuscaRegistro(const QString& table, const QString& columns, const QString& keyColumn,
                                        const QVariant& key, const QString& extraCondition) {
    const db::ResultSet rs =
        Data_Base().execute(lookupSql(table, columns, keyColumn, extraCondition), {{QStringLiteral("1"), key}});
    // An absent row gives nullopt, which keeps it apart from a row whose columns are null.
    if (rs.empty())
        return std::nullopt;
    db::Params list;
    // Only the first row is used. Each value becomes text, but the column's type goes along with
    // it.
    for (int i = 0; i < rs.columns.size(); ++i)
        list.add(rs.columns[i].name, db::valueText(rs.rows[0][i]), rs.columns[i].type);
    return list;
}

QVariant LeConfiguracao(const QString& columnOrExpression) {
    // Accepts an expression as well as a column name because the argument is placed directly in
    // the SELECT list. There is no WHERE clause, so the configuration table is read as a single
    // row.
    return Data_Base().execute(QStringLiteral("SELECT %1 FROM QELTA.CONFIG_QELTA").arg(columnOrExpression)).scalar();
}

double ProximoSequencial(const QString& sequence) {
    const QString name = sequence.trimmed();
    db::Connection& c = Data_Base();
    QVariant value;
    // Isolated because asking for an unknown sequence fails on the server, and the caller's
    // transaction must survive that.
    const bool ok = isolated(c, [&] {
        value = c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), name}}).scalar();
    });
    // Any failure of the query ends in this one message; the database's own error text is not
    // passed on.
    if (!ok || !value.isValid())
        throw db::UserError(QStringLiteral("Sequence %1 não existe!").arg(name));
    return value.toDouble();
}

void InsereClausulaIn(int key, const QVariant& value) {
    QString column;
    // Chooses the column by the variant's exact C++ type, not by its value. Types not listed, such
    // as a 64-bit integer or a boolean, are refused before anything is inserted.
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        column = QStringLiteral("NUMERO");
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        column = QStringLiteral("DATA");
        break;
    case QMetaType::QString:
        column = QStringLiteral("CARACTER");
        break;
    default:
        throw db::UserError(QStringLiteral("Tipo de dado inválido!"));
    }
    Data_Base().execute(QStringLiteral("INSERT INTO QELTA.CLAUSULA_IN (CHAVE, %1) VALUES (:CHAVE, :DADOS)").arg(column),
                        {{QStringLiteral("CHAVE"), key}, {QStringLiteral("DADOS"), keyAsText(value)}});
}

void LimpaClausulaIn(int key) {
    // Filtering by session as well as by key lets two sessions use the same key number without
    // deleting each other's rows.
    Data_Base().execute(QStringLiteral("DELETE FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND CHAVE = :Chave"),
                        {{QStringLiteral("Chave"), key}});
}

double LayoutAtivo(double idLayout) {
    return Data_Base()
        .execute(QStringLiteral("SELECT ATIVO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id"),
                 {{QStringLiteral("id"), idLayout}})
        .scalar()
        .toDouble();
}

void SetaDataUtilizacaoLayout(const QString& databaseName, double idLayout) {
    // Uses the connection named by the caller instead of Data_Base(), so the call runs on that
    // connection.
    server::call(db::Database::connectionOf(databaseName), QStringLiteral("QELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"),
                 {idLayout});
}

QString NomeRecurso(TRecursoIntegracaoProtheus recurso) {
    // The enum value is the index into this array, so order and count must follow the enum's
    // declaration. The first two characters are cut off: riABATE gives ABATE.
    static const char* names[] = {"riGRUPO",       "riFAMILIA",          "riPRODUTO",         "riRECEBIMENTOANIMAIS",
                                  "riACERTOPECUARISTA", "riABATE",       "riQUARTEIO",        "riDESOSSA",
                                  "riRECLASSIFICACAO",  "riREPROCESSO",  "riINVENTARIO",      "riROMANEIOEXPEDICAO",
                                  "riDEVOLUCAOFISICA",  "riRECEPCAOPRODUTO"};
    return QString::fromLatin1(names[recurso]).mid(2);
}

bool IntegracaoProtheusAtiva() {
    return Data_Base()
               .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_MAT.INTEGRACAO_API "
                                       "WHERE UPPER(NOME) LIKE '%PROTHEUS%' AND URL IS NOT NULL"))
               .scalar()
               .toInt() > 0;
}

bool RecursoIntegracaoExiste(const QString& nomeApi, const QString& nomeRecurso) {
    // Matches the resource name in full and the API name in part, both without regard to case. An
    // API without a URL does not count.
    return Data_Base()
               .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_MAT.INTEGRACAO_RECURSO R "
                                       "JOIN QELTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API "
                                       "WHERE UPPER(R.NOME_RECURSO) = UPPER(:NomeRecurso) "
                                       "AND UPPER(A.NOME) LIKE '%' || UPPER(:nomeApi) || '%' AND A.URL IS NOT NULL"),
                        {{QStringLiteral("nomeApi"), nomeApi}, {QStringLiteral("NomeRecurso"), nomeRecurso}})
               .scalar()
               .toInt() > 0;
}

bool ExecutaIntegracaoProtheus(TRecursoIntegracaoProtheus recurso, const QString& chave, int operacao,
                               const QString& extra) {
    const QString name = NomeRecurso(recurso);
    db::Connection& c = Data_Base();
    const QString procedure =
        c.execute(QStringLiteral("SELECT R.STORED_PROCEDURE FROM QELTA_MAT.INTEGRACAO_RECURSO R "
                                 "JOIN QELTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API "
                                 "WHERE R.NOME_RECURSO = :NOME_RECURSO AND UPPER(A.NOME) LIKE '%PROTHEUS%' "
                                 "AND A.URL IS NOT NULL"),
                  {{QStringLiteral("NOME_RECURSO"), name}})
            .scalar()
            .toString()
            .trimmed();
    // Covers a resource that is not registered, one whose API has no URL and one with a blank
    // procedure name; the user is told and nothing is called.
    if (procedure.isEmpty()) {
        ui::information(
            QStringLiteral("Recurso (%1) não lozalizado no Console de Integração. Por favor verifique.").arg(name));
        return false;
    }
    const QString letter = operacao == 0 ? QStringLiteral("I") : operacao == 1 ? QStringLiteral("U") : QStringLiteral("D");
    QVariantList args{chave, letter};
    // Only this resource's procedure receives a third argument; for the others extra is ignored.
    if (recurso == riRECLASSIFICACAO)
        args.append(extra);
    try {
        // The name read from the console selects stored code; it never becomes SQL text.
        server::call(c, procedure, args);
        return true;
    } catch (const db::DbError& e) {
        // Errors are shown to the user here and do not reach the caller, who sees only false. The
        // DbError handler comes first to have access to the server's message.
        ui::information(e.serverMessage());
    } catch (const std::exception& e) {
        ui::information(QString::fromUtf8(e.what()));
    }
    return false;
}

void SubstituiNoSQL(db::DataSet& query, const QString& find, const QString& replacement) {
    QStringList lines = query.sql();
    // Works line by line, so a search text that spans a line break is not found. The query
    // receives its new SQL once, after all lines are done.
    for (QString& line : lines)
        line = SubstituiTodos(line, find, replacement);
    query.setSql(lines);
}

void AlternaBlocosSQL(db::DataSet& query, const QStringList& names, bool on) {
    // Handles the SQL as one text, unlike SubstituiNoSQL, and splits it into lines again
    // afterwards.
    query.setSql(AlternaBlocos(query.sqlText(), names, on).split(QLatin1Char('\n')));
}

bool RegistroAlterado(db::DataSet* dataSet) {
    // A dataset that is being inserted into may still count as empty, so emptiness alone does not
    // end the check in that state.
    if (!dataSet || !dataSet->active() || (dataSet->isEmpty() && dataSet->state() != db::DataSet::State::Insert))
        return false;
    const auto state = dataSet->state();
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        db::Field f = dataSet->field(i);
        // Blobs are judged by their modified flag in every state, and their contents are not
        // compared.
        if (f.type() == db::FieldType::Blob) {
            if (f.modified())
                return true;
            continue;
        }
        // Compares the text forms, so a field changed and then typed back to its old value does
        // not count as altered.
        if (state == db::DataSet::State::Edit && db::valueText(f.value()) != db::valueText(f.oldValue()))
            return true;
        // A new record has no old values to compare with, so any filled field counts, even one
        // filled by the program.
        if (state == db::DataSet::State::Insert && !f.isNull())
            return true;
    }
    return false;
}

} // namespace qelta::shell
