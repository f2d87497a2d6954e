/*
 * Checks the text helpers and the widget helpers against small fixed examples. The text part
 * covers replacement, values after an equals sign, hexadecimal decoding, the computer name and SQL
 * blocks that are switched on and off through comment markers. The widget part builds controls in
 * memory, without showing them, and checks how toolbar buttons are placed and how a whole form is
 * enabled or disabled.
 */
#include "shell/TextRoutines.h"
#include "shell/WidgetRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTableView>
#include <gtest/gtest.h>

using namespace qelta::shell;

TEST(TextRoutines, ReplaceValueAfterEqualsAndHex) {
    EXPECT_EQ(SubstituiTodos("a.b.c", ".", ".."), "a..b..c"); // the replacement is not searched again
    // An empty search text returns the input unchanged.
    EXPECT_EQ(SubstituiTodos("abc", "", "x"), "abc");
    EXPECT_EQ(SubstituiTodos("AaA", "a", "b"), "AbA");

    EXPECT_EQ(ValorAposIgual("A=123"), "123");
    // The value is cut at 22 characters, so 30 become 22. The split is at the first equals sign,
    // which is why "K=a=b" keeps "a=b", and text without one gives an empty string.
    EXPECT_EQ(ValorAposIgual("K=" + QString(30, 'x')), QString(22, 'x'));
    EXPECT_EQ(ValorAposIgual("K=a=b"), "a=b");
    EXPECT_EQ(ValorAposIgual("sem igual"), "");

    // Each character takes four digits, low byte first: "4100" is 0x0041, the letter A, and "e700"
    // is 0x00E7, the letter ç.
    const std::pair<const char*, QString> hex[] = {
        {"41004200", "AB"},
        {"410042000", "AB"},                       // odd trailing digit ignored
        {"410042", "A"},                           // odd trailing byte ignored
        {"4100ZZ4200", "A"},                       // stops at the first pair that is not hexadecimal
        {"e700e300", QString::fromUtf8("çã")},
        {"", ""},
    };
    for (const auto& [in, out] : hex)
        EXPECT_EQ(HexParaTexto(in), out) << in;
    EXPECT_EQ(Iif(true, 1, 2), 1);
    EXPECT_EQ(Iif<QString>(false, "a", "b"), "b");
}

// A block that is on lies between an (I) and an (F) marker, each a closed comment, so its SQL is
// live. Switching it off turns the whole block into one comment with (R) at both ends and doubles
// each colon inside, even in '10:30'. Switching it on halves them again, so "C::text" becomes
// "C::::text" and returns intact. Both FILTRO blocks change together.
TEST(TextRoutines, SqlBlocksSwitchOffAndBackExactly) {
    const QString sql = "SELECT * FROM T WHERE 1 = 1\n"
                        "/*FILTRO(I)*/ AND A = :valor AND B = '10:30' /*FILTRO(F)*/\n"
                        "/*DESCRICAO(I)*/ ORDER BY TMP.DESCRICAO /*DESCRICAO(F)*/\n"
                        "/*CODIGO(I)*/ ORDER BY TMP.CODIGO /*CODIGO(F)*/\n"
                        "/*FILTRO(I)*/ AND C::text = :outro /*FILTRO(F)*/";
    const QString off = AlternaBlocos(sql, {"FILTRO"}, false);
    EXPECT_EQ(off, "SELECT * FROM T WHERE 1 = 1\n"
                   "/*FILTRO(R) AND A = ::valor AND B = '10::30' FILTRO(R)*/\n"
                   "/*DESCRICAO(I)*/ ORDER BY TMP.DESCRICAO /*DESCRICAO(F)*/\n"
                   "/*CODIGO(I)*/ ORDER BY TMP.CODIGO /*CODIGO(F)*/\n"
                   "/*FILTRO(R) AND C::::text = ::outro FILTRO(R)*/");
    EXPECT_EQ(AlternaBlocos(off, {"FILTRO"}, true), sql);

    // All orderings off, then the chosen one on.
    const QString chosen = AlternaBlocos(AlternaBlocos(sql, {"DESCRICAO", "CODIGO"}, false), {"CODIGO"}, true);
    EXPECT_TRUE(chosen.contains("/*DESCRICAO(R) ORDER BY TMP.DESCRICAO DESCRICAO(R)*/"));
    EXPECT_TRUE(chosen.contains("/*CODIGO(I)*/ ORDER BY TMP.CODIGO /*CODIGO(F)*/"));

    // Missing markers, or a start without its end, leave the text alone.
    EXPECT_EQ(AlternaBlocos(sql, {"NAO_EXISTE"}, false), sql);
    const QString broken = "SELECT 1 /*X(I)*/ AND :a";
    // Without the (F) marker nothing is touched; even the colon of ":a" stays single.
    EXPECT_EQ(AlternaBlocos(broken, {"X"}, false), broken);
    EXPECT_EQ(AlternaBlocos(sql, {"FILTRO"}, true), sql); // already on
}

