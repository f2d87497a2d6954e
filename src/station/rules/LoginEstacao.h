#pragma once

#include "platform/db/Connection.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "station/rules/EstacaoDados.h"

#include <memory>

namespace qelta::station {

// The station login without its widgets: the lines and process steps offered to the user, the
// current line (which the station screen also reads and moves), the printer port, the password
// check through a private session and the refusals of OK. The login screen shows it; tests
// drive it directly.
class LoginEstacao {
public:
    // `usuario`: the database user of the session; `terminal`: this computer's terminal name.
    LoginEstacao(db::Connection& c, QString usuario, QString terminal);
    ~LoginEstacao();

    // Showing the login: rights, lines, steps, the preselected line, printer port, scale file.
    void mostra();

    const QVector<Registro>& linhas() const { return m_linhas; }
    int linhaAtual() const { return m_linhaAtual; }
    const Registro& linha() const; // empty when no line is listed
    // Moves the current line (from the login or the station screen) and refreshes its steps.
    void selecionaLinha(int indice);
    const QVector<Registro>& processos() const { return m_processos; }
    int processoAtual() const { return m_processoAtual; }
    void selecionaProcesso(int indice);
    const Registro& processo() const; // empty without steps
    bool possuiEtapas() const { return linha().flag(QStringLiteral("POSSUI_ETAPAS_PRODUCAO")); }

    // The printer ports offered and the one shown first.
    static QStringList portasImpressora();
    QString portaImpressora;

    // What OK ended in. Every refusal but the password leaves the login open.
    enum class Resultado { Ok, SenhaIncorreta, SemLinha, SemOrdemAtiva, SemLocalProducao };
    Resultado ok(const QString& senha);
    // The message of the last refusal, as the station shows it.
    QString mensagem;
    // Cancel: the private session is closed.
    void cancela();

    db::Connection& conexao() { return m_conn; }
    const QString& usuario() const { return m_usuario; }
    const QString& terminal() const { return m_terminal; }

    // State the station screen reads.
    QString v_origem;
    bool UsandoLocalProducao = false;
    double ID_Local_Producao = -1;
    bool conectou = false;
    QString current_user;
    QVariant codigo_user;
    QString arquivo_balanca;
    scales::TParametrizacaoPeriferico parametroPeriferico;
    Registro direitosEstorno;
    Registro funcionario;

private:
    void atualizaProcessos();
    void leLocalProducao();

    db::Connection& m_conn;
    QString m_usuario;
    QString m_terminal;
    QVector<Registro> m_linhas;
    int m_linhaAtual = -1;
    QVector<Registro> m_processos;
    int m_processoAtual = -1;
    std::unique_ptr<db::Connection> m_sessaoPrivada;
};

} // namespace qelta::station
