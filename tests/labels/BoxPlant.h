#pragma once

#include "labels/Etiqueta.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A small plant for box jobs: company 1, line 10 (factory code 7), order 100 with item 1000 of
// product 500 ("P500", KG), lot 5, box numbers "000000" + factory code, and record layouts:
// 20 prints "^XA^FD<box>|<terminal>^FS^XZ" from the box row, 21 prints "^XB<box>" (secondary).
namespace qelta::test::caixas {

void semeiaPlanta(db::Connection& c);
// A job for one new box of the plant, printing layout 20 to `porta`.
labels::TEtiqueta etiquetaPadrao(const QString& porta);
// The next value the sequence gives is `proximo`.
void ajustaSequencia(db::Connection& c, const QString& sequencia, double proximo);
// The label layout 20 prints for a box.
QByteArray rotulo(const QString& numeroCaixa, const QString& terminal);

// A serial line made of a pseudo-terminal pair: the job writes to port(), the test reads what
// reached the other end.
class LinhaSerial {
public:
    LinhaSerial();
    ~LinhaSerial();
    bool ok() const { return m_fd >= 0; }
    QString porta() const { return m_a; }
    // Everything received until `bytes` arrived or the time ran out.
    QByteArray le(int bytes, int timeoutMs = 10000);
    // What arrived so far, waiting `quietMs` for more.
    QByteArray leTudo(int quietMs = 300);

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_a, m_b;
    int m_fd = -1;
    QByteArray m_buffer;
};

} // namespace qelta::test::caixas
