#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

namespace qelta::test {

// Runs the event loop until `cond` holds or a generous time has passed.
template <class F> bool espera(F cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A real pseudo-terminal pair: what is written on one end is read on the other. The ends are
// reached through links whose names stay the same when the pair is made again.
class PtyPair {
public:
    PtyPair() {
        const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
        a = m_dir.filePath(QStringLiteral("scale-a-") + id);
        b = m_dir.filePath(QStringLiteral("scale-b-") + id);
        start();
    }
    ~PtyPair() { stop(); }

    bool start() {
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + a,
                       QStringLiteral("pty,raw,echo=0,link=") + b});
        return m_socat.waitForStarted() && espera([&] { return QFile::exists(a) && QFile::exists(b); });
    }
    void stop() {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            m_socat.waitForFinished(5000);
        }
        espera([&] { return !QFile::exists(a) && !QFile::exists(b); }, 5000);
    }

    QString a, b;

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
};

} // namespace qelta::test
