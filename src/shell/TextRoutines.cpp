/*
 * Small text helpers: replacing and cutting strings, decoding hexadecimal text, switching marked
 * SQL blocks, and naming the computer and its temporary folder. They keep no state, and each can
 * be called on its own.
 */
#include "shell/TextRoutines.h"

#include "platform/settings/Settings.h"

#include <QDir>
#include <QSysInfo>

namespace qelta::shell {

QString SubstituiTodos(const QString& text, const QString& find, const QString& replacement) {
    // QString::replace would match an empty search text between all characters.
    if (find.isEmpty())
        return text;
    return QString(text).replace(find, replacement);
}

QString ValorAposIgual(const QString& text) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    // "A=b=c" gives "b=c", since the first "=" alone separates.
    return text.mid(eq + 1, 22);
}

// "41004200" becomes the bytes 41 00 42 00 and then "AB", the low byte coming first in each pair.
QString HexParaTexto(const QString& hex) {
    auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        return -1;
    };
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = digit(hex.at(i));
        const int lo = digit(hex.at(i + 1));
        if (hi < 0 || lo < 0)
            break;
        bytes.append(char(hi * 16 + lo));
    }
    QString out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    return out;
}

QString AlternaBlocos(QString sql, const QStringList& names, bool on) {
    for (const QString& name : names) {
        const QString start = on ? QStringLiteral("/*%1(R)").arg(name) : QStringLiteral("/*%1(I)*/").arg(name);
        const QString end = on ? QStringLiteral("%1(R)*/").arg(name) : QStringLiteral("/*%1(F)*/").arg(name);
        const QString newStart = on ? QStringLiteral("/*%1(I)*/").arg(name) : QStringLiteral("/*%1(R)").arg(name);
        const QString newEnd = on ? QStringLiteral("/*%1(F)*/").arg(name) : QStringLiteral("%1(R)*/").arg(name);
        // A converted block no longer contains the start marker, so each pass finds the next block
        // and the loop ends.
        for (;;) {
            const qsizetype s = sql.indexOf(start);
            if (s < 0)
                break;
            // Searching after the start marker keeps its own "NAME(R)" from being matched as part
            // of the end.
            const qsizetype e = sql.indexOf(end, s + start.size());
            if (e < 0)
                break;
            QString part = sql.mid(s, e + end.size() - s);
            part.replace(start, newStart).replace(end, newEnd);
            if (on)
                part.replace(QStringLiteral("::"), QStringLiteral(":"));
            else
                part.replace(QStringLiteral(":"), QStringLiteral("::"));
            sql = sql.left(s) + part + sql.mid(e + end.size());
        }
    }
    return sql;
}

QString NomeComputador() { return settings::terminalName(); }

QString DiretorioTemporario() {
    QString dir = QDir::toNativeSeparators(QDir::tempPath());
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    // The cut at 260 characters comes last, so a longer path loses its separator.
    return dir.left(260);
}

} // namespace qelta::shell
