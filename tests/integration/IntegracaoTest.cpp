// The connection to the integration console against a real HTTP(S) server on 127.0.0.1, and the
// documents of closed and reopened orders, member by member.

#include "TestDb.h"

#include "integration/Conexao.h"
#include "integration/Documentos.h"
#include "platform/db/DateTime.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace qelta;
using namespace qelta::integration;
using namespace qelta::test;

namespace {

// An HTTP server that answers each request with the next scripted answer.
class Servidor : public QObject {
public:
    // One scripted answer. The defaults describe a plain answer: status 200, an empty body, no
    // redirect, connection closed afterwards.
    struct Resposta {
        // Implicit and with a default for each argument, so a test can write {500, "falha
        // interna"} in a list. The arguments are positional: to script an endless body the silent
        // flag and the redirect must be spelled out first, as in {200, corpo, false, {}, true}.
        Resposta(int status = 200, QByteArray corpo = {}, bool calado = false, QByteArray local = {},
                 bool infinito = false)
            : status(status), corpo(std::move(corpo)), calado(calado), local(std::move(local)),
              infinito(infinito) {}
        int status;
        QByteArray corpo;
        bool calado;   // reads the request and never answers
        QByteArray local; // a Location header (a redirect)
        bool infinito; // a body without end, sent until the client hangs up
    };
    // What the server understood of one request: the path exactly as it stood in the request line,
    // and the authorization value without its header name.
    struct Pedido {
        QByteArray metodo, caminho, autorizacao, corpo;
    };

    // Takes over the given server by becoming its parent, so plain TCP and TLS servers run through
    // the same code. The slots run in the thread that built this object, so requests are answered
    // when that thread turns an event loop.
    explicit Servidor(QTcpServer* s) : m_servidor(s) {
        m_servidor->setParent(this);
        // Port 0 lets the system pick a free port, which keeps runs side by side from colliding.
        // The chosen number is available from porta() once this call has returned.
        m_servidor->listen(QHostAddress::LocalHost, 0);
        // This signal tells that a socket has entered the pending queue. For a QSslServer that is
        // after the TLS handshake, so atende sees decrypted data and a client that breaks off the
        // handshake leaves no request behind.
        connect(m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Drains the queue, since more than one connection may be waiting;
            // nextPendingConnection returns null when none is left.
            while (QTcpSocket* s = m_servidor->nextPendingConnection())
                atende(s);
        });
    }
    quint16 porta() const { return m_servidor->serverPort(); }

    // Consumed from the front, one for each complete request. Once it is empty the server answers
    // with the default Resposta, a 200 without body.
    QVector<Resposta> respostas;
    // Filled in order of arrival and before the answer is chosen, so a request that is met with
    // silence is counted as well.
    QVector<Pedido> pedidos;

private:
    // Collects the bytes of one connection until a whole request is there, records it and plays
    // the next scripted answer. An answer with a length closes the connection, so a client needs a
    // new connection for its next request.
    void atende(QTcpSocket* s) {
        // The socket is also the context object, so the handler goes away together with it.
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            // TCP may deliver a request in pieces. Each readyRead adds to the buffer of its socket
            // and the parse starts over from the beginning of that buffer.
            m_buffers[s] += s->readAll();
            QByteArray& b = m_buffers[s];
            // The blank line ends the headers. Until it has arrived the handler returns and waits
            // for the next piece.
            const int fim = int(b.indexOf("\r\n\r\n"));
            if (fim < 0)
                return;
            // Splitting at the line feed leaves a carriage return on the lines, which the
            // trimmed() calls below remove.
            const QList<QByteArray> linhas = b.left(fim).split('\n');
            int tamanho = 0;
            Pedido p;
            // "POST /api/x HTTP/1.1" splits into three parts, of which the first two are kept.
            // value() gives an empty array for a missing part, so a malformed line cannot index
            // out of range.
            const QList<QByteArray> primeira = linhas.first().trimmed().split(' ');
            p.metodo = primeira.value(0);
            p.caminho = primeira.value(1);
            for (const QByteArray& l : linhas) {
                // Header names are case-insensitive, hence the lowered copy for the test and the
                // original line for the value. The 15 is the length of "content-length:" and the
                // 14 below that of "authorization:". Without a length header the body counts as
                // empty.
                if (l.toLower().startsWith("content-length:"))
                    tamanho = l.mid(15).trimmed().toInt();
                if (l.toLower().startsWith("authorization:"))
                    p.autorizacao = l.mid(14).trimmed();
            }
            // The 4 is the blank line's two line ends. With headers ending at 200 and a length of
            // 37, the request is complete at 241 bytes; with fewer, the handler waits for more.
            if (b.size() < fim + 4 + tamanho)
                return;
            p.corpo = b.mid(fim + 4, tamanho);
            pedidos << p;
            const Resposta r = respostas.isEmpty() ? Resposta{} : respostas.takeFirst();
            // The socket stays open without a byte sent, so the client's own response timeout has
            // to end the exchange.
            if (r.calado)
                return;
            // Either a whole header line with its line end or nothing at all, so it can be spliced
            // between the other headers without leaving a blank line that would end them early.
            const QByteArray local = r.local.isEmpty() ? QByteArray() : "Location: " + r.local + "\r\n";
            if (r.infinito) {
                // No Content-Length is sent, so by HTTP's rules the body lasts until the
                // connection closes. This side does not close it, which leaves the client's size
                // limit to stop the reading.
                s->write("HTTP/1.1 200 X\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
                         r.corpo);
                // The timer is a child of the socket and stops existing with it, so the stream
                // ends when the client hangs up and the socket is destroyed.
                auto* fluxo = new QTimer(s);
                connect(fluxo, &QTimer::timeout, s, [s] {
                    // Holds back while 1 MiB or more is still unsent, so a client that stops
                    // reading does not make the buffer grow without bound. One block of 64 KiB
                    // after the scripted start is already more than the fixture's limit of 65536
                    // bytes.
                    if (s->bytesToWrite() < (1 << 20))
                        s->write(QByteArray(64 * 1024, ' '));
                });
                fluxo->start(1);
                return;
            }
            // The length is taken from the byte array, so accented UTF-8 text is counted in bytes,
            // as HTTP requires.
            s->write("HTTP/1.1 " + QByteArray::number(r.status) +
                     " X\r\nContent-Type: application/json\r\n" + local +
                     "Content-Length: " +
                     QByteArray::number(r.corpo.size()) + "\r\nConnection: close\r\n\r\n" + r.corpo);
            // Closes after the pending bytes have been written; abort() could cut the answer off.
            s->disconnectFromHost();
        });
    }

    // Owned through the QObject parent set in the constructor. Destroying the Servidor closes the
    // port, which the test of a refused connection relies on.
    QTcpServer* m_servidor;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Adds the statement's text to the error. The seed runs dozens of similar inserts, and the
