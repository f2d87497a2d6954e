#pragma once

#include <QString>

class QSerialPort;

namespace qelta::scales {

// PORT.INI: the serial settings of a port object (the section is the object's name), kept
// on the workstation for terminals that have no parameters in the database.
QString pastaPortIni(); // the temporary folder + "QELTA", created when missing
QString caminhoPortIni(const QString& pasta = {}, const QString& arquivo = QStringLiteral("PORT.INI"));

void gravaConfiguracaoPorta(const QSerialPort& porta, const QString& pasta = {},
                            const QString& arquivo = QStringLiteral("PORT.INI"));
// False when the file has no section for the port object (the port is left as it was).
bool carregaConfiguracaoPorta(QSerialPort& porta, const QString& pasta = {},
                              const QString& arquivo = QStringLiteral("PORT.INI"));

} // namespace qelta::scales
