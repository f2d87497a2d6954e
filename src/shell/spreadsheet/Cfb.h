#pragma once
// Compound file (OLE2 structured storage, version 3, 512-byte sectors) holding a
// single stream under the root storage. Streams shorter than 4096 bytes are padded
// to 4096 so that no mini stream is needed.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

namespace qelta::spreadsheet::detail {

// Writes the container with the stream `nome` made of `partes` in order.
// Returns false when the device fails.
bool escreveCompoundFile(QIODevice& saida, const QString& nome, const QList<QByteArray>& partes);

} // namespace qelta::spreadsheet::detail
