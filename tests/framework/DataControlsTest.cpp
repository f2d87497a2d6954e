/*
 * Checks data-bound widgets against a local dataset, in both directions: a user's action must
 * reach the field, and a change or cancel on the dataset must reach the widget. A second test puts
 * a bound edit and a plain line edit in a dialog and presses its OK button while a focused field's
 * check throws. The dialog may close only when that check passes. Clicks and typing are simulated,
 * and the expectations read the dataset, the focus and the dialog result.
 */
#include "framework/DataControls.h"
#include "TestDb.h"
#include "WidgetDriving.h"
#include "framework/GlobalForm5.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"

#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qelta;
using db::FieldType;
using framework::TDBCheckBox;
using framework::TDBMemo;
using framework::TDBRadioGroup;

class DataControlsTest : public test::BothBackends {};
QELTA_BOTH_BACKENDS(DataControlsTest);

// One record serves the three widgets in turn. It is posted first, so the dataset is browsing when
// the first click comes and the move into edit can be seen.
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
    // A click on a read-only box must neither change the field nor call OnClick, hence two clicks
    // counted after three.
    box.click();
    EXPECT_EQ(ds.fieldByName("FLAG").asFloat(), 0);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(clicks, 2);

    TDBRadioGroup group("Operação");
    group.setColumns(3);
    group.setDataField(&ds, "OPERACAO");
    group.setItems({{"Produção", "P"}, {"Reprocesso", "R"}});
    // The field holds "X", which matches neither "P" nor "R", so no button is selected.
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
    // Stores the memo's text in the field, line break included.
    memo.gravaCampo();
    EXPECT_EQ(ds.fieldByName("TEXTO").asString(), "linha 1\nlinha 2");
    // Cancel returns to the posted record: TEXTO is null again, so the memo empties, and OPERACAO
    // is "X" again, so the group loses its selection.
    ds.cancel();
    EXPECT_EQ(memo.toPlainText(), ""); // shows the field again
    EXPECT_EQ(group.itemIndex(), -1);
}

// "&OK" of a dialog whose focused field refuses to be left (its check fails, or shows its own
// message and aborts) keeps the dialog open with the focus on that field.
TEST_P(DataControlsTest, DialogStaysOpenWhileTheFocusedFieldRefusesToBeLeft) {
    db::DataSet ds(conn());
    ds.openLocal({{"QUANTIDADE", FieldType::Number}});
    ds.append();
    framework::TFilter5 dialog;
    auto* edit = new framework::TDBEdit(dialog.ClientArea);
    dialog.ClientLayout->addWidget(edit);
    edit->setDataField(&ds, "QUANTIDADE");
    int checks = 0;
    // Refuses in two ways: an error with a message for zero or less, and db::Abort above 100. The
    // counter shows how often the check ran.
    edit->OnExit = [&](QWidget*) {
        ++checks;
        const double q = ds.fieldByName("QUANTIDADE").asFloat();
        if (q <= 0)
            throw db::UserError("Quantidade deve ser maior que zero");
        if (q > 100)
            throw db::Abort();
    };
    auto* plain = new QLineEdit(dialog.ClientArea); // a check on a plain field, as station dialogs do
    dialog.ClientLayout->addWidget(plain);
    // Qt does not support exceptions leaving a slot, so the throwing check is wrapped in
    // ui::guard.
    QObject::connect(plain, &QLineEdit::editingFinished, &dialog, ui::guard([plain] {
                         if (plain->text() == "X")
                             throw db::UserError("Valor inválido");
                     }));
    test::mostra(dialog);

    // "0" takes the UserError path and "500" the Abort path; both must keep the dialog open and
    // the focus in place.
    for (const char* refused : {"0", "500"}) {
        test::digita(edit, refused);
        dialog.SpeedButton2->click();
        EXPECT_TRUE(dialog.isVisible()) << refused;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << refused;
        EXPECT_EQ(QApplication::focusWidget(), edit) << refused;
    }
    test::digita(plain, "X");
    dialog.SpeedButton2->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), plain);

    test::digita(plain, "Y");
    dialog.SpeedButton2->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    test::mostra(dialog);
    test::digita(edit, "12");
    // Taken after the typing, so the comparison covers the click alone: one press of OK must run
    // the check exactly once, not once for the focus change and again for the closing.
    const int before = checks;
    dialog.SpeedButton2->click();
    EXPECT_EQ(checks, before + 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ds.fieldByName("QUANTIDADE").asFloat(), 12);
}
