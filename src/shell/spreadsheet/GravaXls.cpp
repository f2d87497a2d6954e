// Excel 97-2003 workbook: BIFF8 records in the "Workbook" stream of a compound file.
//
// Globals: BOF, CODEPAGE (UTF-16), WINDOW1, DATEMODE (1900), FONT (4 regular +
// 1 bold, index 4 being reserved), FORMAT (one per custom number format, from 164),
// XF (the 15 style XFs, the default cell XF 15, the bold header XF, one cell XF per
// number format), STYLE (Normal), BOUNDSHEET, SST with its CONTINUE records, EXTSST,
// EOF. Each sheet: BOF, COLINFO, DIMENSIONS, LABELSST and NUMBER cells, WINDOW2, EOF.
// A sheet holds 65,536 rows; the header takes one of them on each sheet.
#include "Cfb.h"
#include "Comum.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace qelta::spreadsheet {

using namespace detail;

namespace {

constexpr qsizetype kLinhasPorAba = 65536 - 1;
constexpr int kMaxColunas = 256;
constexpr qsizetype kMaxCorpo = 8224; // largest record body

enum : quint16 {
    rBof = 0x0809, rEof = 0x000A, rCodepage = 0x0042, rWindow1 = 0x003D, rDatemode = 0x0022,
    rFont = 0x0031, rFormat = 0x041E, rXf = 0x00E0, rStyle = 0x0293, rBoundsheet = 0x0085,
    rSst = 0x00FC, rContinue = 0x003C, rExtsst = 0x00FF, rColinfo = 0x007D,
    rDimensions = 0x0200, rLabelsst = 0x00FD, rNumber = 0x0203, rWindow2 = 0x023E,
};

constexpr quint16 kXfPadrao = 15;
constexpr quint16 kXfCabecalho = 16;
constexpr quint16 kFonteNegrito = 5;
constexpr quint16 kPrimeiroFormato = 164;

// Little-endian record body being built.
class Corpo {
public:
    Corpo& u8(quint8 v) { b_.append(static_cast<char>(v)); return *this; }
    Corpo& u16(quint16 v) { char t[2]; qToLittleEndian(v, t); b_.append(t, 2); return *this; }
    Corpo& u32(quint32 v) { char t[4]; qToLittleEndian(v, t); b_.append(t, 4); return *this; }
    Corpo& f64(double v) { char t[8]; qToLittleEndian(v, t); b_.append(t, 8); return *this; }
    // Characters of a string, 8-bit when all of them fit in Latin-1, else UTF-16.
    Corpo& caracteres(const QString& s, bool largo) {
        if (largo) {
            for (QChar c : s) u16(c.unicode());
        } else {
            for (QChar c : s) b_.append(static_cast<char>(c.unicode()));
        }
        return *this;
    }
    const QByteArray& bytes() const { return b_; }
    QByteArray& bytes() { return b_; }

private:
    QByteArray b_;
};

bool precisaUtf16(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF) return true;
    return false;
}

void registro(QByteArray& fluxo, quint16 tipo, const QByteArray& corpo) {
    Q_ASSERT(corpo.size() <= kMaxCorpo);
    char t[4];
    qToLittleEndian(tipo, t);
    qToLittleEndian(static_cast<quint16>(corpo.size()), t + 2);
    fluxo.append(t, 4);
    fluxo.append(corpo);
}

QByteArray bof(quint16 tipoSubfluxo) {
    Corpo c;
    c.u16(0x0600).u16(tipoSubfluxo).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x00000006);
    return c.bytes();
}

// Shared string table: texts are stored once, cells refer to them by index.
class TabelaTextos {
public:
    quint32 indice(const QString& s) {
        ++referencias_;
        auto it = indices_.constFind(s);
        if (it != indices_.constEnd()) return *it;
        const quint32 i = static_cast<quint32>(textos_.size());
        textos_.push_back(s);
        indices_.insert(s, i);
        return i;
    }

