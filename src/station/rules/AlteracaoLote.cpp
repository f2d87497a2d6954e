// Lot change ("<Alt+F9>&Lote"): an operator with the right picks another production lot, either
// for the following boxes until he switches back, or definitively for the order item.

#include "scales/ScaleLink.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

namespace qelta::station {

namespace {

// Built once, on the first call, and then shared by reference.
const QString& legendaLoteInicial() {
    static const QString t = QStringLiteral("<Alt+F9>&Lote");
    return t;
}

// The lots a station may change to: the company's lots of the station's origin and operation that
// the user may use.
const QString kLotesPermitidos = QStringLiteral(
    "FROM QELTA_PCP.PARAMETRO_LOTE PL WHERE PL.CODIGO_EMPRESA = :empresa AND PL.ORIGEM = :origem AND "
    "UPPER(COALESCE(PL.OPERACAO, '')) = :operacao AND EXISTS (SELECT 1 FROM "
    "QELTA_PCP.PARAMETRO_LOTE_USUARIO U WHERE U.ID_PARAMETRO_LOTE = PL.ID_PARAMETRO_LOTE AND "
    "UPPER(TRIM(U.USUARIO)) = :usuario)");

} // namespace

// Looks one lot up under the same conditions as the search list, so a lot outside the user's
// rights and a lot that does not exist both give an empty Registro. Callers test vazio() and
// cannot tell the two apart.
Registro loteParaEstacao(db::Connection& c, const QVariant& empresa, const QString& numero,
                         const QString& origem, const QString& operacao, const QString& usuario) {
    bool numerico = false;
    // A blank number counts as lot 0 and is still looked up. Text such as "12a" fails the
    // conversion and returns empty without a query.
    const double n = (numero.trimmed().isEmpty() ? QStringLiteral("0") : numero.trimmed()).toDouble(&numerico);
    if (!numerico)
        return {};
    // The query upper-cases its operation and user columns, so both values are upper-cased here as
    // well; the origin is compared exactly as given.
    const db::ResultSet r =
        c.execute(QStringLiteral("SELECT PL.* ") + kLotesPermitidos + QStringLiteral(" AND PL.NUMERO_LOTE = :numero"),
                  {{QStringLiteral("empresa"), empresa},
                   {QStringLiteral("origem"), origem},
                   {QStringLiteral("operacao"), operacao.toUpper()},
                   {QStringLiteral("usuario"), usuario.trimmed().toUpper()},
                   {QStringLiteral("numero"), n}});
    return r.empty() ? Registro() : Registro(r, 0);
}

// Works as a toggle on caixa.loteEscolhidoUsuario: when it is set, the click goes back; otherwise
// it checks the right, pauses weighing, runs the dialog, applies the lot and resumes weighing.
void EstacaoCore::B_LoteClick() {
    // Back to the order's lot.
    if (caixa.loteEscolhidoUsuario) {
        // Going back comes before the permission checks, so it asks for no right and opens no
        // dialog.
        caixa.loteEscolhidoUsuario = false;
        m_visao.legendaLote = legendaLoteInicial();
        atualizaLegendaLote();
        return;
    }
    auto semPermissao = [this](const QString& usuario) {
        MensagemEstacao m;
        m.texto = u8("O usuário \"") + usuario + u8("\" não possui permissão para alterar o lote!");
        m.tamanhoFonte = 13;
        m_listener.mensagem(m);
    };
    const Registro f = funcionario(m_conn, m_login.usuario());
    // A user without an employee record ends the click silently, with no message.
    if (f.vazio())
        return;
    if (!f.flag(QStringLiteral("PERMITE_ALTERAR_LOTE_IMP_EQTA"))) {
        semPermissao(m_login.usuario());
        return;
    }
    // Some operators also need a release. The listener returns the name of the user who gave it,
    // blank meaning cancelled, and that user must hold the same right. The release only opens the
    // dialog: the lots offered are still those of the logged-in user.
    if (f.flag(QStringLiteral("SOLICITA_SENHA_ALTERA_LOTE"))) {
        const QString liberou = m_listener.liberacaoLote();
        if (liberou.trimmed().isEmpty())
            return;
        if (!funcionario(m_conn, liberou).flag(QStringLiteral("PERMITE_ALTERAR_LOTE_IMP_EQTA"))) {
            semPermissao(liberou.trimmed().toUpper());
            return;
        }
    }

    // Weighing waits while the dialog is open.
    pesagemAtiva = false;
    // The core's flag and the engine's change together. Every early return is above this point, so
    // a refused click leaves weighing as it was.
    m_engine.setPesagemAtiva(false);
    if (m_link)
        m_link->pacotes().clear();

    const QVariant empresa = linha().valor(QStringLiteral("CODIGO_EMPRESA"));
    const QString usuario = m_login.usuario();
    EscolhaLote escolha;
    // The check captures company and user by value, so it keeps the ones read at this click, while
    // origin and operation are read from the core at each call. The dialog receives it, and the
    // same check runs again on the final choice.
    escolha.confere = [this, empresa, usuario](const QString& numero) {
        return loteParaEstacao(m_conn, empresa, numero, Origem, Operacao, usuario);
    };
    escolha.sqlPesquisa = QStringLiteral("SELECT PL.NUMERO_LOTE AS \"Número do Lote\", PL.DESCRICAO AS "
                                         "\"Descrição\" ") +
                          kLotesPermitidos + QStringLiteral(" ORDER BY PL.NUMERO_LOTE");
    // These are the values for kLotesPermitidos alone; :numero is absent because the search lists
    // every permitted lot.
    escolha.parametrosPesquisa = {{QStringLiteral("empresa"), empresa},
                                  {QStringLiteral("origem"), Origem},
                                  {QStringLiteral("operacao"), Operacao.toUpper()},
                                  {QStringLiteral("usuario"), usuario.trimmed().toUpper()}};
    // A false result means no choice was made: the box keeps its lot and control goes straight to
    // resuming the weighing.
    if (m_listener.escolheLote(escolha)) {
        // The dialog's choice is checked again here: only a lot of the user's reaches the boxes.
        const QString numero = escolha.numero.trimmed().isEmpty() ? QStringLiteral("0") : escolha.numero.trimmed();
        const Registro lote = escolha.confere(numero);
        if (lote.vazio()) {
            MensagemEstacao m;
            m.texto2 = u8("Lote inexistente ou não permitido para o usuário! Verifique se está cadastrado nos "
                          "lotes de produção ou se o usuário possui permissão para o mesmo!");
            m_listener.mensagem(m);
        } else {
            // The number is written from the database value without decimals, so a typed "012"
            // becomes "12" on both the box and the screen.
            caixa.numeroLote = m_visao.lote =
                QString::number(lote.numero(QStringLiteral("NUMERO_LOTE")), 'f', 0);
            validaLote();
            if (m_visao.campoProduto)
                m_listener.focaProduto();
            // A definitive choice is stored on the order item and leaves loteEscolhidoUsuario
            // unset, so the button does not turn into the way back. It needs a located order,
            // because the update finds its row by order and product.
            if (escolha.definitivo) {
                if (vIdTabelaPcP > 0) {
                    m_conn.execute(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_PARAMETRO_LOTE = :lote "
                                                  "WHERE ID_TABELA_PCP = :ordem AND SEQUENCIAL_PRODUTO = :produto"),
                                   {{QStringLiteral("lote"), lote.valor(QStringLiteral("ID_PARAMETRO_LOTE"))},
                                    {QStringLiteral("ordem"), vIdTabelaPcP},
                                    {QStringLiteral("produto"), m_detalhes.valor(QStringLiteral("SEQUENCIAL_PRODUTO"))}});
                } else {
                    MensagemEstacao m;
                    m.texto = u8("O Lote não pode ser definitivo porque ainda não foi localizada a Ordem de "
                                 "Produção!");
                    m.tamanhoFonte = 15;
                    m_listener.mensagem(m);
                }
            } else {
                // A temporary choice writes nothing to the database here; this flag makes the next
                // click the way back.
                caixa.loteEscolhidoUsuario = true;
            }
        }
    }

    // Reached after a choice, a refusal or a cancel alike. Weighing restarts only when
    // arquivo_balanca is empty and producao is set; otherwise both flags stay off.
    if (m_login.arquivo_balanca.isEmpty() && producao) {
        pesagemAtiva = true;
        m_engine.setPesagemAtiva(true);
    }
    // The caption changes only after a temporary choice.
    if (caixa.loteEscolhidoUsuario) {
        m_visao.legendaLote = QStringLiteral("<F9>&Voltar Lote");
        atualizaLegendaLote();
        return;
    }
    avisa();
}

} // namespace qelta::station