// database's message alone may not tell which of them failed.
void run(db::Connection& c, const QString& sql) {
    try {
        c.execute(sql);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + ": " + sql.toStdString());
    }
}

// A small plant: a boning order (200), an offal order (201), a carcass order (202) and a
// reclassification order (203), with what each consumed and produced; the console with its
// webhooks API and two resources.
void semeia(db::Connection& c, const QString& url) {
    // A date of March 2026 as a literal of the current SQL dialect, spliced into the statements
    // without quotes of its own. data(2, 17) stands for 2 March 2026 at 17:00.
    const auto data = [&](int d, int h = 0) {
        return c.dialect().dateLiteral(db::naive(QDateTime(QDate(2026, 3, d), QTime(h, 0))));
    };
    for (
        const char* sql : {
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigorífico Teste')",
            "INSERT INTO QELTA_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA, DESCRICAO) VALUES ('KG', 'Quilo')",
            "INSERT INTO QELTA_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA, DESCRICAO) VALUES ('UN', "
            "'Unidade')",
            "INSERT INTO QELTA_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA, DESCRICAO) VALUES ('CB', 'Cabeça')",
            "INSERT INTO QELTA_FIS.TIPO_ITEM_EFD (ID_TIPO_ITEM_EFD, CODIGO, DESCRICAO) VALUES (1, '01', "
            "'Matéria-prima')",
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA, ID_TIPO_ITEM_EFD) "
            "VALUES (7001, 'Traseiro', 'KG', 1)",
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA, "
            "CODIGO_ALMOXARIFADO) "
            "VALUES (7002, 'Caixa', 'UN', 30)",
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (7003, "
            "'Luva', 'UN')",
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (7004, "
            "'Bovino', 'CB')",
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (7005, "
            "'Picanha', 'KG')",
            "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (7006, "
            "'Maminha', 'KG')",
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
            "CODIGO_ALMOXARIFADO) VALUES (601, '601', 'Traseiro', 7001, 10)",
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
            "CODIGO_ALMOXARIFADO) VALUES (602, '602', 'Picanha', 7005, 20)",
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
            "CODIGO_ALMOXARIFADO) VALUES (603, '603', 'Maminha', 7006, 20)",
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
            "CODIGO_ALMOXARIFADO) VALUES (604, '604', 'Bovino', 7004, 40)",
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
            "TIPO_PROCESSO) "
            "VALUES (20, 1, 'Desossa', 'D')",
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
            "TIPO_PROCESSO) "
            "VALUES (21, 1, 'Miúdos', 'M')",
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
            "TIPO_PROCESSO) "
            "VALUES (22, 1, 'Tendal', 'T')",
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
            "TIPO_PROCESSO) "
            "VALUES (23, 1, 'Reclassificação', 'D')",
            "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (1, 'Corte')",
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
            "ID_PROCESSO, SEQUENCIA) VALUES (1, 20, 1, 3)",
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_EMPRESA, CODIGO_FAMILIA, DESCRICAO) "
            "VALUES (1, 1, 'F1', 'Bovinos')",
            "INSERT INTO QELTA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, ID_FAMILIA, "
            "SEQUENCIAL_PRODUTO, "
            "CODIGO_MATERIAL) VALUES (1, 1, 604, 7004)",
            "INSERT INTO QELTA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEQUENCIAL_PRODUTO, "
            "CODIGO_MATERIAL_RECEBIMENTO) VALUES (1, 'Bovino', 604, 7004)",
        })
        run(c, QString::fromUtf8(sql));
    run(c, QStringLiteral("INSERT INTO QELTA_PEC.PECUARISTA (ID_PECUARISTA, ID_ENTIDADE) VALUES (1, 1)"));
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_PECUARISTA) "
            "VALUES (1, 1, 1)"));
    // The ordered quantity is 42, the same as the two pens below together. In the second lot the
    // two sources differ, which tells them apart.
    run(c, QStringLiteral("INSERT INTO QELTA_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, "
                          "ID_ORDEM_COMPRA_GADO, ID_ESPECIE_GADO, QUANTIDADE) VALUES (1, 1, 1, 42)"));
    run(c,
        QStringLiteral("INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, DATA, "
                       "ID_ORDEM_COMPRA_GADO, ID_PECUARISTA) VALUES (1, 1, 7, %1, 1, 1)")
            .arg(data(2, 8)));
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
               "QUANTIDADE) VALUES (1, 1, '1', 30)"));
    // The pens hold 30 + 12 = 42 head, the quantity the document of order 201 expects for material
    // 7004.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
               "QUANTIDADE) VALUES (2, 1, '2', 12)"));
    // Another lot of the day, of buffaloes, whose pen has no head count.
    for (const char* sql :
         {"INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) VALUES (7007, 'Bubalino', "
          "'CB')",
          "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL, "
          "CODIGO_ALMOXARIFADO) VALUES (605, '605', 'Bubalino', 7007, 40)",
          "INSERT INTO QELTA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, ID_FAMILIA, SEQUENCIAL_PRODUTO, "
          "CODIGO_MATERIAL) VALUES (2, 1, 605, 7007)",
          "INSERT INTO QELTA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEQUENCIAL_PRODUTO, "
          "CODIGO_MATERIAL_RECEBIMENTO) VALUES (2, 'Bubalino', 605, 7007)",
          "INSERT INTO QELTA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_PECUARISTA) "
          "VALUES (2, 1, 1)",
          "INSERT INTO QELTA_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, ID_ORDEM_COMPRA_GADO, "
          "ID_ESPECIE_GADO, QUANTIDADE) VALUES (2, 2, 2, 5)"})
        run(c, QString::fromUtf8(sql));
    // Same day as the first lot but at 10:00 instead of 8:00. The orders are programmed for
    // midnight of that day, and order 201 expects both lots, so they must be matched by day and
    // not by exact time.
    run(c,
        QStringLiteral("INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, DATA, "
                       "ID_ORDEM_COMPRA_GADO, ID_PECUARISTA) VALUES (2, 1, 8, %1, 2, 1)")
            .arg(data(2, 10)));
    // The missing count has to arrive as null in the document of order 201, neither as 0 nor as
    // the 5 head of the purchase order.
    run(c, QStringLiteral("INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, "
                          "QUANTIDADE) VALUES (3, 2, '3', NULL)"));
    run(c,
        QStringLiteral("INSERT INTO QELTA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, ID_LOTE_ABATE, SEQUENCIA) "
                       "VALUES (1, 1, 1)"));
    // The two weights add up to 120.5 + 118 = 238.5, the raw material weight expected for order
    // 202.
    run(c,
        QStringLiteral("INSERT INTO QELTA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, ID_REGISTRO_ABATE, PESO1, "
                       "PESO2, CODIGO_ALMOXARIFADO) VALUES (1, 1, 120.5, 118, 40)"));
    // The orders.
    const struct {
        // The orders differ in what the documents branch on. Stored origins D, M and T are
        // expected as "D", "A" and "Q" in the documents of 200, 201 and 202, and the operation C
        // of 203 sets the reclassification apart.
        int id, linha;
        const char* operacao;
        const char* origem;
    } ordens[] = {{200, 20, "P", "D"}, {201, 21, "P", "M"}, {202, 22, "P", "T"}, {203, 23, "C", "D"}};
    // Programming, closing and creation get three different times so that a mix-up of the columns
    // shows: data_producao expects the closing at 17:00 of 2 March, the reclassification's date
    // the creation at 9:00 of 1 March.
    for (const auto& o : ordens)
        run(c,
            QStringLiteral(
                "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, "
                "SITUACAO, OPERACAO, ORIGEM, DATA_PROGRAMACAO, DATA_ENCERRAMENTO, DATA_CRIACAO) "
                "VALUES (%1, 1, %2, 'C', '%3', '%4', %5, %6, %7)")
                .arg(o.id)
                .arg(o.linha)
                .arg(QLatin1String(o.operacao), QLatin1String(o.origem), data(2), data(2, 17), data(1, 9)));
    // Boning order 200: two weighings of the raw material in step 1, two boxes of 602, one of 603,
    // an input of 602.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, CODIGO_EMPRESA, "
               "SEQUENCIAL_PRODUTO, ID_PROCESSO) VALUES (1, 200, 1, 601, 1)"));
    // With the next weighing this makes 10.5 + 12.25 = 22.75 in weight and 2 in quantity, since
    // the quantity counts weighings.
    run(c,
        QStringLiteral("INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, "
                       "SEQUENCIAL_PRODUTO) VALUES (1, 1, 10.5, 601)"));
    run(c,
        QStringLiteral("INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, PESO, "
                       "SEQUENCIAL_PRODUTO) VALUES (2, 1, 12.25, 601)"));
    // Serves both as the row's key and, padded to nine digits, as the box number: 1 becomes
    // '000000001'. It runs on across the orders so that neither repeats.
    int caixa = 1;
    // Adds one produced box to an order's item. The weight is passed as text so that it reaches
    // the SQL exactly as written here, without a conversion from double. Order 200 is the one
    // whose boxes carry a process; the others get an unquoted NULL.
    const auto box = [&](int ordem, int item, int produto, const char* peso, int almox) {
        run(c, QStringLiteral(
                   "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "PESO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, CODIGO_ALMOXARIFADO, ID_PROCESSO, PRODUCAO) "
                   "VALUES (%1, '%2', %3, %4, %5, %6, %7, %8, 1)")
                   .arg(caixa)
                   .arg(caixa, 9, 10, QLatin1Char('0'))
                   .arg(produto)
                   .arg(QLatin1String(peso))
                   .arg(ordem)
                   .arg(item)
                   .arg(almox)
                   .arg(ordem == 200 ? QStringLiteral("1") : QStringLiteral("NULL")));
        ++caixa;
    };
    // Adds one produced item to an order. It is called before the boxes that refer to it, and its
    // process follows the same rule as theirs.
    const auto item = [&](int id, int ordem, int produto) {
        run(c, QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                              "SEQUENCIAL_PRODUTO, SITUACAO, ID_PROCESSO) VALUES (%1, %2, %3, 'C', %4)")
                   .arg(id)
                   .arg(ordem)
                   .arg(produto)
                   .arg(ordem == 200 ? QStringLiteral("1") : QStringLiteral("NULL")));
    };
    item(2000, 200, 602);
    item(2001, 200, 603);
    // Two boxes of 20.1 and 19.9 give product 602 a quantity of 2 and a weight of 40.
    box(200, 2000, 602, "20.1", 20);
    box(200, 2000, 602, "19.9", 20);
    box(200, 2001, 603, "5", 20);
    // Tied to product 602, so the document lists it among that product's insumos_produto and
    // leaves the list of 603 empty. It appears once more in the consolidated consumption.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
               "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, ESPECIE, CONSUMO_REAL, CODIGO_ALMOXARIFADO, ORIGEM) "
               "VALUES (1, 200, 602, 7002, 'E', 3.5, 30, 'A')"));
    // Offal order 201: one box; its raw material is the slaughter lot of its day.
    item(2010, 201, 602);
    box(201, 2010, 602, "8.75", 20);
    // Carcass order 202: a quartered carcass, one box and a requisition.
    item(2020, 202, 603);
    box(202, 2020, 603, "60", 20);
    // Links the weighed carcass to order 202, whose raw material is then one carcass of 238.5.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PCP.QUARTEIO (ID_QUARTEIO, ID_CARCACA_PESAGEM, ID_TABELA_PCP, ESTORNADO) "
               "VALUES (1, 1, 202, 0)"));
    run(c, QStringLiteral("INSERT INTO QELTA_MAT.REQUISICAO (ID_REQUISICAO, CODIGO_EMPRESA, ID_TABELA_PCP, "
                          "TIPO_REQUISICAO) VALUES (1, 1, 202, 'M')"));
    run(c, QStringLiteral(
               "INSERT INTO QELTA_MAT.ITEM_REQUISICAO (ID_ITEM_REQUISICAO, ID_REQUISICAO, CODIGO_MATERIAL, "
               "CODIGO_ALMOXARIFADO, QUANTIDADE_RETIRADA) VALUES (1, 1, 7003, 30, 2)"));
    // Salt: requisitioned and consumed as an input; its code sorts before 7003 as a number.
    run(c, QStringLiteral("INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_UNIDADE_MEDIDA) "
                          "VALUES (900, 'Sal', 'KG')"));
    run(c, QStringLiteral(
               "INSERT INTO QELTA_MAT.ITEM_REQUISICAO (ID_ITEM_REQUISICAO, ID_REQUISICAO, CODIGO_MATERIAL, "
               "CODIGO_ALMOXARIFADO, QUANTIDADE_RETIRADA) VALUES (2, 1, 900, 30, 0.2)"));
    // No product is given here, and the document's insumos_gerais shows just the requisitioned 0.2
    // of salt. The consolidated consumption expects both sources together: 0.2 + 0.1 = 0.3.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
               "CODIGO_MATERIAL, ESPECIE, CONSUMO_REAL, CODIGO_ALMOXARIFADO, ORIGEM) "
               "VALUES (2, 202, 900, 'I', 0.1, 30, 'A')"));
    // Reclassification order 203: raw material 601 became 602 (two boxes) and 601 (left out).
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, CODIGO_EMPRESA, "
               "SEQUENCIAL_PRODUTO) VALUES (2, 203, 1, 601)"));
    // A second raw-material row of the same product.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, CODIGO_EMPRESA, "
               "SEQUENCIAL_PRODUTO) VALUES (3, 203, 1, 601)"));
    // Product 602 is what the document should list; product 601 equals the raw material and should
    // drop out.
    item(2030, 203, 602);
    item(2031, 203, 601);
    // The two boxes of 602 make a quantity of 2 and a weight of 10 + 11.5 = 21.5. A plain join
    // with the two equal raw-material rows would double that to 4 and 43.
    box(203, 2030, 602, "10", 20);
    box(203, 2030, 602, "11.5", 20);
    // A box of the raw material's own product. Its weight of 30 would stand out in the document if
    // the row were not left out.
    box(203, 2031, 601, "30", 10);
    // The console.
    run(c,
        QStringLiteral("INSERT INTO QELTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL, USUARIO, SENHA) "
                       "VALUES (1, 'OndaveriWebhooks', '%1', ' integra ', 'segredo-da-api')")
            .arg(url));
    // STORED_PROCEDURE holds the path that is joined to the API's URL, and NOME_RECURSO the name
    // by which the code looks the resource up.
    run(c, QStringLiteral(
               "INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, "
               "NOME_RECURSO, STORED_PROCEDURE) VALUES (1, 1, 'OrdemProducao', 'webhook/ordem-producao')"));
    run(c,
        QStringLiteral(
            "INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, "
            "NOME_RECURSO, STORED_PROCEDURE) VALUES (2, 1, 'Reclassificacao', 'webhook/reclassificacao')"));
}