    // Appends SST (split over CONTINUE records) and EXTSST to `fluxo`.
    void grava(QByteArray& fluxo) const {
        const quint32 unicos = static_cast<quint32>(textos_.size());
        quint32 porBalde = std::max<quint32>(8, unicos / 128 + 1);
        Corpo extsst;
        extsst.u16(static_cast<quint16>(porBalde));

        qsizetype inicioRegistro = fluxo.size(); // stream offset of the current record
        quint16 tipo = rSst;
        Corpo atual;
        atual.u32(referencias_).u32(unicos);
        auto fecha = [&] {
            registro(fluxo, tipo, atual.bytes());
            atual.bytes().clear();
            tipo = rContinue;
            inicioRegistro = fluxo.size();
        };
        for (quint32 i = 0; i < unicos; ++i) {
            const QString& s = textos_[i];
            const bool largo = precisaUtf16(s);
            const qsizetype unidade = largo ? 2 : 1;
            // The 3-byte string header and its first character never split.
            if (atual.bytes().size() + 3 + unidade > kMaxCorpo) fecha();
            if (i % porBalde == 0) {
                const qsizetype noRegistro = 4 + atual.bytes().size();
                extsst.u32(static_cast<quint32>(inicioRegistro + noRegistro)).u16(static_cast<quint16>(noRegistro)).u16(0);
            }
            atual.u16(static_cast<quint16>(s.size())).u8(largo ? 1 : 0);
            qsizetype feito = 0;
            for (;;) {
                const qsizetype cabe = (kMaxCorpo - atual.bytes().size()) / unidade;
                qsizetype n = std::min(cabe, s.size() - feito);
                // Readers decode each record's piece on its own: keep surrogate pairs whole.
                if (n > 0 && feito + n < s.size() && s[feito + n - 1].isHighSurrogate()) --n;
                atual.caracteres(s.mid(feito, n), largo);
                feito += n;
                if (feito >= s.size()) break;
                // The rest continues in the next record after a fresh option byte.
                fecha();
                atual.u8(largo ? 1 : 0);
            }
        }
        fecha();
        registro(fluxo, rExtsst, extsst.bytes());
    }

private:
    QVector<QString> textos_;
    QHash<QString, quint32> indices_;
    quint32 referencias_ = 0;
};

QByteArray fonte(bool negrito) {
    Corpo c;
    c.u16(200)                  // 10 pt in twips
        .u16(negrito ? 1 : 0)   // old bold flag, still read by some readers
        .u16(0x7FFF)            // automatic colour
        .u16(negrito ? 700 : 400)
        .u16(0).u8(0).u8(2).u8(0).u8(0);
    const QString nome = QStringLiteral("Arial");
    c.u8(static_cast<quint8>(nome.size())).u8(0).caracteres(nome, false);
    return c.bytes();
}

// XF record: font, number format, whether it is a style XF, and which attributes a
// cell XF sets itself (the rest comes from the Normal style).
QByteArray xf(quint16 indiceFonte, quint16 indiceFormato, bool estilo, quint8 atributos) {
    Corpo c;
    c.u16(indiceFonte).u16(indiceFormato)
        .u16(estilo ? 0xFFF5 : 0x0001)   // locked; style XFs have parent 0xFFF
        .u8(0x20)                        // general alignment, bottom
        .u8(0).u8(0)
        .u8(static_cast<quint8>(atributos << 2))
        .u32(0)                          // no borders
        .u32(0)
        .u16(0x20C0);                    // pattern colours: automatic
    return c.bytes();
}

enum Atributo : quint8 { aFormato = 0x01, aFonte = 0x02, aAlinhamento = 0x04, aBorda = 0x08, aPadrao = 0x10, aProtecao = 0x20 };

struct Aba {
    QByteArray bytes;
};

} // namespace

