/*
 * Picks a free name for a box's print file and writes label lines to a given path. Choosing a name
 * creates the folder first but not the file; writing replaces whatever the path already holds.
 */
#include "labels/PrintFile.h"

#include "labels/AnsiText.h"
#include "platform/db/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace qelta::labels {

namespace {

constexpr int kRetries = 11;

// The box number becomes part of a file name: anything but letters, digits, '-' and '_' is
// replaced, so no box number can point the file elsewhere.
QString safeName(const QString& numeroCaixa) {
    QString out;
    // Each UTF-16 unit yields one character, so "12/A" becomes "12_A"; the ASCII bound replaces
    // accented letters too.
    for (QChar c : numeroCaixa)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                   ? c
                   : QLatin1Char('_');
    return out;
}

} // namespace

QString printFileFolder(const PrintFileNaming& naming) {
    QString folder = naming.folder;
    if (folder.isEmpty()) {
        const QString temp = QDir::tempPath();
        folder = (temp.isEmpty() ? QStringLiteral("/tmp") : temp) + QStringLiteral("/QELTA");
    }
    QDir().mkpath(folder);
    return folder;
}

QString printFilePath(const QString& numeroCaixa, const PrintFileNaming& naming) {
    const QString base = printFileFolder(naming) + QStringLiteral("/etiqueta_") + safeName(numeroCaixa);
    if (!QFileInfo::exists(base))
        return base;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        // The first try runs at once. With the default sleep, the ten waits span about two
        // seconds, enough for the seconds in the name to change.
        if (attempt > 0) {
            if (naming.waitBeforeRetry)
                naming.waitBeforeRetry();
            else
                QThread::msleep(200);
        }
        const QDateTime now = naming.clock ? naming.clock() : db::naiveNow();
        const QString candidate = base + now.toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

bool writePrintFile(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += toAnsi(line) + "\r\n";
    // Flushing pushes Qt's buffer out while the result can still be returned; left to the
    // destructor, a failed write would go unreported.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace qelta::labels