// Differences between two documents, member by member ("dados.produtos[0].peso: 40 != 41").
void compara(const Json& esperado, const Json& obtido, const std::string& caminho,
             std::vector<std::string>& erros) {
    // Differences are collected instead of ending the comparison, so one run shows them all. A
    // differing set of members gives one entry, and the members both sides share are still
    // compared.
    if (esperado.is_object() && obtido.is_object()) {
        std::vector<std::string> ke, ko;
        for (auto it = esperado.begin(); it != esperado.end(); ++it)
            ke.push_back(it.key());
        for (auto it = obtido.begin(); it != obtido.end(); ++it)
            ko.push_back(it.key());
        if (ke != ko)
            erros.push_back(caminho + ": membros " + Json(ke).dump() + " != " + Json(ko).dump());
        for (const std::string& k : ke)
            if (obtido.contains(k))
                compara(esperado[k], obtido[k], caminho + "." + k, erros);
        return;
    }
    // Arrays go element by element when they have the same length. With different lengths they
    // fall through to the comparison below and are reported whole, since pairing by position would
    // blame the wrong elements.
    if (esperado.is_array() && obtido.is_array() && esperado.size() == obtido.size()) {
        for (size_t i = 0; i < esperado.size(); ++i)
            compara(esperado[i], obtido[i], caminho + "[" + std::to_string(i) + "]", erros);
        return;
    }
    // Numbers compare by value (a parsed 1 is unsigned, a built one signed); everything else by
    // value and kind.
    if (esperado != obtido ||
        (esperado.type() != obtido.type() && !(esperado.is_number() && obtido.is_number())))
        erros.push_back(caminho + ": " + esperado.dump() + " != " + obtido.dump());
}

} // namespace

