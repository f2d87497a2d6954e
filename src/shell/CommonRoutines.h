#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"

#include <QDateTime>
#include <QImage>
#include <optional>

class QWidget;

namespace qelta::shell {

// The library's shared connection "Data_Base".
db::Connection& Data_Base();

// Audit trail of order changes. Writes one QELTA.LOG_QELTA row when "ativa_log_auditoria" is 0,
// the user is not the schema owner and a list screen was created in this process. Never fails
// the caller and never commits the caller's open work.
void GravaLogAuditoria(const QString& log, const QString& action, const QString& form);
// Raised by the list screens' creation; nothing lowers it.
void MarcaTelaListaCriada();
bool TelaListaCriada();

// "<Todas>" for codes of 0 or less, else the company's name in upper case ("" when unknown).
QString NomeEmpresa(double codigoEmpresa);
// The session company's logo; a null image when there is none or it cannot be read.
QImage LogotipoEmpresa();
QString UsuarioAtual();
qint64 CodigoUsuarioAtual();
double EmpresaAtual();
QDateTime DataHoraServidor();

// Look-ups by key. Table, column and condition texts are the program's own constants and must
// never come from user input; the key value is always bound.
QVariant BuscaValor(const QString& table, const QString& column, const QString& keyColumn, const QVariant& key,
                    const QString& extraCondition = {});
// The row's columns as a parameter list (name, type, value as text); none when there is no row.
std::optional<db::Params> BuscaRegistro(const QString& table, const QString& columns, const QString& keyColumn,
                                        const QVariant& key, const QString& extraCondition = {});
// A column (or expression) of the single configuration row; null when the table is empty.
QVariant LeConfiguracao(const QString& columnOrExpression);

// Next value of a sequence; any failure becomes "Sequence <name> não existe!".
double ProximoSequencial(const QString& sequence);

// Long IN lists through the scratch table QELTA.CLAUSULA_IN under a caller's key. The rows are
// the session's own: a statement reading them adds "ID_SESSAO = qelta_session_id()".
void InsereClausulaIn(int key, const QVariant& value);
void LimpaClausulaIn(int key);

double LayoutAtivo(double idLayout);
void SetaDataUtilizacaoLayout(const QString& databaseName, double idLayout);

// Resources of the integration console, in this order.
enum TRecursoIntegracaoProtheus {
    riGRUPO,
    riFAMILIA,
    riPRODUTO,
    riRECEBIMENTOANIMAIS,
    riACERTOPECUARISTA,
    riABATE,
    riQUARTEIO,
    riDESOSSA,
    riRECLASSIFICACAO,
    riREPROCESSO,
    riINVENTARIO,
    riROMANEIOEXPEDICAO,
    riDEVOLUCAOFISICA,
    riRECEPCAOPRODUTO
};
QString NomeRecurso(TRecursoIntegracaoProtheus recurso);
bool IntegracaoProtheusAtiva();
bool RecursoIntegracaoExiste(const QString& nomeApi, const QString& nomeRecurso);
// operation: 0 insert, 1 update, 2 delete.
bool ExecutaIntegracaoProtheus(TRecursoIntegracaoProtheus recurso, const QString& chave, int operacao,
                               const QString& extra = {});

// SQL text of a data set edited in place.
void SubstituiNoSQL(db::DataSet& query, const QString& find, const QString& replacement);
void AlternaBlocosSQL(db::DataSet& query, const QStringList& names, bool on);

// Whether the record being edited or inserted differs from what was read.
bool RegistroAlterado(db::DataSet* dataSet);

} // namespace qelta::shell
