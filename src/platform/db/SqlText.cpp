#include "platform/db/SqlText.h"

namespace qelta::db {

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Walks the statement once; `onParam` gets each parameter name, `out` the rewritten text.
template <typename OnParam> QString scan(const QString& sql, OnParam onParam) {
    QString out;
    out.reserve(sql.size() + 16);
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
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
        } else if (c == u':') {
            if (i + 1 < n && sql.at(i + 1) == u':') {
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
    parsed.text = scan(sql, [&](const QString& name) {
        const QString key = name.toUpper();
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
    QStringList upper;
    scan(sql, [&](const QString& name) {
        if (!upper.contains(name.toUpper())) {
            upper.append(name.toUpper());
            names.append(name);
        }
        return QString();
    });
    return names;
}

} // namespace qelta::db
