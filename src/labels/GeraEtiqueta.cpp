#include "labels/GeraEtiqueta.h"

#include "labels/Gs1.h"
#include "labels/LabelMessages.h"

#include "labels/LayoutParameters.h"
#include "labels/LayoutStore.h"
#include "labels/PrinterPort.h"
#include "labels/RecordLayout.h"
#include "labels/SegundaVia.h"
#include "labels/TemplateLayout.h"
#include "labels/ValidacaoCaixa.h"
#include "platform/db/DbError.h"
#include "platform/db/SqliteConnection.h"
#include "platform/server/ServerCode.h"
#include "platform/text/Format.h"

#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <chrono>
#include <cmath>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace qelta::labels {

// Receives the worker's calls on the caller's thread.
class GuardaEtiqueta : public QObject {};

namespace {

// The next value of a sequence. A sequence that does not exist is the operator's message (SQLite:
// no row of it; PostgreSQL: no such relation); any other failure (a lost session) is the caller's.
QVariant proximoValor(db::Connection& c, const char* sequencia) {
    const QString nome = QLatin1String(sequencia);
    QVariant v;
    try {
        v = c.execute(c.dialect().nextValueSql(), {{QStringLiteral("SEQ"), nome}}).scalar();
    } catch (const db::DbError& e) {
        if (e.code() != QLatin1String("42P01"))
            throw;
    }
    if (!db::normalized(v).isValid())
        throw db::UserError(QStringLiteral("Sequence %1 não existe!").arg(nome));
    return v;
}

// When each station last recorded the use of a layout, by database, station and layout.
class UsoLayouts {
public:
    // True when the use was not recorded in the last minute (and is taken as recorded now).
    bool devido(const QString& chave) {
        std::lock_guard lock(m_mutex);
        const auto agora = std::chrono::steady_clock::now();
        const auto it = m_ultimo.find(chave);
        if (it != m_ultimo.end() && agora - it->second < std::chrono::minutes(1))
            return false;
        return true;
    }
    void registrado(const QString& chave) {
        std::lock_guard lock(m_mutex);
        m_ultimo[chave] = std::chrono::steady_clock::now();
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::chrono::steady_clock::time_point> m_ultimo;
};

UsoLayouts& usoLayouts() {
    static auto* u = new UsoLayouts;
    return *u;
}

QVariant nuloQuandoZero(double v) {
    return v == 0 ? QVariant() : QVariant(v);
}

// Idle worker sessions, kept for the next run so a box does not pay for a new login. A session
// goes back only when it is clean (no transaction open).
class Sessoes {
public:
    std::unique_ptr<db::Connection> toma(const SessaoBanco& s) {
        {
            std::lock_guard lock(m_mutex);
            auto& livres = m_livres[chave(s)];
            if (!livres.empty()) {
                auto c = std::move(livres.back());
                livres.pop_back();
                return c;
            }
        }
        return s.abre();
    }
    void devolve(const SessaoBanco& s, std::unique_ptr<db::Connection> c) {
        if (!c || c->inTransaction())
            return;
        std::lock_guard lock(m_mutex);
        auto& livres = m_livres[chave(s)];
        if (livres.size() < 2)
            livres.push_back(std::move(c));
    }

private:
    static QString chave(const SessaoBanco& s) {
        return QString::number(int(s.backend)) + QLatin1Char('|') + s.connectInfo + QLatin1Char('|') +
               s.usuario;
    }
    std::mutex m_mutex;
    std::map<QString, std::vector<std::unique_ptr<db::Connection>>> m_livres;
};

Sessoes& sessoes() {
    static auto* s = new Sessoes; // outlives every worker; sessions close with the process
    return *s;
}

// A failure that ends the run (the message, if any, was shown already).
struct FimExecucao {};

// Records the last use of the layouts a run printed, after its boxes and outside the print lock:
// each its own short statement, at most once a minute per station and layout, and skipped when
// another session holds the layout's row (on SQLite: while another session writes), so the
// bookkeeping never holds up a box. A skipped use is tried again with the station's next label.
void registraUsoLayouts(db::Connection& c, const QString& estacao, const QList<double>& layouts) {
    if (layouts.isEmpty() || c.inTransaction())
        return;
    QVariant esperaAnterior;
    if (c.backend() == db::Backend::Sqlite) {
        try {
            esperaAnterior = c.execute(QStringLiteral("PRAGMA busy_timeout")).scalar();
            c.execute(QStringLiteral("PRAGMA busy_timeout = 0"));
        } catch (const std::exception&) {
            return;
        }
    }
    for (double id : layouts) {
        const QString chave = c.connectInfo() + QLatin1Char('|') + estacao.toUpper() + QLatin1Char('|') +
                              QString::number(id, 'f', 0);
        if (!usoLayouts().devido(chave))
            continue;
        try {
            server::call(c, QStringLiteral("QELTA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"), {id});
            usoLayouts().registrado(chave);
        } catch (const std::exception& e) {
            qWarning("Uso do layout %s não registrado: %s", qPrintable(QString::number(id, 'f', 0)),
                     e.what());
        }
    }
    if (esperaAnterior.isValid()) {
        try {
            c.execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(esperaAnterior.toInt()));
        } catch (const std::exception&) {
        }
    }
}

// The GS1 problems of a layout's labels, looked for at its first label of the run on this
// session and station and written to the log: the station never stops production for them, and
// whoever can fix the layout sees them in its preview.
void avisaGs1(const QString& chave, double id, const QStringList& rotulos) {
    static QMutex mutex;
    static QSet<QString> vistos;
    {
        QMutexLocker trava(&mutex);
        if (vistos.contains(chave))
            return;
        vistos.insert(chave);
    }
    QStringList problemas;
    for (const QString& rotulo : rotulos)
        problemas << gs1::problemasZpl(rotulo);
    if (!problemas.isEmpty())
        qWarning("Layout Etiqueta (%s) com problemas GS1: %s", qPrintable(QString::number(id, 'f', 0)),
                 qPrintable(problemas.join(QStringLiteral("; "))));
}

} // namespace

