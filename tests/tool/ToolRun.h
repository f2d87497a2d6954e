#pragma once

#include "TestDb.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <functional>

namespace qelta::test {

// What one run of a program gave.
struct Outcome {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QString text() const { return QString::fromUtf8(out); }
    QString errors() const { return QString::fromUtf8(err); }
};

// Runs qelta-tool with the arguments (and standard input), waiting at most `timeoutMs`.
Outcome tool(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60000);
// The database options that point qelta-tool at a test database.
QStringList dbArgs(TestDb& db);

// A pseudo-terminal pair (socat): bytes written to `a` come out of `b`.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    bool ok() const { return m_ok; }
    QString a, b;

private:
    QProcess m_socat;
    bool m_ok = false;
};

// A program started in the background, its standard output read line by line.
class Background {
public:
    Background(const QString& program, const QStringList& args);
    ~Background();
    // The first line of standard output that starts with `prefix` (rest of the line), or empty.
    QString waitLine(const QString& prefix, int timeoutMs = 10000);
    QByteArray output() { return m_seen + m_process.readAllStandardOutput(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_seen;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace qelta::test
