/*
 * Sets up a demo terminal: its database settings, its order and the simulated scale and printer.
 * preparaTerminal does the database part in one transaction and returns the item to produce.
 * TerminalDemo::inicia first starts the two simulator programs, because the pseudo-terminals they
 * report are what goes into the settings. After that a timer watches for new boxes in the database
 * and sends the scale the next weight, computed from the same item. para stops the timer and both
 * programs, and the destructor calls it too.
 */
#include "host/DemoTerminal.h"

#include "platform/db/Connection.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"

#include <QCoreApplication>
#include <QDir>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>

namespace demo {

namespace {

using qelta::db::Connection;
using qelta::db::Params;

// The demo plant's morning boning order: the one its terminal works on.
constexpr int kOrdemDemo = 1;

// Gives a null value for an empty text, so that a network scale is stored with no serial port at
// all.
QVariant nuloSeVazio(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The terminal's scale and printer, replacing what the terminal had.
void escreveParametros(Connection& c, const QString& terminal, const Balanca& b, const QString& impressora) {
    const Params t{{QStringLiteral("estacao"), terminal}};
    // The items go first: they are found through the terminal's PARAMETRO_BALANCA rows, which the
    // next statement deletes.
    c.execute(QStringLiteral("DELETE FROM QELTA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA IN "
                             "(SELECT ID_PARAMETRO_BALANCA FROM QELTA_PCP.PARAMETRO_BALANCA WHERE "
                             "CODIGO_EMPRESA = 1 AND ESTACAO = :estacao)"),
              t);
    c.execute(
        QStringLiteral("DELETE FROM QELTA_PCP.PARAMETRO_BALANCA WHERE CODIGO_EMPRESA = 1 AND ESTACAO = :estacao"),
        t);
    // Scale model 9900 is shared by all terminals set up here, so it is inserted only when missing
    // and is not deleted with the settings.
    if (c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.BALANCA WHERE ID_BALANCA = 9900")).scalar().toInt() ==
        0)
        c.execute(QStringLiteral(
            "INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA) VALUES (9900, 'Generica')"));
    // One above the highest number in use, or 9900 when the table is empty (9899 + 1). It is read
    // after the deletes, so the terminal may get its former number again.
    const double id =
        c.execute(QStringLiteral("SELECT COALESCE(MAX(ID_PARAMETRO_BALANCA), 9899) + 1 FROM QELTA_PCP.PARAMETRO_BALANCA"))
            .scalar()
            .toDouble();
    // Generic frames "[S012345]": start 91, end 93, stable marker 'S', three decimals.
    c.execute(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, "
                             "ESTACAO, BALANCA, CARACTER_ESTAB, NUMERO_DECIMAIS, BITS_SEGUNDOS, BITS_DADOS, "
                             "BITS_PARADA, INICIO_STRING, FIM_STRING, POSICOES_PESO, POSICOES_ESTAB, "
                             "TAMANHO_STRING, UTILIZA_ESTABILIZACAO_BALANCA, PORTA_IMPRESSORA_1, PARIDADE) "
                             "VALUES (:id, 1, :estacao, 'Terminal', 'S', 3, 9600, 8, 1, 91, 93, 3, 2, 6, 1, "
                             ":impressora, 'Nenhum')"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("estacao"), terminal},
               {QStringLiteral("impressora"), impressora.isEmpty() ? QStringLiteral("TSPRN") : impressora}});
    // An empty serial port selects the network scale: local address, TCP port and the frame
    // positions of its own. For a serial scale these columns stay null and only the port is given.
    const bool rede = b.serial.isEmpty();
    // The same :id serves as the item's own key and as the link to its settings row, since each
    // settings row written here has exactly one item.
    c.execute(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
                             "ID_PARAMETRO_BALANCA, ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, COMUNICACAO, "
                             "IP, IP_PORTA, TAMANHO_BUFFER, POSICOES_PESO, POSICOES_ESTAB) VALUES (:id, :id, "
                             "9900, 'BALANÇA DA LINHA', 1, :porta, :com, :ip, :ipporta, :buffer, :peso, :estab)"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("porta"), nuloSeVazio(b.serial)},
               {QStringLiteral("com"), rede ? QStringLiteral("I") : QStringLiteral("S")},
               {QStringLiteral("ip"), rede ? QVariant(QStringLiteral("127.0.0.1")) : QVariant()},
               {QStringLiteral("ipporta"), rede ? QVariant(b.portaTcp) : QVariant()},
               {QStringLiteral("buffer"), rede ? QVariant(8) : QVariant()},
               {QStringLiteral("peso"), rede ? QVariant(2) : QVariant()},
               {QStringLiteral("estab"), rede ? QVariant(1) : QVariant()}});
}

