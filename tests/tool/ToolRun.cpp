/*
 * Runs programs for the tests and puts a time limit on waiting for them. One path runs the tool to
 * its end and returns its exit code and both outputs; the other keeps a program running while the
 * test reads its lines and stops it on destruction. The terminal pair and the line reader share
 * one polling loop, which also runs the Qt event loop.
 */
#include "ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace qelta::test {

Outcome tool(const QStringList& args, const QByteArray& input, int timeoutMs) {
    QProcess p;
    p.start(QStringLiteral(QELTA_TOOL), args);
    Outcome r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Sends end of file, so a tool that reads standard input finishes even when the input is
    // empty.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // On a timeout the process is killed and waited for, and whatever it had printed is not
        // returned.
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash gives -1, so its code is never taken for one the program chose.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QStringList dbArgs(TestDb& db) {
    if (db.backend() == db::Backend::Sqlite)
        return {QStringLiteral("--data-dir"), db.connectInfo()};
    return {QStringLiteral("--pg"), db.connectInfo()};
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so it runs at least once and returns without delay
    // if it already holds.
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

namespace {
// Together with the process id it keeps the link names of each pair apart, within a process and
// between processes.
int pairs = 0;
}

PtyPair::PtyPair() {
    const QString base = QDir::temp().filePath(
        QStringLiteral("qelta-tool-pty-%1-%2").arg(QCoreApplication::applicationPid()).arg(pairs++));
    a = base + QStringLiteral("-a");
    b = base + QStringLiteral("-b");
    m_socat.start(QStringLiteral("socat"),
                  {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
    // A started socat has not necessarily made its links yet, so the pair counts as ready only
    // once both exist.
    m_ok = m_socat.waitForStarted() && waitFor([&] { return QFile::exists(a) && QFile::exists(b); });
}

PtyPair::~PtyPair() {
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        m_socat.waitForFinished(5000);
    }
}

Background::Background(const QString& program, const QStringList& args) {
    m_process.start(program, args);
    m_process.waitForStarted(10000);
}

Background::~Background() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

QString Background::waitLine(const QString& prefix, int timeoutMs) {
    QString found;
    waitFor(
        [&] {
            // Output is kept and searched from the beginning on each turn, so a line printed
            // before the call is still found, and asking twice for a prefix gives the first match
            // again.
            m_seen += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_seen.split('\n')) {
                const QString l = QString::fromUtf8(line).trimmed();
                if (l.startsWith(prefix)) {
                    found = l.mid(prefix.size()).trimmed();
                    return true;
                }
            }
            // A program that has ended will print no more, so the wait stops early and the result
            // stays empty.
            return m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}

} // namespace qelta::test
