/*
 * Sends JSON documents to the HTTP APIs registered in the database and keeps a log of the
 * exchanges. RequestJson finds the address and credentials, envia makes the call while a local
 * event loop waits, and GravaLogIntegracao turns the status into a row for gravaLog. Rows are
 * normally written on a second session, apart from the caller's transaction. On SQLite, while that
 * transaction is open, they wait in a process-wide list until gravaLogsAdiados is called after it
 * ends. Delivery failures are thrown as FalhaIntegracao, whereas an HTTP status of 400 or above is
 * returned with its answer.
 */
#include "integration/Conexao.h"

#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/settings/Settings.h"

#include <QEventLoop>
#include <QMutex>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

namespace qelta::integration {

namespace {

// A missing, non-numeric, zero or negative setting gives the default. Trailing text counts as
// non-numeric, so "30 s" is refused while " 30 " is read as 30.
int inteiroPositivo(const QString& chave, int padrao) {
    bool ok = false;
    const int s = settings::value(chave).trimmed().toInt(&ok);
    return ok && s > 0 ? s : padrao;
}

// What happened on the wire.
struct Troca {
    // Left empty when the answer went over the size limit; a cut answer is not handed on.
    QByteArray resposta;
    int statusHttp = 0; // 0 when the server gave no HTTP answer
    QString falha;      // empty when an answer arrived
    QString redirecionamento; // where a 3xx answer points
};

// The address for messages: never the user and password a URL may carry.
QString semCredenciais(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Makes an asynchronous Qt request look synchronous. One timer serves two phases, first connecting
// and sending, then waiting for the whole answer. The local loop also delivers user and timer
// events, so other code of the application can run before this returns. Problems come back in
// falha rather than as exceptions.
Troca envia(QNetworkAccessManager& rede, const ConfiguracaoHttp& http, const QUrl& url,
            const QByteArray& metodo, const QByteArray& corpo, const QString& usuario, const QString& senha) {
    QNetworkRequest pedido(url);
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    pedido.setRawHeader("Content-Encoding", "UTF-8");
    pedido.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    pedido.setHeader(QNetworkRequest::UserAgentHeader,
                     QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // Basic authentication with the first request.
    pedido.setRawHeader("Authorization", "Basic " + (usuario + QLatin1Char(':') + senha).toUtf8().toBase64());
    pedido.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is answered to us, never followed: following it would send the credentials to
    // another address and turn the POST into a GET without the document.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // Starting from the default configuration keeps the system's certificate authorities;
        // those of the installation are added to them, not put in their place.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // A certificate that fails verification ends the request without an HTTP status, so it is
        // reported below as a communication error.
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!http.certificadosCa.isEmpty())
            tls.addCaCertificates(QSslCertificate::fromPath(http.certificadosCa));
        pedido.setSslConfiguration(tls);
    }
    // sendCustomRequest lets POST, PUT and DELETE share one path and, unlike deleteResource,
    // allows DELETE to carry a document.
    QNetworkReply* resposta = rede.sendCustomRequest(pedido, metodo, corpo);
    QEventLoop espera;
    QTimer relogio;
    relogio.setSingleShot(true);
    QString esgotado;
    const QString endereco = semCredenciais(url);
    // The event loop is the context object of these connections, so they end with it and the
    // lambdas cannot run after the locals they capture by reference are gone.
    QObject::connect(&relogio, &QTimer::timeout, &espera, [&] { resposta->abort(); });
    // The text for the phase in progress, ready before the timer can fire; requestSent replaces it
    // when the second phase begins.
    esgotado = QStringLiteral("Tempo esgotado ao conectar em %1 (%2 s)")
                   .arg(endereco)
                   .arg(http.tempoConexaoMs / 1000.0);
    QObject::connect(resposta, &QNetworkReply::requestSent, &espera, [&] {
        esgotado = QStringLiteral("O servidor %1 não respondeu em %2 s")
                       .arg(endereco)
                       .arg(http.tempoRespostaMs / 1000.0);
        // Restarts the running timer, so the server gets its full time counted from the sending.
        // Arriving data does not extend it: with 30 s the complete body must be in within 30 s.
        relogio.start(http.tempoRespostaMs);
    });
    // The answer is kept as it arrives, never beyond the limit.
    QByteArray recebido;
    bool excedeu = false;
    const auto le = [&] {
        // An aborted reply is closed and must not be read; this also covers the last call after
        // the loop.
        if (excedeu || !resposta->isOpen())
            return;
        // A missing Content-Length reads as 0, and then only the bytes that really arrive are held
        // against the limit.
        const qint64 declarado = resposta->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declarado > http.limiteResposta ||
            recebido.size() + resposta->bytesAvailable() > http.limiteResposta) {
            // Set before abort(), which may emit signals at once, so that a nested call of le
            // returns immediately.
            excedeu = true;
            resposta->abort();
            return;
        }
        recebido += resposta->readAll();
    };
    QObject::connect(resposta, &QNetworkReply::metaDataChanged, &espera, le);
    QObject::connect(resposta, &QNetworkReply::readyRead, &espera, le);
    QObject::connect(resposta, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    relogio.start(http.tempoConexaoMs);
    // If the reply has already ended, finished will not come again and the loop would have nothing
    // to end it.
    if (!resposta->isFinished())
        espera.exec();
    // Collects what arrived after the last readyRead.
    le();
    Troca t;
    // A single-shot timer that has fired is no longer active, which together with the cancelled
    // error marks a timeout. This has to be computed before stop(), which makes the timer inactive
    // too.
    const bool expirou =
        !excedeu && !relogio.isActive() && resposta->error() == QNetworkReply::OperationCanceledError;
    relogio.stop();
    t.statusHttp = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    t.resposta = excedeu ? QByteArray() : recebido;
    // Location may be relative: "/v2/itens" becomes a full address on the server that was asked.
    t.redirecionamento = semCredenciais(
        url.resolved(resposta->header(QNetworkRequest::LocationHeader).toUrl()));
    // Resolving a missing header yields the request's own address, which would read as a redirect
    // to itself, so the field is cleared.
    if (resposta->header(QNetworkRequest::LocationHeader).isNull())
        t.redirecionamento.clear();
    // The limit and the timeout outrank a status that may have arrived with the headers. It is
    // reset to 0 so that a 200 with an incomplete body is not taken for success.
    if (excedeu) {
        t.falha = QStringLiteral("A resposta de %1 excede o limite de %2 bytes").arg(endereco).arg(http.limiteResposta);
        t.statusHttp = 0;
    } else if (expirou) {
        t.falha = esgotado;
        t.statusHttp = 0;
    } else if (t.statusHttp == 0 && resposta->error() != QNetworkReply::NoError) {
        // Qt also reports an error for answers such as 404, but those have an HTTP status and do
        // not get here. RequestJson recognises a refused connection by the digits 10061 starting
        // at position 15 of this message, so the wording before them must keep its length.
        if (resposta->error() == QNetworkReply::ConnectionRefusedError)
            // The socket error number the console's log knows a server that is down by.
            t.falha = QStringLiteral("Socket Error # 10061 Conexão recusada por %1").arg(endereco);
        else
            t.falha = QStringLiteral("Erro ao comunicar com %1: %2").arg(endereco, resposta->errorString());
    }
    resposta->deleteLater();
    return t;
}

// Holds its own copies of the texts, because a record may wait in the deferred list after the call
// that made it has returned.
struct RegistroLog {
    QString nomeApi, servico, identificador, chave, situacao, envio, resposta, mensagem, mensagemRecurso;
    // 1 marks an exchange still pending, 0 one that is settled.
    int resolver = 1;
    // The time of the exchange, which for a deferred row is earlier than the time of writing.
    QDateTime quando;
};

QMutex& adiadosMutex() {
    static QMutex m;
    return m;
}
// Shared by the whole process; hold adiadosMutex() for every access.
QVector<RegistroLog>& adiados() {
    static QVector<RegistroLog> rows;
    return rows;
}

// Writes one log row on the session given, committing it; resolves the earlier pending rows of
// the same identifier and key. A log that cannot be written is reported and never changes what
// the exchange was.
void gravaLog(db::Connection& s, const RegistroLog& r) {
    try {
        // API and service match by partial text in any case, so several resources may qualify. One
        // whose procedure equals the service exactly comes first, then the lowest id.
        const db::ResultSet recurso =
            s.execute(QStringLiteral(
                          "SELECT R.ID_INTEGRACAO_RECURSO FROM QELTA_MAT.INTEGRACAO_RECURSO R "
                          "JOIN QELTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API "
                          "WHERE UPPER(A.NOME) LIKE '%' || UPPER(:api) || '%' "
                          "AND UPPER(R.STORED_PROCEDURE) LIKE '%' || UPPER(:servico) || '%' "
                          "ORDER BY CASE WHEN UPPER(R.STORED_PROCEDURE) = UPPER(:servico) THEN 0 ELSE 1 END, "
                          "R.ID_INTEGRACAO_RECURSO"),
                      {{QStringLiteral("api"), r.nomeApi}, {QStringLiteral("servico"), r.servico}});
        // The log row needs a resource to belong to; without a match nothing is written.
        if (recurso.empty())
            return;
        const QVariant idRecurso = recurso.rows.first().first();
        db::Transaction tx(s);
        // The id is drawn before the insert because the older rows updated next must name the row
        // that settles them.
        const QVariant id =
            s.execute(s.dialect().nextValueSql(),
                      {{QStringLiteral("SEQ"), QStringLiteral("QELTA_MAT.SQ_INTEGRACAO_LOG")}})
                .scalar();
        // Older pending rows are settled whatever the outcome of the new one, which carries the
        // pending mark on if it failed too. With row 7 pending and a new row 9, row 7 gets
        // ID_RESOLVE_INTEGRACAO = 9 and RESOLVE_INTEGRACAO = 0.
        const int resolvidas =
            s.execute(
                 QStringLiteral("UPDATE QELTA_MAT.INTEGRACAO_LOG SET ID_RESOLVE_INTEGRACAO = :novo, "
                                "RESOLVE_INTEGRACAO = 0 WHERE ID_INTEGRACAO_RECURSO = :recurso "
                                "AND ID_INTEGRACAO_LOG < :novo AND IDENTIFICADOR = :ident AND CHAVE = :chave "
                                "AND RESOLVE_INTEGRACAO = 1"),
                 {{QStringLiteral("novo"), id},
                  {QStringLiteral("recurso"), idRecurso},
                  {QStringLiteral("ident"), r.identificador},
                  {QStringLiteral("chave"), r.chave}})
                .rowsAffected;
        const QDateTime agora = r.quando;
        // The document and the answer are stored in full, while the message is cut to 4000
        // characters.
        s.execute(QStringLiteral(
                      "INSERT INTO QELTA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, "
                      "TIMESTAMP_LOG, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, "
                      "MENSAGEM_RETORNO, RESOLVE_INTEGRACAO) VALUES (:id, :recurso, :agora, :ident, :chave, "
                      ":situacao, :envio, :resposta, :mensagem, :resolver)"),
                  {{QStringLiteral("id"), id},
                   {QStringLiteral("recurso"), idRecurso},
                   {QStringLiteral("agora"), db::naive(agora)},
                   {QStringLiteral("ident"), r.identificador},
                   {QStringLiteral("chave"), r.chave},
                   {QStringLiteral("situacao"), r.situacao},
                   {QStringLiteral("envio"), r.envio},
                   {QStringLiteral("resposta"), r.resposta},
                   {QStringLiteral("mensagem"), r.mensagem.left(4000)},
                   {QStringLiteral("resolver"), r.resolver}});
        // The resource's pointer and last message change only when this exchange settled no older
        // row.
        if (resolvidas == 0)
            s.execute(QStringLiteral("UPDATE QELTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = :agora, "
                                     "ULTIMA_MENSAGEM = :mensagem WHERE ID_INTEGRACAO_RECURSO = :recurso"),
                      {{QStringLiteral("agora"), agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))},
                       {QStringLiteral("mensagem"), r.mensagemRecurso},
                       {QStringLiteral("recurso"), idRecurso}});
        // Settled rows, new row and resource become permanent together.
        tx.commit();
    } catch (const db::DbError& e) {
        qWarning().noquote() << "Log de integração não gravado:" << e.serverMessage();
    } catch (const db::UserError& e) {
        qWarning().noquote() << "Log de integração não gravado:" << e.message();
    }
}

} // namespace

