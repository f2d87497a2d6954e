/*
 * Checks how an order of external processing is tied to its invoices: outgoing ones as shipments,
 * incoming ones as returns. The searches offer candidates, a chosen invoice is copied into a row
 * of a DataSet, the rule validates that row, and post stores it through the update SQL of the same
 * rules. Returns depend on a shipment already stored for the order, so the tests link invoice 201
 * before they touch returns. The refusals are RecusaRegra exceptions, compared by their text.
 */
#include "scheduling/rules/RegrasBeneficiamento.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/server/ServerCode.h"

#include <functional>

using namespace qelta;
using scheduling::RecusaRegra;
using scheduling::RegrasBeneficiamento;
using scheduling::TipoMensagem;

namespace {

// The expected messages have accented letters, so the literals are decoded as UTF-8 before the
// comparison.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// An empty result means the rule accepted. An exception of another type is not caught and fails
// the test.
template <typename F> QString recusa(F&& f) {
    try {
        f();
        return {};
    } catch (const RecusaRegra& e) {
        return e.message();
    }
}

} // namespace

// An order of an external-processing line sent to entity 50 (client 70 and supplier 80). Outgoing
// invoices: 201 authorised in an external-processing category (the one to offer), 202 only
// generated, 203 of an ordinary category, 204 of another company, 205 of another client. Incoming
// invoices of supplier 80: 301 closed, 302 still open, 303 closed but already returned on order 1002.
class RegrasBeneficiamentoTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // The base SetUp can skip the test but cannot end this function, so nothing may touch the
        // connection before this question.
        if (IsSkipped())
            return;
        // Entity 52 (code 520) is neither client nor supplier, and entity 51 is a client but no
        // supplier; terceiro is tried with both. Category 5 carries document model '01' while the
        // electronic invoice model is '55', which lets a test tell from which of the two a
        // shipment took its model.
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) VALUES (1, 1, 'BENEFICIAMENTO', 1, 'B');"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
            "ORIGEM, OPERACAO, ID_ENTIDADE_TERCEIRA) VALUES (1001, 1, 1, 'A', 'B', 'P', 50);"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
            "ORIGEM, OPERACAO, ID_ENTIDADE_TERCEIRA) VALUES (1002, 1, 1, 'A', 'B', 'P', 50);"
            "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, CODIGO_ENTIDADE, NOME, NOME_FANTASIA) VALUES (50, "
            "500, 'Charcutaria Terceira Ltda', 'Terceira');"
            "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, CODIGO_ENTIDADE, NOME, NOME_FANTASIA) VALUES (51, "
            "510, 'Outro Cliente', 'Outro');"
            "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, CODIGO_ENTIDADE, NOME, NOME_FANTASIA) VALUES (52, "
            "520, 'Transportadora', 'Transp');"
            "INSERT INTO QELTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, ID_ENTIDADE) VALUES (70, "
            "'Charcutaria Terceira Ltda', 50);"
            "INSERT INTO QELTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, ID_ENTIDADE) VALUES (71, "
            "'Outro Cliente', 51);"
            "INSERT INTO QELTA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, ID_ENTIDADE) VALUES (80, "
            "'Charcutaria Terceira Ltda', 50);"
            "INSERT INTO QELTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO, "
            "BENEFICIAMENTO_EXTERNO, ID_MODELO_DOCUMENTO_EFD) VALUES (5, 'Remessa p/ industrializacao', 1, 2);"
            "INSERT INTO QELTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO, "
            "BENEFICIAMENTO_EXTERNO) VALUES (6, 'Venda', 0);"
            "INSERT INTO QELTA_FIS.MODELO_DOCUMENTO_EFD (ID_MODELO_DOCUMENTO_EFD, CODIGO, DESCRICAO) VALUES "
            "(1, '55', 'NF-e');"
            "INSERT INTO QELTA_FIS.MODELO_DOCUMENTO_EFD (ID_MODELO_DOCUMENTO_EFD, CODIGO, DESCRICAO) VALUES "
            "(2, '01', 'Nota fiscal');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (901, 'Carne suina');"
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (902, 'Presunto');");
        // The arguments are sequence, invoice number, situation, category, client and company, in
        // that order; all but the situation are plain integers, so a swap would still compile.
        const auto saida = [&](int seq, int nota, const char* sit, int cat, int cliente, int empresa) {
            conn().execute("INSERT INTO QELTA_MAT.NOTA_SAIDA (SEQUENCIAL_NOTA_SAIDA, CODIGO_EMPRESA, ESPECIE, "
                           "SERIE, NOTA_SAIDA, SITUACAO, SEQUENCIAL_CATEGORIA_PEDIDO, CODIGO_CLIENTE) VALUES "
                           "(:s, :e, 'NFE', '1', :n, :sit, :c, :cli)",
                           {{"s", seq}, {"e", empresa}, {"n", nota}, {"sit", sit}, {"c", cat}, {"cli", cliente}});
        };
        // Each invoice after 201 differs from it in one search condition: 202 in the situation,
        // 203 in the category, 204 in the company and 205 in the client. A condition dropped from
        // the search lets exactly one of them through.
        saida(201, 1201, "I", 5, 70, 1);
        saida(202, 1202, "G", 5, 70, 1);
        saida(203, 1203, "I", 6, 70, 1);
        saida(204, 1204, "I", 5, 70, 2);
        saida(205, 1205, "I", 5, 71, 1);
        const auto entrada = [&](int seq, int nota, const char* sit) {
            conn().execute("INSERT INTO QELTA_MAT.NOTA_ENTRADA (SEQUENCIAL_NOTA_ENTRADA, CODIGO_EMPRESA, "
                           "ESPECIE, SERIE, NOTA_ENTRADA, SITUACAO, CODIGO_FORNECEDOR) VALUES (:s, 1, 'NFE', "
                           "'1', :n, :sit, 80)",
                           {{"s", seq}, {"n", nota}, {"sit", sit}});
        };
        entrada(301, 7301, "F");
        entrada(302, 7302, "A");
        entrada(303, 7303, "F");
        // Invoice 201 alone gets an electronic invoice row. Of the returned items, 2 and 3 belong
        // to invoice 301, the first untyped and the second already 'SV'; item 4 belongs to 303,
        // which order 1002 returned, and has no type either.
        conn().executeScript(
            "INSERT INTO QELTA_NFE.NOTA_FISCAL (ID_NOTA_FISCAL, SEQUENCIAL_NOTA_SAIDA, ID_MODELO_DOCUMENTO_EFD, "
            "FORMA_EMISSAO) VALUES (1, 201, 1, '1');"
            "INSERT INTO QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO (ID_TABELA_PCP_RET_BENEFI, ID_TABELA_PCP, "
            "SEQUENCIAL_NOTA_ENTRADA, TIPO_RETORNO) VALUES (1, 1002, 303, 'A');"
            "INSERT INTO QELTA_NFE.ITEM_NOTA (ID_ITEM_NOTA, SEQUENCIAL_NOTA_SAIDA, CODIGO_MATERIAL, QUANTIDADE, "
            "UNIDADE_MEDIDA, CFOP) VALUES (1, 201, 901, 500, 'KG', '5901');"
            "INSERT INTO QELTA_NFE.ITEM_NOTA (ID_ITEM_NOTA, SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL, "
            "QUANTIDADE, UNIDADE_MEDIDA, CFOP) VALUES (2, 301, 902, 450, 'KG', '1902');"
            "INSERT INTO QELTA_NFE.ITEM_NOTA (ID_ITEM_NOTA, SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL, "
            "QUANTIDADE, UNIDADE_MEDIDA, CFOP, TIPO_RETORNO_PRODUCAO_EXTERNA) VALUES (3, 301, 901, 5, 'KG', "
            "'1903', 'SV');"
            "INSERT INTO QELTA_NFE.ITEM_NOTA (ID_ITEM_NOTA, SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL, "
            "QUANTIDADE, UNIDADE_MEDIDA, CFOP) VALUES (4, 303, 902, 10, 'KG', '1902');");
    }

    // Opens one of the tab's lists for order 1001. The order is fixed here, so a list of another
    // order has to be built by hand.
    std::unique_ptr<db::DataSet> lista(const QStringList& sql, const db::UpdateSql& gravacao) {
        auto ds = std::make_unique<db::DataSet>(conn());
        ds->setSql(sql);
        ds->setParam("ID_TABELA_PCP", 1001);
        ds->updateSql = gravacao;
        ds->open();
        return ds;
    }
    std::unique_ptr<db::DataSet> remessas(RegrasBeneficiamento& r) {
        return lista(r.sqlRemessas(), RegrasBeneficiamento::gravacaoRemessa(conn()));
    }
    std::unique_ptr<db::DataSet> retornos(RegrasBeneficiamento& r) {
        return lista(r.sqlRetornos(), RegrasBeneficiamento::gravacaoRetorno(conn()));
    }
    // Links an outgoing invoice to the order the way the tab does.
    void remessa(RegrasBeneficiamento& r, db::DataSet& ds, int nota) {
        // The rules fill the row under edition, so insert comes first. Validation has to follow
        // the copy, as a row without invoice is refused, and post comes last so that a refused row
        // is never stored.
        ds.insert();
        r.novaRemessa(ds, 50, "PLANEJADOR", QDate(2026, 12, 14));
        r.copiaNotaSaida(ds, nota);
        r.validaRemessa(ds);
        ds.post();
    }
    QList<int> pesquisa(const QString& sql, const db::Params& p) {
        QList<int> codigos;
        const db::ResultSet rs = conn().execute(sql, p);
        // The invoice's sequence is taken from the fourth column of either search, by position:
        // changing the column order in the SQL changes what this returns.
        for (const auto& row : rs.rows)
            codigos << row.value(3).toInt();
        return codigos;
    }
};

