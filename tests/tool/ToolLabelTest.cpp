// qelta-tool label tochar, label render and print, and the printer sink.

#include "ToolRun.h"

#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace qelta;
using namespace qelta::test;

namespace {

// A file that cannot be opened yields a text naming its path instead of empty bytes. A comparison
// then fails with the path in its message, and cannot pass by matching an empty output.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

TEST(ToolLabel, TocharPrintsTheMaskRuleBetweenBrackets) {
    struct Case {
        const char* mask;
        const char* value;
        const char* out; // nullptr: refused
        int code;
    };
    // The brackets make blanks visible. A positive number keeps a blank where the minus would
    // stand, so 1234.5 gives "[ 1.234,50]" and -1234.5 gives "[-1.234,50]"; FM removes that blank.
    // A number too wide for its mask becomes hashes over the full width: 999 has three digits and
    // a sign place, so 12345 gives four. An empty mask falls back to a default form, for numbers
    // and dates alike.
    const Case cases[] = {
        {"9G999D99", "1234.5", "[ 1.234,50]", 0},
        {"9G999D99", "-1234.5", "[-1.234,50]", 0},
        {"999", "0", "[   0]", 0},
        {"FM9990D00", "7.5", "[7,50]", 0},
        {"9.9EEEE", "1E+123", "[ 1.0E+123]", 0},
        {"999", "12345", "[####]", 0},
        {"S999", "12", "[ +12]", 0},
        {"", "-0.5", "[-,5]", 0},
        {"DD/MM/YYYY", "2026-12-15", "[15/12/2026]", 0},
        {"DD/MM/YYYY HH24:MI:SS", "2026-12-15 07:03:09", "[15/12/2026 07:03:09]", 0},
        {"FMDD \"de\" Month \"de\" YYYY", "2027-01-03", "[3 de Janeiro de 2027]", 0},
        {"", "2026-12-15 10:00:00", "[15/12/2026]", 0},
        {"XYZ", "1", nullptr, 1},     // an element the engine does not know
        {"9999", "doze", nullptr, 1}, // neither a number nor a date
        {"DD", "2026-02-30", nullptr, 1},
    };
    for (const Case& c : cases) {
        const Outcome r = tool({"label", "tochar", c.mask, c.value});
        EXPECT_EQ(r.code, c.code) << c.mask << " " << c.value << ": " << r.errors().toStdString();
        if (c.out)
            EXPECT_EQ(r.text(), QString::fromUtf8(c.out) + "\n") << c.mask << " " << c.value;
        else
            EXPECT_TRUE(r.out.isEmpty() && !r.err.isEmpty()) << c.mask << " " << c.value;
    }
    EXPECT_TRUE(tool({"label", "tochar", "XYZ", "1"}).errors().contains("não é suportado"));
    // A missing value is a usage error, 2, unlike the refused masks and values above, which exit
    // with 1.
    EXPECT_EQ(tool({"label", "tochar", "999"}).code, 2);
}

class ToolRender : public BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip in the base SetUp returns only from that function, so this one carries on.
        // Without the check, conn() would go through a null database when no PostgreSQL server is
        // set.
        if (!IsSkipped()) {
            ASSERT_TRUE(db::Schema::loadDemo(conn())); // the demo's own dates, so the expected files hold
        }
    }
    // The tool is a separate process with its own session on the fixture's database, so it sees
    // what the test has written there.
    Outcome render(const QStringList& args) {
        return tool(dbArgs(db()) << "label"
                                 << "render" << args);
    }
};
QELTA_BOTH_BACKENDS(ToolRender);

TEST_P(ToolRender, DemoLayoutsAreByteExact) {
    struct Case {
        QStringList args;
        const char* expected;
    };
    // Giving no resolution yields the same file as 203 dpi. In the last case the box is 102 but
    // the parameter says 101, and the output must equal that of box 101: a parameter wins over the
    // value read from the box.
    const Case cases[] = {
        {{"--layout", "901", "--box", "000000101"}, "modelo-203dpi.prn"},
        {{"--layout", "901", "--box", "000000101", "--resolution", "2"}, "modelo-300dpi.prn"},
        {{"--layout", "902", "--box", "000000101"}, "registros.prn"},
        {{"--layout", "903", "--box", "000000101"}, "unicode.prn"},
        // Parameters alone, and a parameter correcting the box's value.
        {{"--layout", "902", "--param", "NUMERO_CAIXA=000000101"}, "registros.prn"},
        {{"--layout", "901", "--box", "000000102", "--param", "NUMERO_CAIXA=000000101"}, "modelo-203dpi.prn"},
    };
    for (const Case& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString() << ": " << r.errors().toStdString();
        // Compares raw bytes, not decoded text, so control characters, line ends and the encoding
        // count as well.
        EXPECT_EQ(r.out, readFile(QStringLiteral(QELTA_EXPECTED_DIR "/") + c.expected))
            << c.args.join(' ').toStdString();
    }
}

