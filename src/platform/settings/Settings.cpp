#include "platform/settings/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace qelta::settings {

QString configFile() {
    const QString explicitFile = qEnvironmentVariable("QELTA_CONFIG");
    if (!explicitFile.isEmpty())
        return explicitFile;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("qelta/qelta.ini"));
}

QString value(const QString& key, const QString& fallback) {
    QString env = QStringLiteral("QELTA_") + key.toUpper();
    env.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (qEnvironmentVariableIsSet(env.toLatin1().constData()))
        return qEnvironmentVariable(env.toLatin1().constData());
    QSettings file(configFile(), QSettings::IniFormat);
    return file.value(key, fallback).toString();
}

} // namespace qelta::settings
