/*
 * Decides whether a user may start weighing at a terminal, and on which production line. Showing
 * the login loads the user's lines and selects the first, and each line change reloads its steps.
 * OK then checks the password by opening a second database session, stores the printer port, and
 * refuses in turn for no line, no active order or no production location. Call mostra before ok,
 * because ok works on the line, port and terminal parameters that mostra loaded. The current line
 * and step are indexes into loaded lists, with -1 meaning none.
 */
#include "station/rules/LoginEstacao.h"
#include "station/rules/ApoioEstacao.h"

#include "platform/db/Accounts.h"

namespace qelta::station {

namespace {
// One shared empty record lets linha() and processo() return a reference even when nothing is
// selected. Being static, it outlives the call.
const Registro& vazio() {
    static const Registro r;
    return r;
}
} // namespace

LoginEstacao::LoginEstacao(db::Connection& c, QString usuario, QString terminal)
    : m_conn(c), m_usuario(std::move(usuario)), m_terminal(std::move(terminal)) {}

LoginEstacao::~LoginEstacao() = default;

QStringList LoginEstacao::portasImpressora() {
    return {QStringLiteral("TSPRN"), QStringLiteral("PRN"),  QStringLiteral("LPT1"), QStringLiteral("LPT2"),
            QStringLiteral("LPT3"),  QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3")};
}

// The order matters: tiposPermitidos needs funcionario, selecionaLinha needs the list, and the
// terminal parameters need the selected line's company.
void LoginEstacao::mostra() {
    ID_Local_Producao = -1;
    funcionario = station::funcionario(m_conn, m_usuario);
    m_linhas = linhasUsuario(m_conn, m_usuario, tiposPermitidos(funcionario));
    // The first line listed is the preselected one (it belongs to the first listed company).
    m_linhaAtual = -1;
    selecionaLinha(m_linhas.isEmpty() ? -1 : 0);
    // TSPRN is the starting port and stays unless the terminal's parameters name another. A stored
    // LPT2 replaces it, while an empty stored port keeps TSPRN.
    portaImpressora = portasImpressora().first();
    const Registro& l = linha();
    if (!l.vazio()) {
        parametroPeriferico = scales::carregaParametrizacaoPeriferico(
            m_conn, l.numero(QStringLiteral("CODIGO_EMPRESA")), m_terminal);
        if (parametroPeriferico.Parametrizado || !parametroPeriferico.portaImpressora1.isEmpty())
            portaImpressora = parametroPeriferico.portaImpressora1.isEmpty()
                                  ? portaImpressora
                                  : parametroPeriferico.portaImpressora1;
    }
    // ORDER BY puts the lowest ID_CONFIG first. An empty result here keeps
    // EstacaoCore::abreMultiplasEtiquetas from restarting the scale after its dialog.
    arquivo_balanca =
        m_conn.execute(QStringLiteral("SELECT ARQUIVO_BALANCA FROM QELTA.CONFIG_QELTA ORDER BY ID_CONFIG"))
            .scalar()
            .toString();
}

// The reference points into m_linhas, so don't keep it across a call to mostra, which replaces
// that list.
const Registro& LoginEstacao::linha() const {
    return m_linhaAtual >= 0 && m_linhaAtual < m_linhas.size() ? m_linhas[m_linhaAtual] : vazio();
}

const Registro& LoginEstacao::processo() const {
    return m_processoAtual >= 0 && m_processoAtual < m_processos.size() ? m_processos[m_processoAtual]
                                                                        : vazio();
}

void LoginEstacao::selecionaLinha(int indice) {
    // An index outside the list becomes -1 instead of keeping the old line: with 3 lines, index 3
    // selects none.
    m_linhaAtual = indice >= 0 && indice < m_linhas.size() ? indice : -1;
    const Registro& l = linha();
    v_origem = l.texto(QStringLiteral("TIPO_PROCESSO"));
    UsandoLocalProducao = !l.vazio() && parametrosProducao(m_conn, l.valor(QStringLiteral("CODIGO_EMPRESA")))
                                            .flag(QStringLiteral("PRODUCAO_POR_LOCAL"));
    atualizaProcessos();
}

// Reads the current line, so m_linhaAtual must be set first. The old steps are cleared before the
// early return, so a line without steps never shows those of the previous line.
void LoginEstacao::atualizaProcessos() {
    m_processos.clear();
    m_processoAtual = -1;
    if (!possuiEtapas())
        return;
    m_processos = processosLinha(m_conn, linha().valor(QStringLiteral("ID_LINHA_PRODUCAO")));
    m_processoAtual = m_processos.isEmpty() ? -1 : 0;
}

void LoginEstacao::selecionaProcesso(int indice) {
    m_processoAtual = indice >= 0 && indice < m_processos.size() ? indice : -1;
}

LoginEstacao::Resultado LoginEstacao::ok(const QString& senha) {
    mensagem.clear();
    const Registro& l = linha();
    v_origem = l.texto(QStringLiteral("TIPO_PROCESSO"));
    UsandoLocalProducao = !l.vazio() && parametrosProducao(m_conn, l.valor(QStringLiteral("CODIGO_EMPRESA")))
                                            .flag(QStringLiteral("PRODUCAO_POR_LOCAL"));
    // The earlier session is released before the new one is tried, so a wrong password leaves no
    // private session open.
    m_sessaoPrivada.reset();
    m_sessaoPrivada = db::accounts::openPrivateSession(m_conn, m_usuario, senha);
    if (!m_sessaoPrivada) {
        conectou = false;
        current_user.clear();
        mensagem = u8("Senha e usuário não combinam !");
        return Resultado::SenhaIncorreta;
    }
    // The printer port becomes the terminal's only once the user is known: a wrong password
    // leaves the stored port as it was.
    if (parametroPeriferico.id_parametro_balanca.isValid() &&
        !parametroPeriferico.id_parametro_balanca.isNull())
        m_conn.execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :porta "
                                      "WHERE ID_PARAMETRO_BALANCA = :id"),
                       {{QStringLiteral("porta"), portaImpressora},
                        {QStringLiteral("id"), parametroPeriferico.id_parametro_balanca}});
    // Rights depend on the line's company, so without a line they are emptied and nothing remains
    // from an earlier login.
    direitosEstorno =
        l.vazio() ? Registro()
                  : station::direitosEstorno(m_conn, m_usuario, l.valor(QStringLiteral("CODIGO_EMPRESA")));
    // The user counts as connected from here on, even if one of the refusals below is returned.
    conectou = true;
    current_user = m_usuario;
    codigo_user = db::accounts::userId(m_conn, m_usuario);

