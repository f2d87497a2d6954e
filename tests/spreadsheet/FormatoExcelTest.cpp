/*
 * Runs a table of screen display formats through formatoExcel and compares the number format code
 * that comes back for the spreadsheet. Each row holds the input, the column type it is read under
 * and the expected code, so one string can have different results by type: an empty one gives
 * General for numbers and texts but a full date and time for dates. One loop feeds the rows to the
 * function.
 */
#include "Planilha.h"

#include <gtest/gtest.h>

using qelta::spreadsheet::Coluna;
using qelta::spreadsheet::formatoExcel;

namespace {

struct CasoFormato {
    const char* tela;
    Coluna::Tipo tipo;
    const char* excel;
};

TEST(FormatoExcel, ConverteFormatosDasTelas) {
    using T = Coluna::Tipo;
    // Zeros in the integer part survive the regrouping: ,00000 has five, so the comma goes inside
    // them as 00,000, while ,000.0 has three and needs a # in front to carry it. An empty negative
    // section followed by a third one is filled from the first with a minus sign, whereas a
    // trailing empty section is dropped.
    const CasoFormato casos[] = {
        // Numbers: a comma anywhere in the integer part means grouped thousands.
        {",0.000", T::Numero, "#,##0.000"},
        {",0.00000", T::Numero, "#,##0.00000"},
        {",0", T::Numero, "#,##0"},
        {"#,##0", T::Numero, "#,##0"},
        {"#,##0.00", T::Numero, "#,##0.00"},
        {",000.0", T::Numero, "#,000.0"},
        {",00000", T::Numero, "00,000"},
        {",#.##", T::Numero, "#,###.##"},
        {"0.00", T::Numero, "0.00"},
        {"0", T::Numero, "0"},
        {"00000", T::Numero, "00000"},
        {"#.##", T::Numero, "#.##"},
        {"0.00E+00", T::Numero, "0.00E+00"},
        {"00000-000", T::Numero, "00000-000"},
        {",0.00;-,0.00", T::Numero, "#,##0.00;-#,##0.00"},
        {",0.00;(,0.00);'zero'", T::Numero, "#,##0.00;(#,##0.00);\"zero\""},
        {",0.00;", T::Numero, "#,##0.00"},
        {",0.00;;'-'", T::Numero, "#,##0.00;-#,##0.00;-"},
        {",0.000 kg", T::Numero, "#,##0.000 \"kg\""},
        {"',0.00 %'", T::Numero, "\",0.00 %\""},
        {"0.0%", T::Numero, "0.0\"%\""},
        {"'R$' ,0.00", T::Numero, "\"R$\" #,##0.00"},
        {"", T::Numero, "General"},
        {"  ", T::Numero, "General"},
        // Dates and times: n is the minute; a lone m after h also is.
        {"dd/mm/yyyy", T::Data, "dd/mm/yyyy"},
        {"dd/mm/yyyy hh:nn:ss", T::Data, "dd/mm/yyyy hh:mm:ss"},
        {"dd/mm/yyyy hh:nn", T::Data, "dd/mm/yyyy hh:mm"},
        {"DD/MM/YYYY HH:NN", T::Data, "dd/mm/yyyy hh:mm"},
        {"hh:mm", T::Data, "hh:mm"},
        {"d/m/yy h:n", T::Data, "d/m/yy h:m"},
        {"dd/mm/yy", T::Data, "dd/mm/yy"},
        {"mmm/yyyy", T::Data, "mmm/yyyy"},
        {"dddd, dd 'de' mmmm 'de' yyyy", T::Data, "dddd, dd \"de\" mmmm \"de\" yyyy"},
        {"hh:nn:ss.zzz", T::Data, "hh:mm:ss.000"},
        {"ddddd", T::Data, "dd/mm/yyyy"},
        {"ddddd t", T::Data, "dd/mm/yyyy hh:mm"},
        {"c", T::Data, "dd/mm/yyyy hh:mm:ss"},
        {"tt", T::Data, "hh:mm:ss"},
        {"hh:nn am/pm", T::Data, "hh:mm AM/PM"},
        {"h a/p", T::Data, "h A/P"},
        {"dd.mm.yyyy", T::Data, "dd.mm.yyyy"},
        {"yyyymmdd", T::Data, "yyyymmdd"},
        {"'Semana de' dd/mm", T::Data, "\"Semana de\" dd/mm"},
        {"\"Dia\" dd", T::Data, "\"Dia\" dd"},
        {"", T::Data, "dd/mm/yyyy hh:mm:ss"},
        // Texts keep the general format unless marked as text.
        {"", T::Texto, "General"},
        {",0.00", T::Texto, "General"},
        {"@", T::Texto, "@"},
    };
    for (const CasoFormato& c : casos) {
        // EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(formatoExcel(QString::fromUtf8(c.tela), c.tipo), QString::fromUtf8(c.excel))
            << "formato da tela: " << c.tela;
    }
}

} // namespace
