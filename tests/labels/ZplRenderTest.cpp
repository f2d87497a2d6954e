// Label pictures drawn from ZPL: bar codes decoded back by independent readers (zbarimg,
// dmtxread), the demo layouts against the reference pictures kept with the tests, GS1 checks and
// inputs a printer would choke on.

#include "TestDb.h"

#include "labels/Gs1.h"
#include "labels/LayoutParameters.h"
#include "labels/LayoutPreview.h"
#include "labels/LayoutStore.h"
#include "labels/PrinterPort.h"
#include "labels/TemplateLayout.h"
#include "labels/ZplRender.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace qelta;
using namespace qelta::labels;
using namespace qelta::test;

namespace {

// What an independent reader finds in the picture: zbarimg's "KIND:data" lines, and the
// DataMatrix symbols dmtxread finds as "DATAMATRIX:data".
QStringList decodifica(const QImage& imagem, bool dataMatrix = false) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta.png"));
    if (!imagem.save(arquivo, "PNG"))
        return {QStringLiteral("<não gravou>")};
    QStringList achados;
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), arquivo});
    zbar.waitForFinished(30000);
    for (const QString& l :
         QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        achados << l;
    if (dataMatrix) { // dmtxread searches the whole picture until its time runs out when there is none
        QProcess dmtx;
        dmtx.start(QStringLiteral("dmtxread"),
                   {QStringLiteral("-N1"), QStringLiteral("-m"), QStringLiteral("10000"), arquivo});
        dmtx.waitForFinished(30000);
        for (const QString& l :
             QString::fromUtf8(dmtx.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            achados << QStringLiteral("DATAMATRIX:") + l;
    }
    achados.sort();
    return achados;
}

QString textos(const EtiquetaZpl& e) {
    QStringList t;
    for (const ElementoZpl& el : e.elementos)
        if (el.tipo == ElementoZpl::Texto)
            t << el.conteudo;
    return t.join(QLatin1Char('|'));
}

void guardaImagem(const QImage& imagem, const QString& nome) {
    QDir().mkpath(QStringLiteral(QELTA_SCREENSHOT_DIR));
    imagem.save(QStringLiteral(QELTA_SCREENSHOT_DIR "/") + nome, "PNG");
}

// Share of the dots that differ between two pictures of the same size (1 when the sizes differ).
double diferenca(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 1;
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8),
                 y = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 diferentes = 0;
    for (int l = 0; l < x.height(); ++l) {
        const uchar* px = x.constScanLine(l);
        const uchar* py = y.constScanLine(l);
        for (int c = 0; c < x.width(); ++c)
            diferentes += (px[c] < 128) != (py[c] < 128);
    }
    return double(diferentes) / (qint64(x.width()) * x.height());
}

} // namespace

TEST(ZplRender, BarCodesDecodeBackToTheirData) {
    struct Caso {
        const char* zpl;
        const char* lido; // what the readers find
    };
    const Caso casos[] = {
        {"^XA^FO40,40^BY2^BCN,80,Y,N,N^FD000000101^FS^XZ", "CODE-128:000000101"},
        {"^XA^FO40,40^BY2^BCN,80,Y,N,N^FD>;12345678^FS^XZ", "CODE-128:12345678"},
        {"^XA^FO40,40^BY2^BCN,80,N,N,N^FD>:Caixa-7^FS^XZ", "CODE-128:Caixa-7"},
        // GS1-128: the data starts with FNC1; readers give the AIs back to back.
        {"^XA^FO40,40^BY2^BCN,80,Y,N,N,D^FD(01)07891234567895(3102)002015(10)L7^FS^XZ",
         "CODE-128:01078912345678953102002015"
         "10L7"},
        {"^XA^FO40,40^BY2^BCN,80,Y,N,N^FD>;>80107891234567895>810L7^FS^XZ", "CODE-128:0107891234567895"
                                                                            "10L7"},
        {"^XA^FO40,40^BY3^BEN,100,Y,N^FD789123456789^FS^XZ", "EAN-13:7891234567895"},
        {"^XA^FO40,40^BY3^B2N,100,Y,N,N^FD12345670^FS^XZ", "I2/5:12345670"},
        {"^XA^FO40,40^BY2^B3N,N,100,Y,N^FDCX123^FS^XZ", "CODE-39:CX123"},
        {"^XA^FO40,40^BQN,2,5^FDMA,Caixa 000000101 20,150 kg^FS^XZ", "QR-Code:Caixa 000000101 20,150 kg"},
        {"^XA^FO40,40^BXN,8,200^FD000000101;20,150^FS^XZ", "DATAMATRIX:000000101;20,150"},
        // Turned fields are found as well.
        {"^XA^FO200,40^BY2^BCR,80,Y,N,N^FD000000102^FS^XZ", "CODE-128:000000102"},
        {"^XA^FO40,400^BY3^BEB,100,Y,N^FD789123456789^FS^XZ", "EAN-13:7891234567895"},
    };
    for (const Caso& c : casos) {
        for (int dpi : {203, 300}) {
            const QVector<EtiquetaZpl> e = desenhaZpl(QByteArray(c.zpl), dpi);
            ASSERT_EQ(e.size(), 1) << c.zpl;
            EXPECT_TRUE(e[0].avisos.isEmpty()) << c.zpl << ": " << e[0].avisos.join("; ").toStdString();
            const bool dm = QByteArray(c.lido).startsWith("DATAMATRIX");
            EXPECT_EQ(decodifica(e[0].imagem, dm).join(" | ").toStdString(), c.lido) << c.zpl << " @" << dpi;
        }
    }
}

