/*
 * Runs record and template layouts end to end against a real database and compares the bytes that
 * reach a printer port with the expected label text. The fixture fills a small box table, and its
 * helpers write a layout as three linked levels: layout, records, fields. A test then loads,
 * renders or prints that layout and checks the result object, the port file, the spool folder and
 * the recorded last use. Ports are plain file paths inside a temporary folder, so what was sent
 * can be read back. Layouts and boxes must be inserted before the print call that reads them.
 */
#include "TestDb.h"
#include "labels/LabelMessages.h"
#include "labels/LayoutStore.h"
#include "labels/PrinterPort.h"
#include "labels/RecordLayout.h"
#include "labels/TemplateLayout.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qelta;
using namespace qelta::labels;
using test::BothBackends;

namespace {

// A file that cannot be opened reads as empty, the same as an empty file. Comparing with a
// non-empty label therefore also proves that the file exists, while tests that expect no output
// ask QFile::exists instead.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A plant database with a small box table for the layouts' SQL, and helpers to write layouts.
class LayoutDbTest : public BothBackends {
protected:
    // The base set-up comes first because it provides the connection used below. A skip raised
    // there ends only that function, so this one has to test IsSkipped() itself or it would go on
    // to create tables for a skipped test.
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        // The DDL is written once and translated for the backend under test. The translation comes
        // back as a list, so its statements are run one after the other.
        for (const QString& ddl :
             conn().dialect().translateDdl("CREATE TABLE QELTA.CAIXA_TESTE (NUMERO_CAIXA VARCHAR(20), PESO "
                                           "NUMERIC, PRODUCAO TIMESTAMP, "
                                           "NOME_HEX VARCHAR(100), FOTO BLOB, SSCC NUMERIC)"))
            conn().executeScript(ddl);
        // NOME_HEX holds UTF-16 code units as hex, low byte first: 5000 6900 6300 e100 is "Picá",
        // which the Unicode fields are expected to print.
        addBox("CX0001", 12.5, db::naive(QDate(2026, 3, 5)), "500069006300e100");
        // One hour before midnight of the expiry day, so this box passes a comparison with the
        // bare date 05/03 even though its own time is late.
        addBox("CX0002", 7.25, db::naive(QDate(2026, 3, 4), QTime(23, 0)), "4100");
        // Produced later on the expiry day: outside a query that compares with the date alone.
        addBox("CX0003", 1, db::naive(QDate(2026, 3, 5), QTime(10, 0)), "4200");
        // The print files get a subfolder of their own, apart from the port files that tests put
        // directly in the temporary folder. That way spoolFiles() never counts a port file as a
        // leftover.
        naming.folder = spool.path() + "/QELTA";
        setPrintToFileFolder(spool.path());
    }

    // FOTO and SSCC are left null; the test that needs SSCC values inserts its own rows.
    void addBox(const QString& numero, double peso, const QDateTime& producao, const QString& hex) {
        conn().execute("INSERT INTO QELTA.CAIXA_TESTE (NUMERO_CAIXA, PESO, PRODUCAO, NOME_HEX) "
                       "VALUES (:n, :p, :d, :h)",
                       {{"n", numero}, {"p", peso}, {"d", producao}, {"h", hex}});
    }

    // The defaults give an active record layout; novo = 1 makes it a template layout, whose label
    // text comes from modelo203 or modelo300. ATIVO and NOVO_LAYOUT are variants so that a test
    // can also store null. The description is built from the id ("Caixa 11" for 11) and shows up
    // in expected error texts.
    void addLayout(double id, const QString& sql, QVariant ativo = 1, QVariant novo = 0,
                   const QString& modelo203 = {}, const QString& modelo300 = {}) {
        conn().execute(
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, "
            "NOVO_LAYOUT, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI) VALUES (:id, :d, 1, :a, :s, :n, :m, :m3)",
            {{"id", id},
             {"d", QString("Caixa %1").arg(id)},
             {"a", ativo},
             {"s", sql},
             {"n", novo},
             {"m", modelo203},
             {"m3", modelo300}});
    }

