#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>

class QIODevice;

namespace qelta::scales {

// Cuts a byte stream into packets that begin with a start string and end with a stop string
// (either may be empty). A packet includes both. Text before a start string is dropped, a new
// start string before the stop restarts the packet, and a packet that grows past the limit
// without its stop is dropped, so noise on the line never piles up.
class PacketSplitter : public QObject {
    Q_OBJECT
public:
    explicit PacketSplitter(QObject* parent = nullptr) : QObject(parent) {}

    void setStartString(const QByteArray& s) { m_inicio = s; }
    void setStopString(const QByteArray& s) { m_fim = s; }
    const QByteArray& startString() const { return m_inicio; }
    const QByteArray& stopString() const { return m_fim; }
    void setMaxPacketSize(int n) { m_limite = n; }

    // Reads everything the device delivers from now on (one device at a time).
    void attach(QIODevice* device);
    void detach();
    QIODevice* device() const { return m_device; }

    // Feeds received bytes; emits `packet` for each complete one.
    void feed(const QByteArray& bytes);
    void clear() { m_buffer.clear(); }
    int pending() const { return int(m_buffer.size()); }

signals:
    void packet(const QByteArray& packet);

private:
    void lerDispositivo();

    QByteArray m_inicio;
    QByteArray m_fim;
    QByteArray m_buffer;
    int m_limite = 1024;
    QPointer<QIODevice> m_device;
    QMetaObject::Connection m_conexao;
};

} // namespace qelta::scales
