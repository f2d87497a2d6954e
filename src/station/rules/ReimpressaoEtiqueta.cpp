// Second copy and last-box reprint: EstacaoCore members and the queries they read.

#include "station/rules/ReimpressaoEtiqueta.h"

#include "labels/GeraEtiqueta.h"
#include "platform/db/Values.h"
#include "platform/text/Format.h"
#include "scales/ScaleLink.h"
#include "station/rules/ConfirmacaoCaixa.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/NumeroEtiqueta.h"

#include <QSerialPort>

namespace qelta::station {

namespace {
// Accented literals in this file are UTF-8, so they go through this helper to keep "°" and "ç"
// intact.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

// The number is trimmed before the lookup. The product join is an inner one, so a box whose
// product row is gone comes back empty, as an unknown number does; order item, material and
// layouts are left joins and may be absent. In the ATIVO case the order item's layout decides
// first: with an inactive item layout and an active material layout the result is 0, not a fall
// back to the material's flag.
Registro caixaParaCopia(db::Connection& c, const QString& numeroCaixa) {
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT L.ID_LOTE_ENTRADA, L.SEGUNDA_VIA, P.CODIGO_PRODUTO, L.SEQUENCIAL_PRODUTO, "
            "P.IMPRIMIR_ETIQUETA_PRODUCAO, COALESCE(I.ID_LAYOUT_EXP, M.ID_LAYOUT_EXP) AS ID_LAYOUT_EXP, "
            "I.ID_LAYOUT_EXP_SECUNDARIO, L.ID_IDIOMA, "
            "CASE WHEN LI.ID_LAYOUT_EXP IS NOT NULL THEN COALESCE(LI.ATIVO, 0) "
            "WHEN LM.ID_LAYOUT_EXP IS NOT NULL THEN COALESCE(LM.ATIVO, 0) ELSE 0 END AS ATIVO "
            "FROM QELTA_PCP.LOTE_ENTRADA L "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
            "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
            "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP "
            "LEFT JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = L.ID_TABELA_PCP "
            "LEFT JOIN QELTA_VEN.LAYOUT_EXP LI ON LI.ID_LAYOUT_EXP = I.ID_LAYOUT_EXP "
            "LEFT JOIN QELTA_VEN.LAYOUT_EXP LM ON LM.ID_LAYOUT_EXP = M.ID_LAYOUT_EXP "
            "WHERE L.NUMERO_CAIXA = :numero"),
        {{QStringLiteral("numero"), numeroCaixa.trimmed()}});
    // Just the first row is taken; callers tell "no such box" by vazio().
    return r.empty() ? Registro() : Registro(r, 0);
}

// Counts the recorded copies themselves, while the box's SEGUNDA_VIA mark is a separate value;
// decideSegundaVia needs both.
int segundasVias(db::Connection& c, const QVariant& idLoteEntrada) {
    return c
        .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = :caixa"),
                 {{QStringLiteral("caixa"), idLoteEntrada}})
        .scalar()
        .toInt();
}

double limiteSegundaVia(db::Connection& c, const QVariant& empresa) {
    return db::normalized(c.execute(QStringLiteral("SELECT QUANTIDADE_SEGUNDA_VIA FROM QELTA_PCP.PARAMETROS "
                                                   "WHERE CODIGO_EMPRESA = :empresa"),
                                    {{QStringLiteral("empresa"), empresa}})
                              .scalar())
        .toDouble();
}

// Limit 2 with 1 copy: 2 > 1, so no message and it prints. Limit 2 with 2 copies on a marked box:
// message and refusal. Limit 0 with 0 copies on an unmarked box: message, yet it prints. An equal
// count already reaches the limit.
DecisaoSegundaVia decideSegundaVia(double limite, int copias, bool marcada) {
    DecisaoSegundaVia d;
    d.mensagem = !(limite > copias);
    d.imprime = !(d.mensagem && marcada);
    return d;
}

QString mensagemLimiteSegundaVia(const QString& numeroCaixa, double limite) {
    return u8("A quantidade permitida de 2° Via para etiqueta \"") + numeroCaixa +
           u8("\" foi atingida. Limite: ") + db::valueText(limite);
}

