#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace qelta::shell {

// Translations of the grid and editor components' own texts (grid menus, filter panels).
// The file is an INI file with one section per language, each "text id=translation"; the
// second section is used (or the only one).
class ComponentTranslator {
public:
    bool load(const QString& file);
    bool active() const { return m_active; }
    const QString& language() const { return m_language; }
    QString text(const QString& id, const QString& fallback) const;

private:
    bool m_active = false;
    QString m_language;
    QHash<QString, QString> m_texts;
};

} // namespace qelta::shell
