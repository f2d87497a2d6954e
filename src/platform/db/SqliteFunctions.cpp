#include "platform/db/SqliteFunctions.h"

#include "platform/db/DateTime.h"
#include "platform/db/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace qelta::db {

namespace {

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, toDbText(naiveNow()));
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, sqliteSession(sqlite3_context_db_handle(ctx)).user);
}

void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
    const QVariant company = sqliteSession(sqlite3_context_db_handle(ctx)).company;
    if (company.isValid())
        sqlite3_result_double(ctx, company.toDouble());
    else
        sqlite3_result_null(ctx);
}

// A stable number for the session user (PostgreSQL gives the role's oid).
void fnUid(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray user = sqliteSession(sqlite3_context_db_handle(ctx)).user.toUtf8();
    quint32 h = 2166136261u; // FNV-1a
    for (char c : user)
        h = (h ^ quint8(c)) * 16777619u;
    sqlite3_result_int64(ctx, qint64(h & 0x7fffffff));
}

// The session rows a handle writes and reads are keyed by the process and the handle: the
// host's and the library's copies of this layer answer alike for one handle.
void fnSessionId(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx,
               QStringLiteral("%1-%2").arg(getpid()).arg(quintptr(sqlite3_context_db_handle(ctx)), 0, 16));
}

void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

template <bool Upper> void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    resultText(ctx, Upper ? s.toUpper() : s.toLower());
}

// PostgreSQL's lpad/rpad: pad to `len` characters with `fill` (default a space), or cut to `len`.
template <bool Left> void fnPad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    const QString s = argText(argv[0]);
    const qint64 len = std::max<qint64>(0, sqlite3_value_int64(argv[1]));
    const QString fill = argc > 2 ? argText(argv[2]) : QStringLiteral(" ");
    if (s.size() >= len || fill.isEmpty()) {
        resultText(ctx, s.left(len));
        return;
    }
    QString pad;
    while (pad.size() < len - s.size())
        pad += fill;
    pad.truncate(len - s.size());
    resultText(ctx, Left ? pad + s : s + pad);
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// The GS1 mod-10 check digit of a string of digits (weights 3 and 1 from the right); null for
// an empty string or one with anything but digits.
void fnGs1Digito(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString digitos = argText(argv[0]);
    int soma = 0;
    for (qsizetype i = 0; i < digitos.size(); ++i) {
        const QChar c = digitos.at(digitos.size() - 1 - i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            sqlite3_result_null(ctx);
            return;
        }
        soma += c.digitValue() * (i % 2 == 0 ? 3 : 1);
    }
    if (digitos.isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, (10 - soma % 10) % 10);
}

// |value| x 10^places rounded half away from zero on the value's decimal text, as the server's
// NUMERIC rounds (1.005 is 1.01 there, where the double 1.005 is a hair below it); -1 when it is
// too large to count exactly.
qint64 escalado(double valor, int casas) {
    if (!(std::abs(valor) < 1e15))
        return -1;
    const QString t = QString::number(std::abs(valor), 'f', casas + 6);
    const qsizetype ponto = t.indexOf(QLatin1Char('.'));
    qint64 n = (t.left(ponto) + t.mid(ponto + 1, casas)).toLongLong();
    if (t.at(ponto + 1 + casas).digitValue() >= 5)
        ++n;
    return n;
}

// A number as a GS1 element writes it: value x 10^decimals rounded, in exactly `digits` digits
// with leading zeros. Null when it is negative or does not fit.
void fnGs1Numero(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double valor = sqlite3_value_double(argv[0]);
    const qint64 decimais = sqlite3_value_int64(argv[1]);
    const qint64 digitos = sqlite3_value_int64(argv[2]);
    const qint64 n = valor >= 0 && decimais >= 0 && decimais <= 9 ? escalado(valor, int(decimais)) : -1;
    const QString s = QString::number(n);
    if (n < 0 || digitos < 1 || s.size() > digitos)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, s.rightJustified(digitos, QLatin1Char('0')));
}

// A date as GS1 elements write it: YYMMDD.
void fnGs1Data(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const QDateTime d = anyNull(1, argv) ? QDateTime() : fromDbText(argText(argv[0]));
    if (d.isValid())
        resultText(ctx, d.toString(QStringLiteral("yyMMdd")));
    else
        sqlite3_result_null(ctx);
}

// A figure as labels print it: a fixed count of decimals, a decimal comma and the leading zero
// ("0,95"), no thousands separator.
void fnDecimal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double valor = sqlite3_value_double(argv[0]);
    const int casas = int(std::clamp<qint64>(sqlite3_value_int64(argv[1]), 0, 9));
    const qint64 n = escalado(valor, casas);
    if (n < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = QString::number(n).rightJustified(casas + 1, QLatin1Char('0'));
    if (casas > 0)
        s.insert(s.size() - casas, QLatin1Char(','));
    if (valor < 0 && n > 0)
        s.prepend(QLatin1Char('-'));
    resultText(ctx, s);
}

} // namespace

void registerSqliteFunctions(sqlite3* db) {
    const int utf8 = SQLITE_UTF8;
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "qelta_sysdate", 0, utf8, nullptr, fnSysdate, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_user", 0, utf8, nullptr, fnUser, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_get_empresa", 0, utf8, nullptr, fnGetEmpresa, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_uid", 0, utf8, nullptr, fnUid, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_session_id", 0, utf8, nullptr, fnSessionId, nullptr, nullptr);
    sqlite3_create_function(db, "nvl", 2, pure, nullptr, fnNvl, nullptr, nullptr);
    sqlite3_create_function(db, "upper", 1, pure, nullptr, fnCase<true>, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, pure, nullptr, fnCase<false>, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_gs1_digito", 1, pure, nullptr, fnGs1Digito, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_gs1_numero", 3, pure, nullptr, fnGs1Numero, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_gs1_data", 1, pure, nullptr, fnGs1Data, nullptr, nullptr);
    sqlite3_create_function(db, "qelta_decimal", 2, pure, nullptr, fnDecimal, nullptr, nullptr);
    for (int n : {2, 3}) {
        sqlite3_create_function(db, "lpad", n, pure, nullptr, fnPad<true>, nullptr, nullptr);
        sqlite3_create_function(db, "rpad", n, pure, nullptr, fnPad<false>, nullptr, nullptr);
    }
}

} // namespace qelta::db
