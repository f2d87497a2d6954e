/*
 * Checks identification labels end to end, from a layout stored in the database to the bytes a
 * printer receives. The fixture stores one layout as two registers of text and column fields, and
 * the label object is built from a connection and a company. One test sends labels to a test
 * printer and compares whole jobs; the other breaks the layout in several ways and asks for the
 * lines alone, expecting a refusal.
 */
#include "scheduling/rules/EtiquetaIdentificacao.h"
#include "ImpressoraTeste.h"
#include "TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using namespace qelta;
using scheduling::EtiquetaIdentificacao;
using scheduling::RecusaRegra;
using scheduling::TipoMensagem;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

// Company 1's default layout 50: a header register with the product's code and a second one with
// its name (Latin-1 on the wire), both from the data query by :codigo_produto.
class EtiquetaIdentificacaoTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip raised in the base SetUp leaves that function alone, so this one has to stop by
        // itself before it uses the connection.
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA, ID_LAYOUT_EXP) VALUES (1, 1, 50);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (1, 'P1', "
            "'Picanha');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (2, 'P2', "
            "'Coração');"
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL) VALUES (50, "
            "'Identificacao', 1, 1, 'SELECT CODIGO_PRODUTO, DESCRICAO FROM QELTA_VEN.PRODUTO WHERE "
            "CODIGO_PRODUTO = :codigo_produto');"
            "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
            "VALUES (501, 50, 1, 0);"
            "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
            "VALUES (502, 50, 2, 0);");
        // Type T is sent as written and type V names a column of the data query. For P1 the first
        // register gives "^XA^FO50,50^FDP1^FS". The label opens with ^XA there and closes with ^XZ
        // in the second register, so both must reach the printer in one job.
        campo(1, 501, 1, "T", "^XA^FO50,50^FD");
        campo(2, 501, 2, "V", "CODIGO_PRODUTO");
        campo(3, 501, 3, "T", "^FS");
        campo(4, 502, 1, "T", "^FO50,100^FD");
        campo(5, 502, 2, "V", "DESCRICAO");
        campo(6, 502, 3, "T", "^FS^XZ");
    }
    void campo(int id, int registro, int ordem, const char* tipo, const char* conteudo) {
        conn().execute("INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, "
                       "TIPO, CONTEUDO) VALUES (:id, :r, :o, :t, :c)",
                       {{"id", id}, {"r", registro}, {"o", ordem}, {"t", tipo}, {"c", u8(conteudo)}});
    }
};

// Two products reach the printer byte-exact, one job each; a product the query does not find
// prints nothing.
TEST_P(EtiquetaIdentificacaoTest, EachProductIsOneJobAtThePrinter) {
    test::Impressora impressora(true);
    const QString porta = impressora.porta;
    ASSERT_FALSE(porta.isEmpty());

    const EtiquetaIdentificacao etiqueta(conn(), 1);
    EXPECT_TRUE(etiqueta.imprime("P1", porta));
    EXPECT_FALSE(etiqueta.imprime("P9", porta));
    EXPECT_TRUE(etiqueta.imprime("P2", porta));
    // A register ends in CR LF, and "Coração" goes out as one byte per letter, with E7 for ç and
    // E3 for ã.
    const QList<QByteArray> esperado = {"^XA^FO50,50^FDP1^FS\r\n^FO50,100^FDPicanha^FS^XZ\r\n",
                                        "^XA^FO50,50^FDP2^FS\r\n^FO50,100^FDCora\xe7\xe3o^FS^XZ\r\n"};
    // Jobs arrive asynchronously, so the test waits for two of them. The comparison afterwards is
    // exact, so a label printed for P9 would show up as an extra job.
    test::espera([&] { return impressora.trabalhos().size() >= esperado.size(); });
    const QList<QByteArray> recebido = impressora.trabalhos();
    EXPECT_EQ(recebido, esperado);
}

TEST_P(EtiquetaIdentificacaoTest, LayoutsThatCannotPrintAreRefusedWithTheirMessages) {
    const QString semParametros =
        u8("O Layout informado não possui os parametros necessários para este processo. Por favor verifique.");
    const struct Caso {
        const char* nome;
        const char* sql; // applied before the label is asked for
        QString mensagem;
    } casos[] = {
        {"inactive", "UPDATE QELTA_VEN.LAYOUT_EXP SET ATIVO = 0",
         u8("O Layout (50) encontra-se inativo! Por favor, verifique! ")},
        {"without the product's code",
         "UPDATE QELTA_VEN.LAYOUT_EXP SET SQL = 'SELECT CODIGO_PRODUTO, DESCRICAO FROM QELTA_VEN.PRODUTO'",
         semParametros},
        {"query fails",
         "UPDATE QELTA_VEN.LAYOUT_EXP SET SQL = 'SELECT NADA FROM QELTA_VEN.PRODUTO WHERE CODIGO_PRODUTO = "
         ":codigo_produto'",
         semParametros},
        {"field without column", "UPDATE QELTA_VEN.LAYOUT_EXP_CAMPO SET CONTEUDO = 'PESO' WHERE ID_LAYOUT_EXP_CAMPO = 5",
         u8("Erro ao formatar campo do arquivo! Verifique Lay-Out de Exportação : Identificacao'!'")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Nothing commits this transaction, and the later cases need the update gone: with ATIVO
        // still 0 they would get the inactive message instead of their own.
        db::Transaction tx(conn());
        conn().execute(caso.sql);
        try {
            // Asking for the lines needs no printer. If no refusal comes, the failure is recorded
            // and the loop goes on.
            EtiquetaIdentificacao(conn(), 1).linhas("P1");
            ADD_FAILURE() << "printed";
        } catch (const RecusaRegra& r) {
            EXPECT_EQ(r.message(), caso.mensagem);
            EXPECT_EQ(r.tipo, TipoMensagem::Erro);
        }
    }
    // A company without a default layout prints nothing.
    EXPECT_TRUE(EtiquetaIdentificacao(conn(), 2).linhas("P1").isEmpty());
}

QELTA_BOTH_BACKENDS(EtiquetaIdentificacaoTest);