// Gives each test the seeded plant and a local server that the console's URL points to. Tests
// script the server's answers, make the calls and then read the recorded requests and the log.
class Integracao : public BothBackends {
protected:
    // A skip in the base class returns from the base SetUp alone, so it has to be checked here
    // before the connection is used.
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        // The server comes before the seed, because the URL stored for the console contains the
        // port it was given.
        servidor = std::make_unique<Servidor>(new QTcpServer);
        semeia(conn(), QStringLiteral("http://127.0.0.1:%1/api/").arg(servidor->porta()));
        // Short times keep the failing cases quick. The tests expect these values in the messages:
        // 1000 ms as "1 s" and 64 * 1024 as 65536 bytes.
        http.tempoConexaoMs = 3000;
        http.tempoRespostaMs = 1000;
        http.limiteResposta = 64 * 1024;
    }
    // Ordered by id, so the row indexes used in the tests follow the order in which the rows were
    // written.
    db::ResultSet logs() {
        return conn().execute("SELECT ID_INTEGRACAO_LOG, SITUACAO, IDENTIFICADOR, CHAVE, RESOLVE_INTEGRACAO, "
                              "ID_RESOLVE_INTEGRACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO "
                              "FROM QELTA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
    }
    // A pointer, so that a test can destroy the server halfway and leave its port without a
    // listener.
    std::unique_ptr<Servidor> servidor;
    ConfiguracaoHttp http;
};
QELTA_BOTH_BACKENDS(Integracao);

