/*
 * Checks how layout fields become printed text. Each field passes through GeraSQLFormatado, which
 * adds an output column to a FormattingSelect; apply() then runs those columns over the data rows,
 * and assembleLines or assembleUnicodeText joins the values into the label. The tests pin the
 * padding, trimming and masks of single fields first, then the errors, then the joining of whole
 * records.
 */
#include "labels/FieldFormatting.h"
#include "platform/db/DbError.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace qelta;
using namespace qelta::labels;

namespace {

// A data query result with one row: a number, a date, a text, a blob and an untyped null.
db::ResultSet dataRow() {
    db::ResultSet rs;
    rs.columns = {{"PESO", db::FieldType::Number},   {"VALIDADE", db::FieldType::DateTime},
                  {"PRODUTO", db::FieldType::Text},  {"FOTO", db::FieldType::Blob},
                  {"VAZIO", db::FieldType::Unknown}, {"NOME_HEX", db::FieldType::Text}};
    rs.rows = {{1234.5, QDateTime(QDate(2026, 1, 31), QTime(0, 0), Qt::UTC), "  Picanha ", QByteArray("x"),
                QVariant(), "50006900e700"}};
    return rs;
}

// An invalid width means that the field has none. The content is read as UTF-8, so it may hold
// accents; type and mask are Latin-1.
LayoutField field(const char* tipo, const char* conteudo, bool fixo, QVariant width = {},
                  const char* formato = "", bool trim = false, int record = 1) {
    LayoutField f;
    f.ordemRegistro = record;
    f.fixo = fixo;
    f.tipo = QString::fromLatin1(tipo);
    f.conteudo = QString::fromUtf8(conteudo);
    f.formato = QString::fromLatin1(formato);
    f.tamanho = width;
    f.eliminaEspacoVazio = trim;
    return f;
}

// The one output value of a single field, or "<none>" when the field yields no column.
QString formatOne(const LayoutField& f, FieldRule rule = FieldRule::BoxLabel) {
    const db::ResultSet data = dataRow();
    FormattingSelect select;
    GeraSQLFormatado(select, f, data.columns, rule);
    // Must be tested before apply(), which gives a select without columns one empty LINHA column;
    // the caller would then see an empty string.
    if (select.columns.isEmpty())
        return QStringLiteral("<none>");
    return select.apply(data).rows[0][0].toString();
}

TEST(FieldFormatting, ColumnAndFixedTextFieldsByRecordKindAndTrim) {
    // The mask 99999D99 alone gives nine characters for 1234.5: a sign place, a blank for the
    // unused fifth digit, and "1234,50". A fixed record trims that to seven and pads it to 10, or
    // cuts it to "1234," at width 5. A free record ignores the width and does not cut, and
    // trimming wins over padding even in a fixed record. Type and column name match in either
    // case, and types F and X act as fixed text like T.
    const struct {
        LayoutField f;
        const char* expected;
    } cases[] = {
        // Numbers in a fixed record: trimmed, then padded or cut to the width.
        {field("V", "PESO", true, 10, "99999D99"), "1234,50   "},
        {field("V", "PESO", true, 5, "99999D99"), "1234,"},
        {field("V", "PESO", false, 10, "99999D99"), "  1234,50"},
        {field("V", "PESO", false, 10, "99999D99", true), "1234,50"},
        {field("v", "peso", false, {}, ""), "1234,5"},
        // Dates and texts in a fixed record are padded as they are (blanks kept).
        {field("V", "VALIDADE", true, 12, "DD/MM/YYYY"), "31/01/2026  "},
        {field("V", "PRODUTO", true, 12), "  Picanha   "},
        {field("V", "PRODUTO", true, 12, "", true), "Picanha"},
        {field("V", "PRODUTO", false, 3), "  Picanha "},
        // A null value still fills its width in a fixed record.
        {field("V", "VAZIO", true, 4), "    "},
        // Fixed texts.
        {field("T", " ^FO50 ", true, 8), " ^FO50  "},
        {field("F", " ^FO50 ", true, 8, "", true), "^FO50"},
        {field("X", " ^FO50 ", false, 8), " ^FO50 "},
        // A blob column yields no column.
        {field("V", "FOTO", true, 4), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatOne(c.f), QString::fromUtf8(c.expected)) << c.f.conteudo.toStdString();
}

TEST(FieldFormatting, ReducedRulesOfPalletAndProductLabels) {
    // The same field under three rules: the box label trims it, the pallet label leaves its ten
    // characters alone, and the product label pads them to 12 although the record is free.
    const LayoutField trimmedFree = field("V", "PRODUTO", false, 12, "", true);
    EXPECT_EQ(formatOne(trimmedFree, FieldRule::BoxLabel), "Picanha");
    EXPECT_EQ(formatOne(trimmedFree, FieldRule::PalletLabel), "  Picanha ");    // trim ignored
    EXPECT_EQ(formatOne(trimmedFree, FieldRule::ProductLabel), "  Picanha   "); // always padded

    // Only the box label knows 'U' fields; the others print the column name as fixed text.
    const LayoutField hex = field("U", "NOME_HEX", false);
    EXPECT_EQ(formatOne(hex, FieldRule::PalletLabel), "NOME_HEX");
    const db::ResultSet data = dataRow();
    // Built by hand because formatOne returns only the value, while this checks the alias and the
    // flag set on the whole select.
    FormattingSelect select;
    GeraSQLFormatado(select, hex, data.columns, FieldRule::BoxLabel);
    ASSERT_EQ(select.columns.size(), 1);
    EXPECT_TRUE(select.unicode);
    EXPECT_EQ(select.columns[0].alias, "X1UNICODE");
}

TEST(FieldFormatting, ColumnMissingFromTheDataQueryIsAnError) {
    for (const char* tipo : {"V", "U"}) {
        try {
            formatOne(field(tipo, "NAO_EXISTE", true, 4));
            // Reached only if no error was raised; ADD_FAILURE does not end the test, so type U is
            // still tried after V.
            ADD_FAILURE() << tipo << ": the label would print without the field";
        } catch (const db::UserError& e) {
            EXPECT_NE(e.message().indexOf("\"NAO_EXISTE\""), -1) << e.message().toStdString();
        }
    }
}

// Codes with more digits than a double keeps (an 18-digit SSCC) print from the database's text.
TEST(FieldFormatting, NumbersBeyondADoublePrintTheirExactDigits) {
    db::ResultSet data;
    data.columns = {{"SSCC", db::FieldType::Number}};
    // A double near this size moves in steps of 16 and holds 123456789012345680, so the expected
    // digits can come only from the exact text set below.
    data.rows = {{123456789012345678.0}};
    data.setExactNumberText(0, 0, "123456789012345678");
    FormattingSelect select;
    GeraSQLFormatado(select, field("V", "SSCC", false), data.columns);
    // The mask's 20 zeros put two zeros before the 18 digits, and the fixed width of 22 then adds
    // two blanks.
    GeraSQLFormatado(select, field("V", "SSCC", true, 22, "00000000000000000000"), data.columns);
    const db::ResultSet out = select.apply(data);
    EXPECT_EQ(out.rows[0][0].toString(), "123456789012345678");
    EXPECT_EQ(out.rows[0][1].toString(), "00123456789012345678  ");
}

TEST(FieldFormatting, BadMaskRaisesNamingTheElement) {
    try {
        formatOne(field("V", "PESO", true, 10, "9V99"));
        FAIL() << "mask accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("\"V\""), -1) << e.what();
    }
}

