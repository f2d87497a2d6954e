/*
 * Turns ZPL label text into black and white pictures, each with a list of what was drawn and of
 * warnings. One pass over the bytes splits the text into commands, which change shared state;
 * graphics become items at once, while text and bar codes wait for ^FS, because their data arrive
 * last. Items get their place when they are made but are painted when the label closes, since the
 * label's length may depend on them. Home position, default font and bar settings last across
 * fields and labels, whereas a field's own settings are cleared at ^FS.
 */
#include "labels/ZplRender.h"

#include "labels/Gs1.h"

#include <QBitArray>
#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <zint.h>

namespace qelta::labels {

namespace {

// Bounds that keep any input cheap: a label never exceeds these, whatever it asks for.
constexpr int kMaxLado = 8000;            // dots on either side
// Tighter than two full sides: 8000 by 8000 would be 64 million dots, so a label 8000 wide is cut
// to 2000 dots of length in fechaRotulo.
constexpr qint64 kMaxPontos = 16'000'000; // dots of one label
constexpr int kMaxCampos = 4000;          // fields of one label
// Once this many labels are finished, executa stops reading the text.
constexpr int kMaxRotulos = 200;          // labels of one text
// Applied to the raw bytes before ^FH decoding, where an escape such as _41 spends three of them
// on one character.
constexpr int kMaxDados = 3000;           // characters of one field
constexpr int kMaxFonte = 2000;           // character height in dots
constexpr int kMaxLinhasBloco = 200;

// The bundled font standing in for the printer's: a free condensed bold sans, read from the
// library's resources, so that a picture does not depend on the fonts a machine has.
QRawFont fonteBase() {
    // Read once per process. If the resource cannot be opened the bytes are empty and the font is
    // invalid, in which case Letra estimates sizes and draws no text.
    static const QByteArray dados = [] {
        QFile arquivo(QStringLiteral(":/qelta/fonts/DejaVuSansCondensed-Bold.ttf"));
        return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
    }();
    // One parsed font per thread (a raw font is not shared between threads); each size is a copy.
    thread_local const QRawFont fonte(dados, 100, QFont::PreferNoHinting);
    return fonte;
}

// Characters of one height, stretched horizontally to the width the field asks for.
class Letra {
public:
    // Has no valid font, so desenha does nothing; codigoBarras keeps one like this when the symbol
    // has no caption.
    Letra() = default;
    // Works on a copy of the thread's font, so setting the size here leaves the shared one at its
    // own size.
    Letra(double altura, double esticar) : m_fonte(fonteBase()), m_esticar(esticar) {
        m_fonte.setPixelSize(std::max(1.0, altura));
        // Without a font the ascent is taken as 80% of the height, so that layout still gets
        // usable numbers.
        m_subida = m_fonte.isValid() ? m_fonte.ascent() : altura * 0.8;
        m_altura = altura;
    }
    double subida() const { return m_subida; }
    // Adds the plain advances and stretches the sum once. desenha spaces glyphs by the same
    // advances, so wrapping and centring agree with what is drawn. Without a font, ten characters
    // of height 20 count as 100 dots.
    double largura(const QString& texto) const {
        if (!m_fonte.isValid())
            return texto.size() * m_altura * 0.5 * m_esticar;
        double total = 0;
        for (const QPointF& a : m_fonte.advancesForGlyphIndexes(m_fonte.glyphIndexesForString(texto)))
            total += a.x();
        return total * m_esticar;
    }
    // Kept at 1 or more because texto divides by it.
    double larguraMedia() const { return std::max(1.0, m_altura * 0.5 * m_esticar); }
    // Draws the text with its baseline starting at the point.
    void desenha(QPainter& p, QPointF origem, const QString& texto) const {
        if (!m_fonte.isValid() || texto.isEmpty())
            return;
        const QVector<quint32> glifos = m_fonte.glyphIndexesForString(texto);
        const QVector<QPointF> avancos = m_fonte.advancesForGlyphIndexes(glifos);
        QVector<QPointF> posicoes;
        posicoes.reserve(glifos.size());
        double x = 0;
        for (const QPointF& a : avancos) {
            posicoes << QPointF(x, 0);
            x += a.x();
        }
        QGlyphRun corrida;
        corrida.setRawFont(m_fonte);
        corrida.setGlyphIndexes(glifos);
        corrida.setPositions(posicoes);
        p.save();
        // The move comes before the stretch so that only the glyphs and their spacing are widened;
        // the other way round the origin's x would be scaled too.
        p.translate(origem);
        p.scale(m_esticar, 1);
        p.drawGlyphRun(QPointF(0, 0), corrida);
        p.restore();
    }

private:
    QRawFont m_fonte;
    double m_esticar = 1, m_subida = 0, m_altura = 1;
};

// Reads parameter i as a whole number. A missing, empty or unreadable one gives the default
// untouched by the limits, which is how -1 can mean "not given"; a readable one is clamped, so
// ^BY12 becomes 10. Fractions are cut: 2.7 gives 2.
int inteiro(const QStringList& p, int i, int padrao, int minimo, int maximo) {
    if (i >= p.size())
        return padrao;
    bool ok = false;
    const double v = p.at(i).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return padrao;
    return int(std::clamp(v, double(minimo), double(maximo)));
}

// Takes the first character in upper case, so "yes", "y" and "Y" are the same answer; a blank
// parameter counts as missing.
QChar letra(const QStringList& p, int i, QChar padrao) {
    if (i >= p.size())
        return padrao;
    const QString s = p.at(i).trimmed().toUpper();
    return s.isEmpty() ? padrao : s.at(0);
}

// Given values other than Y mean no; the default is used just for a missing or blank parameter.
bool sim(const QStringList& p, int i, bool padrao) {
    const QChar c = letra(p, i, padrao ? QLatin1Char('Y') : QLatin1Char('N'));
    return c == QLatin1Char('Y');
}

// Degrees turn clockwise, because y grows downwards on the label. Unknown letters are left
// unturned.
int angulo(QChar orientacao) {
    switch (orientacao.unicode()) {
    case 'R':
        return 90;
    case 'I':
        return 180;
    case 'B':
        return 270;
    default:
        return 0;
    }
}

bool orientacaoValida(QChar c) {
    return c == QLatin1Char('N') || c == QLatin1Char('R') || c == QLatin1Char('I') || c == QLatin1Char('B');
}

// Base cell of the printer's bitmap fonts (height, width in dots).
bool fonteBitmap(QChar f, int& altura, int& largura) {
    switch (f.unicode()) {
    case 'A':
        altura = 9, largura = 5;
        return true;
    case 'B':
        altura = 11, largura = 7;
        return true;
    case 'C':
    case 'D':
        altura = 18, largura = 10;
        return true;
    case 'E':
        altura = 28, largura = 15;
        return true;
    case 'F':
        altura = 26, largura = 13;
        return true;
    case 'G':
        altura = 60, largura = 40;
        return true;
    case 'H':
        altura = 21, largura = 13;
        return true;
    default:
        return false;
    }
}

// Zero sizes are kept as they are until letraDoCampo, which derives them from the other size, the
// font's cell or the resolution.
struct Fonte {
    QChar nome = QLatin1Char('0');
    QChar orientacao = QLatin1Char('N');
    int altura = 0, largura = 0; // 0: not given
};

// The modules of an encoded bar code.
struct Modulos {
    // One bit array per row, with a set bit for a dark module.
    int linhas = 0, largura = 0;
    QVector<QBitArray> bits;
    QString texto;
};

// zint packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
bool moduloLigado(const zint_symbol* s, int linha, int coluna) {
    return (s->encoded_data[linha][coluna >> 3] >> (coluna & 7)) & 1;
}

// The starting values leave the choice to zint; codigoBarras sets just the options its command
// gives.
struct Simbolo {
    int simbologia = 0;
    int modoEntrada = DATA_MODE;
    int opcao1 = -1, opcao2 = 0, opcao3 = 0;
};

// Encodes through zint; false with zint's message when it refuses the data.
bool codifica(const Simbolo& s, const QByteArray& dados, Modulos& m, QString& erro) {
    // The deleter frees the symbol on each way out, including the refusals below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
    if (!z) {
        erro = QStringLiteral("sem memória");
        return false;
    }
    z->symbology = s.simbologia;
    z->input_mode = s.modoEntrada;
    z->option_1 = s.opcao1;
    z->option_2 = s.opcao2;
    z->option_3 = s.opcao3;
    const int r = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(dados.constData()),
                                  int(dados.size()));
    // Results below ZINT_ERROR are warnings for which zint still built a symbol, so they go on to
    // be drawn.
    if (r >= ZINT_ERROR) {
        erro = QString::fromUtf8(z->errtxt);
        return false;
    }
    // These limits bound what moduloLigado reads from zint's fixed array; 1152 modules are 144
    // bytes of a row.
    m.linhas = std::clamp(z->rows, 0, 200);
    m.largura = std::clamp(z->width, 0, 1152);
    m.bits.resize(m.linhas);
    for (int l = 0; l < m.linhas; ++l) {
        m.bits[l].resize(m.largura);
        for (int c = 0; c < m.largura; ++c)
            m.bits[l].setBit(c, moduloLigado(z.get(), l, c));
    }
    m.texto = QString::fromUtf8(reinterpret_cast<const char*>(z->text));
    return true;
}

// One thing to draw, in its own coordinates (0,0 top left, tamanho wide and high), placed on
// the label by a transform.
struct Item {
    // The drawing function must own copies of all it needs, since the field's state is cleared
    // long before fechaRotulo calls it. The ink it gets is white for a reversed item and black
    // otherwise.
    QSizeF tamanho;
    QTransform posicao;
    bool reverso = false;
    std::function<void(QPainter&, const QColor& tinta)> desenha;
};

// Holds the state of one run over one text. m_itens and m_elementos grow together in coloca, so
// the same index in both is the same drawn thing.
class Desenhista {
public:
    Desenhista(int dpi) : m_dpi(dpi) {}

