/*
 * Keeps the active language number, storing it before listeners are told and staying silent when
 * unchanged.
 */
#include "shell/LanguageDispatcher.h"

namespace qelta::shell {

void LanguageDispatcher::setActive(int language) {
    if (language < 1 || language > 3)
        language = 1;
    if (language == m_active)
        return;
    m_active = language;
    emit languageChanged(language);
}

} // namespace qelta::shell
