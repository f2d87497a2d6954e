/*
 * Looks up installation settings and the terminal's name, asking the environment before anything
 * else. value() falls back to the file that configFile() names, and no result is kept between
 * calls.
 */
#include "platform/settings/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

namespace qelta::settings {

QString configFile() {
    const QString explicitFile = qEnvironmentVariable("QELTA_CONFIG");
    // An empty QELTA_CONFIG counts as unset.
    if (!explicitFile.isEmpty())
        return explicitFile;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("qelta/qelta.ini"));
}

QString value(const QString& key, const QString& fallback) {
    // The key "db/user" is looked up as QELTA_DB_USER.
    QString env = QStringLiteral("QELTA_") + key.toUpper();
    env.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A variable that is set but empty still wins over the file.
    if (qEnvironmentVariableIsSet(env.toLatin1().constData()))
        return qEnvironmentVariable(env.toLatin1().constData());
    QSettings file(configFile(), QSettings::IniFormat);
    return file.value(key, fallback).toString();
}

QString terminalName() {
    const QString client = qEnvironmentVariable("ClientName").trimmed();
    const bool unusable = client.isEmpty() || client == QLatin1String("Console") ||
                          client == QLatin1String("MS Sans Serif") || client.size() < 4 ||
                          client.contains(QLatin1Char('?')) || client.contains(QChar(0xFF));
    // Only the host name is cut to 15 characters; a client name keeps its length.
    if (!unusable)
        return client.toUpper();
    return QSysInfo::machineHostName().left(15).toUpper();
}

} // namespace qelta::settings
