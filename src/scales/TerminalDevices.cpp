/*
 * Creates the devices of a terminal from its list, hands them out by index and closes them
 * together; they stay closed until other code opens them.
 */
#include "scales/TerminalDevices.h"

#include "scales/ScaleDevices.h"

#include <QSerialPort>
#include <QTcpSocket>

namespace qelta::scales {

TerminalDevices::TerminalDevices(const QVector<DispositivoTerminal>& lista, QObject* parent)
    : QObject(parent) {
    for (const DispositivoTerminal& d : lista) {
        QIODevice* dispositivo = nullptr;
        // Any other value gets a serial port.
        if (d.comunicacao == QLatin1String("I")) {
            dispositivo = new QTcpSocket(this);
        } else {
            auto* porta = new QSerialPort(this);
            porta->setObjectName(QStringLiteral("ComPortBalanca"));
            dispositivo = porta;
        }
        m_dispositivos << dispositivo;
    }
}

// Runs before QObject deletes the child devices, so they still exist when closed.
TerminalDevices::~TerminalDevices() {
    fechaTodos();
}

QIODevice* TerminalDevices::dispositivo(int indice) const {
    return indice >= 0 && indice < m_dispositivos.size() ? m_dispositivos[indice] : nullptr;
}

void TerminalDevices::fechaTodos() {
    for (QIODevice* d : std::as_const(m_dispositivos))
        fechaDispositivo(d);
}

} // namespace qelta::scales
