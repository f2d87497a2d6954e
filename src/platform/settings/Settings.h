#pragma once

#include <QString>

namespace qelta::settings {

// Installation settings (never constants of the program). A setting "group/key" is read from
// the environment variable QELTA_GROUP_KEY when set, else from the installation file
// ($QELTA_CONFIG, or qelta.ini in the user's configuration folder), else the default.
QString value(const QString& key, const QString& fallback = {});
QString configFile();

} // namespace qelta::settings
