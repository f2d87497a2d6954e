/*
 * Records the production stops of a terminal: a stop is opened when the idle timer runs out or the
 * operator asks for it, shown through the listener, and closed with a reason. gerenciarParada()
 * has to come first, since it sets the terminal, the line and the active flag without which the
 * other entry points do nothing. Both ways of opening set m_dataInicial and go through
 * abreParada(), which inserts the row, reads it back and shows it. While the window is up,
 * m_visivel keeps the timer and further stops out. The open row in the database is the lasting
 * state, so a stop survives a restart of the station.
 */
#include "station/rules/ParadaProducao.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"

namespace qelta::station {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// In milliseconds: 30 seconds, used when the company has no idle time above 0.
constexpr int kOciosoPadrao = 30000;

// A unique key refused the row: PostgreSQL's SQLSTATE, SQLite's extended code.
bool chaveDuplicada(const db::DbError& e) {
    return e.code() == QLatin1String("23505") || e.code() == QLatin1String("2067") ||
           e.code() == QLatin1String("1555");
}

} // namespace

// Turns the parameter's minutes into milliseconds: 5 gives 300000 and 0.5 gives 30000. A missing,
// zero or negative value gives the default, so the timer never gets an interval of 0 from an unset
// parameter.
int intervaloOcioso(const QVariant& minutos) {
    const QVariant v = db::normalized(minutos);
    if (!v.isValid())
        return kOciosoPadrao;
    const double m = v.toDouble();
    if (m <= 0)
        return kOciosoPadrao;
    return static_cast<int>(m * 60000.0);
}

ControleParada::ControleParada(db::Connection& c, QString usuario, ParadaListener& ouvinte, Protecao protecao,
                               QObject* parent)
    : QObject(parent), m_conn(c), m_usuario(std::move(usuario)), m_ouvinte(ouvinte),
      m_protecao(std::move(protecao)) {
    // The timer fires once and then rests, so every path that should keep watching has to start it
    // again.
    m_ocioso.setSingleShot(true);
    m_ocioso.setInterval(kOciosoPadrao);
    // The timeout comes from the event loop, where no caller could catch an exception. The wrapper
    // passed in, when there is one, runs the stop inside its own handling.
    connect(&m_ocioso, &QTimer::timeout, this, [this] {
        if (m_protecao)
            m_protecao([this] { paradaAutomatica(); });
        else
            paradaAutomatica();
    });
}

// Uses the database clock, because the end of a stop is also written with qelta_sysdate(); start
// and end then stay comparable even if the station's clock is off.
QDateTime ControleParada::agoraServidor() const {
    return m_conn.execute(QStringLiteral("SELECT qelta_sysdate() AS AGORA")).scalar().toDateTime();
}

void ControleParada::gerenciarParada(TPrograma programa, const QString& terminal, double idLinha) {
    m_programa = programa;
    m_terminal = terminal.trimmed();
    m_idLinha = idLinha;
    m_ativo = true;
    // The idle time of the line's company, whose parameters the station works with.
    m_ocioso.setInterval(intervaloOcioso(
        m_conn
            .execute(QStringLiteral("SELECT P.TEMPO_OCIOSO_CTRL_PARADAS FROM QELTA_PCP.PARAMETROS P "
                                    "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.CODIGO_EMPRESA = P.CODIGO_EMPRESA "
                                    "WHERE L.ID_LINHA_PRODUCAO = :linha"),
                     {{QStringLiteral("linha"), idLinha}})
            .scalar()));
    m_ocioso.start();
    // A stop left open by an earlier session: the new operator takes it over.
    m_parada = paradaAberta();
    if (m_parada.vazio())
        return;
    // fechaJanela() writes the operator held in m_parada, so the record in memory is changed along
    // with the row.
    m_conn.execute(QStringLiteral("UPDATE QELTA_PCP.CONTROLE_PARADA_PRODUCAO SET OPERADOR = :op "
                                  "WHERE ID_CONTROLE_PARADA_PRODUCAO = :id"),
                   {{QStringLiteral("op"), m_usuario}, {QStringLiteral("id"), m_parada.valor(QStringLiteral("ID"))}});
    m_parada.define(QStringLiteral("OPERADOR"), m_usuario);
    m_dataInicial = m_parada.valor(QStringLiteral("DATA_HORA_INICIO")).toDateTime();
    mostra();
}

// The timer stays off after a change of line until atividade() or another start sets it going.
void ControleParada::atualizaLinhaProducao(double idLinha) {
    m_idLinha = idLinha;
    m_ocioso.stop();
}

// Each sign of work starts the idle time over from zero. It is ignored before gerenciarParada()
// and while the stop window is open.
void ControleParada::atividade() {
    if (m_ativo && !m_visivel)
        m_ocioso.start();
}

