// Input and output weighing activation from the board's industrialised grid.

#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/server/ServerCode.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/screens/ControleProducaoMotivo.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"

#include <QComboBox>
#include <QTreeView>

namespace qelta::scheduling {

namespace {

// Reads a cell without failing: a missing column or a row outside the data set, such as -1, gives
// an invalid value. Callers turn that into 0 or empty text, so an absent flag column reads as not
// set.
QVariant valor(const db::DataSet& ds, int row, const char* field) {
    const int c = ds.fieldIndex(QLatin1String(field));
    return c < 0 || row < 0 || row >= ds.recordCount() ? QVariant() : ds.value(row, c);
}

QString texto(const QVariant& v) { return db::valueText(v).trimmed(); }

// An invalid date gives empty text, so it can go straight into a message.
QString dia(const QVariant& v) { return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy")); }

// Running state of a weighing from the order's situation and the code of its newest interval:
// 'A' awaiting approval, 'I' running, 'F' stopped.
QString estadoSql(const char* codes) {
    // Situation 'W' is tested first and wins over any interval. Otherwise the interval with the
    // highest id decides: with codes 'A', 'E', a newest interval 'S' gives 'F' even if an older
    // one was 'E'. An order with no interval also gives 'F', since the subquery is then null and
    // matches no code. The codes must come already quoted and separated by commas, and the outer
    // query must name the order table T.
    return QStringLiteral("CASE WHEN T.SITUACAO = 'W' THEN 'A' WHEN (SELECT H.SITUACAO FROM "
                          "QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP "
                          "ORDER BY H.ID_HISTORICO_HORAS_TABELA_PCP DESC LIMIT 1) IN (%1) THEN 'I' ELSE 'F' END")
        .arg(QLatin1String(codes));
}

// Unlike estadoSql, this looks for an interval still open, with a start and no end, and for the
// input codes alone. It also counts on the outer query naming the order table T.
const QString kRodando = QStringLiteral("EXISTS (SELECT 1 FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H "
                                        "WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP AND H.SITUACAO IN ('A', 'E') "
                                        "AND H.DATA_INICIO IS NOT NULL AND H.DATA_FIM IS NULL)");

// Switches one weighing of an order ('E' input, 'S' output) and, for a carcass order, the other
// one with it. Each switch commits on its own.
void alternaPesagem(db::Connection& c, const QVariant& op, const QString& motivo, const QString& pesagem,
                    const db::ResultSet& controle) {
    // An empty reason goes to the database as null, not as empty text.
    const QVariant reason = motivo.isEmpty() ? QVariant() : QVariant(motivo);
    const QString nome = QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.ATIVA_DESATIVA");
    server::call(c, nome, {op, reason, pesagem});
    // ORIGEM 'T' is the carcass order: asking for 'E' also switches 'S', and the reverse. The call
    // passes no on or off value, just which weighing to switch.
    if (controle.value(0, QStringLiteral("ORIGEM")).toString() == QLatin1String("T"))
        server::call(c, nome, {op, reason, pesagem == QLatin1String("E") ? QStringLiteral("S") : QStringLiteral("E")});
}

// Ends the action: what the walk refused was already shown.
struct Parada {};

} // namespace

// Reads the order's control record afresh: at most one row, with the state of both weighings, the
// programmed day and the process. It is empty when the order is cancelled ('X'), belongs to a line
// other than the board's current one, or has no items and is not of origin 'T'. Callers must test
// for empty before reading a value. A newest interval 'A' makes both weighings read 'I', 'E' just
// the input and 'S' just the output.
db::ResultSet TF_ProgramacaoOrdemProducao::Q_ControleProducao(const QVariant& idTabelaPcp) {
    db::Connection& c = MainTable->connection();
    return c.execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, T.ID_TABELA_PCP AS OP, T.DESCRICAO, T.PRIORIDADE, T.DATA_FECHAMENTO, "
            "T.USUARIO_FECHAMENTO, T.DATA_ENCERRAMENTO, T.ORIGEM, %1 AS DATA_PROGRAMACAO, T.SITUACAO AS SITUACAO_OP, "
            "(SELECT MIN(H.DATA_INICIO) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H WHERE H.ID_TABELA_PCP = T.ID_TABELA_PCP) "
            "AS INICIO_PRODUCAO, %2 AS SITUACAO_ENTRADA, %3 AS SITUACAO_SAIDA, "
            "CASE T.SITUACAO WHEN 'W' THEN 'Ag. Aprovação' WHEN 'P' THEN 'Em Pausa' ELSE '' END AS STATUS, "
            "0 AS TOTAL_PESAS, "
            "(SELECT MAX(I.GERA_CONSUMO_AUTO_OP_DESTINO) FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = "
            "T.ID_TABELA_PCP AND I.ID_LINHA_PRODUCAO_DESTINO IS NOT NULL AND I.ID_PROCESSO_DESTINO IS NOT NULL) "
            "AS GERA_CONSUMO_AUTO_OP_DESTINO, "
            "(SELECT MAX(I.ID_PROCESSO) FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP "
            "ON LP.ID_PROCESSO = I.ID_PROCESSO AND LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
            "WHERE I.ID_TABELA_PCP = T.ID_TABELA_PCP) AS ID_PROCESSO "
            "FROM QELTA_PCP.TABELA_PCP T WHERE T.ID_TABELA_PCP = :op AND T.ID_LINHA_PRODUCAO = :linha "
            "AND T.SITUACAO <> 'X' AND (T.ORIGEM = 'T' OR EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP I "
            "WHERE I.ID_TABELA_PCP = T.ID_TABELA_PCP))")
            .arg(c.dialect().truncDay(QStringLiteral("T.DATA_PROGRAMACAO")), estadoSql("'A', 'E'"), estadoSql("'A', 'S'")),
        {{QStringLiteral("op"), idTabelaPcp}, {QStringLiteral("linha"), linha(QStringLiteral("ID_LINHA_PRODUCAO"))}});
}

