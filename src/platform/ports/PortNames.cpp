/*
 * Turns station port names into device paths, lists the serial devices in a directory and sets up
 * a serial line. serialDevicePath asks stationPortDevice first and falls back to reading the name
 * as a path, so both agree on COM and LPT names. configureSerialLine works on a descriptor its
 * caller has opened, and neither opens nor closes one. The functions share no changing state.
 */
#include "platform/ports/PortNames.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <termios.h>

namespace qelta::ports {

QString stationPortDevice(const QString& name) {
    static const QRegularExpression legacy(QStringLiteral("^(COM|LPT)([1-9][0-9]*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = legacy.match(name.trimmed());
    // The pattern refuses a zero or a leading zero, so n is at least 1: com3 gives n = 3 and
    // /dev/ttyS2.
    if (!m.hasMatch())
        return {};
    bool ok = false;
    const int n = m.captured(2).toInt(&ok);
    // Digits beyond the range of int match the pattern but fail toInt.
    if (!ok)
        return {};
    return (m.captured(1).toUpper() == QLatin1String("COM") ? QStringLiteral("/dev/ttyS%1")
                                                            : QStringLiteral("/dev/lp%1"))
        .arg(n - 1);
}

QString serialDevicePath(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Tried first, as otherwise COM1 would become /dev/COM1.
    if (const QString device = stationPortDevice(trimmed); !device.isEmpty())
        return device;
    if (trimmed.startsWith(QLatin1Char('/')))
        return trimmed;
    return QStringLiteral("/dev/") + trimmed;
}

QStringList serialDevicesPresent(const QString& devDir) {
    QStringList out;
    const QDir dir(devDir);
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
        const QString p = QLatin1String(prefix);
        QList<std::pair<int, QString>> found;
        const QRegularExpression re(QStringLiteral("^%1([0-9]+)$").arg(p));
        // Device nodes are listed under QDir::System; with Files alone they would be left out.
        for (const QString& entry :
             dir.entryList({p + QLatin1Char('*')}, QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (const auto m = re.match(entry); m.hasMatch())
                found.append({m.captured(1).toInt(), dir.filePath(entry)});
        }
        // Pairs compare by number before path, which gives the number order.
        std::sort(found.begin(), found.end());
        for (const auto& f : found)
            out << f.second;
    }
    return out;
}

namespace {

speed_t speedOf(int baudRate) {
    switch (baudRate) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0; // 14400, 56000, 128000 and 256000 have no standard speed here
    }
}

} // namespace

bool configureSerialLine(int fd, const SerialLine& line) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // B0 is not a speed but a request to hang up, so it must not reach cfsetispeed or cfsetospeed.
    if (const speed_t s = speedOf(line.baudRate); s != B0) {
        ::cfsetispeed(&t, s);
        ::cfsetospeed(&t, s);
    }
    if (line.dataBits >= 5 && line.dataBits <= 8) {
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // The old size bits are cleared first, since the sizes share them.
        t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[line.dataBits - 5];
    }
    if (line.stopBits == 1)
        t.c_cflag &= ~CSTOPB;
    else
        t.c_cflag |= CSTOPB;
    // Parity left by an earlier user of the line is cleared, so N needs no case; with CMSPAR,
    // PARODD selects mark and its absence space.
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (line.parity) {
    case 'E':
        t.c_cflag |= PARENB;
        break;
    case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
    case 'M':
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 'S':
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (line.flow == 'H')
        t.c_cflag |= CRTSCTS;
    else if (line.flow == 'S')
        t.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace qelta::ports
