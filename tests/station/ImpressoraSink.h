/*
 * Runs a separate print-capture program on a pseudo-terminal so that a test can read back what was
 * sent to a printer. The constructor waits for the program to print its pty line and takes the
 * port name from it; recebido later joins the job files found in the temporary directory.
 */
#pragma once

#include "PtyPair.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace qelta::test {

// A label printer: qelta-printer-sink on a pseudo-terminal of its own, keeping each job in a file.
class ImpressoraSink {
public:
    ImpressoraSink() {
        m_sink.setProcessChannelMode(QProcess::MergedChannels);
        m_sink.start(QStringLiteral(QELTA_PRINTER_SINK),
                     {QStringLiteral("--dir"), m_dir.path(), QStringLiteral("--pty"), QStringLiteral("--idle"),
                      QStringLiteral("30")});
        m_sink.waitForStarted();
        espera([&] {
            m_saida += m_sink.readAll();
            // Waiting for the line break after pty keeps a half-read port name from being used.
            return m_saida.contains("pty ") && m_saida.indexOf('\n', m_saida.indexOf("pty ")) > 0;
        });
        for (const QByteArray& l : m_saida.split('\n'))
            if (l.startsWith("pty "))
                porta = QString::fromLocal8Bit(l.mid(4).trimmed());
    }
    ~ImpressoraSink() {
        // The program is told to stop before m_dir deletes the directory it writes to.
        m_sink.terminate();
        m_sink.waitForFinished(5000);
    }
    // Every job received so far, in order.
    QByteArray recebido() const {
        QByteArray tudo;
        QDir d(m_dir.path());
        for (const QString& f : d.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
            QFile arq(d.filePath(f));
            if (arq.open(QIODevice::ReadOnly))
                tudo += arq.readAll();
        }
        return tudo;
    }
    QString porta;

private:
    QTemporaryDir m_dir;
    QProcess m_sink;
    QByteArray m_saida;
};

} // namespace qelta::test