TEST(ZplRender, TextFieldsBlocksReverseAndGraphics) {
    const QByteArray zpl = "^XA^PW600^LL400^LH10,10"
                           "^FO0,0^GB580,380,3^FS"
                           "^FO20,20^GB200,50,50^FS^FO30,30^A0N,30,30^FR^FDInvertido^FS"
                           "^FO20,100^FB240,3,0,C^A0N,28,28^FDUma frase longa que quebra em linhas^FS"
                           "^CFD,36,20^FO300,100^FDFonte padrão^FS"
                           "^FX comentário^FS"
                           "^FO20,300^FH^FDA_7EB^FS^XZ";
    const QVector<EtiquetaZpl> e = desenhaZpl(zpl, 203);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].imagem.size(), QSize(600, 400));
    EXPECT_TRUE(e[0].avisos.isEmpty()) << e[0].avisos.join("; ").toStdString();
    EXPECT_EQ(textos(e[0]).toStdString(),
              "Invertido|Uma frase longa\nque quebra em\nlinhas|Fonte padr\u00c3\u00a3o|A~B");
    // The reversed text is white inside the black box; the box's corner stays black; the frame
    // is drawn where ^LH put it.
    const QImage& im = e[0].imagem;
    EXPECT_LT(qGray(im.pixel(12, 12)), 128);
    EXPECT_GT(qGray(im.pixel(5, 5)), 128);
    int brancosNaCaixa = 0;
    for (int x = 40; x < 220; ++x)
        for (int y = 40; y < 70; ++y)
            brancosNaCaixa += qGray(im.pixel(x, y)) > 128;
    EXPECT_GT(brancosNaCaixa, 300);
    guardaImagem(im, QStringLiteral("etiqueta-campos.png"));
}

TEST(ZplRender, UnknownCommandsAndGs1ProblemsAreWarnings) {
    const QByteArray zpl = "^XA^FO10,10^A0N,30,30^FDAntes^FS^ZZ1,2^XY~QQ"
                           "^FO10,60^BY2^BCN,60,Y,N,N,D^FD(01)07891234567890(17)261345^FS"
                           "^FO10,160^BEN,60,Y,N^FD7891234567894^FS"
                           "^FO10,260^A0N,30,30^FDDepois^FS^XZ";
    const QVector<EtiquetaZpl> e = desenhaZpl(zpl, 203);
    ASSERT_EQ(e.size(), 1);
    const QStringList esperados = {
        QStringLiteral("Comando desconhecido ignorado: ^ZZ"),
        QStringLiteral("Comando desconhecido ignorado: ^XY"),
        QStringLiteral("Comando desconhecido ignorado: ~QQ"),
        QStringLiteral("GS1 (01) 07891234567890: dígito verificador inválido (o correto é 5)"),
        QStringLiteral("GS1 (17) 261345: data inválida (AAMMDD)"),
        QStringLiteral("EAN-13 7891234567894: dígito verificador inválido (o correto é 5)"),
    };
    EXPECT_EQ(e[0].avisos.join("\n").toStdString(), esperados.join("\n").toStdString());
    // The rest of the label is still drawn, the wrong bar codes as the printer would print them.
    EXPECT_EQ(textos(e[0]).toStdString(), "Antes|Depois");
    EXPECT_EQ(decodifica(e[0].imagem).join(" | ").toStdString(),
              "CODE-128:010789123456789017261345 | EAN-13:7891234567895");
}