QString formataNumeroCaixa(const QString& formato, double sequencia, bool imprimeEmpresa,
                           const QString& codigoFabrica) {
    QString numero = text::formatFloat(formato, sequencia);
    if (imprimeEmpresa) {
        bool ok = false;
        const double fabrica = codigoFabrica.trimmed().toDouble(&ok);
        if (!ok)
            return {};
        numero += text::formatFloat(QStringLiteral("000"), fabrica);
    }
    return numero;
}

SessaoBanco SessaoBanco::de(db::Connection& c) {
    SessaoBanco s;
    s.backend = c.backend();
    s.connectInfo = c.connectInfo();
    if (c.backend() == db::Backend::Sqlite)
        s.usuario = db::sqliteSession(static_cast<sqlite3*>(c.nativeHandle())).user;
    try {
        s.empresaConectada = c.execute(QStringLiteral("SELECT qelta_get_empresa() AS EMPRESA")).scalar();
    } catch (const std::exception&) {
    }
    return s;
}

std::unique_ptr<db::Connection> SessaoBanco::abre() const {
    if (backend == db::Backend::Sqlite)
        return db::Connection::openSqlite(connectInfo, usuario);
    // A box's session answers in seconds or is given up, and never holds a box's locks idle.
    auto c = db::Connection::openPostgres(connectInfo);
    c->setStatementTimeout(db::SessionLimits::installation().statementMs);
    c->setIdleInTransactionTimeout(db::SessionLimits::installation().idleInTransactionMs);
    return c;
}

// One run of the generator on the worker's own session.
class TGeraEtiquetaTesteira::Execucao {
public:
    Execucao(TGeraEtiquetaTesteira& g, db::Connection& c) : m_g(g), c(c), etq(g.m_etiqueta) {}

    void roda();

private:
    template <class F> void naInterface(F f) {
        GuardaEtiqueta* guarda = m_g.m_guarda;
        if (!m_g.m_listener)
            return;
        if (!guarda || QThread::currentThread() == guarda->thread()) {
            f(*m_g.m_listener);
            return;
        }
        EtiquetaListener* l = m_g.m_listener;
        QMetaObject::invokeMethod(
            guarda, [&f, l] { f(*l); }, Qt::BlockingQueuedConnection);
    }
    void mensagem(const QString& texto, int fonte, bool som = true) {
        naInterface([&](EtiquetaListener& l) { l.mensagem(texto, fonte, som); });
    }
    void sincroniza() {
        std::lock_guard lock(m_g.m_mutex);
        m_g.m_etiqueta = etq;
    }

    void leCodigoFabrica();
    QString geraNumeroCaixa();
    void sorteiaNumero();
    void reservaCaixa(bool novoNumero);
    void gravaCaixa();
    void insereCaixa();
    void palletAberto();
    void registraLotesAbate();
    void colocaNaPrateleira();
    bool imprime(bool principal);
    void desfaz(const QString& motivo);
    void registraMotivo(const QString& motivo);
    LayoutRequest pedidoLayout();

    TGeraEtiquetaTesteira& m_g;
    db::Connection& c;
    TEtiqueta etq;
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool caixaGravada = false; // this label's box was committed
    bool encerraItem = false;  // this label's box completes its generic order's item
    bool fechouItem = false;   // ... and its transaction closed the item
    // Sequence values of this label's box, drawn and committed before its transaction.
    struct {
        QVariant idCaixa;
        QVariant idAutomatica;
        QVariantList idsLotes;
    } reserva;

public:
    QList<double> layoutsImpressos; // layouts that printed in this run, once each

private:
    struct {
        bool lido = false; // read without error
        QString formato;
        bool imprimeEmpresa = false;
    } parametroNumero;
};

// The line's factory code and its company's box-number parameters, in one read before the
// box is checked (the checks use the factory code).
void TGeraEtiquetaTesteira::Execucao::leCodigoFabrica() {
    parametroNumero = {};
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT L.CODIGO_FABRICA, P.FORMATO_NUMERO_CAIXA, P.IMPRIME_EMPRESA "
            "FROM QELTA_PCP.LINHA_PRODUCAO L "
            "LEFT JOIN QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA P ON P.CODIGO_EMPRESA = L.CODIGO_EMPRESA "
            "AND EXISTS (SELECT 1 FROM QELTA_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = P.CODIGO_EMPRESA) "
            "WHERE L.ID_LINHA_PRODUCAO = :linha"),
        {{QStringLiteral("linha"), etq.idLinhaProducao}});
    etq.codigoFabricaCodBar = rs.empty() ? QString() : rs.rows[0][0].toString();
    parametroNumero.lido = true;
    if (!rs.empty()) {
        parametroNumero.formato = rs.rows[0][1].toString();
        parametroNumero.imprimeEmpresa = db::normalized(rs.rows[0][2]).toDouble() == 1;
    }
}

// The next box number. Never empty: a sequence that does not exist or a factory code that is not
// a number (when the company prints it) raises db::UserError with the operator's message.
QString TGeraEtiquetaTesteira::Execucao::geraNumeroCaixa() {
    if (!parametroNumero.lido)
        leCodigoFabrica();
    QString formato = parametroNumero.formato;
    if (formato.isEmpty())
        formato = QStringLiteral("00000000");
    const double seq = proximoValor(c, "QELTA_PCP.SQ_NUMERO_CAIXA").toDouble();
    const QString numero =
        formataNumeroCaixa(formato, seq, parametroNumero.imprimeEmpresa, etq.codigoFabricaCodBar);
    if (numero.isEmpty())
        throw db::UserError(QStringLiteral("O Código de Fábrica (%1) da Linha de Produção não é numérico! "
                                           "Verifique o Cadastro de Linhas de Produção.")
                                .arg(etq.codigoFabricaCodBar.trimmed()));
    return numero;
}

// A number for a label without a new box. A number that cannot be made refuses the label with
// its message and ends the run.
void TGeraEtiquetaTesteira::Execucao::sorteiaNumero() {
    try {
        etq.numeroCaixa = geraNumeroCaixa();
    } catch (const db::UserError& e) {
        etq.numeroCaixa.clear();
        mensagem(e.message(), 20);
        throw FimExecucao{};
    }
}

