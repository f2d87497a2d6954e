/*
 * Runs a weighing and labelling station: loads the line's parameters, connects the chosen scale
 * and keeps in m_visao the state the screen shows. Operator keys come in through teclaPressionada
 * and executa, while weights and confirmations come from the engine and the scale link through the
 * listener callbacks; both paths change m_visao and tell the listener. inicia prepares everything
 * once, and trocaLinha, trocaProcesso and trocaBalanca redo the part that depends on what changed.
 * Errors end in relataErro, which treats a lost database session as a state of its own:
 * confirmation stays off until a probe query succeeds.
 */
#include "station/rules/EstacaoCore.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/ConfirmacaoCaixa.h"

#include "labels/LabelMessages.h"
#include "labels/PrinterPort.h"
#include "platform/db/DbError.h"
#include "scales/PacketSplitter.h"
#include "scales/ScaleDevices.h"
#include "scales/ScaleLink.h"
#include "scales/TerminalDevices.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/ParadaProducao.h"

#include <QFile>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTcpSocket>

namespace qelta::station {

namespace {
// The newest boxes the summary keeps (the grid shows 26; the rest scroll).
constexpr int kLinhasResumo = 200;
// How often a printer that takes no data is tried again.
constexpr int kIntervaloSondaImpressora = 2000;
// Milliseconds between the probes of confereSessao; relataErro starts that timer when a loss is
// told and sessaoVoltou stops it.
constexpr int kIntervaloReconexao = 3000;
} // namespace

// F6, F9 and F11 have two entries told apart by the Alt flag: F6 alone reopens a pallet, Alt+F6
// goes to the tare. A key and flag pair must stay unique, because acaoDaTecla takes the first
// match. The table is built at the first call and the reference stays valid afterwards.
const QVector<Tecla>& mapaTeclas() {
    static const QVector<Tecla> mapa{
        {Qt::Key_F1, false, Acao::Producao},
        {Qt::Key_F2, false, Acao::Produto},
        {Qt::Key_F3, false, Acao::LotePecas},
        {Qt::Key_F4, false, Acao::EncerrarPallet},
        {Qt::Key_F5, false, Acao::Confirmar},
        {Qt::Key_F6, false, Acao::ReabrirPallet},
        {Qt::Key_F6, true, Acao::Tara},
        {Qt::Key_F7, false, Acao::EtiquetaOP},
        {Qt::Key_F8, false, Acao::UltimaEtiqueta},
        {Qt::Key_F9, false, Acao::PreEtiqueta},
        {Qt::Key_F9, true, Acao::Lote},
        {Qt::Key_F10, false, Acao::SegundaVia},
        {Qt::Key_F11, false, Acao::Estorno},
        {Qt::Key_F11, true, Acao::EstornoUltima},
        {Qt::Key_F12, false, Acao::Parar},
    };
    return mapa;
}

Acao acaoDaTecla(int tecla, Qt::KeyboardModifiers modificadores) {
    // Qt adds this modifier to keys of the numeric keypad; left in, it would make the test below
    // refuse a key pressed without Alt.
    modificadores &= ~Qt::KeypadModifier;
    // Alt counts only when it is the sole modifier; any other combination is no station key.
    if (modificadores != Qt::NoModifier && modificadores != Qt::AltModifier)
        return Acao::Nenhuma;
    const bool alt = modificadores == Qt::AltModifier;
    for (const Tecla& t : mapaTeclas())
        if (t.tecla == tecla && t.alt == alt)
            return t.acao;
    // A pair without an entry ends here. Alt+F4 is one: F4 is listed without Alt, so
    // teclaPressionada returns false for the combination and does not close a pallet.
    return Acao::Nenhuma;
}

EstacaoCore::EstacaoCore(db::Connection& c, LoginEstacao& login, EstacaoListener& listener, QObject* parent)
    : QObject(parent), m_conn(c), m_login(login), m_listener(listener),
      m_engine(static_cast<scales::ScaleListener&>(*this)) {
    // While the station is open its statements have a time limit, so a server or path that
    // stops answering is told within seconds instead of freezing the station.
    m_limiteAnterior = c.statementTimeout();
    // The time limit is not a condition for opening: if it cannot be set, the failure is logged
    // and construction goes on.
    try {
        c.setStatementTimeout(db::SessionLimits::installation().statementMs);
    } catch (const std::exception& e) {
        qWarning("station: %s", e.what());
    }
    // The timers are only configured here. The status light starts at the end of inicia, once the
    // station has opened, and the reconnection timer when a loss is told.
    m_luzStatus.setInterval(500);
    connect(&m_luzStatus, &QTimer::timeout, this, [this] { protegido([this] { atualizaLuzStatus(); }); });
    m_sondaTimer.setInterval(kIntervaloSondaImpressora);
    connect(&m_sondaTimer, &QTimer::timeout, this, [this] { protegido([this] { sondaImpressora(); }); });
    m_reconexaoTimer.setInterval(kIntervaloReconexao);
    // Not wrapped in protegido like its neighbours: confereSessao is noexcept and keeps its own
    // failures, since a failed probe must not raise another message.
    connect(&m_reconexaoTimer, &QTimer::timeout, this, [this] { confereSessao(); });
    // One shot is enough: the timeout clears pesagemRealizada, and the next banner needs a new
    // start of the timer.
    m_banner.setSingleShot(true);
    connect(&m_banner, &QTimer::timeout, this, [this] {
        protegido([this] {
            m_visao.pesagemRealizada = false;
            avisa();
        });
    });
}

namespace {

// The session to the server is gone (connection lost or refused, backend terminated, server
// shutting down): by the SQLSTATE when there is one, else by the server's words, which is all
// a label job's message keeps.
bool textoDeSessaoPerdida(const QString& texto) {
    // Fragments of the English wording of PostgreSQL and its client library, searched anywhere in
    // the text and without regard to case. "FATAL: terminating connection due to administrator
    // command" matches through its middle part.
    static const char* const marcas[] = {
        "server closed the connection", "terminating connection", "no connection to the server",
        "connection to server", "could not connect to server", "connection not open",
        "the database system is shutting down", "the database system is starting up",
        "the database system is in recovery mode"};
    for (const char* m : marcas)
        if (texto.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

bool erroDeSessaoPerdida(const db::DbError& e) {
    const QString& c = e.code();
    // Class 08 covers connection exceptions, so it is matched by prefix: 08006 and 08001 both
    // count. The 57P codes are listed one by one because class 57 also holds 57014, a cancelled
    // statement such as one that ran past the time limit, after which the session still works.
    if (c.startsWith(QLatin1String("08")) || c == QLatin1String("57P01") || c == QLatin1String("57P02") ||
        c == QLatin1String("57P03"))
        return true;
    return textoDeSessaoPerdida(e.serverMessage());
}

} // namespace

// After a lost session was told, work that ends without error asks the session whether it
// answers again; until it does, the loss is not told again.
void EstacaoCore::confereSessao() noexcept {
    // The cheapest question that needs an answer from the server. Both blocks swallow everything
    // because the method is noexcept, where an escaping exception would end the program; after a
    // failed probe the timer simply asks again.
    try {
        m_conn.execute(QStringLiteral("SELECT 1 AS UM"));
    } catch (...) {
        return;
    }
    try {
        sessaoVoltou();
    } catch (...) {
    }
}

// Undoes what relataErro did when the loss was told. Without a pending loss it returns at once, so
// a successful probe at any other time changes nothing.
void EstacaoCore::sessaoVoltou() {
    if (!m_sessaoPerdida)
        return;
    // Cleared before the listener is called: while the flag is set relataErro drops further
    // losses, so a new one during the calls below would go untold.
    m_sessaoPerdida = false;
    m_reconexaoTimer.stop();
    // The same conditions as in habilitaConfirmacao: a box being printed, a stopped printer or a
    // missing product keeps the confirmation off even though the server answers again.
    const bool habilita = !m_caixaEmImpressao && !m_impressoraParada && caixa.produtoValido();
    m_visao.confirmar = m_visao.luzPronta = habilita;
    m_listener.habilitaConfirmacao(habilita);
    // relataErro clears m_confirmacaoRecusada when the loss begins, so a set flag belongs to this
    // outage. With automatic weighing the engine is then asked for a new weighing; in manual
    // weighing the operator confirms again.
    if (m_confirmacaoRecusada && m_visao.pesagemAutomatica)
        m_engine.setNovaPesagem(true);
    m_confirmacaoRecusada = false;
    m_listener.mensagemGrande(u8("Conexão com o servidor de banco de dados restabelecida."), 18, false);
    avisa();
}

// Throws the stored exception again to sort it by type, so erro must not be null. The type decides
// what is kept: a DbError gives the server's words and the lost-session test, other exceptions
// give only a text.
void EstacaoCore::relataFalha(std::exception_ptr erro) noexcept {
    QString texto;
    bool perdida = false;
    try {
        std::rethrow_exception(erro);
    } catch (const db::Abort&) {
        // An Abort ends the work without a message to the operator.
        return;
    } catch (const db::DbError& e) {
        texto = e.serverMessage();
        perdida = erroDeSessaoPerdida(e);
    } catch (const std::exception& e) {
        texto = labels::mensagens::textoErro(e);
    } catch (...) {
        texto = QStringLiteral("Erro inesperado.");
    }
    relataErro(texto, perdida);
}

// A message of the label job: a lost session goes through the boundary (told once), anything
// else is the station's large message.
void EstacaoCore::mensagemDoJob(const QString& texto, int tamanhoFonte, bool som) {
    if (textoDeSessaoPerdida(texto)) {
        relataErro(texto, true);
        return;
    }
    protegido([&] { m_listener.mensagemGrande(texto, tamanhoFonte, som); });
}

// Common end of relataFalha and mensagemDoJob. Two filters stop repetition: a loss is told once
// until sessaoVoltou clears the flag, and a text equal to the one on screen is dropped. Being
// noexcept, it also swallows what the listener throws.
void EstacaoCore::relataErro(const QString& texto, bool perdida) noexcept {
    try {
        // The state changes before the message is shown, so the confirmation is already off and
        // the probes are already scheduled while the operator reads it.
        if (perdida) {
            if (m_sessaoPerdida)
                return;
            m_sessaoPerdida = true;
            m_confirmacaoRecusada = false;
            m_visao.confirmar = m_visao.luzPronta = false;
            m_listener.habilitaConfirmacao(false);
            m_reconexaoTimer.start();
            m_listener.atualiza();
        }
        // The same error again while its box is up (frames keep coming) is not stacked.
        if (!m_erroNaTela.isNull() && m_erroNaTela == texto)
            return;
        qWarning("station: %s", qUtf8Printable(texto));
        // The text counts as on screen while mensagem runs, and the guard restores the earlier one
        // even if it throws. If error B arrives while A is up, m_erroNaTela goes from A to B and
        // back to A, so a repeated A is still recognised. A null string means no box at all,
        // unlike a box with an empty text.
        const QString antes = m_erroNaTela;
        m_erroNaTela = texto;
        const auto volta = qScopeGuard([&] { m_erroNaTela = antes; });
        MensagemEstacao m;
        m.texto = perdida ? u8("Sem conexão com o servidor de banco de dados; tentando novamente…\r") + texto
                          : texto;
        m_listener.mensagem(m);
    } catch (...) {
    }
}

// The status light: on while the chosen scale's serial port is open or its socket connected.
void EstacaoCore::atualizaLuzStatus() {
    // Without a link the device is null, and qobject_cast of null gives null, so the light goes
    // off. This runs on a timer and again with the weights, which is why the signal and avisa are
    // kept for an actual change.
    QIODevice* d = dispositivoBalanca();
    bool ligada = false;
    if (auto* porta = qobject_cast<QSerialPort*>(d))
        ligada = porta->isOpen();
    else if (auto* rede = qobject_cast<QTcpSocket*>(d))
        ligada = rede->state() == QAbstractSocket::ConnectedState;
    if (ligada != m_visao.luzStatus) {
        m_visao.luzStatus = ligada;
        emit luzStatusMudou(ligada);
        avisa();
    }
}

EstacaoCore::~EstacaoCore() {
    // Stops the timers and closes the devices while the members they work with still exist.
    fecha();
}

void EstacaoCore::devolveSessao() noexcept {
    // Puts back the statement limit the constructor found, so the connection's next user does not
    // inherit the station's. A std::exception is dropped here, because the server may no longer
    // answer when the session is handed back.
    try {
        if (m_conn.statementTimeout() != m_limiteAnterior)
            m_conn.setStatementTimeout(m_limiteAnterior);
    } catch (const std::exception&) {
    }
}

const Registro& EstacaoCore::linha() const {
    return m_login.linha();
}

bool EstacaoCore::ehDesossaOuEmbutidos() const {
    const QString t = linha().texto(QStringLiteral("TIPO_PROCESSO"));
    return t == QLatin1String("D") || t == QLatin1String("E");
}

bool EstacaoCore::pesagemAutomaticaEscolhida() const {
    // The operator's own choice wins over the parameters and lasts until trocaLinha resets it. An
    // empty optional means no choice was made, which is not the same as a choice of false.
    if (m_pesagemAutomaticaOperador)
        return *m_pesagemAutomaticaOperador;
    const QString tipo = linha().texto(QStringLiteral("TIPO_PROCESSO"));
    const char* coluna = tipo == QLatin1String("M") || tipo == QLatin1String("I")
                             ? "IMPRESSAO_AUTOMATICA_MIUDOS"
                         : tipo == QLatin1String("T") ? "IMPRESSAO_AUTOMATICA_TENDAL"
                                                      : "IMPRESSAO_AUTOMATICA_PRODUCAO";
    return parametros.flag(QLatin1String(coluna));
}

void EstacaoCore::marcaPesagemAutomatica(bool automatica) {
    // A change that is not allowed leaves all three values alone. avisa still runs, so the screen
    // can go back to the value held in m_visao.
    if (m_visao.pesagemAutomaticaHabilitada && !m_visao.somenteLeitura) {
        m_pesagemAutomaticaOperador = automatica;
        m_visao.pesagemAutomatica = automatica;
        m_engine.setPesagemAutomatica(automatica);
    }
    avisa();
}

QIODevice* EstacaoCore::dispositivoBalanca() const {
    return m_link ? m_link->dispositivo() : nullptr;
}

// Steps 1 and 2 of showing, also run when the line or the step changes.
void EstacaoCore::reinicia() {
    // After this the station waits for F1 again: weighing is off in the engine as well as here,
    // and producao is false.
    m_engine.setPesagemAtiva(false);
    pesagemAtiva = false;
    replicar = multiplas_etiquetas = false;
    generica = 1;
    // The date comes from the server's clock, so a wrong clock on the terminal does not set it.
    p_data = m_conn.execute(QStringLiteral("SELECT qelta_sysdate() AS AGORA")).scalar().toDateTime().date();
    m_visao.usuario = m_login.usuario();
    m_visao.lote.clear();
    Operacao = QStringLiteral("PR");
    producao = segunda_via = ultima_etiqueta = Estorno = false;
    layout_padrao = true;
    m_visao.campoProduto = false;
    m_visao.pesquisaProduto = false;
    m_visao.campoPecas = false;
    m_visao.campoPecasBranco = false;
}

// Step 5 (and the line change): the production parameters of the line's company.
bool EstacaoCore::leParametros(bool abrindo) {
    parametros = parametrosProducao(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")));
    // With abrindo true an empty PRODUCAO refuses the opening. With abrindo false the method
    // returns true on every path, which is why trocaLinha does not look at the result.
    if (parametros.texto(QStringLiteral("PRODUCAO")).isEmpty()) {
        if (abrindo) {
            m_listener.erro(u8(
                "É necessário configurar a especie de movimentação da produção nos Parâmetros de Produção!"));
            return false;
        }
        return true;
    }
    v_especieMovimento = especieMovimento(m_conn, parametros.valor(QStringLiteral("PRODUCAO")));
    v_especieReprocessamento = especieMovimento(m_conn, parametros.valor(QStringLiteral("REPROCESSAMENTO")));
    // Reprocessing and reclassification fall back to fixed species when the parameters give none;
    // production has no such default and must be configured.
    if (v_especieReprocessamento.isEmpty())
        v_especieReprocessamento = QStringLiteral("REP");
    v_especieReclassificacao = especieMovimento(m_conn, parametros.valor(QStringLiteral("RECLASSIFICACAO")));
    if (v_especieReclassificacao.isEmpty())
        v_especieReclassificacao = QStringLiteral("RCL");
    vHabilitado_UE = parametros.flag(QStringLiteral("HABILITADO_UE_PEC"));
    return true;
}

// Steps 6 to 8: the terminal's scales, the chosen one, the devices and the reader.
void EstacaoCore::carregaBalancas() {
    // The link goes before the devices: it works on a device that belongs to m_dispositivos, and
    // the other order would leave it with a pointer to a destroyed object.
    if (m_link)
        m_link->fecha();
    m_link.reset();
    m_dispositivos.reset();
    // Closed here so that a reader created further down can open the same serial port again.
    if (m_leitor && m_leitor->isOpen())
        scales::fechaDispositivo(m_leitor.get());
    const double empresa = linha().numero(QStringLiteral("CODIGO_EMPRESA"));
    m_empresaBalancas = empresa;
    m_balancas = scales::listaBalancasTerminal(m_conn, empresa, nomeTerminal);
    if (m_balancas.isEmpty()) {
        m_listener.aviso(scales::tituloAdvertencia(),
                         u8("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        m_visao.producao = false;
    } else {
        m_visao.producao = true;
    }
    // Minus one means there is no scale: preparaBalanca then loads the parameters with item 0, and
    // conectaBalanca returns without opening anything.
    m_balancaAtual = m_balancas.isEmpty() ? -1 : 0;
    // Must come before the tests below, which read TerminalSemPortaSerial and TipoLeitor from the
    // record it loads.
    preparaBalanca();
    const scales::TParametrizacaoPeriferico& p = m_login.parametroPeriferico;
    m_visao.seletorBalancaVisivel = p.TerminalSemPortaSerial != 1;
    m_visao.seletorBalancaHabilitado = m_balancas.size() > 1;
    // Leaves before devices and link are created, so both stay null on such a terminal. Code that
    // uses m_link has to test it first.
    if (p.TerminalSemPortaSerial == 1) {
        m_visao.chaveBalancaVisivel = false;
        parametrizado = false;
        return;
    }
    if (p.TipoLeitor == QLatin1String("S")) {
        m_leitor = std::make_unique<QSerialPort>();
        m_leitor->setObjectName(QStringLiteral("ComPortLeitor"));
        m_pacotesLeitor = std::make_unique<scales::PacketSplitter>();
        // The splitter hands over whole packets, and Latin-1 turns each byte into exactly one
        // character, so no byte of a code is lost or merged.
        connect(m_pacotesLeitor.get(), &scales::PacketSplitter::packet, this, [this](const QByteArray& p) {
            protegido([&] { pacoteLeitor(QString::fromLatin1(p)); });
        });
        scales::abreDispositivoLeitor(*m_leitor, *m_pacotesLeitor, p, *this);
    }
    m_visao.chaveBalancaVisivel = !m_login.arquivo_balanca.isEmpty();
    parametrizado = true;
    m_dispositivos = std::make_unique<scales::TerminalDevices>(
        scales::listaDispositivosTerminal(m_conn, empresa, nomeTerminal));
    // Created but not opened. The device is opened by conectaBalanca, when F1 starts production or
    // another scale is chosen.
    m_link = std::make_unique<scales::ScaleLink>(m_engine, static_cast<scales::ScaleListener&>(*this));
}

// The peripheral parameters of the chosen scale item go to the engine.
void EstacaoCore::preparaBalanca() {
    // Runs before conectaBalanca in F1Producao and trocaBalanca, so the engine has the parameters
    // of the chosen scale before its device starts to deliver data.
    const double empresa = linha().numero(QStringLiteral("CODIGO_EMPRESA"));
    const double item =
        m_balancaAtual >= 0 ? m_balancas[m_balancaAtual].idParametroBalancaItem.toDouble() : 0;
    m_login.parametroPeriferico =
        scales::carregaParametrizacaoPeriferico(m_conn, empresa, nomeTerminal, item);
    // A label printer on a serial port speaks with the terminal's serial settings.
    labels::setPrinterSerialLine(scales::linhaSerialImpressora(m_login.parametroPeriferico));
    m_engine.setParametros(m_login.parametroPeriferico);
    m_engine.setArquivoBalanca(m_login.arquivo_balanca);
    m_engine.setTipoProcesso(linha().texto(QStringLiteral("TIPO_PROCESSO")));
}

void EstacaoCore::conectaBalanca() {
    if (!m_link || !m_dispositivos || m_balancaAtual < 0 ||
        m_login.parametroPeriferico.TerminalSemPortaSerial == 1)
        return;
    // The position in the list is not the device number: m_balancaAtual picks the entry, and the
    // entry's indice picks the device.
    QIODevice* d = m_dispositivos->dispositivo(m_balancas[m_balancaAtual].indice);
    if (!d)
        return;
    // An open connection to the same device is kept, so pressing F1 again after a process change
    // does not interrupt the scale.
    if (m_link->dispositivo() == d && m_link->conectada())
        return;
    m_link->abre(d, m_login.parametroPeriferico);
}

// Step 12 and the line change: origin and captions.
void EstacaoCore::aplicaOrigem() {
    // An unknown process type gives null here and leaves origin and caption empty.
    const TipoLinha* t = tipoLinha(linha().texto(QStringLiteral("TIPO_PROCESSO")));
    Origem = t ? t->origem : QString();
    m_visao.origem = t ? t->legenda : QString();
    m_visao.legendaProducao = u8("<F1> Pr&odução");
    // Reversal: its action comes with its own screen; until then its buttons stay disabled rather
    // than silently inert.
    m_visao.segundaVia = m_visao.ultimaEtiqueta = true;
    m_visao.estorno = m_visao.estornoUltima = false;
}

// Returns false when the station cannot open: the production species is missing, or box numbers
// need a factory code that is empty or unusable. Without a scale it still opens, but F1 stays
// disabled.
bool EstacaoCore::inicia() {
    // 1-2
    reinicia();
    m_visao.luzPronta = false;
    m_visao.confirmar = false;
    // 3
    utiliza_rendimento =
        m_conn.execute(QStringLiteral("SELECT UTILIZA_RENDIMENTO FROM QELTA.CONFIG_QELTA ORDER BY ID_CONFIG"))
            .scalar()
            .toDouble() == 1;
    // 4
    nomeTerminal = m_login.terminal();
    // 5
    if (!leParametros(true))
        return false;
    // 6-8
    carregaBalancas();
    // 10
    if (!multiplas_etiquetas && !ehDesossaOuEmbutidos())
        confirmacaoDesligada();
    // 12
    aplicaOrigem();
    // 13
    tipo_movimento = parametros.numero(QStringLiteral("PRODUCAO"));
    if (parametros.vazio() || parametros.texto(QStringLiteral("PRODUCAO")).isEmpty()) {
        MensagemEstacao m;
        m.texto = u8(
            "É necessário informar os Tipos de Movimento no Cadastro de Parâmetros de Produção! Complete os "
            "dados para dar início à Pesagem");
        m.tamanhoFonte = 10;
        m_listener.mensagem(m);
        m_visao.somenteLeitura = true;
    }
    // 14
    m_visao.pesoPadraoVisivel = m_login.funcionario.flag(QStringLiteral("UTILIZA_PESO_PADRAO"));
    // 15
    vEmpresaEtiqueta = linha().texto(QStringLiteral("CODIGO_FABRICA"));
    numeracao = numeracaoCaixa(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")));
    if (vEmpresaEtiqueta.trimmed().isEmpty() && numeracao.flag(QStringLiteral("IMPRIME_EMPRESA"))) {
        m_listener.erro(u8("É necessário preencher o Código de Fábrica no Cadastro de Linhas de Produção!"));
        return false;
    }
    // A trial formatting with number 0: an empty result shows that the factory code cannot be part
    // of a box number. Testing it now stops the opening instead of the first box.
    if (numeracao.flag(QStringLiteral("IMPRIME_EMPRESA")) &&
        formataNumeroCaixa(QString(), 0, true, vEmpresaEtiqueta).isEmpty()) {
        m_listener.erro(mensagemCodigoFabricaNaoNumerico(vEmpresaEtiqueta)); // box numbers end with it
        return false;
    }
    // 16
    vIdTabelaPcP = -1;
    m_visao.etiquetaOP = false;
    // 17
    m_visao.pararVisivel = parametros.flag(QStringLiteral("UTILIZA_CONTROLE_PARADAS"));
    m_visao.parar = m_visao.pararVisivel;
    if (m_visao.pararVisivel)
        iniciaControleParada();
    // 18
    aplicaLinha();
    // 19
    m_visao.preEtiqueta = false;
    // 20
    if (m_conn.inTransaction())
        m_conn.commit();
    // Locking also sets m_visao.producao to true, so the line that takes F1 away without a scale
    // or in read-only mode has to follow it.
    Habilita_Desabilita_Botoes(0);
    m_visao.producao = !m_balancas.isEmpty() && !m_visao.somenteLeitura;
    m_luzStatus.start();
    avisa();
    return true;
}

// What depends on the current line: process selector, products panel, order-label field.
void EstacaoCore::aplicaLinha() {
    const bool etapas = m_login.possuiEtapas();
    m_visao.seletorProcessoVisivel = etapas;
    m_visao.painelProdutosVisivel = etapas;
    m_visao.saldoProducao = false;
    m_visao.etiquetaOPVisivel = linha().flag(QStringLiteral("LOCALIZA_OP_SAID_PROD_CODBARRA"));
    // The product filter starts on this station only if the terminal has products of its own on
    // the line; otherwise the list would open empty. trocaFiltroProdutos changes it later.
    if (etapas)
        m_minhaEstacao =
            terminalTemProdutos(m_conn, linha().valor(QStringLiteral("ID_LINHA_PRODUCAO")), nomeTerminal);
    atualizaProdutos();
    atualizaResumo();
}

void EstacaoCore::atualizaProdutos() {
    // Cleared before the test, so a line without stages, or without a chosen process, does not
    // keep the products of the previous one.
    m_produtos.clear();
    if (!m_login.possuiEtapas() || m_login.processo().vazio())
        return;
    m_produtos = produtosProcesso(m_conn, linha().valor(QStringLiteral("ID_LINHA_PRODUCAO")), vIdTabelaPcP,
                                  m_login.processo().valor(QStringLiteral("ID_PROCESSO")), m_minhaEstacao,
                                  m_ordemProdutos, nomeTerminal);
}

void EstacaoCore::atualizaResumo() {
    // A null process is passed for lines without stages.
    const QVariant processo =
        m_login.possuiEtapas() ? m_login.processo().valor(QStringLiteral("ID_PROCESSO")) : QVariant();
    m_caixas = resumoCaixas(m_conn, vIdTabelaPcP, nomeTerminal, processo, kLinhasResumo);
    // The lots belong to the box selected in the old list, so they go when the list is read again.
    m_lotes.clear();
}

void EstacaoCore::selecionaCaixa(int linhaResumo) {
    // Emptied first: an index outside the list, such as -1 for no selection, leaves no lots on
    // screen.
    m_lotes.clear();
    if (m_visao.resumoLotesVisivel && linhaResumo >= 0 && linhaResumo < m_caixas.size())
        m_lotes = resumoLotes(m_conn, m_caixas[linhaResumo].valor(QStringLiteral("ID_LOTE_ENTRADA")));
    avisa();
}

void EstacaoCore::alteraDataImpressao(const QDate& data) {
    // Weighing stops while the date is being edited, and the packets already gathered are dropped,
    // so a weight read before the change is not taken up under the new date. saiDataImpressao is
    // the counterpart that resumes.
    p_data = data;
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    if (m_link)
        m_link->pacotes().clear();
}

void EstacaoCore::saiDataImpressao() {
    // Weighing resumes only if F1 had started production and no weight file is in use; leaving the
    // date field must not start production by itself.
    if (m_login.arquivo_balanca.isEmpty() && producao) {
        pesagemAtiva = true;
        m_engine.setPesagemAtiva(true);
    }
    const QDate hoje =
        m_conn.execute(QStringLiteral("SELECT qelta_sysdate() AS AGORA")).scalar().toDateTime().date();
    // A later date is refused and becomes the server's today, while an earlier one stays: tomorrow
    // turns into today, yesterday is kept.
    if (p_data > hoje) {
        m_listener.erro(u8(" Data Não Pode Ser Maior Que A Atual !"));
        p_data = hoje;
    }
    avisa();
}

void EstacaoCore::chaveBalanca(bool ligada) {
    m_engine.setChaveBalanca(ligada);
    // Switching on demands a fresh reading: the engine is set to a new weighing and the
    // confirmation stays off until it is enabled again.
    if (ligada) {
        m_engine.setNovaPesagem(true);
        confirmacaoDesligada();
        // A file left from before would still hold an old weight, so it is removed before the new
        // weighing.
        if (!m_login.arquivo_balanca.isEmpty())
            QFile::remove(m_login.arquivo_balanca);
    }
    avisa();
}

void EstacaoCore::trocaFiltroProdutos(bool minhaEstacao, OrdemProdutosProcesso ordem) {
    m_minhaEstacao = minhaEstacao;
    m_ordemProdutos = ordem;
    atualizaProdutos();
    avisa();
}

void EstacaoCore::confirmacaoDesligada() {
    // Changes the view state alone; the callers pass it on with the avisa they make afterwards.
    m_visao.confirmar = false;
    m_visao.luzPronta = false;
}

void EstacaoCore::Habilita_Desabilita_Botoes(int situacao) {
    // 1 opens product entry after F1; any other value locks the station as it is before production
    // starts.
    if (situacao == 1) {
        m_visao.campoProduto = m_visao.pesquisaProduto = m_visao.produto = true;
        // The pieces fields open only on lines that ask for a number of pieces.
        m_visao.campoPecas = m_visao.campoPecasBranco = linha().flag(QStringLiteral("INFORMAR_QTDE_PECAS"));
        // The confirmation waits for a product and a weight read for it.
        confirmacaoDesligada();
        m_visao.botaoLote = true;
        m_visao.ultimaEtiqueta = true;
        // Grey is only the look of the field: when the line identifies products with B and the
        // terminal has an S reader, it still accepts input.
        m_visao.campoProdutoCinza =
            linha().texto(QStringLiteral("IDENTIFICA_PRODUTO_PRODUZIR")) == QLatin1String("B") &&
            m_login.parametroPeriferico.TipoLeitor == QLatin1String("S");
        AbortaProcesso = false;
    } else {
        m_visao.campoProduto = m_visao.pesquisaProduto = m_visao.campoPecas = m_visao.produto = false;
        m_visao.campoPecasBranco = false;
        m_visao.campoProdutoCinza = true;
        // Locked: no product is left to box. The next one entered counts as a change, so its lot
        // and weight window are read again.
        caixa.produto.clear();
        caixa.p_quantidade = 0;
        defineDescricao(QString());
        caixa.codigo_produto_old.clear();
        caixa.codigo_produto_old_pecas.clear();
        semProdutoAceito();
        m_visao.tara = false;
        m_visao.botaoLote = false;
        m_visao.estorno = m_visao.estornoUltima = false;
        // Set without looking at the scales, so inicia, trocaLinha and trocaProcesso correct it
        // right after the call.
        m_visao.producao = true;
        m_visao.ultimaEtiqueta = false;
        m_visao.etiquetaOP = true;
        AbortaProcesso = true;
    }
    avisa();
}

// F1: production starts on the chosen scale.
void EstacaoCore::F1Producao() {
    if (!m_visao.pesagemAutomatica) {
        m_engine.setChaveBalanca(true);
    }
    Operacao = QStringLiteral("PR");
    producao = true;
    vIdTabelaPcP = -1;
    // Read again at each F1, so settings changed since the opening take effect, and ahead of
    // conectaBalanca, which opens the device with them.
    preparaBalanca();
    if (m_login.parametroPeriferico.TerminalSemPortaSerial != 1) {
        conectaBalanca();
        if (m_leitor && !m_leitor->isOpen() && m_pacotesLeitor)
            scales::abreDispositivoLeitor(*m_leitor, *m_pacotesLeitor, m_login.parametroPeriferico, *this);
    }
    m_engine.setNovaPesagem(true);
    m_engine.setPesagemAtiva(true);
    pesagemAtiva = true;
    Habilita_Desabilita_Botoes(1);
    // Comes after the fields are enabled, because a disabled field cannot take the focus.
    m_listener.focaProduto();
    // executa tests this flag, so a second F1 does nothing while production is running; locking
    // the buttons sets it again.
    m_visao.producao = false;
    m_visao.etiquetaOP = true;
    atualizaProdutos();
    m_visao.preEtiqueta = false;
    avisa();
}

void EstacaoCore::executa(Acao acao) {
    if (m_visao.somenteLeitura)
        return;
    // A function key arrives even when its button is disabled, so most cases test the flag of
    // their button first. F5, F8 and F10 go straight to their handlers.
    switch (acao) {
    case Acao::Producao:
        if (m_visao.producao)
            F1Producao();
        break;
    case Acao::UltimaEtiqueta:
        // A disabled "<F8> Última Etq" only takes the confirmation away.
        B_UltimaEtiquetaClick();
        break;
    case Acao::SegundaVia:
        B_SegundaViaClick();
        break;
    case Acao::Confirmar:
        BitBtn31Click();
        break;
    case Acao::Produto:
        if (m_visao.produto && m_visao.campoProduto)
            m_listener.focaProduto();
        break;
    case Acao::Tara: // the container tare of a product in industrial containers
        if (m_visao.tara)
            m_listener.foca(QStringLiteral("recipiente"));
        break;
    case Acao::EtiquetaOP:
        if (m_visao.etiquetaOPVisivel && m_visao.etiquetaOP)
            m_listener.foca(QStringLiteral("etiquetaOP"));
        break;
    case Acao::LotePecas: // F3: the lot grid, else internal labels, else the pieces
        if (m_visao.painelLoteVisivel) {
            // Into the grid at the lot number; inside it, between lot number and pieces.
            if (!m_visao.confirmaLote) {
                entraPainelLote();
                m_colunaLote = 0;
            } else {
                // Column 0 is the lot number and 1 the pieces. With confirmaLote set, repeated F3
                // goes from 0 to 1 and back to 0, on the same row.
                m_colunaLote = m_colunaLote == 0 ? 1 : 0;
            }
            m_listener.foca(QStringLiteral("lote"), m_linhaLote, m_colunaLote);
        } else {
            leEtiquetasInternas();
        }
        break;
    case Acao::Lote:
        if (m_visao.botaoLote)
            B_LoteClick();
        break;
    case Acao::EncerrarPallet:
        if (m_visao.painelPalletVisivel)
            b_palletClick();
        break;
    case Acao::ReabrirPallet:
        if (m_visao.painelPalletVisivel)
            b_reabrirpalletClick();
        break;
    case Acao::Parar:
        if (m_visao.pararVisivel && m_parada) {
            // Handed over at each activation, because vIdTabelaPcP may have changed since the stop
            // control was created.
            m_parada->setIdTabelaPCP(vIdTabelaPcP);
            m_parada->ativaParadaProducao();
        }
        break;
    default:
        // The remaining actions belong to screens still to come; their buttons are disabled.
        break;
    }
}

bool EstacaoCore::teclaPressionada(int tecla, Qt::KeyboardModifiers modificadores) {
    // Recorded before the lookup, so keys that are no station key are kept as well.
    teclaPressionada_ = tecla;
    const Acao a = acaoDaTecla(tecla, modificadores);
    if (a == Acao::Nenhuma)
        return false;
    executa(a);
    // A station key counts as handled even if executa ignored it, for example in read-only mode,
    // so the caller does not give it another meaning.
    return true;
}

void EstacaoCore::trocaLinha(int indice) {
    // Read before the selection changes, because linha() answers for the new line from then on;
    // the comparison further down needs the old company.
    const double empresaAntes = linha().numero(QStringLiteral("CODIGO_EMPRESA"));
    m_login.selecionaLinha(indice);
    if (m_parada && m_visao.pararVisivel)
        m_parada->atualizaLinhaProducao(linha().numero(QStringLiteral("ID_LINHA_PRODUCAO")));
    leParametros(false);
    vIdTabelaPcP = -1;
    reiniciaSeletorOrdem();
    const TipoLinha* t = tipoLinha(linha().texto(QStringLiteral("TIPO_PROCESSO")));
    // A new line starts from its own automatic weighing, whatever the operator chose before.
    m_pesagemAutomaticaOperador.reset();
    // Needs the new line's parameters and the reset above, as pesagemAutomaticaEscolhida reads
    // both. With Prix protocol 1 the weighing mode stays as it is.
    if (m_login.parametroPeriferico.protocoloBalancaPrix != 1) {
        m_visao.pesagemAutomatica = pesagemAutomaticaEscolhida();
        m_engine.setPesagemAutomatica(m_visao.pesagemAutomatica);
    }
    reinicia();
    m_engine.setPesagemAtiva(false);
    if (!multiplas_etiquetas && !ehDesossaOuEmbutidos())
        confirmacaoDesligada();
    aplicaOrigem();
    // After aplicaOrigem, which writes the usual F1 caption and would replace this one.
    if (t && t->tipoProcesso == QLatin1String("E"))
        m_visao.legendaProducao = QStringLiteral("F1-Embutidos");
    tipo_movimento = parametros.numero(QStringLiteral("PRODUCAO"));
    // The scales are listed by company and terminal, so a line of the same company keeps the list,
    // the chosen scale and an open connection. A different company rebuilds all of it.
    if (empresaAntes != linha().numero(QStringLiteral("CODIGO_EMPRESA")))
        carregaBalancas();
    else
        m_visao.producao = !m_balancas.isEmpty();
    m_visao.pesoPadraoVisivel = m_login.funcionario.flag(QStringLiteral("UTILIZA_PESO_PADRAO"));
    vEmpresaEtiqueta = linha().texto(QStringLiteral("CODIGO_FABRICA"));
    numeracao = numeracaoCaixa(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")));
    m_visao.etiquetaOP = false;
    aplicaLinha();
    m_visao.preEtiqueta = false;
    Habilita_Desabilita_Botoes(0);
    m_visao.producao = !m_balancas.isEmpty();
    avisa();
}

void EstacaoCore::trocaProcesso(int indice) {
    // The line, its parameters and the scales stay; only the products and the box summary depend
    // on the process, and they are read again after the station is locked.
    m_login.selecionaProcesso(indice);
    vIdTabelaPcP = -1;
    reiniciaSeletorOrdem();
    reinicia();
    m_engine.setPesagemAtiva(false);
    m_visao.producao = !m_balancas.isEmpty();
    m_visao.etiquetaOP = false;
    Habilita_Desabilita_Botoes(0);
    m_visao.producao = !m_balancas.isEmpty();
    atualizaProdutos();
    atualizaResumo();
    avisa();
}

void EstacaoCore::trocaBalanca(int indice) {
    if (indice < 0 || indice >= m_balancas.size())
        return;
    m_balancaAtual = indice;
    // The old scale is disconnected before the engine gets the new parameters, so its data is not
    // read with settings meant for the other one.
    if (m_link)
        m_link->fecha();
    preparaBalanca();
    if (m_login.parametroPeriferico.TerminalSemPortaSerial != 1)
        conectaBalanca();
    // The weight shown came from the previous scale and must not be confirmed for the new one.
    m_visao.pesoBruto = QStringLiteral("0.00");
    confirmacaoDesligada();
    avisa();
}

void EstacaoCore::fecha() {
    // Printing and reprinting end first, while timers, link and devices are still there. The
    // destructor calls this method too, possibly after an earlier call, so the pointers are tested
    // before use.
    terminaImpressao();
    fimReimpressao();
    m_luzStatus.stop();
    if (m_parada)
        m_parada->encerra();
    m_sondaTimer.stop();
    m_reconexaoTimer.stop();
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    if (m_link)
        m_link->fecha();
    if (m_leitor && m_leitor->isOpen())
        scales::fechaDispositivo(m_leitor.get());
    // The link is released before the devices it points into, as in carregaBalancas.
    m_link.reset();
    m_dispositivos.reset();
}

// What the engine and the scale link say arrives from the devices' signals and timers: each
// runs inside the boundary.
void EstacaoCore::mostraPesos(const QString& bruto, const QString& liquido) {
    protegido([&] {
        // A weight arriving also refreshes the light, without waiting for its timer.
        atualizaLuzStatus();
        m_visao.pesoBruto = bruto.isEmpty() ? QStringLiteral("0.000") : bruto;
        m_visao.pesoLiquido = liquido.isEmpty() ? QStringLiteral("0.000") : liquido;
        // Only the weights change: the screen refreshes those fields, not the whole view.
        m_listener.mostraPesos(m_visao.pesoBruto, m_visao.pesoLiquido);
    });
}

void EstacaoCore::habilitaConfirmacao(bool habilitada) {
    // View and listener both get the narrowed value: a stable weight with no accepted product
    // arrives as true and leaves as false.
    protegido([&] {
        // While a box's label is being made, or the printer takes no data, the confirmation stays
        // off whatever the scale says; without an accepted product there is no box to confirm.
        const bool h = habilitada && !m_caixaEmImpressao && !m_impressoraParada && caixa.produtoValido();
        m_visao.confirmar = h;
        m_visao.luzPronta = h;
        m_listener.habilitaConfirmacao(h);
    });
}

// The engine confirms: the answer to a Prix request, or a stable weight (automatic weighing, the
// weight file, or a confirmation the operator asked for while the weight settled).
void EstacaoCore::confirmaEtiqueta() {
    protegido([this] {
        m_listener.confirmaEtiqueta();
        // A Prix answer takes the same handler as F5, with true as its argument; the other
        // confirmations go through confirmacaoAutomatica.
        if (m_login.parametroPeriferico.protocoloBalancaPrix == 1)
            BitBtn31Click(true);
        else
            confirmacaoAutomatica();
    });
}

void EstacaoCore::aviso(const QString& titulo, const QString& texto) {
    protegido([&] { m_listener.aviso(titulo, texto); });
}

void EstacaoCore::erro(const QString& texto) {
    protegido([&] { m_listener.erro(texto); });
}

void EstacaoCore::conexaoBalanca(bool conectada, const QString& mensagem) {
    protegido([&] {
        m_visao.luzStatus = conectada;
        // Without a connection the last weight is no longer valid, so it is zeroed and the
        // confirmation taken away before the listener hears of it.
        if (!conectada) {
            m_visao.pesoBruto = m_visao.pesoLiquido = QStringLiteral("0.000");
            confirmacaoDesligada();
        }
        m_listener.conexaoBalanca(conectada, mensagem);
        avisa();
    });
}

} // namespace qelta::station
