#pragma once

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

// The connection to an API of the ERP's integration console: whether a resource is configured,
// the service path of a resource, sending a JSON document with basic authentication, reading
// the answer and writing the integration log. No widgets.
namespace qelta::integration {

// A failed exchange: the text the caller shows ("Erro ao comunicar com o WebHooks …").
class FalhaIntegracao : public std::runtime_error {
public:
    explicit FalhaIntegracao(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString& mensagem() const { return m_mensagem; }

private:
    QString m_mensagem;
};

// Time-outs and trust of the HTTP client, from the installation settings
// "integracao/tempo_conexao" and "integracao/tempo_resposta" (seconds, 10 and 30 by default)
// and "integracao/certificados_ca" (a PEM file of extra trusted authorities, for a plant whose
// integration server has a certificate of its own authority), and "integracao/limite_resposta_kb"
// (4096 by default).
// Answers are read up to `limiteResposta` bytes; a longer one is a failure.
struct ConfiguracaoHttp {
    int tempoConexaoMs = 10000;
    int tempoRespostaMs = 30000;
    qint64 limiteResposta = 4 * 1024 * 1024;
    QString certificadosCa;
    static ConfiguracaoHttp daInstalacao();
};

// The error document: {"errorCode": "404", "status": "Erro", "message": text}.
QByteArray RetornaJsonErro(const QString& mensagem);
// "delete" for 'D', "insert" for 'I', "update" for any other letter.
QString RetornaOperacao(QChar operacao);

// Writes the log rows kept back while an embedded (SQLite) plant's transaction held the single
// writer; called when that transaction has ended, committed or undone.
void gravaLogsAdiados(db::Connection& c);

// One post: created, used for one request, freed. Lookups run on the shared session; the API
// row, the log and the documents on a second session of its own (the integration session),
// which commits every write at once, whatever the caller's transaction does.
class TConexao {
public:
    explicit TConexao(db::Connection& compartilhada,
                      ConfiguracaoHttp http = ConfiguracaoHttp::daInstalacao());
    ~TConexao();

    db::Connection& sessao() { return *m_sessao; }

    bool RecursoHabilitado(const QString& nomeApi, const QString& nomeRecurso);
    // The resource's service path; the resource name itself when it is not configured.
    QString RetornaNomeServico(const QString& nomeApi, const QString& nomeRecurso);

    // Sends the document and returns the outcome text. `operacao` chooses the method ('I' POST,
    // 'U' PUT, 'D' DELETE; any other sends nothing); `metodoLog` is the letter logged; `chave`
    // the log key. With `jsonRetorno` "N" an accepted answer gives "OK". Raises FalhaIntegracao
    // (after logging the exchange) when the answer refuses the document, is not what the
    // console expects, redirects elsewhere (never followed), is longer than the limit, or the
    // server cannot be reached in time.
    QString RequestJson(const QString& nomeApi, QChar operacao, const QString& jsonRetorno, QChar metodoLog,
                        int& statusCode, const QByteArray& json, const QString& chave,
                        const QString& servico);

    // Writes the log row of an exchange and resolves the earlier pending rows of the same key.
    void GravaLogIntegracao(const QString& servico, QChar metodo, const QString& mensagemExtra,
                            const QString& nomeApi, const QString& identificador, const QString& resposta,
                            const QString& envio, const QString& chave, int statusCode);

private:
    db::Connection& m_compartilhada;
    std::unique_ptr<db::Connection> m_sessao;
    ConfiguracaoHttp m_http;
};

} // namespace qelta::integration
