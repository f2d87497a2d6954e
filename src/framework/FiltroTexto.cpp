#include "framework/FiltroTexto.h"

#include "framework/PesquisaTexto.h"
#include "platform/db/DateTime.h"

#include <QDate>
#include <QHash>

namespace qelta::framework {

namespace {

const QString kWhere = QStringLiteral("/* Clausula WHERE */");
const QString kOrder = QStringLiteral("/* Clausula ORDER BY */");

// The last line holding the marker; the first line never counts.
int ultimaLinhaCom(const QStringList& lines, const QString& marker) {
    for (int i = int(lines.size()) - 1; i > 0; --i)
        if (lines[i].contains(marker))
            return i;
    return -1;
}

enum class Forma { Valor, InicioLike, FimLike, MeioLike, Entre, Lista, Nulo };

struct Operador {
    QString condicao;
    Forma forma;
};

const QHash<QString, Operador>& operadores() {
    static const QHash<QString, Operador> table{
        {QStringLiteral("IGUAL"), {QStringLiteral("="), Forma::Valor}},
        {QStringLiteral("DIFERENTE"), {QStringLiteral("<>"), Forma::Valor}},
        {QStringLiteral("MAIOR"), {QStringLiteral(">"), Forma::Valor}},
        {QStringLiteral("MAIOR IGUAL"), {QStringLiteral(">="), Forma::Valor}},
        {QStringLiteral("MENOR"), {QStringLiteral("<"), Forma::Valor}},
        {QStringLiteral("MENOR IGUAL"), {QStringLiteral("<="), Forma::Valor}},
        {QStringLiteral("INICIADO"), {QStringLiteral("LIKE"), Forma::InicioLike}},
        {QStringLiteral("FINALIZADO"), {QStringLiteral("LIKE"), Forma::FimLike}},
        {QStringLiteral("CONTENDO"), {QStringLiteral("LIKE"), Forma::MeioLike}},
        {QStringLiteral("ENTRE"), {QStringLiteral("BETWEEN"), Forma::Entre}},
        {QStringLiteral("DENTRO"), {QStringLiteral("IN"), Forma::Lista}},
        {QStringLiteral("NULO"), {QStringLiteral("IS NULL"), Forma::Nulo}},
    };
    return table;
}

QString literalTexto(const QString& valor) {
    return QLatin1Char('\'') + QString(valor).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QDate lerData(const QString& texto) {
    // "dd/mm/yyyy"; a day or month typed with one digit is accepted as well.
    for (const char* format : {"dd/MM/yyyy", "d/M/yyyy"}) {
        const QDate d = QDate::fromString(texto, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

// The field the criterion names, in the statement's own spelling (PostgreSQL reports unquoted
// names in lower case, SQLite as written); names match without regard to case.
const db::Column& campoDe(const QString& nome, const QVector<db::Column>& campos) {
    for (const db::Column& c : campos)
        if (!nome.isEmpty() && c.name.compare(nome, Qt::CaseInsensitive) == 0)
            return c;
    throw FiltroInvalido(FiltroInvalido::Criterio, QStringLiteral("campo desconhecido: %1").arg(nome));
}

// The value of a LIKE operator, with the operator's "%" signs. Wildcards typed by the user keep
// their meaning, as in every filter of the system. Numbers are matched against the field's text
// form; dates have no text form that reads the same on both backends, so they are refused.
QString condicaoLike(const db::Column& campo, const QString& valor, Forma forma, QString& expressao) {
    QString texto = valor.trimmed();
    if (campo.type == db::FieldType::Number) {
        texto = literalNumero(texto);
        if (texto.isEmpty())
            throw FiltroInvalido(FiltroInvalido::Criterio, QStringLiteral("não é um número: %1").arg(valor));
        expressao = QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(expressao);
    } else if (campo.type == db::FieldType::DateTime || campo.type == db::FieldType::Blob) {
        throw FiltroInvalido(FiltroInvalido::Criterio, QStringLiteral("semelhança em campo sem texto"));
    }
    if (forma == Forma::InicioLike)
        texto = texto + QLatin1Char('%');
    else if (forma == Forma::FimLike)
        texto = QLatin1Char('%') + texto;
    else
        texto = QLatin1Char('%') + texto + QLatin1Char('%');
    return literalTexto(texto);
}

} // namespace

const QStringList& operadoresFiltro() {
    static const QStringList ops = [] {
        QStringList names = operadores().keys();
        names.sort();
        return names;
    }();
    return ops;
}

QString literalNumero(const QString& texto) {
    // Digits, an optional sign and one decimal separator: nothing else can reach the statement.
    // The plant types decimals with a comma ("1,5") as often as with a point; thousands
    // separators and exponents are refused, so "1.234,5" is not a number. In a "DENTRO" list
    // the comma separates the elements, so there a decimal needs the point.
    const QString t = texto.trimmed();
    QString sinal, inteiro, fracao;
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        sinal = t[i++] == QLatin1Char('-') ? QStringLiteral("-") : QString();
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
        inteiro += t[i++];
    if (i < t.size() && (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))) {
        ++i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            fracao += t[i++];
    }
    if (i != t.size() || (inteiro.isEmpty() && fracao.isEmpty()))
        return {};
    return sinal + (inteiro.isEmpty() ? QStringLiteral("0") : inteiro) +
           (fracao.isEmpty() ? QString() : QLatin1Char('.') + fracao);
}

QString literalFiltro(const QString& valor, db::FieldType tipo, const db::Dialect& dialect) {
    const QString v = valor.trimmed();
    switch (tipo) {
    case db::FieldType::Text:
        return literalTexto(v);
    case db::FieldType::DateTime: {
        const QDate d = lerData(v);
        if (!d.isValid())
            throw FiltroInvalido(FiltroInvalido::Data, QStringLiteral("data inválida: %1").arg(v));
        return dialect.dateLiteral(db::naive(d));
    }
    case db::FieldType::Unknown: {
        // A column whose type the backend could not tell (an SQLite expression over no rows):
        // a number when the value reads as one, a text otherwise.
        const QString n = literalNumero(v);
        return n.isEmpty() ? literalTexto(v) : n;
    }
    default: {
        const QString n = literalNumero(v);
        if (n.isEmpty())
            throw FiltroInvalido(FiltroInvalido::Criterio, QStringLiteral("não é um número: %1").arg(v));
        return n;
    }
    }
}

PartesFiltro separaFiltro(const QStringList& sql) {
    PartesFiltro partes;
    partes.corpo = sql;
    const int where = ultimaLinhaCom(sql, kWhere);
    const int order = ultimaLinhaCom(sql, kOrder);
    if (order >= 0) {
        partes.ordem = partes.corpo.mid(order);
        partes.corpo = partes.corpo.mid(0, order);
    }
    if (where >= 0 && where < partes.corpo.size())
        partes.corpo = partes.corpo.mid(0, where);
    return partes;
}

QStringList linhasFiltro(const QVector<Criterio>& criterios, const QVector<db::Column>& campos,
                         const db::Dialect& dialect) {
    QStringList lines;
    for (const Criterio& c : criterios) {
        const bool primeiro = lines.isEmpty();
        if (primeiro)
            lines << kWhere << QStringLiteral("WHERE ");
        const auto op = operadores().find(c.operador.trimmed());
        if (op == operadores().end())
            throw FiltroInvalido(FiltroInvalido::Criterio,
                                 QStringLiteral("operador desconhecido: %1").arg(c.operador));
        const db::Column& campo = campoDe(c.campo.trimmed(), campos);
        QString expressao = identificador(campo.name);
        QString valor;
        switch (op->forma) {
        case Forma::Valor:
            valor = literalFiltro(c.valor1, campo.type, dialect);
            break;
        case Forma::InicioLike:
        case Forma::FimLike:
        case Forma::MeioLike:
            valor = condicaoLike(campo, c.valor1, op->forma, expressao);
            break;
        case Forma::Entre:
            valor = literalFiltro(c.valor1, campo.type, dialect) + QStringLiteral(" AND ") +
                    literalFiltro(c.valor2, campo.type, dialect);
            break;
        case Forma::Lista: {
            if (c.valor1.trimmed().isEmpty())
                throw FiltroInvalido(FiltroInvalido::Criterio, QStringLiteral("lista vazia"));
            QStringList elementos;
            for (const QString& e : c.valor1.split(QLatin1Char(',')))
                elementos << literalFiltro(e, campo.type, dialect);
            valor = QLatin1Char('(') + elementos.join(QStringLiteral(", ")) + QLatin1Char(')');
            break;
        }
        case Forma::Nulo:
            break;
        }
        QString line;
        if (!primeiro)
            line = (c.conector.trimmed() == QLatin1String("OU") ? QStringLiteral("OR ")
                                                                : QStringLiteral("AND "));
        line += expressao + QLatin1Char(' ') + op->condicao;
        if (!valor.isEmpty())
            line += QLatin1Char(' ') + valor;
        lines << line;
    }
    return lines;
}

} // namespace qelta::framework
