/*
 * Carries production orders through the end of their life: checks a selection, ends an order,
 * closes or reopens it, and announces the result to the webhooks and the ERP. Ending first settles
 * the laboratory samples of the order's separation lots, and closing requires an order, or a
 * partial ending of it, that has already been ended. fecharReabrir is the core of both public
 * close and reopen functions: it checks the state, locks the order, calls the server routine and
 * announces the step. An announcement that is refused leads to an undo, by rollback, by restoring
 * the closing columns or by running the opposite step. The sample check and the list of inputs
 * without stock work through tables keyed by the database session, so they depend on staying on
 * one connection.
 */
#include "scheduling/rules/FechamentoQuadro.h"

#include "integration/Documentos.h"
#include "platform/db/DateTime.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/Apoio.h"

#include <QSet>
#include <cmath>

namespace qelta::scheduling {

using namespace apoio;

namespace {

QString idTexto(const QVariant& id) {
    return db::valueText(id);
}

QString junta(const QStringList& ids) {
    return ids.join(QStringLiteral(", "));
}

// A null value gives an invalid QDate, which fecharReabrir takes as having no cost day to check.
QDate dia(const QVariant& v) {
    return vazio(v) ? QDate() : v.toDateTime().date();
}

// Rounds to a whole number, halves to the even number.
double arredondaPar(double v) {
    // nearbyint follows the rounding mode in force, by default to nearest even: 2.5 gives 2 and
    // 3.5 gives 4.
    return std::nearbyint(v);
}

// True when the resource is registered, ignoring case, under an API whose name contains
// kApiWebhooks and which has a URL. anunciaWebhooks asks this before it posts, so a plant without
// the registration is not held up.
bool recursoWebhooks(db::Connection& c, const QString& recurso) {
    return c.execute(
                QStringLiteral("SELECT COUNT(*) FROM QELTA_MAT.INTEGRACAO_RECURSO R "
                               "JOIN QELTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API "
                               "WHERE UPPER(R.NOME_RECURSO) = UPPER(:recurso) "
                               "AND UPPER(A.NOME) LIKE '%' || UPPER(:api) || '%' AND A.URL IS NOT NULL"),
                {{QStringLiteral("api"), QLatin1String(integration::kApiWebhooks)},
                 {QStringLiteral("recurso"), recurso}})
               .scalar()
               .toInt() > 0;
}

// Reads the orders one by one in the sequence of the selection, so the ids in a refusal message
// come out in that sequence too.
QVector<EstadoOrdem> estados(db::Connection& c, const QVector<QVariant>& ids) {
    QVector<EstadoOrdem> out;
    for (const QVariant& id : ids)
        out << EstadoOrdem::le(c, id);
    return out;
}

// Whether the order (or, on lines that close month by month, the closing the step works on) is
// closed, with the columns that say so.
struct SituacaoFechamento {
    QVariant dataOrdem, usuarioOrdem, dataEncerramento, usuarioEncerramento;
    bool porEncerramento = false;
    // The date alone decides; the user columns are carried along so that
    // restauraSituacaoFechamento can put them back.
    bool fechada() const { return !vazio(porEncerramento ? dataEncerramento : dataOrdem); }
};

// With an ending id of zero the order's own columns count, otherwise those of that ending. The
// order's columns are read in both cases because the undo writes them back in both. fecharReabrir
// calls this after taking the lock, so the values are the ones its step starts from.
SituacaoFechamento leSituacaoFechamento(db::Connection& c, const QVariant& id, const QVariant& encerramento) {
    SituacaoFechamento s;
    const db::ResultSet o = c.execute(QStringLiteral("SELECT DATA_FECHAMENTO, USUARIO_FECHAMENTO FROM "
                                                     "QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                                      {{QStringLiteral("op"), id}});
    // A row that is not found leaves the columns null, which fechada() reads as open.
    if (!o.empty()) {
        s.dataOrdem = o.value(0, QStringLiteral("DATA_FECHAMENTO"));
        s.usuarioOrdem = o.value(0, QStringLiteral("USUARIO_FECHAMENTO"));
    }
    s.porEncerramento = numero(encerramento) != 0;
    if (s.porEncerramento) {
        const db::ResultSet e = c.execute(
            QStringLiteral("SELECT DATA_FECHAMENTO, USUARIO_FECHAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO "
                           "WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
            {{QStringLiteral("enc"), encerramento}});
        if (!e.empty()) {
            s.dataEncerramento = e.value(0, QStringLiteral("DATA_FECHAMENTO"));
            s.usuarioEncerramento = e.value(0, QStringLiteral("USUARIO_FECHAMENTO"));
        }
    }
    return s;
}

// Puts the closing columns back as `s` had them (the undo of a committed step).
void restauraSituacaoFechamento(db::Connection& c, const QVariant& id, const QVariant& encerramento,
                                const SituacaoFechamento& s) {
    // The order is locked before its columns are written, as in the step being undone, so both
    // take the order's lock first. The caller owns the transaction.
    travaOrdem(c, id);
    c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = :data, USUARIO_FECHAMENTO = "
                             ":usuario WHERE ID_TABELA_PCP = :op"),
              {{QStringLiteral("op"), id},
               {QStringLiteral("data"), s.dataOrdem},
               {QStringLiteral("usuario"), s.usuarioOrdem}});
    if (s.porEncerramento)
        c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP_ENCERRAMENTO SET DATA_FECHAMENTO = :data, "
                                 "USUARIO_FECHAMENTO = :usuario WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                  {{QStringLiteral("enc"), encerramento},
                   {QStringLiteral("data"), s.dataEncerramento},
                   {QStringLiteral("usuario"), s.usuarioEncerramento}});
}

} // namespace