// Settings are in seconds and kilobytes, the fields in milliseconds and bytes: the defaults give
// 10000 ms, 30000 ms and 4096 * 1024 = 4194304 bytes.
ConfiguracaoHttp ConfiguracaoHttp::daInstalacao() {
    ConfiguracaoHttp c;
    c.tempoConexaoMs = inteiroPositivo(QStringLiteral("integracao/tempo_conexao"), 10) * 1000;
    c.tempoRespostaMs = inteiroPositivo(QStringLiteral("integracao/tempo_resposta"), 30) * 1000;
    // Widened to qint64 before multiplying, since the byte count can exceed an int even when the
    // kilobytes fit.
    c.limiteResposta = qint64(inteiroPositivo(QStringLiteral("integracao/limite_resposta_kb"), 4096)) * 1024;
    // Empty means that no extra certificates are added.
    c.certificadosCa = settings::value(QStringLiteral("integracao/certificados_ca")).trimmed();
    return c;
}

QByteArray RetornaJsonErro(const QString& mensagem) {
    // The members in the console's order; the text escaped as JSON.
    const QByteArray texto = QJsonDocument(QJsonArray{mensagem}).toJson(QJsonDocument::Compact);
    // Joined by hand because QJsonObject would sort the members by name. The errorCode is 404
    // whatever the real cause was.
    return QByteArrayLiteral("{\"errorCode\":\"404\",\"status\":\"Erro\",\"message\":") +
           texto.mid(1, texto.size() - 2) + '}';
}

