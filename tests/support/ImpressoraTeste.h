#pragma once

#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace qelta::test {

// The printer: qelta-printer-sink on a pseudo-terminal of its own (or on a TCP port of
// 127.0.0.1, one job per connection, told to stop reading and to read again), keeping each job
// in a file.
class Impressora {
public:
    explicit Impressora(bool rede = false) {
        m_sink.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--dir"), m_dir.path()};
        if (rede)
            args << QStringLiteral("--tcp") << QStringLiteral("0") << QStringLiteral("--control")
                 << QStringLiteral("--backlog") << QStringLiteral("1");
        else
            args << QStringLiteral("--pty") << QStringLiteral("--idle") << QStringLiteral("30");
        m_sink.start(QStringLiteral(QELTA_PRINTER_SINK), args);
        m_sink.waitForStarted();
        const QByteArray marca = rede ? "tcp " : "pty ";
        test::espera([&] {
            m_saida += m_sink.readAll();
            return m_saida.contains(marca) && m_saida.indexOf('\n', m_saida.indexOf(marca)) > 0;
        });
        for (const QByteArray& l : m_saida.split('\n'))
            if (l.startsWith(marca))
                porta = QString::fromLocal8Bit(l.mid(4).trimmed());
    }
    // The printer stops taking data, and takes it again.
    void para() { comando("stop\n", "stopped"); }
    void le() { comando("read\n", "reading"); }
    ~Impressora() {
        m_sink.terminate();
        m_sink.waitForFinished(5000);
    }
    // Every job received so far, in order: one entry per job, or all of them together.
    QList<QByteArray> trabalhos() const {
        QList<QByteArray> out;
        QDir d(m_dir.path());
        for (const QString& f : d.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
            QFile arq(d.filePath(f));
            if (arq.open(QIODevice::ReadOnly))
                out << arq.readAll();
        }
        return out;
    }
    QByteArray recebido() const { return trabalhos().join(); }
    QString porta;

private:
    void comando(const QByteArray& c, const QByteArray& resposta) {
        const qsizetype antes = m_saida.count(resposta);
        m_sink.write(c);
        test::espera([&] {
            m_saida += m_sink.readAll();
            return m_saida.count(resposta) > antes;
        });
    }
    QTemporaryDir m_dir;
    QProcess m_sink;
    QByteArray m_saida;
};

} // namespace qelta::test