// Tells the webhooks about a closing (letter I) or a reopening (letter D) and returns their
// answer. "OK" is the one answer fecharReabrir accepts; any other text becomes part of the
// planner's error message.
QString anunciaWebhooks(db::Connection& c, const QVariant& id, QChar letra) {
    const QString operacao =
        c.execute(QStringLiteral("SELECT OPERACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op"),
                  {{QStringLiteral("op"), id}})
            .scalar()
            .toString();
    const QString chave = idTexto(id);
    if (operacao != QLatin1String("C")) {
        // True when a product weighed for the order takes part in a composition, as parent or as
        // child. Such an order is also posted as a reclassification, with "EP" as its last
        // argument.
        const bool composicao =
            c.execute(QStringLiteral(
                          "SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA P "
                          "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_ORDEM_PRODUCAO = P.ID_ORDEM_PRODUCAO "
                          "WHERE O.ID_TABELA_PCP = :op AND EXISTS (SELECT 1 FROM QELTA_VEN.COMPOSICAO CO "
                          "WHERE CO.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO "
                          "OR CO.SEQUENCIAL_PRODUTO_FILHO = P.SEQUENCIAL_PRODUTO)"),
                      {{QStringLiteral("op"), id}})
                .scalar()
                .toInt() > 0;
        if (composicao && recursoWebhooks(c, QStringLiteral("Reclassificacao"))) {
            const QString r =
                integration::Post_Reclassificacao(c, chave, letra, QStringLiteral("N"), QStringLiteral("EP"));
            // A refused first post ends here, so the order itself is not posted after it.
            if (r != QLatin1String("OK"))
                return r;
        }
        if (recursoWebhooks(c, QStringLiteral("OrdemProducao")))
            return integration::Post_Ordem_Producao(c, chave, letra, QStringLiteral("N"));
        // With no resource registered there is nothing to announce, and that counts as success:
        // the closing goes on.
        return QStringLiteral("OK");
    }
    if (recursoWebhooks(c, QStringLiteral("OrdemProducao")))
        return integration::Post_Reclassificacao(c, chave, letra, QStringLiteral("N"), QStringLiteral("OP"));
    return QStringLiteral("OK");
}

// Refuses a selection that cannot be ended as a whole. The ids are collected before anything is
// thrown, so one message names every offending order, for example "12, 15". Closed orders are
// reported ahead of ended ones, and an order that is both appears in the first message.
void verificaSelecaoEncerrar(db::Connection& c, const QVector<QVariant>& ids) {
    QStringList fechadas, encerradas;
    for (const EstadoOrdem& e : estados(c, ids)) {
        if (!vazio(e.dataFechamento))
            fechadas << idTexto(e.id);
        if (!vazio(e.dataEncerramento))
            encerradas << idTexto(e.id);
    }
    const QString inicio = u8("Atenção! A(s) Ordem(ns) de Produção ");
    if (!fechadas.isEmpty())
        throw RecusaFechamento(inicio + junta(fechadas) +
                                   u8(" já esta(ão) fechada(s). Por favor, verifique!"),
                               TipoMensagem::Erro);
    if (!encerradas.isEmpty())
        throw RecusaFechamento(inicio + junta(encerradas) +
                                   u8(" já esta(ão) encerrada(s). Por favor, verifique!"),
                               TipoMensagem::Erro);
    // An empty selection gets through the two tests above because it fills neither list, so it
    // needs its own refusal.
    if (ids.isEmpty())
        throw RecusaFechamento(u8("Atenção! É necessário selecionar ao menos uma O.P. para Encerrar!"),
                               TipoMensagem::Erro);
}

