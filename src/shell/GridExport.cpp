/*
 * Copies a grid's visible contents into a typed table and writes it to an Excel file chosen by the
 * user. planilhaDoGrid picks the visible columns, collectRows walks the model depth first, and the
 * column types are then derived from the collected values. ExportaGridExcel wraps this with the
 * file dialog, the overwrite question and the result messages.
 */
#include "shell/GridExport.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/Values.h"
#include "platform/ui/MessageService.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace qelta::shell {

namespace {

bool columnHidden(const QAbstractItemView& grid, int column) {
    if (auto* table = qobject_cast<const QTableView*>(&grid))
        return table->isColumnHidden(column);
    if (auto* tree = qobject_cast<const QTreeView*>(&grid))
        return tree->isColumnHidden(column);
    return false;
}

// Every appended row has exactly one cell per entry in columns, which lets the caller index rows
// by visible position. With visible columns 0, 2 and 3, model column 2 lands in cell 1.
void collectRows(const QAbstractItemModel& model, const QModelIndex& parent, const QVector<int>& columns,
                 QVector<QVector<QVariant>>& rows) {
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first)) {
            QVector<QVariant> group(columns.size());
            // The group text always comes from model column 0, even when that column is hidden,
            // and goes in the first visible cell. With no visible columns there is no cell to
            // fill.
            if (!group.isEmpty())
                group[0] = model.data(first, Qt::DisplayRole).toString();
            rows.append(group);
            collectRows(model, first, columns, rows);
            continue;
        }
        QVector<QVariant> row;
        row.reserve(columns.size());
        // EditRole supplies the underlying value instead of its formatted text, so the type
        // detection in planilhaDoGrid can tell numbers and dates apart.
        for (int c : columns)
            row.append(db::normalized(model.data(model.index(r, c, parent), Qt::EditRole)));
        rows.append(std::move(row));
    }
}

} // namespace

spreadsheet::Planilha planilhaDoGrid(const QAbstractItemView& grid) {
    spreadsheet::Planilha sheet;
    const QAbstractItemModel* model = grid.model();
    if (!model)
        return sheet;
    QVector<int> columns;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!columnHidden(grid, c))
            columns.append(c);
    collectRows(*model, {}, columns, sheet.linhas);
    for (int i = 0; i < columns.size(); ++i) {
        spreadsheet::Coluna col;
        col.titulo = model->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString();
        // The format is read from the first top-level row and applied to the whole column; an
        // empty model has no such row to ask.
        if (model->rowCount() > 0)
            col.formato = model->data(model->index(0, columns[i]), db::DataSetModel::DisplayFormatRole).toString();
        for (const auto& row : sheet.linhas) {
            // The first cell with a known type decides for the column: Unknown followed by Number
            // gives Numero. If none is known, the column keeps its default type.
            const db::FieldType t = db::typeOf(row[i]);
            if (t == db::FieldType::Unknown)
                continue;
            col.tipo = t == db::FieldType::Number     ? spreadsheet::Coluna::Tipo::Numero
                       : t == db::FieldType::DateTime ? spreadsheet::Coluna::Tipo::Data
                                                      : spreadsheet::Coluna::Tipo::Texto;
            break;
        }
        sheet.colunas.append(col);
    }
    return sheet;
}

void ExportaGridExcel(QAbstractItemView* grid) {
    if (!grid)
        return;
    const QString file = ui::messages().saveFileName(QStringLiteral("Exportar dados do grid"),
                                                     QStringLiteral("Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS"));
    if (file.isEmpty())
        return;
    if (QFileInfo::exists(file) && !ui::question(QStringLiteral("Arquivo já existe. Deseja substituí-lo?")))
        return;
    // Upper case makes the test ignore case: "dados.xlsx" gives ".XLSX". A name without an
    // extension gives "." and is refused.
    const QString extension = QLatin1Char('.') + QFileInfo(file).suffix().toUpper();
    if (extension != QLatin1String(".XLS") && extension != QLatin1String(".XLSX")) {
        ui::error(QStringLiteral("Extensão de arquivo não suportada!"));
        return;
    }
    // Built outside the try block, so an exception while reading the grid reaches the caller; only
    // failures in writing are reported here.
    const spreadsheet::Planilha sheet = planilhaDoGrid(*grid);
    try {
        if (extension == QLatin1String(".XLS"))
            spreadsheet::gravaXls(file, sheet);
        else
            spreadsheet::gravaXlsx(file, sheet);
    } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
        return;
    }
    ui::information(QStringLiteral("Exportação do grid concluída."));
}

} // namespace qelta::shell