// A usable ClientName is trimmed and upper-cased. Names such as "AB", "Console", one with a
// question mark or one with a non-ASCII character are rejected, and the host name is used instead,
// cut to 15 characters and upper-cased.
TEST(TextRoutines, ComputerNameFallsBackToTheHostName) {
    const QString host = QSysInfo::machineHostName().left(15).toUpper();
    const std::pair<const char*, QString> cases[] = {
        {"term-07", "TERM-07"}, {"  ts-client  ", "TS-CLIENT"}, {"AB", host},       {"", host},
        {"Console", host},      {"MS Sans Serif", host},        {"ab?cd", host},    {"caixa\xc3\xbf", host},
    };
    for (const auto& [client, expected] : cases) {
        qputenv("ClientName", client);
        EXPECT_EQ(NomeComputador(), expected) << client;
    }
    qunsetenv("ClientName");
    EXPECT_EQ(NomeComputador(), host);
    EXPECT_TRUE(DiretorioTemporario().endsWith(QDir::separator()));
}

TEST(WidgetRoutines, ToolbarFollowsTagsAndSkipsHiddenButtons) {
    QWidget bar;
    auto add = [&](int tag, int width, bool hidden) {
        auto* b = new QPushButton(&bar);
        b->setProperty("tag", tag);
        b->resize(width, 20);
        // Starts each button at x = 500, so one that the routine leaves alone is easy to
        // recognise.
        b->move(500, 3);
        b->setHidden(hidden);
        return b;
    };
    QPushButton* b0 = add(0, 50, false);
    QPushButton* b2 = add(2, 70, false);
    QPushButton* b1 = add(1, 60, false);
    QPushButton* hidden = add(3, 40, true);
    QPushButton* outside = add(9, 30, false);
    QPushButton* b4 = add(4, 20, false);
    OrdenaBotoesBarra(&bar);
    // Positions add up the widths in tag order, not in order of creation: 0, then 50, then 50 + 60
    // = 110, then 110 + 70 = 180 for tag 4. The hidden button with tag 3 takes no room, and both
    // it and the one with tag 9 stay at 500.
    EXPECT_EQ(b0->x(), 0);
    EXPECT_EQ(b1->x(), 50);
    EXPECT_EQ(b2->x(), 110);
    EXPECT_EQ(hidden->x(), 500);
    EXPECT_EQ(b4->x(), 180);
    EXPECT_EQ(outside->x(), 500);
    EXPECT_EQ(b2->y(), 3);
}

TEST(WidgetRoutines, ControlsAreEnabledByKind) {
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* label = new QLabel("rótulo", &form);
    auto* panel = new QWidget(&form);
    auto* inner = new QCheckBox(panel);
    auto* combo = new QComboBox(panel);
    auto* grid = new QTableView(&form);
    auto* radios = new QGroupBox(&form);
    new QRadioButton(radios);
    HabilitaControles(&form, false);
    // A text field becomes read-only but stays enabled, whereas check boxes, combos, grids and
    // group boxes are disabled.
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_FALSE(radios->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    // The panel must stay enabled while its children are handled one by one, because disabling a
    // parent in Qt disables everything inside it.
    EXPECT_TRUE(panel->isEnabled());
    HabilitaControles(&form, true);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_TRUE(grid->isEnabled());
}
