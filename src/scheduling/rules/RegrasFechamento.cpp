/*
 * Applies the rules for ending, reactivating and partially closing a production order, and
 * computes the yield recorded at its end. The methods work on m_ordem, a copy of the order's state
 * that rele refreshes; the changing methods reread it before testing it. encerra checks, locks,
 * checks again, then writes the closing, the new state, the recalculated inputs and the yields in
 * one transaction. reativa undoes the state and the yields, and excluiEncerramento calls it when
 * the closing removed is the final one. Refusals are thrown as RecusaFechamento.
 */
#include "scheduling/rules/RegrasFechamento.h"

#include "platform/db/DateTime.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/Apoio.h"

#include <cmath>

namespace qelta::scheduling {

namespace {

using apoio::numero;
using apoio::u8;
using apoio::vazio;

// An empty value becomes an invalid QDate, which callers test with isValid(). The time of day is
// dropped, so comparisons work on whole days.
QDate dia(const QVariant& v) {
    return vazio(v) ? QDate() : db::normalized(v).toDateTime().date();
}
// An invalid date is still printed as a date, 30/12/1899, not as an empty text.
QString diaTexto(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("30/12/1899");
}
// A quantity as the plant writes it: decimal comma, no trailing zeros.
QString quantidade(double v) {
    // 12.5 becomes "12.500", then "12.5" and finally "12,5". For 100 the text is "100.000": the
    // loop stops at the point, so the zeros of the whole part survive, and the bare point is
    // removed next.
    QString t = QString::number(std::round(v * 1000.0) / 1000.0, 'f', 3);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}
// Half goes away from zero, as std::round does: 12.34567 gives 12.3457.
double arredonda4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}
QString idTexto(const QVariant& id) {
    return db::valueText(id);
}

const QString kPacote = QStringLiteral("QELTA_PCP.PKG_TABELA_PCP.");
const QString kAtivaDesativa = QStringLiteral("QELTA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.ATIVA_DESATIVA");

} // namespace

// The row lock lasts until the surrounding transaction ends, so the caller must already have one
// open. Whatever was read before this call may be out of date and has to be read again after it,
// as encerra does.
void travaOrdem(db::Connection& c, const QVariant& id) {
    // The embedded plant's transactions hold its single writer from their start: nothing to do.
    if (c.backend() == db::Backend::Postgres)
        c.execute(QStringLiteral(
                      "SELECT ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :op FOR UPDATE"),
                  {{QStringLiteral("op"), id}});
}

// Replaces the whole copy and keeps just the id, so values taken from m_ordem before the call may
// differ afterwards.
void RegrasFechamento::rele() {
    m_ordem = EstadoOrdem::le(m_c, m_ordem.id);
}