TEST_P(RegrasBeneficiamentoTest, SearchesOfferOnlyTheInvoicesTheOrderMayTake) {
    RegrasBeneficiamento r(conn(), 1001);
    // The argument is the entity of the third party, 50, not its client code 70; the rules find
    // the client from it.
    EXPECT_EQ(pesquisa(r.sqlPesquisaNotaSaida(), r.parametrosNotaSaida(50)), QList<int>({201}));
    // Returns are asked for only once something was shipped.
    EXPECT_EQ(recusa([&] { r.parametrosNotaEntrada(50); }), u8("É Necessário Informar as Notas de Remessa!"));
    auto rem = remessas(r);
    remessa(r, *rem, 201);
    EXPECT_EQ(pesquisa(r.sqlPesquisaNotaEntrada(), r.parametrosNotaEntrada(50)), QList<int>({301}));

    // 303 went back on order 1002; 301, once linked here, is no longer offered either.
    auto ret = retornos(r);
    // The return has to be posted before the search runs again, since the search leaves out the
    // invoices found among the stored returns.
    ret->insert();
    r.novoRetorno(*ret, "PLANEJADOR", QDate(2026, 12, 14));
    r.copiaNotaEntrada(*ret, 301);
    ret->fieldByName("TIPO_RETORNO").setValue("A");
    RegrasBeneficiamento::validaRetorno(*ret);
    ret->post();
    EXPECT_TRUE(pesquisa(r.sqlPesquisaNotaEntrada(), r.parametrosNotaEntrada(50)).isEmpty());
}