// The sequence values of the label's box (its number, its id, its pre-label link's and its
// slaughter lots' ids), drawn in a short transaction of their own committed before the box's
// transaction begins: a box that is rolled back or undone never gives them back, on SQLite (whose
// sequences are rows that would roll back with the box) as on PostgreSQL. A draw that fails
// refuses the label with its message before any row is written, and ends the run.
void TGeraEtiquetaTesteira::Execucao::reservaCaixa(bool novoNumero) {
    reserva = {};
    if (!novoNumero && !etq.geraLoteEntrada && etq.atualizaLoteAbate != 1)
        return;
    try {
        db::Transaction t(c);
        if (novoNumero)
            etq.numeroCaixa = geraNumeroCaixa();
        if (etq.geraLoteEntrada) {
            reserva.idCaixa = proximoValor(c, "QELTA_PCP.SQ_LOTE_ENTRADA");
            if (etq.geraProducaoAutomatica)
                reserva.idAutomatica = proximoValor(c, "QELTA_PCP.SQ_PRODUCAO_AUTOMATICA");
        }
        if (etq.atualizaLoteAbate == 1)
            for (qsizetype i = 0; i < etq.listaLoteAbate.size(); ++i)
                reserva.idsLotes << proximoValor(c, "QELTA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE");
        t.commit();
    } catch (const db::UserError& e) {
        if (novoNumero)
            etq.numeroCaixa.clear();
        mensagem(e.message(), 20);
        etq.listaLoteAbate.clear();
        throw FimExecucao{};
    }
}

// The pallet the box goes on, read and held in the box's transaction: the station's pallet while
// it is open, else (closed meanwhile by another terminal) the item's open pallet the station would
// take (the oldest; this terminal's only with distinct pallets), else a new pallet opened like the
// closed one. A pallet is held by updating its row while it is open, so a closing in another
// session waits for the box's commit, and a pallet closed first is never chosen.
void TGeraEtiquetaTesteira::Execucao::palletAberto() {
    const auto segura = [this](const QVariant& id) {
        return c.execute(QStringLiteral("UPDATE QELTA_PCP.PALLET SET SITUACAO = 'I' WHERE ID_PALLET = :id "
                                        "AND SITUACAO = 'I'"),
                         {{QStringLiteral("id"), id}})
                   .rowsAffected > 0;
    };
    const QVariant pedido = db::normalized(etq.idPallet);
    if (pedido.isNull() || !pedido.isValid() || pedido.toDouble() <= 0 || segura(pedido))
        return;
    const db::ResultSet abertos = c.execute(
        QStringLiteral("SELECT P.ID_PALLET FROM QELTA_PCP.PALLET A JOIN QELTA_PCP.ITEM_TABELA_PCP I ON "
                       "I.ID_ITEM_TABELA_PCP = A.ID_ITEM_TABELA_PCP JOIN QELTA_PCP.PALLET P ON "
                       "P.ID_ITEM_TABELA_PCP = A.ID_ITEM_TABELA_PCP WHERE A.ID_PALLET = :pedido AND "
                       "P.SITUACAO = 'I' AND P.ORIGEM = 'P' AND (COALESCE(I.PALLET_DISTINTO, 0) <> 1 OR "
                       "P.NOME_TERMINAL = :terminal) ORDER BY P.ID_PALLET"),
        {{QStringLiteral("pedido"), pedido}, {QStringLiteral("terminal"), etq.nomeTerminal}});
    for (const auto& linha : abertos.rows) {
        if (segura(linha[0])) {
            etq.idPallet = db::normalized(linha[0]);
            return;
        }
    }
    const QVariant novo = proximoValor(c, "QELTA_PCP.SQ_PALLET");
    const db::ResultSet aberto = c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PALLET (ID_PALLET, SEQUENCIAL_PRODUTO, DATA_ABERTURA, USUARIO_ABERTURA, "
            "SITUACAO, CODIGO_ALMOXARIFADO, CODIGO_CLIENTE, ID_CAMARA, ID_ORDEM_VENDA, DESMONTAR_AUTOMATICO, "
            "ID_DESTINO_ABATE, TIPO, TARA_PALLET, TARA_RACK, TARA_STRECH, TARA_CANTONEIRA, "
            "ID_ITEM_TABELA_PCP, "
            "ORIGEM, NOME_TERMINAL) SELECT :novo, SEQUENCIAL_PRODUTO, qelta_sysdate(), TRIM(qelta_user()), "
            "'I', CODIGO_ALMOXARIFADO, NULL, NULL, NULL, DESMONTAR_AUTOMATICO, NULL, 'N', 0, 0, 0, 0, "
            "ID_ITEM_TABELA_PCP, 'P', :terminal FROM QELTA_PCP.PALLET WHERE ID_PALLET = :pedido"),
        {{QStringLiteral("novo"), novo},
         {QStringLiteral("terminal"), etq.nomeTerminal},
         {QStringLiteral("pedido"), pedido}});
    if (aberto.rowsAffected > 0)
        etq.idPallet = db::normalized(novo);
}