TEST(ZplRender, Gs1ElementStrings) {
    struct Caso {
        const char* dados;
        bool parenteses;
        const char* problema; // "" when the data is right
    };
    const Caso casos[] = {
        {"(01)07891234567895(10)LOTE1", true, ""},
        {"(00)178912345678901238", true, ""},
        {"(00)178912345678901237", true,
         "GS1 (00) 178912345678901237: dígito verificador inválido (o correto é 8)"},
        {"(01)0789123456789", true, "GS1 (01) 0789123456789: deve ter 14 caracteres, tem 13"},
        {"(01)0789123456789X", true, "GS1 (01) 0789123456789X: só pode ter dígitos"},
        {"(3102)002015(15)270131(15)270100", true, ""},
        {"(15)270230", true, "GS1 (15) 270230: data inválida (AAMMDD)"},
        {"(10)LOTE 1", true, "GS1 (10) LOTE 1: tem caracteres fora do conjunto GS1"},
        {"(10)123456789012345678901", true,
         "GS1 (10) 123456789012345678901: deve ter de 1 a 20 caracteres, tem 21"},
        {"(99)interno", true, ""},
        {"(89)1", true, "GS1 (89) 1: AI desconhecido"},
        {"0107891234567895"
         "3102002015"
         "10L7",
         false, ""},
        {"0107891234567896"
         "10L7",
         false, "GS1 (01) 07891234567896: dígito verificador inválido (o correto é 5)"},
        {"891", false, "GS1: AI (891) desconhecido"},
        {"01078912", false, "GS1 (01) 078912: deve ter 14 caracteres, tem 6"},
    };
    for (const Caso& c : casos) {
        const gs1::Leitura l = c.parenteses ? gs1::leParenteses(QString::fromUtf8(c.dados))
                                            : gs1::leBruto(QString::fromUtf8(c.dados), QChar(0x1D));
        const QStringList problemas = l.problemas + gs1::verifica(l.elementos);
        EXPECT_EQ(problemas.join("; ").toStdString(), c.problema) << c.dados;
    }
}

// The box job's GS1 check reads the label text without drawing it: it finds what the picture's
// warnings say of GS1-128 codes, and nothing in other bar codes.
TEST(ZplRender, Gs1ProblemsOfTheTextAreThoseOfThePicture) {
    const char* casos[] = {
        "^XA^FO10,10^BY2^BCN,80,Y,N,N,D^FD(01)07891234567890(17)261345(10)L1^FS^XZ",
        "^XA^FO10,10^BY2^BCN,80,Y,N,N^FD>;>80107891234567895>810L1>817270230^FS^XZ",
        "^XA^FO10,10^BY2^BCN,80,Y,N,N,D^FD0107891234567895(10)L1^FS^XZ",
        "^XA^FO10,10^BY2^BCN,80,Y,N,N,D^FD(00)078912340000009012^FS"
        "^FO10,120^BY2^BCN,80,Y,N,N^FD(01)123^FS^FO10,220^BEN,60,Y,N^FD7891234567894^FS^XZ",
    };
    int problemas = 0;
    for (const char* zpl : casos) {
        const QVector<EtiquetaZpl> e = desenhaZpl(QByteArray(zpl), 203);
        ASSERT_EQ(e.size(), 1);
        QStringList doDesenho;
        for (const QString& a : e[0].avisos)
            if (a.startsWith(QLatin1String("GS1")))
                doDesenho << a;
        EXPECT_EQ(gs1::problemasZpl(QString::fromLatin1(zpl)).join("; ").toStdString(),
                  doDesenho.join("; ").toStdString())
            << zpl;
        problemas += int(doDesenho.size());
    }
    EXPECT_EQ(problemas, 4); // a check digit and a date, a date, a misplaced AI
    EXPECT_EQ(gs1::problemasZpl("^XA^FO10,10^BCN,80,Y,N,N,D^FD(01)07891234567890^FS^XZ").size(), 1);
}

