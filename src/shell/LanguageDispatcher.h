#pragma once

#include <QObject>
#include <QString>

namespace qelta::shell {

// The active language of the screen templates: 1 Portuguese, 2 Spanish, 3 English. Open
// screens follow a change through languageChanged.
class LanguageDispatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int active() const { return m_active; }
    // Out-of-range numbers select Portuguese.
    void setActive(int language);

signals:
    void languageChanged(int language);

private:
    int m_active = 1;
};

// A text of the templates in the three languages.
struct Texto3 {
    QString pt, es, en;
    const QString& in(int language) const { return language == 2 ? es : language == 3 ? en : pt; }
};

} // namespace qelta::shell
