#pragma once
// Pieces shared by the two spreadsheet writers.
#include "Planilha.h"

#include <QStringList>

#include <stdexcept>

namespace qelta::spreadsheet::detail {

// Longest text a cell holds; longer texts are cut.
inline constexpr int kMaxTexto = 32767;

enum class TipoValor { Vazio, Numero, Data, Texto };

// Kind of a cell value; fills numero (numbers, and dates as serial numbers) or texto.
TipoValor classifica(const QVariant& valor, double& numero, QString& texto);

// Serial day number of the 1900 date system (time as the fraction of the day).
// Invalid or before 1900-01-01: negative.
double serialData(const QDate& data, const QTime& hora);

// Text made safe for a cell: control characters other than tab and line breaks
// removed, cut at kMaxTexto characters.
QString limpaTexto(const QString& texto);

// Number format of each column, and of values that do not match their column.
struct Formatos {
    QStringList colunas;                      // "General" when none
    QString dataAvulsa = QStringLiteral("dd/mm/yyyy hh:mm:ss");
    // Format of a value of this kind in column c.
    const QString& daCelula(int c, TipoValor tipo, Coluna::Tipo tipoColuna) const;
    QString geral = QStringLiteral("General");
};
Formatos formatosDe(const Planilha& planilha);

// Column widths in characters of the default font, fitted to titles and contents.
QVector<double> largurasColunas(const Planilha& planilha, const Formatos& formatos);

// Sheet names for `quantidade` sheets: the base name made valid, then "Base (2)"...
QStringList nomesAbas(const QString& base, int quantidade);

// Number of sheets for `linhas` data rows when a sheet holds `porAba` data rows.
int quantidadeAbas(qsizetype linhas, qsizetype porAba);

[[noreturn]] void falha(const QString& mensagem);
void verificaColunas(const Planilha& planilha, int maximo, const char* formato);

} // namespace qelta::spreadsheet::detail