void gravaXls(const QString& arquivo, const Planilha& planilha) {
    verificaColunas(planilha, kMaxColunas, "XLS");
    const Formatos formatos = formatosDe(planilha);
    const QVector<double> larguras = largurasColunas(planilha, formatos);
    const int colunas = static_cast<int>(planilha.colunas.size());
    const int abas = quantidadeAbas(planilha.linhas.size(), kLinhasPorAba);
    const QStringList nomes = nomesAbas(planilha.nomeAba, abas);

    // Number formats in use, each with its FORMAT index and cell XF.
    QStringList formatosUsados;
    QHash<QString, quint16> xfDoFormato;
    auto xfDe = [&](const QString& f) -> quint16 {
        if (f == u"General") return kXfPadrao;
        auto it = xfDoFormato.constFind(f);
        if (it != xfDoFormato.constEnd()) return *it;
        formatosUsados << f;
        const quint16 indice = static_cast<quint16>(kXfCabecalho + formatosUsados.size());
        xfDoFormato.insert(f, indice);
        return indice;
    };

    TabelaTextos textos;
    QList<QByteArray> subfluxos;
    double numero = 0;
    QString texto;
    for (int aba = 0; aba < abas; ++aba) {
        const qsizetype inicio = aba * kLinhasPorAba;
        const qsizetype fim = std::min<qsizetype>(planilha.linhas.size(), inicio + kLinhasPorAba);
        QByteArray s;
        s.reserve(static_cast<qsizetype>((fim - inicio) * colunas * 18 + 1024));
        registro(s, rBof, bof(0x0010));
        for (int c = 0; c < colunas; ++c) {
            Corpo ci;
            ci.u16(static_cast<quint16>(c)).u16(static_cast<quint16>(c))
                .u16(static_cast<quint16>(std::min(larguras[c] * 256, 65280.0)))
                .u16(kXfPadrao).u16(0).u16(0);
            registro(s, rColinfo, ci.bytes());
        }
        Corpo dim;
        dim.u32(0).u32(colunas ? static_cast<quint32>(fim - inicio + 1) : 0)
            .u16(0).u16(static_cast<quint16>(colunas)).u16(0);
        registro(s, rDimensions, dim.bytes());

        char celula[4 + 14];
        auto textoNaCelula = [&](quint32 linha, int coluna, quint16 xfCelula, const QString& t) {
            qToLittleEndian<quint16>(rLabelsst, celula);
            qToLittleEndian<quint16>(10, celula + 2);
            qToLittleEndian<quint16>(static_cast<quint16>(linha), celula + 4);
            qToLittleEndian<quint16>(static_cast<quint16>(coluna), celula + 6);
            qToLittleEndian<quint16>(xfCelula, celula + 8);
            qToLittleEndian<quint32>(textos.indice(t), celula + 10);
            s.append(celula, 14);
        };
        for (int c = 0; c < colunas; ++c) {
            const QString titulo = limpaTexto(planilha.colunas[c].titulo);
            if (!titulo.isEmpty()) textoNaCelula(0, c, kXfCabecalho, titulo);
        }
        for (qsizetype r = inicio; r < fim; ++r) {
            const auto& linha = planilha.linhas[r];
            const quint32 linhaPlanilha = static_cast<quint32>(r - inicio + 1);
            const int m = std::min(colunas, static_cast<int>(linha.size()));
            for (int c = 0; c < m; ++c) {
                const TipoValor tipo = classifica(linha[c], numero, texto);
                if (tipo == TipoValor::Vazio) continue;
                const quint16 xfCelula = xfDe(formatos.daCelula(c, tipo, planilha.colunas[c].tipo));
                if (tipo == TipoValor::Texto) {
                    texto = limpaTexto(texto);
                    if (!texto.isEmpty()) textoNaCelula(linhaPlanilha, c, xfCelula, texto);
                    continue;
                }
                qToLittleEndian<quint16>(rNumber, celula);
                qToLittleEndian<quint16>(14, celula + 2);
                qToLittleEndian<quint16>(static_cast<quint16>(linhaPlanilha), celula + 4);
                qToLittleEndian<quint16>(static_cast<quint16>(c), celula + 6);
                qToLittleEndian<quint16>(xfCelula, celula + 8);
                qToLittleEndian<double>(numero, celula + 10);
                s.append(celula, 18);
            }
        }
        Corpo w2;
        w2.u16(aba == 0 ? 0x06B6 : 0x00B6).u16(0).u16(0).u16(0x0040).u16(0).u16(0).u16(0).u32(0);
        registro(s, rWindow2, w2.bytes());
        registro(s, rEof, {});
        subfluxos << s;
    }

    // Workbook globals.
    QByteArray g;
    registro(g, rBof, bof(0x0005));
    registro(g, rCodepage, Corpo().u16(1200).bytes());
    registro(g, rWindow1, Corpo().u16(0).u16(0).u16(0x3A5C).u16(0x23BE).u16(0x0038)
                              .u16(0).u16(0).u16(1).u16(0x0258).bytes());
    registro(g, rDatemode, Corpo().u16(0).bytes());
    for (int i = 0; i < 4; ++i) registro(g, rFont, fonte(false));
    registro(g, rFont, fonte(true)); // index 5: index 4 does not exist
    for (qsizetype i = 0; i < formatosUsados.size(); ++i) {
        const QString& f = formatosUsados[i];
        Corpo c;
        c.u16(static_cast<quint16>(kPrimeiroFormato + i)).u16(static_cast<quint16>(f.size())).u8(1).caracteres(f, true);
        registro(g, rFormat, c.bytes());
    }
    registro(g, rXf, xf(0, 0, true, 0));
    for (int i = 1; i < 15; ++i)
        registro(g, rXf, xf(0, 0, true, aFormato | aAlinhamento | aBorda | aPadrao | aProtecao));
    registro(g, rXf, xf(0, 0, false, 0));
    registro(g, rXf, xf(kFonteNegrito, 0, false, aFonte));
    for (qsizetype i = 0; i < formatosUsados.size(); ++i)
        registro(g, rXf, xf(0, static_cast<quint16>(kPrimeiroFormato + i), false, aFormato));
    registro(g, rStyle, Corpo().u16(0x8000).u8(0).u8(0xFF).bytes());
    QVector<qsizetype> posicoesAbas;
    for (int aba = 0; aba < abas; ++aba) {
        posicoesAbas << g.size() + 4;
        Corpo c;
        c.u32(0).u8(0).u8(0).u8(static_cast<quint8>(nomes[aba].size())).u8(1).caracteres(nomes[aba], true);
        registro(g, rBoundsheet, c.bytes());
    }
    textos.grava(g);
    registro(g, rEof, {});

    quint64 posicao = static_cast<quint64>(g.size());
    for (int aba = 0; aba < abas; ++aba) {
        qToLittleEndian(static_cast<quint32>(posicao), g.data() + posicoesAbas[aba]);
        posicao += static_cast<quint64>(subfluxos[aba].size());
    }
    const QString nativo = QDir::toNativeSeparators(arquivo);
    if (posicao > 0x7FFFFFFFull)
        falha(QStringLiteral("Não foi possível gravar o arquivo \"%1\": a planilha passa do tamanho que o formato XLS aceita.").arg(nativo));

    subfluxos.prepend(g);
    QSaveFile saida(arquivo);
    if (!saida.open(QIODevice::WriteOnly))
        falha(QStringLiteral("Não foi possível gravar o arquivo \"%1\": a pasta não existe ou não permite gravar.").arg(nativo));
    if (!escreveCompoundFile(saida, QStringLiteral("Workbook"), subfluxos) || !saida.commit())
        falha(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(nativo, saida.errorString()));
}

} // namespace qelta::spreadsheet
