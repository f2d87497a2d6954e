#pragma once

#include <QByteArray>
#include <QString>

namespace qelta::labels {

// The station's ANSI code page (Windows-1252), in which print files are written and read.
// Characters it cannot hold are written as '?'.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

} // namespace qelta::labels