// Newest means the highest id, not the latest date; the ids are drawn from a sequence. An order
// without closings gives a default Encerramento, which callers recognise by its empty id.
Encerramento RegrasFechamento::maisNovo() const {
    const db::ResultSet rs = m_c.execute(
        QStringLiteral("SELECT ID_TABELA_PCP_ENCERRAMENTO, DATA_ENCERRAMENTO, DATA_FECHAMENTO, "
                       "DATA_FINALIZACAO_CONSUMO, "
                       "TIPO_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE ID_TABELA_PCP = :op "
                       "ORDER BY ID_TABELA_PCP_ENCERRAMENTO DESC"),
        {{QStringLiteral("op"), m_ordem.id}});
    Encerramento e;
    if (rs.empty())
        return e;
    e.id = rs.value(0, QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO"));
    e.dataEncerramento = rs.value(0, QStringLiteral("DATA_ENCERRAMENTO"));
    e.dataFechamento = rs.value(0, QStringLiteral("DATA_FECHAMENTO"));
    e.dataFinalizacaoConsumo = rs.value(0, QStringLiteral("DATA_FINALIZACAO_CONSUMO"));
    e.tipo = rs.value(0, QStringLiteral("TIPO_ENCERRAMENTO")).toString();
    return e;
}

// Takes the later of the last box produced and the last weighing. Cancelled boxes and movements
// other than 'PRD' do not count.
QDate RegrasFechamento::ultimaProducao() const {
    const QVariant caixas =
        m_c.execute(QStringLiteral(
                        "SELECT MAX(DATA_PRODUCAO) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :op "
                        "AND ESPECIE_MOVIMENTO = 'PRD' AND COALESCE(CANCELADO, 0) = 0"),
                    {{QStringLiteral("op"), m_ordem.id}})
            .scalar();
    const QVariant pesagens =
        m_c.execute(
               QStringLiteral("SELECT MAX(P.DATA_MOVIMENTO) FROM QELTA_PEC.PESAGEM_DESOSSA P "
                              "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_ORDEM_PRODUCAO = P.ID_ORDEM_PRODUCAO "
                              "WHERE O.ID_TABELA_PCP = :op"),
               {{QStringLiteral("op"), m_ordem.id}})
            .scalar();
    const QDate a = dia(caixas), b = dia(pesagens);
    // With no production of either kind the programmed date stands in, so the result is invalid
    // only if that date is empty too.
    if (!a.isValid() && !b.isValid())
        return dia(m_ordem.dataProgramacao);
    // With boxes until 10 March and weighings until 12 March the answer is 12 March. An invalid
    // date must be set aside first because it would not take part in max as "no production".
    return !a.isValid() ? b : !b.isValid() ? a : std::max(a, b);
}

// Proposes the date against which validaData will compare, or today when there is none. The flag
// is true when the date does not follow the programmed one and the mode is 'M', the mode in which
// validaData accepts days later than the last production.
std::pair<QDate, bool> RegrasFechamento::dataProposta(const QDate& hoje) const {
    QDate d = m_ordem.dataProducaoIgualProgramacao ? dia(m_ordem.dataProgramacao) : ultimaProducao();
    if (!d.isValid())
        d = hoje;
    return {d, !m_ordem.dataProducaoIgualProgramacao && m_ordem.validaDataEncerramento == QLatin1String("M")};
}

// With the last production on 12 March, mode 'M' refuses 11 March and accepts 12 or 13 March,
// while mode 'I' accepts 12 March alone. Other modes accept whatever date is given. The reference
// is the programmed date when the order ties production to it.
void RegrasFechamento::validaData(const QDate& data) const {
    const QDate ultima =
        m_ordem.dataProducaoIgualProgramacao ? dia(m_ordem.dataProgramacao) : ultimaProducao();
    // Without a reference date there is nothing to compare with, so the date is accepted.
    if (!ultima.isValid())
        return;
    if (m_ordem.validaDataEncerramento == QLatin1String("M") && data < ultima)
        throw RecusaFechamento(
            u8("A Data de Encerramento não pode ser Menor que a Última Produção desta Ordem de "
               "Produção --> ") +
                diaTexto(ultima),
            TipoMensagem::Erro);
    if (m_ordem.validaDataEncerramento == QLatin1String("I") && data != ultima)
        throw RecusaFechamento(
            u8("A Data de Encerramento não pode ser Diferente da Última Produção desta Ordem de "
               "Produção --> ") +
                diaTexto(ultima),
            TipoMensagem::Erro);
}

// Tests just m_ordem and the weights in the database, without changing anything, which is why
// encerra can run it once before and once after taking the lock.
void RegrasFechamento::verificaEncerrar() const {
    const QString id = idTexto(m_ordem.id);
    // Both signs are needed: an end date without situation 'C' does not count as ended here.
    if (!vazio(m_ordem.dataEncerramento) && m_ordem.situacao == QLatin1String("C"))
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + id +
                                   u8(" << ja está encerrada. Por favor, verifique!"),
                               TipoMensagem::Informacao);
    if (!vazio(m_ordem.dataFechamento) && !m_ordem.usuarioFechamento.isEmpty())
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + id +
                                   u8(" << está fechada."),
                               TipoMensagem::Informacao);
    if (m_ordem.liberado == 0)
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + id +
                                   u8(" não está Liberada."),
                               TipoMensagem::Informacao);
    // An order of operation 'C' must balance: the kilos weighed in have to reappear as boxes or as
    // hand-moved items. The three sums take products measured in 'KG' alone, since other units
    // cannot be added to them.
    if (m_ordem.operacao == QLatin1String("C")) {
        const double consumido = numero(
            m_c.execute(QStringLiteral(
                            "SELECT SUM(P.PESO) FROM QELTA_PEC.PESAGEM_DESOSSA P "
                            "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_ORDEM_PRODUCAO = P.ID_ORDEM_PRODUCAO "
                            "JOIN QELTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO "
                            "WHERE O.ID_TABELA_PCP = :op AND PR.CODIGO_UNIDADE_MEDIDA = 'KG'"),
                        {{QStringLiteral("op"), m_ordem.id}})
                .scalar());
        const double caixas = numero(
            m_c.execute(
                   QStringLiteral("SELECT SUM(L.PESO) FROM QELTA_PCP.LOTE_ENTRADA L "
                                  "JOIN QELTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                                  "WHERE L.ID_TABELA_PCP = :op AND PR.CODIGO_UNIDADE_MEDIDA = 'KG' "
                                  "AND COALESCE(L.CANCELADO, 0) = 0"),
                   {{QStringLiteral("op"), m_ordem.id}})
                .scalar());
        // Products moved by hand ('M') have their output typed on the order's item, so it is read
        // from there and added to the weight of the boxes.
        const double manuais = numero(
            m_c.execute(
                   QStringLiteral("SELECT SUM(I.QUANTIDADE_PRODUZIDA) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                                  "JOIN QELTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                                  "WHERE I.ID_TABELA_PCP = :op AND PR.CODIGO_UNIDADE_MEDIDA = 'KG' "
                                  "AND PR.MOVIMENTACAO_PRODUCAO = 'M'"),
                   {{QStringLiteral("op"), m_ordem.id}})
                .scalar());
        const double produzido = caixas + manuais;
        // The tolerance is half of the last decimal that quantidade prints. 100 against 99.9996
        // passes with a difference of 0.0004, while 100 against 99.999 is refused. An exact
        // comparison would trip over the rounding of floating-point sums.
        if (std::abs(consumido - produzido) > 0.0005)
            throw RecusaFechamento(u8("Atenção! Faltam itens a serem classificados! Foi consumido ") +
                                   quantidade(consumido) + u8(" do produto origem e gerado ") +
                                   quantidade(produzido) + u8(" Kg dos produtos destino! Verifique"));
    }
}

