/*
 * Generates historical boxes for a demo plant and writes them in bulk. sources reads the order
 * items to copy from, and addDemoBoxes cycles through them, deriving dates, weights and quantities
 * from the box index rather than from random numbers. Each batch reserves its id blocks, builds
 * multi-row INSERT statements and commits in its own transaction. A failure therefore leaves the
 * earlier batches stored.
 */
#include "tool/DemoBoxes.h"

#include "platform/db/DbError.h"

#include <QStringList>
#include <QVector>
#include <algorithm>

namespace qelta::tool {

namespace {

// What a generated box is made from: one order item with its order, line and terminal.
struct Source {
    // The ids go into the SQL as numbers, while terminal and parametroLote are kept ready to paste
    // into it. lineKind is compared in C++ and never written.
    qint64 item = 0, order = 0, product = 0, line = 0;
    QString terminal; // quoted SQL literal
    QString lineKind;
    QString parametroLote; // literal or NULL
};

// Doubles embedded quotes, so D'Agua becomes 'D''Agua'.
QString literal(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString number(double v) {
    return QString::number(v, 'f', 3);
}

// Joins each order item to its order and line, keeping orders in situation A, C or P. MIN picks
// one terminal and one lot parameter where several exist, and the fixed ordering makes the cycle
// through the items repeatable.
QVector<Source> sources(db::Connection& c) {
    const db::ResultSet rs = c.execute(QStringLiteral(
        "SELECT I.ID_ITEM_TABELA_PCP, I.ID_TABELA_PCP, I.SEQUENCIAL_PRODUTO, T.ID_LINHA_PRODUCAO, "
        "L.TIPO_PROCESSO, "
        "(SELECT MIN(B.NOME_TERMINAL) FROM QELTA_PCP.LOTE_ENTRADA B WHERE B.ID_LINHA_PRODUCAO = "
        "T.ID_LINHA_PRODUCAO) AS TERMINAL, "
        "(SELECT MIN(P.ID_PARAMETRO_LOTE) FROM QELTA_PCP.PARAMETRO_LOTE P WHERE P.CODIGO_EMPRESA = "
        "T.CODIGO_EMPRESA) AS PARAMETRO_LOTE "
        "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP "
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
        "WHERE T.SITUACAO IN ('A', 'C', 'P') ORDER BY I.ID_ITEM_TABELA_PCP"));
    QVector<Source> out;
    for (const auto& r : rs.rows) {
        Source s;
        s.item = r[0].toLongLong();
        s.order = r[1].toLongLong();
        s.product = r[2].toLongLong();
        s.line = r[3].toLongLong();
        s.lineKind = r[4].toString();
        const QString terminal = r[5].toString();
        s.terminal = literal(terminal.isEmpty() ? QStringLiteral("ESTACAO-LINHA-%1").arg(s.line) : terminal);
        s.parametroLote =
            r[6].isNull() || !r[6].isValid() ? QStringLiteral("NULL") : QString::number(r[6].toLongLong());
        out << s;
    }
    return out;
}

} // namespace

// Reserves n consecutive values and returns the first; the caller uses first to first + n - 1.
qint64 reserveSequenceBlock(db::Connection& c, const QString& sequence, qint64 n) {
    if (c.backend() == db::Backend::Sqlite) {
        const QVariant last =
            c.execute(QStringLiteral("UPDATE QELTA.DB_SEQUENCE SET LAST_VALUE = LAST_VALUE + :n "
                                     "WHERE NAME = UPPER(:s) RETURNING LAST_VALUE"),
                      {{QStringLiteral("n"), double(n)}, {QStringLiteral("s"), sequence}})
                .scalar();
        if (!last.isValid() || last.isNull())
            throw db::UserError(QStringLiteral("a sequência %1 não existe").arg(sequence));
        // The update returns the end of the block: from LAST_VALUE 100 with n = 250 it returns
        // 350, so the block starts at 101.
        return last.toLongLong() - n + 1;
    }
    const qint64 first = c.execute(QStringLiteral("SELECT nextval(CAST(LOWER(:s) AS regclass))"),
                                   {{QStringLiteral("s"), sequence}})
                             .scalar()
                             .toLongLong();
    // nextval has already taken the first value, so a block of one needs no more. With first = 101
    // and n = 250, setval stores 350 and the next nextval gives 351.
    if (n > 1)
        c.execute(QStringLiteral("SELECT setval(CAST(LOWER(:s) AS regclass), CAST(:last AS BIGINT))"),
                  {{QStringLiteral("s"), sequence}, {QStringLiteral("last"), double(first + n - 1)}});
    return first;
}

qint64 addDemoBoxes(db::Connection& c, const DemoBoxOptions& o) {
    if (o.count <= 0)
        return 0;
    const QVector<Source> from = sources(c);
    if (from.isEmpty())
        throw db::UserError(QStringLiteral("a planta não tem itens de ordem de produção para as caixas"));
    QVector<qint64> lots;
    for (const auto& r :
         c.execute(QStringLiteral("SELECT ID_LOTE_ABATE FROM QELTA_PEC.LOTE_ABATE ORDER BY 1")).rows)
        lots << r[0].toLongLong();
    const bool secondCopies =
        c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.MOTIVO_SEGUNDA_VIA")).scalar().toInt() > 0;
    // Null when there are no reasons, but then secondCopies is false and the value is never used.
    const QVariant firstReason =
        c.execute(QStringLiteral("SELECT MIN(ID_MOTIVO_SEGUNDA_VIA) FROM QELTA_PCP.MOTIVO_SEGUNDA_VIA"))
            .scalar();

    const int rowsPerStatement = 250;
    qint64 done = 0;
    while (done < o.count) {
        // The last batch takes what is left: a count of 25000 with batches of 10000 gives 10000,
        // 10000 and 5000.
        const qint64 n = std::min<qint64>(o.batch, o.count - done);
        db::Transaction tx(c);
        // Blocks off the sequences inside the batch's transaction: a failed batch gives them back
        // on SQLite and leaves a harmless gap on PostgreSQL.
        const qint64 firstId = reserveSequenceBlock(c, QStringLiteral("QELTA_PCP.SQ_LOTE_ENTRADA"), n);
        const qint64 firstNumber = reserveSequenceBlock(c, QStringLiteral("QELTA_PCP.SQ_NUMERO_CAIXA"), n);
        // A first pass finds which boxes get a slaughter lot row, so exactly that many ids can be
        // reserved. It must choose the source just as the main loop does, or the rows would go to
        // the wrong boxes.
        QVector<qint64> lotRows;
        for (qint64 k = 0; k < n; ++k) {
            const Source& s = from[(done + k) % from.size()];
            if (!lots.isEmpty() && (s.lineKind == QLatin1String("D") || s.lineKind == QLatin1String("T")))
                lotRows << k;
        }
        const qint64 firstLotRow =
            lotRows.isEmpty()
                ? 0
                : reserveSequenceBlock(c, QStringLiteral("QELTA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"),
                                       lotRows.size());

        QStringList boxes, lotValues, copies;
        // Sends the collected rows as one INSERT and empties the list; an empty list sends
        // nothing, since a head without values is not valid SQL.
        const auto flush = [&](QStringList& values, const QString& head) {
            if (values.isEmpty())
                return;
            c.executeScript(head + values.join(QStringLiteral(",\n")));
            values.clear();
        };
        // The column order must match the placeholders and constants in the row text below.
        static const QString boxHead = QStringLiteral(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
            "TARA_EMBALAGEM, "
            "TARA_CAIXA, TARA_TOTAL, QUANTIDADE, DATA_PRODUCAO, DATA_IMPRESSA, DATA_VALIDADE, DATA_ABATE, "
            "DATA_ETIQUETA, "
            "TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, TIPO_EMBALAGEM, ID_PARAMETRO_LOTE, ID_TABELA_PCP, "
            "ID_ITEM_TABELA_PCP, "
            "ID_LINHA_PRODUCAO, NOME_TERMINAL, UTILIZA_PROCESSO_PRODUCAO, ID_IDIOMA, PRODUCAO, REIMPRESSAO, "
            "REPROCESSAMENTO, SEGUNDA_VIA, ESTORNO, CANCELADO, EXPEDIDO, CODIGO_ALMOXARIFADO, "
            "USUARIO_CRIACAO) VALUES\n");
        static const QString lotHead =
            QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA_LOTE_ABATE, "
                           "ID_LOTE_ENTRADA, ID_LOTE_ABATE, "
                           "QUANTIDADE_PECA) VALUES\n");
        static const QString copyHead =
            QStringLiteral("INSERT INTO QELTA_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, "
                           "ESTACAO, DATA, USUARIO) VALUES\n");
        qint64 lotIndex = 0;
        for (qint64 k = 0; k < n; ++k) {
            const qint64 i = done + k;
            // The index runs across batches, so batch size does not change the pattern. With 3
            // sources, boxes 0 to 2 fall on yesterday and 3 to 5 on the day before, starting over
            // after o.days days.
            const Source& s = from[i % from.size()];
            const qint64 id = firstId + k;
            // Day by day backwards, a box every few seconds of the shift.
            const QDate day = o.today.addDays(-1 - (i / from.size()) % std::max(1, o.days));
            // Seconds after 06:00 within a ten-hour span: box 100 gives 700, so its label time is
            // 06:11:40.
            const int second = int((i * 7) % (10 * 3600));
            const QString produced = literal(day.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
            const QString labelled = literal(
                QDateTime(day, QTime(6, 0).addSecs(second)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            const QString expiry =
                literal(day.addDays(30).toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
            const QString slaughter =
                literal(day.addDays(-2).toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
            // Weights run from 18.000 to 21.999; box 100 gives 3700 % 4000, so 21.700.
            const double peso = 18.0 + double((i * 37) % 4000) / 1000.0;
            // One box in fifty, starting with index 49, gets a second copy. The same flag sets
            // SEGUNDA_VIA and adds the matching row below.
            const bool copy = secondCopies && i % 50 == 49;
            // Each arg call fills the lowest placeholder left, so the calls must keep this order;
            // %6 fills both the production and print dates. The box number is padded to nine
            // digits, 1234 becoming 000001234.
            boxes << QStringLiteral("(%1, '%2', %3, %4, 0.050, 0.900, 0.950, %5, %6, %6, %7, %8, %9, 1, "
                                    "'PRD', 1, %10, %11, %12, "
                                    "%13, %14, 0, 1, 1, 0, 0, %15, 0, 0, 0, 10, 'OPERADOR')")
                         .arg(id)
                         .arg(firstNumber + k, 9, 10, QLatin1Char('0'))
                         .arg(s.product)
                         .arg(number(peso))
                         .arg(1 + i % 12)
                         .arg(produced, expiry, slaughter, labelled, s.parametroLote)
                         .arg(s.order)
                         .arg(s.item)
                         .arg(s.line)
                         .arg(s.terminal)
                         .arg(copy ? 1 : 0);
            // lotRows is ascending, so one moving index is enough to match it. The piece count
            // repeats the box's own quantity, 1 to 12.
            if (lotIndex < lotRows.size() && lotRows[lotIndex] == k) {
                lotValues << QStringLiteral("(%1, %2, %3, %4)")
                                 .arg(firstLotRow + lotIndex)
                                 .arg(id)
                                 .arg(lots[i % lots.size()])
                                 .arg(1 + i % 12);
                ++lotIndex;
            }
            if (copy)
                copies << QStringLiteral("(%1, %2, %3, %4, 'OPERADOR')")
                              .arg(id)
                              .arg(firstReason.toLongLong())
                              .arg(s.terminal, labelled);
            // A box adds at most one row to each of the other lists, so neither exceeds 250 rows
            // either. Boxes go first because the other rows refer to their ids.
            if (boxes.size() >= rowsPerStatement) {
                flush(boxes, boxHead);
                flush(lotValues, lotHead);
                flush(copies, copyHead);
            }
        }
        // Writes the remainder below 250 rows before the commit, so nothing carries over into the
        // next batch.
        flush(boxes, boxHead);
        flush(lotValues, lotHead);
        flush(copies, copyHead);
        tx.commit();
        // Advanced after the commit, so progress counts stored boxes only.
        done += n;
        if (o.progress)
            o.progress(done, o.count);
    }
    return done;
}

} // namespace qelta::tool