// The demo order and its items' dates moved by whole days onto the plant's production day (the
// station's "today": yesterday while the clock is before the company's start of the day).
void ordemNoDiaDeProducao(Connection& c) {
    // The time comes from the database, not from this computer's clock.
    const QDateTime agora = c.execute(QStringLiteral("SELECT qelta_sysdate()")).scalar().toDateTime();
    const QString inicio =
        c.execute(QStringLiteral("SELECT HORA_INICIO_DIA FROM QELTA_PCP.PARAMETROS WHERE CODIGO_EMPRESA = 1"))
            .scalar()
            .toString();
    const QVariant programada =
        c.execute(QStringLiteral("SELECT DATA_PROGRAMACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :o"),
                  {{QStringLiteral("o"), kOrdemDemo}})
            .scalar();
    // Without the order, or without a valid date on it, there is nothing to measure from and the
    // dates stay as they are.
    if (programada.isNull() || !programada.toDateTime().isValid())
        return;
    // Signed whole days: an order dated the 10th with production day the 14th gives 4, and a date
    // in the future gives a negative number. Once moved the difference is 0, so running again on
    // the same production day changes nothing.
    const qint64 dias = programada.toDateTime().date().daysTo(qelta::db::diaProducao(agora, inicio));
    if (dias == 0)
        return;
    const Params p{{QStringLiteral("o"), kOrdemDemo}, {QStringLiteral("d"), double(dias)}};
    // Column names come from the literals below and go into the text; the number of days stays a
    // parameter. The dialect supplies the date arithmetic.
    const auto mais = [&](const char* coluna) {
        return c.dialect().addDays(QLatin1String(coluna), QStringLiteral(":d"));
    };
    c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_PROGRAMACAO = %1 WHERE ID_TABELA_PCP = :o")
                  .arg(mais("DATA_PROGRAMACAO")),
              p);
    // All three dates move by the order's difference, not by one of their own, so the intervals
    // between them are kept.
    c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET DATA_PRODUCAO = %1, DATA_ETIQUETA = %2, "
                             "DATA_ABATE = %3 WHERE ID_TABELA_PCP = :o")
                  .arg(mais("DATA_PRODUCAO"), mais("DATA_ETIQUETA"), mais("DATA_ABATE")),
              p);
}

// The first active item of the demo order, as the station picks it for its product.
ItemDemo itemDemo(Connection& c) {
    // NULLIF turns an order tare of 0 into null, so COALESCE falls through to the packaging tare:
    // 0 and 0.35 give 0.35. The sort by priority, then by key, makes the first row the item
    // wanted.
    const qelta::db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT P.CODIGO_PRODUTO, P.CODIGO_BARRA, L.IDENTIFICA_PRODUTO_PRODUZIR, I.QTD_MINIMA_PECAS, "
            "COALESCE(I.LIMITE_MINIMO_PESO, 0) AS MINIMO, COALESCE(I.LIMITE_MAXIMO_PESO, 0) AS MAXIMO, "
            "COALESCE(NULLIF(I.TARA_ORDEM_PRODUCAO, 0), I.TARA_EMBALAGEM, 0) AS TARA "
            "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
            "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "WHERE T.ID_TABELA_PCP = :o AND T.SITUACAO = 'A' AND I.SITUACAO = 'A' "
            "ORDER BY I.PRIORIDADE_PRODUCAO, I.ID_ITEM_TABELA_PCP"),
        {{QStringLiteral("o"), kOrdemDemo}});
    ItemDemo item;
    // With no active order or item the result is an ItemDemo as constructed, and not an error.
    if (r.empty())
        return item;
    const auto v = [&](const char* coluna) { return r.value(0, QLatin1String(coluna)); };
    // The bar code is used only when the line identifies products by "B" and the product has one;
    // otherwise the product code is used.
    const bool codigoBarras = v("IDENTIFICA_PRODUTO_PRODUZIR").toString() == QLatin1String("B") &&
                              !v("CODIGO_BARRA").toString().isEmpty();
    item.produto = (codigoBarras ? v("CODIGO_BARRA") : v("CODIGO_PRODUTO")).toString();
    const double pecas = v("QTD_MINIMA_PECAS").toDouble();
    // A missing or zero minimum gives an empty text instead of "0".
    item.pecas = pecas > 0 ? QString::number(pecas) : QString();
    item.liquidoMinimo = v("MINIMO").toDouble();
    item.liquidoMaximo = v("MAXIMO").toDouble();
    item.tara = v("TARA").toDouble();
    return item;
}

} // namespace

