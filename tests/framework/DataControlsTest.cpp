#include "TestDb.h"
#include "framework/DataControls.h"

#include <QRadioButton>

using namespace qelta;
using db::FieldType;
using framework::TDBCheckBox;
using framework::TDBMemo;
using framework::TDBRadioGroup;

class DataControlsTest : public test::BothBackends {};
QELTA_BOTH_BACKENDS(DataControlsTest);

TEST_P(DataControlsTest, BoxesGroupsAndMemosFollowAndWriteTheirFields) {
    db::DataSet ds(conn());
    ds.openLocal({{"FLAG", FieldType::Number}, {"OPERACAO", FieldType::Text}, {"TEXTO", FieldType::Text}});
    ds.append();
    ds.fieldByName("OPERACAO") = "X"; // a value the group does not offer
    ds.post();

    TDBCheckBox box("Flag");
    box.setDataField(&ds, "FLAG");
    EXPECT_FALSE(box.isChecked()); // null reads as 0
    int clicks = 0;
    box.OnClick = [&](TDBCheckBox*) { ++clicks; };
    box.click();
    EXPECT_EQ(ds.state(), db::DataSet::State::Edit); // a browsed record goes into edit
    EXPECT_EQ(ds.fieldByName("FLAG").asFloat(), 1);
    box.click();
    EXPECT_EQ(ds.fieldByName("FLAG").asFloat(), 0);
    box.setReadOnly(true);
    box.click();
    EXPECT_EQ(ds.fieldByName("FLAG").asFloat(), 0);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(clicks, 2);

    TDBRadioGroup group("Operação");
    group.setColumns(3);
    group.setDataField(&ds, "OPERACAO");
    group.setItems({{"Produção", "P"}, {"Reprocesso", "R"}});
    EXPECT_EQ(group.itemIndex(), -1);
    QString changed;
    group.OnChange = [&](TDBRadioGroup* g) { changed = g->value(g->itemIndex()).toString(); };
    group.button(1)->click();
    EXPECT_EQ(ds.fieldByName("OPERACAO").asString(), "R");
    EXPECT_EQ(changed, "R");
    ds.fieldByName("OPERACAO") = "P"; // the group follows the field
    EXPECT_TRUE(group.button(0)->isChecked());
    EXPECT_FALSE(group.button(1)->isChecked());

    TDBMemo memo;
    memo.setDataField(&ds, "TEXTO");
    memo.setPlainText("linha 1\nlinha 2");
    memo.gravaCampo();
    EXPECT_EQ(ds.fieldByName("TEXTO").asString(), "linha 1\nlinha 2");
    ds.cancel();
    EXPECT_EQ(memo.toPlainText(), ""); // shows the field again
    EXPECT_EQ(group.itemIndex(), -1);
}
