/*
 * Parses a sectioned text file into one id-to-text table per section and keeps a single table for
 * lookups. Until a load succeeds, lookups return the caller's fallback; a failed load leaves
 * earlier texts in place.
 */
#include "shell/ComponentTranslator.h"

#include <QFile>

namespace qelta::shell {

bool ComponentTranslator::load(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Sections in file order, each a list of "id=text" lines.
    QStringList languages;
    QList<QHash<QString, QString>> texts;
    for (const QString& raw : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            languages << line.mid(1, line.size() - 2);
            texts.append(QHash<QString, QString>());
        } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0 && !texts.isEmpty()) {
            // Only the first "=" splits, so "a=b=c" gives id "a" and text "b=c". Lines before the
            // first section are dropped, and a repeated id keeps its last text.
            texts.last().insert(line.left(eq).trimmed(), line.mid(eq + 1));
        }
    }
    if (languages.isEmpty())
        return false;
    // Two or more sections give index 1; a single one gives min(1, 0) = 0.
    const qsizetype chosen = std::min<qsizetype>(1, languages.size() - 1);
    m_language = languages.at(chosen);
    m_texts = texts.at(chosen);
    m_active = true;
    return true;
}

QString ComponentTranslator::text(const QString& id, const QString& fallback) const {
    if (!m_active)
        return fallback;
    return m_texts.value(id, fallback);
}

} // namespace qelta::shell