// Validates the selection for closing or reopening and returns which of the two it is, true for
// closing. The selection has to be uniform: with order 12 open and order 15 closed, closing is
// refused naming 15 and reopening is refused naming 12, provided both have been ended.
bool verificaSelecaoFechar(db::Connection& c, const QVector<QVariant>& ids, const QString& legenda) {
    QStringList naoEncerradas, fechadas, abertas;
    for (const EstadoOrdem& e : estados(c, ids)) {
        if (vazio(e.dataEncerramento))
            naoEncerradas << idTexto(e.id);
        if (!vazio(e.dataFechamento))
            fechadas << idTexto(e.id);
        else
            abertas << idTexto(e.id);
    }
    // The button's caption chooses the action, including its ampersand shortcut mark. Any caption
    // that does not begin this way means reopening, so a change to the button's text must be made
    // here as well.
    const bool fechar = legenda.startsWith(QStringLiteral("&Fechar"));
    const QString inicio = u8("Atenção! A(s) Ordem(ns) de Produção ");
    // Comes before the open or closed tests and applies to both actions: an order without an
    // ending date can be neither closed nor reopened from the selection.
    if (!naoEncerradas.isEmpty())
        throw RecusaFechamento(inicio + junta(naoEncerradas) +
                                   u8(" não esta(ão) encerrada(s). Por favor, verifique!"),
                               TipoMensagem::Erro);
    if (fechar && !fechadas.isEmpty())
        throw RecusaFechamento(inicio + junta(fechadas) +
                                   u8(" selecionadas já estão fechadas. Por favor, verifique!"),
                               TipoMensagem::Erro);
    if (!fechar && !abertas.isEmpty())
        throw RecusaFechamento(inicio + junta(abertas) +
                                   u8(" selecionadas já estão abertas. Por favor, verifique!"),
                               TipoMensagem::Erro);
    if (ids.isEmpty())
        throw RecusaFechamento(u8("Atenção! É necessário selecionar ao menos uma O.P. para Fechar!"),
                               TipoMensagem::Erro);
    return fechar;
}