    // The key is derived from the layout and the order: record 3 of layout 10 gets 1003. Orders
    // must stay below 100, or keys of neighbouring layouts would collide.
    void addRecord(double layout, int ordem, bool fixo) {
        conn().execute(
            "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
            "VALUES (:id, :l, :o, :f)",
            {{"id", layout * 100 + ordem}, {"l", layout}, {"o", ordem}, {"f", fixo ? 1 : 0}});
    }

    // registro is the record's ORDEM, not its key; the key is rebuilt here with the same formula
    // as in addRecord, so both must change together. Field 3 of record 2 in layout 10 gets (10 *
    // 100 + 2) * 100 + 3 = 100203. An empty format is stored as null, meaning no mask.
    void addField(double layout, int registro, int ordem, const QString& tipo, const QString& conteudo,
                  QVariant tamanho = {}, const QString& formato = {}, int elimina = 0) {
        conn().execute(
            "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, "
            "TIPO, CONTEUDO, FORMATO, TAMANHO, ELIMINA_ESPACO_VAZIO) "
            "VALUES (:id, :r, :o, :t, :c, :f, :w, :e)",
            {{"id", (layout * 100 + registro) * 100 + ordem},
             {"r", layout * 100 + registro},
             {"o", ordem},
             {"t", tipo},
             {"c", conteudo},
             {"f", formato.isEmpty() ? QVariant() : QVariant(formato)},
             {"w", tamanho},
             {"e", elimina}});
    }

    // Layout 10: a header record, a fixed record with the box and its weight, a free record
    // with the production date and the end text. Fields are written out of order on purpose.
    void addBoxLayout() {
        // Sorting by weight, heaviest first, puts CX0001 (12.5) before CX0002 (7.25), and the
        // expected label text relies on that order.
        addLayout(10,
                  "SELECT NUMERO_CAIXA, PESO, PRODUCAO, NOME_HEX, FOTO FROM QELTA.CAIXA_TESTE "
                  "WHERE NUMERO_CAIXA LIKE :NUMERO_CAIXA AND PRODUCAO <= :DATA_VALIDADE ORDER BY PESO DESC");
        addRecord(10, 3, false);
        addRecord(10, 1, true);
        addRecord(10, 2, true);
        addField(10, 1, 1, "T", "^XA");
        // In the printed line the box number is filled up to its width of 8 ("CX0001" and two
        // blanks), and the weight follows as "12,500" without the leading blanks the mask would
        // give.
        addField(10, 2, 3, "V", "PESO", 8, "990D000");
        addField(10, 2, 1, "T", "^FD", 3);
        addField(10, 2, 2, "V", "NUMERO_CAIXA", 8);
        addField(10, 2, 4, "V", "FOTO", 8); // a blob column prints nothing
        addField(10, 3, 1, "V", "PRODUCAO", {}, "DD/MM/YY");
        addField(10, 3, 2, "T", "^FS^XZ");
    }

    // Gives a null variant until a use of the layout has been recorded, so isValid() tells whether
    // the layout was used.
    QVariant lastUse(double id) {
        return conn()
            .execute("SELECT DATA_UTILIZACAO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id",
                     {{"id", id}})
            .scalar();
    }

    // The default "CX%" is a LIKE pattern that covers the three boxes of the set-up. The expiry
    // carries 18:30 on purpose: if that time reached the query, CX0003, produced at 10:00 the same
    // day, would be printed as well.
    LayoutRequest request(const QString& numeroCaixa = "CX%") {
        LayoutRequest r;
        r.numeroCaixa = numeroCaixa;
        r.dataValidade = db::naive(QDate(2026, 3, 5), QTime(18, 30));
        return r;
    }

    // A folder that does not exist also lists as empty, so this works before anything has created
    // the spool folder.
    QStringList spoolFiles() { return QDir(naming.folder).entryList(QDir::Files); }

