/*
 * Exports grids to spreadsheets and checks what arrives in them. The first test writes real files
 * in both formats from a database query and has a separate Python program read them back as JSON,
 * so the export is not judged by its own code. It also scripts the file dialog and the answers to
 * cover overwriting, refused extensions and cancelling. The second test stops at the intermediate
 * spreadsheet::Planilha, built from a tree with a group and a hidden column.
 */
#include "ShellFixture.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DateTime.h"
#include "shell/GridExport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

using namespace qelta;

namespace {

// What an independent reader (openpyxl / xlrd) sees in the file.
QJsonArray readBack(const QString& file) {
    // Accepts either an object with the sheets under "abas" or a bare array. If the reader does
    // not start, times out after two minutes or prints invalid JSON, the result is an empty array,
    // which the caller's ASSERT_FALSE catches.
    QProcess p;
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {QELTA_LEITOR_PLANILHA, file});
    p.waitForFinished(120000);
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    const QJsonValue sheets = doc.isObject() ? doc.object().value("abas") : QJsonValue(doc.array());
    return sheets.toArray();
}

} // namespace

class GridExportTest : public test::ShellTest {};
QELTA_BOTH_BACKENDS(GridExportTest);

TEST_P(GridExportTest, BothFormatsKeepValuesAndFormats) {
    conn().execute("INSERT INTO QELTA.LOG_QELTA (USUARIO, DATA, FORM, OBSERVACAO) VALUES ('Açougue', :d, '1234.5', 'x')",
                   {{"d", db::naive(QDate(2026, 12, 15), QTime(7, 30))}});
    db::DataSet ds(conn());
    // FORM holds the text '1234.5'; the cast turns it into a numeric column, so the number format
    // below has something to apply to.
    ds.setSql("SELECT USUARIO, DATA, CAST(FORM AS NUMERIC) AS PESO FROM QELTA.LOG_QELTA");
    ds.setDisplayFormat("PESO", ",0.000");
    ds.setDisplayFormat("DATA", "dd/mm/yyyy hh:nn");
    ds.open();
    db::DataSetModel model(ds);
    model.setCaption("PESO", "Peso (kg)");
    QTableView grid;
    grid.setModel(&model);

    QTemporaryDir dir;
    // The upper-case extension checks that the format is chosen without regard to case.
    for (const char* name : {"grid.xlsx", "grid.XLS"}) {
        const QString file = dir.filePath(name);
        messages.fileNames = {file};
        shell::ExportaGridExcel(&grid);
        ASSERT_EQ(messages.texts().last(), QString::fromUtf8("Exportação do grid concluída.")) << name;
        const QJsonArray sheets = readBack(file);
        ASSERT_FALSE(sheets.isEmpty()) << name;
        const QString dump = QJsonDocument(sheets).toJson(QJsonDocument::Compact);
        EXPECT_TRUE(dump.contains("Peso (kg)")) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QString::fromUtf8("Açougue"))) << dump.toStdString();
        EXPECT_TRUE(dump.contains("1234.5")) << dump.toStdString();
        // The display format ",0.000" must come out in spreadsheet notation, with the grouping
        // written in full.
        EXPECT_TRUE(dump.contains("#,##0.000")) << dump.toStdString();
        EXPECT_TRUE(dump.contains("2026-12-15T07:30:00")) << dump.toStdString();
    }

    // An existing file is replaced only when the user agrees; other extensions are refused.
    const int before = int(messages.shown.size());
    messages.fileNames = {dir.filePath("grid.xlsx")};
    // After the refusal the question is the sole new message, so no completion text follows it.
    messages.answers = {ui::No};
    shell::ExportaGridExcel(&grid);
    EXPECT_EQ(messages.shown.size(), before + 1);
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Arquivo já existe. Deseja substituí-lo?"));
    messages.fileNames = {dir.filePath("grid.csv")};
    shell::ExportaGridExcel(&grid);
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Extensão de arquivo não suportada!"));
    EXPECT_FALSE(QFile::exists(dir.filePath("grid.csv")));
    messages.fileNames.clear(); // cancelled: nothing shown
    shell::ExportaGridExcel(&grid);
    // Two messages since the mark: the overwrite question and the refused extension. The cancelled
    // dialog added none.
    EXPECT_EQ(messages.shown.size(), before + 2);
}

TEST(GridExport, GroupsAreExpandedAndHiddenColumnsLeftOut) {
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({"Ordem", "Oculta", "Peso"});
    auto* group = new QStandardItem("Ordem 10");
    for (double w : {1.5, 2.25}) {
        auto* weight = new QStandardItem;
        // Stored as a double, not as text, which lets the column be recognised as Numero below.
        weight->setData(w, Qt::EditRole);
        group->appendRow({new QStandardItem("item"), new QStandardItem("x"), weight});
    }
    model.appendRow(group);
    QTreeView tree;
    tree.setModel(&model);
    // Hides the middle column, so "Peso" moves from index 2 in the model to index 1 in the
    // exported sheet.
    tree.setColumnHidden(1, true);
    const spreadsheet::Planilha sheet = shell::planilhaDoGrid(tree);
    ASSERT_EQ(sheet.colunas.size(), 2);
    EXPECT_EQ(sheet.colunas[1].titulo, "Peso");
    EXPECT_EQ(sheet.colunas[1].tipo, spreadsheet::Coluna::Tipo::Numero);
    // One group row plus its two children. The test never expands the tree, so the export must
    // walk the children itself; the last row carries the second weight, 2.25.
    ASSERT_EQ(sheet.linhas.size(), 3);
    EXPECT_EQ(sheet.linhas[0][0].toString(), "Ordem 10");
    EXPECT_EQ(sheet.linhas[2][1].toDouble(), 2.25);
}