// Each kind of answer: the outcome, the failure's message and the log row it leaves.
TEST_P(Integracao, AnswersAndTheirLogRows) {
    // One answer and what it should lead to. With resultado set, the returned text must equal it
    // and nothing may be thrown; with nullptr, the failure's message must contain falha. The log
    // states are joined by a bar.
    struct Caso {
        const char* nome;
        Servidor::Resposta resposta;
        const char* resultado; // nullptr: a failure
        const char* falha;
        const char* situacoes; // the log rows written, in order
    };
    const QByteArray documento = R"({"documento":"OP","id_integracao":200})";
    // Not every HTTP error is a failure: an empty 403 comes back as an error document and a 500
    // returns the server's body, while a 200 with a refusal or with unexpected text throws. The
    // refusal leaves two rows, one for the exchange that worked and one for the failure.
    const Caso casos[] = {
        {"aceito", {200, R"({"status":"OK","message":"Recebido"})"}, "OK", "", "Integração Concluida"},
        {"mensagem", {200, R"({"status":"OK","mensagem":"Recebido"})"}, "OK", "", "Integração Concluida"},
        {"recusado",
         {200, R"({"status":"Erro","message":"Produto 602 sem cadastro"})"},
         nullptr,
         "Produto 602 sem cadastro",
         "Integração Concluida|Integração Pendente (Cliente)"},
        {"fora do padrão",
         {200, "aceito"},
         nullptr,
         "Atenção Json fora do padrão esperado pelo Ondaveri ERP! Campos esperados: status e message, por "
         "favor "
         "verifique!",
         "Integração Pendente (Cliente)"},
        {"403 vazio",
         {403, ""},
         R"({"errorCode":"404","status":"Erro","message":"403 : Permissão negada"})",
         "",
         "Integração Pendente (Cliente)"},
        {"500", {500, "falha interna"}, "falha interna", "", "Integração Pendente (Servidor)"},
        {"sem resposta", {200, "", true}, nullptr, "não respondeu em 1 s", "Integração Pendente (Cliente)"},
        // A redirect is not followed, whatever the page it points to would say.
        {"redirecionado",
         {302, R"({"status":"OK","message":"ok"})", false, "/outro"},
         nullptr,
         "redirecionou o pedido (HTTP 302)",
         "Integração Pendente (Cliente)"},
        {"redirecionado a outro host",
         {307, "", false, "http://localhost:1/api/webhook/ordem-producao"},
         nullptr,
         "redirecionou o pedido (HTTP 307)",
         "Integração Pendente (Cliente)"},
        // An answer without end is cut at the limit.
        {"sem fim",
         {200, R"({"status":"OK","message":")", false, {}, true},
         nullptr,
         "excede o limite de 65536 bytes",
         "Integração Pendente (Cliente)"},
    };
    for (const Caso& c : casos) {
        // Each case starts with an empty log and a new answer list, so the counts below belong to
        // this case alone.
        conn().execute("DELETE FROM QELTA_MAT.INTEGRACAO_LOG");
        servidor->respostas = {c.resposta};
        servidor->pedidos.clear();
        TConexao conexao(conn(), http);
        int status = 0;
        QString resultado;
        QString falha;
        // Catches just the failure type under test; any other exception escapes and fails the
        // test.
        try {
            resultado = conexao.RequestJson("OndaveriWebhooks", 'I', "N", 'I', status, documento, "200",
                                            "webhook/ordem-producao");
        } catch (const FalhaIntegracao& e) {
            falha = e.mensagem();
        }
        if (c.resultado) {
            EXPECT_EQ(resultado.toStdString(), c.resultado) << c.nome;
            EXPECT_TRUE(falha.isEmpty()) << c.nome << ": " << falha.toStdString();
        } else {
            // If nothing was thrown, falha is empty and cannot contain the expected text, so a
            // missing failure is caught here too.
            EXPECT_TRUE(falha.contains(QString::fromUtf8(c.falha))) << c.nome << ": " << falha.toStdString();
        }
        // Exactly one request means that there was no retry and no redirect followed. It is an
        // ASSERT because first() below needs an element.
        ASSERT_EQ(servidor->pedidos.size(), 1) << c.nome;
        const Servidor::Pedido& p = servidor->pedidos.first();
        EXPECT_EQ(p.metodo, "POST");
        // The stored URL ends in "/api/" and the resource's path has no leading slash, so they
        // must meet with a single one.
        EXPECT_EQ(p.caminho, "/api/webhook/ordem-producao");
        // The user is seeded as ' integra ' with blanks around it, and the header is expected
        // without them.
        EXPECT_EQ(p.autorizacao, "Basic " + QByteArray("integra:segredo-da-api").toBase64());
        EXPECT_EQ(p.corpo, documento);
        const db::ResultSet l = logs();
        QStringList situacoes;
        for (int r = 0; r < l.rows.size(); ++r) {
            situacoes << l.value(r, "SITUACAO").toString();
            // The operation letter 'I' is logged as a word, and the key passed to RequestJson goes
            // to CHAVE.
            EXPECT_EQ(l.value(r, "IDENTIFICADOR").toString(), "INCLUSÃO");
            EXPECT_EQ(l.value(r, "CHAVE").toString(), "200");
            EXPECT_EQ(l.value(r, "JSON_ENVIO").toString().toUtf8(), documento);
            // The password travels in the request's header and must not reach the texts kept in
            // the log.
            for (const char* coluna : {"JSON_ENVIO", "JSON_RETORNO", "MENSAGEM_RETORNO"})
                EXPECT_FALSE(l.value(r, coluna).toString().contains("segredo")) << c.nome;
        }
        EXPECT_EQ(situacoes.join('|').toStdString(), c.situacoes) << c.nome;
        EXPECT_FALSE(falha.contains("segredo"));
    }
}