// A shipment's display columns come from two places: copiaNotaSaida fills them in the new row, and
// sqlRemessas reads them back later. The same expectations are run on both, so a column changed in
// one place and not in the other is noticed.
TEST_P(RegrasBeneficiamentoTest, AChosenInvoiceBringsItsDetailsAndTheListShowsThemAsStored) {
    RegrasBeneficiamento r(conn(), 1001);
    auto rem = remessas(r);
    remessa(r, *rem, 201);
    const auto confere = [&](db::DataSet& ds) {
        EXPECT_EQ(ds.fieldByName("NOTA_SAIDA").value().toInt(), 1201);
        // The electronic invoice's model wins over the category's.
        EXPECT_EQ(ds.fieldByName("CODIGO_MODELO").value().toString(), "55");
        EXPECT_EQ(ds.fieldByName("DESCRICAO_SITUACAO").value().toString(), "Autorizada");
        EXPECT_EQ(ds.fieldByName("RAZAO_SOCIAL").value().toString(), "Charcutaria Terceira Ltda");
        EXPECT_EQ(ds.fieldByName("ID_ENTIDADE_CLIENTE").value().toInt(), 50);
        // The code '1' stored for invoice 201 is shown as its description. Comparing with the
        // server function keeps the wording out of this test; the check for "Normal" further down
        // makes sure the function really returns a text.
        EXPECT_EQ(ds.fieldByName("FORMA_EMISSAO").value().toString(),
                  server::call(conn(), "QELTA_NFE.PKG_NFE.DESCRICAO_FORMA_EMISSAO", {"1"}).toString());
        EXPECT_EQ(ds.fieldByName("USUARIO").value().toString(), "PLANEJADOR");
    };
    confere(*rem);
    auto relida = remessas(r);
    ASSERT_EQ(relida->recordCount(), 1);
    confere(*relida);
    EXPECT_TRUE(server::call(conn(), "QELTA_NFE.PKG_NFE.DESCRICAO_FORMA_EMISSAO", {"1"}).toString().startsWith(
        "Normal"));
    // A code the function does not know gives an invalid value instead of an empty text.
    EXPECT_FALSE(server::call(conn(), "QELTA_NFE.PKG_NFE.DESCRICAO_FORMA_EMISSAO", {"8"}).isValid());

    // Without an electronic invoice the category gives the model.
    conn().execute("UPDATE QELTA_MAT.NOTA_SAIDA SET SITUACAO = 'X' WHERE SEQUENCIAL_NOTA_SAIDA = 205");
    rem->insert();
    r.novaRemessa(*rem, 50, "PLANEJADOR", QDate(2026, 12, 14));
    // copiaNotaSaida takes invoice 205 although it belongs to client 71 and its situation is now
    // 'X': the conditions on what may be offered lie in the search, not in the copy.
    r.copiaNotaSaida(*rem, 205);
    EXPECT_EQ(rem->fieldByName("CODIGO_MODELO").value().toString(), "01");
    EXPECT_EQ(rem->fieldByName("DESCRICAO_SITUACAO").value().toString(), "Divergente");
    // Invoice 205 has no electronic invoice row, so there is no form of emission to describe.
    EXPECT_FALSE(rem->fieldByName("FORMA_EMISSAO").value().isValid());
    rem->cancel();

    // The shipped items of the linked invoices.
    auto itens = lista(RegrasBeneficiamento::sqlItensRemessa(), {});
    ASSERT_EQ(itens->recordCount(), 1);
    EXPECT_EQ(itens->fieldByName("NOME").value().toString(), "Carne suina");
    EXPECT_EQ(itens->fieldByName("QUANTIDADE").value().toDouble(), 500);
}