// Completes the sample marks on the order's labels and refuses to go on while a marked sample has
// no collection date. The first pass chooses samples and writes the marks; the second reads the
// rows again, so it sees those marks, and sets the state of the lots. An order without matching
// labels passes. No transaction is opened here, so what was written before a refusal stays or goes
// with the caller's transaction.
void verificaAmostras(db::Connection& c, const QVariant& id) {
    const QString sql = QStringLiteral(
        "SELECT DISTINCT D.COLETA_PRIMEIRA_CAIXA_LOTE, D.COLETA_ULTIMA_CAIXA_LOTE, "
        "D.COLETA_ALEATORIA_CAIXA_LOTE, "
        "D.QTDE_CAIXA_COLETA_LOTE, PE.ID_PRE_ETIQUETA, PE.PESO_LIQUIDO, PE.SEQUENCIA_ETIQUETA, PE.AMOSTRA, "
        "PE.DATA_COLETA_AMOSTRA, PE.ULTIMA_ETIQUETA_LOTE, LS.ID_LOTE_SEPARACAO, LS.PESO_LIMITE_LOTE "
        "FROM QELTA_PCP.PRE_ETIQUETA PE "
        "JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_TABELA_PCP = PE.ID_TABELA_PCP "
        "AND I.SEQUENCIAL_PRODUTO = PE.SEQUENCIAL_PRODUTO "
        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = PE.SEQUENCIAL_PRODUTO "
        "JOIN QELTA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA "
        "JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE "
        "JOIN QELTA_PCP.LOTE_SEPARACAO LS ON LS.ID_LOTE_SEPARACAO = PE.ID_LOTE_SEPARACAO "
        "WHERE PE.ID_TABELA_PCP = :op AND P.UTILIZA_PRE_PESAGEM = 1 AND D.UTILIZA_COLETA_LOTE = 1 "
        "ORDER BY LS.ID_LOTE_SEPARACAO, PE.SEQUENCIA_ETIQUETA");
    const db::Params op{{QStringLiteral("op"), id}};
    const db::ResultSet linhas = c.execute(sql, op);
    // First pass: the samples each lot's rules choose, lot by lot.
    QVariant lote;
    double peso = 0;
    int amostras = 0;
    for (int r = 0; r < linhas.rows.size(); ++r) {
        const auto v = [&](const char* col) { return linhas.value(r, QLatin1String(col)); };
        // The running weight and sample count belong to one lot. This works because the query
        // sorts by lot and then by label sequence; in another order the totals would restart in
        // the middle of a lot.
        if (v("ID_LOTE_SEPARACAO") != lote) {
            lote = v("ID_LOTE_SEPARACAO");
            peso = 0;
            amostras = 0;
        }
        // Each label is rounded before it is added, so two labels of 10.5 add up to 20, not 21.
        peso += arredondaPar(numero(v("PESO_LIQUIDO")));
        const double primeira = numero(v("COLETA_PRIMEIRA_CAIXA_LOTE"));
        const double ultima = numero(v("COLETA_ULTIMA_CAIXA_LOTE"));
        const double sequencia = numero(v("SEQUENCIA_ETIQUETA"));
        // A label already marked keeps its mark and is not written again, but it is counted below,
        // so a repeated run continues the spacing from the samples that exist.
        bool amostra = v("AMOSTRA").toString() == QLatin1String("S");
        if (!amostra) {
            bool nova = false;
            // The three rules exclude one another: a label taken as the first or the last of its
            // lot is not weighed against the spacing.
            if (primeira == 1 && sequencia == 1) {
                nova = true;
            } else if (ultima == 1 && numero(v("ULTIMA_ETIQUETA_LOTE")) == sequencia) {
                nova = true;
            } else if (numero(v("COLETA_ALEATORIA_CAIXA_LOTE")) == 1) {
                // A configuration whose divisor is not positive has no step: no spaced samples.
                const double divisor = primeira + ultima + numero(v("QTDE_CAIXA_COLETA_LOTE")) - 1;
                if (divisor > 0) {
                    // Spreads the samples over the lot's weight limit. With first = 1, last = 1, 3
                    // spaced samples and a limit of 1000, the divisor is 1 + 1 + 3 - 1 = 4 and the
                    // step is 250.
                    const double passo = arredondaPar(numero(v("PESO_LIMITE_LOTE")) / divisor);
                    // Number of the next spaced sample, leaving out the one taken from the first
                    // label. In the example above, one sample so far gives k = 1 and a threshold
                    // of 250; two give 500 and three give 750.
                    const double k = amostras - primeira + 1;
                    // k can be 0 when the first-label rule is on but no sample has been counted
                    // yet. Using one full step then keeps the threshold from falling to zero and
                    // taking the very next label.
                    const double limite = k > 1 ? k * passo : passo;
                    nova = peso >= limite;
                }
            }
            if (nova) {
                c.execute(
                    QStringLiteral(
                        "UPDATE QELTA_PCP.PRE_ETIQUETA SET AMOSTRA = 'S', AMOSTRA_AUTOMATICA = '1', "
                        "DATA_SEPARACAO_AMOSTRA = qelta_sysdate(), USER_SEPARACAO_AMOSTRA = qelta_user(), "
                        "AMOSTRA_SETADA_ENC_OP = 1 WHERE ID_PRE_ETIQUETA = :id"),
                    {{QStringLiteral("id"), v("ID_PRE_ETIQUETA")}});
                amostra = true;
            }
        }
        // Counts old and new marks alike, since the next threshold depends on how many samples the
        // lot already has.
        if (amostra)
            ++amostras;
        const double ultimaLote = numero(v("ULTIMA_ETIQUETA_LOTE"));
        // The column holds a sequence number that is compared with the label's own; on the
        // matching label it is replaced by 1. When that label is number 1 the value is already
        // right and no write is needed.
        if (!vazio(v("ULTIMA_ETIQUETA_LOTE")) && ultimaLote == sequencia && ultimaLote != 1)
            c.execute(QStringLiteral("UPDATE QELTA_PCP.PRE_ETIQUETA SET ULTIMA_ETIQUETA_LOTE = 1 "
                                     "WHERE ID_PRE_ETIQUETA = :id"),
                      {{QStringLiteral("id"), v("ID_PRE_ETIQUETA")}});
    }
    // Second pass: the lots of the rows (under key 11 of the session's key list) and their states.
    const db::ResultSet relidas = c.execute(sql, op);
    // Clears what an earlier run in this session left under the key; otherwise the updates below
    // would also change the state of those lots.
    c.execute(
        QStringLiteral("DELETE FROM QELTA.CLAUSULA_IN WHERE ID_SESSAO = qelta_session_id() AND CHAVE = 11"));
    QSet<QString> lotes;
    QSet<QString> pendentes;
    for (int r = 0; r < relidas.rows.size(); ++r) {
        const QVariant l = relidas.value(r, QStringLiteral("ID_LOTE_SEPARACAO"));
        // Several labels share a lot, so the set keeps its id from being inserted more than once.
        if (!lotes.contains(idTexto(l))) {
            lotes.insert(idTexto(l));
            c.execute(QStringLiteral("INSERT INTO QELTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (11, :lote)"),
                      {{QStringLiteral("lote"), l}});
        }
        // A marked sample without a collection date is pending. The first such label puts its lot
        // in state I, and further ones in the same lot cause no second update.
        if (relidas.value(r, QStringLiteral("AMOSTRA")).toString() == QLatin1String("S") &&
            vazio(relidas.value(r, QStringLiteral("DATA_COLETA_AMOSTRA"))) &&
            !pendentes.contains(idTexto(l))) {
            pendentes.insert(idTexto(l));
            c.execute(QStringLiteral(
                          "UPDATE QELTA_PCP.LOTE_SEPARACAO SET SITUACAO = 'I' WHERE ID_LOTE_SEPARACAO = :l"),
                      {{QStringLiteral("l"), l}});
        }
    }
    const QString emChave = QStringLiteral("ID_LOTE_SEPARACAO IN (SELECT NUMERO FROM QELTA.CLAUSULA_IN "
                                           "WHERE ID_SESSAO = qelta_session_id() AND CHAVE = 11)");
    // With nothing pending, the listed lots all go to state F and the ending may proceed.
    if (pendentes.isEmpty()) {
        c.execute(QStringLiteral("UPDATE QELTA_PCP.LOTE_SEPARACAO SET SITUACAO = 'F' WHERE ") + emChave);
        return;
    }
    // COALESCE is needed because a null state compared with 'I' gives null, and the row would be
    // left out of the update.
    c.execute(QStringLiteral(
                  "UPDATE QELTA_PCP.LOTE_SEPARACAO SET SITUACAO = 'A' WHERE COALESCE(SITUACAO, ' ') <> 'I' "
                  "AND ") +
              emChave);
    throw RecusaFechamento(
        u8("ATENÇÃO! Operação não permitida! Coleta de Amostras pendentes, verifique o cadastro "
           "de Lotes de Separação"),
        TipoMensagem::Erro);
}

