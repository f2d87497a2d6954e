#pragma once

#include <QByteArray>
#include <QString>

namespace qelta::labels {

// The station's ANSI code page (Windows-1252), in which print files are written; the port gets
// the file's bytes unchanged. Characters the code page cannot hold are written as '?'.
QByteArray toAnsi(const QString& text);

} // namespace qelta::labels