    // Walks the bytes once and passes complete commands to comando or dadosCampo. Bytes outside a
    // command are skipped, and lower case command names are accepted.
    QVector<EtiquetaZpl> executa(const QByteArray& zpl) {
        int i = 0;
        const int n = int(zpl.size());
        while (i < n && m_rotulos.size() < kMaxRotulos) {
            const char c = zpl.at(i);
            if (c != m_circunflexo && c != m_til) {
                ++i;
                continue;
            }
            const bool til = c == m_til;
            ++i;
            if (i >= n)
                break;
            QString nome;
            // ^A names a font with the character after it (^A0, ^AD, ^A@); the rest have two letters.
            if (!til && (zpl.at(i) == 'A' || zpl.at(i) == 'a')) {
                nome = QStringLiteral("A");
                ++i;
            } else {
                nome = QString::fromLatin1(zpl.mid(i, 2)).toUpper();
                i += int(std::min<qsizetype>(2, n - i));
            }
            // Takes exactly one character, so that the new prefix works at once: after ^CC! the
            // text !FO10,10 is a command. The general scan below would swallow it as a parameter,
            // as it looks for the old prefix.
            if (!til && (nome == QLatin1String("CC") || nome == QLatin1String("CT")) && i < n) {
                // The new prefix character is the one right after the command.
                comando(nome, QString(QLatin1Char(zpl.at(i++))));
                continue;
            }
            if (til && (nome == QLatin1String("CC") || nome == QLatin1String("CT")) && i < n) {
                comando(QLatin1Char('~') + nome, QString(QLatin1Char(zpl.at(i++))));
                continue;
            }
            // Field data end at the command prefix alone, so a tilde inside them is text:
            // ^FDa~b^FS gives "a~b".
            if (nome == QLatin1String("FD") || nome == QLatin1String("FV")) {
                int fim = i;
                while (fim < n && zpl.at(fim) != m_circunflexo)
                    ++fim;
                dadosCampo(zpl.mid(i, fim - i));
                i = fim;
                continue;
            }
            int fim = i;
            while (fim < n && zpl.at(fim) != m_circunflexo && zpl.at(fim) != m_til)
                ++fim;
            QByteArray params = zpl.mid(i, fim - i);
            // Labels are often written with one command per line; without this the line break
            // would stick to the last parameter.
            params.replace('\r', QByteArray()).replace('\n', QByteArray());
            i = fim;
            comando(til ? QLatin1Char('~') + nome : nome, QString::fromLatin1(params));
        }
        if (m_aberto) {
            // Added before closing, because fechaRotulo copies the warnings into the label and
            // then empties the list.
            m_avisos << QStringLiteral("Etiqueta sem ^XZ no fim: desenhada até onde foi enviada");
            fechaRotulo();
        }
        return m_rotulos;
    }

private:
    // Applies one command to the state. The split list serves commands with comma-separated
    // parameters; the whole text is kept for those whose first character stands for itself, such
    // as a font name or a new prefix.
    void comando(const QString& nome, const QString& texto) {
        const QStringList p = texto.split(QLatin1Char(','));
        if (nome == QLatin1String("XA")) {
            // A second ^XA without ^XZ finishes the label before it, so its fields are not mixed
            // into the new one.
            if (m_aberto)
                fechaRotulo();
            m_aberto = true;
            m_itens.clear();
            m_avisos.clear();
            m_elementos.clear();
            // Length, reversal and inversion start afresh with the label. Width, home, default
            // font and orientation, character set and ^BY values are deliberately absent here and
            // carry over from the label before.
            m_comprimento = -1;
            m_reversoEtiqueta = false;
            m_invertida = false;
            limpaCampo();
            return;
        }
        if (nome == QLatin1String("XZ")) {
            if (m_aberto)
                fechaRotulo();
            return;
        }
        if (nome == QLatin1String("FX"))
            return; // comment
        if (nome == QLatin1String("FS")) {
            emiteCampo();
            return;
        }
        if (nome == QLatin1String("FO") || nome == QLatin1String("FT")) {
            // The home position is added when the origin is read, so ^LH20,10 then ^FO30,40 gives
            // 50,50, and a later ^LH does not move it.
            m_x = inteiro(p, 0, 0, 0, 32000) + m_homeX;
            m_y = inteiro(p, 1, 0, 0, 32000) + m_homeY;
            m_tipografia = nome == QLatin1String("FT");
            return;
        }
        if (nome == QLatin1String("LH")) {
            m_homeX = inteiro(p, 0, 0, 0, 32000);
            m_homeY = inteiro(p, 1, 0, 0, 32000);
            return;
        }
        if (nome == QLatin1String("PW")) {
            // Missing or unreadable gives -1, for which fechaRotulo uses four inches.
            m_largura = inteiro(p, 0, -1, 2, 32000);
            return;
        }
        if (nome == QLatin1String("LL")) {
            // When not given, -1 makes fechaRotulo derive the length from the lowest element.
            m_comprimento = inteiro(p, 0, -1, 1, 32000);
            return;
        }
        if (nome == QLatin1String("A")) {
            // font character, then orientation, height, width
            const QString t = texto;
            Fonte f = m_fontePadrao;
            f.nome = t.isEmpty() ? QLatin1Char('0') : t.at(0).toUpper();
            // The orientation is joined to the font name: in "0N,30,20" the first character is the
            // font and the rest splits into N, 30 and 20.
            const QStringList q = t.mid(1).split(QLatin1Char(','));
            const QChar o = letra(q, 0, m_orientacaoPadrao);
            f.orientacao = orientacaoValida(o) ? o : m_orientacaoPadrao;
            // An omitted size becomes 0 and is worked out later; it does not take the size from
            // ^CF.
            f.altura = inteiro(q, 1, 0, 0, 32000);
            f.largura = inteiro(q, 2, 0, 0, 32000);
            m_fonte = f;
            m_temFonte = true;
            return;
        }
        if (nome == QLatin1String("CF")) {
            const QString t = texto;
            m_fontePadrao.nome = t.isEmpty() ? QLatin1Char('0') : t.at(0).toUpper();
            // Unlike ^A, an omitted size keeps the earlier default: ^CF0,30 changes the height and
            // leaves the width.
            m_fontePadrao.altura = inteiro(p, 1, m_fontePadrao.altura, 0, 32000);
            m_fontePadrao.largura = inteiro(p, 2, m_fontePadrao.largura, 0, 32000);
            return;
        }
        if (nome == QLatin1String("FW")) {
            const QChar o = letra(p, 0, QLatin1Char('N'));
            if (orientacaoValida(o))
                m_orientacaoPadrao = o;
            return;
        }
        if (nome == QLatin1String("CI")) {
            // Just 28 selects UTF-8; with other values the data are read as Latin-1.
            m_utf8 = inteiro(p, 0, 0, 0, 36) == 28;
            return;
        }
        if (nome == QLatin1String("FH")) {
            // Must come before the field's ^FD, since the data are decoded when they are read. It
            // holds until the field ends.
            m_hex = true;
            m_indicadorHex = texto.isEmpty() ? QLatin1Char('_') : texto.at(0);
            return;
        }
        if (nome == QLatin1String("FR")) {
            m_reverso = true;
            return;
        }
        if (nome == QLatin1String("LR")) {
            // coloca reads this when an item is placed, so it affects what follows and not what is
            // already on the label.
            m_reversoEtiqueta = sim(p, 0, false);
            return;
        }
        if (nome == QLatin1String("PO")) {
            // Turns the finished picture, so it may stand anywhere between ^XA and ^XZ.
            m_invertida = letra(p, 0, QLatin1Char('N')) == QLatin1Char('I');
            return;
        }
        if (nome == QLatin1String("FB")) {
            m_bloco = true;
            m_blocoLargura = inteiro(p, 0, 0, 0, 32000);
            m_blocoLinhas = inteiro(p, 1, 1, 1, kMaxLinhasBloco);
            // Negative spacing is allowed and draws the lines closer together than the character
            // height.
            m_blocoEspaco = inteiro(p, 2, 0, -9999, 9999);
            m_blocoJustifica = letra(p, 3, QLatin1Char('L'));
            m_blocoRecuo = inteiro(p, 4, 0, 0, 9999);
            return;
        }
        if (nome == QLatin1String("BY")) {
            // Omitted values keep the earlier ones: ^BY3 changes the module width and leaves the
            // bar height.
            m_modulo = inteiro(p, 0, m_modulo, 1, 10);
            // The wide-to-narrow ratio (field 2) is zint's own for the symbologies drawn here.
            m_alturaBarras = inteiro(p, 2, m_alturaBarras, 1, 32000);
            return;
        }
        if (nome == QLatin1String("GB") || nome == QLatin1String("GC") || nome == QLatin1String("GD") ||
            nome == QLatin1String("GE")) {
            // Placed at once, without waiting for ^FS; the ^FS that usually follows finds no data
            // and merely clears the field.
            grafico(nome, p);
            return;
        }
        if (nome == QLatin1String("BC") || nome == QLatin1String("BE") || nome == QLatin1String("B2") ||
            nome == QLatin1String("BX") || nome == QLatin1String("BQ") || nome == QLatin1String("B3") ||
            nome == QLatin1String("B8") || nome == QLatin1String("BU") || nome == QLatin1String("B7")) {
            // Only remembered here, because the data to encode come later; a second bar code
            // command before ^FS replaces the first.
            m_codigo = nome;
            m_codigoParams = p;
            return;
        }
        if (nome == QLatin1String("CC") || nome == QLatin1String("~CC")) {
            // The two prefixes must differ, or executa could not tell their commands apart. An
            // unusable character leaves the old prefix in force.
            if (!texto.isEmpty() && texto.at(0).unicode() < 128 && texto.at(0) != QLatin1Char(m_til))
                m_circunflexo = char(texto.at(0).unicode());
            return;
        }
        if (nome == QLatin1String("CT") || nome == QLatin1String("~CT")) {
            if (!texto.isEmpty() && texto.at(0).unicode() < 128 && texto.at(0) != QLatin1Char(m_circunflexo))
                m_til = char(texto.at(0).unicode());
            return;
        }
        // Known commands that leave the picture unchanged; they are listed so that they raise no
        // warning.
        static const QSet<QString> kSemDesenho = {
            QStringLiteral("MM"),  QStringLiteral("MN"),  QStringLiteral("MT"),  QStringLiteral("MD"),
            QStringLiteral("PR"),  QStringLiteral("PQ"),  QStringLiteral("PM"),  QStringLiteral("PF"),
            QStringLiteral("LT"),  QStringLiteral("LS"),  QStringLiteral("JM"),  QStringLiteral("JZ"),
            QStringLiteral("SZ"),  QStringLiteral("FN"),  QStringLiteral("ML"),  QStringLiteral("MF"),
            QStringLiteral("JU"),  QStringLiteral("~SD"), QStringLiteral("~TA"), QStringLiteral("~JS"),
            QStringLiteral("~JC"), QStringLiteral("~JA"), QStringLiteral("~JR"), QStringLiteral("~HS"),
            QStringLiteral("~PS"), QStringLiteral("~PH"), QStringLiteral("FS"),
        };
        if (kSemDesenho.contains(nome))
            return;
        const QString cmd = nome.startsWith(QLatin1Char('~')) ? nome : QLatin1Char('^') + nome;
        // The set is emptied when a label closes, so a command repeated in many fields of one
        // label warns once.
        if (!m_desconhecidos.contains(cmd)) {
            m_desconhecidos.insert(cmd);
            m_avisos << QStringLiteral("Comando desconhecido ignorado: %1").arg(cmd);
        }
    }