// Ends a single order on the given date. Refusals based on the order's state come first, then date
// and permission, and the sample check last, because it is the first step here that writes. The
// audit hook is optional and runs after these checks, just before regras.encerra.
void EncerrarReabrirOP(db::Connection& c, const QVariant& id, const QDate& data, const QDate& hoje,
                       const GanchosFechamento& ganchos) {
    RegrasFechamento regras(c, EstadoOrdem::le(c, id));
    const EstadoOrdem& o = regras.ordem();
    // Both signs are required: an order that has an ending date but is not in situation C is let
    // through.
    if (!vazio(o.dataEncerramento) && o.situacao == QLatin1String("C"))
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + idTexto(id) +
                                   u8(" << ja está encerrada. Por favor, verifique!"),
                               TipoMensagem::Informacao);
    // A closing date without a user does not count as closed here.
    if (!vazio(o.dataFechamento) && !o.usuarioFechamento.isEmpty())
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + idTexto(id) +
                                   u8(" << está fechada."),
                               TipoMensagem::Informacao);
    regras.validaData(data);
    regras.verificaPermissao();
    verificaAmostras(c, id);
    if (ganchos.auditoria)
        ganchos.auditoria(u8("(Encerramento) - Ordem de Produção: ") + idTexto(id));
    regras.encerra(data, hoje);
}

