/*
 * Rewrites SQL text for the backends in one left-to-right pass, without a real parser. A single
 * scanner copies literals, quoted identifiers and comments untouched, and hands words and
 * parameters elsewhere to two replaceable steps: schema mapping and a callback for parameter
 * names. The public functions differ only in which of these they switch on and in what the
 * callback returns. No state outlives a call except the set of schema names, built once.
 */
#include "platform/db/SqlText.h"

#include "platform/db/Dialect.h"

#include <QSet>

namespace qelta::db {

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}
bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

const QSet<QString>& schemaSet() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QString& name : schemaNames())
            s.insert(name);
        return s;
    }();
    return set;
}

// At `i` starts a word outside quotes and comments. On SQLite a schema name followed by a dot
// and a name ("QELTA_PCP.TABELA_PCP", also the first two parts of "S.T.COLUMN") becomes the
// table's name in the plant file ("QELTA_PCP__TABELA_PCP"); SQLite's own catalogue stays
// unqualified. Returns where the word ends and appends what replaces it.
int mapWord(const QString& sql, int i, bool mapSchemas, QString& out) {
    const int n = sql.size();
    int j = i;
    while (j < n && isNameChar(sql.at(j)))
        ++j;
    const QStringView word = QStringView(sql).mid(i, j - i);
    // The name must touch the dot on both sides, and the word must not itself follow a dot. In
    // "QELTA_PCP.LOTE.PESO" only the first word qualifies, which gives "QELTA_PCP__LOTE.PESO".
    const bool qualifier = mapSchemas && j + 1 < n && sql.at(j) == u'.' && isNameStart(sql.at(j + 1)) &&
                           (i == 0 || sql.at(i - 1) != u'.') &&
                           schemaSet().contains(word.toString().toUpper());
    if (!qualifier) {
        out += word;
        return j;
    }
    int k = j + 1;
    while (k < n && isNameChar(sql.at(k)))
        ++k;
    const QString member = sql.mid(j + 1, k - j - 1).toLower();
    if (member != QLatin1String("sqlite_master") && member != QLatin1String("sqlite_schema")) {
        out += word;
        out += QLatin1String("__");
    }
    // Resumes just after the dot, so the member is scanned as the next word and copied there. For
    // SQLite's own catalogue nothing was written, which drops the schema and the dot.
    return j + 1;
}

// Walks the statement once; `onParam` gets each parameter name (when `params` is set), `out`
// is the rewritten text.
template <typename OnParam> QString scan(const QString& sql, bool params, bool mapSchemas, OnParam onParam) {
    QString out;
    out.reserve(sql.size() + 16);
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
                // A doubled quote is part of the text and does not end it, so a colon after the
                // pair is still inside the literal.
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            int j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (isNameStart(c) && (i == 0 || !isNameChar(sql.at(i - 1)))) {
            // Only reached at the start of a word. In "1abc" the "a" follows a name character, so
            // the letters are copied one by one and never looked up as a schema.
            i = mapWord(sql, i, mapSchemas, out);
        } else if (params && c == u':') {
            if (i + 1 < n && sql.at(i + 1) == u':') {
                // Two colons give one, so a PostgreSQL cast has to be written with four:
                // "x::::int" comes out as "x::int".
                out += u':';
                i += 2;
            } else if (i + 1 < n && isNameChar(sql.at(i + 1))) {
                int j = i + 1;
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                out += onParam(sql.mid(i + 1, j - i - 1));
                i = j;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

ParsedSql parseSql(const QString& sql, Backend backend) {
    ParsedSql parsed;
    parsed.text = scan(sql, true, backend == Backend::Sqlite, [&](const QString& name) {
        const QString key = name.toUpper();
        // The position in `names` fixes the number: ":x, :y, :X" becomes "?1, ?2, ?1" on SQLite
        // and "$1, $2, $1" on PostgreSQL, with names X and Y.
        qsizetype index = parsed.names.indexOf(key);
        if (index < 0) {
            parsed.names.append(key);
            index = parsed.names.size() - 1;
        }
        return (backend == Backend::Sqlite ? QStringLiteral("?") : QStringLiteral("$")) +
               QString::number(index + 1);
    });
    return parsed;
}

QStringList parameterNames(const QString& sql) {
    QStringList names;
    // Repeats are checked against the upper-cased list, while `names` keeps the spelling of the
    // first use. The text that scan() builds is thrown away.
    QStringList upper;
    scan(sql, true, false, [&](const QString& name) {
        if (!upper.contains(name.toUpper())) {
            upper.append(name.toUpper());
            names.append(name);
        }
        return QString();
    });
    return names;
}

QString sqliteNames(const QString& sql) {
    // With parameters off, colons are copied as they stand and the callback is not called.
    return scan(sql, false, true, [](const QString&) { return QString(); });
}

QString sqliteTableName(const QString& schema, const QString& table) {
    // Gives the name in upper case, while mapWord() keeps the case of the statement, so look-ups
    // should compare it with UPPER(name).
    return schema.toUpper() + QLatin1String("__") + table.toUpper();
}

} // namespace qelta::db