// Gross weight for a point of the net weight window, 0 being its minimum and 1 its maximum. With a
// window of 18 to 22, a tare of 0.5 and fraction 0.3, the net is 18 + 4 * 0.3 = 19.2 and the gross
// 19.7. Without a usable window the net runs from 10 to 20, so 0.3 gives 13 plus tare.
double ItemDemo::bruto(double fracao) const {
    const bool janela = liquidoMaximo > liquidoMinimo && liquidoMinimo > 0;
    const double liquido = janela ? liquidoMinimo + (liquidoMaximo - liquidoMinimo) * fracao : 10 + 10 * fracao;
    // Three decimals, the same number as in the terminal's scale settings.
    return std::round((liquido + tara) * 1000) / 1000;
}

// An exception before the commit leaves settings, order and line as they were. With `teclado` the
// line's identification is cleared, which applies to every order of that line.
ItemDemo preparaTerminal(Connection& c, const QString& terminal, const Balanca& balanca, const QString& impressora,
                         bool teclado) {
    qelta::db::Transaction tx(c);
    escreveParametros(c, terminal, balanca, impressora);
    ordemNoDiaDeProducao(c);
    if (teclado)
        c.execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL WHERE "
                                 "ID_LINHA_PRODUCAO = (SELECT ID_LINHA_PRODUCAO FROM QELTA_PCP.TABELA_PCP WHERE "
                                 "ID_TABELA_PCP = :o)"),
                  {{QStringLiteral("o"), kOrdemDemo}});
    // Read after the update above and in the same transaction, so with `teclado` the item carries
    // the product code and not the bar code.
    const ItemDemo item = itemDemo(c);
    tx.commit();
    return item;
}

// ---- The hardware for a person at the screen ------------------------------------------------

TerminalDemo::TerminalDemo(Connection& c, QObject* parent) : QObject(parent), m_conn(c) {
    // Only the interval is set here; the timer starts at the end of inicia, once there is an item
    // to weigh.
    m_caixas.setInterval(1000);
    connect(&m_caixas, &QTimer::timeout, this, [this] { vigiaCaixas(); });
}

TerminalDemo::~TerminalDemo() { para(); }

namespace {

// Starts a program of the host's folder and reads the "pty /dev/pts/N" line it prints.
QString iniciaComPty(QProcess& p, const QString& programa, const QStringList& args, QString& erro) {
    // Keeps error output away from the standard output that is searched for the "pty" line.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // It ends with the host, also when the host is killed.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(programa), args);
    if (!p.waitForStarted(5000)) {
        erro = QStringLiteral("%1 não iniciou: %2").arg(programa, p.errorString());
        return {};
    }
    // The 5 seconds apply to each wait for output, not to the whole search. canReadLine() keeps
    // the loop going for lines already buffered when the wait fails, for example because the
    // program has ended.
    while (p.waitForReadyRead(5000) || p.canReadLine()) {
        while (p.canReadLine()) {
            const QString linha = QString::fromLocal8Bit(p.readLine()).trimmed();
            // "pty /dev/pts/3" gives "/dev/pts/3"; other lines are skipped.
            if (linha.startsWith(QLatin1String("pty ")))
                return linha.mid(4);
        }
    }
    erro = QStringLiteral("%1 não informou seu pseudo-terminal").arg(programa);
    return {};
}

} // namespace