// The joins to line and order are inner even without an order filter, so a box lacking either is
// not found, and the company is taken from the line rather than the box.
QString ultimaCaixaTerminal(db::Connection& c, const QVariant& empresa, double idTabelaPcp,
                            const QString& terminal, const QString& origem) {
    db::Params p{{QStringLiteral("empresa"), empresa},
                 {QStringLiteral("terminal"), terminal},
                 {QStringLiteral("origem"), origem}};
    QString ordem;
    // The filter text and its parameter are added together, so the statement has no placeholder
    // without a value. With 0 or less neither is added and the newest box of any order qualifies.
    if (idTabelaPcp > 0) {
        ordem = QStringLiteral(" AND L.ID_TABELA_PCP = :ordem");
        p.add(QStringLiteral("ordem"), idTabelaPcp);
    }
    // Boxes with the same DATA_ETIQUETA are settled by the higher ID_LOTE_ENTRADA, which keeps the
    // answer stable.
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT L.NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA L "
                       "JOIN QELTA_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
                       "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = L.ID_TABELA_PCP "
                       "WHERE L.PRODUCAO = 1 AND LP.CODIGO_EMPRESA = :empresa AND L.NOME_TERMINAL = :terminal "
                       "AND T.ORIGEM = :origem") +
            ordem +
            QStringLiteral(" ORDER BY L.DATA_ETIQUETA DESC, L.ID_LOTE_ENTRADA DESC LIMIT 1"),
        p);
    return r.empty() ? QString() : db::normalized(r.rows[0][0]).toString();
}

// The reprint job's calls: messages to the station's boxes, the end counted; nothing of a new box
// (summary, pallet, banner) happens for a copy.
class EstacaoCore::OuvinteReimpressao : public labels::EtiquetaListener {
public:
    explicit OuvinteReimpressao(EstacaoCore& core) : m_core(&core) {}
    // A job may still share this listener when the station lets go of it. Clearing the pointer
    // turns its later calls into no-ops instead of calls on a station that may be gone.
    void solta() { m_core = nullptr; }
    void mensagem(const QString& texto, int tamanhoFonte, bool somErro) override {
        if (m_core)
            m_core->mensagemDoJob(texto, tamanhoFonte, somErro);
    }
    // The result flag is ignored: a failed copy counts as finished too, so the counter can catch
    // up with m_reimpressoesIniciadas.
    void processoTerminado(bool) override {
        if (m_core)
            m_core->protegido([&] { ++m_core->m_reimpressoesConcluidas; });
    }

private:
    EstacaoCore* m_core;
};

// Detach first, then drop the station's reference: reset alone would leave a listener that is
// still held elsewhere pointing at the core. A later iniciaReimpressao creates a new one.
void EstacaoCore::fimReimpressao() {
    if (m_ouvinteReimpressao)
        m_ouvinteReimpressao->solta();
    m_ouvinteReimpressao.reset();
}

