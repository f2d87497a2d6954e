/*
 * Builds the fixture that box label tests share: the seeded rows, a job that refers to them, the
 * label bytes to expect, and a serial line to print to. The fixed ids tie these together, so a
 * change to a seeded row or layout has to be repeated in the default job and in the expected
 * label. The line is a pseudo-terminal pair run by socat: a job writes to one end, and the read
 * methods collect from the other through one shared buffer.
 */
#include "BoxPlant.h"

#include "platform/db/DateTime.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qelta::test::caixas {

namespace {

void run(db::Connection& c, const QString& sql, const db::Params& p = {}) {
    c.execute(sql, p);
}

// Writes one layout with a single record, so its fields come out on one line. An entry of campos
// that starts with '@' becomes a column field (type V) of the name after the sign; any other entry
// is fixed text (type T). The record is not fixed and the fields are trimmed, so the width of 30
// adds no blanks.
void layout(db::Connection& c, double id, const QString& sql, const QStringList& campos) {
    run(c,
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, "
        "NOVO_LAYOUT) "
        "VALUES (:id, 'Caixa', 1, 1, :sql, 0)",
        {{"id", id}, {"sql", sql}});
    run(c,
        "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
        "VALUES (:id, :id, 1, 0)",
        {{"id", id}});
    int ordem = 0;
    for (const QString& campo : campos) {
        ++ordem;
        const bool coluna = campo.startsWith('@');
        // Field ids are the layout id times 100 plus the order, so field 2 of layout 20 is 2002;
        // more than 99 fields would run into the next layout's range.
        run(c,
            "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, "
            "TIPO, "
            "CONTEUDO, TAMANHO, ELIMINA_ESPACO_VAZIO) VALUES (:id, :r, :o, :t, :c, :w, 1)",
            {{"id", id * 100 + ordem},
             {"r", id},
             {"o", ordem},
             {"t", coluna ? "V" : "T"},
             {"c", coluna ? campo.mid(1) : campo},
             {"w", coluna ? QVariant(30) : QVariant()}});
    }
}

} // namespace

void semeiaPlanta(db::Connection& c) {
    run(c, "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigorífico Teste')");
    run(c,
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, TIPO_PROCESSO, "
        "CODIGO_FABRICA) VALUES (10, 1, 'Desossa', 'I', '7')");
    run(c, "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
           "DATA_PROGRAMACAO) VALUES (100, 1, 10, 'A', " +
               c.dialect().dateLiteral(db::naive(QDate(2026, 3, 2))) + ")");
    run(c, "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
           "CODIGO_UNIDADE_MEDIDA) "
           "VALUES (500, 'P500', 'Picanha', 'KG')");
    run(c, "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
           "SITUACAO, "
           "QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA) VALUES (1000, 100, 500, 'A', 100, 0)");
    run(c, "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, DESCRICAO) "
           "VALUES (1, 1, 5, 'Lote 5')");
    // The mask pads the sequence value to six digits and the flag appends the factory code as
    // three: value 1234 with factory 7 gives 001234007.
    run(c, "INSERT INTO QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA, FORMATO_NUMERO_CAIXA, "
           "IMPRIME_EMPRESA) "
           "VALUES (1, '000000', 1)");
    layout(c, 20,
           "SELECT L.NUMERO_CAIXA, L.NOME_TERMINAL FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.NUMERO_CAIXA = "
           ":NUMERO_CAIXA",
           {"^XA^FD", "@NUMERO_CAIXA", "|", "@NOME_TERMINAL", "^FS^XZ"});
    layout(c, 21, "SELECT L.NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.NUMERO_CAIXA = :NUMERO_CAIXA",
           {"^XB", "@NUMERO_CAIXA"});
}

