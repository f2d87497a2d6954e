/*
 * Writes one stream into a compound file in a single forward pass, so the device does not need to
 * seek. All sector counts are settled first, because the header, written first, already holds the
 * positions of the directory, FAT and DIFAT. The tables are then built in memory and written in
 * the order of that layout. Changing the write order without changing the computed positions would
 * break the file.
 */
#include "Cfb.h"

#include <QtEndian>

#include <vector>

namespace qelta::spreadsheet::detail {

namespace {

constexpr quint32 kSetor = 512;
constexpr quint32 kPorSetor = kSetor / 4;        // sector numbers in a FAT or DIFAT sector
// The header's list starts at 0x4C, and 76 + 109 * 4 = 512 fills the header sector exactly.
constexpr quint32 kDifatNoCabecalho = 109;
constexpr quint32 kLivre = 0xFFFFFFFF;           // FREESECT
constexpr quint32 kFimCadeia = 0xFFFFFFFE;       // ENDOFCHAIN
constexpr quint32 kSetorFat = 0xFFFFFFFD;        // FATSECT
constexpr quint32 kSetorDifat = 0xFFFFFFFC;      // DIFSECT
constexpr quint32 kSemEntrada = 0xFFFFFFFF;      // NOSTREAM
constexpr quint32 kTamanhoMinimo = 4096;         // below this a stream would go to the mini stream

// Writes little-endian on any processor; pos must leave room for the whole value inside b.
void poe16(QByteArray& b, qsizetype pos, quint16 v) { qToLittleEndian(v, b.data() + pos); }
void poe32(QByteArray& b, qsizetype pos, quint32 v) { qToLittleEndian(v, b.data() + pos); }

// Builds a 128-byte directory entry, four of which fill a sector. The name is cut to 31 characters
// to leave room for the terminating zero, and its stored length is in bytes with that zero: "Root
// Entry" gives (10 + 1) * 2 = 22.
QByteArray entradaDiretorio(const QString& nome, quint8 tipo, quint32 filho, quint32 inicio, quint32 tamanho) {
    QByteArray e(128, '\0');
    const qsizetype n = std::min<qsizetype>(nome.size(), 31);
    for (qsizetype i = 0; i < n; ++i) poe16(e, i * 2, nome[i].unicode());
    poe16(e, 64, static_cast<quint16>((n + 1) * 2));
    e[66] = static_cast<char>(tipo);
    e[67] = 1; // black
    poe32(e, 68, kSemEntrada);
    poe32(e, 72, kSemEntrada);
    poe32(e, 76, filho);
    poe32(e, 116, inicio);
    poe32(e, 120, tamanho);
    return e;
}

QByteArray entradaVazia() {
    QByteArray e(128, '\0');
    poe32(e, 68, kSemEntrada);
    poe32(e, 72, kSemEntrada);
    poe32(e, 76, kSemEntrada);
    return e;
}

} // namespace

bool escreveCompoundFile(QIODevice& saida, const QString& nome, const QList<QByteArray>& partes) {
    quint64 tamanhoReal = 0;
    for (const QByteArray& p : partes) tamanhoReal += static_cast<quint64>(p.size());
    // The padded length is also the one recorded in the directory, so a reader sees a short stream
    // with its trailing zeros.
    const quint64 tamanho = std::max<quint64>(tamanhoReal, kTamanhoMinimo);
    if (tamanho > 0x7FFFFFFFull) return false;

    // Layout: stream sectors, one directory sector, FAT sectors, DIFAT sectors.
    const quint32 setoresFluxo = static_cast<quint32>((tamanho + kSetor - 1) / kSetor);
    const quint32 setoresDiretorio = 1;
    // The FAT also has to describe its own sectors and those of the DIFAT, so the counts are
    // repeated until they stop changing. A 4096-byte stream takes 8 + 1 + 1 = 10 sectors, which
    // one FAT sector covers on the first pass.
    quint32 setoresFat = 1, setoresDifat = 0;
    for (;;) {
        const quint32 total = setoresFluxo + setoresDiretorio + setoresFat + setoresDifat;
        const quint32 fat = (total + kPorSetor - 1) / kPorSetor;
        // Each DIFAT sector lists 127 FAT sectors and keeps its last slot for the link: 110 FAT
        // sectors need one, 237 need two.
        const quint32 difat = fat > kDifatNoCabecalho ? (fat - kDifatNoCabecalho + kPorSetor - 2) / (kPorSetor - 1) : 0;
        if (fat == setoresFat && difat == setoresDifat) break;
        setoresFat = fat;
        setoresDifat = difat;
    }
    // Sector numbers do not count the header, so sector 0 starts at byte 512.
    const quint32 primeiroDiretorio = setoresFluxo;
    const quint32 primeiroFat = primeiroDiretorio + setoresDiretorio;
    const quint32 primeiroDifat = primeiroFat + setoresFat;

    std::vector<quint32> fat(static_cast<size_t>(setoresFat) * kPorSetor, kLivre);
    // Each stream sector points to the next: with 8 sectors, 0 leads to 1 and so on up to 7, which
    // ends the chain.
    for (quint32 s = 0; s < setoresFluxo; ++s) fat[s] = s + 1 < setoresFluxo ? s + 1 : kFimCadeia;
    fat[primeiroDiretorio] = kFimCadeia;
    for (quint32 s = 0; s < setoresFat; ++s) fat[primeiroFat + s] = kSetorFat;
    for (quint32 s = 0; s < setoresDifat; ++s) fat[primeiroDifat + s] = kSetorDifat;

    QByteArray cabecalho(kSetor, '\0');
    const unsigned char assinatura[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(assinatura), std::end(assinatura), cabecalho.begin());
    poe16(cabecalho, 0x18, 0x003E);              // minor version
    poe16(cabecalho, 0x1A, 0x0003);              // major version 3
    poe16(cabecalho, 0x1C, 0xFFFE);              // little-endian
    poe16(cabecalho, 0x1E, 9);                   // 512-byte sectors
    poe16(cabecalho, 0x20, 6);                   // 64-byte mini sectors
    poe32(cabecalho, 0x2C, setoresFat);
    poe32(cabecalho, 0x30, primeiroDiretorio);
    poe32(cabecalho, 0x38, kTamanhoMinimo);      // mini stream cutoff
    poe32(cabecalho, 0x3C, kFimCadeia);          // no mini FAT
    poe32(cabecalho, 0x40, 0);
    poe32(cabecalho, 0x44, setoresDifat ? primeiroDifat : kFimCadeia);
    poe32(cabecalho, 0x48, setoresDifat);
    for (quint32 i = 0; i < kDifatNoCabecalho; ++i)
        poe32(cabecalho, 0x4C + i * 4, i < setoresFat ? primeiroFat + i : kLivre);

    // A short write counts as a failure. Data already written stays on the device, so the caller
    // has to discard it.
    auto escreve = [&](const QByteArray& b) { return saida.write(b) == b.size(); };
    if (!escreve(cabecalho)) return false;
    for (const QByteArray& p : partes)
        if (!escreve(p)) return false;
    // For 5000 bytes there are 10 sectors, or 5120 bytes, and 120 zeros are added; for 100 bytes
    // there are 8 sectors and 3996 zeros.
    const quint64 preenchimento = static_cast<quint64>(setoresFluxo) * kSetor - tamanhoReal;
    if (preenchimento && !escreve(QByteArray(static_cast<qsizetype>(preenchimento), '\0'))) return false;

    QByteArray diretorio;
    // The root's child is entry 1, the stream below it, whose data starts at sector 0. Two unused
    // entries complete the 512-byte directory sector.
    diretorio += entradaDiretorio(QStringLiteral("Root Entry"), 5, 1, kFimCadeia, 0);
    diretorio += entradaDiretorio(nome, 2, kSemEntrada, 0, static_cast<quint32>(tamanho));
    diretorio += entradaVazia();
    diretorio += entradaVazia();
    if (!escreve(diretorio)) return false;

    QByteArray tabela(static_cast<qsizetype>(fat.size() * 4), '\0');
    for (size_t i = 0; i < fat.size(); ++i) poe32(tabela, static_cast<qsizetype>(i * 4), fat[i]);
    if (!escreve(tabela)) return false;

    if (setoresDifat) {
        QByteArray difat(static_cast<qsizetype>(setoresDifat) * kSetor, '\0');
        // Continues where the header's list stopped; the counter runs on across DIFAT sectors.
        quint32 proximoFat = kDifatNoCabecalho;
        for (quint32 d = 0; d < setoresDifat; ++d) {
            const qsizetype base = static_cast<qsizetype>(d) * kSetor;
            for (quint32 i = 0; i < kPorSetor - 1; ++i, ++proximoFat)
                poe32(difat, base + i * 4, proximoFat < setoresFat ? primeiroFat + proximoFat : kLivre);
            poe32(difat, base + (kPorSetor - 1) * 4, d + 1 < setoresDifat ? primeiroDifat + d + 1 : kFimCadeia);
        }
        if (!escreve(difat)) return false;
    }
    return true;
}

} // namespace qelta::spreadsheet::detail
