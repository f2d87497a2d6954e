/*
 * Prints results and messages as UTF-8 and turns the words after a command's name into an Args.
 * Command::parse sorts them into valued options, switches and positionals, and the handlers then
 * query that Args. Bad input on either side raises UsageError, whether an unknown option in parse
 * or a bad number in Args::number.
 */
#include "tool/ToolSupport.h"

#include <cstdio>

namespace qelta::tool {

void out(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Writes by length, so zero bytes inside the data do not cut it short as they would with "%s".
void outRaw(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& text) {
    std::fprintf(stderr, "qelta-tool: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// The last occurrence wins: "--x 1 --x 2" gives "2". An explicit "--x=" gives an empty text, not
// the fallback.
QString Args::value(const QString& option, const QString& fallback) const {
    const QStringList v = m_values.value(option);
    return v.isEmpty() ? fallback : v.last();
}

// The fallback is returned without being compared with the minimum.
qint64 Args::number(const QString& option, qint64 fallback, qint64 minimum) const {
    if (!m_values.contains(option))
        return fallback;
    bool ok = false;
    const qint64 n = value(option).toLongLong(&ok);
    if (!ok || n < minimum)
        throw UsageError(QStringLiteral("%1 espera um número inteiro a partir de %2, não \"%3\"")
                             .arg(option)
                             .arg(minimum)
                             .arg(value(option)));
    return n;
}

std::unique_ptr<db::Connection> Invocation::open() const {
    return db::open(where);
}

QString Command::usage() const {
    return QStringLiteral("uso: qelta-tool [--data-dir DIR | --pg CONNINFO] %1%2")
        .arg(name(), synopsis.isEmpty() ? QString() : QLatin1Char(' ') + synopsis);
}

Args Command::parse(const QStringList& arguments) const {
    Args a;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& t = arguments[i];
        if (!t.startsWith(QLatin1String("--")) || t == QLatin1String("--")) {
            a.m_positional << t;
            continue;
        }
        QString name = t;
        QString inlineValue;
        bool hasInline = false;
        // Cuts at the first "=", so "--x=a=b" gives the value "a=b".
        if (const int eq = int(t.indexOf(QLatin1Char('='))); eq > 0) {
            name = t.left(eq);
            inlineValue = t.mid(eq + 1);
            hasInline = true;
        }
        if (valueOptions.contains(name)) {
            if (!hasInline) {
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("a opção %1 precisa de um valor").arg(name));
                // The next argument is taken whatever it looks like, even when it starts with
                // "--".
                inlineValue = arguments[++i];
            }
            a.m_values[name] << inlineValue;
        } else if (flagOptions.contains(name) && !hasInline) {
            // A switch written with "=value" falls through to the unknown-option error.
            a.m_flags << name;
        } else {
            throw UsageError(QStringLiteral("opção desconhecida para %1: %2").arg(this->name(), t));
        }
    }
    return a;
}

} // namespace qelta::tool