// Leaves numeroCaixa unset, so the job draws a number from the sequence. Callers change single
// fields of the returned copy.
labels::TEtiqueta etiquetaPadrao(const QString& porta) {
    labels::TEtiqueta e;
    e.geraLoteEntrada = true;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.origemProcessoLinha = "I";
    e.sequencialProduto = 500;
    e.codigoProduto = "P500";
    e.unidadeMedidaProduto = "KG";
    e.portaImpressora = porta;
    e.qtdPC = 10;
    // The weights agree with each other: 0.5 + 0.1 tare makes 0.6, and 12.5 net + 0.6 makes 13.1
    // gross.
    e.pesoLiquido = 12.5;
    e.pesoBruto = 13.1;
    e.tara = 0.6;
    e.taraCaixa = 0.5;
    e.taraEmbalagem = 0.1;
    e.dataProducao = db::naive(QDate(2026, 3, 2), QTime(10, 15));
    e.dataImpressa = e.dataProducao;
    e.dataValidade = db::naive(QDate(2099, 3, 2));
    e.numeroLote = 5;
    e.idParametroLote = 1;
    e.idTabelaPcp = 100.0;
    e.idItemTabelaPcp = 1000.0;
    e.idLinhaProducao = 10;
    e.codigoEmpresa = 1.0;
    e.nomeTerminal = "TERMINAL1";
    e.idLayoutImpressao = 20;
    return e;
}

// Both backends store the last value given, hence proximo - 1: for 1234 to come next, 1233 is
// written. Use 2 or more, as a PostgreSQL sequence with the default minimum rejects 0. An unknown
// name raises an error on PostgreSQL but updates no row on SQLite.
void ajustaSequencia(db::Connection& c, const QString& sequencia, double proximo) {
    if (c.backend() == db::Backend::Sqlite)
        c.execute("UPDATE QELTA.DB_SEQUENCE SET LAST_VALUE = :v WHERE NAME = :n",
                  {{"v", proximo - 1}, {"n", sequencia.toUpper()}});
    else
        c.execute("SELECT setval(CAST(LOWER(:n) AS regclass), CAST(:v AS BIGINT))",
                  {{"n", sequencia}, {"v", proximo - 1}});
}

// Has to mirror layout 20 as seeded above, plus the CR LF that ends each printed line.
QByteArray rotulo(const QString& numeroCaixa, const QString& terminal) {
    return ("^XA^FD" + numeroCaixa + "|" + terminal + "^FS^XZ\r\n").toUtf8();
}

LinhaSerial::LinhaSerial() {
    m_a = m_dir.path() + "/ttyA";
    m_b = m_dir.path() + "/ttyB";
    // Raw mode without echo passes bytes through unchanged; a terminal's default settings could
    // rewrite line ends and send input back.
    m_socat.start("socat", {"pty,raw,echo=0,link=" + m_a, "pty,raw,echo=0,link=" + m_b});
    if (!m_socat.waitForStarted())
        return;
    QElapsedTimer t;
    t.start();
    // socat creates the links some time after it starts. If ttyB is still missing after 5 s, the
    // open below fails and ok() stays false.
    while (!(QFileInfo::exists(m_a) && QFileInfo::exists(m_b)) && t.elapsed() < 5000)
        QThread::msleep(20);
    // This end stays open for the object's whole life, so bytes remain readable after the process
    // that wrote them has ended.
    m_fd = ::open(QFile::encodeName(m_b).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
}

LinhaSerial::~LinhaSerial() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_socat.kill();
    m_socat.waitForFinished();
}

// Returns fewer bytes when time runs out. Surplus stays in m_buffer for the next read: with 60
// received and 40 asked for, 20 are kept.
QByteArray LinhaSerial::le(int bytes, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (m_buffer.size() < bytes && t.elapsed() < timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                m_buffer.append(buf, int(n));
        }
    }
    const QByteArray out = m_buffer.left(bytes);
    m_buffer.remove(0, out.size());
    return out;
}

// The quiet time starts anew after each chunk, so a steady sender keeps this call going. Bytes
// left over by le() come first in the result.
QByteArray LinhaSerial::leTudo(int quietMs) {
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        m_buffer.append(buf, int(n));
    }
    const QByteArray out = m_buffer;
    m_buffer.clear();
    return out;
}

} // namespace qelta::test::caixas