// The box row; DATA_ETIQUETA is the server's time of recording, which orders the station's summary.
void TGeraEtiquetaTesteira::Execucao::insereCaixa() {
    etq.producao = 1;
    const QVariant id = reserva.idCaixa;
    etq.idLoteEntradaGerado = id;
    const auto dia = [this](const char* param) {
        const QString valor = QStringLiteral(":") + QLatin1String(param);
        return c.dialect().truncDay(
            c.backend() == db::Backend::Sqlite ? valor : QStringLiteral("CAST(%1 AS TIMESTAMP)").arg(valor));
    };
    c.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, DATA_PRODUCAO, "
            "DATA_VALIDADE, "
            "DATA_IMPRESSA, SEQUENCIAL_PRODUTO, PESO, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, ID_PARAMETRO_LOTE, "
            "QUANTIDADE, "
            "TIPO_EMBALAGEM, TARA_TOTAL, TARA_EMBALAGEM, TARA_CAIXA, REIMPRESSAO, PRODUCAO, REPROCESSAMENTO, "
            "ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_ORDEM_VENDA, ID_IDIOMA, DATA_ABATE, DATA_CONGELAMENTO, "
            "SEXO, "
            "ID_LOTE_ANTERIOR, CODIGO_SIF, ID_LOCAL_PRODUCAO, ID_LINHA_PRODUCAO, ID_PALLET, NOME_TERMINAL, "
            "PESO_PADRAO_REAL, ID_PROCESSO, AGRUPARPROCESSO, UTILIZA_PROCESSO_PRODUCAO, QTDE_VARA, "
            "TARA_TOTAL_VARA, "
            "PESO_RECIPIENTE, ID_RECIPIENTE_INDUSTRIAL, ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM, "
            "DATA_ETIQUETA) "
            "VALUES (:id, :numero, ") +
            dia("producao") + QStringLiteral(", ") + dia("validade") + QStringLiteral(", ") +
            dia("impressa") +
            QStringLiteral(
                ", :produto, :peso, :tipo_mov, :especie, :param_lote, :qtd, :tipo_emb, :tara, "
                ":tara_emb, :tara_cx, "
                ":reimpressao, :producao_flag, :reprocessamento, :op, :item, :ov, :idioma, "
                ":abate, :congelamento, :sexo, "
                ":anterior, :sif, :local, :linha, :pallet, :terminal, :padrao, :processo, "
                ":agrupar, :utiliza, :vara, "
                ":tara_vara, :recipiente_peso, :recipiente, :recepcao, :rastreio, qelta_sysdate())"),
        {{QStringLiteral("id"), id},
         {QStringLiteral("numero"), etq.numeroCaixa},
         {QStringLiteral("producao"), etq.dataProducao},
         {QStringLiteral("validade"), etq.dataValidade},
         {QStringLiteral("impressa"), etq.dataImpressa},
         {QStringLiteral("produto"), etq.sequencialProduto},
         {QStringLiteral("peso"), etq.pesoLiquido},
         {QStringLiteral("tipo_mov"), etq.tipoMovimento},
         {QStringLiteral("especie"), etq.especieMovimento},
         {QStringLiteral("param_lote"), nuloQuandoZero(etq.idParametroLote)},
         {QStringLiteral("qtd"), etq.qtdPC},
         {QStringLiteral("tipo_emb"), etq.tipoEmbalagem},
         {QStringLiteral("tara"), etq.tara},
         {QStringLiteral("tara_emb"), etq.taraEmbalagem},
         {QStringLiteral("tara_cx"), etq.taraCaixa},
         {QStringLiteral("reimpressao"), etq.reimpressao},
         {QStringLiteral("producao_flag"), etq.producao},
         {QStringLiteral("reprocessamento"), etq.reprocessamento},
         {QStringLiteral("op"), etq.idTabelaPcp},
         {QStringLiteral("item"), etq.idItemTabelaPcp},
         {QStringLiteral("ov"), etq.idOrdemVenda},
         {QStringLiteral("idioma"), etq.idIdioma},
         {QStringLiteral("abate"), etq.dataAbate},
         {QStringLiteral("congelamento"), etq.dataCongelamento},
         {QStringLiteral("sexo"), etq.sexo},
         {QStringLiteral("anterior"), etq.idLoteAnteriorRep},
         {QStringLiteral("sif"), etq.codigoSif},
         {QStringLiteral("local"), etq.idLocalProducao},
         {QStringLiteral("linha"), etq.idLinhaProducao},
         {QStringLiteral("pallet"), etq.idPallet},
         {QStringLiteral("terminal"), etq.nomeTerminal},
         {QStringLiteral("padrao"), nuloQuandoZero(etq.pesoPadraoReal)},
         {QStringLiteral("processo"), nuloQuandoZero(etq.idProcesso)},
         {QStringLiteral("agrupar"), etq.agruparProcesso},
         {QStringLiteral("utiliza"), etq.utilizaProcessoProducao ? 1 : 0},
         {QStringLiteral("vara"), etq.qtdeVara},
         {QStringLiteral("tara_vara"), etq.taraTotalVara},
         {QStringLiteral("recipiente_peso"), etq.pesoRecipiente},
         {QStringLiteral("recipiente"), nuloQuandoZero(etq.idRecipienteIndustrial)},
         {QStringLiteral("recepcao"), etq.idRecepcaoOrigem},
         {QStringLiteral("rastreio"), etq.idRastreioOrigem}});

    if (etq.etiquetaInternaAberta) {
        // Each label goes into one box: a label another station packed meanwhile refuses this box.
        for (double idInterna : std::as_const(etq.idsEtiquetaInterna))
            if (c.execute(QStringLiteral("UPDATE QELTA_PCP.ETIQUETA_INTERNA SET ID_LOTE_ENTRADA = :caixa "
                                         "WHERE ID_ETIQUETA_INTERNA = :id AND "
                                         "(ID_LOTE_ENTRADA IS NULL OR ID_LOTE_ENTRADA = 0)"),
                          {{QStringLiteral("caixa"), id}, {QStringLiteral("id"), idInterna}})
                    .rowsAffected != 1)
                throw db::UserError(QString::fromUtf8("Etiqueta interna já utilizada em outra caixa!"));
    }
    if (etq.geraProducaoAutomatica) {
        const QVariant idAuto = reserva.idAutomatica;
        const QString plc = etq.PreEtiquetasLeitura + QLatin1Char('%') +
                            text::formatFloat(QStringLiteral("00"), etq.PreEtiquetaQtdePecas) +
                            QLatin1Char('%') + db::valueText(std::round(etq.pesoLiquido * 1000 * 1e6) / 1e6) +
                            QLatin1Char('g');
        c.execute(QStringLiteral(
                      "INSERT INTO QELTA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
                      "ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_PRODUCAO, DATA_CRIACAO, USUARIO_CRIACAO, "
                      "STRING_PLC, MENSAGEM_ERRO, ID_TABELA_PCP, ORIGEM_AUTOMATICA) VALUES (:id, :linha, "
                      ":pre, :caixa, :producao, qelta_sysdate(), qelta_user(), :plc, :msg, :op, '0')"),
                  {{QStringLiteral("id"), idAuto},
                   {QStringLiteral("linha"), etq.idLinhaProducao},
                   {QStringLiteral("pre"), etq.PreEtiquetaID},
                   {QStringLiteral("caixa"), id},
                   {QStringLiteral("producao"), etq.dataProducao},
                   {QStringLiteral("plc"), plc},
                   {QStringLiteral("msg"), QStringLiteral("Gerado Lote Entrada (Saída de Produção)")},
                   {QStringLiteral("op"), etq.idTabelaPcp}});
    }
}

