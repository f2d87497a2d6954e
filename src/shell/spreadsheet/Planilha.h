#pragma once
// Spreadsheet writers used by the grid export: one table, a header row with the
// column titles in bold and the rows below, each cell keeping its type and format.
//
//  - gravaXlsx: Open XML workbook (libxlsxwriter in constant-memory mode).
//  - gravaXls: legacy Excel 97-2003 workbook (BIFF8 in a compound file), own writer.
//
// Rows beyond what one sheet holds (65,535 data rows in .xls, 1,048,575 in .xlsx,
// one row of each sheet being the header) continue on further sheets named
// "Dados (2)", "Dados (3)"..., each repeating the header row. More columns than a
// sheet holds (256 in .xls, 16,384 in .xlsx) is an error.
// Both throw std::runtime_error with a message for the user on failure and leave
// no partial file behind.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

namespace qelta::spreadsheet {

struct Coluna {
    QString titulo;
    enum class Tipo { Texto, Numero, Data } tipo = Tipo::Texto;
    // Display format of the screens: ",0.000", "0.00", "#,##0", "00000",
    // "dd/mm/yyyy", "dd/mm/yyyy hh:nn:ss"... Empty: general number, or
    // "dd/mm/yyyy hh:mm:ss" for dates.
    QString formato;
};

struct Planilha {
    QString nomeAba = "Dados";
    QVector<Coluna> colunas;
    // Cell values: double (or any other number type), QString, QDateTime (naive:
    // its date and time are written as they are, whatever its time zone marking), QDate,
    // or an invalid QVariant for an empty cell. Other types are written as text.
    QVector<QVector<QVariant>> linhas;
};

void gravaXlsx(const QString& arquivo, const Planilha& planilha);
void gravaXls(const QString& arquivo, const Planilha& planilha);

// Spreadsheet number format for a column's display format.
QString formatoExcel(const QString& formatoTela, Coluna::Tipo tipo);

} // namespace qelta::spreadsheet