// The picture of a label: the demo template at both resolutions; a record layout that is no ZPL
// is refused; a ZPL file drawn without a database lists what it did not know.
TEST_P(ToolRender, PicturesOfLabels) {
    QTemporaryDir dir;
    const QString png = dir.filePath("caixa.png");
    // Both pictures are 4 inches wide: 812 / 203 and 1200 / 300. The same file is written twice,
    // so its size is read straight after each run.
    for (const auto& [resolucao, tamanho] :
         {std::pair{"1", QSize(812, 505)}, std::pair{"2", QSize(1200, 756)}}) {
        const Outcome r =
            render({"--layout", "901", "--box", "000000101", "--resolution", resolucao, "--png", png});
        EXPECT_EQ(r.code, 0) << r.errors().toStdString();
        EXPECT_EQ(QImage(png).size(), tamanho) << resolucao;
    }
    const Outcome registros = render({"--layout", "902", "--box", "000000101", "--png", png});
    EXPECT_EQ(registros.code, 1);
    EXPECT_TRUE(registros.errors().contains("nenhuma etiqueta ZPL")) << registros.errors().toStdString();

    // The lone dash makes the tool read the ZPL from standard input. The text holds two labels,
    // each from ^XA to ^XZ; the second picture gets the suffix -2. What the drawing does not
    // understand is reported by label number and does not change the exit code of 0.
    const Outcome desenho =
        tool({"label", "draw", "-", "--png", png, "--dpi", "300"},
             "^XA^FO10,10^A0N,30,30^FDA^FS^QQ^XZ^XA^FO10,10^BEN,50^FD7891234567894^FS^XZ");
    EXPECT_EQ(desenho.code, 0) << desenho.errors().toStdString();
    EXPECT_TRUE(QFile::exists(png) && QFile::exists(dir.filePath("caixa-2.png")));
    EXPECT_TRUE(desenho.errors().contains("etiqueta 1: Comando desconhecido ignorado: ^QQ"))
        << desenho.errors().toStdString();
    // Weighting the first twelve digits 1, 3, 1, 3 and so on gives 135, so the valid check digit
    // is 5, while the field ends in 4.
    EXPECT_TRUE(desenho.errors().contains("etiqueta 2: EAN-13 7891234567894: dígito verificador inválido"));
    EXPECT_EQ(tool({"label", "draw", "-", "--png", png, "--dpi", "250"}).code, 2);
}

TEST_P(ToolRender, LayoutMessagesGoToStandardError) {
    struct Case {
        QStringList args;
        const char* message;
        int code;
    };
    // Exit code 1 means the request was well formed but the data or the layout failed it: no such
    // box, an empty ZPL field, a missing layout, a value that is no date. Code 2 means the command
    // itself was wrong: an unknown parameter or no layout given.
    const Case cases[] = {
        {{"--layout", "902", "--param", "NUMERO_CAIXA=NENHUMA"},
         "02-Etiqueta não impressa, faça a pesagem novamente.Layout (902)",
         1},
        {{"--layout", "901", "--param", "NUMERO_CAIXA=NENHUMA"}, "02-", 1},
        {{"--layout", "901", "--box", "000000101", "--resolution", "3"},
         "O campo Código ZPL 600 dpi do Layout Etiqueta (901) está vazio",
         1},
        {{"--layout", "77", "--box", "000000101"}, "Verifique a existência do Layout Informado(77)!", 1},
        {{"--layout", "902", "--box", "999"}, "a caixa 999 não existe", 1},
        {{"--layout", "902", "--param", "DATA_VALIDADE=amanhã"}, "espera uma data", 1},
        {{"--layout", "902", "--param", "NAO_EXISTE=1"}, "parâmetro desconhecido", 2},
        {{"--box", "000000101"}, "--layout", 2},
    };
    for (const Case& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        // Messages must never reach standard output, where they would end up inside a redirected
        // print file.
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.errors().contains(QString::fromUtf8(c.message))) << r.errors().toStdString();
    }
    // A broken field mask is the rendering failure of the layout.
    conn().execute("UPDATE QELTA_VEN.LAYOUT_EXP_CAMPO SET FORMATO = '9Q9' WHERE ID_LAYOUT_EXP_CAMPO = 90213");
    const Outcome r = render({"--layout", "902", "--box", "000000101"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains("03-Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !"))
        << r.errors().toStdString();
    // A preview records nothing.
    EXPECT_EQ(conn()
                  .execute("SELECT COUNT(*) FROM QELTA_VEN.LAYOUT_EXP WHERE DATA_UTILIZACAO IS NOT NULL")
                  .scalar()
                  .toInt(),
              0);
}