// Whatever arrives, the renderer ends quickly with bounded pictures and says what it skipped.
TEST(ZplRender, BrokenAndHostileInputs) {
    QVector<QByteArray> entradas = {
        "",
        "^",
        "~",
        "^XA",
        "^XA^FO",
        "^XA^FD sem FS",
        "^XA^FO10,10^FDsem XZ^FS",
        "^XZ^XZ^XA^XZ",
        "^XA^PW999999^LL999999^FO0,0^GB99999,99999,99999^FS^XZ",
        "^XA^FO10,10^A0N,99999,99999^FD" + QByteArray(100000, 'W') + "^FS^XZ",
        "^XA^FO10,10^FB100,99999,-500,J,9999^A0N,20,20^FD" + QByteArray(20000, ' ') + "x^FS^XZ",
        "^XA^FO-5,-5^BY0,9,0^BCX,-1,Q,Q,Q,Q^FD^FS^BQN,99,99^FDQA,^FS^BXN,0,0^FD^FS^XZ",
        "^XA^FO10,10^BY10^BCN,32000^FD" + QByteArray(3000, '9') + "^FS^XZ",
        "^XA^FO10,10^BEN,10^FDnão é número^FS^B2N^FDabc^FS^XZ",
        "^XA^FH^FD_G_^FS^FH\xff^FD\xff\xff^FS^XZ",
        "^XA^CCx"
        "xFO10,10xFDmudou o circunflexoxFSxXZ",
    };
    entradas << QByteArray(100000, '^') << "^XA" + QByteArray(30000, ',') + "^XZ";
    QRandomGenerator gerador(7);
    for (int i = 0; i < 200; ++i) {
        QByteArray b(int(gerador.bounded(600)), Qt::Uninitialized);
        static const char kPedacos[] = "^~XAXZFOFTFDFSA0BCBQBXGBFBFRCI28,N,R,9999>;>8(01)";
        for (char& c : b)
            c = gerador.bounded(3) ? kPedacos[gerador.bounded(int(sizeof kPedacos - 1))]
                                   : char(gerador.bounded(256));
        entradas << b;
    }
    QElapsedTimer relogio;
    relogio.start();
    int etiquetas = 0;
    for (const QByteArray& zpl : entradas) {
        for (const EtiquetaZpl& e : desenhaZpl(zpl, 600)) {
            ++etiquetas;
            EXPECT_LE(e.imagem.width(), 8000);
            EXPECT_LE(e.imagem.height(), 8000);
            EXPECT_LE(qint64(e.imagem.width()) * e.imagem.height(), 16'000'000);
        }
    }
    EXPECT_GT(etiquetas, 0);
    const QVector<EtiquetaZpl> semFim = desenhaZpl("^XA^FO10,10^A0N,30,30^FDsem XZ^FS", 203);
    ASSERT_EQ(semFim.size(), 1);
    EXPECT_TRUE(
        semFim[0].avisos.contains(QStringLiteral("Etiqueta sem ^XZ no fim: desenhada até onde foi enviada")));
    const QVector<EtiquetaZpl> grande = desenhaZpl("^XA^PW8000^LL8000^XZ", 600);
    ASSERT_EQ(grande.size(), 1);
    EXPECT_EQ(grande[0].imagem.size(), QSize(8000, 2000));
    const QVector<EtiquetaZpl> outroCircunflexo = desenhaZpl("^XA^CCxxFO10,10xA0N,30,30xFDmudouxFSxXZ", 203);
    ASSERT_EQ(outroCircunflexo.size(), 1);
    EXPECT_EQ(textos(outroCircunflexo[0]).toStdString(), "mudou");
}

class ZplDemo : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(db::Schema::loadDemo(conn())); // the demo's own dates, so the pictures hold
        }
    }
};
QELTA_BOTH_BACKENDS(ZplDemo);

// The GS1 element strings a reader finds in the picture's GS1-128 symbols (zbarimg gives the
// AIs back to back, a group separator after a variable-length element), as "(AI)value...".
static QStringList elementosLidos(const QImage& imagem) {
    QStringList lidos;
    for (const QString& l : decodifica(imagem)) {
        if (!l.startsWith(QLatin1String("CODE-128:")))
            continue;
        const gs1::Leitura g = gs1::leBruto(l.mid(9), QChar(0x1D));
        if (!g.problemas.isEmpty() || !gs1::verifica(g.elementos).isEmpty())
            continue; // a plain Code 128 (the box number)
        lidos << gs1::paraColchetes(g.elementos).replace('[', '(').replace(']', ')');
    }
    return lidos;
}

static LayoutRequest pedidoCaixa() {
    LayoutRequest r;
    r.numeroCaixa = QStringLiteral("000000101");
    return r;
}