void TGeraEtiquetaTesteira::Execucao::registraLotesAbate() {
    // A box inserted in this transaction has only the lot rows this list gave it: a lot seen
    // before adds to its row, a new one is inserted, without asking the database which.
    QVariantList vistos;
    for (qsizetype i = 0; i < etq.listaLoteAbate.size(); ++i) {
        const TLoteAbate& lote = etq.listaLoteAbate[i];
        const QVariant idNovo = reserva.idsLotes.value(i);
        const db::Params p{{QStringLiteral("caixa"), etq.idLoteEntradaGerado},
                           {QStringLiteral("lote"), lote.idLoteAbate},
                           {QStringLiteral("qtd"), lote.quantidadePeca},
                           {QStringLiteral("id"), idNovo}};
        const QVariant chave = db::normalized(lote.idLoteAbate);
        bool somou = false;
        if (!etq.geraLoteEntrada || vistos.contains(chave))
            somou = c.execute(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE "
                                             "SET QUANTIDADE_PECA = QUANTIDADE_PECA + :qtd "
                                             "WHERE ID_LOTE_ENTRADA = :caixa AND ID_LOTE_ABATE = :lote"),
                              p)
                        .rowsAffected > 0;
        if (!somou) {
            c.execute(
                QStringLiteral(
                    "INSERT INTO QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA_LOTE_ABATE, "
                    "ID_LOTE_ENTRADA, ID_LOTE_ABATE, QUANTIDADE_PECA) VALUES (:id, :caixa, :lote, :qtd)"),
                p);
            vistos.append(chave);
        }
    }
}

void TGeraEtiquetaTesteira::Execucao::colocaNaPrateleira() {
    QString tipo;
    if (etq.tipoPrateleira == QLatin1String("P"))
        tipo = QStringLiteral("%1.SEQUENCIAL_PRODUTO = :produto");
    else if (etq.tipoPrateleira == QLatin1String("A"))
        tipo = QStringLiteral("%1.SEQUENCIAL_PRODUTO IS NULL");
    else
        return; // no shelves of another kind
    const db::Params p{{QStringLiteral("produto"), etq.sequencialProduto}};
    const auto de = [&](const QString& alias) { return tipo.arg(alias); };
    const bool cheias =
        c.execute(
             QStringLiteral(
                 "SELECT COUNT(*) FROM QELTA_PCP.ITEM_PRATELEIRA IP WHERE IP.ID_LOTE_ENTRADA IS NOT NULL "
                 "AND IP.ID_ITEM_PRATELEIRA IN (SELECT MAX(I2.ID_ITEM_PRATELEIRA) "
                 "FROM QELTA_PCP.ITEM_PRATELEIRA I2 JOIN QELTA_PCP.PRATELEIRA P2 "
                 "ON P2.ID_PRATELEIRA = I2.ID_PRATELEIRA WHERE ") +
                 de(QStringLiteral("P2")) + QStringLiteral(" GROUP BY P2.NUMERO_PRATELEIRA)"),
             p)
            .scalar()
            .toDouble() > 0;
    const QString livres =
        QStringLiteral("SELECT IP.ID_ITEM_PRATELEIRA FROM QELTA_PCP.ITEM_PRATELEIRA IP "
                       "JOIN QELTA_PCP.PRATELEIRA PR ON PR.ID_PRATELEIRA = IP.ID_PRATELEIRA "
                       "WHERE IP.ID_LOTE_ENTRADA IS NULL AND ") +
        de(QStringLiteral("PR"));
    QString sql;
    if (cheias) {
        // Shelves full at their end: the first free place of each shelf number, lowest order first.
        sql = livres +
              QStringLiteral(
                  " AND IP.ORDEM = (SELECT MIN(I3.ORDEM) FROM QELTA_PCP.ITEM_PRATELEIRA I3 "
                  "JOIN QELTA_PCP.PRATELEIRA P3 ON P3.ID_PRATELEIRA = I3.ID_PRATELEIRA "
                  "WHERE I3.ID_LOTE_ENTRADA IS NULL AND P3.NUMERO_PRATELEIRA = PR.NUMERO_PRATELEIRA AND ") +
              de(QStringLiteral("P3")) +
              QStringLiteral(") ORDER BY PR.CORREDOR, PR.NUMERO_PRATELEIRA, IP.ID_ITEM_PRATELEIRA");
    } else {
        // The next order after the highest one occupied.
        sql = livres +
              QStringLiteral(
                  " AND IP.ORDEM = (SELECT COALESCE(MAX(I3.ORDEM), 0) + 1 FROM QELTA_PCP.ITEM_PRATELEIRA I3 "
                  "JOIN QELTA_PCP.PRATELEIRA P3 ON P3.ID_PRATELEIRA = I3.ID_PRATELEIRA "
                  "WHERE I3.ID_LOTE_ENTRADA IS NOT NULL AND ") +
              de(QStringLiteral("P3")) +
              (etq.tipoPrateleira == QLatin1String("P")
                   ? QStringLiteral(") ORDER BY PR.CORREDOR, PR.NUMERO_PRATELEIRA, IP.ID_ITEM_PRATELEIRA")
                   : QStringLiteral(") ORDER BY IP.ID_ITEM_PRATELEIRA"));
    }
    const QVariant vaga = c.execute(sql, p).scalar();
    if (!vaga.isValid())
        return; // no free place: the box stays off the shelves
    // The place is taken only while still free: another station's box may have taken it since it
    // was read (committed meanwhile). Then the next free place is chosen, seeing that one taken.
    const qint64 tomadas =
        c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = (SELECT "
                                 "ID_LOTE_ENTRADA FROM QELTA_PCP.LOTE_ENTRADA WHERE NUMERO_CAIXA = :numero) "
                                 "WHERE ID_ITEM_PRATELEIRA = :vaga AND ID_LOTE_ENTRADA IS NULL"),
                  {{QStringLiteral("numero"), etq.numeroCaixa}, {QStringLiteral("vaga"), vaga}})
            .rowsAffected;
    if (tomadas == 0)
        colocaNaPrateleira();
}