namespace {

// gravaInsumosSemEstoque reads these columns by position, 0 to 4, so their order here must match
// the values of its INSERT.
const QString kInsumosSemEstoque =
    QStringLiteral("SELECT ID_TABELA_PCP, CODIGO_MATERIAL, CODIGO_ALMOXARIFADO, QUANTIDADE, SALDO "
                   "FROM QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE WHERE ID_SESSAO = qelta_session_id()");

// The session's list of inputs without stock replaced by `faltas` (rows of kInsumosSemEstoque).
void gravaInsumosSemEstoque(db::Connection& c, const db::ResultSet& faltas) {
    // The old rows go first, so an empty result leaves the session with an empty list.
    c.execute(
        QStringLiteral("DELETE FROM QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE WHERE ID_SESSAO = qelta_session_id()"));
    for (const auto& r : faltas.rows)
        c.execute(QStringLiteral("INSERT INTO QELTA_PCP.TEMP_ITEM_CONSUMO_SEM_ESTOQUE (ID_TABELA_PCP, "
                                 "CODIGO_MATERIAL, CODIGO_ALMOXARIFADO, QUANTIDADE, SALDO) "
                                 "VALUES (:op, :material, :almoxarifado, :quantidade, :saldo)"),
                  {{QStringLiteral("op"), r.value(0)},
                   {QStringLiteral("material"), r.value(1)},
                   {QStringLiteral("almoxarifado"), r.value(2)},
                   {QStringLiteral("quantidade"), r.value(3)},
                   {QStringLiteral("saldo"), r.value(4)}});
}

// The close or reopen of the order as `estado` has it.
bool fecharReabrir(db::Connection& c, EstadoOrdem estado, QChar operacao, const QDate& hoje,
                   const GanchosFechamento& ganchos) {
    // Copied before the state is moved into regras, because estado must not be read afterwards.
    // From here on the function returns true or throws; no path returns false.
    const QVariant id = estado.id;
    RegrasFechamento regras(c, std::move(estado));
    const EstadoOrdem& o = regras.ordem();
    // F closes and any other letter reopens; FecharReabrirOP passes R for its undo.
    const bool fechar = operacao == QLatin1Char('F');
    if (!vazio(o.dataFechamento)) {
        // Fractional days from the closing moment to the start of today. An order closed on the
        // 10th at 12:00 gives 0.5 on the 11th and 1.5 on the 12th, so a limit of 1 allows the
        // first and refuses the second. On the closing day itself the result is not positive, so a
        // limit of 0 still lets it through.
        const double dias = o.dataFechamento.toDateTime().secsTo(QDateTime(hoje, QTime(0, 0))) / 86400.0;
        if (dias > o.reaberturaProducao)
            throw RecusaFechamento(
                u8("Não é possível Reativar a Produção, pois só é permitido reativar produções "
                   "encerradas a menos de ") +
                    db::valueText(o.reaberturaProducao) +
                    u8(" dias! Verifique no cadastro de Linha de Produção!"),
                TipoMensagem::Erro);
        // Reached with a closing date already set; without a user the order is not refused at this
        // point. The decisive test comes after the lock, on freshly read columns.
        if (fechar && !o.usuarioFechamento.isEmpty())
            throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + idTexto(id) +
                                       u8(" << ja está fechada. Por favor, verifique!"),
                                   TipoMensagem::Informacao);
    }
    const Encerramento parcial = regras.maisNovo();
    // Lines that may close while production goes on need at least one ending on record; the others
    // need the whole order in situation C.
    if (o.permiteFecharElaboracao ? vazio(parcial.id) : o.situacao != QLatin1String("C"))
        throw RecusaFechamento(u8("É Necessário Encerrar a Ordem de Produção!"), TipoMensagem::Aviso);