// Shared by encerra and reativa, hence the wording of the messages. The user name is compared
// without regard to case.
void RegrasFechamento::verificaPermissao() const {
    const QVariant pode =
        m_c.execute(QStringLiteral("SELECT ENCERRAR_ORDEM_PRODUCAO FROM QELTA_RH.FUNCIONARIO "
                                   "WHERE UPPER(USERNAME) = UPPER(TRIM(qelta_user()))"))
            .scalar();
    if (numero(pode) == 0)
        throw RecusaFechamento(
            u8("Não é possivel Encerrar/Reativar esta Ordem de Produção! Funcionário sem permissão, "
               "verifique o Cadastro do Funcionário."));
    if (m_ordem.situacao == QLatin1String("W"))
        throw RecusaFechamento(u8("Não é possivel Encerrar/Reativar esta Ordem de Produção!\rO.P ") +
                                   idTexto(m_ordem.id) + u8(" aguardando aprovação!"),
                               TipoMensagem::Aviso, u8("Atenção"));
    // Finalised consumption has to be reopened first, through RegrasConsumo::reabre, because
    // ending the order recalculates its inputs.
    if (!vazio(m_ordem.dataFinalizacaoConsumo))
        throw RecusaFechamento(
            u8("Não é possivel Encerrar/Reativar esta Ordem de Produção!\rÉ Necessário Reabrir a "
               "Digitação dos Consumos!"),
            TipoMensagem::Aviso, u8("Atenção"));
}

// Picks the database routine by kind of order and passes 1 when ending, 0 otherwise. Operation 'C'
// is tested first and so takes precedence over partial closings; for it, a call made by the editor
// calculates nothing.
void RegrasFechamento::recalculaInsumos(bool encerrando, QuemEncerra quem) {
    if (m_ordem.operacao == QLatin1String("C")) {
        if (quem == QuemEncerra::Editor)
            return;
        server::call(m_c, kPacote + QStringLiteral("CALC_FICHA_TECNICA_CONSUMIDO"),
                     {m_ordem.id, encerrando ? 1 : 0});
        return;
    }
    // The partial routine works on the newest closing, so that row must exist before this call.
    // Without a closing nothing is calculated.
    if (m_ordem.permiteFecharElaboracao) {
        const Encerramento e = maisNovo();
        if (!vazio(e.id))
            server::call(m_c, kPacote + QStringLiteral("CALC_FICHA_TECNICA_CONSUM_PARC"),
                         {m_ordem.id, encerrando ? 1 : 0, e.id});
        return;
    }
    server::call(m_c, kPacote + QStringLiteral("CALC_FICHA_TECNICA_CONSUMIDO"),
                 {m_ordem.id, encerrando ? 1 : 0});
}

// The order's state, its items and its running production interval.
void RegrasFechamento::mudaSituacao(bool encerrar, const QDate& data) {
    const db::Params op{{QStringLiteral("op"), m_ordem.id}};
    if (encerrar) {
        // Items already at 'C' are left alone, and the condition also passes over items whose
        // situation is null.
        m_c.execute(
            QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' WHERE ID_TABELA_PCP = :op "
                           "AND SITUACAO <> 'C'"),
            op);
        // Just the interval still running is ended, with the current moment as its end; the order
        // below receives the end date that was chosen, which may be another day.
        m_c.execute(
            QStringLiteral("UPDATE QELTA_PCP.HISTORICO_HORAS_TABELA_PCP SET DATA_FIM = qelta_sysdate(), "
                           "USUARIO_FIM = TRIM(qelta_user()), SITUACAO = 'P' WHERE ID_TABELA_PCP = :op "
                           "AND DATA_FIM IS NULL AND USUARIO_FIM IS NULL"),
            op);
        m_c.execute(
            QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C', DATA_ENCERRAMENTO = :data, "
                           "ATIVA_ENTRADA = 0, ATIVA_SAIDA = 0 WHERE ID_TABELA_PCP = :op"),
            {{QStringLiteral("op"), m_ordem.id}, {QStringLiteral("data"), db::naive(data)}});
    } else {
        // The items the end concluded become active again.
        m_c.execute(
            QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'A' WHERE ID_TABELA_PCP = :op "
                           "AND SITUACAO = 'C'"),
            op);
        // Clearing the end date together with the situation matters because verificaEncerrar looks
        // at both. The entry and exit flags that the end set to 0 are not restored here.
        m_c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'A', DATA_ENCERRAMENTO = NULL "
                                   "WHERE ID_TABELA_PCP = :op"),
                    op);
    }
}

