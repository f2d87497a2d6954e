#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace qelta::labels {

// The temporary print file of a record-layout label: folder QELTA inside the temporary folder,
// named "etiqueta_" + box number. When that name is taken the current time ("DDMMYY_HH_NN_SS")
// is appended, retried up to 11 times.
struct PrintFileNaming {
    QString folder;                        // empty: QELTA in the system's temporary folder
    std::function<QDateTime()> clock;      // empty: the wall clock
    std::function<void()> waitBeforeRetry; // empty: a short sleep, so the time can move on
};

// The folder print files go to (created when missing).
QString printFileFolder(const PrintFileNaming& naming = {});
// A free file name for the box; empty when every try found the name taken.
QString printFilePath(const QString& numeroCaixa, const PrintFileNaming& naming = {});
// Writes the lines in the station's code page, one per line. False when the file cannot be written.
bool writePrintFile(const QString& path, const QStringList& lines);

} // namespace qelta::labels
