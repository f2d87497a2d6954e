/*
 * Gathers bytes in one buffer, from a device's readyRead signal or straight from feed, and cuts
 * packets out of it. Each pass of the loop in feed restarts at a later start string, waits for
 * more bytes or emits a packet, so one arrival may yield several.
 */
#include "scales/PacketSplitter.h"

#include <QIODevice>

namespace qelta::scales {

void PacketSplitter::attach(QIODevice* device) {
    detach();
    m_device = device;
    if (device)
        m_conexao = connect(device, &QIODevice::readyRead, this, &PacketSplitter::lerDispositivo);
}

void PacketSplitter::detach() {
    if (m_conexao)
        disconnect(m_conexao);
    m_device = nullptr;
    // Half a packet from the old device must not be joined to bytes of the next one.
    m_buffer.clear();
}

void PacketSplitter::lerDispositivo() {
    if (m_device)
        feed(m_device->readAll());
}

void PacketSplitter::feed(const QByteArray& bytes) {
    m_buffer += bytes;
    for (;;) {
        if (m_buffer.isEmpty())
            return;
        qsizetype inicio = 0;
        if (!m_inicio.isEmpty()) {
            inicio = m_buffer.indexOf(m_inicio);
            if (inicio < 0) {
                // Keep only what could still be the beginning of a start string.
                m_buffer = m_buffer.right(m_inicio.size() - 1);
                return;
            }
            m_buffer.remove(0, inicio);
        }
        if (m_fim.isEmpty()) {
            // Without a stop string whatever arrived is one packet.
            const QByteArray p = m_buffer;
            m_buffer.clear();
            emit packet(p);
            return;
        }
        const qsizetype corpo = m_inicio.size();
        // The search begins after the start string, so start and stop may be the same text.
        const qsizetype fim = m_buffer.indexOf(m_fim, corpo);
        if (!m_inicio.isEmpty()) {
            const qsizetype outro = m_buffer.indexOf(m_inicio, corpo);
            if (outro >= 0 && (fim < 0 || outro < fim)) {
                m_buffer.remove(0, outro);
                continue;
            }
        }
        if (fim < 0) {
            if (m_buffer.size() > m_limite)
                m_buffer.clear();
            return;
        }
        const QByteArray p = m_buffer.left(fim + m_fim.size());
        // Taken out before the signal, so a slot that calls clear() or pending() meets only the
        // bytes that follow.
        m_buffer.remove(0, p.size());
        emit packet(p);
    }
}

} // namespace qelta::scales
