/*
 * Saves the line settings of a QSerialPort to a section of an INI file and applies them back.
 * gravaConfiguracaoPorta() turns the port's enums into words through the three texto helpers, and
 * carregaConfiguracaoPorta() compares against the same words, so a spelling changed on one side
 * must change on the other. Both find the file through caminhoPortIni() and the section through
 * secao(), so the port needs the same object name when it is saved and when it is loaded.
 */
#include "scales/PortIni.h"

#include "platform/ports/PortNames.h"

#include <QDir>
#include <QSerialPort>
#include <QSettings>

namespace qelta::scales {

namespace {

// Ports without an object name share the section "ComPort", so the last one saved replaces the
// settings of the others.
QString secao(const QSerialPort& porta) {
    return porta.objectName().isEmpty() ? QStringLiteral("ComPort") : porta.objectName();
}

// Anything but 1.5 or 2 stop bits is written as "1", which is also what loading falls back to.
QString textoStopBits(QSerialPort::StopBits s) {
    switch (s) {
    case QSerialPort::OneAndHalfStop:
        return QStringLiteral("1.5");
    case QSerialPort::TwoStop:
        return QStringLiteral("2");
    default:
        return QStringLiteral("1");
    }
}

QString textoParidade(QSerialPort::Parity p) {
    switch (p) {
    case QSerialPort::EvenParity:
        return QStringLiteral("Even");
    case QSerialPort::OddParity:
        return QStringLiteral("Odd");
    case QSerialPort::MarkParity:
        return QStringLiteral("Mark");
    case QSerialPort::SpaceParity:
        return QStringLiteral("Space");
    default:
        return QStringLiteral("None");
    }
}

QString textoFluxo(QSerialPort::FlowControl f) {
    switch (f) {
    case QSerialPort::HardwareControl:
        return QStringLiteral("Hardware");
    case QSerialPort::SoftwareControl:
        return QStringLiteral("Software");
    default:
        return QStringLiteral("None");
    }
}

} // namespace

QString pastaPortIni() {
    QString pasta = QDir::tempPath();
    if (pasta.isEmpty())
        pasta = QStringLiteral("C:/TEMP");
    pasta = QDir(pasta).filePath(QStringLiteral("QELTA"));
    // mkpath() also succeeds when the folder already exists, so this can run before each access to
    // the file.
    QDir().mkpath(pasta);
    return pasta;
}

// An empty `pasta` selects the default folder. A caller's own folder is created here with its
// missing parents, even when the file is only going to be read.
QString caminhoPortIni(const QString& pasta, const QString& arquivo) {
    const QString p = pasta.isEmpty() ? pastaPortIni() : pasta;
    QDir().mkpath(p);
    return QDir(p).filePath(arquivo);
}

void gravaConfiguracaoPorta(const QSerialPort& porta, const QString& pasta, const QString& arquivo) {
    // QSettings keeps the other sections of an existing file, so ports with different object names
    // can share it.
    QSettings ini(caminhoPortIni(pasta, arquivo), QSettings::IniFormat);
    ini.beginGroup(secao(porta));
    ini.setValue(QStringLiteral("Port"), porta.portName());
    ini.setValue(QStringLiteral("BaudRate"), porta.baudRate());
    // Written with the same rate as BaudRate; loading reads BaudRate alone.
    ini.setValue(QStringLiteral("CustomBaudRate"), porta.baudRate());
    ini.setValue(QStringLiteral("StopBits"), textoStopBits(porta.stopBits()));
    ini.setValue(QStringLiteral("DataBits"), int(porta.dataBits()));
    ini.setValue(QStringLiteral("Parity"), textoParidade(porta.parity()));
    ini.setValue(QStringLiteral("FlowControl"), textoFluxo(porta.flowControl()));
    // Settings of the line the port layer does not expose: kept so the file stays complete.
    const std::pair<const char*, const char*> fixos[] = {
        {"EventChar", "0"},
        {"DiscardNull", "0"},
        {"Parity.Check", "0"},
        {"Parity.Replace", "0"},
        {"Parity.ReplaceChar", "0"},
        {"Buffer.OutputSize", "1024"},
        {"Buffer.InputSize", "1024"},
        {"Timeouts.ReadInterval", "-1"},
        {"Timeouts.ReadTotalConstant", "0"},
        {"Timeouts.ReadTotalMultiplier", "0"},
        {"Timeouts.WriteTotalConstant", "1000"},
        {"Timeouts.WriteTotalMultiplier", "100"},
        {"FlowControl.ControlRTS",
         porta.flowControl() == QSerialPort::HardwareControl ? "Handshake" : "Disable"},
        {"FlowControl.ControlDTR", "Disable"},
        {"FlowControl.DSRSensitivity", "0"},
        {"FlowControl.OutCTSFlow", porta.flowControl() == QSerialPort::HardwareControl ? "1" : "0"},
        {"FlowControl.OutDSRFlow", "0"},
        {"FlowControl.TxContinueOnXoff", "0"},
        {"FlowControl.XonXoffIn", porta.flowControl() == QSerialPort::SoftwareControl ? "1" : "0"},
        {"FlowControl.XonXoffOut", porta.flowControl() == QSerialPort::SoftwareControl ? "1" : "0"},
        {"FlowControl.XoffChar", "19"},
        {"FlowControl.XonChar", "17"},
    };
    // Loading reads none of these keys. Some still follow the flow control: Hardware gives
    // "Handshake" and OutCTSFlow 1, with both XonXoff entries 0.
    for (const auto& [chave, valor] : fixos)
        ini.setValue(QLatin1String(chave), QLatin1String(valor));
    ini.endGroup();
    ini.sync();
}

bool carregaConfiguracaoPorta(QSerialPort& porta, const QString& pasta, const QString& arquivo) {
    QSettings ini(caminhoPortIni(pasta, arquivo), QSettings::IniFormat);
    // Must come before beginGroup(), because childGroups() lists the groups below the current one.
    if (!ini.childGroups().contains(secao(porta)))
        return false;
    ini.beginGroup(secao(porta));
    const QString nome = ini.value(QStringLiteral("Port")).toString();
    if (!nome.isEmpty())
        porta.setPortName(ports::serialDevicePath(nome));
    // toInt() gives 0 for a missing or unreadable value, so the port then keeps its current rate.
    if (const int baud = ini.value(QStringLiteral("BaudRate")).toInt(); baud > 0)
        porta.setBaudRate(baud);
    const QString stop = ini.value(QStringLiteral("StopBits")).toString();
    // Unlike the rate and the data bits, a missing or unknown text does not keep the port's value:
    // it sets one stop bit, and in the same way no parity and no flow control below.
    porta.setStopBits(stop == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                      : stop == QLatin1String("2") ? QSerialPort::TwoStop
                                                   : QSerialPort::OneStop);
    // QSerialPort numbers its DataBits values 5 to 8 after the bit count, so the range test keeps
    // the cast valid; a 9 in the file is ignored.
    if (const int bits = ini.value(QStringLiteral("DataBits")).toInt(); bits >= 5 && bits <= 8)
        porta.setDataBits(QSerialPort::DataBits(bits));
    const QString par = ini.value(QStringLiteral("Parity")).toString();
    // The comparison is case-sensitive: "even" would select no parity.
    porta.setParity(par == QLatin1String("Even")    ? QSerialPort::EvenParity
                    : par == QLatin1String("Odd")   ? QSerialPort::OddParity
                    : par == QLatin1String("Mark")  ? QSerialPort::MarkParity
                    : par == QLatin1String("Space") ? QSerialPort::SpaceParity
                                                    : QSerialPort::NoParity);
    const QString fluxo = ini.value(QStringLiteral("FlowControl")).toString();
    porta.setFlowControl(fluxo == QLatin1String("Hardware")   ? QSerialPort::HardwareControl
                         : fluxo == QLatin1String("Software") ? QSerialPort::SoftwareControl
                                                              : QSerialPort::NoFlowControl);
    ini.endGroup();
    return true;
}

} // namespace qelta::scales
