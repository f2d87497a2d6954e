/*
 * Checks how the parameters named in a layout's SQL are matched with the values of a print
 * request. Record layouts get a bind list that covers the names found, with null where no value
 * applies; template layouts get a typed list that leaves unknown names out. Both are built from
 * the same request, whose dates carry a time so that the different date handling shows. The last
 * test covers lookup by name in the template list.
 */
#include "labels/LayoutParameters.h"
#include "platform/db/DateTime.h"

#include <gtest/gtest.h>

using namespace qelta;
using namespace qelta::labels;

namespace {

LayoutRequest job() {
    LayoutRequest r;
    r.numeroCaixa = "000123";
    r.pesoLiquido = 12.345;
    r.dataProducao = db::naive(QDate(2026, 3, 5), QTime(8, 15, 30));
    r.dataValidade = db::naive(QDate(2026, 4, 5), QTime(8, 15, 30));
    r.maquina = 7.0;
    r.banda = 2;
    r.rastreabilidade = "L1";
    r.idTabelaPcp = 55.0;
    return r;
}

TEST(LayoutParameters, RecordLayoutsBindOnlyWhatTheirSqlNames) {
    const QString sql = "SELECT * FROM T WHERE A = :numero_caixa AND B = :PESO_LIQUIDO AND C = :PESO "
                        "AND D <= :DATA_VALIDADE AND E = :MAQUINA AND F = :RASTREABILIDADE AND G = :DATA "
                        "AND H = :BANDA AND I = :OUTRO AND J = :PESO";
    // PESO occurs twice in the SQL but is bound once. Names keep the order of their first
    // appearance and the spelling of the SQL, while find() ignores case.
    const db::Params p = recordLayoutParams(sql, job());
    QStringList names;
    for (int i = 0; i < p.size(); ++i)
        names << p.at(i).name;
    EXPECT_EQ(names, QStringList({"numero_caixa", "PESO_LIQUIDO", "PESO", "DATA_VALIDADE", "MAQUINA",
                                  "RASTREABILIDADE", "DATA", "BANDA", "OUTRO"}));
    EXPECT_EQ(p.find("NUMERO_CAIXA")->value, QVariant("000123"));
    EXPECT_EQ(p.find("PESO")->value.toDouble(), 12.345);
    EXPECT_EQ(p.find("PESO_LIQUIDO")->value.toDouble(), 12.345);
    EXPECT_EQ(p.find("DATA_VALIDADE")->value.toDateTime(), db::naive(QDate(2026, 4, 5))); // date part only
    // The request holds the number 7.0, which must become the text "7" without a decimal part.
    EXPECT_EQ(p.find("MAQUINA")->value, QVariant("7"));                                   // a text parameter
    EXPECT_EQ(p.find("MAQUINA")->type, db::FieldType::Text);
    EXPECT_EQ(p.find("BANDA")->type, db::FieldType::Number);
    // Template-only and unknown names stay null.
    EXPECT_FALSE(p.find("RASTREABILIDADE")->value.isValid());
    EXPECT_FALSE(p.find("DATA")->value.isValid());
    EXPECT_FALSE(p.find("OUTRO")->value.isValid());
}

TEST(LayoutParameters, TemplateListOffersTheNamedParametersWithTheirTypes) {
    const TParametrosEtiquetaList list = templateLayoutParams(
        "SELECT :DATA, :data_validade, :RASTREABILIDADE, :ID_TABELA_PCP, :BANDA, :X", job());
    // Six names are in the SQL, but X has no value in the request and is not offered, which leaves
    // five.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Get(0).nome, "DATA");
    EXPECT_EQ(list.Get(0).tipoDados, TipoDados::DataHora);
    // DATA takes the production date with its time; the record list above leaves the same name
    // null.
    EXPECT_EQ(list.Get(0).valor.toDateTime(), db::naive(QDate(2026, 3, 5), QTime(8, 15, 30)));
    EXPECT_EQ(list.Get(1).valor.toDateTime(),
              db::naive(QDate(2026, 4, 5), QTime(8, 15, 30))); // with its time
    EXPECT_EQ(list.GetParam("rastreabilidade")->valor, QVariant("L1"));
    EXPECT_EQ(list.GetParam("Id_Tabela_Pcp")->tipoDados, TipoDados::Float);
    EXPECT_EQ(list.GetParam("BANDA")->tipoDados, TipoDados::Inteiro);
    EXPECT_EQ(list.GetParam("X"), nullptr);
}

TEST(ParametrosEtiqueta, GetParamFindsTheFirstEntryOfANameInAnyCase) {
    TParametrosEtiquetaList list;
    list.Add("Peso", 1.5, TipoDados::Float);
    list.Add("PESO", 2.5, TipoDados::Float);
    list.Add("CRACHA", "9", TipoDados::Texto);
    // With two entries of one name the earlier wins, so 2.5 can be reached only by index.
    EXPECT_EQ(list.GetParam("peso")->valor.toDouble(), 1.5);
    EXPECT_EQ(list.Get(1).valor.toDouble(), 2.5);
    EXPECT_EQ(list.GetParam("nada"), nullptr);
    // The numbers themselves are fixed, as they appear in operator messages.
    EXPECT_EQ(int(TipoDados::Texto), 1);
    EXPECT_EQ(int(TipoDados::DataHora), 11);
}

} // namespace
