#pragma once

#include "platform/db/Connection.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace qelta::db {

// A named database of the library ("Data_Base"): holds a parameter list of "KEY=value" lines
// and either a session borrowed from the host (adopt) or one it opens itself on first use
// from its parameters ("DRIVER" = SQLITE or POSTGRESQL, "DATABASE" = data folder or libpq
// string, optionally "USER NAME" and "PASSWORD"). afterConnect runs only for sessions it opens.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QString name, QObject* parent = nullptr);
    ~Database() override;

    const QString& name() const { return m_name; }

    QStringList params;
    QString param(const QString& key) const; // first line with that key wins; empty when missing
    std::function<void(Connection&)> afterConnect;

    void adopt(std::unique_ptr<Connection> borrowed);
    void close();
    bool connected() const { return bool(m_connection); }
    // The session, opened from the parameters when there is none.
    Connection& connection();

    // Databases by name, matched without regard to case.
    static Database* find(const QString& name);
    static Connection& connectionOf(const QString& name);

signals:
    // The session is about to go away: data sets on this database close themselves.
    void closing();

private:
    QString m_name;
    std::unique_ptr<Connection> m_connection;
};

} // namespace qelta::db