    // Removed with its contents when the fixture is destroyed. The test framework builds a new
    // fixture for each test, so port files do not carry over.
    QTemporaryDir spool;
    PrintFileNaming naming;
};
QELTA_BOTH_BACKENDS(LayoutDbTest);

TEST_P(LayoutDbTest, LoadsLayoutAndFieldsInRecordThenFieldOrder) {
    addBoxLayout();
    const auto layout = loadLayout(conn(), 10);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->descricao, "Caixa 10");
    EXPECT_TRUE(layout->ativo);
    EXPECT_FALSE(layout->novoLayout);
    // The third argument asks for a template layout. Layout 10 exists but has NOVO_LAYOUT = 0, so
    // it is treated as not found, just like the unknown id 99.
    EXPECT_FALSE(loadLayout(conn(), 10, true)); // not a template layout
    EXPECT_FALSE(loadLayout(conn(), 99));

    QStringList order;
    // An entry reads record.field:content, with a star when the field is fixed. The flag is stored
    // on the record (FIXO) and has to reach its fields: "2.3:PESO*" comes from fixed record 2,
    // while the fields of record 3 carry no star.
    for (const LayoutField& f : loadLayoutFields(conn(), 10))
        order
            << QString("%1.%2:%3%4").arg(f.ordemRegistro).arg(f.ordem).arg(f.conteudo).arg(f.fixo ? "*" : "");
    EXPECT_EQ(order, QStringList({"1.1:^XA*", "2.1:^FD*", "2.2:NUMERO_CAIXA*", "2.3:PESO*", "2.4:FOTO*",
                                  "3.1:PRODUCAO", "3.2:^FS^XZ"}));
}

