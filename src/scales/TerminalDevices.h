#pragma once

#include "scales/ParametrizacaoPeriferico.h"

#include <QIODevice>
#include <QObject>
#include <QVector>

namespace qelta::scales {

// The scale devices of a terminal, one per distinct port in the order of the device list: a
// serial port for a serial scale, a TCP client for a network one. Created once per opening
// of the station; scales on the same port share their device. Serial ports that are open are
// closed (storing PORT.INI) when the set is destroyed.
class TerminalDevices : public QObject {
    Q_OBJECT
public:
    explicit TerminalDevices(const QVector<DispositivoTerminal>& lista, QObject* parent = nullptr);
    ~TerminalDevices() override;

    int count() const { return int(m_dispositivos.size()); }
    // The device of a scale (its INDICE); null when out of range.
    QIODevice* dispositivo(int indice) const;
    void fechaTodos();

private:
    QVector<QIODevice*> m_dispositivos;
};

} // namespace qelta::scales