// The box and what hangs on it, in one transaction. A failure rolls all of it back; the reason
// is recorded as for an undone box, with the same codes and messages.
void TGeraEtiquetaTesteira::Execucao::gravaCaixa() {
    const bool insere = etq.geraLoteEntrada;
    const bool lotes = etq.atualizaLoteAbate == 1;
    const bool prateleira = etq.atualizaPrateleira;
    if (!insere && !lotes && !prateleira && !encerraItem)
        return;
    QString etapa;
    QString erro;
    bool falhou = false;
    bool fechou = false;
    try {
        db::Transaction t(c); // rolled back before the handler below runs
        etapa = QStringLiteral("05-");
        if (insere) {
            palletAberto();
            insereCaixa();
        }
        if (encerraItem)
            fechou =
                c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'C' "
                                         "WHERE ID_ITEM_TABELA_PCP = :item AND SEQUENCIAL_PRODUTO = :seq "
                                         "AND SITUACAO = 'A'"),
                          {{QStringLiteral("item"), etq.idItemTabelaPcp},
                           {QStringLiteral("seq"), etq.sequencialProduto}})
                    .rowsAffected > 0;
        etapa = QStringLiteral("06-");
        if (lotes)
            registraLotesAbate();
        etapa = QStringLiteral("01-");
        if (prateleira)
            colocaNaPrateleira();
        // A commit that fails is the box's failure, never the shelf's: the operator gets the
        // server's text and no label is made. When the session went away during it the box may
        // or may not be on the server; either way it has no label.
        etapa = QStringLiteral("05-");
        t.commit();
    } catch (const std::exception& e) {
        falhou = true;
        erro = mensagens::textoErro(e);
    }
    if (!falhou) {
        caixaGravada = insere;
        fechouItem = fechou;
        if (insere && etq.etiquetaInternaAberta)
            naInterface([](EtiquetaListener& l) { l.reabreEtiquetasInternas(); });
        return;
    }
    if (etapa == QLatin1String("01-")) {
        // A shelf that cannot take the box: no message, the label is not made.
        registraMotivo(etapa + erro);
        validouEtq = false;
        return;
    }
    const QString msg = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + erro;
    mensagem(msg, 12);
    registraMotivo(etapa + msg);
    etq.listaLoteAbate.clear();
    throw FimExecucao{};
}

// Records the reason a label's box was not kept when its writes were rolled back.
void TGeraEtiquetaTesteira::Execucao::registraMotivo(const QString& motivo) {
    if (!etq.geraLoteEntrada)
        return;
    try {
        server::call(c, QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.REGISTRA_NAO_IMPRESSAO"),
                     {etq.idLoteEntradaGerado, etq.numeroCaixa, motivo, etq.nomeTerminal});
    } catch (const std::exception&) {
    }
}

void TGeraEtiquetaTesteira::Execucao::desfaz(const QString& motivo) {
    if (!etq.atualizaPrateleira && !etq.geraLoteEntrada)
        return;
    db::Transaction t(c);
    if (etq.atualizaPrateleira)
        c.execute(
            QStringLiteral(
                "UPDATE QELTA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = NULL WHERE ID_LOTE_ENTRADA = :id"),
            {{QStringLiteral("id"), etq.idLoteEntradaGerado}});
    if (fechouItem) // the item this box closed is open again for the box made in its place
        c.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET SITUACAO = 'A' "
                                 "WHERE ID_ITEM_TABELA_PCP = :item AND SITUACAO = 'C'"),
                  {{QStringLiteral("item"), etq.idItemTabelaPcp}});
    if (etq.geraLoteEntrada) {
        const QString pkg = QStringLiteral("QELTA_PCP.PKG_LOTE_ENTRADA.");
        server::call(c, pkg + QStringLiteral("SET_CANCELANDO_IMPRESSAO"), {1});
        try {
            server::call(c, pkg + QStringLiteral("SET_MOTIVO_NAO_IMPRESSAO"), {motivo});
            server::call(c, pkg + QStringLiteral("EXCLUI_LOTE_ENTRADA"), {etq.idLoteEntradaGerado});
        } catch (...) {
            try {
                server::call(c, pkg + QStringLiteral("SET_CANCELANDO_IMPRESSAO"), {0});
            } catch (...) {
            }
            throw;
        }
        server::call(c, pkg + QStringLiteral("SET_CANCELANDO_IMPRESSAO"), {0});
    }
    t.commit();
    caixaGravada = false;
    fechouItem = false;
}

LayoutRequest TGeraEtiquetaTesteira::Execucao::pedidoLayout() {
    LayoutRequest r;
    r.idLoteEntrada = etq.geraLoteEntrada ? etq.idLoteEntradaGerado : etq.idLoteEntrada;
    r.numeroCaixa = etq.numeroCaixa;
    r.idIdioma = etq.idIdioma;
    r.dataImpressa = etq.dataImpressa;
    r.dataProducao = etq.dataProducao;
    r.pesoLiquido = etq.pesoLiquido;
    r.numeroLote = etq.numeroLote;
    r.dataValidade = etq.dataValidade;
    r.qtdPC = etq.qtdPC;
    r.codigoProduto = etq.codigoProduto;
    r.taraCaixa = etq.taraCaixa;
    r.taraEmbalagem = etq.taraEmbalagem;
    r.pesoBruto = etq.pesoBruto;
    r.sequencialProduto = etq.sequencialProduto;
    r.codigoEmpresa = etq.codigoEmpresa;
    r.codigoCliente = etq.codigoCliente;
    r.codigoFabricaCodBar = etq.codigoFabricaCodBar;
    r.codigoProdutoSimilar = etq.codigoProdutoSimilar;
    r.sequencialProdutoSimilar = etq.sequencialProdutoSimilar;
    r.idCarcacaPesagem = etq.idCarcacaPesagem;
    r.cracha = etq.cracha;
    r.dataAbate = etq.dataAbate;
    r.empresaConectada = m_g.m_sessao.empresaConectada;
    r.idPallet = etq.idPallet;
    r.idGancheira = etq.idGancheira;
    r.banda = etq.banda;
    r.rastreabilidade = etq.rastreabilidade;
    r.idTabelaPcp = etq.idTabelaPcp;
    r.idItemTabelaPcp = etq.idItemTabelaPcp;
    resolveStation(c, r, etq.nomeTerminal, etq.idLinhaProducao);
    return r;
}