// The record label of a demo box, rendered and then printed through a port: the port receives
// exactly what render showed.
TEST_P(ToolRender, PrintSendsThePrintFileToAPseudoTerminalAndToTheSink) {
    if (GetParam() == db::Backend::Postgres)
        GTEST_SKIP() << "the ports do not depend on the backend";
    QTemporaryDir dir;
    const QString file = dir.filePath("etiqueta.prn");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("^XA\r\n^FO10,10^FDCaixa 1^FS\n^XZ\n");
    }
    // The line breaks inside the file are gone and a single CR LF closes the job, so the three
    // breaks written above become one at the end.
    const QByteArray sent = "^XA^FO10,10^FDCaixa 1^FS^XZ\r\n";

    // A serial printer on one end of a pseudo-terminal pair.
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Opened before printing so that a reader is already there when the data comes. O_NONBLOCK
    // makes a read with nothing waiting return at once, which lets waitFor keep its time limit;
    // O_NOCTTY keeps the terminal from becoming this process's controlling one.
    const int reader = ::open(QFile::encodeName(pty.b).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Outcome r = tool({"print", "--port", pty.a, file});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    QByteArray got;
    // The job may arrive in pieces, so they are gathered until the expected length is reached. A
    // read that returns nothing or an error just means another turn of the loop.
    waitFor([&] {
        char buffer[4096];
        if (const ssize_t n = ::read(reader, buffer, sizeof buffer); n > 0)
            got.append(buffer, int(n));
        return got.size() >= sent.size();
    });
    ::close(reader);
    EXPECT_EQ(got, sent);

    // The printer sink on its own pseudo-terminal keeps the job byte-exact.
    const QString jobs = dir.filePath("jobs");
    Background sink(QStringLiteral(QELTA_PRINTER_SINK), {"--dir", jobs, "--pty", "--idle", "200"});
    // What follows the prefix is the path of the sink's terminal, ready to be passed to --port.
    const QString port = sink.waitLine("pty ");
    ASSERT_FALSE(port.isEmpty()) << sink.output().toStdString();
    r = tool({"print", "--port", port, file});
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    // The tool can exit before the sink has stored the job, so the test waits for the file.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(jobs + "/job-0001.prn"); }));
    EXPECT_EQ(readFile(jobs + "/job-0001.prn"), sent);
    // The job is 29 bytes long, so the line reads "job 1: 29 bytes from pty". waitLine removes the
    // prefix and the blank after it.
    EXPECT_TRUE(sink.waitLine("job 1:").startsWith(QString("%1 bytes from pty").arg(sent.size())));

    // Failures come with the engine's words.
    r = tool({"print", "--port", "/dev/qelta-sem-impressora", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains("Problemas ao abrir a porta /dev/qelta-sem-impressora da impressora !"))
        << r.errors().toStdString();
    r = tool({"print", "--port", pty.a, dir.filePath("nao-existe.prn")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.errors().contains("não existe"));
    // Leaving out the port is a usage error, unlike a port or a file that cannot be opened.
    EXPECT_EQ(tool({"print", file}).code, 2);
}

TEST(PrinterSink, KeepsEachTcpJobByteExactInItsOwnFile) {
    QTemporaryDir dir;
    Background sink(QStringLiteral(QELTA_PRINTER_SINK), {"--dir", dir.path(), "--tcp", "0"});
    // Port 0 lets the system choose a free port, so parallel runs do not clash. The prefix
    // includes the host, which leaves only the port number in this string.
    const QString address = sink.waitLine("tcp 127.0.0.1:");
    ASSERT_FALSE(address.isEmpty()) << sink.output().toStdString();
    // Holds every byte value once, including NUL, CR and LF; sent twice it makes a job of 512
    // bytes that any text conversion would damage.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    const QList<QByteArray> jobs{"^XA^FDprimeira^FS^XZ\r\n", binary + binary};
    for (const QByteArray& job : jobs) {
        QTcpSocket s;
        s.connectToHost("127.0.0.1", quint16(address.toUInt()));
        ASSERT_TRUE(s.waitForConnected(5000));
        // Each job goes out in two writes, after 5 bytes and then the rest, to show that the sink
        // joins the pieces and ends a job when the connection closes, not at a pause.
        s.write(job.left(5));
        s.waitForBytesWritten(5000);
        s.write(job.mid(5));
        s.waitForBytesWritten(5000);
        s.disconnectFromHost();
        // The socket may already be unconnected when disconnectFromHost returns, and then there is
        // nothing to wait for.
        if (s.state() != QAbstractSocket::UnconnectedState)
            s.waitForDisconnected(5000);
    }
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.filePath("job-0002.prn")); }));
    EXPECT_EQ(readFile(dir.filePath("job-0001.prn")), jobs[0]);
    EXPECT_EQ(readFile(dir.filePath("job-0002.prn")), jobs[1]);
    EXPECT_FALSE(sink.waitLine("job 2:").isEmpty());
}

} // namespace
