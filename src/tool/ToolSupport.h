#pragma once

// What every qelta-tool command shares: its entry in the command table, its arguments, the
// plant database it works on, and how it reports.

#include "platform/db/Location.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace qelta::tool {

// Exit codes: 0 done, 1 refused input or failure, 2 usage error.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// An error with a message for standard error.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A wrong command line: the command's usage is shown and the tool exits with 2.
class UsageError : public ToolError {
public:
    using ToolError::ToolError;
};

// A refused input or a failure: the message goes to standard error and the tool exits with 1.
class Failure : public ToolError {
public:
    using ToolError::ToolError;
};

// Results go to standard output; messages to standard error, prefixed with the tool's name.
void out(const QString& text);
void outRaw(const QByteArray& bytes);
void err(const QString& text);

// The arguments of one command: "--name value" options (repeatable), "--flag" switches and the
// rest in order. Anything that does not start with "--" is positional, so "-1234.5" is a value.
class Args {
public:
    bool has(const QString& option) const { return m_values.contains(option) || m_flags.contains(option); }
    QString value(const QString& option, const QString& fallback = {}) const;
    QStringList values(const QString& option) const { return m_values.value(option); }
    const QStringList& positional() const { return m_positional; }
    // A whole number option; a usage error when it is not one or below `minimum`.
    qint64 number(const QString& option, qint64 fallback, qint64 minimum = 0) const;

private:
    friend struct Command;
    QMap<QString, QStringList> m_values;
    QStringList m_flags;
    QStringList m_positional;
};

// The command being run: its arguments and the plant database chosen by --data-dir / --pg.
struct Invocation {
    Args args;
    db::Location where;
    std::unique_ptr<db::Connection> open() const;
};

// One entry of the command table.
struct Command {
    QStringList words;        // "db", "check"
    QString synopsis;         // arguments after the words, for the usage line
    QString summary;          // one line for the list of commands
    QString details;          // the rest of --help: what it does, options, examples
    QStringList valueOptions; // options that take a value ("--layout")
    QStringList flagOptions;  // switches ("--verbose")
    std::function<int(Invocation&)> run;

    QString name() const { return words.join(QLatin1Char(' ')); }
    QString usage() const;
    // Splits the command's own arguments; raises UsageError for unknown options.
    Args parse(const QStringList& arguments) const;
};

} // namespace qelta::tool