    // Stores the data in a fixed order: line breaks out, length cut, hex escapes decoded, then the
    // character set applied. A second ^FD or ^FV before ^FS replaces the first.
    void dadosCampo(QByteArray bruto) {
        bruto.replace('\r', QByteArray()).replace('\n', QByteArray());
        if (bruto.size() > kMaxDados)
            bruto.truncate(kMaxDados);
        // Escapes yield bytes and not characters, so they must be resolved before the character
        // set: under ^CI28, _C3_A7 becomes two bytes that together read as "ç".
        if (m_hex) {
            QByteArray d;
            const char ind = char(m_indicadorHex.unicode() < 128 ? m_indicadorHex.unicode() : '_');
            for (int k = 0; k < bruto.size(); ++k) {
                // An escape needs two characters after the indicator. One cut short by the end of
                // the data, or followed by something that is not hex, stays as plain text.
                if (bruto.at(k) == ind && k + 2 < bruto.size()) {
                    bool ok = false;
                    const int v = bruto.mid(k + 1, 2).toInt(&ok, 16);
                    if (ok) {
                        d.append(char(v));
                        k += 2;
                        continue;
                    }
                }
                d.append(bruto.at(k));
            }
            bruto = d;
        }
        m_dados = m_utf8 ? QString::fromUtf8(bruto) : QString::fromLatin1(bruto);
        m_temDados = true;
    }