    // The cost of the order's day must still be open.
    const QVariant empresa = o.codigoEmpresa;
    // Takes the criterion from the cost base in force today for the company, as plain or as
    // slaughter unit. If several periods contain today, the one that started last wins; with none
    // the text is empty and the ending date is used below.
    const QString criterio =
        c.execute(QStringLiteral("SELECT CRITERIO_DATA_OP FROM QELTA_CST.BASE_CUSTO "
                                 "WHERE (ID_UNIDADE = :empresa OR ID_UNIDADE_ABATE = :empresa) "
                                 "AND DATA_INICIAL <= :hoje AND (DATA_FINAL IS NULL OR DATA_FINAL >= :hoje) "
                                 "ORDER BY DATA_INICIAL DESC"),
                  {{QStringLiteral("empresa"), empresa},
                   {QStringLiteral("hoje"), db::naive(QDateTime(hoje, QTime(0, 0)))}})
            .scalar()
            .toString();
    // Criterion P uses the scheduled day. Otherwise it is the day of the ending: the newest
    // partial one on lines that close by ending, the order's own on the rest.
    const QDate diaCusto = criterio == QLatin1String("P") ? dia(o.dataProgramacao)
                           : o.permiteFecharElaboracao    ? dia(parcial.dataEncerramento)
                                                          : dia(o.dataEncerramento);
    // Without a valid day there is no cost record to look for, and the step goes on.
    if (diaCusto.isValid()) {
        // The range includes the start of the day and excludes the start of the next one, so a
        // cost row stored with a time of day still matches.
        const db::Params p{{QStringLiteral("empresa"), empresa},
                           {QStringLiteral("inicio"), db::naive(QDateTime(diaCusto, QTime(0, 0)))},
                           {QStringLiteral("fim"), db::naive(QDateTime(diaCusto.addDays(1), QTime(0, 0)))}};
        int fechados = 0;
        // Either table can block the step. A cost row counts as closed when both its closing date
        // and its user are filled in.
        for (const char* tabela : {"QELTA_CST.INDUSTRIAL", "QELTA_CST.ABATE"})
            fechados +=
                c.execute(
                     QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_UNIDADE = :empresa AND DATA >= :inicio "
                                    "AND DATA < :fim AND DATA_FECHAMENTO IS NOT NULL "
                                    "AND USUARIO_FECHAMENTO IS NOT NULL")
                         .arg(QLatin1String(tabela)),
                     p)
                    .scalar()
                    .toInt();
        if (fechados > 0) {
            const QString diaProgramado = dia(o.dataProgramacao).toString(QStringLiteral("dd/MM/yyyy"));
            throw RecusaFechamento(
                (fechar ? u8("A Ordem de Produção não pode ser finalizada pois o custo do dia ")
                        : u8("A Ordem de Produção não pode ser reaberta pois o custo do dia ")) +
                    diaProgramado + u8(" foi fechado. Entre em contato com a área de custos!"),
                TipoMensagem::Erro);
        }
    }

    // Zero stands for the order as a whole. The same value goes to leSituacaoFechamento, to the
    // server routine and to the undo, so they all work on the same closing.
    const QVariant encerramento = o.permiteFecharElaboracao ? parcial.id : QVariant(0.0);
    if (!fechar && ganchos.auditoria)
        ganchos.auditoria(u8("(Reabertura) - Ordem de Produção: ") + idTexto(id));
    // A caller may supply its own announcer; without one the real webhooks are used.
    const auto webhooks = ganchos.webhooks ? ganchos.webhooks : anunciaWebhooks;
    // Integration log rows an embedded plant kept back during the step are written once it ended,
    // committed or undone.
    struct LogsAdiados {
        db::Connection& c;
        ~LogsAdiados() {
            // Inside a transaction opened further out the step has not ended yet, so the rows are
            // left waiting.
            if (c.inTransaction())
                return;
            // An exception leaving a destructor would end the program, so a failure to write the
            // log is dropped and the outcome of the step stands.
            try {
                integration::gravaLogsAdiados(c);
            } catch (const std::exception&) {
            }
        }
    } logs{c};
    // Declared after logs and therefore destroyed before it, so the log rows are written with this
    // transaction already over.
    db::Transaction tx(c);
    // A second planner closing or reopening the same order waits here and then finds it as the
    // first one left it.
    travaOrdem(c, id);
    // Read under the lock, because the snapshot tested above may be stale by now. It serves twice:
    // for the two tests that follow, and as the state to restore if the announcement is refused
    // after the commit.
    const SituacaoFechamento antes = leSituacaoFechamento(c, id, encerramento);
    if (fechar && antes.fechada())
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + idTexto(id) +
                                   u8(" << ja está fechada. Por favor, verifique!"),
                               TipoMensagem::Informacao);
    if (!fechar && !antes.fechada())
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + idTexto(id) +
                                   u8(" << já está aberta. Por favor, verifique!"),
                               TipoMensagem::Informacao);
    if (fechar) {
        server::call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.FECHAR_ORDEM_PRODUCAO"), {id, encerramento});
        // The closing routine reports missing inputs through this session table. The rows are
        // taken into memory here because the rollback below would discard them along with the
        // closing.
        const db::ResultSet faltas = c.execute(kInsumosSemEstoque);
        if (!faltas.empty()) {
            // The close is undone; the list stays in the session for the "Insumos Sem Estoque"
            // dialog.
            tx.rollback();
            // Has to follow the rollback, or the list would be undone as well.
            gravaInsumosSemEstoque(c, faltas);
            throw InsumosSemEstoque();
        }
    } else {
        server::call(c, QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.REABRIR_ORDEM_PRODUCAO"),
                     {id, encerramento});
    }
    const QChar letra = fechar ? QLatin1Char('I') : QLatin1Char('D');
    // Other databases announce before committing, so a refusal leaves with an exception and the
    // step is not committed. A nested transaction on SQLite takes this way too, since committing
    // the inner level would not end the outer one.
    if (c.backend() != db::Backend::Sqlite || !tx.isOuter()) {
        const QString resposta = webhooks(c, id, letra);
        if (resposta != QLatin1String("OK"))
            throw RecusaFechamento(u8("Erro ao comunicar com o WebHooks \r") + resposta, TipoMensagem::Erro);
        tx.commit();
        return true;
    }
    // The embedded plant has a single writer: the step is committed before the network wait,
    // and a refused announcement puts the order's closing back as it was.
    tx.commit();
    QString resposta;
    // The step is already committed, so an exception must not skip the undo; its text is treated
    // as a refusing answer.
    try {
        resposta = webhooks(c, id, letra);
    } catch (const std::exception& e) {
        resposta = QString::fromUtf8(e.what());
    }
    if (resposta == QLatin1String("OK"))
        return true;
    const QString erro = u8("Erro ao comunicar com o WebHooks \r") + resposta;
    try {
        // The undo has a transaction of its own and locks the order again, as the first lock ended
        // with the commit.
        db::Transaction desfaz(c);
        restauraSituacaoFechamento(c, id, encerramento, antes);
        desfaz.commit();
    } catch (const std::exception& e) {
        // The undo failed, so the order stays as the step left it while the webhooks did not
        // confirm it. The audit entry and the longer message record exactly that.
        if (ganchos.auditoria)
            ganchos.auditoria((fechar ? u8("(Fechamento não comunicado ao WebHooks) - Ordem de Produção: ")
                                      : u8("(Reabertura não comunicada ao WebHooks) - Ordem de Produção: ")) +
                              idTexto(id));
        throw RecusaFechamento(erro + u8("\r\rA Ordem de Produção ") + idTexto(id) +
                                   (fechar ? u8(" foi fechada") : u8(" foi reaberta")) +
                                   u8(" e não pôde ser restaurada: ") + QString::fromUtf8(e.what()),
                               TipoMensagem::Erro);
    }
    // The columns are back as they were, but the caller still gets an error, because the requested
    // step did not take effect.
    throw RecusaFechamento(erro, TipoMensagem::Erro);
}

} // namespace