// A server error stays pending until the next good exchange of the same key resolves it; the
// resource row shows the last news.
TEST_P(Integracao, ASuccessResolvesThePendingRowsOfItsKey) {
    // One answer for each call of the loop: key 200 fails, key 201 fails, key 200 succeeds. A 500
    // is returned as text and not thrown, so the loop runs to its end.
    servidor->respostas = {
        {500, "fora do ar"}, {500, "fora do ar"}, {200, R"({"status":"OK","message":"ok"})"}};
    TConexao conexao(conn(), http);
    int status = 0;
    for (const char* chave : {"200", "201", "200"})
        conexao.RequestJson("OndaveriWebhooks", 'I', "N", 'I', status, "{}", chave, "webhook/ordem-producao");
    const db::ResultSet l = logs();
    ASSERT_EQ(l.rows.size(), 3);
    EXPECT_EQ(l.value(0, "RESOLVE_INTEGRACAO").toInt(), 0);
    // The pending row of key 200 points to the row of the exchange that resolved it, the third
    // one.
    EXPECT_EQ(l.value(0, "ID_RESOLVE_INTEGRACAO").toDouble(), l.value(2, "ID_INTEGRACAO_LOG").toDouble());
    EXPECT_EQ(l.value(1, "RESOLVE_INTEGRACAO").toInt(), 1); // another key: still pending
    EXPECT_TRUE(l.value(1, "ID_RESOLVE_INTEGRACAO").isNull());
    EXPECT_EQ(l.value(2, "SITUACAO").toString(), "Integração Concluida");
    // Resource 1 is the one whose path the three calls used.
    const db::ResultSet r = conn().execute(
        "SELECT ULTIMA_MENSAGEM FROM QELTA_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_RECURSO = 1");
    EXPECT_EQ(r.scalar().toString(),
              "Integração com pendências"); // the resolving exchange leaves it as it was
}

// Refused connections, an API without address, and the letter of the method.
TEST_P(Integracao, NoServerNoAddressAndMethods) {
    // One connection object is kept while the stored URL changes twice below. The expectations
    // hold just when the address is read again for each call and not remembered from the first.
    TConexao conexao(conn(), http);
    int status = 0;
    // Nobody listens on the port any more.
    const quint16 porta = servidor->porta();
    servidor.reset();
    // This address has neither a path nor a trailing slash, unlike the seeded one.
    conn().execute(
        QStringLiteral("UPDATE QELTA_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:%1'").arg(porta));
    try {
        conexao.RequestJson("OndaveriWebhooks", 'I', "N", 'D', status, "{}", "200", "webhook/ordem-producao");
        ADD_FAILURE() << "a refused connection passed";
    } catch (const FalhaIntegracao& e) {
        // 10061 is the Winsock code for a refused connection. The message is expected in this form
        // whatever system the test runs on.
        EXPECT_TRUE(e.mensagem().startsWith("Socket Error # 10061")) << e.mensagem().toStdString();
    }
    const db::ResultSet l = logs();
    ASSERT_EQ(l.rows.size(), 1);
    EXPECT_EQ(l.value(0, "SITUACAO").toString(), "Conexão Recusada (Servidor não está online)");
    EXPECT_EQ(l.value(0, "IDENTIFICADOR").toString(), "EXCLUSÃO");
    // Although no HTTP answer came, the log still gets an error document in the place of the
    // console's reply.
    EXPECT_TRUE(l.value(0, "JSON_RETORNO").toString().contains("\"errorCode\":\"404\""));

    // These words are what the documents carry in their "operacao" member.
    EXPECT_EQ(RetornaOperacao('D'), "delete");
    EXPECT_EQ(RetornaOperacao('I'), "insert");
    EXPECT_EQ(RetornaOperacao('U'), "update");
    // The stored names are OndaveriWebhooks and OrdemProducao, so the lookup has to ignore case
    // and accept a part of the API's name.
    EXPECT_TRUE(conexao.RecursoHabilitado("webhooks", "ordemproducao"));
    EXPECT_FALSE(conexao.RecursoHabilitado("OndaveriWebhooks", "Pedido"));
    EXPECT_EQ(conexao.RetornaNomeServico("OndaveriWebhooks", "Reclassificacao"), "webhook/reclassificacao");
    // Without a row for the resource, the name that was asked for comes back unchanged.
    EXPECT_EQ(conexao.RetornaNomeServico("OndaveriWebhooks", "Pedido"), "Pedido");

    // The resource rows are still there, but without an address the resource must count as not
    // enabled.
    conn().execute("UPDATE QELTA_MAT.INTEGRACAO_API SET URL = NULL");
    EXPECT_FALSE(conexao.RecursoHabilitado("OndaveriWebhooks", "OrdemProducao"));
    // A missing address is answered with an error document instead of an exception. The one log
    // row counted below is that of the refused connection.
    EXPECT_EQ(conexao.RequestJson("OndaveriWebhooks", 'I', "N", 'I', status, "{}", "200", "x").toStdString(),
              R"({"errorCode":"404","status":"Erro","message":"URL API não informado."})");
    EXPECT_EQ(logs().rows.size(), 1); // nothing more logged
}

