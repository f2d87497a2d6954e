#pragma once

#include <QString>
#include <stdexcept>

namespace qelta::db {

// A failure reported by the database server (or by the layer on its behalf). `what()` and
// `serverMessage()` carry the server's raw text unchanged, so the error dialog can translate it.
class DbError : public std::runtime_error {
public:
    DbError(const QString& serverMessage, QString code = {}, QString sql = {})
        : std::runtime_error(serverMessage.toStdString()), m_message(serverMessage), m_code(std::move(code)),
          m_sql(std::move(sql)) {}

    const QString& serverMessage() const { return m_message; }
    // SQLSTATE on PostgreSQL, the extended result code as text on SQLite.
    const QString& code() const { return m_code; }
    const QString& sql() const { return m_sql; }

private:
    QString m_message;
    QString m_code;
    QString m_sql;
};

// An error raised by the library itself with a message meant for the user.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Cancels the action under way without any message (a check has already told the user why).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace qelta::db