void ControleParada::paradaAutomatica() {
    m_ocioso.stop();
    if (m_visivel || !m_ativo)
        return;
    // The station had already been idle for the whole interval, so the stop is dated back: with 5
    // minutes, a timer firing at 10:05 gives a start of 10:00.
    m_dataInicial = agoraServidor().addMSecs(-m_ocioso.interval());
    abreParada(false);
    // Needed when no stop was opened, for example without an active order: mostra() did not run
    // then, and the single-shot timer would not fire again.
    m_ocioso.start();
}

// The operator's own stop starts now, not an interval ago, and a missing order is reported, which
// the automatic stop leaves silent.
void ControleParada::ativaParadaProducao() {
    if (!m_ativo || m_visivel)
        return;
    m_dataInicial = agoraServidor();
    abreParada(true);
}

// A stop is open while DATA_HORA_FINAL is NULL. Should the terminal have several, the oldest is
// taken. The LEFT JOIN keeps a stop whose line cannot be found.
Registro ControleParada::paradaAberta() const {
    const db::ResultSet r = m_conn.execute(
        QStringLiteral("SELECT C.ID_CONTROLE_PARADA_PRODUCAO AS ID, C.ID_LINHA_PRODUCAO, C.ID_TABELA_PCP, "
                       "C.DATA_HORA_INICIO, C.OPERADOR, C.ESTACAO_TRABALHO, L.DESCRICAO AS DESCRICAO_LINHA, "
                       "(SELECT MAX(B.NOME_ALIAS) FROM QELTA_PCP.PARAMETRO_BALANCA B "
                       "  WHERE B.ESTACAO = C.ESTACAO_TRABALHO AND B.CODIGO_EMPRESA = L.CODIGO_EMPRESA) AS NOME_ALIAS "
                       "FROM QELTA_PCP.CONTROLE_PARADA_PRODUCAO C "
                       "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = C.ID_LINHA_PRODUCAO "
                       "WHERE C.ESTACAO_TRABALHO = :estacao AND C.DATA_HORA_FINAL IS NULL "
                       "ORDER BY C.ID_CONTROLE_PARADA_PRODUCAO"),
        {{QStringLiteral("estacao"), m_terminal}});
    return r.rows.isEmpty() ? Registro() : Registro(r, 0);
}