    // The origin and the block's numbers are left as they are; the numbers have no effect while
    // m_bloco is false, and a field without its own ^FO or ^FT starts at the last origin.
    void limpaCampo() {
        m_temDados = false;
        m_dados.clear();
        m_hex = false;
        m_reverso = false;
        m_bloco = false;
        m_codigo.clear();
        m_codigoParams.clear();
        m_temFonte = false;
        m_tipografia = false;
    }

    // A missing or unknown letter falls back to the orientation set by ^FW.
    QChar orientacaoCampo(const QStringList& p, int i) const {
        const QChar o = letra(p, i, m_orientacaoPadrao);
        return orientacaoValida(o) ? o : m_orientacaoPadrao;
    }

    // Places an item of the size given at the field origin: ^FO puts the top left corner of the
    // turned item there, ^FT the anchor point (the baseline's start, a bar code's bottom left).
    void coloca(Item item, QChar orientacao, QPointF ancora, ElementoZpl elemento) {
        // Past the limit items are dropped but the label is still drawn. The flag keeps this to
        // one warning per label.
        if (m_itens.size() >= kMaxCampos) {
            if (!m_avisoCampos) {
                m_avisoCampos = true;
                m_avisos << QStringLiteral("Campos demais na etiqueta: só os %1 primeiros foram desenhados")
                                .arg(kMaxCampos);
            }
            return;
        }
        QTransform giro;
        giro.rotate(angulo(orientacao));
        QPointF desloca;
        if (m_tipografia) {
            // The anchor is turned first and the shift then brings it to the field origin, so it
            // stays on that point in all four orientations.
            desloca = QPointF(m_x, m_y) - giro.map(ancora);
        } else {
            // Turning moves the item away from its corner. A 100 by 20 item under R covers x from
            // -20 to 0 and y from 0 to 100; with ^FO50,50 the shift is 70,50, and it ends up at x
            // 50 to 70 and y 50 to 150.
            const QRectF r = giro.mapRect(QRectF(QPointF(0, 0), item.tamanho));
            desloca = QPointF(m_x, m_y) - r.topLeft();
        }
        // Qt applies the left factor first: turn, then move. Swapped, the move itself would be
        // turned.
        item.posicao = giro * QTransform::fromTranslate(desloca.x(), desloca.y());
        item.reverso = m_reverso || m_reversoEtiqueta;
        // Rounded outwards to whole dots, so the reported area covers fractional text widths.
        elemento.area = item.posicao.mapRect(QRectF(QPointF(0, 0), item.tamanho)).toAlignedRect();
        m_elementos << elemento;
        m_itens << std::move(item);
    }

    // Works out the final character height and horizontal stretch, from the field's own ^A if
    // there was one and from ^CF if not. The height also goes back to the caller, which needs it
    // for line spacing.
    Letra letraDoCampo(double& altura) const {
        const Fonte f = m_temFonte ? m_fonte : m_fontePadrao;
        int h = f.altura, w = f.largura;
        int baseH = 0, baseW = 0;
        double esticar; // horizontal scale of the bundled font
        if (fonteBitmap(f.nome, baseH, baseW)) {
            // Bitmap fonts grow in whole steps of 1 to 10. Font D (18 by 10) asked for at height
            // 40 gets step 2, so 36 dots; with no width given the same step applies and the width
            // is 20.
            const int mh = h > 0 ? std::clamp(int(std::lround(double(h) / baseH)), 1, 10) : 1;
            const int mw = w > 0 ? std::clamp(int(std::lround(double(w) / baseW)), 1, 10) : mh;
            h = baseH * mh;
            w = baseW * mw;
            // The 0.55 relates the cell's proportions to the bundled font: 20 by 36 gives a
            // stretch of about 1.01, close to its natural width.
            esticar = double(w) / h / 0.55;
        } else {
            // With neither size given the height is 9 dots at 203 dpi, scaled for other
            // resolutions (13 at 300). One given size serves for both.
            if (h <= 0)
                h = w > 0 ? w : 9 * m_dpi / 203;
            if (w <= 0)
                w = h;
            // Equal width and height mean no stretch; ^A0N,30,15 draws at half width.
            esticar = double(w) / h;
        }
        altura = std::clamp(h, 1, kMaxFonte);
        return Letra(altura, std::clamp(esticar, 0.05, 20.0));
    }

    QChar orientacaoTexto() const { return m_temFonte ? m_fonte.orientacao : m_orientacaoPadrao; }

    // Ends a field. Data with a pending bar code command become a symbol and other data become
    // text. The state is cleared on all paths, even when the symbol was refused, so nothing leaks
    // into the next field.
    void emiteCampo() {
        if (!m_aberto || !m_temDados) {
            limpaCampo();
            return;
        }
        if (!m_codigo.isEmpty())
            codigoBarras();
        else
            texto();
        limpaCampo();
    }