TEST_P(LayoutDbTest, RecordLayoutPrintsEveryRowJoinedOnOneLineAndRecordsUse) {
    addBoxLayout();
    const QString port = spool.path() + "/porta.prn";
    QStringList messages;
    const RecordPrint p = printRecordLayout(
        conn(), 10, request(), port, "CX0001", [&](const QString& m) { messages << m; }, naming);
    EXPECT_TRUE(p.impressa);
    EXPECT_TRUE(p.motivo.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    // CX0003 falls outside: the expiry date is bound without its time.
    EXPECT_EQ(readAll(port), QByteArray("^XA^FDCX0001  12,50005/03/26^FS^XZ"
                                        "^XA^FDCX0002  7,25004/03/26^FS^XZ\r\n"));
    EXPECT_TRUE(spoolFiles().isEmpty()) << "the print file is deleted";
    EXPECT_TRUE(lastUse(10).isValid());
}

TEST_P(LayoutDbTest, NoDataRowListsTheParametersAndUndoesWithReason02) {
    addBoxLayout();
    const QString port = spool.path() + "/porta.prn";
    // No box matches "ZZZ", so rendering stops before the port is touched. The message callback is
    // left empty, which is allowed.
    const RecordPrint p = printRecordLayout(conn(), 10, request("ZZZ"), port, "CX0001", {}, naming);
    // The operator's text lists the parameters as they were bound, so the expiry appears without
    // the 18:30 of the request. The breaks between the entries are CR LF.
    const QString expected = QString::fromUtf8(
        "Etiqueta não impressa, faça a pesagem novamente.Layout (10) ! Parametros: NUMERO_CAIXA = ZZZ\r\n"
        "DATA_VALIDADE = 05/03/2026\r\nTotal parametros: 2");
    EXPECT_FALSE(p.impressa);
    EXPECT_EQ(p.message, expected);
    EXPECT_TRUE(p.largeMessage);
    // The reason is the two-digit code, a dash and the same text the operator sees.
    EXPECT_EQ(p.motivo, "02-" + expected);
    EXPECT_FALSE(QFile::exists(port));
    EXPECT_TRUE(lastUse(10).isValid()) << "the layout was found, so its use is recorded";
}

TEST_P(LayoutDbTest, RenderingFailuresUndoWithReason03AndAMissingLayoutUndoesNothing) {
    addBoxLayout();
    // Layouts 11 to 14 each fail at a different point: 11 is inactive, 12 uses a mask with the
    // unsupported element V, 13 selects from a table that does not exist, and 14 has no ATIVO
    // value.
    addLayout(11, "SELECT NUMERO_CAIXA FROM QELTA.CAIXA_TESTE", 0);
    addLayout(12, "SELECT PESO FROM QELTA.CAIXA_TESTE");
    addRecord(12, 1, true);
    addField(12, 1, 1, "V", "PESO", 8, "99V9");
    addLayout(13, "SELECT NADA FROM QELTA.TABELA_QUE_NAO_EXISTE");
    addLayout(14, "SELECT PESO FROM QELTA.CAIXA_TESTE", QVariant()); // null ATIVO reads as inactive

    const RecordLabel inactive = renderRecordLayout(conn(), 11, request());
    EXPECT_EQ(inactive.outcome, RecordLabel::Outcome::Failed);
    // The text is compared character by character, including the lone CR after the first sentence,
    // where the later breaks are CR LF.
    EXPECT_EQ(inactive.message,
              QString::fromUtf8("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r"
                                "11 - Caixa 11!\r\n\r\n"
                                "O Layout Informado(11) encontra-se inativo! Por favor, verifique!"));
    EXPECT_EQ(inactive.motivo, "03-" + inactive.message);
    EXPECT_FALSE(inactive.largeMessage);
    EXPECT_EQ(renderRecordLayout(conn(), 14, request()).outcome, RecordLabel::Outcome::Failed);

    const RecordLabel badMask = renderRecordLayout(conn(), 12, request());
    EXPECT_TRUE(badMask.motivo.startsWith(QString::fromUtf8("03-Erro ao Imprimir Etiqueta.")));
    // The mask error must name the offending element in quotes, so that whoever maintains the
    // layout can find it.
    EXPECT_NE(badMask.message.indexOf("\"V\""), -1) << badMask.message.toStdString();

    // A database error while running the layout's SQL comes back as a Failed outcome with reason
    // 03 and does not escape as an exception.
    const RecordLabel badSql = renderRecordLayout(conn(), 13, request());
    EXPECT_EQ(badSql.outcome, RecordLabel::Outcome::Failed);
    EXPECT_TRUE(badSql.motivo.startsWith("03-"));

    const QString port = spool.path() + "/porta.prn";
    // Unlike the failures above, an unknown layout gives a message but an empty reason, and the
    // caller goes by the reason to decide whether to undo the box.
    const RecordPrint missing = printRecordLayout(conn(), 77, request(), port, "CX1", {}, naming);
    EXPECT_FALSE(missing.impressa);
    EXPECT_EQ(missing.message, QString::fromUtf8("Verifique a existência do Layout Informado(77)!"));
    EXPECT_TRUE(missing.motivo.isEmpty()) << "a missing layout keeps the box";
    EXPECT_FALSE(QFile::exists(port));
}

// A field whose column the layout's SQL does not give would leave the label without it.
TEST_P(LayoutDbTest, FieldOfAColumnMissingFromTheSqlUndoesWithReason03) {
    addLayout(15, "SELECT NUMERO_CAIXA, PESO FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA = :NUMERO_CAIXA");
    addRecord(15, 1, false);
    addField(15, 1, 1, "V", "numero_caixa"); // names match in any case on both backends
    // FM drops the padding, so 12.5 prints as "12,50" directly after the box number, giving
    // "CX000112,50".
    addField(15, 1, 2, "V", "Peso", {}, "FM90D00");
    const RecordLabel ok = renderRecordLayout(conn(), 15, request("CX0001"));
    EXPECT_EQ(ok.outcome, RecordLabel::Outcome::Rendered);
    EXPECT_EQ(ok.lines, QStringList({"CX000112,50"}));

    // Plain and Unicode fields are both tried, since either kind could silently print nothing for
    // an unknown column.
    for (const char* tipo : {"V", "U"}) {
        // 150103 is the key addField builds for layout 15, record 1, field 3. The first pass
        // deletes nothing; the second removes the V field so that the U field can take the same
        // key.
        conn().execute("DELETE FROM QELTA_VEN.LAYOUT_EXP_CAMPO WHERE ID_LAYOUT_EXP_CAMPO = 150103");
        addField(15, 1, 3, tipo, "LOTE");
        const QString port = spool.path() + "/porta.prn";
        const RecordPrint p = printRecordLayout(conn(), 15, request("CX0001"), port, "CX0001", {}, naming);
        EXPECT_FALSE(p.impressa) << tipo;
        EXPECT_TRUE(p.motivo.startsWith(QString::fromUtf8("03-Erro ao Imprimir Etiqueta.")))
            << p.motivo.toStdString();
        EXPECT_NE(p.message.indexOf("\"LOTE\""), -1) << p.message.toStdString();
        EXPECT_FALSE(QFile::exists(port));
    }
}

// An SSCC kept in a NUMERIC column has 18 digits, more than a double keeps: every digit reaches
// the label, in record and template layouts.
TEST_P(LayoutDbTest, NumericCodesBeyondADoublePrintEveryDigit) {
    // The codes are written as SQL literals because binding them through a double would already
    // lose digits: above 2^53, about 9.007e15, a double cannot hold every integer.
    conn().execute("INSERT INTO QELTA.CAIXA_TESTE (NUMERO_CAIXA, SSCC) VALUES ('S1', 123456789012345678), "
                   "('S2', 12345678901234567), ('S3', 999999999999999999)");
    addLayout(16, "SELECT NUMERO_CAIXA, SSCC FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA LIKE 'S%' "
                  "ORDER BY NUMERO_CAIXA");
    addRecord(16, 1, false);
    addField(16, 1, 1, "T", "^FD");
    // Eighteen zeros force eighteen digits, so the 17-digit code of S2 gains a leading zero here
    // but not in the unmasked field 4. The value of S3 would round to 10^18 as a double, one digit
    // too many for this mask.
    addField(16, 1, 2, "V", "SSCC", {}, "FM000000000000000000");
    addField(16, 1, 3, "T", "|");
    addField(16, 1, 4, "V", "SSCC");
    const RecordLabel label = renderRecordLayout(conn(), 16, request());
    ASSERT_EQ(label.outcome, RecordLabel::Outcome::Rendered) << label.message.toStdString();
    EXPECT_EQ(label.lines, QStringList({"^FD123456789012345678|123456789012345678",
                                        "^FD012345678901234567|12345678901234567",
                                        "^FD999999999999999999|999999999999999999"}));

    // The same code now goes through placeholder substitution, a separate path from the record
    // fields. Its SQL names no parameters, so an empty list is enough for the print call.
    addLayout(17, "SELECT SSCC FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA = 'S1'", 1, 1, "^XA^FD<<SSCC>>^XZ");
    const QString port = spool.path() + "/porta.prn";
    EXPECT_TRUE(printTemplateLayout(conn(), TParametrosEtiquetaList(), port, 17, "1"));
    EXPECT_EQ(readAll(port), QByteArray("^XA^FD123456789012345678^XZ\r\n"));
}

// Recording the layout's use is bookkeeping: when it fails after the label went out, the
// label still counts as printed, and the caller's transaction stays usable.
TEST_P(LayoutDbTest, LabelPrintedWhenRecordingTheLayoutUseFails) {
    addBoxLayout();
    addLayout(31, "SELECT NUMERO_CAIXA FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA = 'CX0001'", 1, 1,
              "^XA<<NUMERO_CAIXA>>^XZ");
    // With the column renamed, writing the last use fails, while loading and printing the layouts
    // still have what they need.
    conn().execute("ALTER TABLE QELTA_VEN.LAYOUT_EXP RENAME COLUMN DATA_UTILIZACAO TO DATA_USO");
    const QString port = spool.path() + "/porta.prn";
    // Both prints run inside the caller's open transaction. Some databases refuse further
    // statements in a transaction after one has failed, so the failed bookkeeping must not leave
    // it in that state.
    conn().begin();
    const RecordPrint p = printRecordLayout(conn(), 10, request(), port, "CX0001", {}, naming);
    EXPECT_TRUE(p.impressa);
    EXPECT_TRUE(p.motivo.isEmpty()) << p.motivo.toStdString();
    EXPECT_TRUE(p.message.isEmpty()) << p.message.toStdString();
    bool printed = false;
    EXPECT_NO_THROW(printed = printTemplateLayout(conn(), TParametrosEtiquetaList(), port, 31, "1"));
    EXPECT_TRUE(printed);
    // Only the template label is left: the second print to the same port path replaced the text of
    // the first.
    EXPECT_EQ(readAll(port), QByteArray("^XACX0001^XZ\r\n"));
    // This is the check on the transaction: the update must still be accepted, and the value read
    // after the commit shows that it was kept.
    EXPECT_NO_THROW(conn().execute("UPDATE QELTA.CAIXA_TESTE SET PESO = 13 WHERE NUMERO_CAIXA = 'CX0001'"));
    conn().commit();
    EXPECT_EQ(conn()
                  .execute("SELECT PESO FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA = 'CX0001'")
                  .scalar()
                  .toDouble(),
              13);
}

TEST_P(LayoutDbTest, PortFailureUndoesWithReason04AndDeletesThePrintFile) {
    addBoxLayout();
    // The folder sem_pasta is never created, so opening the port fails after the label has been
    // rendered.
    const QString port = spool.path() + "/sem_pasta/porta.prn";
    QStringList messages;
    const RecordPrint p = printRecordLayout(
        conn(), 10, request(), port, "CX0001", [&](const QString& m) { messages << m; }, naming);
    EXPECT_FALSE(p.impressa);
    EXPECT_EQ(p.motivo, QString::fromUtf8("04-Falha na impressão"));
    // The detailed port problem goes to the message callback, while the reason carries only the
    // short text with code 04.
    EXPECT_EQ(messages, QStringList({"Problemas ao abrir a porta " + port + " da impressora !"}));
    EXPECT_TRUE(spoolFiles().isEmpty());
}

TEST_P(LayoutDbTest, UnicodeLayoutSendsOneUtf8TextStraightToThePort) {
    // The comparison is "<>", so a request for CX0002 selects the other two boxes. The SQL names
    // no expiry date, so CX0003 is included this time.
    addLayout(20, "SELECT NUMERO_CAIXA, NOME_HEX FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA <> :NUMERO_CAIXA "
                  "ORDER BY NUMERO_CAIXA");
    addRecord(20, 1, false);
    addField(20, 1, 1, "T", "^FD");
    // Type U turns the hex of NOME_HEX into text: "500069006300e100" gives "Picá" and "4200" gives
    // "B". One such field makes the whole job Unicode, as the result's flag shows.
    addField(20, 1, 2, "U", "NOME_HEX");
    addField(20, 1, 3, "V", "NUMERO_CAIXA", {}, {}, 1);
    const QString port = spool.path() + "/porta.prn";
    const RecordPrint p = printRecordLayout(conn(), 20, request("CX0002"), port, "CX0001", {}, naming);
    EXPECT_TRUE(p.impressa);
    EXPECT_TRUE(p.unicode);
    EXPECT_EQ(readAll(port), QString::fromUtf8("^FDPicáCX0001^FDBCX0003\r\n").toUtf8());
    // Accepts either no spool folder at all or an empty one; what matters is that no print file is
    // left behind.
    EXPECT_FALSE(QDir(naming.folder).exists() && !spoolFiles().isEmpty());

    // All values blank: nothing reaches the port and nothing is reported.
    addLayout(21, "SELECT CAST(NULL AS VARCHAR(10)) AS VAZIO FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA = "
                  ":NUMERO_CAIXA");
    addRecord(21, 1, false);
    addField(21, 1, 1, "U", "VAZIO");
    addField(21, 1, 2, "T", "  ");
    const QString blankPort = spool.path() + "/branco.prn";
    // A blank label counts as printed, with no message. Treating it as a failure would undo the
    // box, although neither the layout nor the port went wrong.
    const RecordPrint blank =
        printRecordLayout(conn(), 21, request("CX0001"), blankPort, "CX0001", {}, naming);
    EXPECT_TRUE(blank.impressa);
    EXPECT_TRUE(blank.unicode);
    EXPECT_TRUE(blank.message.isEmpty());
    EXPECT_FALSE(QFile::exists(blankPort));
}

TEST_P(LayoutDbTest, TemplateLayoutPrintsOneLabelPerRowWithPlaceholdersFilled) {
    // Covers the placeholder rules in one text: names match in any case, the UNICODE prefix
    // decodes a hex column, and a name the SQL does not return stays in the label as written.
    const QString modelo =
        "^XA^FD<<numero_caixa>>^FS^FD<<Peso>>^FS^FD<<UNICODE nome_hex>>^FS<<NAO_EXISTE>>^XZ";
    addLayout(
        30,
        "SELECT NUMERO_CAIXA, PESO, NOME_HEX FROM QELTA.CAIXA_TESTE WHERE NUMERO_CAIXA LIKE :numero_caixa "
        "AND PESO >= :PESO ORDER BY NUMERO_CAIXA",
        1, 1, modelo, "^XA300<<NUMERO_CAIXA>>^XZ");
    const QString sink = spool.path() + "/fila.prn";
    // dd stands in for the print command: it copies its standard input to the sink file. It
    // appends without truncating, so jobs sent one after the other add up in the file instead of
    // replacing each other.
    setDefaultPrinterCommand({"dd", {"of=" + sink, "oflag=append", "conv=notrunc", "status=none"}});

    TParametrosEtiquetaList params;
    params.Add("NUMERO_CAIXA", "CX%", TipoDados::Texto);
    // The weight is given as text and converted because of its declared type. The limit of 5
    // leaves out CX0003, which weighs 1.
    params.Add("PESO", "5", TipoDados::Float);
    EXPECT_TRUE(printTemplateLayout(conn(), params, "TSPRN", 30, "1"));
    EXPECT_EQ(QString::fromUtf8(readAll(sink)),
              QString::fromUtf8("^XA^FDCX0001^FS^FD12,5^FS^FDPicá^FS<<NAO_EXISTE>>^XZ\r\n"
                                "^XA^FDCX0002^FS^FD7,25^FS^FDA^FS<<NAO_EXISTE>>^XZ\r\n"));
    EXPECT_TRUE(lastUse(30).isValid());

    // The sink is appended to, so it has to go before the next checks; otherwise the old labels
    // would still be found in it.
    QFile::remove(sink);
    // GetParam returns a pointer into the list, so this changes the value used by the next print.
    // No box weighs 100 or more, and the call reports that by returning false rather than by
    // throwing.
    params.GetParam("peso")->valor = 100;
    EXPECT_FALSE(printTemplateLayout(conn(), params, "TSPRN", 30, "2")) << "no row, nothing printed";
    EXPECT_FALSE(QFile::exists(sink));
    // A limit of 12 leaves only CX0001 (12.5), and resolution "2" selects the 300 dpi text in
    // place of the 203 dpi one.
    params.GetParam("peso")->valor = 12;
    EXPECT_TRUE(printTemplateLayout(conn(), params, "TSPRN", 30, "2"));
    EXPECT_EQ(readAll(sink), QByteArray("^XA300CX0001^XZ\r\n"));
    // The command is shared state outside the fixture, so it is cleared here to keep later tests
    // from printing into this sink.
    setDefaultPrinterCommand({});
}

TEST_P(LayoutDbTest, TemplateLayoutErrorsCarryTheOperatorsMessage) {
    // The layouts are built so that each trips one check: 40 has only a 203 dpi text, 41 has blank
    // SQL, 42 names a parameter the list lacks, and 43 is not a template layout.
    addLayout(40, "SELECT PESO FROM QELTA.CAIXA_TESTE WHERE PESO > :PESO", 1, 1, "^XA<<PESO>>^XZ");
    addLayout(41, "  ", 1, 1, "^XA^XZ");
    addLayout(42, "SELECT PESO FROM QELTA.CAIXA_TESTE WHERE PESO > :BANDA AND NUMERO_CAIXA <> :CRACHA", 1, 1,
              "^XA");
    addLayout(43, "SELECT PESO FROM QELTA.CAIXA_TESTE", 1, 0, "^XA^XZ"); // a record layout
    TParametrosEtiquetaList params;
    params.Add("PESO", 1, TipoDados::Float);
    // A text that cannot become an integer. It does no harm in the table of cases, because layout
    // 42 first stops at the missing CRACHA; names are checked before values are bound.
    params.Add("BANDA", "dois", TipoDados::Inteiro);

    const struct {
        double id;
        const char* resolucao;
        const char* message;
    } cases[] = {
        {99, "1", "Layout Etiqueta (99) não localizado. Por favor verifique."},
        {43, "1", "Layout Etiqueta (43) não localizado. Por favor verifique."},
        {41, "1", "O campo Comando SQL do Layout Etiqueta (41) está vazio. Por favor verifique."},
        {40, "2", "O campo Código ZPL 300 dpi do Layout Etiqueta (40) está vazio. Por favor verifique."},
        {40, "3", "O campo Código ZPL 600 dpi do Layout Etiqueta (40) está vazio. Por favor verifique."},
        {42, "1",
         "Parâmetro (CRACHA) informado no SQL do Layout de Etiqueta (42) não previsto na Rotina de "
         "Impressão"},
    };
    // ADD_FAILURE runs only when the call returns normally. Only UserError is caught, so an
    // exception of another kind also fails the test.
    for (const auto& c : cases) {
        try {
            printTemplateLayout(conn(), params, spool.path() + "/porta.prn", c.id, c.resolucao);
            ADD_FAILURE() << c.id << " printed";
        } catch (const db::UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // With CRACHA supplied, layout 42 gets past the name check and fails on the value of BANDA.
    // The 3 at the end of the message is the number of the type Inteiro.
    params.Add("CRACHA", "123", TipoDados::Texto);
    try {
        printTemplateLayout(conn(), params, spool.path() + "/porta.prn", 42, "1");
        ADD_FAILURE() << "bound a text as an integer";
    } catch (const db::UserError& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8("Atenção Problemas no parâmetro BANDA com valor dois e tipo de dados 3"));
    }
    EXPECT_FALSE(QFile::exists(spool.path() + "/porta.prn"));
}

TEST_P(LayoutDbTest, StationDecidesResolutionMachineAndCompany) {
    // The station name is stored in mixed case, and the lookups below use other spellings to show
    // that case does not matter.
    conn().execute("INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, "
                   "RESOLUCAO_IMPRESSORA_ZEBRA) VALUES (7, 1, 'Desossa-01', '2')");
    conn().execute(
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, TIPO_PROCESSO) "
        "VALUES (3, 5, 'Desossa', 'D')");
    EXPECT_EQ(resolucaoImpressora(conn(), 1, "DESOSSA-01"), "2");
    // Company 2 has no row for this station, so the resolution falls back to "1".
    EXPECT_EQ(resolucaoImpressora(conn(), 2, "DESOSSA-01"), "1");

    LayoutRequest r;
    r.codigoEmpresa = 1;
    resolveStation(conn(), r, "desossa-01", 3);
    EXPECT_EQ(db::valueText(r.maquina), "7");
    EXPECT_EQ(r.codigoEmpresa.toDouble(), 5);
    LayoutRequest noLine;
    noLine.codigoEmpresa = 1;
    resolveStation(conn(), noLine, "outra", 0);
    EXPECT_FALSE(noLine.maquina.isValid());
    EXPECT_EQ(noLine.codigoEmpresa.toDouble(), 1);
}

} // namespace