// Upper case letters only; anything other than D and I, U included, counts as an update.
QString RetornaOperacao(QChar operacao) {
    if (operacao == QLatin1Char('D'))
        return QStringLiteral("delete");
    if (operacao == QLatin1Char('I'))
        return QStringLiteral("insert");
    return QStringLiteral("update");
}

// The shared connection is kept by reference and must outlive this object. RequestJson reads and
// logs through the second session, so its commits do not touch the caller's transaction.
TConexao::TConexao(db::Connection& compartilhada, ConfiguracaoHttp http)
    // The integration session works for the shared session's company.
    : m_compartilhada(compartilhada), m_sessao(server::sessaoParalela(compartilhada)), m_http(std::move(http)) {}

TConexao::~TConexao() = default;

// The resource name must be equal apart from case, while the API name need only contain the text
// given. An API whose URL is null does not count.
bool TConexao::RecursoHabilitado(const QString& nomeApi, const QString& nomeRecurso) {
    return m_compartilhada
               .execute(QStringLiteral(
                            "SELECT COUNT(*) FROM QELTA_MAT.INTEGRACAO_RECURSO R "
                            "JOIN QELTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API "
                            "WHERE UPPER(R.NOME_RECURSO) = UPPER(:recurso) "
                            "AND UPPER(A.NOME) LIKE '%' || UPPER(:api) || '%' AND A.URL IS NOT NULL"),
                        {{QStringLiteral("api"), nomeApi}, {QStringLiteral("recurso"), nomeRecurso}})
               .scalar()
               .toInt() > 0;
}