TEST(LineAssembly, ColumnsOfOneRecordShareALineAndEveryRowRepeatsTheRecords) {
    db::ResultSet data;
    data.columns = {{"A", db::FieldType::Text}, {"B", db::FieldType::Number}};
    // "três" gets two blanks to fill width 6, which shows that padding counts characters: it takes
    // five bytes in UTF-8.
    data.rows = {{"um", 1.0}, {"dois", 2.0}, {"três", 3.0}};
    FormattingSelect select;
    GeraSQLFormatado(select, field("T", "^XA", false, {}, "", false, 1), data.columns);
    GeraSQLFormatado(select, field("T", "^FD", false, {}, "", false, 2), data.columns);
    GeraSQLFormatado(select, field("V", "A", true, 6, "", false, 2), data.columns);
    GeraSQLFormatado(select, field("V", "B", false, {}, "FM000", false, 2), data.columns);
    // The free field keeps its outer blanks, so the bare "^XZ" expected below shows that
    // assembleLines trims each line.
    GeraSQLFormatado(select, field("T", "  ^XZ  ", false, {}, "", false, 3), data.columns);
    const db::ResultSet formatted = select.apply(data);

    QStringList names;
    for (const auto& c : formatted.columns)
        names << c.name;
    // A column is named X plus its record number, with _1, _2 and so on for further fields of that
    // record.
    EXPECT_EQ(names, QStringList({"X1", "X2", "X2_1", "X2_2", "X3"}));

    EXPECT_EQ(assembleLines(formatted),
              QStringList({"^XA", "^FDum    001", "^XZ", "^XA", "^FDdois  002", "^XZ", "^XA",
                           QString::fromUtf8("^FDtrês  003"), "^XZ"}));
}

TEST(LineAssembly, WithoutUsableFieldsEachRowGivesAnEmptyLine) {
    db::ResultSet data;
    data.columns = {{"FOTO", db::FieldType::Blob}};
    data.rows = {{QByteArray("a")}, {QByteArray("b")}};
    FormattingSelect select;
    GeraSQLFormatado(select, field("V", "FOTO", true, 4), data.columns);
    const db::ResultSet formatted = select.apply(data);
    ASSERT_EQ(formatted.columns.size(), 1);
    EXPECT_EQ(formatted.columns[0].name, "LINHA");
    EXPECT_EQ(assembleLines(formatted), QStringList({"", ""}));
}

TEST(UnicodeText, HexDigitsOfUtf16LittleEndian) {
    EXPECT_EQ(decodeHexUnicode("4100"), "A");
    // Each group of four digits is one UTF-16 unit with its low byte first: e700 is U+00E7. The
    // longer case below, 3dd869dc, is the surrogate pair D83D DC69, which makes one character.
    EXPECT_EQ(decodeHexUnicode("50006900e700"), QString::fromUtf8("Piç"));
    EXPECT_EQ(decodeHexUnicode("410042004"), "AB"); // odd trailing digit ignored
    EXPECT_EQ(decodeHexUnicode("3dd869dc"), QString::fromUtf8("👩"));
    EXPECT_EQ(decodeHexUnicode("4100 4200  "), "AB"); // padding blanks of a fixed field

    db::ResultSet data;
    data.columns = {{"TXT", db::FieldType::Text}, {"HEX", db::FieldType::Text}};
    data.rows = {{"^FD", "41004200"}, {"^FD", "4300"}};
    FormattingSelect select;
    GeraSQLFormatado(select, field("V", "TXT", false), data.columns);
    GeraSQLFormatado(select, field("U", "HEX", false), data.columns);
    GeraSQLFormatado(select, field("U", "HEX", false, {}, "", false, 2), data.columns);
    // Unlike assembleLines, this puts no break between records or rows: row one gives ^FD, AB, AB
    // and row two ^FD, C, C.
    EXPECT_EQ(assembleUnicodeText(select.apply(data)), "^FDABAB^FDCC");
}

} // namespace
