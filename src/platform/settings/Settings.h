#pragma once

#include <QString>

namespace qelta::settings {

// Installation settings (never constants of the program). A setting "group/key" is read from
// the environment variable QELTA_GROUP_KEY when set, else from the installation file
// ($QELTA_CONFIG, or qelta.ini in the user's configuration folder), else the default.
QString value(const QString& key, const QString& fallback = {});
QString configFile();

// The name a terminal goes by, upper-cased: the remote-desktop client's name ("ClientName") when
// it is usable, else this computer's host name (at most 15 characters).
QString terminalName();

} // namespace qelta::settings