// Carries the list from the session of one connection to that of another, replacing what the
// target session held. It is needed when the closing ran on a different connection from the one
// the dialog reads.
void copiaInsumosSemEstoque(db::Connection& de, db::Connection& para) {
    gravaInsumosSemEstoque(para, de.execute(kInsumosSemEstoque));
}

// Closes or reopens with the webhook announcement but without the ERP; FecharReabrirOP adds that
// part.
bool FecharReabrirOPOriginal(db::Connection& c, const QVariant& id, QChar operacao, const QDate& hoje,
                             const GanchosFechamento& ganchos) {
    return fecharReabrir(c, EstadoOrdem::le(c, id), operacao, hoje, ganchos);
}

// Closes or reopens the order and then offers the step to the ERP. The ERP comes last because
// fecharReabrir has to succeed first; a refusal is therefore answered with the opposite step and
// not with a rollback.
bool FecharReabrirOP(db::Connection& c, const QVariant& id, QChar operacao, const QDate& hoje,
                     const GanchosFechamento& ganchos) {
    EstadoOrdem estado = EstadoOrdem::le(c, id);
    // Copied now because estado is moved into fecharReabrir before the ERP call.
    const QString operacaoOrdem = estado.operacao;
    const QString tipoLinha = estado.tipoProcesso;
    QString recurso, extra;
    // The order's operation picks the ERP resource first, and the line's process type decides for
    // the rest: operation R gives REPROCESSO whatever the line, while operation P on a line of
    // type T gives QUARTEIO.
    if (operacaoOrdem == QLatin1String("C")) {
        recurso = QStringLiteral("RECLASSIFICACAO");
        extra = QStringLiteral("OP");
    } else if (operacaoOrdem == QLatin1String("R")) {
        recurso = QStringLiteral("REPROCESSO");
    } else {
        recurso = tipoLinha == QLatin1String("D")   ? QStringLiteral("DESOSSA")
                  : tipoLinha == QLatin1String("T") ? QStringLiteral("QUARTEIO")
                                                    : QStringLiteral("ABATE");
    }
    const bool feito = fecharReabrir(c, std::move(estado), operacao, hoje, ganchos);
    // Without an active integration the step stands as it is. The hooks are tested before they are
    // called, since calling an empty std::function throws.
    if (!feito || !ganchos.protheusAtiva || !ganchos.protheusAtiva() || !ganchos.protheus)
        return feito;
    const bool fechar = operacao == QLatin1Char('F');
    if (ganchos.protheus(recurso, idTexto(id), fechar ? 0 : 2, extra))
        return feito;
    // The ERP did not take it: the step is undone by the opposite one, on the order as the step
    // left it. When that fails too the order stays as the step left it (announced to the
    // webhooks), and the audit trail and the planner are told so.
    try {
        fecharReabrir(c, EstadoOrdem::le(c, id), fechar ? QLatin1Char('R') : QLatin1Char('F'), hoje, ganchos);
    } catch (const std::exception& e) {
        // A UserError carries its text for the planner in message(); other exceptions offer just
        // what().
        const auto* u = dynamic_cast<const db::UserError*>(&e);
        const QString motivo = u ? u->message() : QString::fromUtf8(e.what());
        if (ganchos.auditoria)
            ganchos.auditoria((fechar ? u8("(Fechamento sem integração ERP) - Ordem de Produção: ")
                                      : u8("(Reabertura sem integração ERP) - Ordem de Produção: ")) +
                              idTexto(id));
        throw RecusaFechamento(
            u8("A integração com o ERP recusou ") + (fechar ? u8("o fechamento") : u8("a reabertura")) +
                u8(" da Ordem de Produção ") + idTexto(id) + u8(" e não foi possível desfazê-") +
                (fechar ? u8("lo") : u8("la")) + u8(":\r") + motivo + u8("\r\rA Ordem de Produção continua ") +
                (fechar ? u8("fechada") : u8("aberta")) + u8(" e já foi comunicada ao WebHooks. Verifique!"),
            TipoMensagem::Erro);
    }
    return feito;
}

} // namespace qelta::scheduling
