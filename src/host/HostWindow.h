#pragma once

#include "host/HostLibrary.h"
#include "platform/db/Location.h"

#include <QMainWindow>
#include <memory>

class QLabel;

// The stand-in ERP host: owns the database session, writes the session rows, hands the
// connection to the library and offers its two screens.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        qelta::db::Location location;
        QString libraryPath;
        QString user;
        int language = 1;
        int company = 1;
    };

    explicit HostWindow(Options options);
    ~HostWindow() override;

    // Opens the database (creating the schema and demo plant on first run), loads the library
    // and synchronises it. Returns false with a message on failure.
    bool start(QString& error);
    void shutdown();

    void openBoard(bool modal);
    void openStation(bool modal);
    qelta::db::Connection* connection() const { return m_connection.get(); }

private:
    void writeSessionRows();
    void syncLibrary();

    Options m_options;
    std::unique_ptr<qelta::db::Connection> m_connection;
    QByteArray m_connectInfo;
    QeltaHostHandle m_handle{};
    HostLibrary m_library;
    QLabel* m_status = nullptr;
};
