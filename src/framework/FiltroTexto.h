#pragma once

#include "platform/db/Dialect.h"
#include "platform/db/Values.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace qelta::framework {

// How the filter builder writes its criteria into a list screen's statement:
//   <the statement up to the WHERE marker>
//   /* Clausula WHERE */
//   WHERE
//   "CAMPO" > 10
//   OR "NOME" LIKE '%ab%'
//   /* Clausula ORDER BY */
//   <the ordering, kept as it was>
// Typed values only ever reach the text as literals of the field's type (quotes doubled inside
// string literals, numbers checked digit by digit, dates through the backend's dialect), and
// field names only as identifiers of fields the statement has, so no value can change the
// statement's structure.

// The operators, as the operator list shows them (alphabetical).
const QStringList& operadoresFiltro();

struct Criterio {
    QString conector; // "E" or "OU"; ignored on the first criterion
    QString campo;
    QString operador;
    QString valor1;
    QString valor2; // "ENTRE" only
};

// Why the criteria could not be written: a value that is not a date (Data) or anything else
// that makes the criteria unusable (Criterio).
class FiltroInvalido : public std::runtime_error {
public:
    enum Motivo { Criterio, Data };
    FiltroInvalido(Motivo motivo, const QString& detalhe)
        : std::runtime_error(detalhe.toStdString()), m_motivo(motivo) {}
    Motivo motivo() const { return m_motivo; }

private:
    Motivo m_motivo;
};

// The statement split at its markers (a marker on the first line does not count): `corpo` is
// the text before the last WHERE marker, `ordem` the last ORDER BY marker line and what follows.
// Without a WHERE marker the whole text before the ordering is kept.
struct PartesFiltro {
    QStringList corpo;
    QStringList ordem;
};
PartesFiltro separaFiltro(const QStringList& sql);

// The lines of the filter: the WHERE marker, "WHERE " and one line per criterion; nothing
// without criteria. `campos` are the fields of the statement being filtered. Throws
// FiltroInvalido.
QStringList linhasFiltro(const QVector<Criterio>& criterios, const QVector<db::Column>& campos,
                         const db::Dialect& dialect);

// A typed value as a literal of a field of type `tipo` (the value is trimmed first). Throws
// FiltroInvalido.
QString literalFiltro(const QString& valor, db::FieldType tipo, const db::Dialect& dialect);

// A number typed by a user: optional sign, digits, at most one decimal separator ("." or ",").
// Returns the SQL numeric literal, or an empty text when `texto` is not such a number.
QString literalNumero(const QString& texto);

} // namespace qelta::framework
