// Pallets: the open pallet of an order item that stacks its boxes, its panel, closing (F4 and
// when full), going back to the previous pallet (F6) and the pallet label.

#include "labels/LayoutParameters.h"
#include "labels/LayoutStore.h"
#include "labels/PrinterPort.h"
#include "labels/RecordLayout.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/text/Format.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <cmath>

namespace qelta::station {

namespace {

// Ids travel as doubles. Format 'f' with no decimals prints them whole, where the default
// conversion would turn 1234567 into "1.23457e+06".
QString textoId(double id) {
    return QString::number(id, 'f', 0);
}

// What a pallet holds: its boxes for unit "C", else their summed weight. The two forms are fixed
// text; nothing from outside reaches the statement.
QString produzido(bool caixas, const QString& condicao) {
    // Over no rows COUNT gives 0 but SUM gives NULL, so an empty kilogram pallet arrives without a
    // figure. The tests for an empty pallet further down compare numero() with 0 and rely on it
    // reading that NULL as 0.
    return (caixas ? QStringLiteral("(SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L WHERE ")
                   : QStringLiteral("(SELECT SUM(L.PESO) FROM QELTA_PCP.LOTE_ENTRADA L WHERE ")) +
           condicao + QStringLiteral(")");
}

// The pallet's figures in its unit: "0" for boxes, ",0.000" for kilograms, with the station's
// separators ("." decimal, "," thousands: "1,234.500").
QString formataPallet(double valor, bool caixas) {
    if (caixas)
        return text::formatFloatStation(QStringLiteral("0"), valor);
    return text::formatFloatStation(QStringLiteral(",0.000"), valor);
}

// Accepts both the shown form and the raw code "C". Anything else, an empty unit included, counts
// as kilograms. The statement in palletsAbertos() reads the table column itself and so tests only
// the raw 'C'.
bool caixasDoItem(const Registro& item) {
    // The order list shows the unit already as "Cx" or "Kg".
    const QString u = item.texto(QStringLiteral("UNIDADE_PRODUZIDA_PALLET"));
    return u == QLatin1String("Cx") || u == QLatin1String("C");
}

const QString kMensagemSemLayout = QString::fromUtf8(
    "Não existe Layout Pallet Homogêneo configurado nos parametros de produção ou o mesmo encontra-se "
    "Inativo!");

} // namespace

// ---- Queries ------------------------------------------------------------------------------

QVector<Registro> palletsAbertos(db::Connection& c, const QVariant& idItem, const QString& terminal) {
    // A box counts only when its item matches the pallet's as well as its pallet id.
    // palletAnterior() counts by pallet id alone.
    const QString daCaixa = QStringLiteral("L.ID_PALLET = P.ID_PALLET AND L.ID_ITEM_TABELA_PCP = "
                                           "P.ID_ITEM_TABELA_PCP");
    // With PALLET_DISTINTO at 1 a terminal sees only the pallets it opened itself; otherwise the
    // terminals share the item's open pallets. Rows come in id order because the callers work with
    // the first one, the oldest still open.
    const db::ResultSet r = c.execute(
        QStringLiteral(
            "SELECT P.ID_PALLET, P.SITUACAO, I.QUANTIDADE_PRODUZIDA_PALLET AS QUANTIDADE_PROGRAMADA, "
            "I.UNIDADE_PRODUZIDA_PALLET AS UNIDADE, CASE WHEN I.UNIDADE_PRODUZIDA_PALLET = 'C' "
            "THEN ") +
            produzido(true, daCaixa) + QStringLiteral(" ELSE ") + produzido(false, daCaixa) +
            QStringLiteral(
                " END AS QUANTIDADE_PRODUZIDA FROM QELTA_PCP.PALLET P JOIN QELTA_PCP.ITEM_TABELA_PCP I ON "
                "I.ID_ITEM_TABELA_PCP = P.ID_ITEM_TABELA_PCP WHERE P.ID_ITEM_TABELA_PCP = :item AND "
                "P.SITUACAO = 'I' AND P.ORIGEM = 'P' AND (COALESCE(I.PALLET_DISTINTO, 0) <> 1 OR "
                "P.NOME_TERMINAL = :terminal) ORDER BY P.ID_PALLET"),
        {{QStringLiteral("item"), idItem}, {QStringLiteral("terminal"), terminal}});
    QVector<Registro> out = registros(r);
    // The balance is what the pallet can still take: 40 boxes planned and 38 stacked leave 2. It
    // turns negative when the last weighing overshoots the planned weight, so the callers test for
    // "0 or less" rather than for 0.
    for (Registro& p : out)
        p.define(QStringLiteral("SALDO"), r3(p.numero(QStringLiteral("QUANTIDADE_PROGRAMADA")) -
                                             p.numero(QStringLiteral("QUANTIDADE_PRODUZIDA"))));
    return out;
}

// Finds the nearest earlier pallet of the item, the highest id below idPallet, and what it holds.
// Pallets in state 'E' are skipped: that is the state b_reabrirpalletClick() gives an empty pallet
// it sets aside. With 10 closed, 11 in 'E' and 12 open, the answer for 12 is 10. An empty record
// means there is none.
Registro palletAnterior(db::Connection& c, const QVariant& idItem, double idPallet, bool distinto,
                        const QString& terminal, bool caixas) {
    db::Params p{{QStringLiteral("item"), idItem}, {QStringLiteral("pallet"), idPallet}};
    // The terminal is bound only when the statement below names it; this condition and the one
    // that appends the filter have to stay the same.
    if (distinto)
        p.add(QStringLiteral("terminal"), terminal);
    const db::ResultSet r = c.execute(
        QStringLiteral("SELECT P.ID_PALLET, ") +
            produzido(caixas, QStringLiteral("L.ID_PALLET = P.ID_PALLET")) +
            QStringLiteral(" AS QUANTIDADE_PRODUZIDA FROM QELTA_PCP.PALLET P WHERE P.ID_PALLET = (SELECT "
                           "MAX(A.ID_PALLET) FROM QELTA_PCP.PALLET A WHERE A.ID_ITEM_TABELA_PCP = :item AND "
                           "A.ID_PALLET < :pallet AND A.ORIGEM = 'P' AND A.SITUACAO <> 'E'") +
            (distinto ? QStringLiteral(" AND A.NOME_TERMINAL = :terminal)") : QStringLiteral(")")),
        p);
    return r.empty() ? Registro() : Registro(r, 0);
}

// ---- The station ---------------------------------------------------------------------------

const Registro& EstacaoCore::itemPallet() const {
    // The method returns a reference, so the answer for "no order chosen" must outlive the call. A
    // valid result points into m_candidatas and holds only until that list changes.
    static const Registro vazio;
    const int i = m_visao.ordemAtual;
    return i >= 0 && i < m_candidatas.size() ? m_candidatas[i] : vazio;
}

// The company is the one of the station's line. A result of 0 means that no layout is configured,
// and the callers test for it.
double EstacaoCore::layoutPalletEmpresa() const {
    return db::normalized(
               m_conn
                   .execute(QStringLiteral("SELECT LAYOUT_PALLET_HOMOGENEO FROM QELTA_PCP.PARAMETROS "
                                           "WHERE CODIGO_EMPRESA = :e"),
                            {{QStringLiteral("e"), linha().valor(QStringLiteral("CODIGO_EMPRESA"))}})
                   .scalar())
        .toDouble();
}

// Decides whether the chosen order works with pallets. False means the product was blocked because
// no usable company layout exists; an item that prints no pallet label is a normal case, which
// hides the panel and returns true.
bool EstacaoCore::verificaPalletOrdem() {
    const Registro& item = itemPallet();
    if (item.vazio() || !item.flag(QStringLiteral("IMPRIME_ETIQUETA_PALLET"))) {
        habilitarPallet(0);
        return true;
    }
    // Only the company's fallback layout is checked for being active here. A layout set on the
    // item itself passes, and ImprimeEtiquetaPallet() checks it when the label is printed.
    if (item.numero(QStringLiteral("ID_LAYOUT_ETIQUETA_PALLET")) == 0) {
        const double layout = layoutPalletEmpresa();
        // Without a layout id the query is skipped and the value stays invalid; the test below
        // catches the 0 first.
        const QVariant ativo =
            layout == 0
                ? QVariant()
                : m_conn
                      .execute(
                          QStringLiteral("SELECT ATIVO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :id"),
                          {{QStringLiteral("id"), layout}})
                      .scalar();
        if (layout == 0 || db::normalized(ativo).toDouble() != 1) {
            m_listener.mensagemGrande(kMensagemSemLayout, 15, false);
            habilitarPallet(0);
            bloqueiaProduto();
            return false;
        }
    }
    habilitarPallet(1);
    return true;
}

// Rebuilds the pallet panel from the database. With 1 it takes the item's oldest open pallet, or
// creates one once a product is known; any other value hides the panel and forgets both pallet
// ids. It runs again after every closing in this file, which is how the next pallet gets opened.
void EstacaoCore::habilitarPallet(int ativa) {
    if (ativa != 1) {
        m_visao.painelPalletVisivel = false;
        m_visao.reabrirPalletVisivel = false;
        // From here palletDaCaixa() reports no pallet and b_reabrirpalletClick() does nothing,
        // until the panel is enabled again.
        nId_Pallet = nId_PalletAnterior = 0;
        avisa();
        return;
    }
    const Registro& item = itemPallet();
    const QVariant idItem = item.valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
    const bool caixas = caixasDoItem(item);
    const bool distinto = item.flag(QStringLiteral("PALLET_DISTINTO"));
    const double capacidade = item.numero(QStringLiteral("QUANTIDADE_PRODUZIDA_PALLET"));
    // 1.
    m_visao.painelPalletVisivel = true;
    m_visao.palletUnidade = caixas ? QStringLiteral("Cx") : QStringLiteral("Kg");
    m_visao.palletProgramado = formataPallet(capacidade, caixas);
    // 2.
    nId_PalletAnterior = 0;
    const QVector<Registro> abertos = palletsAbertos(m_conn, idItem, nomeTerminal);
    if (!abertos.isEmpty()) {
        // 3.
        const Registro& aberto = abertos.first();
        nId_Pallet = aberto.numero(QStringLiteral("ID_PALLET"));
        m_visao.reabrirPalletVisivel = false;
        // Only an empty open pallet may give way to the previous one; once it holds a box, F6 is
        // not offered.
        if (aberto.numero(QStringLiteral("QUANTIDADE_PRODUZIDA")) == 0) {
            const Registro anterior =
                palletAnterior(m_conn, idItem, nId_Pallet, distinto, nomeTerminal, caixas);
            if (!anterior.vazio()) {
                const double idAnterior = anterior.numero(QStringLiteral("ID_PALLET"));
                // During a reversal a previous pallet with room is filled again.
                if (capacidade > anterior.numero(QStringLiteral("QUANTIDADE_PRODUZIDA")) && Estorno) {
                    // Example: capacity 40, and a reversal has left 39 boxes on the previous
                    // pallet. That pallet returns to 'I' and becomes the current one without a
                    // question. The empty pallet keeps its 'I' too, but has the higher id, so
                    // palletsAbertos() lists the refilled pallet first from now on.
                    m_conn.execute(
                        QStringLiteral("UPDATE QELTA_PCP.PALLET SET SITUACAO = 'I' WHERE ID_PALLET = :id"),
                        {{QStringLiteral("id"), idAnterior}});
                    nId_Pallet = idAnterior;
                } else {
                    // Outside a reversal, or when the previous pallet is full, nothing changes in
                    // the database; the operator is only offered F6.
                    nId_PalletAnterior = idAnterior;
                    m_visao.reabrirPalletVisivel = true;
                }
                m_visao.legendaReabrirPallet = QStringLiteral("<F6> Reabrir ") + textoId(idAnterior);
            }
        }
        mostraPallet(aberto);
    } else if (!caixa.produto.trimmed().isEmpty()) {
        // 4.
        nId_Pallet = criaPallet();
        // A pallet just created has no boxes, so its figures are known without a query: nothing
        // produced and the whole capacity left.
        m_visao.palletProduzido = QStringLiteral("0");
        m_visao.palletSaldo = m_visao.palletProgramado;
        m_visao.reabrirPalletVisivel = false;
        // Needs the id assigned above, since the search looks for pallets below it.
        const Registro anterior = palletAnterior(m_conn, idItem, nId_Pallet, distinto, nomeTerminal, caixas);
        if (!anterior.vazio())
            mostraReabrir(anterior.numero(QStringLiteral("ID_PALLET")));
    } else {
        nId_Pallet = 0; // no product yet: the first box opens one
    }
    // 5.
    m_visao.palletId = nId_Pallet > 0 ? textoId(nId_Pallet) : QString();
    avisa();
}

// Sets the id and the button together, because b_reabrirpalletClick() refuses to act unless both
// are there.
void EstacaoCore::mostraReabrir(double anterior) {
    nId_PalletAnterior = anterior;
    m_visao.reabrirPalletVisivel = true;
    m_visao.legendaReabrirPallet = QStringLiteral("<F6> Reabrir ") + textoId(anterior);
}

// "Produzido" and "Saldo" of the open pallet in the item's unit.
void EstacaoCore::mostraPallet(const Registro& aberto) {
    const bool caixas = caixasDoItem(itemPallet());
    const double produzidoAgora = aberto.numero(QStringLiteral("QUANTIDADE_PRODUZIDA"));
    m_visao.palletProduzido = formataPallet(produzidoAgora, caixas);
    m_visao.palletSaldo = formataPallet(aberto.numero(QStringLiteral("SALDO")), caixas);
}

// Brings the panel up to date with the boxes recorded and, when the pallet is full, closes it,
// prints its label and moves on to the next. True also covers "nothing to do": a hidden panel or
// no open pallet.
bool EstacaoCore::atualizaPallet() {
    if (!m_visao.painelPalletVisivel)
        return true;
    // A std::exception from the queries, the closing or the label ends as false instead of
    // reaching the caller. What was committed before it stays, so a pallet may already be closed
    // when false comes back.
    try {
        const Registro& item = itemPallet();
        const QVariant idItem = item.valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
        const QVector<Registro> abertos = palletsAbertos(m_conn, idItem, nomeTerminal);
        if (abertos.isEmpty())
            return true;
        const Registro& aberto = abertos.first();
        // Must come before the search for the previous pallet, which starts from nId_Pallet.
        adotaPallet(aberto);
        // 1.
        mostraPallet(aberto);
        // 2.
        const double produzidoAgora = aberto.numero(QStringLiteral("QUANTIDADE_PRODUZIDA"));
        const Registro anterior =
            palletAnterior(m_conn, idItem, nId_Pallet, item.flag(QStringLiteral("PALLET_DISTINTO")),
                           nomeTerminal, caixasDoItem(item));
        // The first box on the pallet withdraws the F6 offer; when a reversal empties the pallet
        // again, the offer returns.
        if (anterior.vazio() || produzidoAgora != 0)
            m_visao.reabrirPalletVisivel = false;
        else
            mostraReabrir(anterior.numero(QStringLiteral("ID_PALLET")));
        // 3. A pallet without boxes is never full, whatever its capacity says: a capacity of 0
        // would otherwise close and open empty pallets without end.
        if (aberto.numero(QStringLiteral("SALDO")) <= 0 && produzidoAgora > 0) {
            // With a capacity of 40, the 40th box brings the balance to 0 and leads here. If
            // another terminal closed the pallet first, ConcluirPallet() returns false and no
            // second label is printed. habilitarPallet() follows in either case, so that the
            // station has a pallet to go on with; a label that fails does not hold it back.
            const double id = aberto.numero(QStringLiteral("ID_PALLET"));
            if (ConcluirPallet(id))
                ImprimeEtiquetaPallet(id);
            habilitarPallet(1);
        }
        avisa();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Makes sure that an open pallet with room is current. Unlike atualizaPallet() it catches nothing,
// so a failure reaches the caller, and it leaves the shown figures alone while the pallet stays
// the same.
void EstacaoCore::preparaPalletCaixa() {
    if (!m_visao.painelPalletVisivel)
        return;
    const QVector<Registro> abertos =
        palletsAbertos(m_conn, itemPallet().valor(QStringLiteral("ID_ITEM_TABELA_PCP")), nomeTerminal);
    if (abertos.isEmpty()) {
        // Closed elsewhere (another terminal, a label that failed after closing): a new one.
        habilitarPallet(1);
        return;
    }
    const Registro& aberto = abertos.first();
    adotaPallet(aberto);
    // A full pallet can still be open at this point, for instance when atualizaPallet() failed
    // before closing it. It is closed now, so that the next box does not go on top of it.
    if (aberto.numero(QStringLiteral("SALDO")) <= 0 &&
        aberto.numero(QStringLiteral("QUANTIDADE_PRODUZIDA")) > 0) {
        const double id = aberto.numero(QStringLiteral("ID_PALLET"));
        if (ConcluirPallet(id))
            ImprimeEtiquetaPallet(id);
        habilitarPallet(1);
    }
}

// The item's open pallet is the station's: the one it held may have been closed by another
// terminal, and its boxes go on the pallet open now.
void EstacaoCore::adotaPallet(const Registro& aberto) {
    // Returns early for the same pallet, so the figures are redrawn only on a change;
    // atualizaPallet() therefore calls mostraPallet() itself.
    const double id = aberto.numero(QStringLiteral("ID_PALLET"));
    if (id == nId_Pallet)
        return;
    nId_Pallet = id;
    m_visao.palletId = textoId(id);
    mostraPallet(aberto);
}

// "No pallet" is an invalid QVariant and not 0, which keeps it distinct from an id.
QVariant EstacaoCore::palletDaCaixa() const {
    return m_visao.painelPalletVisivel && nId_Pallet > 0 ? QVariant(nId_Pallet) : QVariant();
}

// Inserts a new open pallet for the current item and returns its id. The product must already be
// known from caixa, which habilitarPallet() checks first. All lookups are done before the
// transaction starts, so it covers only the sequence and the insert.
double EstacaoCore::criaPallet() {
    const Registro& item = itemPallet();
    const Registro& l = linha();
    // The pallet's warehouse: the step's, else the line's production warehouse, else the material's.
    QVariant almoxarifado;
    // A step warehouse of 0 or less counts as not set. With 0 on the step and 12 on the line, the
    // pallet gets 12.
    if (m_login.possuiEtapas()) {
        almoxarifado = db::normalized(
            m_conn
                .execute(
                    QStringLiteral("SELECT CODIGO_ALMOXARIFADO FROM QELTA_PCP.LINHA_PRODUCAO_PROCESSO WHERE "
                                   "ID_LINHA_PRODUCAO = :l AND ID_PROCESSO = :p"),
                    {{QStringLiteral("l"), l.valor(QStringLiteral("ID_LINHA_PRODUCAO"))},
                     {QStringLiteral("p"), m_login.processo().valor(QStringLiteral("ID_PROCESSO"))}})
                .scalar());
        if (almoxarifado.toDouble() <= 0)
            almoxarifado = QVariant();
    }
    if (almoxarifado.isNull() || !almoxarifado.isValid())
        almoxarifado = db::normalized(
            m_conn
                .execute(
                    QStringLiteral("SELECT CODIGO_ALMOXARIFADO_PRODUCAO FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                                   "ID_LINHA_PRODUCAO = :l"),
                    {{QStringLiteral("l"), l.valor(QStringLiteral("ID_LINHA_PRODUCAO"))}})
                .scalar());
    if (almoxarifado.isNull() || !almoxarifado.isValid())
        almoxarifado = db::normalized(item.valor(QStringLiteral("CODIGO_ALMOXARIFADO")));
    // A replacement code in codigo_produto_new takes precedence over the code that was read.
    const QString codigo =
        caixa.codigo_produto_new.isEmpty() ? caixa.produto.trimmed() : caixa.codigo_produto_new;
    const double sequencial = produtoPorCodigo(m_conn, codigo).numero(QStringLiteral("SEQUENCIAL_PRODUTO"));
    const QVariant desmontar =
        m_conn
            .execute(QStringLiteral("SELECT DESMONTAR_PALLET_LER_ETQ_EXP FROM QELTA_PCP.PARAMETROS WHERE "
                                    "CODIGO_EMPRESA = :e"),
                     {{QStringLiteral("e"), l.valor(QStringLiteral("CODIGO_EMPRESA"))}})
            .scalar();
    db::Transaction t(m_conn);
    // The dialect supplies the sequence statement, so the id is drawn the same way whichever
    // database is connected.
    const double id = m_conn
                          .execute(m_conn.dialect().nextValueSql(),
                                   {{QStringLiteral("SEQ"), QStringLiteral("QELTA_PCP.SQ_PALLET")}})
                          .scalar()
                          .toDouble();
    // The state 'I', the origin 'P', the item and the terminal are what palletsAbertos() filters
    // on. A change to these values here must be made there too, or the new pallet would not be
    // found and another would be created.
    m_conn.execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.PALLET (ID_PALLET, SEQUENCIAL_PRODUTO, DATA_ABERTURA, USUARIO_ABERTURA, "
            "SITUACAO, CODIGO_ALMOXARIFADO, CODIGO_CLIENTE, ID_CAMARA, ID_ORDEM_VENDA, DESMONTAR_AUTOMATICO, "
            "ID_DESTINO_ABATE, TIPO, TARA_PALLET, TARA_RACK, TARA_STRECH, TARA_CANTONEIRA, "
            "ID_ITEM_TABELA_PCP, "
            "ORIGEM, NOME_TERMINAL) VALUES (:id, :sequencial, qelta_sysdate(), TRIM(qelta_user()), 'I', "
            ":almoxarifado, NULL, NULL, NULL, :desmontar, NULL, 'N', 0, 0, 0, 0, :item, 'P', :terminal)"),
        {{QStringLiteral("id"), id},
         {QStringLiteral("sequencial"), sequencial},
         {QStringLiteral("almoxarifado"), almoxarifado},
         {QStringLiteral("desmontar"), db::normalized(desmontar)},
         {QStringLiteral("item"), item.valor(QStringLiteral("ID_ITEM_TABELA_PCP"))},
         {QStringLiteral("terminal"), nomeTerminal}});
    t.commit();
    return id;
}

// True only when this call moved the pallet from 'I' to 'C'. If two terminals see the same full
// pallet, the first update changes one row and the second none, so only the first prints the
// label.
bool EstacaoCore::ConcluirPallet(double idPallet) {
    const Registro& item = itemPallet();
    // Allocation and closing go together: a failed allocation leaves the pallet open.
    db::Transaction t(m_conn);
    if (item.flag(QStringLiteral("ENDERECAR_AUTOMATICAMENTE"))) {
        const QVariant endereco = db::normalized(item.valor(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")));
        const QVariant camara =
            m_conn
                .execute(QStringLiteral("SELECT ID_CAMARA FROM QELTA_MAT.ENDERECO_ALMOXARIFADO WHERE "
                                        "ID_ENDERECO_ALMOXARIFADO = :e"),
                         {{QStringLiteral("e"), endereco}})
                .scalar();
        server::call(m_conn, QStringLiteral("QELTA_PCP.PKG_PALLET.ALOCAR_PALLET"),
                     {idPallet, endereco, db::normalized(camara)});
    }
    // Only the terminal that closes an open pallet labels it.
    const qint64 fechados =
        m_conn
            .execute(
                QStringLiteral(
                    "UPDATE QELTA_PCP.PALLET SET SITUACAO = 'C' WHERE ID_PALLET = :id AND SITUACAO = 'I'"),
                {{QStringLiteral("id"), idPallet}})
            .rowsAffected;
    t.commit();
    return fechados > 0;
}

// Prints the label of a pallet that is already closed: the callers come here after
// ConcluirPallet() has committed. A false therefore leaves the pallet closed and only says that no
// label went out; the operator has been told why. The use of the layout is recorded last, so a
// label that failed is not counted.
bool EstacaoCore::ImprimeEtiquetaPallet(double idPallet) {
    // 1.
    double layout = itemPallet().numero(QStringLiteral("ID_LAYOUT_ETIQUETA_PALLET"));
    if (layout == 0)
        layout = layoutPalletEmpresa();
    const std::optional<labels::LayoutExp> l = labels::loadLayout(m_conn, layout);
    // Checked at every print, because the item's own layout was not checked when the order was
    // chosen and either layout may have been deactivated since.
    if (!l || !l->ativo) {
        m_listener.erro(QStringLiteral("O Layout (") + textoId(layout) +
                        u8(") encontra-se inativo! Por favor, verifique! "));
        return false;
    }
    // 2.
    const QString porta = m_login.portaImpressora.trimmed();
    // 3.
    labels::LayoutRequest pedido;
    pedido.idPallet = idPallet;
    pedido.codigoEmpresa = linha().valor(QStringLiteral("CODIGO_EMPRESA"));
    const labels::RecordLabel r =
        labels::renderRecordLayout(m_conn, layout, pedido, labels::FieldRule::PalletLabel);
    // Only these two outcomes stop the label; with any other the lines are sent to the port.
    if (r.outcome == labels::RecordLabel::Outcome::Failed ||
        r.outcome == labels::RecordLabel::Outcome::LayoutMissing) {
        m_listener.erro(u8("Erro ao formatar campo do arquivo! Verifique Lay-Out de Exportação : ") +
                        l->descricao + QStringLiteral("'!'"));
        return false;
    }
    try {
        // A db::UserError is shown to the operator and ends as false; other exceptions pass
        // through to the caller.
        labels::EnviaLinhasPorta(r.lines, porta);
    } catch (const db::UserError& e) {
        m_listener.erro(e.message());
        return false;
    }
    // 4.
    labels::recordLayoutUse(m_conn, layout);
    return true;
}

// Closes the pallet before it is full, at the operator's request. The boxes are counted afresh
// instead of being read from the panel, since another terminal may have added or reversed some.
void EstacaoCore::b_palletClick() {
    const QVector<Registro> abertos =
        palletsAbertos(m_conn, itemPallet().valor(QStringLiteral("ID_ITEM_TABELA_PCP")), nomeTerminal);
    // No open pallet and an open but empty one are refused with the same message.
    if (abertos.isEmpty() || abertos.first().numero(QStringLiteral("QUANTIDADE_PRODUZIDA")) <= 0) {
        m_listener.mensagemGrande(
            u8("Atenção! Não é possível encerrar um pallet que ainda não começou a ser produzido!"), 15,
            false);
        return;
    }
    if (!m_listener.pergunta(QStringLiteral("Deseja encerrar o Pallet: ") + m_visao.palletId +
                             QStringLiteral(" e emitir a etiqueta do mesmo?")))
        return;
    // The pallet may have been closed elsewhere while the question was on screen. Then no label is
    // printed here, and the station still moves on to the next pallet.
    if (ConcluirPallet(nId_Pallet))
        ImprimeEtiquetaPallet(nId_Pallet);
    habilitarPallet(1);
}

// Swaps the empty current pallet for the previous one. With 12 empty and 11 closed, 12 goes to
// 'E', 11 goes back to 'I' and becomes the current pallet.
void EstacaoCore::b_reabrirpalletClick() {
    // Only while the button is offered: the open pallet is still empty and a previous one exists.
    // Otherwise a pallet holding boxes would be set aside.
    if (!m_visao.reabrirPalletVisivel || nId_PalletAnterior <= 0)
        return;
    if (!m_listener.pergunta(QStringLiteral("Deseja reabrir o Pallet: ") + textoId(nId_PalletAnterior) +
                             QStringLiteral(" ?")))
        return;
    {
        // Both updates belong together: with only the first one the item could be left without an
        // open pallet. The block ends the transaction before atualizaPallet(), which may start one
        // of its own through ConcluirPallet().
        db::Transaction t(m_conn);
        m_conn.execute(QStringLiteral("UPDATE QELTA_PCP.PALLET SET SITUACAO = 'E' WHERE ID_PALLET = :id"),
                       {{QStringLiteral("id"), nId_Pallet}});
        m_conn.execute(QStringLiteral("UPDATE QELTA_PCP.PALLET SET SITUACAO = 'I' WHERE ID_PALLET = :id"),
                       {{QStringLiteral("id"), nId_PalletAnterior}});
        t.commit();
    }
    m_visao.palletId = textoId(nId_PalletAnterior);
    nId_Pallet = nId_PalletAnterior;
    nId_PalletAnterior = 0;
    // Draws the reopened pallet's figures and withdraws the F6 offer if it holds boxes. The test
    // for a full pallet applies to it as to any other.
    atualizaPallet();
}

} // namespace qelta::station