    if (m_linhas.isEmpty()) {
        mensagem = u8("O Usuário sem permissão para esta operação ! ");
        return Resultado::SemLinha;
    }
    if (!existeOrdemAtiva(m_conn, l.valor(QStringLiteral("ID_LINHA_PRODUCAO")))) {
        mensagem =
            u8("Não é possível iniciar a pesagem! \rNão existe Ordem de Produção ativa  para a linha ") +
            l.texto(QStringLiteral("ID_LINHA_PRODUCAO")) + QStringLiteral(" - ") +
            l.texto(QStringLiteral("DESCRICAO")) + QStringLiteral(" !");
        return Resultado::SemOrdemAtiva;
    }
    // Only companies that produce by location need this lookup. A negative ID means none was
    // found.
    if (UsandoLocalProducao) {
        leLocalProducao();
        if (ID_Local_Producao < 0) {
            mensagem = u8("Nenhhum \"Local de Produção\" cadastrado para o usuário ") + m_usuario +
                       QStringLiteral(".") + QChar(u'\r') +
                       u8(" Informe o Local de Produção nos Parâmetros para continuar !");
            return Resultado::SemLocalProducao;
        }
    }
    return Resultado::Ok;
}

void LoginEstacao::leLocalProducao() {
    try {
        ID_Local_Producao = localProducao(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")), m_usuario);
    } catch (const std::exception&) {
        // A failed lookup is treated like a missing location, so ok answers SemLocalProducao
        // instead of letting the exception out.
        ID_Local_Producao = -1;
    }
}

void LoginEstacao::cancela() {
    m_sessaoPrivada.reset();
}

} // namespace qelta::station