// The checks are made once without a lock, so that ordinary refusals come early, and the state
// tests are repeated under the lock. The date is tested for validity before validaData, which
// compares it.
void RegrasFechamento::encerra(const QDate& data, const QDate& hoje, QuemEncerra quem) {
    rele();
    verificaEncerrar();
    verificaPermissao();
    if (!data.isValid())
        throw RecusaFechamento(
            u8("É Necessário Informar uma Data de Encerramento para a Ordem de Produção!"));
    validaData(data);
    db::Transaction tx(m_c);
    // Another planner may have ended or closed it since it was read.
    travaOrdem(m_c, m_ordem.id);
    // Has to follow the lock: a copy read earlier could still show the order as open after another
    // user had ended it.
    rele();
    verificaEncerrar();
    // Must come before recalculaInsumos, which hands the newest closing to the partial routine.
    // Placed later, the calculation would use the previous closing or none at all.
    if (m_ordem.permiteFecharElaboracao)
        insereEncerramento(QStringLiteral("F"), data, hoje);
    mudaSituacao(true, data);
    recalculaInsumos(true, quem);
    // Computed within the transaction, so the yields rest on the same locked order that is being
    // ended.
    const auto linhas = rendimentos();
    for (const Rendimento& r : linhas) {
        if (r.tipo != QLatin1String("R") && r.tipo != QLatin1String("D"))
            continue;
        // A yield row that cannot be written is skipped; the end stands.
        try {
            // The row has a transaction of its own inside tx so that a failed insert can be undone
            // alone. In PostgreSQL an error otherwise blocks the statements that follow until the
            // transaction is rolled back.
            db::Transaction linha(m_c);
            const QVariant id =
                m_c.execute(m_c.dialect().nextValueSql(),
                            {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_TABELA_PCP_RENDIMENTO")}})
                    .scalar();
            m_c.execute(
                QStringLiteral(
                    "INSERT INTO QELTA_PCP.TABELA_PCP_RENDIMENTO (ID_TABELA_PCP_RENDIMENTO, "
                    "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, QUANTIDADE, PESO) VALUES (:id, :produto, :op, "
                    ":pecas, :peso)"),
                {{QStringLiteral("id"), id},
                 {QStringLiteral("produto"), r.produto},
                 {QStringLiteral("op"), m_ordem.id},
                 {QStringLiteral("pecas"), r.pecas},
                 {QStringLiteral("peso"), r.quantidade}});
            linha.commit();
        } catch (const db::DbError&) {
        }
    }
    tx.commit();
    // Leaves m_ordem showing the ended state to whoever uses the object next.
    rele();
}

// Also runs inside the transaction of excluiEncerramento. There, a refusal by one of these checks
// stops the removal of the closing before its first delete.
void RegrasFechamento::reativa(const QDate& hoje) {
    rele();
    if (!vazio(m_ordem.dataFechamento) && !m_ordem.usuarioFechamento.isEmpty())
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + idTexto(m_ordem.id) +
                                   u8(" << está fechada."),
                               TipoMensagem::Informacao);
    verificaPermissao();
    const QDate fim = dia(m_ordem.dataEncerramento);
    // An order ended on 10 March and reactivated on 15 March counts 5 days: a limit of 5 lets it
    // through, a limit of 4 refuses. Without an end date the limit is not applied.
    if (fim.isValid() && m_ordem.reaberturaProducao < fim.daysTo(hoje))
        throw RecusaFechamento(
            u8("Não é possível Reativar a Produção, pois só é permitido reativar produções "
               "encerradas a menos de ") +
            quantidade(m_ordem.reaberturaProducao) +
            u8(" dias! Verifique no cadastro de Linha de Produção!"));
    db::Transaction tx(m_c);
    // Finds the newest history row in situation 'E' or 'S'. That letter is handed to the
    // activation routine below, and when there is no such row the routine is not called.
    const QVariant weighing =
        m_c.execute(QStringLiteral(
                        "SELECT SITUACAO FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE ID_TABELA_PCP = :op "
                        "AND SITUACAO IN ('E', 'S') ORDER BY ID_HISTORICO_HORAS_TABELA_PCP DESC"),
                    {{QStringLiteral("op"), m_ordem.id}})
            .scalar();
    // encerra inserts a fresh set of yields at each end, so rows left here would be counted twice
    // after the next one.
    m_c.execute(QStringLiteral("DELETE FROM QELTA_PCP.TABELA_PCP_RENDIMENTO WHERE ID_TABELA_PCP = :op"),
                {{QStringLiteral("op"), m_ordem.id}});
    mudaSituacao(false, QDate());
    // Runs after mudaSituacao, so the routine finds the order active again. It is optional: a
    // server that does not have it skips the step without an error.
    if (!vazio(weighing) && server::exists(kAtivaDesativa))
        server::call(m_c, kAtivaDesativa, {m_ordem.id, QVariant(), weighing});
    tx.commit();
    rele();
}

// Type 'F' is the final closing, written by encerra; type 'E' closes a month while the order goes
// on. Both must follow the previous closing in date and find it closed; 'E' has further conditions
// below.
void RegrasFechamento::insereEncerramento(const QString& tipo, const QDate& data, const QDate& hoje) {
    rele();
    const QString id = idTexto(m_ordem.id);
    const Encerramento anterior = maisNovo();
    if (tipo == QLatin1String("E") && !data.isValid())
        throw RecusaFechamento(u8("Atenção! Informe a data de Encerramento!"));
    // The same day as the previous closing is accepted at this point; for type 'E' the test by
    // month refuses it further down.
    if (!vazio(anterior.id) && data < dia(anterior.dataEncerramento))
        throw RecusaFechamento(
            u8("Atenção! A Data do encerramento não pode ser menor que a último encerramento parcial!"));
    if (!vazio(m_ordem.dataFechamento))
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + id +
                                   u8(" << está fechada."),
                               TipoMensagem::Informacao);
    // Closings form a chain in which a new one starts after the previous one has been closed. This
    // keeps at most one of them pending, the newest.
    if (!vazio(anterior.id) && vazio(anterior.dataFechamento))
        throw RecusaFechamento(u8("Operação não permitida! O encerramento anterior não esta fechado."),
                               TipoMensagem::Informacao);
    if (tipo == QLatin1String("E")) {
        // 30 April passes and 30 March does not; daysInMonth also takes care of February in leap
        // years.
        if (data.day() != data.daysInMonth())
            throw RecusaFechamento(u8("Atenção! Somente é permitido informar o último dia do mês, para "
                                      "encerramento em Elaboração!"));
        if (m_ordem.liberado == 0)
            throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + id +
                                       u8(" não está Liberada."),
                                   TipoMensagem::Informacao);
        // One closing per month: the month of the date typed.
        const QDate inicio(data.year(), data.month(), 1);
        // The date is known to be the last day of its month, so the day after it is the first of
        // the next: for April the range goes from 1 April up to, but not including, 1 May. Without
        // the test above, later days of the month would be missed.
        if (m_c.execute(
                   QStringLiteral(
                       "SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE ID_TABELA_PCP = :op "
                       "AND DATA_ENCERRAMENTO >= :inicio AND DATA_ENCERRAMENTO < :fim"),
                   {{QStringLiteral("op"), m_ordem.id},
                    {QStringLiteral("inicio"), db::naive(inicio)},
                    {QStringLiteral("fim"), db::naive(data.addDays(1))}})
                .scalar()
                .toInt() > 0)
            throw RecusaFechamento(u8("Atenção! Encerramento já informado para esse mês!"));
        if (m_c.execute(
                   QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :op "
                                  "AND COALESCE(CANCELADO, 0) = 0"),
                   {{QStringLiteral("op"), m_ordem.id}})
                .scalar()
                .toInt() > 0)
            throw RecusaFechamento(u8("Atenção! Esta O.P. já possui produção!"));
        // Weighings after the closing date must not exist, because the update below attaches the
        // order's free weighings to the new closing without looking at their dates.
        if (m_c.execute(QStringLiteral(
                            "SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA P "
                            "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_ORDEM_PRODUCAO = P.ID_ORDEM_PRODUCAO "
                            "WHERE O.ID_TABELA_PCP = :op AND P.DATA_MOVIMENTO >= :depois"),
                        {{QStringLiteral("op"), m_ordem.id},
                         {QStringLiteral("depois"), db::naive(data.addDays(1))}})
                .scalar()
                .toInt() > 0)
            throw RecusaFechamento(
                u8("Atenção! Esta O.P. possui Entrada da Produção com Data de Movimentação superior à "
                   "Data de Encerramento!"));
    }
    Q_UNUSED(hoje);
    db::Transaction tx(m_c);
    // The id is drawn before the insert because the weighings are then linked to the same number.
    const QVariant novo =
        m_c.execute(m_c.dialect().nextValueSql(),
                    {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_TABELA_PCP_ENCERRAMENTO")}})
            .scalar();
    m_c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.TABELA_PCP_ENCERRAMENTO (ID_TABELA_PCP_ENCERRAMENTO, ID_TABELA_PCP, "
            "DATA_ENCERRAMENTO, USUARIO_ENCERRAMENTO, TIPO_ENCERRAMENTO) "
            "VALUES (:id, :op, :data, qelta_user(), :tipo)"),
        {{QStringLiteral("id"), novo},
         {QStringLiteral("op"), m_ordem.id},
         {QStringLiteral("data"), db::naive(data)},
         {QStringLiteral("tipo"), tipo}});
    // Takes the weighings that have no closing yet; those of earlier closings keep theirs.
    // Together with the insert in one transaction, this prevents a closing from standing without
    // its weighings.
    m_c.execute(
        QStringLiteral("UPDATE QELTA_PEC.PESAGEM_DESOSSA SET ID_TABELA_PCP_ENCERRAMENTO = :enc "
                       "WHERE ID_TABELA_PCP_ENCERRAMENTO IS NULL AND ID_ORDEM_PRODUCAO IN "
                       "(SELECT ID_ORDEM_PRODUCAO FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op)"),
        {{QStringLiteral("enc"), novo}, {QStringLiteral("op"), m_ordem.id}});
    tx.commit();
}