    // Breaks the data into lines, measures them and makes one item. The block settings count only
    // after ^FB; without it the data are a single line.
    void texto() {
        double altura = 0;
        const Letra letra = letraDoCampo(altura);
        QString dados = m_dados;
        // What could never be on the label is not laid out.
        const double larguraChar = letra.larguraMedia();
        // Twice the longest side, in average characters, plus two: at height 20 unstretched that
        // is 1602. This bounds the measuring work in the wrapping below.
        const int cabe = int(2.0 * kMaxLado / larguraChar) + 2;
        if (dados.size() > cabe)
            dados.truncate(cabe);
        QStringList linhas;
        double largura = 0;
        const double passo = altura + (m_bloco ? m_blocoEspaco : 0);
        if (m_bloco) {
            // With no block width the limit is the whole text plus one dot, so lines then break
            // just at the explicit "\&" marks.
            const double limite = m_blocoLargura > 0 ? m_blocoLargura : letra.largura(dados) + 1;
            for (const QString& paragrafo : dados.split(QStringLiteral("\\&"))) {
                QString atual;
                for (const QString& palavra : paragrafo.split(QLatin1Char(' '))) {
                    const QString tentativa = atual.isEmpty() ? palavra : atual + QLatin1Char(' ') + palavra;
                    // A line ends when the next word would pass the limit. The first word of a
                    // line is taken whatever its width, so a word longer than the block is not
                    // split and sticks out.
                    if (!atual.isEmpty() && letra.largura(tentativa) > limite) {
                        linhas << atual;
                        atual = palavra;
                    } else {
                        atual = tentativa;
                    }
                    if (linhas.size() >= m_blocoLinhas)
                        break;
                }
                // Once the allowed lines are used up the words still waiting are dropped, not
                // squeezed onto the last line.
                if (linhas.size() < m_blocoLinhas)
                    linhas << atual;
                if (linhas.size() >= m_blocoLinhas)
                    break;
            }
            largura = limite;
        } else {
            linhas << dados;
            largura = letra.largura(dados);
        }
        // Counts the lines the block reserves, not those filled: a three-line block holding one
        // line of height 20 is still 60 dots high. The ^FT anchor and the place of a turned block
        // depend on this.
        const int nLinhas = std::max<int>(1, m_bloco ? m_blocoLinhas : 1);
        const double alturaTotal = passo * (nLinhas - 1) + altura;
        const double subida = letra.subida();
        Item item;
        item.tamanho = QSizeF(std::max(1.0, largura), std::max(1.0, alturaTotal));
        const QChar justifica = m_blocoJustifica;
        const bool bloco = m_bloco;
        const int recuo = m_blocoRecuo;
        // Copies everything by value, as the field is cleared right after this item is placed.
        item.desenha = [letra, linhas, passo, subida, largura, justifica, bloco, recuo](QPainter& p,
                                                                                        const QColor& tinta) {
            p.setPen(tinta);
            p.setBrush(tinta);
            for (int l = 0; l < linhas.size(); ++l) {
                double x = 0;
                // C and R shift a line inside the block; other letters, J included, align left,
                // where the indent applies from the second line on.
                if (bloco) {
                    const double w = letra.largura(linhas.at(l));
                    if (justifica == QLatin1Char('C'))
                        x = (largura - w) / 2;
                    else if (justifica == QLatin1Char('R'))
                        x = largura - w;
                    else if (l > 0)
                        x = recuo;
                }
                // The y given is the baseline, so the ascent is added to the top of the line.
                letra.desenha(p, QPointF(x, subida + l * passo), linhas.at(l));
            }
        };
        // The recorded content is the text as laid out, with its line breaks and without the words
        // that were dropped.
        ElementoZpl e;
        e.tipo = ElementoZpl::Texto;
        e.conteudo = linhas.join(QLatin1Char('\n'));
        // ^FT on a block anchors its last line's baseline.
        coloca(std::move(item), orientacaoTexto(), QPointF(0, subida + (nLinhas - 1) * passo), e);
    }

    // Code 128 data as ZPL writes it: invocation codes (">;" start C, ">8" FNC1…) become what
    // zint needs; data starting with FNC1 is GS1-128.
    bool dadosCode128(QChar modo, QString& dados, Simbolo& s, QString& exibido) {
        // On success the data hold what zint is to encode, exibido the caption and s the
        // symbology. False means there is nothing to draw.
        s.simbologia = BARCODE_CODE128;
        if (modo == QLatin1Char('D') || modo == QLatin1Char('U')) {
            gs1::Leitura l;
            if (modo == QLatin1Char('U')) {
                // Mode U uses the digits alone: the first 17, padded with zeros on the left, plus
                // a check digit worked out here. An 18th digit in the data is therefore replaced
                // and not compared.
                QString digitos;
                for (QChar c : dados)
                    if (c.isDigit())
                        digitos += c;
                digitos = digitos.left(17).rightJustified(17, QLatin1Char('0'));
                l.elementos << gs1::Elemento{QStringLiteral("00"),
                                             digitos + QString::number(gs1::digitoVerificador(digitos))};
            } else if (dados.startsWith(QLatin1Char('('))) {
                l = gs1::leParenteses(dados);
            } else {
                QString d = dados;
                // 0x1D is the group separator, which ends an element of variable length in GS1
                // data.
                d.replace(QStringLiteral(">8"), QString(QChar(0x1D)));
                l = gs1::leBruto(d, QChar(0x1D));
            }
            return gs1Para(l, s, dados, exibido);
        }
        // Subset switches and starts are zint's to choose; FNC1 first means GS1.
        QString limpo;
        bool fnc1Inicial = false;
        int k = 0;
        while (k < dados.size()) {
            if (dados.at(k) == QLatin1Char('>') && k + 1 < dados.size()) {
                // Handles one ">" pair. In ">;>80112…" the start code is dropped, ">8" comes
                // before any data and marks GS1, and 0112… is kept. A ">" as the very last
                // character has no partner and stays as text.
                const QChar c = dados.at(k + 1);
                k += 2;
                if (c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char('9') ||
                    c == QLatin1Char('5') || c == QLatin1Char('6') || c == QLatin1Char('7'))
                    continue;
                if (c == QLatin1Char('8')) {
                    if (limpo.isEmpty())
                        fnc1Inicial = true;
                    else
                        limpo += QChar(0x1D);
                    continue;
                }
                // Both ">>" and ">0" write a literal ">".
                if (c == QLatin1Char('>') || c == QLatin1Char('0')) {
                    limpo += QLatin1Char('>');
                    continue;
                }
                continue; // other function characters have no data of their own
            }
            limpo += dados.at(k++);
        }
        if (fnc1Inicial) {
            // Takes the marker off the front; separators further on stay in the data to end their
            // elements.
            return gs1Para(gs1::leBruto(limpo, QChar(0x1D)), s, dados, exibido);
        }
        if (limpo.contains(QChar(0x1D)))
            m_avisos << QStringLiteral(
                "Code 128 com FNC1 no meio dos dados sem GS1 no início: FNC1 ignorado");
        limpo.remove(QChar(0x1D));
        dados = limpo;
        exibido = limpo;
        return true;
    }

    // Common end of the GS1 paths. Problems become warnings and do not stop the drawing; just a
    // text without a single element does.
    bool gs1Para(const gs1::Leitura& l, Simbolo& s, QString& dados, QString& exibido) {
        for (const QString& problema : l.problemas)
            m_avisos << problema;
        if (l.elementos.isEmpty())
            return false;
        m_avisos << gs1::verifica(l.elementos);
        s.simbologia = BARCODE_GS1_128;
        // GS1NOCHECK_MODE turns off zint's own check of the contents, so that doubtful data are
        // drawn with the warnings gathered here.
        s.modoEntrada = GS1_MODE | GS1NOCHECK_MODE;
        // zint wants identifiers in square brackets, while the caption shows them in parentheses:
        // [01] to the encoder, (01) to the reader.
        dados = gs1::paraColchetes(l.elementos);
        exibido = dados;
        exibido.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
        return true;
    }