QString TConexao::RetornaNomeServico(const QString& nomeApi, const QString& nomeRecurso) {
    const db::ResultSet rs = m_compartilhada.execute(
        QStringLiteral(
            "SELECT R.STORED_PROCEDURE FROM QELTA_MAT.INTEGRACAO_RECURSO R "
            "JOIN QELTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API "
            "WHERE UPPER(R.NOME_RECURSO) = UPPER(:recurso) AND UPPER(A.NOME) LIKE '%' || UPPER(:api) || '%' "
            "ORDER BY R.ID_INTEGRACAO_RECURSO"),
        {{QStringLiteral("api"), nomeApi}, {QStringLiteral("recurso"), nomeRecurso}});
    // Falls back to the resource's own name when nothing is registered, so the caller has a
    // service name to use.
    return rs.empty() ? nomeRecurso : rs.rows.first().first().toString();
}

// With jsonRetorno "N" an accepted exchange gives "OK", or the raw answer if it has no top-level
// status; with other values the answer itself is returned. For an answer of 400 or above the text
// comes back without an exception, so callers must check statusCode. A missing URL or an unknown
// operation returns early, with nothing sent or logged and statusCode unchanged.
QString TConexao::RequestJson(const QString& nomeApi, QChar operacao, const QString& jsonRetorno,
                              QChar metodoLog, int& statusCode, const QByteArray& json, const QString& chave,
                              const QString& servico) {
    const QString envio = QString::fromUtf8(json);
    const db::ResultSet api = m_sessao->execute(
        QStringLiteral(
            "SELECT URL, USUARIO, SENHA FROM QELTA_MAT.INTEGRACAO_API WHERE UPPER(NOME) = UPPER(:nome) "
            "ORDER BY ID_INTEGRACAO_API"),
        {{QStringLiteral("nome"), nomeApi}});
    QString url = api.empty() ? QString() : api.value(0, QStringLiteral("URL")).toString().trimmed();
    // The service is joined with one slash below, so "api//" and "api" both lead to "api/ITEM".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (url.isEmpty())
        return QString::fromUtf8(RetornaJsonErro(QStringLiteral("URL API não informado.")));
    const QString usuario = api.value(0, QStringLiteral("USUARIO")).toString().trimmed();
    const QString senha = api.value(0, QStringLiteral("SENHA")).toString().trimmed();

    QByteArray metodo;
    // operacao chooses the HTTP method; the action named in the log comes from metodoLog, which
    // the caller passes separately.
    switch (operacao.unicode()) {
    case 'I':
        metodo = "POST";
        break;
    case 'U':
        metodo = "PUT";
        break;
    case 'D':
        metodo = "DELETE";
        break;
    default:
        return QString(); // nothing to send
    }

    // One manager per call, so no cookies or open connections pass from one request to the next.
    QNetworkAccessManager rede;
    const QUrl endereco(url + QLatin1Char('/') + servico);
    const Troca t = envia(rede, m_http, endereco, metodo, json, usuario, senha);

    // A failure: the exchange is logged, then passed on with its message.
    const auto falha = [&](const QString& mensagem, const QString& respostaGuardada) {
        // A null respostaGuardada means there is no answer to keep, and an error document is built
        // from the message. Otherwise the server's text is stored, with the message beside it.
        const QString resultado =
            respostaGuardada.isNull() ? QString::fromUtf8(RetornaJsonErro(mensagem)) : respostaGuardada;
        // "Socket Error # " is 15 characters long, so the code starts at position 15. Other
        // failures, timeouts included, are logged as 404.
        const int status = mensagem.trimmed().mid(15, 5) == QLatin1String("10061") ? 10061 : 404;
        // A real HTTP status is kept for the caller: a malformed answer sent with 200 leaves
        // statusCode at 200 while the log row says 404.
        if (statusCode == 0)
            statusCode = status;
        GravaLogIntegracao(servico, metodoLog, respostaGuardada.isNull() ? QString() : mensagem, nomeApi, {},
                           resultado, envio, chave, status);
        // The lambda never returns normally, so the code after each call of it can rely on the
        // condition having held.
        throw FalhaIntegracao(mensagem);
    };

    statusCode = t.statusHttp;
    if (!t.falha.isEmpty())
        falha(t.falha, QString());
    if (t.statusHttp >= 300 && t.statusHttp < 400) {
        // Not delivered: the server sent us elsewhere. Logged with its status.
        const QString mensagem = QStringLiteral("O servidor %1 redirecionou o pedido (HTTP %2) para %3; o documento "
                                                "não foi entregue")
                                     .arg(semCredenciais(endereco))
                                     .arg(t.statusHttp)
                                     .arg(t.redirecionamento.isEmpty() ? QStringLiteral("outro endereço")
                                                                       : t.redirecionamento);
        GravaLogIntegracao(servico, metodoLog, mensagem, nomeApi, {},
                           QString::fromUtf8(RetornaJsonErro(mensagem)), envio, chave, t.statusHttp);
        throw FalhaIntegracao(mensagem);
    }
    if (t.statusHttp >= 400) {
        // The server refused the request: its answer is the result, logged with its status.
        const QString resultado =
            t.statusHttp == 403 && t.resposta.trimmed().isEmpty()
                ? QString::fromUtf8(RetornaJsonErro(QStringLiteral("403 : Permissão negada")))
                : QString::fromUtf8(t.resposta);
        // A 403 with a blank body got a text of its own above, so that neither the log nor the
        // caller receives an empty result.
        GravaLogIntegracao(servico, metodoLog, {}, nomeApi, {}, resultado, envio, chave, t.statusHttp);
        return resultado;
    }
    QString resposta = QString::fromUtf8(t.resposta);
    // Some servers name the member in Portuguese; the first occurrence is renamed, since the
    // checks below look for "message". The 10 replaced characters are the 8 letters and both
    // quotes.
    const int mensagem = int(resposta.indexOf(QLatin1String("\"mensagem\"")));
    if (mensagem >= 0)
        resposta.replace(mensagem, 10, QStringLiteral("\"message\""));
    // A plain text search, so the words may also sit in nested objects or in values; the real
    // structure is examined only after parsing.
    if (!resposta.contains(QLatin1String("status")) || !resposta.contains(QLatin1String("message")))
        falha(QStringLiteral(
                  "Atenção Json fora do padrão esperado pelo Ondaveri ERP! Campos esperados: status e "
                  "message, por favor verifique!"),
              resposta);
    // Logged by HTTP status before the content is judged. If the status member then turns out not
    // to be OK, falha adds a second row with 404.
    GravaLogIntegracao(servico, metodoLog, {}, nomeApi, {}, resposta, envio, chave, t.statusHttp);
    if (jsonRetorno != QLatin1String("N"))
        return resposta;
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(resposta.toUtf8(), &erro);
    if (!doc.isObject())
        falha(QStringLiteral("Resposta do servidor não é um objeto JSON válido: %1").arg(erro.errorString()),
              resposta);
    const QJsonObject o = doc.object();
    // The word was found only deeper in the document, so there is no verdict to read and the
    // answer is passed on as it is.
    if (!o.contains(QLatin1String("status")))
        return resposta;
    // Converted through QVariant so that a number or boolean also becomes text. The comparison is
    // case sensitive, and the server's message becomes the text of the exception.
    if (o.value(QLatin1String("status")).toVariant().toString() != QLatin1String("OK"))
        falha(o.value(QLatin1String("message")).toVariant().toString(), resposta);
    return QStringLiteral("OK");
}