// Removes the newest closing and gives back what it had claimed. The checks come first, then
// reactivation for a final closing, then the detaching of inputs and weighings, and last the
// closing itself.
void RegrasFechamento::excluiEncerramento(const QVariant& idEncerramento, const QDate& hoje) {
    rele();
    const db::ResultSet rs =
        m_c.execute(QStringLiteral("SELECT ID_TABELA_PCP_ENCERRAMENTO, DATA_ENCERRAMENTO, DATA_FECHAMENTO, "
                                   "DATA_FINALIZACAO_CONSUMO, "
                                   "TIPO_ENCERRAMENTO FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE "
                                   "ID_TABELA_PCP_ENCERRAMENTO = :enc "
                                   "AND ID_TABELA_PCP = :op"),
                    {{QStringLiteral("enc"), idEncerramento}, {QStringLiteral("op"), m_ordem.id}});
    // A closing that does not exist or belongs to another order ends the call quietly, without a
    // refusal.
    if (rs.empty())
        return;
    const auto v = [&](const char* col) { return rs.value(0, QLatin1String(col)); };
    // Removing one from the middle would leave a later closing built on a chain that no longer
    // exists.
    if (numero(maisNovo().id) != numero(idEncerramento))
        throw RecusaFechamento(u8("Atenção! Já possui um encerramento posterior!"));
    if (!vazio(v("DATA_FECHAMENTO")))
        throw RecusaFechamento(u8("Atenção! Esta O.P. já possui um fechamento parcial!"));
    if (!vazio(v("DATA_FINALIZACAO_CONSUMO")))
        throw RecusaFechamento(u8("Atenção! Já foi finalizado os Consumos de Insumos!"));
    const QVariant referencia = vazio(v("DATA_FECHAMENTO")) ? v("DATA_ENCERRAMENTO") : v("DATA_FECHAMENTO");
    // A cost period of the line's company already closed on or after the day of this closing
    // blocks the removal, as it would change consumption that the cost has taken in.
    if (m_c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_CST.INDUSTRIAL WHERE ID_UNIDADE = :empresa "
                                   "AND DATA >= :dia AND DATA_FECHAMENTO IS NOT NULL"),
                    {{QStringLiteral("empresa"), m_ordem.codigoEmpresaLinha},
                     {QStringLiteral("dia"), db::naive(dia(referencia))}})
            .scalar()
            .toInt() > 0)
        throw RecusaFechamento(u8("Atenção! O custo já foi fechado para este período!"));
    if (!vazio(m_ordem.dataFinalizacaoConsumo))
        throw RecusaFechamento(u8("Atenção! Já foi fechado os Consumos de Insumos!"));
    const QString tipo = v("TIPO_ENCERRAMENTO").toString();
    // A final closing is expected to have boxes, so it is exempt. An 'E' closing was created while
    // the order had none, and boxes made since then prevent its removal.
    if (tipo != QLatin1String("F") &&
        m_c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :op "
                                   "AND COALESCE(CANCELADO, 0) = 0"),
                    {{QStringLiteral("op"), m_ordem.id}})
                .scalar()
                .toInt() > 0)
        throw RecusaFechamento(u8("Atenção! Esta O.P. já possui produção!"));
    // Encloses the reactivation too, so the order is not left active with its final closing still
    // in place.
    db::Transaction tx(m_c);
    if (tipo == QLatin1String("F"))
        reativa(hoje);
    const db::Params enc{{QStringLiteral("enc"), idEncerramento}};
    // Inputs of origin 'A' are deleted and the remaining ones are merely detached by the next
    // statement. The delete has to come first, since the update clears the key by which these rows
    // are found.
    m_c.execute(
        QStringLiteral("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc "
                       "AND ORIGEM = 'A'"),
        enc);
    m_c.execute(
        QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET ID_TABELA_PCP_ENCERRAMENTO = NULL "
                       "WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
        enc);
    // Weighings set back to null are picked up by the next insereEncerramento, which looks for
    // exactly those.
    m_c.execute(QStringLiteral("UPDATE QELTA_PEC.PESAGEM_DESOSSA SET ID_TABELA_PCP_ENCERRAMENTO = NULL "
                               "WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                enc);
    // Goes last, when the inputs and weighings no longer refer to this row.
    m_c.execute(QStringLiteral(
                    "DELETE FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE ID_TABELA_PCP_ENCERRAMENTO = :enc"),
                enc);
    tx.commit();
    rele();
}

// Returns the end date and the closing id with which the consumption is to be opened. An order
// without partial closings needs an end date of its own; one with them needs at least one closing.
std::pair<QDate, QVariant> RegrasFechamento::consumoInsumos() const {
    const QString id = idTexto(m_ordem.id);
    if (!m_ordem.permiteFecharElaboracao && vazio(m_ordem.dataEncerramento))
        throw RecusaFechamento(u8("Atenção! A Ordem de Produção >> ") + id +
                                   u8(" << ainda não foi Encerrada!"),
                               TipoMensagem::Erro);
    if (!vazio(m_ordem.dataFechamento))
        throw RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") + id +
                                   u8(" << está fechada."),
                               TipoMensagem::Informacao);
    // The id 0 means the order's own consumption, which is how the constructor of RegrasConsumo
    // reads it.
    if (!m_ordem.permiteFecharElaboracao)
        return {dia(m_ordem.dataEncerramento), 0.0};
    const Encerramento e = maisNovo();
    if (vazio(e.id))
        throw RecusaFechamento(u8("Atenção! A Ordem de Produção >> ") + id +
                                   u8(" << ainda nao foi encerrada."),
                               TipoMensagem::Informacao);
    return {dia(e.dataEncerramento), e.id};
}