// HTTPS with certificates of a throwaway authority: trusted through the setting it is accepted;
// untrusted, or trusted but made out to another host, it is refused before the document leaves.
TEST_P(Integracao, HttpsTrustsOnlyKnownAuthoritiesAndTheRightHost) {
    QTemporaryDir dir;
    // Runs the openssl program, which has to be on the path, inside the temporary directory so
    // that plain file names suffice. It gives false when the program cannot start, takes over 30
    // seconds or ends with an error code.
    const auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start("openssl", args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // A self-signed authority whose key signs both server certificates. It is an ASSERT because
    // nothing below works without ca.pem; -nodes leaves the key without a passphrase.
    ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                         "/CN=Teste CA", "-keyout", "ca.key", "-out", "ca.pem"}));
    // A server certificate of the authority for `nome` (its common name and alternative name).
    const auto servidorTls = [&](const QString& arquivo, const QString& cn, const QByteArray& san) {
        EXPECT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + cn, "-keyout",
                             arquivo + ".key", "-out", arquivo + ".csr"}));
        // The alternative name goes through an extension file, since signing a request does not
        // take over its extensions by default. TLS clients check the host against this name.
        QFile ext(dir.filePath(arquivo + ".cnf"));
        EXPECT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=" + san + "\n");
        // Closing writes the buffered line to disk before the openssl process reads the file.
        ext.close();
        EXPECT_TRUE(openssl({"x509", "-req", "-in", arquivo + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                             "-CAcreateserial", "-days", "2", "-extfile", arquivo + ".cnf", "-out",
                             arquivo + ".pem"}));
        auto* tls = new QSslServer;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate::fromPath(dir.filePath(arquivo + ".pem")).value(0));
        QFile chave(dir.filePath(arquivo + ".key"));
        EXPECT_TRUE(chave.open(QIODevice::ReadOnly));
        conf.setPrivateKey(QSslKey(chave.readAll(), QSsl::Rsa));
        // The server does not ask the client for a certificate; what is tested is the client's
        // check of the server.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(conf);
        // The Servidor becomes the parent of the TLS server and deletes it along with itself.
        return std::make_unique<Servidor>(tls);
    };
    const auto seguro = servidorTls("srv", "127.0.0.1", "IP:127.0.0.1");
    // Signed by the same authority but for another name, so with the authority trusted the host
    // check alone can refuse it.
    const auto outroHost = servidorTls("outro", "outro.exemplo", "DNS:outro.exemplo");
    // A copy with the same times and limit; the file of trusted authorities is the one difference
    // from http.
    ConfiguracaoHttp confiavel = http;
    confiavel.certificadosCa = dir.filePath("ca.pem");
    // The pointers do not own anything: the servers and both configurations live in the test until
    // the loop is over.
    struct Caso {
        const char* nome;
        Servidor* servidor;
        const ConfiguracaoHttp* conf;
        bool aceito;
    };
    const Caso casos[] = {
        {"autoridade conhecida", seguro.get(), &confiavel, true},
        {"autoridade desconhecida", seguro.get(), &http, false},
        {"certificado de outro host", outroHost.get(), &confiavel, false},
    };
    for (const Caso& c : casos) {
        conn().execute(QStringLiteral("UPDATE QELTA_MAT.INTEGRACAO_API SET URL = 'https://127.0.0.1:%1'")
                           .arg(c.servidor->porta()));
        // A refused case leaves its scripted answer unused; the assignment below replaces it when
        // the next case uses the same server.
        c.servidor->pedidos.clear();
        c.servidor->respostas = {{200, R"({"status":"OK","message":"ok"})"}};
        TConexao conexao(conn(), *c.conf);
        int status = 0;
        QString resultado, falha;
        try {
            resultado = conexao.RequestJson("OndaveriWebhooks", 'I', "N", 'I', status, "{}", "200",
                                            "webhook/ordem-producao");
        } catch (const FalhaIntegracao& e) {
            falha = e.mensagem();
        }
        if (c.aceito) {
            EXPECT_EQ(resultado, "OK") << c.nome << ": " << falha.toStdString();
            EXPECT_EQ(c.servidor->pedidos.size(), 1) << c.nome;
        } else {
            EXPECT_TRUE(falha.startsWith("Erro ao comunicar com https://127.0.0.1"))
                << c.nome << ": " << falha.toStdString();
            // An empty list shows that the client gave up before it sent any request, and so
            // before the credentials or the document went out.
            EXPECT_TRUE(c.servidor->pedidos.isEmpty()) << c.nome << ": the document left";
        }
    }
}