static LayoutRequest pedidoPallet() {
    LayoutRequest r;
    r.idPallet = 901;
    r.codigoEmpresa = 1;
    return r;
}

// The demo carton label (a template layout) and pallet label (a record layout), from the bytes
// the printer receives, at 203 and 300 dpi: the GS1-128 symbols read back by an independent
// reader as the box's and the pallet's element strings (check digits, weight with its
// decimals, YYMMDD dates), no GS1 warning, figures with their leading zero. The carton label
// also matches its reference picture.
TEST_P(ZplDemo, CartonAndPalletLabelsReadBackAsTheirElementStrings) {
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (Debian package zbar-tools; scripts/setup.sh installs it)";
    struct Caso {
        double layout;
        LayoutRequest pedido;
        const char* nome;
        const char* elementos;
        const char* texto; // figures the label prints
    };
    const Caso casos[] = {
        {901, pedidoCaixa(), "etiqueta-demo-901", "(01)97891234000012(3103)020150(11)261214(17)270113(10)1",
         "Peso liquido 20,150 kg  Tara 0,950 kg  Pecas 8"},
        {904, pedidoPallet(), "etiqueta-demo-pallet-904", "(00)078912340000009012",
         "Caixas 4  Peso liquido 81,470 kg"},
    };
    for (const Caso& c : casos) {
        for (const char* resolucao : {"1", "2"}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.layout).arg(QLatin1String(resolucao)).toStdString());
            const PreviaLayout previa = previaLayout(conn(), c.layout, c.pedido, QString::fromLatin1(resolucao), {});
            // A record layout prints the same lines at any resolution: drawn at both.
            const int dpi = dpiDaResolucao(QString::fromLatin1(resolucao));
            const QVector<EtiquetaZpl> e = desenhaZpl(previa.bytes, dpi);
            ASSERT_EQ(e.size(), 1);
            EXPECT_TRUE(e[0].avisos.isEmpty()) << e[0].avisos.join("; ").toStdString();
            EXPECT_EQ(elementosLidos(e[0].imagem).join(" | ").toStdString(), c.elementos);
            EXPECT_TRUE(textos(e[0]).contains(QString::fromUtf8(c.texto))) << textos(e[0]).toStdString();
            const QString nome = QStringLiteral("%1-%2dpi.png").arg(QLatin1String(c.nome)).arg(dpi);
            guardaImagem(e[0].imagem, nome);
            if (c.layout == 901) {
                EXPECT_TRUE(decodifica(e[0].imagem).contains(QStringLiteral("CODE-128:000000101")));
                const QImage referencia(QStringLiteral(QELTA_TEST_DATA_DIR "/") + nome);
                ASSERT_FALSE(referencia.isNull()) << nome.toStdString();
                EXPECT_LT(diferenca(e[0].imagem, referencia), 0.002) << nome.toStdString();
            }
        }
    }
}

// A copy of the carton layout whose GTIN has a wrong check digit, and the pallet layout changed
// to print a wrong SSCC check digit: the preview's check names the element and the right digit.
TEST_P(ZplDemo, AWrongCheckDigitIsReported) {
    conn().execute(
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, NOVO_LAYOUT, ID_IDIOMA, "
        "SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI) SELECT 9901, DESCRICAO, CODIGO_EMPRESA, ATIVO, NOVO_LAYOUT, "
        "ID_IDIOMA, REPLACE(SQL, 'qelta_gs1_digito(', '1 + qelta_gs1_digito('), LAYOUT_ETIQUETA, "
        "LAYOUT_ETIQUETA_300DPI FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 901");
    conn().execute("UPDATE QELTA_VEN.LAYOUT_EXP SET SQL = REPLACE(SQL, 'X.BASE || qelta_gs1_digito(X.BASE)', "
                   "'X.BASE || ''7''') WHERE ID_LAYOUT_EXP = 904");
    QStringList avisos;
    for (const auto& [layout, pedido] : {std::pair{9901.0, pedidoCaixa()}, std::pair{904.0, pedidoPallet()}})
        for (const EtiquetaZpl& e : desenhaZpl(previaLayout(conn(), layout, pedido, "1", {}).bytes, 203))
            avisos << e.avisos;
    EXPECT_EQ(avisos.join("\n").toStdString(),
              "GS1 (01) 97891234000013: dígito verificador inválido (o correto é 2)\n"
              "GS1 (00) 078912340000009017: dígito verificador inválido (o correto é 2)");
}