    // The branches read each command's parameters into one set of variables, and the common part
    // then encodes, measures and places the symbol. linha asks for a caption and acima puts it
    // above the bars.
    void codigoBarras() {
        const QStringList& p = m_codigoParams;
        const QString cmd = m_codigo;
        const QChar orientacao = orientacaoCampo(p, 0);
        QString dados = m_dados;
        QString exibido;
        Simbolo s;
        QString nomeSimbolo;
        int alturaBarras = m_alturaBarras;
        bool linha = true, acima = false, bidimensional = false;
        int modulo = m_modulo;
        if (cmd == QLatin1String("BC")) {
            // For example ^BCN,100,Y,N,N,D gives bars 100 dots high, a caption below them and mode
            // D. An omitted height is the one from ^BY.
            alturaBarras = inteiro(p, 1, m_alturaBarras, 1, 32000);
            linha = sim(p, 2, true);
            acima = sim(p, 3, false);
            if (!dadosCode128(letra(p, 5, QLatin1Char('N')), dados, s, exibido))
                return;
            nomeSimbolo =
                s.simbologia == BARCODE_GS1_128 ? QStringLiteral("GS1-128") : QStringLiteral("CODE128");
        } else if (cmd == QLatin1String("BE") || cmd == QLatin1String("B8") || cmd == QLatin1String("BU")) {
            alturaBarras = inteiro(p, 1, m_alturaBarras, 1, 32000);
            linha = sim(p, 2, true);
            acima = sim(p, 3, false);
            // Data digits without the check digit: 12 for EAN-13, 7 for EAN-8 and 11 for UPC-A.
            const int tamanho = cmd == QLatin1String("BE") ? 12 : cmd == QLatin1String("B8") ? 7 : 11;
            QString digitos = dados.trimmed();
            for (QChar c : digitos)
                if (!c.isDigit()) {
                    m_avisos << QStringLiteral("Código %1 com caracteres que não são dígitos: \"%2\"")
                                    .arg(cmd, digitos);
                    return;
                }
            // One digit too many is taken as a check digit and compared; it is then cut off with
            // anything beyond it and computed anew. By the standard weights 7891234567890 should
            // end in 5, so it warns and the bars carry 5.
            if (digitos.size() > tamanho) {
                const int dado = digitos.at(tamanho).digitValue();
                const int certo = gs1::digitoVerificador(digitos.left(tamanho));
                if (digitos.size() == tamanho + 1 && dado != certo)
                    m_avisos << QStringLiteral("%1 %2: dígito verificador inválido (o correto é %3)")
                                    .arg(cmd == QLatin1String("BE") ? QStringLiteral("EAN-13") : cmd, digitos)
                                    .arg(certo);
                digitos = digitos.left(tamanho);
            }
            // Short data are filled with zeros on the left, so an empty field becomes all zeros
            // and is still drawn.
            digitos = digitos.rightJustified(tamanho, QLatin1Char('0'));
            dados = digitos;
            exibido = digitos + QString::number(gs1::digitoVerificador(digitos));
            // EAN-13 and EAN-8 share one zint symbology, which tells them apart by the number of
            // digits; the padding above therefore decides the kind. zint adds the check digit.
            s.simbologia = cmd == QLatin1String("BU") ? BARCODE_UPCA : BARCODE_EANX;
            nomeSimbolo = cmd == QLatin1String("BE")   ? QStringLiteral("EAN13")
                          : cmd == QLatin1String("B8") ? QStringLiteral("EAN8")
                                                       : QStringLiteral("UPCA");
        } else if (cmd == QLatin1String("B2")) {
            alturaBarras = inteiro(p, 1, m_alturaBarras, 1, 32000);
            linha = sim(p, 2, true);
            acima = sim(p, 3, false);
            s.simbologia = BARCODE_C25INTER;
            s.opcao2 = sim(p, 4, false) ? 1 : 0;
            exibido = dados;
            nomeSimbolo = QStringLiteral("I2OF5");
        } else if (cmd == QLatin1String("B3")) {
            // The parameters sit one place later than in the other linear codes, because the check
            // digit flag comes second.
            alturaBarras = inteiro(p, 2, m_alturaBarras, 1, 32000);
            linha = sim(p, 3, true);
            acima = sim(p, 4, false);
            s.simbologia = BARCODE_CODE39;
            s.opcao2 = sim(p, 1, false) ? 1 : 0;
            exibido = dados;
            nomeSimbolo = QStringLiteral("CODE39");
        } else if (cmd == QLatin1String("B7")) {
            bidimensional = true;
            modulo = m_modulo;
            // Here the height is that of one row and not of the whole symbol; when omitted it is
            // three modules, so 6 dots under ^BY2.
            alturaBarras = inteiro(p, 1, std::max(1, m_modulo * 3), 1, 255);
            s.simbologia = BARCODE_PDF417;
            linha = false;
            exibido = dados;
            nomeSimbolo = QStringLiteral("PDF417");
        } else if (cmd == QLatin1String("BX")) {
            bidimensional = true;
            // The height parameter is the module size, used for both directions so that modules
            // stay square.
            modulo = inteiro(p, 1, std::max(1, m_modulo), 1, 100);
            alturaBarras = modulo;
            s.simbologia = BARCODE_DATAMATRIX;
            s.opcao3 = DM_SQUARE; // the printer makes square symbols unless told otherwise
            linha = false;
            exibido = dados;
            nomeSimbolo = QStringLiteral("DATAMATRIX");
        } else { // BQ
            bidimensional = true;
            // The default module grows with the resolution, so that a symbol without a size stays
            // readable at 300 and 600 dpi.
            const int padrao = m_dpi >= 600 ? 6 : m_dpi >= 300 ? 3 : 2;
            modulo = inteiro(p, 2, padrao, 1, 10);
            alturaBarras = modulo;
            s.simbologia = BARCODE_QRCODE; // the field's bytes as they are (UTF-8 under ^CI28)
            linha = false;
            // "QA," : error correction, automatic input; "QM,N123" or "QM,B0005abcde" manual.
            if (dados.size() >= 3 && dados.at(2) == QLatin1Char(',')) {
                const QChar nivel = dados.at(0).toUpper();
                // "HA,ABC" encodes "ABC" at zint's level 4. A letter other than L, M or H gives
                // level 3.
                s.opcao1 = nivel == QLatin1Char('L')   ? 1
                           : nivel == QLatin1Char('M') ? 2
                           : nivel == QLatin1Char('H') ? 4
                                                       : 3;
                const bool manual = dados.at(1).toUpper() == QLatin1Char('M');
                dados = dados.mid(3);
                if (manual && !dados.isEmpty()) {
                    const QChar tipo = dados.at(0).toUpper();
                    // Manual input names its mode first. Byte mode also has a four-digit count, so
                    // five characters go and "B0005abcde" leaves "abcde"; other modes lose one,
                    // and "N123" leaves "123".
                    dados = dados.mid(tipo == QLatin1Char('B') ? 5 : 1);
                }
            }
            exibido = dados;
            nomeSimbolo = QStringLiteral("QRCODE");
        }
        // The low three bits hold the input mode; the mask removes flags such as GS1NOCHECK_MODE,
        // which would spoil the comparisons.
        const int modo = s.modoEntrada & 7;
        const QByteArray bytes = modo == GS1_MODE       ? dados.toLatin1()
                                 : modo == UNICODE_MODE ? dados.toUtf8()
                                 : m_utf8               ? dados.toUtf8()
                                                        : dados.toLatin1();
        Modulos m;
        QString erro;
        // Empty data never reach zint, which leaves erro empty, and the warning then says there
        // are no data.
        if (bytes.isEmpty() || !codifica(s, bytes, m, erro) || m.linhas == 0 || m.largura == 0) {
            m_avisos << QStringLiteral("Código de barras %1 não desenhado (\"%2\"): %3")
                            .arg(nomeSimbolo, m_dados, erro.isEmpty() ? QStringLiteral("sem dados") : erro);
            return;
        }
        // zint's text is what the bars really carry, including check digits it added. GS1 keeps
        // the caption made in gs1Para.
        if (!m.texto.isEmpty() && !bidimensional && s.simbologia != BARCODE_GS1_128)
            exibido = m.texto;

        double alturaTexto = 0;
        Letra letra;
        if (linha) {
            // The caption grows with the bars at nine modules high, kept between 10 and 120 dots;
            // a module of 2 gives 18.
            alturaTexto = std::clamp(modulo * 9, 10, 120);
            letra = Letra(alturaTexto, 1.0);
        }
        const double larguraSimbolo = double(m.largura) * modulo;
        const double alturaModulo = bidimensional ? std::max(1, alturaBarras) : 0;
        // A linear symbol has one set of bars at full height, while a matrix is as high as its
        // rows together.
        const double alturaSimbolo = bidimensional ? m.linhas * alturaModulo : alturaBarras;
        // Two dots separate the bars from the caption; a symbol without a caption reserves no
        // space.
        const double folga = linha ? alturaTexto + 2 : 0;
        Item item;
        item.tamanho = QSizeF(larguraSimbolo, alturaSimbolo + folga);
        const double topo = acima ? folga : 0;
        const QVector<QBitArray> bits = m.bits;
        const QString legenda = exibido;
        const bool comLinha = linha;
        item.desenha = [bits, modulo, bidimensional, alturaModulo, alturaSimbolo, topo, comLinha, acima,
                        letra, legenda, larguraSimbolo](QPainter& p, const QColor& tinta) {
            p.setPen(Qt::NoPen);
            p.setBrush(tinta);
            for (int l = 0; l < bits.size(); ++l) {
                const double y = bidimensional ? topo + l * alturaModulo : topo;
                const double h = bidimensional ? alturaModulo : alturaSimbolo;
                const QBitArray& linhaBits = bits.at(l);
                int c = 0;
                while (c < linhaBits.size()) {
                    if (!linhaBits.testBit(c)) {
                        ++c;
                        continue;
                    }
                    // Neighbouring dark modules become one rectangle, so a bar has no seams: three
                    // modules of 2 dots are drawn 6 wide.
                    int fim = c;
                    while (fim < linhaBits.size() && linhaBits.testBit(fim))
                        ++fim;
                    p.drawRect(QRectF(c * modulo, y, (fim - c) * modulo, h));
                    c = fim;
                }
                // In a linear symbol the first row already covers the full height.
                if (!bidimensional)
                    break;
            }
            if (comLinha) {
                p.setPen(tinta);
                // Centred under or over the bars; a caption wider than the symbol starts at its
                // left edge instead.
                const double x = (larguraSimbolo - letra.largura(legenda)) / 2;
                const double y = acima ? letra.subida() : alturaSimbolo + 2 + letra.subida();
                letra.desenha(p, QPointF(std::max(0.0, x), y), legenda);
            }
        };
        ElementoZpl e;
        e.tipo = ElementoZpl::CodigoBarras;
        e.simbologia = nomeSimbolo;
        e.conteudo = exibido;
        // The ^FT anchor is the foot of the bars, so a caption below hangs under the given point.
        coloca(std::move(item), orientacao, QPointF(0, topo + alturaSimbolo), e);
    }