// The caption follows the newest closing when the line allows partial ones, else the order's own
// closing date. An open 'E' closing gives the partial close and a closed one the partial reopen;
// for 'F' the same choice is made with the plain captions. The ampersand marks the shortcut
// letter.
QString RegrasFechamento::legendaBotaoFechar() const {
    if (m_ordem.permiteFecharElaboracao) {
        const Encerramento e = maisNovo();
        // Without a closing the partial caption is shown, although there is nothing to close yet.
        if (vazio(e.id))
            return QStringLiteral("&Fechar Parcial");
        if (e.tipo == QLatin1String("E"))
            return vazio(e.dataFechamento) ? QStringLiteral("&Fechar Parcial")
                                           : QStringLiteral("&Reabrir Parcial");
        if (e.tipo == QLatin1String("F") && vazio(e.dataFechamento))
            return QStringLiteral("&Fechar");
        return QStringLiteral("&Reabrir");
    }
    return vazio(m_ordem.dataFechamento) ? QStringLiteral("&Fechar") : QStringLiteral("&Reabrir");
}

// Checks a quantity typed by hand for a product of the order. The weighing test needs the
// database; the other two look at the typed values alone.
void RegrasFechamento::verificaProducaoManual(const QVariant& produto, const QVariant& quantidade,
                                              const QVariant& pecas, const QVariant& turno,
                                              bool usaTurno) const {
    const QVariant codigo = m_c.execute(QStringLiteral("SELECT CODIGO_PRODUTO FROM QELTA_VEN.PRODUTO "
                                                       "WHERE SEQUENCIAL_PRODUTO = :p"),
                                        {{QStringLiteral("p"), produto}})
                                .scalar();
    // A product with boxes in the order may not also be typed by hand, since verificaEncerrar and
    // rendimentos add boxes and typed quantities together. Cancelled boxes do not stand in the
    // way. The codes are compared as text.
    if (!vazio(codigo) &&
        m_c.execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L "
                                   "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                                   "WHERE L.ID_TABELA_PCP = :op AND COALESCE(L.CANCELADO, 0) = 0 "
                                   "AND CAST(P.CODIGO_MATERIAL AS VARCHAR(30)) = :codigo"),
                    {{QStringLiteral("op"), m_ordem.id},
                     {QStringLiteral("codigo"), db::valueText(codigo).trimmed()}})
                .scalar()
                .toInt() > 0)
        throw RecusaFechamento(
            u8("\"Operação não permitida! Já existe pesagem registrada para este produto nesta Ordem "
               "de Produção!"));
    // A quantity without pieces is accepted; pieces without a quantity are not.
    if (numero(pecas) != 0 && numero(quantidade) == 0)
        throw RecusaFechamento(
            u8("Operação não permitida! Antes de informar as Peças Produzidas deve ser informado a "
               "Quantidade Produzida!"));
    if (usaTurno && numero(turno) == 0)
        throw RecusaFechamento(u8("É obrigatório informar o Turno de Produção!"));
}