TEST_P(RegrasBeneficiamentoTest, RefusalsCarryTheirMessages) {
    RegrasBeneficiamento r(conn(), 1001);
    auto rem = remessas(r);
    auto ret = retornos(r);
    const QDate hoje(2026, 12, 14);
    // The argument is the entity code the user types, not the id. Code 520 exists without being
    // client or supplier and 999 does not exist, and both get the same message.
    EXPECT_EQ(recusa([&] { r.terceiro(520); }), u8("Entidade não cadastrada como Fornecedor ou Cliente!"));
    EXPECT_EQ(recusa([&] { r.terceiro(999); }), u8("Entidade não cadastrada como Fornecedor ou Cliente!"));
    // Being a client is enough; entity 51 has no supplier row. The second value of the pair is the
    // trade name.
    EXPECT_EQ(r.terceiro(510).second, "Outro");

    rem->insert();
    EXPECT_EQ(recusa([&] { r.novaRemessa(*rem, QVariant(), "P", hoje); }),
              u8("É Necessário informar a entidade de terceiro!"));
    // The refusal above left the row in insertion, so the same row is filled again without another
    // insert.
    r.novaRemessa(*rem, 50, "P", hoje);
    // This refusal is caught by hand because the kind of message and the title are checked too,
    // which recusa drops.
    try {
        r.validaRemessa(*rem);
        ADD_FAILURE() << "a shipment without invoice was accepted";
    } catch (const RecusaRegra& e) {
        EXPECT_EQ(e.message(), u8("É necessario informar a Nota de Saída."));
        EXPECT_EQ(e.tipo, TipoMensagem::Erro);
        EXPECT_EQ(e.titulo, u8("Programação da Produção"));
    }
    rem->cancel();

    ret->insert();
    // No shipment is stored at this point, as the one above was cancelled, so a return cannot even
    // be started.
    EXPECT_EQ(recusa([&] { r.novoRetorno(*ret, "P", hoje); }), u8("É Necessário Informar as Notas de Remessa!"));
    ret->cancel();

    // The same outgoing invoice twice on one order, as a new row or by changing another row.
    remessa(r, *rem, 201);
    rem->insert();
    r.novaRemessa(*rem, 50, "P", hoje);
    r.copiaNotaSaida(*rem, 201);
    EXPECT_EQ(recusa([&] { r.validaRemessa(*rem); }), u8("Atenção! Esta nota já esta lançada para esta O.P!"));
    rem->cancel();
    conn().execute("UPDATE QELTA_MAT.NOTA_SAIDA SET CODIGO_CLIENTE = 70 WHERE SEQUENCIAL_NOTA_SAIDA = 205");
    remessa(r, *rem, 205);
    // The row of 205 is changed to 201, which another row of the order already holds. The
    // duplicate check therefore has to work for an edited row as well as for a new one.
    rem->edit();
    r.copiaNotaSaida(*rem, 201);
    EXPECT_EQ(recusa([&] { r.validaRemessa(*rem); }), u8("Atenção! Esta nota já esta lançada para esta O.P!"));
    rem->cancel();
    // Another order may take it.
    RegrasBeneficiamento outra(conn(), 1002);
    // Built by hand because lista is bound to order 1001. It gets no update SQL since its row is
    // cancelled and never posted.
    auto remOutra = std::make_unique<db::DataSet>(conn());
    remOutra->setSql(outra.sqlRemessas());
    remOutra->setParam("ID_TABELA_PCP", 1002);
    remOutra->open();
    remOutra->insert();
    outra.novaRemessa(*remOutra, 50, "P", hoje);
    outra.copiaNotaSaida(*remOutra, 201);
    // Invoice 201 is already on order 1001, yet order 1002 passes: duplicates are looked for
    // within one order.
    EXPECT_EQ(recusa([&] { outra.validaRemessa(*remOutra); }), QString());
    remOutra->cancel();

    ret->insert();
    r.novoRetorno(*ret, "P", hoje);
    // Invoice and return type are both empty here and the invoice is reported first; once it is
    // copied, the refusal moves on to the type.
    EXPECT_EQ(recusa([&] { RegrasBeneficiamento::validaRetorno(*ret); }),
              u8("É necessario informar a Nota de Entrada."));
    r.copiaNotaEntrada(*ret, 301);
    EXPECT_EQ(recusa([&] { RegrasBeneficiamento::validaRetorno(*ret); }),
              u8("É necessario informar o Tipo de Retorno"));
}