    // Builds the outline from the parameters and places it straight away. Outside ^XA…^XZ it does
    // nothing, as there is no label to hold the item.
    void grafico(const QString& cmd, const QStringList& p) {
        if (!m_aberto)
            return;
        int w = 0, h = 0, t = 1;
        QChar cor = QLatin1Char('B');
        QPainterPath caminho;
        if (cmd == QLatin1String("GB")) {
            t = inteiro(p, 2, 1, 1, 32000);
            w = std::max(t, inteiro(p, 0, t, 1, 32000));
            h = std::max(t, inteiro(p, 1, t, 1, 32000));
            w = std::min(w, kMaxLado);
            h = std::min(h, kMaxLado);
            t = std::min(t, kMaxLado);
            cor = letra(p, 3, QLatin1Char('B'));
            const int arredonda = inteiro(p, 4, 0, 0, 8);
            // The degree of 0 to 8 counts sixteenths of the shorter side, so 8 gives a half circle
            // at the ends: 20 dots for a box 100 by 40.
            const double raio = arredonda * std::min(w, h) / 16.0;
            QPainterPath fora, dentro;
            fora.addRoundedRect(QRectF(0, 0, w, h), raio, raio);
            caminho = fora;
            // Hollow only if something is left inside the border; a 100 by 100 box with thickness
            // 50 is solid.
            if (w > 2 * t && h > 2 * t) {
                dentro.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), std::max(0.0, raio - t),
                                      std::max(0.0, raio - t));
                caminho = fora.subtracted(dentro);
            }
        } else if (cmd == QLatin1String("GC") || cmd == QLatin1String("GE")) {
            const bool circulo = cmd == QLatin1String("GC");
            w = inteiro(p, 0, 3, 3, 4095);
            h = circulo ? w : inteiro(p, 1, 3, 3, 4095);
            // A circle has a diameter and no height, so its thickness and colour come one place
            // earlier than an ellipse's.
            t = inteiro(p, circulo ? 1 : 2, 1, 1, 4095);
            cor = letra(p, circulo ? 2 : 3, QLatin1Char('B'));
            QPainterPath fora, dentro;
            fora.addEllipse(QRectF(0, 0, w, h));
            caminho = fora;
            if (w > 2 * t && h > 2 * t) {
                dentro.addEllipse(QRectF(t, t, w - 2 * t, h - 2 * t));
                caminho = fora.subtracted(dentro);
            }
        } else { // GD
            t = inteiro(p, 2, 1, 1, 32000);
            w = std::min(std::max(t, inteiro(p, 0, t, 3, 32000)), kMaxLado);
            h = std::min(std::max(t, inteiro(p, 1, t, 3, 32000)), kMaxLado);
            t = std::min(t, kMaxLado);
            cor = letra(p, 3, QLatin1Char('B'));
            // R, the default, rises from bottom left to top right and L falls. The thickness is
            // measured along the horizontal edge: at width 100 and thickness 10 the foot of R
            // spans 0 to 10 and its top 90 to 100.
            const bool direita = letra(p, 4, QLatin1Char('R')) != QLatin1Char('L');
            QPolygonF poligono;
            if (direita)
                poligono << QPointF(0, h) << QPointF(t, h) << QPointF(w, 0) << QPointF(w - t, 0);
            else
                poligono << QPointF(0, 0) << QPointF(t, 0) << QPointF(w, h) << QPointF(w - t, h);
            caminho.addPolygon(poligono);
            caminho.closeSubpath();
        }
        Item item;
        item.tamanho = QSizeF(w, h);
        const bool branco = cor == QLatin1Char('W');
        item.desenha = [caminho, branco](QPainter& p, const QColor& tinta) {
            p.setPen(Qt::NoPen);
            // White erases what earlier items drew, so the order of items matters. In a reversed
            // item the ink is already white and is used for either colour.
            p.setBrush(branco && tinta == Qt::black ? QColor(Qt::white) : tinta);
            p.drawPath(caminho);
        };
        ElementoZpl e;
        e.tipo = ElementoZpl::Grafico;
        e.conteudo = QLatin1Char('^') + cmd;
        const bool tipografia = m_tipografia;
        m_tipografia = false; // graphics are placed by their top left corner with ^FO and ^FT alike
        coloca(std::move(item), QLatin1Char('N'), QPointF(0, h), e);
        m_tipografia = tipografia;
        // ^FR has been taken over by this item, and must not reach a next one that starts without
        // an ^FS between.
        m_reverso = false;
    }

    // Fixes the label's size, paints the items in the order they were placed, stores the result
    // and empties the lists for the next label.
    void fechaRotulo() {
        m_aberto = false;
        // Four inches when there was no ^PW: 812 dots at 203 dpi.
        int largura = m_largura > 0 ? m_largura : 4 * m_dpi;
        int comprimento = m_comprimento;
        if (comprimento <= 0) {
            int fundo = 0;
            for (const ElementoZpl& e : m_elementos)
                fundo = std::max(fundo, e.area.bottom() + 1);
            // An eighth of an inch below the lowest element, and at least one inch in all. At 203
            // dpi content down to row 399 gives 400 + 25 = 425 dots.
            comprimento = std::max(m_dpi, fundo + m_dpi / 8);
        }
        largura = std::clamp(largura, 1, kMaxLado);
        comprimento = std::clamp(comprimento, 1, kMaxLado);
        if (qint64(largura) * comprimento > kMaxPontos) {
            // The width is kept and the length gives way, so fields near the top survive whole.
            comprimento = int(kMaxPontos / largura);
            m_avisos << QStringLiteral(
                            "Etiqueta grande demais: desenhados só os primeiros %1 pontos do comprimento")
                            .arg(comprimento);
        }
        EtiquetaZpl etiqueta;
        etiqueta.dpi = m_dpi;
        QImage imagem(largura, comprimento, QImage::Format_RGB32);
        imagem.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is turned and converted below.
            QPainter p(&imagem);
            // Edges must fall on whole dots, as grey ones would be rounded unevenly in the
            // conversion to black and white.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            const QRectF limite(0, 0, largura, comprimento);
            for (const Item& item : m_itens) {
                // Items wholly outside the picture are not painted, but they stay in the list of
                // elements.
                if (!item.posicao.mapRect(QRectF(QPointF(0, 0), item.tamanho)).intersects(limite))
                    continue;
                p.save();
                p.setTransform(item.posicao);
                if (item.reverso) {
                    // XOR with white swaps black and white underneath, so reversed text shows
                    // white on a black box and black on bare paper.
                    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                    item.desenha(p, QColor(Qt::white));
                } else {
                    item.desenha(p, QColor(Qt::black));
                }
                p.restore();
            }
        }
        if (m_invertida)
            imagem = imagem.transformed(QTransform().rotate(180));
        // A thermal printer burns a dot or not: the picture is black and white.
        etiqueta.imagem = imagem.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly)
                              .convertToFormat(QImage::Format_Grayscale8);
        etiqueta.avisos = m_avisos;
        etiqueta.elementos = m_elementos;
        m_rotulos << etiqueta;
        // Cleared only after the label has its copies. The warning flags go too, so the next label
        // can report the same problems again.
        m_itens.clear();
        m_elementos.clear();
        m_avisos.clear();
        m_desconhecidos.clear();
        m_avisoCampos = false;
    }

    const int m_dpi;
    // A changed prefix stays in force for the labels that follow in the same text.
    char m_circunflexo = '^', m_til = '~';
    QVector<EtiquetaZpl> m_rotulos;
    QVector<Item> m_itens;
    QVector<ElementoZpl> m_elementos;
    QStringList m_avisos;
    QSet<QString> m_desconhecidos;
    bool m_avisoCampos = false;
    bool m_aberto = false;
    // Settings that hold until changed.
    int m_homeX = 0, m_homeY = 0, m_largura = -1, m_comprimento = -1;
    bool m_utf8 = false, m_reversoEtiqueta = false, m_invertida = false;
    Fonte m_fontePadrao;
    QChar m_orientacaoPadrao = QLatin1Char('N');
    // The ^BY values in force until a label sets its own.
    int m_modulo = 2, m_alturaBarras = 10;
    // The field being built.
    int m_x = 0, m_y = 0;
    // True after ^FT and false after ^FO; it decides in coloca whether the anchor or the corner
    // sits on the origin.
    bool m_tipografia = false;
    Fonte m_fonte;
    bool m_temFonte = false;
    bool m_hex = false;
    QChar m_indicadorHex = QLatin1Char('_');
    bool m_reverso = false;
    bool m_bloco = false;
    int m_blocoLargura = 0, m_blocoLinhas = 1, m_blocoEspaco = 0, m_blocoRecuo = 0;
    QChar m_blocoJustifica = QLatin1Char('L');
    QString m_codigo;
    QStringList m_codigoParams;
    // Kept apart from m_dados because an empty ^FD is still a field, while no ^FD at all draws
    // nothing.
    bool m_temDados = false;
    QString m_dados;
};

} // namespace

// Draws the labels of one text. A resolution other than 300 or 600 becomes 203. Each call starts
// with fresh settings, so nothing carries over from an earlier text.
QVector<EtiquetaZpl> desenhaZpl(const QByteArray& zpl, int dpi) {
    if (dpi != 300 && dpi != 600)
        dpi = 203;
    Desenhista d(dpi);
    return d.executa(zpl);
}

// Maps a stored resolution code to dots per inch: "2" is 300 and "3" is 600, with blanks around
// them ignored. Other text, an empty one included, gives 203.
int dpiDaResolucao(const QString& resolucao) {
    const QString r = resolucao.trimmed();
    return r == QLatin1String("2") ? 300 : r == QLatin1String("3") ? 600 : 203;
}

} // namespace qelta::labels
