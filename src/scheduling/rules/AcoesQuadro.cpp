/*
 * Applies changes to many production orders at once: shift flags, release or its undoing, and the
 * theoretical consumption. The functions that write open one transaction and commit as their last
 * step, so an exception on the way leaves before the commit. liberaOrdens sorts the orders into
 * changed, ignored and refused, and mensagemRecusas turns the refused ones into one text for the
 * user.
 */
#include "scheduling/rules/AcoesQuadro.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/LiberacaoOrdem.h"
#include "scheduling/rules/RegrasItem.h"

namespace qelta::scheduling::acoes_quadro {

// The comparison is exact, including case, so turno1 is refused.
bool colunaTurno(const QString& coluna) {
    static const QStringList turnos{QStringLiteral("TURNO1"), QStringLiteral("TURNO2"),
                                    QStringLiteral("TURNO3"), QStringLiteral("TURNO4")};
    return turnos.contains(coluna);
}

namespace {

void exigeTurno(const QString& coluna) {
    if (!colunaTurno(coluna))
        throw db::UserError(QStringLiteral("Turno inválido: %1").arg(coluna));
}

// Opens no transaction itself: both callers hold one, so the two tables change together. The
// column name becomes part of the SQL text, since a column cannot be a bound parameter, so
// exigeTurno must have run first. A non-zero valor is stored as 1.
void gravaTurnoItens(db::Connection& c, const QString& coluna, int valor, const QVariant& id) {
    const db::Params p{{QStringLiteral("v"), valor != 0 ? 1 : 0}, {QStringLiteral("op"), id}};
    for (const char* tabela : {"QELTA_PCP.ITEM_TABELA_PCP", "QELTA_PCP.ORDEM_PRODUCAO"})
        c.execute(QStringLiteral("UPDATE %1 SET %2 = :v WHERE ID_TABELA_PCP = :op")
                      .arg(QLatin1String(tabela), coluna),
                  p);
}

} // namespace

void atualizaTurnoItens(db::Connection& c, const QString& coluna, int valor, const QVariant& idTabelaPcp) {
    exigeTurno(coluna);
    db::Transaction tx(c);
    gravaTurnoItens(c, coluna, valor, idTabelaPcp);
    tx.commit();
}

QVector<double> trocaTurno(db::Connection& c, const QVector<double>& ordens, const QString& coluna,
                           int valor) {
    exigeTurno(coluna);
    QVector<double> alteradas;
    db::Transaction tx(c);
    for (double id : ordens) {
        const db::ResultSet ordem = c.execute(
            QStringLiteral("SELECT DATA_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), id}});
        // An id with no order is passed over in the same way, so the returned list may be shorter
        // than the one given.
        if (ordem.empty() || !ordem.scalar().isNull())
            continue; // ended orders keep their shifts
        // Items, raw material and the order row are written in the same pass, which keeps their
        // shift flags equal.
        gravaTurnoItens(c, coluna, valor, id);
        c.execute(
            QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET %1 = :v WHERE ID_TABELA_PCP = :op").arg(coluna),
            {{QStringLiteral("v"), valor != 0 ? 1 : 0}, {QStringLiteral("op"), id}});
        alteradas << id;
    }
    tx.commit();
    return alteradas;
}

ResultadoLiberacao liberaOrdens(db::Connection& c, const QVector<double>& ordens, bool liberar,
                                const QString& usuario, const QString& estacao, const QDateTime& quando) {
    ResultadoLiberacao resultado;
    // One block: a refused order writes nothing, and a database error leaves every order as it was.
    db::Transaction tx(c);
    for (double id : ordens) {
        const db::ResultSet ordem =
            c.execute(QStringLiteral(
                          "SELECT T.LIBERADO, L.OBRIGA_ORDEM_RECEBIMENTO_OP FROM QELTA_PCP.TABELA_PCP T "
                          "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                          "WHERE T.ID_TABELA_PCP = :op"),
                      {{QStringLiteral("op"), id}});
        // An order that does not exist appears in none of the three result lists.
        if (ordem.empty())
            continue;
        // A null LIBERADO converts to 0 and so counts as not released.
        const bool liberada = ordem.value(0, QStringLiteral("LIBERADO")).toDouble() != 0;
        // Skipped before any check, so asking to release a released order gives neither a refusal
        // nor a second history row.
        if (liberada == liberar) {
            resultado.ignoradas << id;
            continue;
        }
        LiberacaoOrdem liberacao(c, id);
        // Only RecusaItem is caught, and the checks come before grava, so a refused order has
        // nothing to undo and the loop goes on. Other exceptions leave the function before the
        // commit.
        try {
            if (liberar) {
                liberacao.verificaAntesDaConfirmacao(
                    ordem.value(0, QStringLiteral("OBRIGA_ORDEM_RECEBIMENTO_OP")).toDouble() == 1);
                liberacao.verificaLiberacao();
            } else {
                liberacao.verificaDesfazer();
            }
        } catch (const RecusaItem& e) {
            resultado.recusas.append({id, e.message(), e.tipo});
            continue;
        }
        liberacao.grava(liberar, quando, usuario, estacao);
        resultado.alteradas << id;
    }
    tx.commit();
    return resultado;
}

// Gives one line per refusal under a common heading, separated by carriage returns. Two refusals
// give the heading, a blank line and then two lines, each starting with its order number.
QString mensagemRecusas(const QVector<Recusa>& recusas) {
    QStringList linhas;
    for (const Recusa& r : recusas)
        linhas << QStringLiteral("Ordem de Produção %1: %2").arg(db::valueText(r.ordem), r.mensagem);
    if (linhas.isEmpty())
        return {};
    return QStringLiteral("Atenção! As Ordens de Produção abaixo não foram alteradas:\r\r") +
           linhas.join(QLatin1Char('\r'));
}

void geraConsumoTeorico(db::Connection& c, const QVariant& codigoEmpresa, const QDate& dataBase) {
    db::Transaction tx(c);
    server::call(c, QStringLiteral("QELTA_PCP.PKG_FICHA_TECNICA.CONSUMO_TEORICO"),
                 {codigoEmpresa, db::naive(dataBase)});
    tx.commit();
}

} // namespace qelta::scheduling::acoes_quadro