// Opens a stop from m_dataInicial on this terminal's active order of the line: the newest
// production date among its boxes of orders still open, of the current order when there is one,
// otherwise of today's production.
bool ControleParada::abreParada(bool comMensagens) {
    QString filtro;
    db::Params p{{QStringLiteral("estacao"), m_terminal}, {QStringLiteral("linha"), m_idLinha}};
    // Each branch adds its own parameters together with the text that names them.
    if (m_idTabela > 0) {
        filtro = QStringLiteral("AND E.ID_TABELA_PCP = :ordem ");
        p.add(QStringLiteral("ordem"), m_idTabela);
    } else {
        const QString horaInicio =
            m_conn
                .execute(QStringLiteral("SELECT P.HORA_INICIO_DIA FROM QELTA_PCP.PARAMETROS P "
                                        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.CODIGO_EMPRESA = P.CODIGO_EMPRESA "
                                        "WHERE L.ID_LINHA_PRODUCAO = :linha"),
                         {{QStringLiteral("linha"), m_idLinha}})
                .scalar()
                .toString();
        const QDate dia = db::diaProducao(agoraServidor(), horaInicio);
        // The upper bound excludes the next day, so a production date that carries a time of day
        // still matches.
        filtro = QStringLiteral("AND E.DATA_PRODUCAO >= :dia AND E.DATA_PRODUCAO < :amanha ");
        p.add(QStringLiteral("dia"), db::naive(dia));
        p.add(QStringLiteral("amanha"), db::naive(dia.addDays(1)));
    }
    const db::ResultSet ativa = m_conn.execute(
        QStringLiteral("SELECT E.ID_TABELA_PCP FROM QELTA_PCP.LOTE_ENTRADA E "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = E.ID_TABELA_PCP "
                       "WHERE E.NOME_TERMINAL = :estacao AND E.ID_LINHA_PRODUCAO = :linha "
                       "AND T.DATA_ENCERRAMENTO IS NULL ") +
            filtro + QStringLiteral("ORDER BY E.DATA_PRODUCAO DESC, E.ID_LOTE_ENTRADA DESC LIMIT 1"),
        p);
    if (ativa.rows.isEmpty()) {
        if (comMensagens)
            m_ouvinte.avisoParada(u8("ATENÇÃO! Não existe Ordem de Produção Ativa."));
        return false;
    }
    try {
        db::Transaction t(m_conn);
        const QVariant id = m_conn
                                .execute(m_conn.dialect().nextValueSql(),
                                         {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_CONTROLE_PARADA_PRODUCAO")}})
                                .scalar();
        // ESTACAO_PARADA_ABERTA carries the terminal only while the stop is open; fechaJanela()
        // sets it to NULL.
        m_conn.execute(
            QStringLiteral("INSERT INTO QELTA_PCP.CONTROLE_PARADA_PRODUCAO (ID_CONTROLE_PARADA_PRODUCAO, "
                           "ID_LINHA_PRODUCAO, ID_TABELA_PCP, ESTACAO_TRABALHO, DATA_HORA_INICIO, OPERADOR, "
                           "ORIGEM_PARADA, ESTACAO_PARADA_ABERTA) VALUES (:id, :linha, :ordem, :estacao, :inicio, "
                           ":op, :origem, :estacao)"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("linha"), m_idLinha},
             {QStringLiteral("ordem"), ativa.scalar()},
             {QStringLiteral("estacao"), m_terminal},
             {QStringLiteral("inicio"), m_dataInicial},
             {QStringLiteral("op"), m_usuario},
             {QStringLiteral("origem"), static_cast<int>(m_programa)}});
        t.commit();
    } catch (const db::DbError& e) {
        // Another process of this station opened its stop first: that one is the station's.
        if (!chaveDuplicada(e)) {
            m_ouvinte.avisoParada(u8("Erro na inserção da Parada!"));
            return false;
        }
    }
    // The row is read back because, after a duplicate key, the open stop is the other process's.
    // Its start replaces the one computed here, so segundosParado() counts from the recorded time.
    m_parada = paradaAberta();
    if (m_parada.vazio())
        return false;
    m_dataInicial = m_parada.valor(QStringLiteral("DATA_HORA_INICIO")).toDateTime();
    mostra();
    return true;
}

// The listener's mostraParada() has to return only when the window is done: the visible flag is
// cleared and the timer restarted right after it.
void ControleParada::mostra() {
    m_categoria = m_motivo = 0;
    m_visivel = true;
    m_ocioso.stop();
    m_ouvinte.mostraParada();
    m_visivel = false;
    if (m_ativo)
        m_ocioso.start();
}

QVector<Registro> ControleParada::categorias() const {
    return registros(m_conn.execute(QStringLiteral(
        "SELECT ID_CATEGORIA_PARADA, DESCRICAO FROM QELTA_PCP.CATEGORIA_PARADA ORDER BY DESCRICAO")));
}

QVector<Registro> ControleParada::motivos(double idCategoria) const {
    return registros(m_conn.execute(
        QStringLiteral("SELECT ID_CATEGORIA_PARADA_MOTIVO, DESCRICAO FROM QELTA_PCP.CATEGORIA_PARADA_MOTIVO "
                       "WHERE ID_CATEGORIA_PARADA = :cat ORDER BY DESCRICAO"),
        {{QStringLiteral("cat"), idCategoria}}));
}

void ControleParada::escolheCategoria(double idCategoria) {
    if (idCategoria != m_categoria)
        m_motivo = 0; // the reasons shown are another category's
    m_categoria = idCategoria;
}

void ControleParada::escolheMotivo(double idMotivo) { m_motivo = idMotivo; }

// Asks the server for the time on every call. A start later than the server's time gives 0, not a
// negative count.
qint64 ControleParada::segundosParado() const {
    if (!m_dataInicial.isValid())
        return 0;
    return std::max<qint64>(0, m_dataInicial.secsTo(agoraServidor()));
}

// True lets the window close; false comes only when the category or the reason is missing. If the
// write fails, the operator is told and the window still closes, while the row stays open for
// paradaAberta() to find at the next start.
bool ControleParada::fechaJanela() {
    if (m_categoria <= 0 || m_motivo <= 0) {
        m_ouvinte.avisoParada(u8("ATENÇÃO! É obrigatório informar o motivo da parada!"));
        return false;
    }
    try {
        db::Transaction t(m_conn);
        m_conn.execute(
            QStringLiteral("UPDATE QELTA_PCP.CONTROLE_PARADA_PRODUCAO SET OPERADOR = :op, "
                           "DATA_HORA_FINAL = qelta_sysdate(), ID_CATEGORIA_PARADA_MOTIVO = :motivo, "
                           "ESTACAO_PARADA_ABERTA = NULL WHERE ID_CONTROLE_PARADA_PRODUCAO = :id"),
            {{QStringLiteral("op"), m_parada.valor(QStringLiteral("OPERADOR"))},
             {QStringLiteral("motivo"), m_motivo},
             {QStringLiteral("id"), m_parada.valor(QStringLiteral("ID"))}});
        t.commit();
    } catch (const db::DbError&) {
        m_ouvinte.avisoParada(u8("Erro ao gravar o motivo da parada!"));
    }
    m_visivel = false;
    m_parada = Registro();
    return true;
}

} // namespace qelta::station