// The job both actions hand to the label engine: the box's existing label on the login's port
// with the layouts and language of the rule below. A copy writes no box and draws no number; it
// is recorded as a second copy of the box, by this terminal.
labels::TEtiqueta EstacaoCore::trabalhoReimpressao(const Registro& cx, const QString& numero) {
    labels::TEtiqueta e;
    // These switches are what keep a copy from being treated as a new box; seta2ViaImpressa below
    // marks it as a second copy instead.
    e.geraLoteEntrada = e.validaTesteira = e.atualizaPrateleira = e.usaSpoolImpressora = false;
    e.seta2ViaImpressa = true;
    const bool etapas = m_login.possuiEtapas();
    // imprimeEtiquetaCaixa gets a record holding just the product's print flag, taken from the
    // box's row and not from the product on screen. The process is passed only when the login
    // works with stages; otherwise it is a null value.
    Registro detalhes;
    detalhes.define(QStringLiteral("IMPRIMIR_ETIQUETA_PRODUCAO"), cx.valor(QStringLiteral("IMPRIMIR_ETIQUETA_PRODUCAO")));
    e.imprimeTesteira = imprimeEtiquetaCaixa(
        m_conn, detalhes, etapas, linha().valor(QStringLiteral("ID_LINHA_PRODUCAO")),
        etapas ? m_login.processo().valor(QStringLiteral("ID_PROCESSO")) : QVariant());
    e.qtdEtiquetas = 1;
    e.numeroCaixa = numero;
    e.idLoteEntrada = cx.valor(QStringLiteral("ID_LOTE_ENTRADA"));
    e.nomeTerminal = nomeTerminal;
    // idMotivoSegundaVia is not set here: B_SegundaViaClick fills it in afterwards, and
    // B_UltimaEtiquetaClick leaves it at its default.
    e.portaImpressora = m_login.portaImpressora.trimmed();
    // Layouts: the box's own when the station prints with the order's layouts, else the fixed one.
    if (layout_padrao && !cx.texto(QStringLiteral("ID_LAYOUT_EXP")).isEmpty()) {
        e.idLayoutImpressao = cx.numero(QStringLiteral("ID_LAYOUT_EXP"));
        e.idLayoutImpressaoSecundaria = cx.numero(QStringLiteral("ID_LAYOUT_EXP_SECUNDARIO"));
    } else {
        // The secondary layout keeps its default here, since the fixed layout has no pair.
        e.idLayoutImpressao = layout_impressao;
    }
    // Language: the station's when it has one, else the box's.
    if (caixa.idIdioma != 0)
        e.idIdioma = caixa.idIdioma;
    else if (!cx.texto(QStringLiteral("ID_IDIOMA")).isEmpty())
        e.idIdioma = cx.valor(QStringLiteral("ID_IDIOMA"));
    // Line and company are those of the station now, which need not be those the box was produced
    // on.
    e.idLinhaProducao = linha().numero(QStringLiteral("ID_LINHA_PRODUCAO"));
    e.codigoEmpresa = linha().valor(QStringLiteral("CODIGO_EMPRESA"));
    return e;
}

// The listener and the label session are made at the first reprint and reused by later ones, the
// listener until fimReimpressao drops it.
void EstacaoCore::iniciaReimpressao(const labels::TEtiqueta& e) {
    if (!m_ouvinteReimpressao)
        m_ouvinteReimpressao = std::make_shared<OuvinteReimpressao>(*this);
    if (!m_sessaoEtiqueta)
        m_sessaoEtiqueta = std::make_shared<labels::SessaoBanco>(labels::SessaoBanco::de(m_conn));
    // Counted before the job is created, so a job that ends during the call cannot make the
    // finished count overtake the started one.
    ++m_reimpressoesIniciadas;
    m_reimpressao = labels::TGeraEtiquetaTesteira::CriarEtq(
        e, *m_sessaoEtiqueta, std::static_pointer_cast<labels::EtiquetaListener>(m_ouvinteReimpressao));
}

