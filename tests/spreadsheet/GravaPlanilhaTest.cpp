// The writers' files are read back with independent readers (openpyxl for .xlsx,
// xlrd for .xls) through le_planilha.py.
#include "Planilha.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

using namespace qelta::spreadsheet;

namespace {

enum class Formato { Xlsx, Xls };

// The result is both the file suffix and the test name suffix in the suite below, so it must stay
// plain letters or digits and differ between formats.
QString extensao(Formato f) { return f == Formato::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("xls"); }

void grava(Formato f, const QString& arquivo, const Planilha& p) {
    if (f == Formato::Xlsx) gravaXlsx(arquivo, p);
    else gravaXls(arquivo, p);
}

QString python() {
    // Debian's interpreter is the one with python3-openpyxl and python3-xlrd.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// What the independent reader saw: {"abas": [{"nome", "linhas", "colunas", "larguras", "celulas"}]}.
QJsonObject le(const QString& arquivo, const QStringList& opcoes = {}) {
    QProcess p;
    p.start(python(), QStringList{QStringLiteral(QELTA_LEITOR_PLANILHA), arquivo} + opcoes);
    // waitForFinished also returns false when the interpreter cannot be started. A failure is
    // recorded with the script's error output and yields an empty object, so the caller goes on
    // and fails in its own checks instead of crashing. The explicit 600000 ms limit is ten
    // minutes; the default of 30 seconds could cut off the large workbook.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "leitor falhou: " << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &erro);
    EXPECT_EQ(erro.error, QJsonParseError::NoError) << erro.errorString().toStdString();
    return doc.object();
}

QJsonArray abas(const QJsonObject& lido) { return lido.value(u"abas").toArray(); }

// Cell [kind, value, format, bold] of row r, column c of sheet `aba`.
QJsonArray celula(const QJsonObject& lido, int aba, int r, int c) {
    // Rows are keyed by their zero-based sheet number as text, header row 0 included, because the
    // reader can be asked for some rows only. A missing sheet, row or column falls through the
    // JSON lookups as an empty array, whose kind reads as an empty string; that differs from a
    // cell the reader reports as vazio.
    return abas(lido).at(aba).toObject().value(u"celulas").toObject().value(QString::number(r)).toArray().at(c).toArray();
}

// UTC has no daylight saving gaps, so a valid date and time given here exists and reads the same
// whatever the machine's time zone.
QDateTime dataHora(int a, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(a, m, d), QTime(h, mi, s, ms), Qt::UTC);
}

// GoogleTest builds a new fixture for each test and format, so each run starts with an empty
// temporary directory, which the fixture removes afterwards. The failure test depends on that when
// it checks that nothing was left behind.
class GravaPlanilha : public ::testing::TestWithParam<Formato> {
protected:
    QString arquivo(const QString& nome) const { return dir.filePath(nome + u'.' + extensao(GetParam())); }
    QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Formatos, GravaPlanilha, ::testing::Values(Formato::Xlsx, Formato::Xls),
                         [](const auto& info) { return extensao(info.param).toStdString(); });

// Writes one sheet that mixes matching, mismatched, empty and out-of-range values, then checks
// what the reader saw against a table of expected cells. Data row n of p.linhas lands on sheet row
// n + 1 because the titles take row 0.
TEST_P(GravaPlanilha, ValoresTiposEFormatosDasCelulas) {
    Planilha p;
    p.nomeAba = QStringLiteral("Pesagem");
    p.colunas = {
        {QStringLiteral("Produto"), Coluna::Tipo::Texto, {}},
        {QStringLiteral("Peso"), Coluna::Tipo::Numero, QStringLiteral(",0.000")},
        {QStringLiteral("Código"), Coluna::Tipo::Numero, QStringLiteral("00000")},
        {QStringLiteral("Valor"), Coluna::Tipo::Numero, QStringLiteral("0.00")},
        {QStringLiteral("Data"), Coluna::Tipo::Data, QStringLiteral("dd/mm/yyyy")},
        {QStringLiteral("Abate"), Coluna::Tipo::Data, QStringLiteral("dd/mm/yyyy hh:nn:ss")},
    };
    const QString unicode = QStringLiteral("Açougue São João ñ 牛肉");
    // Covers characters that the XML of .xlsx must escape, a surrogate pair and a line break. The
    // text is 41 UTF-16 units long in total but 27 in its longest line, which matters for the
    // width check.
    const QString especiais = QStringLiteral("Boi 🐂 \"aspas\" <b>&amp; 'x'\nsegunda linha");
    p.linhas = {
        {unicode, 1234.5678, 42, -3.5, dataHora(2024, 2, 29), dataHora(2023, 12, 31, 23, 59, 58)},
        {especiais, -0.001, 0.0, 1e9, dataHora(1900, 1, 1), dataHora(2024, 6, 1, 6, 30, 0, 250)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        // A value not of its column's kind keeps its own kind.
        {7.0, QStringLiteral("  n/d "), QVariant(), QVariant(), QDate(2024, 3, 1), QStringLiteral("sem data")},
        {unicode, QVariant(qlonglong(5)), QVariant(), QVariant(), QVariant()}, // short row
        // Control characters dropped; no cell for NaN; dates before 1900 as text.
        {QStringLiteral("A\x01\x02 B"), std::nan(""), QVariant(), QVariant(), QDate(1899, 12, 31), dataHora(1899, 5, 1, 8)},
    };
    const QString f = arquivo(QStringLiteral("tipos"));
    grava(GetParam(), f, p);
    const QJsonObject lido = le(f);

    ASSERT_EQ(abas(lido).size(), 1);
    const QJsonObject aba = abas(lido).at(0).toObject();
    EXPECT_EQ(aba.value(u"nome").toString(), QStringLiteral("Pesagem"));
    EXPECT_EQ(aba.value(u"linhas").toInt(), 7);
    EXPECT_EQ(aba.value(u"colunas").toInt(), 6);

    for (int c = 0; c < p.colunas.size(); ++c) {
        const QJsonArray t = celula(lido, 0, 0, c);
        EXPECT_EQ(t.at(0).toString(), u"texto");
        EXPECT_EQ(t.at(1).toString(), p.colunas[c].titulo);
        EXPECT_TRUE(t.at(3).toBool()) << "título em negrito, coluna " << c;
        EXPECT_FALSE(celula(lido, 0, 1, c).at(3).toBool()) << "dados sem negrito, coluna " << c;
    }

    // r and c are sheet coordinates, so {4, 0} is p.linhas[3][0]: 7.0 in a text column, still a
    // number and shown as General. valor is a QJsonValue so that the comparison also covers the
    // JSON type, and a number that came back as text would fail.
    struct Esperado { int r, c; const char* tipo; QJsonValue valor; const char* formato; };
    const Esperado esperados[] = {
        {1, 0, "texto", unicode, "General"},
        {1, 1, "numero", 1234.5678, "#,##0.000"},
        {1, 2, "numero", 42.0, "00000"},
        {1, 3, "numero", -3.5, "0.00"},
        {1, 4, "data", QStringLiteral("2024-02-29T00:00:00.000"), "dd/mm/yyyy"},
        {1, 5, "data", QStringLiteral("2023-12-31T23:59:58.000"), "dd/mm/yyyy hh:mm:ss"},
        {2, 0, "texto", especiais, "General"},
        {2, 1, "numero", -0.001, "#,##0.000"},
        {2, 2, "numero", 0.0, "00000"},
        {2, 3, "numero", 1e9, "0.00"},
        {2, 4, "data", QStringLiteral("1900-01-01T00:00:00.000"), "dd/mm/yyyy"},
        {2, 5, "data", QStringLiteral("2024-06-01T06:30:00.250"), "dd/mm/yyyy hh:mm:ss"},
        {4, 0, "numero", 7.0, "General"},
        {4, 1, "texto", QStringLiteral("  n/d "), "General"},
        {4, 4, "data", QStringLiteral("2024-03-01T00:00:00.000"), "dd/mm/yyyy"},
        {4, 5, "texto", QStringLiteral("sem data"), "General"},
        {5, 0, "texto", unicode, "General"},
        {5, 1, "numero", 5.0, "#,##0.000"},
        {6, 0, "texto", QStringLiteral("A B"), "General"},
        {6, 1, "vazio", QJsonValue(), "General"},
        {6, 4, "texto", QStringLiteral("31/12/1899"), "General"},
        {6, 5, "texto", QStringLiteral("01/05/1899 08:00:00"), "General"},
    };
    for (const Esperado& e : esperados) {
        const QJsonArray t = celula(lido, 0, e.r, e.c);
        EXPECT_EQ(t.at(0).toString(), QString::fromUtf8(e.tipo)) << "linha " << e.r << " coluna " << e.c;
        EXPECT_EQ(t.at(1), e.valor) << "linha " << e.r << " coluna " << e.c;
        EXPECT_EQ(t.at(2).toString(), QString::fromUtf8(e.formato)) << "linha " << e.r << " coluna " << e.c;
    }
    // Sheet row 3 is the data row of null values; it must keep its place, or the rows after it
    // would move up by one.
    for (int c = 0; c < p.colunas.size(); ++c)
        EXPECT_EQ(celula(lido, 0, 3, c).at(0).toString(), u"vazio") << "coluna " << c;

    // Widths fit the longest content (the text's longest line) or the title.
    const QJsonArray larguras = aba.value(u"larguras").toArray();
    ASSERT_EQ(larguras.size(), 6);
    EXPECT_GE(larguras.at(0).toDouble(), unicode.size());
    // The upper bound catches a width taken from the whole text: unicode has 21 characters, so the
    // limit is 29, which the 27-character longest line of especiais fits and its full 41 does not.
    EXPECT_LT(larguras.at(0).toDouble(), unicode.size() + 8);
    // The shown text counts, not the raw value: 1234.5678 under ,0.000 reads 1,234.568, nine
    // characters.
    EXPECT_GE(larguras.at(1).toDouble(), QStringLiteral("1,234.568").size());
    EXPECT_GE(larguras.at(2).toDouble(), QStringLiteral("Código").size());
    EXPECT_GE(larguras.at(3).toDouble(), QStringLiteral("1000000000.00").size());
    EXPECT_GE(larguras.at(5).toDouble(), QStringLiteral("31/12/2023 23:59:58").size());
}

// Many distinct texts, some longer than a BIFF record, mixing 8-bit and UTF-16
// strings, so that the shared string table is split at every possible place.
TEST_P(GravaPlanilha, TextosLongosEMuitos) {
    Planilha p;
    p.colunas = {{QStringLiteral("Texto"), Coluna::Tipo::Texto, {}}, {QStringLiteral("N"), Coluna::Tipo::Numero, {}}};
    QStringList textos;
    for (int i = 0; i < 400; ++i) {
        // The three pieces take turns so that neighbouring strings differ in storage: the first
        // and third fit in 8 bits per character, while the second needs UTF-16 and has a surrogate
        // pair that a split must not corrupt.
        const QString pedaco = i % 3 == 0 ? QStringLiteral("carne moída ") : i % 3 == 1 ? QStringLiteral("牛肉🐂 ") : QStringLiteral("x");
        QString t = QString::number(i) + u' ';
        // Target lengths lie between 1 and 9000 in scattered order: i = 22 gives 8735 and i = 23
        // gives 132. The loop adds whole pieces, so a text may run up to 11 characters past the
        // target.
        const int tamanho = (i * 397) % 9000 + 1;
        while (t.size() < tamanho) t += pedaco;
        textos << t;
        p.linhas.push_back({t, double(i)});
        if (i % 7 == 0) p.linhas.push_back({t, double(i)}); // repeated texts
    }
    // Above the 32767 characters a cell can hold; the writers are expected to cut it there, not to
    // refuse the table.
    const QString enorme(40000, u'é');
    p.linhas.push_back({enorme, -1.0});
    const QString f = arquivo(QStringLiteral("textos"));
    grava(GetParam(), f, p);
    const QJsonObject lido = le(f);

    ASSERT_EQ(abas(lido).size(), 1);
    ASSERT_EQ(abas(lido).at(0).toObject().value(u"linhas").toInt(), p.linhas.size() + 1);
    // ASSERT stops at the first wrong row, since a misread shared table could otherwise report
    // hundreds. Only the last row expects cut text.
    for (int r = 0; r < p.linhas.size(); ++r) {
        const QJsonArray t = celula(lido, 0, r + 1, 0);
        const QString esperado = r + 1 == p.linhas.size() ? enorme.left(32767) : p.linhas[r][0].toString();
        ASSERT_EQ(t.at(0).toString(), u"texto") << "linha " << r;
        ASSERT_EQ(t.at(1).toString(), esperado) << "linha " << r;
        ASSERT_EQ(celula(lido, 0, r + 1, 1).at(1).toDouble(), p.linhas[r][1].toDouble()) << "linha " << r;
    }
}

// No sheet name is set, so the default Dados is expected, and the header row is still written
// without data.
TEST_P(GravaPlanilha, SemLinhasSoOCabecalho) {
    Planilha p;
    p.colunas = {{QStringLiteral("Lote"), Coluna::Tipo::Numero, QStringLiteral("0")}};
    const QString f = arquivo(QStringLiteral("vazia"));
    grava(GetParam(), f, p);
    const QJsonObject lido = le(f);
    ASSERT_EQ(abas(lido).size(), 1);
    EXPECT_EQ(abas(lido).at(0).toObject().value(u"nome").toString(), u"Dados");
    EXPECT_EQ(abas(lido).at(0).toObject().value(u"linhas").toInt(), 1);
    EXPECT_EQ(celula(lido, 0, 0, 0).at(1).toString(), u"Lote");
}

TEST_P(GravaPlanilha, NomesDeAbaValidos) {
    // Excel refuses brackets, colons, slashes, question marks and asterisks in a sheet name, an
    // apostrophe at either end and names over 31 characters. Such characters are dropped, with
    // Dados as the fallback when nothing is left, and the long name is cut after its 31st
    // character, the f of fria.
    const struct { QString pedido, gravado; } casos[] = {
        {QStringLiteral("Abate [1/2]: bois*?"), QStringLiteral("Abate 12 bois")},
        {QStringLiteral("'Cortes'"), QStringLiteral("Cortes")},
        {QStringLiteral(" :*? "), QStringLiteral("Dados")},
        {QStringLiteral("Desossa e embalagem da câmara fria 3"), QStringLiteral("Desossa e embalagem da câmara f")},
    };
    for (const auto& caso : casos) {
        Planilha p;
        p.nomeAba = caso.pedido;
        p.colunas = {{QStringLiteral("A"), Coluna::Tipo::Texto, {}}};
        p.linhas = {{QStringLiteral("x")}};
        const QString f = arquivo(QStringLiteral("aba"));
        grava(GetParam(), f, p);
        EXPECT_EQ(abas(le(f)).at(0).toObject().value(u"nome").toString(), caso.gravado) << caso.pedido.toStdString();
    }
}

TEST_P(GravaPlanilha, FalhaComMensagemSemDeixarArquivo) {
    Planilha p;
    p.colunas = {{QStringLiteral("A"), Coluna::Tipo::Texto, {}}};
    p.linhas = {{QStringLiteral("x")}};
    // The missing folder makes the file impossible to create; the accented name also checks that
    // the path survives in the UTF-8 message.
    const QString f = dir.filePath(QStringLiteral("não existe/saida.") + extensao(GetParam()));
    try {
        grava(GetParam(), f, p);
        FAIL() << "gravou numa pasta que não existe";
    } catch (const std::runtime_error& e) {
        const QString msg = QString::fromUtf8(e.what());
        EXPECT_EQ(msg, QStringLiteral("Não foi possível gravar o arquivo \"%1\": a pasta não existe ou não permite gravar.")
                           .arg(QDir::toNativeSeparators(f)));
    }
    // Hidden entries count too, so a temporary file left by the writer would show. This must run
    // before existente is created below.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A rejected table leaves an existing file as it was.
    Planilha larga;
    // 20000 is over the column limit of both formats, 16384 for .xlsx and 256 for .xls, so one
    // size serves both runs.
    larga.colunas.resize(20000);
    const QString existente = arquivo(QStringLiteral("existente"));
    {
        QFile arq(existente);
        ASSERT_TRUE(arq.open(QIODevice::WriteOnly));
        arq.write("conteúdo anterior");
    }
    EXPECT_THROW(grava(GetParam(), existente, larga), std::runtime_error);
    QFile arq(existente);
    ASSERT_TRUE(arq.open(QIODevice::ReadOnly));
    EXPECT_EQ(arq.readAll(), QByteArray("conteúdo anterior"));
}

// No office suite or other program is run: with a PATH holding only stand-ins
// that leave a mark when called, both files are still written and the mark is absent.
TEST_P(GravaPlanilha, NaoPrecisaDeLibreOffice) {
    const QString falsos = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(falsos));
    const QString marca = dir.filePath(QStringLiteral("chamado"));
    // python3 and sh are listed so that a helper script or a shell command found through PATH
    // would leave a mark as well, not just an office program.
    for (const char* nome : {"libreoffice", "soffice", "localc", "unoconv", "python3", "sh"}) {
        QFile s(falsos + u'/' + QLatin1StringView(nome));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QStringLiteral("#!/bin/sh\necho $0 >> '%1'\nexit 1\n").arg(marca).toUtf8());
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray pathAnterior = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(falsos));
    Planilha p;
    p.colunas = {{QStringLiteral("Peso"), Coluna::Tipo::Numero, QStringLiteral(",0.00")}};
    p.linhas = {{1.5}};
    const QString f = arquivo(QStringLiteral("sem_office"));
    bool gravou = false;
    try {
        grava(GetParam(), f, p);
        gravou = true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    qputenv("PATH", pathAnterior);
    ASSERT_TRUE(gravou);
    EXPECT_FALSE(QFile::exists(marca));
    EXPECT_EQ(celula(le(f), 0, 1, 0).at(1).toDouble(), 1.5);
}

// 100,000 rows: one sheet in .xlsx; in .xls 65,535 data rows per sheet, so a second
// sheet "Dados (2)" with its own header row takes the rest. The .xls stream is large
// enough to need DIFAT sectors in the compound file.
TEST_P(GravaPlanilha, CemMilLinhas) {
    constexpr int total = 100000;
    Planilha p;
    p.colunas = {
        {QStringLiteral("Etiqueta"), Coluna::Tipo::Texto, {}},
        {QStringLiteral("Peso"), Coluna::Tipo::Numero, QStringLiteral(",0.000")},
        {QStringLiteral("Caixa"), Coluna::Tipo::Numero, QStringLiteral("00000")},
        {QStringLiteral("Pesagem"), Coluna::Tipo::Data, QStringLiteral("dd/mm/yyyy hh:nn:ss")},
        {QStringLiteral("Produto"), Coluna::Tipo::Texto, {}},
    };
    const QDateTime inicio = dataHora(2024, 1, 1, 6, 0, 0);
    p.linhas.reserve(total);
    for (int i = 0; i < total; ++i)
        p.linhas.push_back({QStringLiteral("ETQ-%1").arg(i, 8, 10, QChar(u'0')), 10.0 + i / 1000.0, double(i % 100000),
                            inicio.addSecs(i * 7), i % 2 ? QStringLiteral("Picanha") : QStringLiteral("Fraldinha ç")});
    const QString f = arquivo(QStringLiteral("grande"));
    QElapsedTimer relogio;
    relogio.start();
    grava(GetParam(), f, p);
    const qint64 ms = relogio.elapsed();
    std::printf("[ medida  ] %d linhas em .%s: %lld ms, %lld bytes\n", total, qPrintable(extensao(GetParam())),
                static_cast<long long>(ms), static_cast<long long>(QFileInfo(f).size()));

    // r is the sheet row and i the index in p.linhas, and the caller maps one to the other: i = r
    // - 1 on the first sheet, i = r + 65534 on the second. Weights are compared exactly, so the
    // writer must not lose digits of the double.
    auto confereLinha = [&](const QJsonObject& lido, int aba, int r, int i) {
        const QJsonArray etiqueta = celula(lido, aba, r, 0);
        EXPECT_EQ(etiqueta.at(1).toString(), p.linhas[i][0].toString()) << "dado " << i;
        EXPECT_EQ(celula(lido, aba, r, 1).at(1).toDouble(), p.linhas[i][1].toDouble()) << "dado " << i;
        EXPECT_EQ(celula(lido, aba, r, 2).at(2).toString(), u"00000") << "dado " << i;
        EXPECT_EQ(celula(lido, aba, r, 3).at(0).toString(), u"data") << "dado " << i;
        EXPECT_EQ(celula(lido, aba, r, 3).at(1).toString(),
                  p.linhas[i][3].toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
            << "dado " << i;
        EXPECT_EQ(celula(lido, aba, r, 4).at(1).toString(), p.linhas[i][4].toString()) << "dado " << i;
    };
    if (GetParam() == Formato::Xlsx) {
        // Only four rows are fetched, which keeps the JSON small. The check of row 100000 finds it
        // because -1 returns the last row under its real number.
        const QJsonObject lido = le(f, {QStringLiteral("--linhas"), QStringLiteral("0,1,50000,-1"), QStringLiteral("--rapido")});
        ASSERT_EQ(abas(lido).size(), 1);
        EXPECT_EQ(abas(lido).at(0).toObject().value(u"linhas").toInt(), total + 1);
        EXPECT_EQ(celula(lido, 0, 0, 3).at(1).toString(), u"Pesagem");
        confereLinha(lido, 0, 1, 0);
        confereLinha(lido, 0, 50000, 49999);
        confereLinha(lido, 0, total, total - 1);
    } else {
        // A compound file header has room for 109 FAT sector positions, and each 512-byte FAT
        // sector covers 128 sectors. 109 * 128 * 512 is 7,143,424 bytes; a larger file needs DIFAT
        // sectors, so this confirms that the case is exercised.
        EXPECT_GT(QFileInfo(f).size(), 109 * 128 * 512);
        const QJsonObject lido = le(f, {QStringLiteral("--linhas"), QStringLiteral("0,1,-1")});
        ASSERT_EQ(abas(lido).size(), 2);
        const QJsonObject primeira = abas(lido).at(0).toObject(), segunda = abas(lido).at(1).toObject();
        EXPECT_EQ(primeira.value(u"nome").toString(), u"Dados");
        EXPECT_EQ(segunda.value(u"nome").toString(), u"Dados (2)");
        EXPECT_EQ(primeira.value(u"linhas").toInt(), 65536);
        // The first sheet takes 65535 data rows, leaving 100000 - 65535 = 34465 plus a second
        // header, 34466 in all.
        EXPECT_EQ(segunda.value(u"linhas").toInt(), total - 65535 + 1);
        EXPECT_EQ(celula(lido, 1, 0, 0).at(1).toString(), u"Etiqueta");
        EXPECT_TRUE(celula(lido, 1, 0, 0).at(3).toBool());
        confereLinha(lido, 0, 1, 0);
        // The split must neither lose nor repeat a row: item 65534 ends the first sheet and item
        // 65535 opens the second, right below its header.
        confereLinha(lido, 0, 65535, 65534);
        confereLinha(lido, 1, 1, 65535);
        confereLinha(lido, 1, total - 65535, total - 1);
    }
}

TEST(GravaXls, MaisColunasQueOFormatoAceita) {
    QTemporaryDir dir;
    Planilha p;
    // One column over the limit here, and exactly the limit further down, pin the boundary from
    // both sides.
    p.colunas.resize(257);
    try {
        gravaXls(dir.filePath(QStringLiteral("larga.xls")), p);
        FAIL() << "aceitou 257 colunas";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A tabela tem 257 colunas; o formato XLS aceita no máximo 256.");
    }
    p.colunas.resize(256);
    // The row fills the sheet to its last column, so the count read back shows that column 256 was
    // written and not only accepted.
    p.linhas = {QVector<QVariant>(256, 1.0)};
    const QString f = dir.filePath(QStringLiteral("256.xls"));
    gravaXls(f, p);
    EXPECT_EQ(abas(le(f, {QStringLiteral("--linhas"), QStringLiteral("1")})).at(0).toObject().value(u"colunas").toInt(), 256);
}

} // namespace
