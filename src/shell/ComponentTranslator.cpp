#include "shell/ComponentTranslator.h"

#include <QFile>
#include <QSettings>

namespace qelta::shell {

bool ComponentTranslator::load(const QString& file) {
    if (!QFile::exists(file))
        return false;
    QSettings ini(file, QSettings::IniFormat);
    const QStringList languages = ini.childGroups();
    if (languages.isEmpty())
        return false;
    m_language = languages.at(std::min<qsizetype>(1, languages.size() - 1));
    ini.beginGroup(m_language);
    m_texts.clear();
    for (const QString& key : ini.childKeys())
        m_texts.insert(key, ini.value(key).toString());
    ini.endGroup();
    m_active = true;
    return true;
}

QString ComponentTranslator::text(const QString& id, const QString& fallback) const {
    if (!m_active)
        return fallback;
    return m_texts.value(id, fallback);
}

} // namespace qelta::shell