// On failure `erro` holds the text to show. A program already started then keeps running until
// para() or the destructor.
bool TerminalDemo::inicia(const QString& terminal, const QString& pastaEtiquetas, QString& erro) {
    QDir().mkpath(pastaEtiquetas);
    const QString impressora =
        iniciaComPty(m_impressora, QStringLiteral("qelta-printer-sink"),
                     {QStringLiteral("--dir"), pastaEtiquetas, QStringLiteral("--pty")}, erro);
    if (impressora.isEmpty())
        return false;
    // The scale starts empty, at weight 0, because the item and its weight are not known yet.
    const QString balanca = iniciaComPty(
        m_balanca, QStringLiteral("qelta-scale-sim"),
        {QStringLiteral("--protocol"), QStringLiteral("generic"), QStringLiteral("--pty"), QStringLiteral("--weight"),
         QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("200")},
        erro);
    if (balanca.isEmpty())
        return false;
    // The programs' log lines are not needed; left unread they would fill the pipe.
    for (QProcess* p : {&m_balanca, &m_impressora})
        connect(p, &QProcess::readyReadStandardOutput, this, [p] { p->readAllStandardOutput(); });
    try {
        // The TCP port 0 is not used, as a serial port is given.
        m_item = preparaTerminal(m_conn, terminal, Balanca{balanca, 0}, impressora, true);
        // Boxes already in the database are the starting point, so only later ones count as new.
        // This must be set before the timer runs.
        m_ultimaCaixa =
            m_conn.execute(QStringLiteral("SELECT COALESCE(MAX(ID_LOTE_ENTRADA), 0) FROM QELTA_PCP.LOTE_ENTRADA"))
                .scalar()
                .toDouble();
    } catch (const qelta::db::DbError& e) {
        erro = e.serverMessage();
        return false;
    }
    // The first box lies in the middle of the window. The simulator takes one weight per line,
    // such as "20.500".
    m_balanca.write(QByteArray::number(m_item.bruto(0.5), 'f', 3) + "\n");
    m_caixas.start();
    return true;
}

// May be called repeatedly or without inicia: a program that is not running is passed over.
void TerminalDemo::para() {
    m_caixas.stop();
    for (QProcess* p : {&m_balanca, &m_impressora})
        if (p->state() != QProcess::NotRunning) {
            // Each program is asked to end and gets 2 seconds for it before it is killed, so
            // stopping both can hold the caller for several seconds.
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
}

// A new box: the scale empties and, a moment later, the next box lies on it (a little heavier
// or lighter, always inside the item's window).
void TerminalDemo::vigiaCaixas() {
    double ultima = m_ultimaCaixa;
    try {
        ultima = m_conn.execute(QStringLiteral("SELECT COALESCE(MAX(ID_LOTE_ENTRADA), 0) FROM QELTA_PCP.LOTE_ENTRADA"))
                     .scalar()
                     .toDouble();
    } catch (const qelta::db::DbError&) {
        // m_ultimaCaixa is unchanged here, so a box registered meanwhile is still noticed later.
        return; // the next tick tries again
    }
    // Only the highest number is compared: several boxes registered between two ticks bring one
    // change of weight.
    if (ultima == m_ultimaCaixa)
        return;
    m_ultimaCaixa = ultima;
    m_balanca.write("0\n");
    // Taken in turn, starting over after the fifth. They stay between 0.3 and 0.7, well away from
    // both limits: a window of 18 to 22 gives net weights from 19.2 to 20.8.
    static const double fracoes[] = {0.3, 0.7, 0.45, 0.6, 0.5};
    const double proximo = m_item.bruto(fracoes[m_proxima++ % 5]);
    // The scale stays at zero for 1.5 seconds, so that the removal of the old box can be seen
    // before the next weight. With `this` as context the call is dropped if the object is
    // destroyed first.
    QTimer::singleShot(1500, this, [this, proximo] {
        m_balanca.write(QByteArray::number(proximo, 'f', 3) + "\n");
    });
}

} // namespace demo