// Yield of the order's family: the entry is what its raw material weighed in; the output what
// the family's products made (boxes of the order and hand-moved items).
QVector<RegrasFechamento::Rendimento> RegrasFechamento::rendimentos() const {
    const db::Params op{{QStringLiteral("op"), m_ordem.id}};
    // An aggregate without GROUP BY returns one row even when nothing was weighed, so reading row
    // 0 below holds for an order without weighings.
    const db::ResultSet entrada = m_c.execute(
        QStringLiteral(
            "SELECT COALESCE(SUM(P.PESO), 0) AS PESO, COUNT(DISTINCT P.ID_PESAGEM_DESOSSA) AS PECAS "
            "FROM QELTA_PEC.PESAGEM_DESOSSA P JOIN QELTA_PCP.ORDEM_PRODUCAO O "
            "ON O.ID_ORDEM_PRODUCAO = P.ID_ORDEM_PRODUCAO WHERE O.ID_TABELA_PCP = :op"),
        op);
    const double pesoEntrada = numero(entrada.value(0, QStringLiteral("PESO")));
    const double pecasEntrada = numero(entrada.value(0, QStringLiteral("PECAS")));
    // Boxes count when they are production, not cancelled and of a family product assessed as 'P',
    // with null taken as 'P'. Each sum has its own COALESCE because one null would turn the whole
    // addition into null.
    const double saida = numero(
        m_c.execute(
               QStringLiteral(
                   "SELECT COALESCE((SELECT SUM(L.PESO) FROM QELTA_PCP.LOTE_ENTRADA L "
                   "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = L.ID_TABELA_PCP "
                   "WHERE L.ID_TABELA_PCP = :op AND L.PRODUCAO = 1 AND COALESCE(L.CANCELADO, 0) = 0 "
                   "AND L.SEQUENCIAL_PRODUTO IN (SELECT G.SEQUENCIAL_PRODUTO FROM QELTA_PCP.GRUPO G "
                   "WHERE G.ID_FAMILIA = T.ID_FAMILIA AND COALESCE(G.APURACAO_RENDIMENTO, 'P') = 'P')), 0) "
                   "+ COALESCE((SELECT SUM(I.QUANTIDADE_PRODUZIDA) FROM QELTA_PCP.ITEM_TABELA_PCP I "
                   "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
                   "WHERE I.ID_TABELA_PCP = :op AND P.MOVIMENTACAO_PRODUCAO = 'M' "
                   "AND I.QUANTIDADE_PRODUZIDA > 0), 0) AS SAIDA"),
               op)
            .scalar());
    // Brings the family's 'R' and 'D' products, the two kinds whose weight is calculated here
    // instead of being read from boxes.
    const db::ResultSet grupos = m_c.execute(
        QStringLiteral("SELECT G.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.DESCRICAO, G.APURACAO_RENDIMENTO, "
                       "COALESCE(G.RENDIMENTO_PADRAO, 0) AS RENDIMENTO_PADRAO FROM QELTA_PCP.GRUPO G "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_FAMILIA = G.ID_FAMILIA "
                       "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = G.SEQUENCIAL_PRODUTO "
                       "WHERE T.ID_TABELA_PCP = :op AND G.APURACAO_RENDIMENTO IN ('R', 'D') "
                       "ORDER BY CASE WHEN G.APURACAO_RENDIMENTO = 'R' THEN 0 ELSE 1 END, G.ID_GRUPO"),
        op);
    QVector<Rendimento> linhas;
    double somaR = 0;
    int nD = 0;
    for (int r = 0; r < grupos.rows.size(); ++r) {
        const auto v = [&](const char* col) { return grupos.value(r, QLatin1String(col)); };
        Rendimento y;
        y.produto = v("SEQUENCIAL_PRODUTO");
        y.codigo = db::valueText(v("CODIGO_PRODUTO"));
        y.descricao = db::valueText(v("DESCRICAO"));
        y.tipo = v("APURACAO_RENDIMENTO").toString();
        if (y.tipo == QLatin1String("R")) {
            // The standard yield is a percentage of the entry: 1000 weighed in at 2.5 gives 25.
            // Pieces use the same percentage, and both are rounded to four places before they are
            // added up.
            y.quantidade = arredonda4(pesoEntrada * numero(v("RENDIMENTO_PADRAO")) / 100);
            y.pecas = arredonda4(pecasEntrada * numero(v("RENDIMENTO_PADRAO")) / 100);
            somaR += y.quantidade;
        } else {
            ++nD;
        }
        linhas.append(y);
    }
    // Needs a second pass because the remainder depends on the complete sum of 'R' and on the
    // number of 'D' rows. With 1000 in, 900 out, 25 in 'R' and three 'D' rows, each of them gets
    // 75 / 3 = 25. The division is reached just for a 'D' row, so nD is at least 1. The share is
    // not rounded and turns negative when the output exceeds the entry.
    for (Rendimento& y : linhas)
        if (y.tipo == QLatin1String("D"))
            y.quantidade = (pesoEntrada - saida - somaR) / nD;
    return linhas;
}

} // namespace qelta::scheduling