// Every exit after the first test must run fim, which undoes the pause; once the buttons are
// disabled, libera must run before it. The permission checks come before that point, so a refusal
// needs fim alone.
void EstacaoCore::B_SegundaViaClick() {
    if (!m_visao.segundaVia)
        return;
    // 1. Weighing pauses; a serial scale's port and the reader's port close meanwhile.
    const bool serial = m_link && m_link->conectada() && qobject_cast<QSerialPort*>(m_link->dispositivo());
    // Set only when a serial port is closed here; fim then reconnects. A scale on another kind of
    // device keeps its connection and must not be opened twice.
    bool religa = false;
    if (m_link && m_link->conectada()) {
        pesagemAtiva = false;
        m_engine.setPesagemAtiva(false);
    }
    if (serial) {
        m_link->fecha();
        religa = true;
    }
    if (m_leitor && m_leitor->isOpen())
        m_leitor->close();
    // 2.
    producao = false;
    segunda_via = true;
    ultima_etiqueta = Estorno = false;
    // Captures by reference, so it sees the final religa and runs the same restoration from each
    // exit.
    const auto fim = [&] {
        // 8.
        if (religa) {
            // Weighing is switched on in both the station and the engine before the scale is
            // connected again, matching the pair switched off above.
            pesagemAtiva = true;
            m_engine.setPesagemAtiva(true);
            conectaBalanca();
        }
        // 9.
        if (m_login.arquivo_balanca.isEmpty()) {
            pesagemAtivaSemArquivo(true);
            limpaBufferBalanca();
        }
        producao = true;
        avisa();
    };
    // 3-4. The right is the typed user's, not the login's.
    const std::optional<QString> usuario = m_listener.verificaSenha();
    // No user means the password step gave none: nothing has been printed and the buttons are
    // still untouched.
    if (!usuario) {
        fim();
        return;
    }
    if (!funcionario(m_conn, *usuario).flag(QStringLiteral("PERMITE_IMPRESSAO_2_VIA"))) {
        MensagemEstacao m;
        m.texto2 = u8("Usuário sem permissão para emitir segunda via de etiqueta! Verifique as permissões no "
                      "cadastro de funcionário!");
        m_listener.mensagem(m);
        fim();
        return;
    }
    // 5.
    Habilita_Desabilita_Botoes(0);
    const QVariant empresa = linha().valor(QStringLiteral("CODIGO_EMPRESA"));
    // The dialogue's rules live on this stack frame and call back into the station, so they must
    // not be kept after this method returns.
    NumeroEtiquetaCore dialogo(m_conn, [this](const QString& t) {
        MensagemEstacao m;
        m.texto = t;
        m_listener.mensagem(m);
    });
    dialogo.empresaLinha = empresa;
    dialogo.tipoLeitor = m_login.parametroPeriferico.TipoLeitor;
    // A language set in the dialogue goes to the station's idioma_padrao, not into the job;
    // trabalhoReimpressao reads caixa.idIdioma and the box's own language.
    dialogo.aoDefinirIdioma = [this](const QVariant& i) { idioma_padrao = i; };
    dialogo.protege = [this](std::function<void()> f) { protegido(f); };
    const auto libera = [&] {
        // 7.
        Habilita_Desabilita_Botoes(1);
        m_visao.campoProduto = m_visao.pesquisaProduto = m_visao.campoPecas = false;
        m_visao.campoProdutoCinza = true;
        m_visao.campoPecasBranco = false;
        if (!multiplas_etiquetas && !ehDesossaOuEmbutidos())
            confirmacaoDesligada();
    };
    // A dialogue that returns false skips the whole block and goes straight to restoring the
    // screen.
    if (m_listener.numeroEtiqueta(dialogo, QStringLiteral("Segunda Via"))) {
        // 6.
        const QString numero = dialogo.numeroCaixa();
        // An empty number is not looked up, and the empty branch below comes first so that it is
        // not reported as a nonexistent label.
        const Registro cx = numero.isEmpty() ? Registro() : caixaParaCopia(m_conn, numero);
        if (numero.isEmpty()) {
        } else if (cx.vazio()) {
            MensagemEstacao m;
            m.texto = u8("Número de Etiqueta inexistente!");
            // 0 covers an inactive layout as well as a box with no layout at all.
            m_listener.mensagem(m);
        } else if (cx.numero(QStringLiteral("ATIVO")) == 0) {
            m_listener.aviso(u8("Atenção"), u8("Operação não permitida! Tipo Etiqueta não informado no cadastro de "
                                               "Materiais, na Aba Geral!"));
        } else {
            // Limit and count are read at each request, so copies recorded by other terminals are
            // counted too.
            const double limite = limiteSegundaVia(m_conn, empresa);
            const DecisaoSegundaVia d =
                decideSegundaVia(limite, segundasVias(m_conn, cx.valor(QStringLiteral("ID_LOTE_ENTRADA"))),
                                 cx.numero(QStringLiteral("SEGUNDA_VIA")) != 0);
            // The two tests are independent: with the limit reached on an unmarked box the
            // operator sees the message and the label is still printed.
            if (d.mensagem) {
                MensagemEstacao m;
                m.texto = mensagemLimiteSegundaVia(numero, limite);
                m.tamanhoFonte = 15;
                m_listener.mensagem(m);
            }
            if (d.imprime) {
                labels::TEtiqueta e = trabalhoReimpressao(cx, numero);
                // Text that is not a number, or is empty, becomes 0.
                e.idMotivoSegundaVia = dialogo.motivo.trimmed().toDouble();
                iniciaReimpressao(e);
            }
        }
    }
    libera();
    fim();
}