// Only a status from 200 to 299 counts as settled; the other ranges differ in the wording stored
// but all leave the row pending.
void TConexao::GravaLogIntegracao(const QString& servico, QChar metodo, const QString& mensagemExtra,
                                  const QString& nomeApi, const QString& identificador,
                                  const QString& resposta, const QString& envio, const QString& chave,
                                  int statusCode) {
    QString acao;
    switch (metodo.unicode()) {
    case 'I':
        acao = QStringLiteral("INCLUSÃO");
        break;
    case 'U':
        acao = QStringLiteral("ALTERAÇÃO");
        break;
    case 'G':
        acao = QStringLiteral("CONSULTA");
        break;
    case 'D':
        acao = QStringLiteral("EXCLUSÃO");
        break;
    default:
        acao = QStringLiteral("PATCH");
    }
    // The action is part of the identifier by which gravaLog finds older rows, so a later
    // ALTERAÇÃO does not settle a pending INCLUSÃO of the same key.
    const QString ident = identificador.isEmpty() ? acao : identificador + QLatin1Char(' ') + acao;
    QString situacao, mensagemRecurso;
    int resolver = 1;
    if (statusCode >= 200 && statusCode <= 299) {
        situacao = QStringLiteral("Integração Concluida");
        mensagemRecurso = QStringLiteral("Integração OK");
        resolver = 0;
    } else if (statusCode >= 300 && statusCode <= 414) {
        situacao = QStringLiteral("Integração Pendente (Cliente)");
        mensagemRecurso = QStringLiteral("Integração com pendências");
    } else if (statusCode >= 500 && statusCode <= 511) {
        situacao = QStringLiteral("Integração Pendente (Servidor)");
        mensagemRecurso = QStringLiteral("Integração com pendências");
    } else if (statusCode == 10061) {
        situacao = QStringLiteral("Conexão Recusada (Servidor não está online)");
        mensagemRecurso = QStringLiteral("Não Houve Integração");
    } else {
        // Catches what the ranges leave out, such as 422 or 0.
        situacao = QStringLiteral("ERRO DESCONHECIDO");
        mensagemRecurso = QStringLiteral("Integração com pendências");
    }
    RegistroLog r;
    r.nomeApi = nomeApi;
    r.servico = servico;
    r.identificador = ident;
    r.chave = chave;
    r.situacao = situacao;
    r.envio = envio;
    r.resposta = resposta;
    // A message of the caller's own takes precedence; without one the answer itself fills the
    // message column.
    r.mensagem = mensagemExtra.isEmpty() ? resposta : mensagemExtra;
    r.mensagemRecurso = mensagemRecurso;
    r.resolver = resolver;
    r.quando = QDateTime::currentDateTime();
    // The embedded plant has one writer at a time: while the caller's transaction holds it, the
    // row waits until that transaction ends (gravaLogsAdiados).
    if (m_compartilhada.backend() == db::Backend::Sqlite && m_compartilhada.inTransaction()) {
        // The list may be reached from several threads, so the lock is held while appending.
        QMutexLocker trava(&adiadosMutex());
        adiados().append(r);
        return;
    }
    // Written and committed at once on the second session, so the row remains even if the caller
    // later rolls back.
    gravaLog(*m_sessao, r);
}

// To be called once the transaction has ended, with the connection that will write the rows. The
// list is common to the process, so rows left by other connections are written here too.
void gravaLogsAdiados(db::Connection& c) {
    QVector<RegistroLog> rows;
    {
        QMutexLocker trava(&adiadosMutex());
        // Swapping empties the list under the lock and leaves the slow database work outside it;
        // rows added meanwhile wait for the next call.
        rows.swap(adiados());
    }
    // The order of arrival is kept, so a later exchange settles an earlier pending one. Since
    // gravaLog reports database errors instead of throwing them, one failed row does not hold back
    // the rest.
    for (const RegistroLog& r : rows)
        gravaLog(c, r);
}

} // namespace qelta::integration
