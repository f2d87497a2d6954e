#pragma once

#include "shell/spreadsheet/Planilha.h"

class QAbstractItemView;
class QAbstractItemModel;

namespace qelta::shell {

// Exports what a grid shows to an Excel file the user picks (.xlsx or .xls): every row, with
// groups expanded, and each column's number and date formats.
void ExportaGridExcel(QAbstractItemView* grid);

// The grid's contents as a table: visible columns with their titles, types and display
// formats; group rows (rows with children) as a line with their text, then their rows.
spreadsheet::Planilha planilhaDoGrid(const QAbstractItemView& grid);

} // namespace qelta::shell