// The documents of the Part's four kinds of order, member by member.
TEST_P(Integracao, DocumentsMemberByMember) {
    struct Caso {
        double ordem;
        char operacao;
        const char* esperado;
    };
    // Order 200 takes its numbers from weighings and boxes, 201 from the day's slaughter lots and
    // 202 from the quartered carcass. Missing values are expected as an explicit null, and
    // insumos_gerais occurs just in the document of 202, so the set of members differs between the
    // kinds.
    const Caso ordens[] = {
        {200, 'I', R"({"documento":"OP","operacao":"insert","id_integracao":200,"dados":{
            "codigo_empresa":1,"id_linha_producao":20,"numero_op":200,"data_programacao":"2026-03-02",
            "data_producao":"2026-03-02 17:00:00","origem":"D","operacao":"P",
            "materia_prima":[{"codigo":7001,"quantidade":2,"peso":22.75,"almoxarifado":10,"tipo":"M","id_processo":3}],
            "produtos":[
              {"produto":602,"quantidade":2,"peso":40,"almoxarifado":20,"id_processo":3,
               "insumos_produto":[{"codigo":7002,"quantidade":3.5,"almoxarifado":30,"tipo":"E"}]},
              {"produto":603,"quantidade":1,"peso":5,"almoxarifado":20,"id_processo":3,"insumos_produto":[]}],
            "consumo_consolidado":[
              {"codigo":7001,"quantidade":2,"peso":22.75,"almoxarifado":10,"tipo":"M","id_processo":3},
              {"codigo":7002,"quantidade":3.5,"peso":null,"almoxarifado":30,"tipo":"E","id_processo":null}]}})"},
        {201, 'D', R"({"documento":"OP","operacao":"delete","id_integracao":201,"dados":{
            "codigo_empresa":1,"id_linha_producao":21,"numero_op":201,"data_programacao":"2026-03-02",
            "data_producao":"2026-03-02 17:00:00","origem":"A","operacao":"P",
            "materia_prima":[{"codigo":7004,"quantidade":42,"peso":null,"almoxarifado":40,"tipo":"M","id_processo":null},
                             {"codigo":7007,"quantidade":null,"peso":null,"almoxarifado":40,"tipo":"M","id_processo":null}],
            "produtos":[{"produto":602,"quantidade":1,"peso":8.75,"almoxarifado":20,"id_processo":null,"insumos_produto":[]}],
            "consumo_consolidado":[
              {"codigo":7004,"quantidade":42,"peso":null,"almoxarifado":40,"tipo":"M","id_processo":null},
              {"codigo":7007,"quantidade":null,"peso":null,"almoxarifado":40,"tipo":"M","id_processo":null}]}})"},
        {202, 'I', R"({"documento":"OP","operacao":"insert","id_integracao":202,"dados":{
            "codigo_empresa":1,"id_linha_producao":22,"numero_op":202,"data_programacao":"2026-03-02",
            "data_producao":"2026-03-02 17:00:00","origem":"Q","operacao":"P",
            "materia_prima":[{"codigo":7004,"quantidade":1,"peso":238.5,"almoxarifado":40,"tipo":"M","id_processo":null}],
            "insumos_gerais":[{"codigo":900,"quantidade":0.2,"almoxarifado":30,"tipo":"I","id_processo":null},
                              {"codigo":7003,"quantidade":2,"almoxarifado":30,"tipo":"I","id_processo":null}],
            "produtos":[{"produto":603,"quantidade":1,"peso":60,"almoxarifado":20,"id_processo":null,"insumos_produto":[]}],
            "consumo_consolidado":[
              {"codigo":7004,"quantidade":1,"peso":238.5,"almoxarifado":40,"tipo":"M","id_processo":null},
              {"codigo":900,"quantidade":0.3,"peso":null,"almoxarifado":30,"tipo":"I","id_processo":null},
              {"codigo":7003,"quantidade":2,"peso":null,"almoxarifado":30,"tipo":"I","id_processo":null}]}})"},
    };
    for (const Caso& c : ordens) {
        std::vector<std::string> erros;
        // Numbers are compared without tolerance, so the salt of order 202 must come out as 0.3
        // and not as the 0.30000000000000004 that adding 0.1 and 0.2 as doubles gives. The path
        // starts empty, so messages begin with a dot, as in ".dados.produtos[0].peso".
        compara(Json::parse(c.esperado), documentoOrdemProducao(conn(), c.ordem, QChar(c.operacao)), "",
                erros);
        EXPECT_TRUE(erros.empty()) << c.ordem << ":\n" << Json(erros).dump(1);
    }
    // Order 203 exists, but as a reclassification it is reported as not found.
    try {
        documentoOrdemProducao(conn(), 203, 'I');
        ADD_FAILURE() << "a reclassification order has no production order document";
    } catch (const FalhaIntegracao& e) {
        EXPECT_EQ(e.mensagem(), "Não foi localizado a Ordem de Produção 203");
    }
    // The reclassification: 601 → 602 listed, 601 → 601 left out.
    std::vector<std::string> erros;
    // The two boxes of 602 give one entry with quantity 2 and weight 21.5. The document's number
    // "OP203" is the prefix passed in followed by the order.
    compara(Json::parse(R"({"documento":"Reclassificacao","operacao":"delete","id_integracao":203,"dados":{
                "codigo_empresa":1,"data":"2026-03-01 09:00:00","documento":"OP203","itens":[
                  {"codigo_produto_origem":"601","codigo_almoxarifado_origem":20,"id_endereco_origem":" ",
                   "codigo_produto_destino":"602","codigo_almoxarifado_destino":20,"id_endereco_destino":" ",
                   "quantidade":2,"peso":21.5}]}})"),
            documentoReclassificacao(conn(), 203, 'D', "OP"), "", erros);
    EXPECT_TRUE(erros.empty()) << Json(erros).dump(1);
    // An order that reclassifies nothing gives a null document, whichever prefix is passed; the
    // post function then has nothing to send.
    EXPECT_TRUE(documentoReclassificacao(conn(), 200, 'I', "OP").is_null());
    EXPECT_TRUE(documentoReclassificacao(conn(), 200, 'I', "EP").is_null());
}

// The posts: the document reaches the resource's path; a refusal is the result's text; without
// the resource nothing is sent and the result is "OK".
TEST_P(Integracao, PostsSendTheDocumentsToTheirResources) {
    // The answers are used up in the order of the three posts below: two accepted and one refused.
    servidor->respostas = {{200, R"({"status":"OK","message":"ok"})"},
                           {200, R"({"status":"OK","message":"ok"})"},
                           {200, R"({"status":"Erro","message":"OP 200 já integrada"})"}};
    EXPECT_EQ(Post_Ordem_Producao(conn(), "200", 'I', "N", http), "OK");
    EXPECT_EQ(Post_Reclassificacao(conn(), "203", 'I', "N", "OP", http), "OK");
    // The refusal comes back as the result's text. The post functions turn the failure that
    // RequestJson throws into a return value, so their callers have to look at the text and not
    // wait for an exception.
    EXPECT_EQ(Post_Ordem_Producao(conn(), "200", 'D', "N", http), "OP 200 já integrada");
    ASSERT_EQ(servidor->pedidos.size(), 3);
    EXPECT_EQ(servidor->pedidos[0].caminho, "/api/webhook/ordem-producao");
    EXPECT_EQ(Json::parse(servidor->pedidos[0].corpo.toStdString())["operacao"], "insert");
    EXPECT_EQ(servidor->pedidos[1].caminho, "/api/webhook/reclassificacao");
    EXPECT_EQ(Json::parse(servidor->pedidos[2].corpo.toStdString())["operacao"], "delete");
    // The document cannot be built, so its error message is the result and the server is not
    // contacted.
    EXPECT_EQ(Post_Ordem_Producao(conn(), "203", 'I', "N", http),
              "Não foi localizado a Ordem de Produção 203");
    EXPECT_EQ(Post_Reclassificacao(conn(), "200", 'I', "N", "OP", http), "OK"); // nothing to reclassify
    // Removes the resource OrdemProducao. The next post reports "OK" without sending, so "OK"
    // alone does not prove that a document was delivered.
    conn().execute("DELETE FROM QELTA_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_RECURSO = 1");
    EXPECT_EQ(Post_Ordem_Producao(conn(), "200", 'I', "N", http), "OK");
    // Still the three requests from above: the failed document, the empty reclassification and the
    // missing resource sent nothing.
    EXPECT_EQ(servidor->pedidos.size(), 3);
    const db::ResultSet l = logs();
    ASSERT_EQ(l.rows.size(), 4); // two accepted, the refusal logged twice (answer and failure)
    // Rows 0 and 1 belong to the accepted posts, so row 2 is the first of the refused one, whose
    // letter 'D' is logged as a deletion.
    EXPECT_EQ(l.value(2, "IDENTIFICADOR").toString(), "EXCLUSÃO");
}