// Prints the main or the secondary label; the result is the print's.
bool TGeraEtiquetaTesteira::Execucao::imprime(bool principal) {
    double id = etq.idLayoutImpressao;
    if (!principal) {
        if (std::trunc(etq.idLayoutImpressaoSecundaria) < 1)
            return true;
        id = etq.idLayoutImpressaoSecundaria;
    }
    const std::optional<LayoutExp> layout = loadLayout(c, id);
    if (!layout) {
        mensagem(QStringLiteral("Verifique a existência do Layout Informado(") +
                     text::formatFloat(QString(), id) + QStringLiteral(")!"),
                 20);
        throw FimExecucao{};
    }
    const LayoutRequest pedido = pedidoLayout();
    bool impressa = false;
    QString motivo;     // why the label failed, as recorded for its undone box
    bool usado = false; // the layout's use is recorded (after the run)
    if (layout->novoLayout) {
        // Rendered whole before anything is sent; a layout whose SQL finds no row is an error.
        QStringList rotulos;
        try {
            const TParametrosEtiquetaList params = templateLayoutParams(layout->sql, pedido);
            rotulos = renderTemplateLayout(c, params, id,
                                           resolucaoImpressora(c, pedido.codigoEmpresa, etq.nomeTerminal));
            if (rotulos.isEmpty()) {
                const QString m = mensagens::etiquetaSemDados(id, bindTemplateParams(layout->sql, params));
                mensagem(m, 20);
                motivo = QLatin1String(mensagens::kMotivoSemDados) + m;
            }
        } catch (const std::exception& e) {
            const QString m = mensagens::textoErro(e);
            mensagem(m, 20);
            motivo = QLatin1String(mensagens::kMotivoRenderizacao) + m;
            rotulos.clear();
        }
        if (!rotulos.isEmpty()) {
            avisaGs1(c.connectInfo() + QLatin1Char('|') + etq.nomeTerminal.toUpper() + QLatin1Char('|') +
                         QString::number(id, 'f', 0),
                     id, rotulos);
            try {
                for (const QString& rotulo : std::as_const(rotulos))
                    EnviaTextoPorta(rotulo, etq.portaImpressora);
                impressa = usado = true;
            } catch (const std::exception& e) {
                mensagem(mensagens::textoErro(e), 20); // why the printer failed
                motivo = mensagens::motivoFalhaImpressao();
            }
        }
    } else {
        const RecordPrint r = printRecordLabel(c, id, pedido, etq.portaImpressora, etq.numeroCaixa,
                                               [this](const QString& m) { mensagem(m, 20); });
        if (!r.message.isEmpty())
            mensagem(r.message, r.largeMessage ? 20 : 12);
        impressa = r.impressa;
        motivo = r.motivo;
        usado = r.layoutFound;
    }
    if (usado && !layoutsImpressos.contains(id))
        layoutsImpressos << id;
    if (!impressa && !motivo.isEmpty() && caixaGravada)
        desfaz(motivo); // once per failed label: the box is gone afterwards
    etiquetaImpressa = impressa;
    return impressa;
}

void TGeraEtiquetaTesteira::Execucao::roda() {
    const int pedidas = etq.qtdEtiquetas;
    etq.iteracaoEtiquetas = 0;
    etq.qtdEtiquetas = pedidas <= 0 ? 1 : pedidas;
    naInterface([&](EtiquetaListener& l) {
        l.inicioEtiquetas(QStringLiteral("Etiquetas : 1 de ") + QString::number(pedidas), etq.qtdEtiquetas);
    });
    bool resultado = false;
    try {
        // A second copy prints a box that exists, with the box's own values; it is one label and
        // never draws a number or writes a box.
        if (etq.seta2ViaImpressa && !etq.geraLoteEntrada) {
            if (!carregaCaixaExistente(c, etq)) {
                mensagem(QStringLiteral("Número de Etiqueta inexistente!"), 20);
                throw FimExecucao{};
            }
            etq.qtdEtiquetas = 1;
            leCodigoFabrica();
        }
        for (int i = 0; i < etq.qtdEtiquetas; ++i) {
            if (m_g.m_terminar.load())
                break;
            etq.iteracaoEtiquetas += 1;
            caixaGravada = false;
            encerraItem = fechouItem = false;
            etiquetaImpressa = false;
            // The first label keeps a number it was given; the others draw theirs. "ISENTO" (exempt)
            // is kept on every label of a run that writes no box; box rows take unique numbers, so
            // a run writing a box per label draws them after the first as for any other number.
            const bool isento = etq.numeroCaixa.toUpper() == QLatin1String("ISENTO");
            bool novoNumero =
                etq.numeroCaixa.isEmpty() || (etq.iteracaoEtiquetas > 1 && (!isento || etq.geraLoteEntrada));
            // A new box's number is drawn with its ids after the checks (a refused box takes none);
            // a label without a new box draws it at once.
            if (novoNumero) {
                leCodigoFabrica();
                if (!etq.geraLoteEntrada) {
                    sorteiaNumero();
                    novoNumero = false;
                } else {
                    etq.numeroCaixa.clear();
                }
            }
            validouEtq = true;
            etq.retornoValidacaoTesteira = true;
            sincroniza();
            if (etq.validaTesteira) {
                ResultadoValidacao v;
                try {
                    v = ValidaTesteira(c, etq,
                                       [this](const QString& t, int f, bool s) { mensagem(t, f, s); });
                } catch (const std::exception& e) {
                    mensagem(mensagens::textoErro(e), 12);
                    v.valida = false;
                }
                if (v.encerraExecucao)
                    throw FimExecucao{};
                validouEtq = v.valida;
                encerraItem = v.valida && v.encerraItem;
            }
            if (validouEtq) {
                reservaCaixa(novoNumero);
                gravaCaixa();
            }
            sincroniza();
            if (validouEtq && etq.imprimeTesteira) {
                if (etq.seta2ViaImpressa) {
                    db::Transaction t(c);
                    c.execute(
                        QStringLiteral(
                            "UPDATE QELTA_PCP.LOTE_ENTRADA SET SEGUNDA_VIA = 1 WHERE NUMERO_CAIXA = :n"),
                        {{QStringLiteral("n"), etq.numeroCaixa}});
                    c.execute(
                        QStringLiteral(
                            "INSERT INTO QELTA_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, "
                            "ESTACAO, DATA, USUARIO) VALUES (:id, :motivo, :estacao, qelta_sysdate(), "
                            "qelta_user())"),
                        {{QStringLiteral("id"), etq.idLoteEntrada},
                         {QStringLiteral("motivo"), etq.idMotivoSegundaVia},
                         {QStringLiteral("estacao"), etq.nomeTerminal}});
                    t.commit();
                }
                bool ok = imprime(true);
                if (ok)
                    ok = imprime(false);
                if (!ok && etq.seta2ViaImpressa)
                    c.execute(
                        QStringLiteral(
                            "UPDATE QELTA_PCP.LOTE_ENTRADA SET SEGUNDA_VIA = 0 WHERE NUMERO_CAIXA = :n"),
                        {{QStringLiteral("n"), etq.numeroCaixa}});
            }
            const QString status = QStringLiteral("Etiquetas Impressas: ") +
                                   QString::number(etq.iteracaoEtiquetas) + QStringLiteral(" de ") +
                                   QString::number(etq.qtdEtiquetas);
            bool palletOk = true;
            naInterface([&](EtiquetaListener& l) {
                l.etiquetaConcluida(status);
                palletOk = l.reabreConsultas();
            });
            if (!palletOk)
                mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20);
            if (validouEtq && (etiquetaImpressa || !etq.imprimeTesteira)) {
                bool banner = false;
                naInterface([&](EtiquetaListener& l) { banner = l.confirmacaoPesagem(true); });
                if (banner) {
                    QThread::msleep(800);
                    naInterface([](EtiquetaListener& l) { l.confirmacaoPesagem(false); });
                }
                etq.retornoValidacaoTesteira = true;
            } else {
                etq.retornoValidacaoTesteira = etiquetaImpressa;
            }
            sincroniza();
        }
        resultado = etq.retornoValidacaoTesteira;
    } catch (const FimExecucao&) {
        resultado = false;
    } catch (const std::exception& e) {
        // An error the run did not expect (a lost session, a failed undo): shown, and the run ends.
        try {
            if (c.inTransaction())
                c.rollback();
        } catch (...) {
        }
        mensagem(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + mensagens::textoErro(e), 12);
        resultado = false;
    }
    etq.retornoValidacaoTesteira = resultado;
    etq.listaLoteAbate.clear();
    sincroniza();
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etiqueta, const SessaoBanco& sessao,
                                             EtiquetaListener* listener)
    : m_etiqueta(etiqueta), m_sessao(sessao), m_listener(listener) {}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() {
    if (m_guarda)
        m_guarda->deleteLater();
}

