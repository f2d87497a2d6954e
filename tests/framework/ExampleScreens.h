/*
 * Builds a working list and editor pair over the table QELTA_PCP.FAMILIA for the tests. The list's
 * constructor sets the statements for reading and writing, then creates the editor on the same
 * dataset, so both work on one current record. The list's button handlers hand that dataset to the
 * editor, which adds, changes or deletes through it. The key of a new record is filled in just
 * before posting.
 */
#pragma once

// A list screen and its editor over the product families, built on the templates the way the
// business screens are.

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"
#include "framework/EntryGrid5.h"
#include "platform/db/DataSetModel.h"

#include <QFormLayout>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace qelta::test {

// The bound edits keep working on the dataset passed in, so it has to live as long as this dialog
// is used.
class TF_FamiliaDetalhe : public framework::TF_DetailGrid5 {
public:
    explicit TF_FamiliaDetalhe(db::DataSet& families, QWidget* parent = nullptr) : TF_DetailGrid5(parent) {
        setWindowTitle(QStringLiteral("Família"));
        auto* form = new QFormLayout;
        ClientLayout->addLayout(form);
        // Makes one bound edit and its form row. The object name is "E_" plus the field name, such
        // as E_CODIGO_FAMILIA, which differs from the member E_Codigo; a lookup by object name
        // needs the former.
        const auto edit = [&](const char* field, const char* label) {
            auto* e = new framework::TDBEdit(ClientArea);
            e->setObjectName(QString::fromLatin1("E_") + QLatin1String(field));
            e->setDataField(&families, QString::fromLatin1(field));
            form->addRow(QString::fromUtf8(label), e);
            return e;
        };
        E_Codigo = edit("CODIGO_FAMILIA", "Código");
        E_Descricao = edit("DESCRICAO", "Descrição");
        E_Peso = edit("PESO_MEDIO", "Peso médio");
        // Not bound to a field, so text typed here does not reach the dataset.
        Observacao = new QPlainTextEdit(ClientArea);
        Observacao->setFixedHeight(48);
        form->addRow(QStringLiteral("Observação"), Observacao);
        // A detail grid with the second pop-up menu.
        Itens = new QTableView(ClientArea);
        Itens->setObjectName(QStringLiteral("Itens"));
        // Two empty rows of three columns, owned by the view and unrelated to the families.
        auto* items = new QStandardItemModel(2, 3, Itens);
        Itens->setModel(items);
        Itens->setEditTriggers(QAbstractItemView::DoubleClicked);
        ClientLayout->addWidget(Itens);
        usaMenuGrade(Itens);
        // Counts how often the menu action fires, so a test can tell that it reached this screen.
        connect(Adiciona1, &QAction::triggered, this, [this] { ++adicionados; });
        resize(420, 320);
    }

    // Created with a Qt parent, which deletes them; do not delete them through these pointers.
    framework::TDBEdit* E_Codigo;
    framework::TDBEdit* E_Descricao;
    framework::TDBEdit* E_Peso;
    QPlainTextEdit* Observacao;
    QTableView* Itens;
    int adicionados = 0;
};

class TF_Familias : public framework::TF_EntryGrid5 {
public:
    explicit TF_Familias(QWidget* parent = nullptr) : TF_EntryGrid5(parent) {
        setWindowTitle(QStringLiteral("Famílias"));
        // The two marker comments need lines of their own after the first one. A filter writes its
        // conditions between them, and what follows the second marker is kept as the ordering.
        MainTable->setSql(QStringList{
            "SELECT ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, PESO_MEDIO",
            "FROM QELTA_PCP.FAMILIA",
            "/* Clausula WHERE */",
            "/* Clausula ORDER BY */",
            "ORDER BY CODIGO_FAMILIA",
        });
        MainTable->updateSql.insertSql = QStringList{
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, PESO_MEDIO)",
            "VALUES (:ID_FAMILIA, :CODIGO_FAMILIA, :DESCRICAO, :PESO_MEDIO)"};
        // The row is found by :OLD_ID_FAMILIA, and ID_FAMILIA is not among the columns set, so an
        // edit never changes the key.
        MainTable->updateSql.modifySql = QStringList{
            "UPDATE QELTA_PCP.FAMILIA SET CODIGO_FAMILIA = :CODIGO_FAMILIA, DESCRICAO = :DESCRICAO,",
            "PESO_MEDIO = :PESO_MEDIO WHERE ID_FAMILIA = :OLD_ID_FAMILIA"};
        MainTable->updateSql.deleteSql = QStringList{"DELETE FROM QELTA_PCP.FAMILIA WHERE ID_FAMILIA = :OLD_ID_FAMILIA"};
        // The key is drawn when the record is posted, so an untouched new record is not a change.
        MainTable->beforePost = [](db::DataSet& ds) {
            // A record that already has a key keeps it. On an empty table MAX is null, so COALESCE
            // gives 0 and the first key is 1; with 7 as the highest key the next is 8.
            if (ds.fieldByName("ID_FAMILIA").isNull())
                ds.fieldByName("ID_FAMILIA") = ds.connection()
                                                   .execute("SELECT COALESCE(MAX(ID_FAMILIA), 0) + 1 AS ID FROM QELTA_PCP.FAMILIA")
                                                   .scalar();
        };
        MainTable->setDisplayFormat("PESO_MEDIO", ",0.000");
        DS_MainTable->setCaption("CODIGO_FAMILIA", QStringLiteral("Código"));
        DS_MainTable->setCaption("DESCRICAO", QStringLiteral("Descrição"));
        DS_MainTable->setCaption("PESO_MEDIO", QStringLiteral("Peso médio"));
        // Has to come after the list's dataset is available, as the editor binds to it at once.
        // The list is its parent and deletes it.
        Detalhe = new TF_FamiliaDetalhe(*MainTable, this);
    }

    void B_NovoClick() override { Detalhe->NovoRegistro(*MainTable); }
    void B_AlteraClick() override { Detalhe->AlteraRegistro(*MainTable); }
    void B_ExcluiClick() override { Detalhe->ExcluiRegistro(*MainTable, true); }

    TF_FamiliaDetalhe* Detalhe;
};

} // namespace qelta::test
