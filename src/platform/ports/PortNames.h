#pragma once

#include <QString>
#include <QStringList>

namespace qelta::ports {

// Terminal rows name ports the way the stations always have: COM1, COM2 ... for serial lines
// and LPT1, LPT2 ... for parallel ones. On this system they are the devices /dev/ttyS0,
// /dev/ttyS1 ... and /dev/lp0, /dev/lp1 ... (COMn is /dev/ttyS(n-1), LPTn is /dev/lp(n-1), any n
// from 1, any case). Printers and scales map names through this one place.

// The device of a COMn or LPTn name; empty for any other name.
QString stationPortDevice(const QString& name);

// The device a serial port name opens: COMn mapped, an absolute path as it is, and a bare
// device name ("ttyUSB0") under /dev. Empty for an empty name.
QString serialDevicePath(const QString& name);

// The serial devices present in `devDir`: ttyS*, then ttyUSB*, then ttyACM*, each in number
// order (ttyS2 before ttyS10).
QStringList serialDevicesPresent(const QString& devDir = QStringLiteral("/dev"));

// How a serial line is set. Printers on a serial port get the terminal's settings; a line is
// always raw (no output processing, no echo), so the device receives exactly the bytes sent.
struct SerialLine {
    int baudRate = 9600; // a rate the system does not know leaves the line's speed
    int dataBits = 8;    // 5 to 8; other values leave the line's character size
    double stopBits = 1; // 1, otherwise two
    char parity = 'N';   // N none, E even, O odd, M mark, S space
    char flow = 'N';     // N none, H hardware (RTS/CTS), S software (XON/XOFF)
};

// Sets the line of an open terminal device: raw mode with these settings. False when the
// device is not a terminal or refuses the settings.
bool configureSerialLine(int fd, const SerialLine& line);

} // namespace qelta::ports