TEtiqueta TGeraEtiquetaTesteira::etiqueta() const {
    std::lock_guard lock(m_mutex);
    return m_etiqueta;
}

std::shared_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etiqueta,
                                                                       const SessaoBanco& sessao,
                                                                       EtiquetaListener* listener,
                                                                       bool etqInterna) {
    return CriarEtq(etiqueta, sessao, listener, nullptr, etqInterna);
}

std::shared_ptr<TGeraEtiquetaTesteira>
TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etiqueta, const SessaoBanco& sessao,
                                std::shared_ptr<EtiquetaListener> listener, bool etqInterna) {
    EtiquetaListener* l = listener.get();
    return CriarEtq(etiqueta, sessao, l, std::move(listener), etqInterna);
}

std::shared_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etiqueta,
                                                                       const SessaoBanco& sessao,
                                                                       EtiquetaListener* listener,
                                                                       std::shared_ptr<EtiquetaListener> dono,
                                                                       bool etqInterna) {
    Q_UNUSED(etqInterna);
    std::shared_ptr<TGeraEtiquetaTesteira> g(new TGeraEtiquetaTesteira(etiqueta, sessao, listener));
    g->m_etiqueta.etiquetaInterna = false;
    g->m_etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
    g->m_etiqueta.dataBaseName = etiqueta.dataBaseName.trimmed().isEmpty() ? QStringLiteral("data_base")
                                                                           : etiqueta.dataBaseName.trimmed();
    g->m_guarda = new GuardaEtiqueta;
    g->m_donoListener = std::move(dono);
    QThread* worker = QThread::create([g] { g->Execute(); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return g;
}

std::shared_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::ExecutaAqui(const TEtiqueta& etiqueta,
                                                                          const SessaoBanco& sessao,
                                                                          EtiquetaListener* listener) {
    std::shared_ptr<TGeraEtiquetaTesteira> g(new TGeraEtiquetaTesteira(etiqueta, sessao, listener));
    g->Execute();
    return g;
}

void TGeraEtiquetaTesteira::Execute() {
    bool resultado = false;
    std::unique_ptr<db::Connection> c;
    QList<double> layouts;
    {
        QMutexLocker lock(&printLock());
        try {
            c = sessoes().toma(m_sessao);
        } catch (const std::exception& e) {
            if (m_listener && m_guarda) {
                const QString texto =
                    QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + mensagens::textoErro(e);
                EtiquetaListener* l = m_listener;
                if (QThread::currentThread() == m_guarda->thread())
                    l->mensagem(texto, 12, true);
                else
                    QMetaObject::invokeMethod(
                        m_guarda, [l, texto] { l->mensagem(texto, 12, true); }, Qt::BlockingQueuedConnection);
            }
        }
        if (c) {
            Execucao run(*this, *c);
            run.roda();
            resultado = etiqueta().retornoValidacaoTesteira;
            layouts = run.layoutsImpressos;
        }
    }
    if (c) {
        registraUsoLayouts(*c, etiqueta().nomeTerminal, layouts);
        // A run that failed may have lost its session (a server that went away): only a
        // session that just served a good run is kept for the next one.
        if (resultado)
            sessoes().devolve(m_sessao, std::move(c));
        c.reset();
    }
    m_retorno = resultado;
    m_terminado = true;
    if (m_listener && m_guarda) {
        EtiquetaListener* l = m_listener;
        if (QThread::currentThread() == m_guarda->thread())
            l->processoTerminado(resultado);
        else
            QMetaObject::invokeMethod(
                m_guarda,
                [l, dono = m_donoListener, resultado] {
                    (void)dono; // keeps the listener for this last call
                    l->processoTerminado(resultado);
                },
                Qt::QueuedConnection);
    }
}

} // namespace qelta::labels