// Asks the database instead of the grid, so a closing made after the grid was read is seen.
// Situation 'C' or a filled closing date is enough by itself. An order not found, or a query that
// fails, counts as not closed.
bool TF_ProgramacaoOrdemProducao::OPEncerrada(const QVariant& idTabelaPcp) {
    bool encerrada = false;
    try {
        const db::ResultSet rs = MainTable->connection().execute(
            QStringLiteral("SELECT SITUACAO, DATA_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), idTabelaPcp}});
        encerrada = !rs.empty() && (rs.value(0, QStringLiteral("SITUACAO")).toString() == QLatin1String("C") ||
                                    rs.value(0, QStringLiteral("DATA_ENCERRAMENTO")).isValid());
    } catch (const std::exception&) {
        encerrada = false;
    }
    return encerrada;
}

// Gives the ticked rows in grid order, leaving out those flagged TABELA_MAE. The numbers are
// positions in MainTable, so they hold only while its rows stay as they are; use them before
// retornaOrdem runs the search again.
QVector<int> TF_ProgramacaoOrdemProducao::linhasSelecionadas() const {
    QVector<int> rows;
    for (int r = 0; r < MainTable->recordCount(); ++r)
        if (valor(*MainTable, r, "SELECIONADO").toDouble() == 1 && valor(*MainTable, r, "TABELA_MAE").toDouble() == 0)
            rows.append(r);
    return rows;
}

// Writes one tick of one row and leaves that row current. Callers that need the operator's place
// afterwards must note the order's id before the first call, as both activation methods do.
void TF_ProgramacaoOrdemProducao::marcaCaixa(int row, const char* field, const QVariant& value) {
    const SoTela soTela(this);
    MainTable->moveTo(row);
    MainTable->fieldByName(QLatin1String(field)) = value;
    MainTable->post();
    MainTable->commitUpdates();
}

// Runs the search, opens the tree and then looks for the order, in that sequence, since the row
// must be found in the result of the search. The place is kept by id because a row number may
// point at another order by then. An invalid id leaves the position as the search set it.
void TF_ProgramacaoOrdemProducao::retornaOrdem(const QVariant& id) {
    B_LocalizaClick();
    cxGrid2->expandAll();
    if (id.isValid())
        MainTable->locate(QStringLiteral("ID_TABELA_PCP"), id);
}

// Empty text can mean either a cancelled dialog or a confirmed one with nothing chosen, so callers
// must go by `confirmado` and not by the text.
QString TF_ProgramacaoOrdemProducao::pedeMotivo(bool& confirmado) {
    TF_ControleProducaoMotivo dialog(this);
    ui::messages().execModal(dialog);
    confirmado = dialog.Confirma;
    return confirmado ? dialog.ComboBox1->currentText() : QString();
}

// Gate shared by both activation methods; true lets the walk over the ticked rows start.
// `armazenado` returns the flag the database holds for the current order, which the callers later
// write back into the ticks of rows they do not switch. On false the operator has already been
// told and the board searched again, so the caller just returns.
bool TF_ProgramacaoOrdemProducao::inicioAtivacao(bool entrada, int v, double& armazenado) {
    const int atual = MainTable->recNo();
    const QVariant id = valor(*MainTable, atual, "ID_TABELA_PCP");
    // Each refusal shows its message before the search, and then returns to the order the operator
    // was on.
    const auto recusa = [&](const QString& message) {
        ui::error(message);
        retornaOrdem(id);
        return false;
    };
    if (valor(*MainTable, atual, "LIBERADO").toDouble() == 0)
        return recusa(QString::fromUtf8("Atenção! Não foi possível ativar, essa Ordem de Produção ainda não foi liberada!"));
    // The order must also be in the board's own selection list, which is kept by numeric id; the
    // SELECIONADO column is read separately further down.
    if (!OrdensSelecionadas.contains(id.toDouble()))
        return recusa(QString::fromUtf8("Atenção! Está OP não esta selecionada. Por favor, verifique!"));
    const char* campo = entrada ? "ATIVA_ENTRADA" : "ATIVA_SAIDA";
    // The stored flag is read because the grid's tick may already show the value being asked for.
    // A null flag counts as 0.
    armazenado = MainTable->connection()
                     .execute(QStringLiteral("SELECT COALESCE(%1, 0) FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op")
                                  .arg(QLatin1String(campo)),
                              {{QStringLiteral("op"), id}})
                     .scalar()
                     .toDouble();
    const QString situacao = texto(valor(*MainTable, atual, "SITUACAO_TABELA_PCP"));
    const QVector<int> selecionadas = linhasSelecionadas();
    // Every ticked row must share the current row's situation, and every other row must also show
    // the flag stored for the current one. The current row is spared the second test because its
    // own tick may already be changed. With 0 stored and three ticked rows in the same situation,
    // one other row showing 1 makes the count 1 and refuses the whole action.
    int diferentes = 0;
    for (int r : selecionadas) {
        if (texto(valor(*MainTable, r, "SITUACAO_TABELA_PCP")) != situacao)
            ++diferentes;
        else if (r != atual && valor(*MainTable, r, campo).toDouble() != armazenado)
            ++diferentes;
    }
    // With no row ticked the loop above counted nothing, so this case needs a message of its own.
    if (selecionadas.isEmpty())
        return recusa(QString::fromUtf8("Atenção! É necessário selecionar ao menos uma O.P. para prosseguir!"));
    if (diferentes > 0) {
        // Only the wording depends on the direction: `v` 1 speaks of activating, any other value
        // of deactivating.
        const QString weighing = entrada ? QStringLiteral("Entrada") : QString::fromUtf8("Saída");
        return recusa(v != 1 ? QString::fromUtf8("Atenção! Somente é possivel desativar a %1 da Produção das OPs que "
                                                 "estejam Ativas!")
                                   .arg(weighing)
                             : QString::fromUtf8("Atenção! Somente é possivel ativar a %1 da Produção das OPs que "
                                                 "estejam Programadas ou Desativadas!")
                                   .arg(weighing));
    }
    return true;
}

// Switches the input weighing of the ticked orders one by one. Closed orders and those awaiting
// approval are passed over, orders without a control record are collected for one warning at the
// end, and the rest are switched or have their tick put back. `v` is just the tick to show; what
// each order needs is decided from its control record. `motivo` is a copy, so a reason given for
// one order serves the later ones too.
void TF_ProgramacaoOrdemProducao::AtivaDesativaEntrada(QString motivo, int v) {
    // Noted first, because marcaCaixa moves the current record during the walk.
    const QVariant lembrada = valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP");
    double armazenado = 0;
    if (!inicioAtivacao(true, v, armazenado))
        return;
    db::Connection& c = MainTable->connection();
    bool recusado = false;
    QStringList semControle;
    for (int r : linhasSelecionadas()) {
        if (valor(*MainTable, r, "DATA_ENCERRAMENTO").isValid())
            continue;
        const QVariant op = valor(*MainTable, r, "ID_TABELA_PCP");
        const db::ResultSet controle = Q_ControleProducao(op);
        if (controle.empty()) {
            // The tick goes back to the stored value because nothing is switched for this order.
            semControle << texto(op);
            marcaCaixa(r, "ATIVA_ENTRADA", armazenado);
            continue;
        }
        const QString entrada = controle.value(0, QStringLiteral("SITUACAO_ENTRADA")).toString();
        const QString saida = controle.value(0, QStringLiteral("SITUACAO_SAIDA")).toString();
        // 'A' here is the state from estadoSql, an order awaiting approval; neither its weighing
        // nor its tick is touched.
        if (entrada == QLatin1String("A"))
            continue;
        // Once the operator has cancelled the reason dialog, no later order asks again; those
        // orders just get their ticks put back.
        if (!recusado) {
            // A reason is needed only when stopping the input leaves nothing running: input 'I'
            // with output 'F' asks, input 'I' with output 'I' does not. A reason already at hand,
            // from the caller or from an earlier order, also avoids the question.
            if (entrada == QLatin1String("I") && saida != QLatin1String("I") && motivo.isEmpty()) {
                bool confirmado = false;
                motivo = pedeMotivo(confirmado);
                AceitaMotivo = confirmado;
                recusado = !confirmado;
            } else if (entrada != QLatin1String("I")) {
                // Another order already runs on the same raw material that day.
                const db::ResultSet ativas = c.execute(
                    QStringLiteral(
                        "SELECT 'O.P: ' || CAST(T.ID_TABELA_PCP AS VARCHAR(20)) || ' - ' || COALESCE(T.DESCRICAO, '') || "
                        "', Matéria-Prima: ' || COALESCE(P.DESCRICAO, '') AS DESCRICAO "
                        "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.PARAMETROS PA ON PA.CODIGO_EMPRESA = T.CODIGO_EMPRESA "
                        "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_TABELA_PCP = T.ID_TABELA_PCP "
                        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = O.SEQUENCIAL_PRODUTO "
                        "WHERE T.ID_LINHA_PRODUCAO = :linha AND T.ID_TABELA_PCP <> :op AND T.ORIGEM = 'P' "
                        "AND PA.LOCALIZA_MATERIA_PRIMA_DESOSSA = 1 AND %1 AND %2 = :dia "
                        "AND O.SEQUENCIAL_PRODUTO IN (SELECT O2.SEQUENCIAL_PRODUTO FROM QELTA_PCP.ORDEM_PRODUCAO O2 "
                        "WHERE O2.ID_TABELA_PCP = :op)")
                        .arg(kRodando, c.dialect().truncDay(QStringLiteral("O.DATA"))),
                    {{QStringLiteral("linha"), linha(QStringLiteral("ID_LINHA_PRODUCAO"))},
                     {QStringLiteral("op"), op},
                     {QStringLiteral("dia"), controle.value(0, QStringLiteral("DATA_PROGRAMACAO"))}});
                // The query finds nothing unless the company's LOCALIZA_MATERIA_PRIMA_DESOSSA is
                // 1, so other companies may run several orders on one raw material. It looks only
                // at orders of origin 'P' on the same line, and leaves out the order itself.
                if (!ativas.empty()) {
                    QStringList descricoes;
                    for (const auto& row : ativas.rows)
                        descricoes << row.value(0).toString();
                    ui::warning(QString::fromUtf8("Operação não Permitida! Existem mais de uma OP Ativa para a "
                                                  "Matéria-Prima \r") +
                                descricoes.join(QStringLiteral(",\r")));
                    return;
                }
                // Starting a weighing asks for no reason.
                AceitaMotivo = true;
            } else {
                AceitaMotivo = true;
            }
        }
        if (AceitaMotivo && !recusado) {
            // The walk has already skipped orders closed in the grid; this second look, in the
            // database, catches one closed since then, perhaps while the reason dialog was open.
            if (OPEncerrada(op)) {
                ui::error(QString::fromUtf8("ATENÇÃO! Não é possível Ativar/Desativar a Ordem de Produção %1 pois ela já "
                                            "foi encerrada. Por favor verifique.")
                              .arg(texto(op)));
                retornaOrdem(lembrada);
                return;
            }
            // The reason and control record of this order go along; the record's ORIGEM decides
            // whether the output is switched as well. The tick is written after the call, so a
            // call that throws does not leave the new value in the grid.
            alternaPesagem(c, op, motivo, QStringLiteral("E"), controle);
            marcaCaixa(r, "ATIVA_ENTRADA", v);
        } else {
            marcaCaixa(r, "ATIVA_ENTRADA", armazenado);
        }
    }
    avisaSemControle(semControle);
    retornaOrdem(lembrada);
}

// Checks, before an output is started, that the next process of the line is ready to receive what
// the order produces. True also covers the cases with nothing to check: no control record, no
// process, no following process, or one whose PESAGEM_ENTRADA is not 'A'. It only reads and shows
// messages; AtivaDesativaSaida decides what follows.
bool TF_ProgramacaoOrdemProducao::confereCadeia(int row) {
    db::Connection& c = MainTable->connection();
    const QVariant op = valor(*MainTable, row, "ID_TABELA_PCP");
    const db::ResultSet controle = Q_ControleProducao(op);
    if (controle.empty() || controle.value(0, QStringLiteral("ID_PROCESSO")).isNull())
        return true;
    const QVariant idLinha = linha(QStringLiteral("ID_LINHA_PRODUCAO"));
    // The next process is the one with the lowest sequence above the order's own. MAX covers a
    // process listed more than once on the line: at sequences 2 and 4, the search starts after 4.
    const db::ResultSet proximo = c.execute(
        QStringLiteral("SELECT LP.ID_PROCESSO, LP.PESAGEM_ENTRADA, P.DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP "
                       "JOIN QELTA_PCP.PROCESSO P ON P.ID_PROCESSO = LP.ID_PROCESSO WHERE LP.ID_LINHA_PRODUCAO = :linha "
                       "AND LP.SEQUENCIA > (SELECT MAX(A.SEQUENCIA) FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO A "
                       "WHERE A.ID_LINHA_PRODUCAO = :linha AND A.ID_PROCESSO = :processo) ORDER BY LP.SEQUENCIA LIMIT 1"),
        {{QStringLiteral("linha"), idLinha}, {QStringLiteral("processo"), controle.value(0, QStringLiteral("ID_PROCESSO"))}});
    if (proximo.empty() || proximo.value(0, QStringLiteral("PESAGEM_ENTRADA")).toString() != QLatin1String("A"))
        return true;
    const QString descricaoProximo = proximo.value(0, QStringLiteral("DESCRICAO")).toString();
    const QVariant dataProgramacao = controle.value(0, QStringLiteral("DATA_PROGRAMACAO"));
    // Raw material of running orders of the line in the next process, from the order's day.
    const auto recebedoras = [&](const QVariant& produto) {
        // Product 0 turns the product filter off, so one query answers both whether any order is
        // receiving and which orders receive a given product.
        return c.execute(
            QStringLiteral("SELECT O.ID_TABELA_PCP FROM QELTA_PCP.ORDEM_PRODUCAO O JOIN QELTA_PCP.TABELA_PCP T "
                           "ON T.ID_TABELA_PCP = O.ID_TABELA_PCP WHERE T.ID_LINHA_PRODUCAO = :linha AND O.ID_PROCESSO = "
                           ":processo AND T.DATA_PROGRAMACAO >= :dia AND (:produto = 0 OR O.SEQUENCIAL_PRODUTO = :produto) "
                           "AND %1 ORDER BY O.ID_TABELA_PCP")
                .arg(kRodando),
            {{QStringLiteral("linha"), idLinha},
             {QStringLiteral("processo"), proximo.value(0, QStringLiteral("ID_PROCESSO"))},
             {QStringLiteral("dia"), dataProgramacao},
             {QStringLiteral("produto"), produto}});
    };
    // This general test comes first: with no running order in the next process every item would
    // fail, and one message is enough.
    if (recebedoras(0.0).empty()) {
        ui::error(QString::fromUtf8("Atenção!  Não possui uma O.P ativa de entrada da produção com o processo: ") +
                  descricaoProximo + QString::fromUtf8(" com a data de Programação maior ou igual: ") +
                  dia(dataProgramacao) + QStringLiteral("!"));
        return false;
    }
    // Only items of the order's own process are taken, since those are what the next process
    // receives.
    const db::ResultSet itens = c.execute(
        QStringLiteral("SELECT I.SEQUENCIAL_PRODUTO, COALESCE(P.CODIGO_PRODUTO, '') || ' - ' || COALESCE(P.DESCRICAO, '') "
                       "AS DESCRICAO_PRODUTO FROM QELTA_PCP.ITEM_TABELA_PCP I LEFT JOIN QELTA_VEN.PRODUTO P "
                       "ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO WHERE I.ID_TABELA_PCP = :op AND I.ID_PROCESSO = :processo"),
        {{QStringLiteral("op"), op}, {QStringLiteral("processo"), controle.value(0, QStringLiteral("ID_PROCESSO"))}});
    bool ok = true;
    for (const auto& item : itens.rows) {
        const db::ResultSet ops = recebedoras(item.value(0));
        const QString produto = item.value(1).toString();
        // Each item must match exactly one row: none means no running order takes the product, two
        // or more leave it unclear which should consume it.
        if (ops.rows.size() > 1) {
            QStringList descricoes;
            for (const auto& r : ops.rows)
                descricoes << QStringLiteral("OP ") + texto(r.value(0));
            // The list of orders is cut to 100 characters to keep the message short.
            ui::error(QString::fromUtf8("Atenção! A Produção de ") + produto +
                      QString::fromUtf8(" gera consumo automático no processo de ") + descricaoProximo +
                      QString::fromUtf8(", e foram localizados mais de uma O.P ativa (") +
                      descricoes.join(QStringLiteral(", ")).left(100) + QStringLiteral(")!"));
            // The loop goes on after a failure, so the operator sees a message for each item that
            // needs attention in one attempt.
            ok = false;
        } else if (ops.empty()) {
            ui::error(QString::fromUtf8("Atenção! A Produção de ") + produto +
                      QString::fromUtf8(" gera consumo automático no processo de ") + descricaoProximo +
                      QString::fromUtf8(", não foi localizado este produto cadastrado como Matéria-Prima!"));
            ok = false;
        }
    }
    return ok;
}

// Checks that exactly one order on the destination line and process has its input running on the
// order's day and takes every automatically consumed product, then links the items to that order's
// raw material. True is returned only after the links are committed, so this is more than a check:
// call it just when the output is about to be started. Each false has already shown its message.
bool TF_ProgramacaoOrdemProducao::confereDestino(int row, const db::ResultSet& controle) {
    db::Connection& c = MainTable->connection();
    const QVariant op = valor(*MainTable, row, "ID_TABELA_PCP");
    // An aggregate without grouping returns one row even when no item matches, so row 0 can be
    // read; its values are then null.
    const db::ResultSet destino = c.execute(
        QStringLiteral("SELECT MAX(I.ID_LINHA_PRODUCAO_DESTINO) AS LINHA, MAX(I.ID_PROCESSO_DESTINO) AS PROCESSO "
                       "FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = :op "
                       "AND I.ID_LINHA_PRODUCAO_DESTINO IS NOT NULL AND I.ID_PROCESSO_DESTINO IS NOT NULL"),
        {{QStringLiteral("op"), op}});
    const QVariant linhaDestino = destino.value(0, QStringLiteral("LINHA"));
    const QVariant processoDestino = destino.value(0, QStringLiteral("PROCESSO"));
    const QString descLinha =
        c.execute(QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :l"),
                  {{QStringLiteral("l"), linhaDestino}})
            .scalar()
            .toString();
    const QString descProcesso =
        c.execute(QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.PROCESSO WHERE ID_PROCESSO = :p"),
                  {{QStringLiteral("p"), processoDestino}})
            .scalar()
            .toString();
    // The company's orders on the destination line and process (by their raw material).
    const db::ResultSet ordens = c.execute(
        QStringLiteral("SELECT T.ID_TABELA_PCP, %1 AS DIA, %2 AS SITUACAO_ENTRADA FROM QELTA_PCP.TABELA_PCP T "
                       "WHERE T.CODIGO_EMPRESA = :empresa AND T.ID_LINHA_PRODUCAO = :linha AND T.SITUACAO IN ('W', 'A', 'P') "
                       "AND EXISTS (SELECT 1 FROM QELTA_PCP.ORDEM_PRODUCAO O WHERE O.ID_TABELA_PCP = T.ID_TABELA_PCP "
                       "AND O.ID_PROCESSO = :processo) ORDER BY 2, 3 DESC, 1")
            .arg(c.dialect().truncDay(QStringLiteral("T.DATA_PROGRAMACAO")), estadoSql("'A', 'E'")),
        {{QStringLiteral("empresa"), linha(QStringLiteral("CODIGO_EMPRESA"))},
         {QStringLiteral("linha"), linhaDestino},
         {QStringLiteral("processo"), processoDestino}});
    // Both sides of the later comparisons are cut to the day by the same truncDay, so the time of
    // day plays no part.
    const QVariant diaOrdem = controle.value(0, QStringLiteral("DATA_PROGRAMACAO"));
    const QString nomeDia = dia(diaOrdem);
    const QString semEntrada = QString::fromUtf8("Atenção! É preciso existir OP com Entrada ativada para a Linha de "
                                                 "Produção: %1 e Processo: %2 na Data de Programação: %3!")
                                   .arg(descLinha, descProcesso, nomeDia);
    int linhaDoDia = -1;
    int ativasNoDia = 0;
    for (int i = 0; i < int(ordens.rows.size()); ++i)
        if (ordens.rows[i].value(1).toDateTime() == diaOrdem.toDateTime()) {
            if (linhaDoDia < 0)
                linhaDoDia = i;
            if (ordens.rows[i].value(2).toString() == QLatin1String("I"))
                ++ativasNoDia;
        }
    // Orders exist on the day, but none has its input running.
    if (linhaDoDia >= 0 && ativasNoDia < 1) {
        ui::error(semEntrada);
        return false;
    }
    // Two running inputs would leave no way to tell which order should consume the items.
    if (linhaDoDia >= 0 && ativasNoDia > 1) {
        ui::error(QString::fromUtf8("Atenção! Existe mais de uma OP com Entrada ativada para a Linha de Produção: %1 e "
                                    "Processo: %2 na Data de Programação: %3!")
                      .arg(descLinha, descProcesso, nomeDia));
        return false;
    }
    // Past the two tests above, either the day has exactly one running order, which is linhaDoDia,
    // or the day has no order at all. In the second case row 0, the earliest order of another day,
    // is taken just to choose the right message.
    const int escolhida = linhaDoDia >= 0 ? linhaDoDia : 0;
    // The empty test must stay first, because it keeps row 0 of an empty list from being read.
    if (ordens.empty() || ordens.rows[escolhida].value(2).toString() == QLatin1String("F")) {
        ui::error(semEntrada);
        return false;
    }
    const QVariant opDestino = ordens.rows[escolhida].value(0);
    // Reached with a different day only through the fallback to row 0: that order is running or
    // awaiting approval, so the message names it and the day it should have had.
    if (ordens.rows[escolhida].value(1).toDateTime() != diaOrdem.toDateTime()) {
        ui::error(QString::fromUtf8("Atenção! A OP %1 da Linha de Produção %2 e Processo %3 não está com Data Programação "
                                    "igual a %4")
                      .arg(texto(opDestino), descLinha, descProcesso, nomeDia));
        return false;
    }
    // Looks for items marked for automatic consumption whose product is not among the chosen
    // order's raw materials.
    const db::ResultSet faltando = c.execute(
        QStringLiteral("SELECT P.CODIGO_PRODUTO, P.DESCRICAO FROM QELTA_PCP.ITEM_TABELA_PCP I "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                       "WHERE I.ID_TABELA_PCP = :op AND I.GERA_CONSUMO_AUTO_OP_DESTINO = 1 AND NOT EXISTS "
                       "(SELECT 1 FROM QELTA_PCP.ORDEM_PRODUCAO O WHERE O.ID_TABELA_PCP = :destino "
                       "AND O.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO)"),
        {{QStringLiteral("op"), op}, {QStringLiteral("destino"), opDestino}});
    if (!faltando.empty()) {
        // Only the first missing product is named; others show up on the next attempt.
        ui::error(QString::fromUtf8("Atenção! O Produto %1 - %2 não está cadastrado como Matéria-Prima na OP %3 da Linha "
                                    "de Produção %4 e Processo %5")
                      .arg(texto(faltando.value(0, QStringLiteral("CODIGO_PRODUTO"))),
                           faltando.value(0, QStringLiteral("DESCRICAO")).toString(), texto(opDestino), descLinha,
                           descProcesso));
        return false;
    }
    // Each item is consumed by the destination's raw material of the same product.
    db::Transaction tx(c);
    // MAX settles a product entered twice as raw material: with ids 41 and 57 the item is linked
    // to 57. The EXISTS keeps items without a counterpart out of the update; without it their link
    // would be overwritten with null.
    c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_ORDEM_PRODUCAO_PROCESSO = (SELECT MAX(O.ID_ORDEM_PRODUCAO) "
                             "FROM QELTA_PCP.ORDEM_PRODUCAO O WHERE O.ID_TABELA_PCP = :destino AND O.SEQUENCIAL_PRODUTO = "
                             "QELTA_PCP.ITEM_TABELA_PCP.SEQUENCIAL_PRODUTO) WHERE ID_TABELA_PCP = :op AND EXISTS (SELECT 1 "
                             "FROM QELTA_PCP.ORDEM_PRODUCAO O WHERE O.ID_TABELA_PCP = :destino AND O.SEQUENCIAL_PRODUTO = "
                             "QELTA_PCP.ITEM_TABELA_PCP.SEQUENCIAL_PRODUTO)"),
              {{QStringLiteral("op"), op}, {QStringLiteral("destino"), opDestino}});
    // Committed before the caller switches the weighing, so the links are in place when the output
    // starts.
    tx.commit();
    return true;
}

// Switches the output weighing of the ticked orders. It works like AtivaDesativaEntrada but has
// more conditions for starting: the chain check runs for all orders before any is switched, and
// open orders and the destination are checked during the walk. A refusal in either place ends the
// whole action and puts the ticks back.
void TF_ProgramacaoOrdemProducao::AtivaDesativaSaida(QString motivo, int v) {
    const QVariant lembrada = valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP");
    double armazenado = 0;
    if (!inicioAtivacao(false, v, armazenado))
        return;
    db::Connection& c = MainTable->connection();
    // The rows are kept in a list because they are gone through more than once: for the chain
    // check, for the walk and for putting the ticks back.
    const QVector<int> selecionadas = linhasSelecionadas();
    // Puts the stored flag back on all ticked rows before returning to the operator's order; the
    // search comes last, as the row numbers may not hold after it.
    const auto devolveCaixas = [&] {
        for (int r : selecionadas)
            marcaCaixa(r, "ATIVA_SAIDA", armazenado);
        retornaOrdem(lembrada);
    };
    // Only starting an output needs a receiver in the next process. All orders pass this check
    // before the first switch, so a failure here leaves every weighing as it was.
    if (v == 1)
        for (int r : selecionadas)
            if (!valor(*MainTable, r, "DATA_ENCERRAMENTO").isValid() && !confereCadeia(r)) {
                devolveCaixas();
                return;
            }
    // The field may still hold the answer from an earlier action, so it is cleared before the
    // walk.
    AceitaMotivo = false;
    bool recusado = false;
    // Kept apart from the reason's text, so that a dialog confirmed with an empty reason is not
    // shown again for the next order.
    bool perguntou = false;
    QStringList semControle;
    try {
        for (int r : selecionadas) {
            if (valor(*MainTable, r, "DATA_ENCERRAMENTO").isValid())
                continue;
            const QVariant op = valor(*MainTable, r, "ID_TABELA_PCP");
            const db::ResultSet controle = Q_ControleProducao(op);
            if (controle.empty()) {
                semControle << texto(op);
                marcaCaixa(r, "ATIVA_SAIDA", armazenado);
                continue;
            }
            const QString entrada = controle.value(0, QStringLiteral("SITUACAO_ENTRADA")).toString();
            const QString saida = controle.value(0, QStringLiteral("SITUACAO_SAIDA")).toString();
            if (saida == QLatin1String("F")) {
                // Asked only for an output that is stopped and so about to start. Any text in the
                // answer is the list of unfinished orders, which blocks the start and is shown as
                // it came.
                const QString abertas =
                    server::call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.OP_ABERTAS"),
                                 {op, linha(QStringLiteral("ID_LINHA_PRODUCAO"))})
                        .toString()
                        .trimmed();
                if (!abertas.isEmpty()) {
                    ui::error(QString::fromUtf8("Não é possível ativar a OP pois existem OPs não finalizadas: ") + abertas +
                              QStringLiteral("."));
                    // Leaves the loop for the handler below, which puts the ticks back; the
                    // message must already have been shown, since Parada carries none.
                    throw Parada{};
                }
            }
            if (saida == QLatin1String("A"))
                continue;
            if (!recusado) {
                // The three cases: a stopped output starts without a reason; a running output
                // whose input is not running asks for one, because stopping it leaves the order
                // with no weighing running; a running output beside a running input stops without
                // one. Unlike the input side, a reason passed in by the caller does not avoid the
                // question.
                if (saida == QLatin1String("F")) {
                    AceitaMotivo = true;
                } else if (entrada != QLatin1String("I")) {
                    if (!perguntou) {
                        bool confirmado = false;
                        motivo = pedeMotivo(confirmado);
                        perguntou = true;
                        AceitaMotivo = confirmado;
                        recusado = !confirmado;
                    }
                } else {
                    AceitaMotivo = true;
                }
            }
            // The destination matters only when the output starts and some item has automatic
            // consumption set; a null flag counts as 0. The check comes last because it also
            // writes the links, which should not happen for an order that will not be switched.
            if (AceitaMotivo && !recusado && saida == QLatin1String("F") &&
                controle.value(0, QStringLiteral("GERA_CONSUMO_AUTO_OP_DESTINO")).toDouble() == 1 &&
                !confereDestino(r, controle))
                throw Parada{};
            if (AceitaMotivo && !recusado) {
                alternaPesagem(c, op, motivo, QStringLiteral("S"), controle);
                marcaCaixa(r, "ATIVA_SAIDA", v);
            } else {
                marcaCaixa(r, "ATIVA_SAIDA", armazenado);
            }
        }
    } catch (const Parada&) {
        // Putting the ticks back moves through the rows and edits them, so an edit still open is
        // dropped first. Only Parada is caught here; a database error goes on to the caller.
        if (MainTable->state() != db::DataSet::State::Browse)
            MainTable->cancel();
        devolveCaixas();
        return;
    }
    // Told once after the walk, so a missing control record does not hold up the other orders, and
    // before the search runs again.
    avisaSemControle(semControle);
    retornaOrdem(lembrada);
}

// An order without a control record (cancelled, of another line, or with nothing to produce)
// has no weighing to switch: the operator is told instead of the tick silently undone.
void TF_ProgramacaoOrdemProducao::avisaSemControle(const QStringList& ordens) {
    if (ordens.isEmpty())
        return;
    // All the orders go into a single message, separated by commas.
    ui::warning(QString::fromUtf8("A pesagem da Ordem de Produção %1 não foi alterada: a ordem não possui itens a "
                                  "produzir ou está cancelada.")
                    .arg(ordens.join(QStringLiteral(", "))));
}

} // namespace qelta::scheduling