TEST_P(RegrasBeneficiamentoTest, ShipmentsFixTheThirdPartyUntilTheLastIsDeleted) {
    RegrasBeneficiamento r(conn(), 1001);
    auto rem = remessas(r);
    EXPECT_FALSE(r.possuiRemessas());
    remessa(r, *rem, 201);
    conn().execute("UPDATE QELTA_MAT.NOTA_SAIDA SET CODIGO_CLIENTE = 70 WHERE SEQUENCIAL_NOTA_SAIDA = 205");
    remessa(r, *rem, 205);
    // After the first removal the list stands on the remaining row, so the second remove needs no
    // positioning. Between the two the order still counts as having shipments.
    rem->first();
    rem->remove();
    EXPECT_TRUE(r.possuiRemessas());
    rem->remove();
    EXPECT_FALSE(r.possuiRemessas());
}

TEST_P(RegrasBeneficiamentoTest, ReturnedItemsTakeRawMaterialAndTheEndWantsEveryType) {
    RegrasBeneficiamento r(conn(), 1001);
    auto rem = remessas(r);
    remessa(r, *rem, 201);
    // Order 1002's untyped returned item does not hold this order back.
    EXPECT_EQ(recusa([&] { r.verificaTiposRetorno(); }), QString());
    // The return is written straight to the table with its own type 'A'. That type belongs to the
    // return as a whole; the check below is about the type of each invoice item, and item 2 of
    // invoice 301 has none.
    conn().execute("INSERT INTO QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO (ID_TABELA_PCP_RET_BENEFI, ID_TABELA_PCP, "
                   "SEQUENCIAL_NOTA_ENTRADA, TIPO_RETORNO) VALUES (2, 1001, 301, 'A')");
    const QString semTipo = u8("Atenção! Exite(m) item(s) de retorno beneficiamento externo que não foi(ram) "
                               "preenchido(s) o Tipo Consumo. Por favor verifique!");
    EXPECT_EQ(recusa([&] { r.verificaTiposRetorno(); }), semTipo);

    // The result is the number of items filled in: item 2 gets 'MP', while item 3 keeps its 'SV'
    // and is not counted.
    EXPECT_EQ(r.completaTiposRetorno(), 1);
    EXPECT_EQ(recusa([&] { r.verificaTiposRetorno(); }), QString());
    auto itens = lista(RegrasBeneficiamento::sqlItensRetorno(), RegrasBeneficiamento::gravacaoItemRetorno());
    ASSERT_EQ(itens->recordCount(), 2);
    // The type chosen before stays; the one typed in the list is written to the invoice item.
    EXPECT_EQ(itens->fieldByName("TIPO_RETORNO_PRODUCAO_EXTERNA").value().toString(), "MP");
    itens->next();
    EXPECT_EQ(itens->fieldByName("TIPO_RETORNO_PRODUCAO_EXTERNA").value().toString(), "SV");
    itens->edit();
    itens->fieldByName("TIPO_RETORNO_PRODUCAO_EXTERNA").setValue("EB");
    // The post writes to the invoice item itself, which is why the new type is then read from
    // ITEM_NOTA and not from the list.
    itens->post();
    EXPECT_EQ(conn().execute("SELECT TIPO_RETORNO_PRODUCAO_EXTERNA FROM QELTA_NFE.ITEM_NOTA WHERE ID_ITEM_NOTA = 3")
                  .scalar()
                  .toString(),
              "EB");
    // Order 1002's return item 4 stays untyped.
    EXPECT_EQ(recusa([&] { RegrasBeneficiamento(conn(), 1002).verificaTiposRetorno(); }), semTipo);
}

QELTA_BOTH_BACKENDS(RegrasBeneficiamentoTest);