// The frames are detached even before the button's own test, so that exit also goes through fim.
// decideSegundaVia is not consulted here: the number of copies does not hold back a reprint of the
// last box.
void EstacaoCore::B_UltimaEtiquetaClick() {
    // 1. Scale frames are ignored meanwhile; at the end the confirmation is off and they flow again.
    QIODevice* dispositivoBalanca = m_link ? m_link->pacotes().device() : nullptr;
    if (dispositivoBalanca)
        m_link->pacotes().detach();
    // Attaches the same device that was detached, and only if there was one and the link still
    // exists.
    const auto fim = [&] {
        m_visao.confirmar = false;
        if (dispositivoBalanca && m_link)
            m_link->pacotes().attach(dispositivoBalanca);
        avisa();
    };
    if (!m_visao.ultimaEtiqueta) {
        fim();
        return;
    }
    // Used only by the exits after the reader is closed; the earlier refusals leave the weighing
    // state as it was.
    const auto semArquivo = [&] {
        // 9.
        if (m_login.arquivo_balanca.isEmpty()) {
            pesagemAtivaSemArquivo(true);
            limpaBufferBalanca();
        }
    };
    // 2-3.
    const std::optional<QString> usuario = m_listener.verificaSenha();
    if (!usuario) {
        fim();
        return;
    }
    if (!funcionario(m_conn, *usuario).flag(QStringLiteral("PERMITE_REIMPRESSAO_ETIQUETAS"))) {
        m_listener.mensagemGrande(u8("Usuário sem permissão para Reimprimir Etiquetas! Verificar permissões no "
                                     "cadastro de Funcionários, aba \"Produção\"!"),
                                  24, true);
        fim();
        return;
    }
    // 4.
    if (m_leitor && m_leitor->isOpen())
        m_leitor->close();
    // The mode flags exclude each other, so the other three are cleared before ultima_etiqueta is
    // set.
    producao = segunda_via = Estorno = false;
    ultima_etiqueta = true;
    Habilita_Desabilita_Botoes(0);
    // 5-6. This terminal's newest box of the current order.
    const QString numero = ultimaCaixaTerminal(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")),
                                               vIdTabelaPcP, nomeTerminal, Origem);
    if (numero.isEmpty()) {
        MensagemEstacao m;
        m.texto = u8("Etiqueta Inexistente!");
        m_listener.mensagem(m);
        m_visao.producao = true;
        semArquivo();
        fim();
        return;
    }
    // 7.
    const Registro cx = caixaParaCopia(m_conn, numero);
    if (cx.vazio()) {
        m_listener.mensagemGrande(u8("Etiqueta \"") + numero + u8("\" não localizada !"), 24, true);
        semArquivo();
        fim();
        return;
    }
    if (cx.numero(QStringLiteral("ATIVO")) == 0) {
        m_listener.aviso(u8("Atenção"), u8("Layout (") + db::valueText(cx.numero(QStringLiteral("ID_LAYOUT_EXP"))) +
                                            u8(") encontra-se Inativo! Alterar o layout do Produto Origem para "
                                               "prosseguir com a copia!"));
        semArquivo();
        fim();
        return;
    }
    // 8. The copy is recorded as a second copy of the box by this terminal, without a reason.
    iniciaReimpressao(trabalhoReimpressao(cx, numero));
    // The screen is released once the job is handed over, without waiting for
    // m_reimpressoesConcluidas.
    Habilita_Desabilita_Botoes(1);
    m_visao.campoProduto = m_visao.pesquisaProduto = m_visao.campoPecas = false;
    m_visao.campoProdutoCinza = true;
    m_visao.campoPecasBranco = false;
    if (!multiplas_etiquetas && !ehDesossaOuEmbutidos())
        confirmacaoDesligada();
    semArquivo();
    fim();
}

} // namespace qelta::station
