// Product entry: every way a product reaches the station (typed, scanned, read by the serial
// reader, portioned and internal labels, QR codes, the search, a tile, an order label), the
// candidate orders and the order item chosen for it, the product details and the lot caption.

#include "scales/PacketSplitter.h"
#include "scales/ScaleLink.h"
#include "scales/WeighingEngine.h"
#include "station/rules/ApoioEstacao.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QTimeZone>

#include <cmath>

namespace qelta::station {

namespace {

// Ids arrive as doubles. The 'f' format with no decimals keeps 1234567 as "1234567", where the
// default format would give "1.23457e+06". A null gives an empty text, which the entry code
// compares as "no id".
QString textoId(const QVariant& v) {
    return nulo(v) ? QString() : QString::number(v.toDouble(), 'f', 0);
}

} // namespace

// ---- Checks and decoders without state --------------------------------------------------

int digitoVerificadorGtin(const QString& semDigito) {
    int soma = 0;
    // From the right, the digits weigh 3, 1, 3, 1...
    for (int i = 0; i < semDigito.size(); ++i) {
        // Counting from the end gives the right weights for 12 and for 13 digits, so both GTIN
        // lengths share this function.
        const int d = semDigito[semDigito.size() - 1 - i].digitValue();
        soma += d * (i % 2 == 0 ? 3 : 1);
    }
    // For 123456789012 the weighted sum is 92, so the digit is 10 - 2 = 8. The outer remainder
    // turns the 10 that a sum such as 90 would give into 0.
    return (10 - soma % 10) % 10;
}

std::optional<QString> recusaGtin(const QString& codigo) {
    // isDigit() also accepts digits of other scripts, such as Arabic-Indic ones, so the test on
    // the code point limits the code to ASCII.
    for (const QChar ch : codigo)
        if (!ch.isDigit() || ch.unicode() > 127)
            return u8(
                "Código de barras inválido: um código GTIN tem somente dígitos. Leia o código novamente.");
    // An empty code passes through the loop above and is stopped here, so the calls to left() and
    // back() below work on 13 or 14 characters.
    if (codigo.size() != 13 && codigo.size() != 14)
        return u8("Código de barras incompleto ou longo demais (%1 dígitos): um código GTIN-13 tem 13 "
                  "dígitos "
                  "(GTIN-14: 14). Leia o código novamente.")
            .arg(codigo.size());
    if (digitoVerificadorGtin(codigo.left(codigo.size() - 1)) != codigo.back().digitValue())
        return u8("Código de barras inválido: o dígito verificador não confere. Leia o código novamente.");
    return std::nullopt;
}

std::optional<TEtiquetaPorcionado> decodificaPorcionado(const QString& codigo) {
    // The fields sit at fixed positions: F, product (8), gross weight (6), net weight (6), pieces
    // (3) and date (8), 32 characters in total. Characters after those are ignored.
    if (codigo.size() < 32 || !codigo.startsWith(QLatin1Char('F')))
        return std::nullopt;
    bool ok[5] = {};
    TEtiquetaPorcionado e;
    // For example, F 00001234 012345 012000 010 05032024, written without spaces, gives product
    // 1234, 12.345 gross, 12.000 net, 10 pieces and 5 March 2024.
    e.codigoProduto = codigo.mid(1, 8).toInt(&ok[0]);
    e.pesoBruto = codigo.mid(9, 6).toInt(&ok[1]) / 1000.0;
    e.pesoLiquido = codigo.mid(15, 6).toInt(&ok[2]) / 1000.0;
    e.quantidadePeca = codigo.mid(21, 3).toInt(&ok[3]);
    e.dataProducao = QDate::fromString(codigo.mid(24, 8), QStringLiteral("ddMMyyyy"));
    ok[4] = e.dataProducao.isValid();
    // One unreadable field rejects the whole label, so a caller does not get a weight without its
    // product or date.
    for (const bool b : ok)
        if (!b)
            return std::nullopt;
    return e;
}

double arredonda3(double v) {
    return std::round(v * 1000) / 1000;
}

// ---- Helpers of the core ----------------------------------------------------------------

bool EstacaoCore::modoCodigoBarras() const {
    // LOCALIZA_OP_SAID_PROD_CODBARRA wins: while it is set, the line is not in bar-code mode even
    // when it identifies products by "B".
    return !linha().flag(QStringLiteral("LOCALIZA_OP_SAID_PROD_CODBARRA")) &&
           linha().texto(QStringLiteral("IDENTIFICA_PRODUTO_PRODUZIR")) == QLatin1String("B");
}

bool EstacaoCore::ehTendal() const {
    return linha().texto(QStringLiteral("TIPO_PROCESSO")) == QLatin1String("T");
}

QDateTime EstacaoCore::agoraServidor() const {
    // The time comes from the database, so the production day does not depend on the terminal's
    // own clock.
    return m_conn.execute(QStringLiteral("SELECT qelta_sysdate() AS AGORA")).scalar().toDateTime();
}

QDate EstacaoCore::hojeServidor() const {
    return agoraServidor().date();
}

ConsultaOrdens EstacaoCore::consultaOrdens(const QString& produto) const {
    ConsultaOrdens q;
    q.idLinha = linha().valor(QStringLiteral("ID_LINHA_PRODUCAO"));
    q.empresa = linha().valor(QStringLiteral("CODIGO_EMPRESA"));
    // The process narrows the search only on a line with steps and a process chosen at login;
    // otherwise idProcesso keeps its default.
    if (m_login.possuiEtapas() && !m_login.processo().vazio())
        q.idProcesso = m_login.processo().valor(QStringLiteral("ID_PROCESSO"));
    q.produto = produto;
    // The production day comes from the server time and the configured start hour, so near
    // midnight it can differ from the calendar date. The window built from it is one day long and
    // in UTC, where no daylight-saving change can move its ends.
    const QDate dia = diaProducao(agoraServidor(), parametros.texto(QStringLiteral("HORA_INICIO_DIA")));
    q.inicioDia = QDateTime(dia, QTime(0, 0), Qt::UTC);
    q.fimDia = q.inicioDia.addDays(1);
    q.controleProducao = parametros.flag(QStringLiteral("UTILIZA_CONTROLE_PRODUCAO"));
    return q;
}

bool EstacaoCore::defineOrdem(const Registro& r) {
    vIdTabelaPcP = r.numero(QStringLiteral("ID_TABELA_PCP"));
    // An order without a scheduled date is generic. atualizaLegendaLote then leaves out the lot of
    // the item and asks for the caption without it.
    generica = nulo(r.valor(QStringLiteral("DATA_PROGRAMACAO"))) ? 1 : 0;
    caixa.data_etiqueta_informada_op = !nulo(r.valor(QStringLiteral("DATA_ETIQUETA")));
    return true;
}

void EstacaoCore::limpaBufferBalanca() {
    // Drops the packets already waiting, so a weight sent before the product changed is not taken
    // for the new one. The link is tested because it can be null.
    if (m_link)
        m_link->pacotes().clear();
}

void EstacaoCore::pesagemAtivaSemArquivo(bool ativa) {
    // Where a scale file is configured this does nothing, so entraProduto does not switch weighing
    // back on by this route there.
    if (!m_login.arquivo_balanca.isEmpty())
        return;
    pesagemAtiva = ativa;
    m_engine.setPesagemAtiva(ativa);
}

void EstacaoCore::limpaLegendasLote() {
    m_visao.lote.clear();
    m_visao.descricaoLote.clear();
    caixa.numeroLote.clear();
    caixa.descricaoLote.clear();
}

void EstacaoCore::reiniciaSeletorOrdem() {
    m_candidatas.clear();
    m_visao.ordens.clear();
    m_visao.ordemAtual = -1;
    m_visao.seletorOrdem = false;
    // Forgetting the resolved product and item makes abreOrdensCandidatas rebuild the list even
    // when the same product is entered again.
    m_produtoResolvido.clear();
    m_itemResolvido.clear();
    // List 9 is the one abreOrdensCandidatas fills with order ids just before it asks for the
    // candidates, so it is emptied along with them.
    preencheClausulaIn(m_conn, 9, {});
}

// The product controls locked: product, pieces and description cleared.
void EstacaoCore::bloqueiaProduto() {
    Habilita_Desabilita_Botoes(0);
}

// No product may be boxed until the next one is entered: the confirmation goes off and the
// scale cannot bring it back.
void EstacaoCore::semProdutoAceito() {
    caixa.produtoAceito.clear();
    confirmacaoDesligada();
    m_listener.habilitaConfirmacao(false);
}

// A refused product: no box for it, the scale switch off, the message, the lot captions
// cleared, the previous product forgotten (the next entry counts as a change) and the order
// selector reset.
void EstacaoCore::recusaProduto(const QString& texto, int tamanho) {
    semProdutoAceito();
    m_engine.setChaveBalanca(false);
    m_visao.chaveBalanca = false;
    MensagemEstacao m;
    m.texto = texto;
    m.tamanhoFonte = tamanho;
    m_listener.mensagem(m);
    limpaLegendasLote();
    m_listener.focaProduto();
    caixa.codigo_produto_old.clear();
    caixa.codigo_produto_old_pecas.clear();
    reiniciaSeletorOrdem();
    avisa();
}

void EstacaoCore::defineDescricao(const QString& d) {
    caixa.descricao = d;
    // The font shrinks as the text grows: 45 characters give 18, 35 give 21, and exactly 30 still
    // gives 24.
    caixa.fonteDescricao = d.size() > 40 ? 18 : d.size() > 30 ? 21 : 24;
}

// ---- Keyboard input in the product field ------------------------------------------------

void EstacaoCore::entraCampoProduto() {
    caixa.codigoEAN13Lido.clear();
    caixa.v_lerQRCODE = false;
    // The "0" stored below differs from any product that reaches the comparison in entraProduto,
    // because that method returns early for an empty text and for "0".
    const QString t = caixa.produto.trimmed();
    // A product left in the field without being accepted (refused) is checked again as new.
    caixa.codigo_produto_old = caixa.codigo_produto_old_pecas =
        t.isEmpty() || !caixa.produtoValido() ? QStringLiteral("0") : t;
    // With details already loaded, the candidates are opened again on entering the field.
    // codigo_produto_new is set first because the search reads the product from there and not from
    // the field.
    if (!m_detalhes.vazio() && !t.isEmpty() && !ehTendal()) {
        caixa.codigo_produto_new = t;
        abreOrdensCandidatas();
    }
}

void EstacaoCore::digitaProduto(const QString& texto) {
    caixa.produto = texto;
    // A change to the text stops weighing at once. It must stay off until the product is accepted,
    // or a weight could be booked while the code is half typed.
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    caixa.fixarData = false;
    if (m_login.parametroPeriferico.trocarProdBalancaZerada == 1) {
        confirmacaoDesligada();
        m_engine.setNovaPesagem(false);
    }
    limpaBufferBalanca();
    // The timer starts with the first character and is not restarted by later ones, so the 200 ms
    // span the whole scan and not the gap between two keys.
    if (modoCodigoBarras() && !m_timerLeitor.isActive()) {
        // The signal is connected once. Connecting on every start would make leitorExpirou run
        // several times for one expiry.
        if (!m_timerLeitorIniciado) {
            m_timerLeitorIniciado = true;
            m_timerLeitor.setSingleShot(true);
            m_timerLeitor.setInterval(200);
            connect(&m_timerLeitor, &QTimer::timeout, this, [this] { protegido([this] { leitorExpirou(); }); });
        }
        m_timerLeitor.start();
    }
}

// A scan ends with Enter within 200 ms of its first character; slower typing is cleared.
void EstacaoCore::leitorExpirou() {
    m_timerLeitor.stop();
    // With the previous product and code forgotten, the next scan counts as a change even when it
    // brings the same product.
    caixa.codigo_produto_old.clear();
    caixa.codigoEAN13LidoOld.clear();
    caixa.codigoEAN13Lido.clear();
    caixa.produto.clear();
    avisa();
}

// True means the key was consumed here, and false lets the field handle it. Digits are collected
// in two buffers, one for internal labels and, in bar-code mode, one for the GTIN. Enter then
// decides which is used, trying an internal label of 22 characters first.
bool EstacaoCore::teclaProduto(int tecla, const QString& texto) {
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    const bool digito = texto.size() == 1 && texto[0].isDigit();
    // QR codes: "=" starts reading while the buffer is empty, "&" ends it.
    if (texto == QLatin1String("=") && caixa.codigoProtudoEtiquetaInterna.isEmpty()) {
        caixa.v_lerQRCODE = caixa.v_utilizaQRCODE = true;
        return true;
    }
    if (texto == QLatin1String("&")) {
        // v_utilizaQRCODE stays set here, so digits that arrive after "&" are not added to the
        // internal label.
        caixa.v_lerQRCODE = false;
        return true;
    }
    // Outside a QR code each digit is collected; once "=" has been seen, only the digits before
    // "&" are.
    if (digito && (caixa.v_lerQRCODE || !caixa.v_utilizaQRCODE))
        caixa.codigoProtudoEtiquetaInterna += texto;
    if (!enter) {
        if (!modoCodigoBarras())
            return false;
        // A digit is both buffered and passed on, so the field shows the code while it is being
        // read.
        if (digito) {
            caixa.codigoEAN13Lido += texto;
            return false;
        }
        // Bar-code mode: anything but digits is discarded (editing keys still work).
        return !texto.isEmpty() && texto[0].isPrint();
    }
    // Enter.
    const QString interna = caixa.codigoProtudoEtiquetaInterna;
    if (interna.size() == 22) {
        m_timerLeitor.stop();
        caixa.codigoEAN13Lido.clear();
        // Characters 10 to 17 of the label, counted from 0, hold the product. Passing through a
        // number drops the leading zeros, so "00001234" becomes "1234" and can be compared with a
        // product code.
        const QString codigo = QString::number(interna.mid(10, 8).toLongLong());
        // Once labels have been read, they fix the product. A label of another product is refused,
        // and the field goes back to the product of the first label.
        if (!caixa.etiquetaInterna.isEmpty() && codigo != caixa.etiquetaInterna.first().CODIGO_PRODUTO) {
            m_listener.mensagemGrande(u8("Etiqueta pertence ao produto (") + codigo +
                                          u8("), diferente do produto da produção!"),
                                      20, false);
            caixa.produto = caixa.etiquetaInterna.first().CODIGO_PRODUTO;
            caixa.codigoProtudoEtiquetaInterna.clear();
            avisa();
            return true;
        }
        caixa.produto = codigo;
        // The label buffer must still hold its 22 characters here, because entraProduto recognises
        // an internal label by that length. It may empty the buffer itself, which is why the code
        // below passes on the copy taken earlier.
        entraProduto();
        caixa.codigoProtudoEtiquetaInterna.clear();
        // This flag is set by entraProduto from the product's details, so it has to be tested
        // after that call.
        if (caixa.vProdutoExigeLeituraEtiqueta)
            leEtiquetasInternas(interna);
        return true;
    }
    if (modoCodigoBarras()) {
        m_timerLeitor.stop();
        // The code must be a copy: localizaGtin takes its argument by reference and begins by
        // clearing codigoEAN13Lido, which would empty it.
        const QString codigo = caixa.codigoEAN13Lido;
        localizaGtin(codigo);
        return true;
    }
    caixa.codigoProtudoEtiquetaInterna.clear();
    if (m_visao.campoPecas && !caixa.pecasSomenteLeitura)
        m_listener.foca(QStringLiteral("pecas")); // leaving the field runs product entry
    else
        entraProduto();
    return true;
}

void EstacaoCore::pacoteLeitor(const QString& pacote) {
    m_engine.setChaveBalanca(false);
    m_visao.chaveBalanca = false;
    // Emptying the field also makes localizaGtin drop the previous GTIN, so a code scanned twice
    // in a row is entered as new both times.
    caixa.produto.clear();
    defineDescricao(QString());
    caixa.p_quantidade = 0;
    // The packet without the reader's start and stop strings, trimmed.
    QString t = pacote;
    const QString& inicio = m_login.parametroPeriferico.StringInicioLeitor;
    const QString& fim = m_login.parametroPeriferico.StringFimLeitor;
    // The markers are cut only at the ends of the packet. With "<" and ">" configured, "<1234>"
    // becomes "1234", and a packet without them is left as it is.
    if (!inicio.isEmpty() && t.startsWith(inicio))
        t.remove(0, inicio.size());
    if (!fim.isEmpty() && t.endsWith(fim))
        t.chop(fim.size());
    t = t.trimmed();
    // A packet with nothing between its markers starts no entry; the product field stays empty.
    if (!t.isEmpty()) {
        if (modoCodigoBarras()) {
            caixa.codigo_produto_old.clear();
            m_timerLeitor.stop();
            localizaGtin(t);
        } else {
            caixa.produto = t;
            entraProduto();
        }
    }
    // Packets that arrived while this one was handled are thrown away, so the next read starts
    // from an empty buffer.
    if (m_pacotesLeitor)
        m_pacotesLeitor->clear();
    avisa();
}

void EstacaoCore::localizaGtin(const QString& codigo) {
    caixa.codigoEAN13Lido.clear();
    // A code that is not a well-formed GTIN is never looked up.
    const std::optional<QString> recusa = recusaGtin(codigo);
    // A malformed code gives an empty product and so shares the path of a code that was not found.
    // The message further down tells the two apart.
    const QString produto =
        recusa ? QString() : produtoPorGtin(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")), codigo);
    if (!produto.isEmpty()) {
        if (caixa.produto.trimmed().isEmpty())
            caixa.codigoEAN13LidoOld.clear();
        caixa.produto = produto;
        if (caixa.codigoEAN13LidoOld != codigo)
            caixa.codigoEAN13LidoOld.clear();
        // entraProduto compares this code with the old one to see a change, so it is set before
        // the call and moved to the old one after it. Two GTINs of the same product therefore
        // count as different entries.
        caixa.codigoEAN13Lido = codigo;
        entraProduto();
        caixa.codigoEAN13LidoOld = codigo;
        caixa.codigoEAN13Lido.clear();
        return;
    }
    // With the field emptied, the entraProduto call further down takes its branch for an empty
    // product, which also withdraws the product accepted before.
    caixa.produto.clear();
    m_engine.setChaveBalanca(false);
    m_visao.chaveBalanca = false;
    MensagemEstacao m;
    m.texto = recusa ? *recusa : u8("Produto não localizado. Verifique o código GTIN-13 informado.");
    m.tamanhoFonte = 15;
    m_listener.mensagem(m);
    limpaLegendasLote();
    entraProduto();
    m_listener.focaProduto();
    caixa.codigoEAN13LidoOld.clear();
    caixa.codigoEAN13Lido.clear();
    avisa();
}

// ---- Product entry ----------------------------------------------------------------------

void EstacaoCore::entraProduto() {
    // Takes the text in the field through the label checks, the order search and then the item.
    // The product is checked and its details reloaded only when product, item or code changed. A
    // refusal returns before the last block, where the product is marked as accepted and its
    // identity is stored for the next comparison.
    const QString texto = caixa.produto.trimmed();
    caixa.codigo_produto_new = caixa.codigo_produto_new_pecas = texto;
    // Reading an internal label counts as a change even for the same product, and it does not
    // raise the question about cancelling the labels already read.
    const bool codigoInterno = caixa.codigoProtudoEtiquetaInterna.size() == 22;
    // 2
    if (texto.isEmpty() || texto == QLatin1String("0")) {
        semProdutoAceito();
        defineDescricao(QString());
        caixa.p_quantidade = 0;
        m_visao.saldoProducao = false;
        m_visao.pesoPadraoHabilitado = false;
        fimEntrada(true);
        return;
    }
    // 3
    if (texto != caixa.codigo_produto_old && !codigoInterno && !caixa.etiquetaInterna.isEmpty()) {
        // A "no" restores the previous product and keeps the labels. A "yes" drops them, because
        // they belong to the product being left.
        if (!m_listener.pergunta(u8("Essa operação cancela todas as etiqueta lidas, deseja continuar?"))) {
            caixa.produto = caixa.codigo_produto_old;
            avisa();
            return;
        }
        caixa.p_quantidade = 0;
        caixa.etiquetaInterna.clear();
    }
    // Another product than the one accepted: no box until it is, and then only with a weight
    // read for it.
    if (!caixa.produtoValido())
        semProdutoAceito();
    // 8 comes first: a portioned label names its product inside the code, and the orders are
    // looked up for that product, not for the label.
    QString produto = texto;
    if (texto.startsWith(QLatin1Char('F'))) {
        const std::optional<TEtiquetaPorcionado> e = decodificaPorcionado(texto);
        if (!e) {
            caixa.leituraEtiquetaPorcionado = false;
            recusaProduto(u8("Código de Barras de Porcionados inválido!"), 15);
            return;
        }
        // This flag is used twice later on: definePecasEntrada takes the piece count from the
        // label, and the end of the entry takes its weight.
        caixa.leituraEtiquetaPorcionado = true;
        caixa.etiquetaPorcionado = *e;
        produto = QString::number(e->codigoProduto);
        // From here on the plain product code replaces the label in the field and in both
        // comparison values, so "00001234" inside the label matches an earlier entry of "1234".
        caixa.produto = caixa.codigo_produto_new = caixa.codigo_produto_new_pecas = produto;
    } else {
        caixa.leituraEtiquetaPorcionado = false;
    }
    // 4
    abreOrdensCandidatas();
    caixa.id_tabela_pcp_new = vIdTabelaPcP > 0 ? textoId(vIdTabelaPcP) : QString();
    // The search resets the order to -1 before it starts, so a value of zero or less means that
    // nothing was found this time and not that an old order is still set.
    if (vIdTabelaPcP <= 0) {
        semProdutoAceito();
        if (!AbortaProcesso)
            m_listener.erro(
                u8("Não existe OP ativa ou usuário não tem permissão no turno da linha de produção ! "
                   "Por Favor verifique!"));
        avisa();
        return;
    }
    // 5
    atualizaProdutos();
    // A typed product brings no code of its own. Taking over the previous one keeps the comparison
    // below from seeing a change where only the way of entry differs.
    if (caixa.codigoEAN13Lido.isEmpty())
        caixa.codigoEAN13Lido = caixa.codigoEAN13LidoOld;
    // 6
    const bool mudou = caixa.codigo_produto_new != caixa.codigo_produto_old ||
                       caixa.id_item_tabela_pcp_new != caixa.id_item_tabela_pcp_old ||
                       caixa.codigoEAN13Lido != caixa.codigoEAN13LidoOld || codigoInterno;
    if (mudou) {
        // 7
        if (m_visao.campoProduto) {
            caixa.codigoProtudoEtiquetaInternaOLD = caixa.codigoProtudoEtiquetaInterna;
            configuraRecipiente();
            caixa.qtdePecaLoteOld = 0;
            // The scale goes on before the product is checked, so the refusals through
            // recusaProduto and the branch for a missing item have to switch it off again.
            if (m_visao.pesagemAutomatica && parametrizado && !m_login.arquivo_balanca.isEmpty()) {
                m_visao.chaveBalancaHabilitada = m_visao.chaveBalanca = true;
                m_engine.setChaveBalanca(true);
            }
            m_visao.saldoProducao = !ehTendal();
        }
        // 9
        const Registro prod = produtoPorCodigo(m_conn, produto);
        // The details are not loaded for the new product yet, so the EAN, pre-weighing and
        // blocking checks read the product record itself.
        if (!produtoTemEan(m_conn, prod.valor(QStringLiteral("SEQUENCIAL_PRODUTO")))) {
            recusaProduto(u8("É necessário configurar o código EAN no Cadastro de Produto!"), 15);
            return;
        }
        caixa.vUtilizaPrePesagem = prod.flag(QStringLiteral("UTILIZA_PRE_PESAGEM"));
        // In bar-code mode the field only reads codes when the reader is serial or the product is
        // pre-weighed; otherwise it is typed in unless the product is pre-weighed.
        const bool serial = m_login.parametroPeriferico.TipoLeitor == QLatin1String("S");
        m_visao.campoProdutoSomenteLeitura = caixa.vUtilizaPrePesagem || (modoCodigoBarras() && serial);
        if (modoCodigoBarras())
            m_visao.campoProdutoCinza = m_visao.campoProdutoSomenteLeitura;
        if (materialBloqueado(m_conn, prod.valor(QStringLiteral("CODIGO_MATERIAL")))) {
            recusaProduto(u8("O Produto informado está bloqueado. Verifique!"), 15);
            return;
        }
        // 10
        abreOrdensCandidatas();
        // The details depend on the order and item that the candidate search has just set, so this
        // call must come after it.
        abreDetalhesProduto();
        configuraLoteAbate();
        opcoesPesoPadrao();
        caixa.idIdioma = m_detalhes.numero(QStringLiteral("ID_IDIOMA"));
        // This warns and switches the scale off but does not refuse the product; the entry goes
        // on.
        if (m_login.parametroPeriferico.TerminalSemPortaSerial == 1 &&
            !prod.flag(QStringLiteral("PERMITE_PESO_PADRAO"))) {
            m_engine.setChaveBalanca(false);
            m_visao.chaveBalanca = false;
            MensagemEstacao m;
            m.texto =
                u8("Este terminal está configurado para não usar porta serial. É necessário informar um "
                   "produto que permita peso padrão!!!");
            m.tamanhoFonte = 10;
            m_listener.mensagem(m);
        }
        if (!m_detalhes.vazio()) {
            // 11
            const QString tipo = linha().texto(QStringLiteral("TIPO_PROCESSO"));
            // The type must be D, E, M or I. contains() also answers true for an empty text, hence
            // the second test. A missing package leads to a warning and does not end the entry.
            if (QStringLiteral("DEMI").contains(tipo) && !tipo.isEmpty() &&
                nulo(m_detalhes.valor(QStringLiteral("ID_EMBALAGEM")))) {
                if (!m_login.arquivo_balanca.isEmpty() && parametrizado) {
                    m_engine.setChaveBalanca(false);
                    m_visao.chaveBalanca = false;
                }
                MensagemEstacao m;
                m.texto = u8("Este produto não possui embalagem! Favor rever o cadastro!");
                m.tamanhoFonte = 13;
                m_listener.mensagem(m);
            }
            const double bruto = m_detalhes.numero(QStringLiteral("PESO_BRUTO"));
            if (!ehTendal()) {
                defineDescricao(m_detalhes.texto(QStringLiteral("DESCRICAO")));
                // The piece count is set again only when the product itself changed, so moving to
                // another item of the same product keeps what the operator typed.
                if (caixa.codigo_produto_new_pecas != caixa.codigo_produto_old_pecas)
                    definePecasEntrada();
                // A lot picked by the user outranks the lot of the order item, which is then not
                // copied.
                if (!nulo(m_detalhes.valor(QStringLiteral("ID_PARAMETRO_LOTE"))) &&
                    !caixa.loteEscolhidoUsuario) {
                    caixa.parametro_lote = m_detalhes.numero(QStringLiteral("ID_PARAMETRO_LOTE"));
                    caixa.operacao_lote = m_detalhes.texto(QStringLiteral("OPERACAO_LOTE"));
                    caixa.numeroLote = textoId(m_detalhes.valor(QStringLiteral("NUMERO_LOTE")));
                    const Registro lote =
                        parametroLote(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")),
                                      m_detalhes.valor(QStringLiteral("NUMERO_LOTE")));
                    // A blank description ends the entry before the product is accepted, so no box
                    // can carry this lot.
                    if (lote.texto(QStringLiteral("DESCRICAO")).trimmed().isEmpty()) {
                        semProdutoAceito();
                        m_listener.mensagemGrande(
                            u8("Parametro Lote Inválido!\rVerifique se a Descrição esta "
                               "informada no Lote: ") +
                                caixa.numeroLote,
                            18, true);
                        avisa();
                        return;
                    }
                    caixa.descricaoLote = lote.texto(QStringLiteral("DESCRICAO"));
                }
                const double maximo = m_detalhes.numero(QStringLiteral("LIMITE_MAXIMO_PESO"));
                const double minimo = m_detalhes.numero(QStringLiteral("LIMITE_MINIMO_PESO"));
                // A limit of 0 means it is not set and is then derived from the gross weight. With
                // a gross weight of 10 the accepted range is 7 to 17.
                caixa.peso_maximo = maximo > 0 ? maximo : arredonda3(bruto * 1.7);
                caixa.peso_minimo = minimo > 0 ? minimo : arredonda3(bruto * 0.7);
                regrasDataImpressao();
            } else {
                if (m_detalhes.texto(QStringLiteral("ORIGEM")) != QLatin1String("T")) {
                    semProdutoAceito();
                    MensagemEstacao m;
                    m.texto = u8("Este Produto não pertence à Linha de Produto Carne com Osso!");
                    m.tamanhoFonte = 11;
                    m_listener.mensagem(m);
                    m_listener.focaProduto();
                    avisa();
                    return;
                }
                defineDescricao(m_detalhes.texto(QStringLiteral("DESCRICAO")));
                if (linha().flag(QStringLiteral("INFORMAR_QTDE_PECAS"))) {
                    caixa.p_quantidade = m_detalhes.flag(QStringLiteral("EXIGE_ETIQUETA_INTERNA"))
                                             ? 1
                                             : m_detalhes.numero(QStringLiteral("QUANTIDADE_EMBALAGEM"));
                    caixa.pecasSomenteLeitura = false;
                } else {
                    caixa.p_quantidade = 1;
                    caixa.pecasSomenteLeitura = true;
                }
                // On these lines the range comes from the gross weight alone and the configured
                // limits are not read. A gross weight of 10 gives 9 to 19.
                caixa.peso_maximo = arredonda3(bruto * 1.9);
                caixa.peso_minimo = arredonda3(bruto * 0.9);
            }
            caixa.vProdutoExigeLeituraEtiqueta = m_detalhes.flag(QStringLiteral("EXIGE_ETIQUETA_INTERNA"));
        } else {
            // 12
            if (!m_login.arquivo_balanca.isEmpty() && parametrizado) {
                m_engine.setChaveBalanca(false);
                m_visao.chaveBalanca = false;
            }
            semProdutoAceito();
            defineDescricao(QString());
            caixa.p_quantidade = 0;
            m_visao.saldoProducao = false;
            m_visao.pesoPadraoHabilitado = false;
            MensagemEstacao m;
            m.texto = u8("Produto Inexistente nesta Ordem de Produção! Deseja substituí-la?");
            m.tamanhoFonte = 13;
            m.ok = false;
            m.sim = m.nao = true;
            if (m_listener.mensagem(m) == rmSim) {
                // localizaProximaOrdem can enter the product again and end up in this same branch.
                // The counter lets that happen once and keeps the two methods from calling each
                // other without end.
                if (m_reentradas == 0) {
                    ++m_reentradas;
                    localizaProximaOrdem();
                    --m_reentradas;
                }
            } else {
                m_listener.focaProduto();
            }
            atualizaLegendaLote();
            avisa();
            return;
        }
        atualizaLegendaLote();
    }
    // After the change (or without one).
    calculaTara();
    opcoesPesoPadrao();
    // Both flags are cleared first, because leDestinoAbate leaves them alone when it finds no row
    // and is not called for operations other than "P". Otherwise the previous product's rules
    // would remain.
    caixa.utilizaControlePC = false;
    caixa.DataProducaoDataAbate = false;
    if (m_detalhes.texto(QStringLiteral("OPERACAO")) == QLatin1String("P"))
        leDestinoAbate();
    atualizaRastreabilidade();
    regrasDataImpressao();
    // The identity the next entry is compared against.
    caixa.codigo_produto_old = caixa.codigo_produto_new;
    caixa.codigo_produto_old_pecas = caixa.codigo_produto_new_pecas;
    caixa.id_item_tabela_pcp_old = caixa.id_item_tabela_pcp_new;
    caixa.id_tabela_pcp_old = caixa.id_tabela_pcp_new;
    // Acceptance is recorded only after the refusals above have had their chance to return, since
    // produtoValido() is what later checks go by.
    caixa.produtoAceito = caixa.produto.trimmed();
    // A portioned label carries its weight: with automatic weighing its box is confirmed at once.
    if (caixa.leituraEtiquetaPorcionado) {
        aplicaPesoPadrao();
        if (m_visao.pesagemAutomatica)
            confirmacaoAutomatica();
    }
    // Weighing was stopped when the text changed and is resumed here, once the product, its limits
    // and its tare are in place.
    pesagemAtivaSemArquivo(true);
    fimEntrada(false);
}

// The pieces a new product starts with.
void EstacaoCore::definePecasEntrada() {
    // The first case that applies wins: internal labels, then a portioned label, then slaughter
    // lots by box, then a line that asks for pieces. Only that last one leaves the field open for
    // typing.
    if (m_detalhes.flag(QStringLiteral("EXIGE_ETIQUETA_INTERNA"))) {
        caixa.p_quantidade = 1;
        caixa.pecasSomenteLeitura = true;
    } else if (caixa.leituraEtiquetaPorcionado) {
        caixa.p_quantidade = caixa.etiquetaPorcionado.quantidadePeca;
        caixa.pecasSomenteLeitura = true;
    } else if (caixa.loteAbatePorCaixa && m_visao.painelLoteVisivel) {
        caixa.p_quantidade = 0;
        caixa.pecasSomenteLeitura = true;
    } else if (linha().flag(QStringLiteral("INFORMAR_QTDE_PECAS"))) {
        const double minimo = m_detalhes.numero(QStringLiteral("QTD_MINIMA_PECAS"));
        const double maximo = m_detalhes.numero(QStringLiteral("QTD_MAXIMA_PECAS"));
        // Equal positive limits fix the count: 12 and 12 give 12. With 10 and 20, or with one
        // limit unset, the package quantity is proposed instead.
        caixa.p_quantidade = minimo <= 0 || maximo <= 0 || minimo != maximo
                                 ? m_detalhes.numero(QStringLiteral("QUANTIDADE_EMBALAGEM"))
                                 : maximo;
        caixa.pecasSomenteLeitura = false;
    } else {
        caixa.p_quantidade = 1;
        caixa.pecasSomenteLeitura = true;
    }
}

// Step 13.
void EstacaoCore::fimEntrada(bool vazio) {
    // The lot is still to be chosen in this case, so the focus moves there after an accepted
    // product but not after an empty one.
    if (!vazio && caixa.loteAbatePorCaixa && m_visao.painelLoteVisivel && caixa.lotesAbate.isEmpty())
        m_listener.foca(QStringLiteral("lote"), 0, 0);
    // The Prix-ready state.
    if (m_login.parametroPeriferico.protocoloBalancaPrix == 1 && !m_visao.pesoPadrao &&
        caixa.produtoValido()) {
        m_visao.confirmar = m_visao.luzPronta = true;
        m_visao.pesoBruto = u8("Aguardando pesagem...");
        m_visao.pesoLiquido = QStringLiteral("0.000");
    }
    caixa.codigoProtudoEtiquetaInterna.clear();
    // When candidates exist but none is selected, the first one is taken. The tare and the
    // standard weight options are worked out again because the order was just changed.
    if (!m_candidatas.isEmpty() && m_visao.ordemAtual < 0) {
        m_visao.ordemAtual = 0;
        defineOrdem(m_candidatas.first());
        calculaTara();
        opcoesPesoPadrao();
    }
    avisa();
}

// The slaughter destination decides piece traceability and whether the slaughter date is the
// production date.
void EstacaoCore::leDestinoAbate() {
    try {
        const Registro d = destinoAbate(m_conn, m_detalhes.valor(QStringLiteral("ID_ORDEM_VENDA")));
        // Without a destination row both flags keep the values that entraProduto set before this
        // call.
        if (d.vazio())
            return;
        // The line can switch piece control off even when the destination asks for it.
        caixa.utilizaControlePC = d.flag(QStringLiteral("UTILIZA_CONTROLE_PECA")) &&
                                  !linha().flag(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ"));
        caixa.DataProducaoDataAbate = d.flag(QStringLiteral("DATA_PRODUCAO_DATA_ABATE"));
    } catch (const std::exception&) {
        // A failed read is not reported. Both rules fall back to off and the product entry
        // continues.
        caixa.utilizaControlePC = caixa.DataProducaoDataAbate = false;
    }
}

// ---- Orders -----------------------------------------------------------------------------

bool EstacaoCore::abreOrdensCandidatas() {
    // The order in use is remembered before it is reset, so the operator's choice can be found
    // again in the rebuilt list.
    const double lembrada = vIdTabelaPcP;
    vIdTabelaPcP = -1;
    const QString produto = caixa.codigo_produto_new;
    const ConsultaOrdens q = consultaOrdens(produto);
    const QVector<Registro> padrao = ordensPadrao(m_conn, q);
    QVector<Registro> prioridade;
    const QVector<Registro>* usada = nullptr;
    // An industrialised line always takes its order from the priority list.
    if (!padrao.isEmpty() && linha().texto(QStringLiteral("TIPO_PROCESSO")) != QLatin1String("I")) {
        usada = &padrao;
    } else {
        prioridade = ordensPrioritarias(m_conn, q);
        if (!prioridade.isEmpty())
            usada = &prioridade;
        else if (m_reentradas == 0 && !produto.isEmpty()) {
            // localizaProximaOrdem can lead back into this method through entraProduto, so the
            // counter allows it at the first level only. It sets the order itself, and usada stays
            // null in that case.
            ++m_reentradas;
            localizaProximaOrdem();
            --m_reentradas;
        }
    }
    if (usada)
        defineOrdem(usada->first());
    const bool permite = linha().flag(QStringLiteral("PERMITE_SELECIONAR_OP"));
    // The list is rebuilt only when the product or the item differs from the last one resolved.
    // Otherwise the selected position stays as it was, so repeated calls for one product do not
    // undo the operator's choice.
    const bool reaberta = !produto.isEmpty() &&
                          (produto != m_produtoResolvido || caixa.id_item_tabela_pcp_new != m_itemResolvido);
    if (reaberta) {
        // The same order can appear in several rows, one per item for instance, so each id goes
        // into the list once.
        QVector<double> ids;
        if (usada)
            for (const Registro& r : *usada)
                if (!ids.contains(r.numero(QStringLiteral("ID_TABELA_PCP"))))
                    ids.append(r.numero(QStringLiteral("ID_TABELA_PCP")));
        preencheClausulaIn(m_conn, 9, ids);
        m_candidatas = station::ordensCandidatas(m_conn, q.idLinha, produto, q.fimDia, permite);
        m_visao.ordens.clear();
        for (const Registro& r : m_candidatas)
            m_visao.ordens << r.texto(QStringLiteral("DESCRICAO_OP"));
        int escolhida = -1;
        // Back to the remembered order (and its item, when still offered) when the operator may choose.
        const auto ordemDe = [&](int i) { return m_candidatas[i].numero(QStringLiteral("ID_TABELA_PCP")); };
        // The passes go from the closest match to the loosest: remembered order and item,
        // remembered order, then the order found by the search above, and at last the first row.
        // Each pass is skipped once an earlier one has chosen. The first two need a line where the
        // operator may choose.
        for (int i = 0; i < m_candidatas.size() && escolhida < 0; ++i)
            if (permite && lembrada > 0 && ordemDe(i) == lembrada &&
                textoId(m_candidatas[i].valor(QStringLiteral("ID_ITEM_TABELA_PCP"))) ==
                    caixa.id_item_tabela_pcp_new)
                escolhida = i;
        for (int i = 0; i < m_candidatas.size() && escolhida < 0; ++i)
            if (permite && lembrada > 0 && ordemDe(i) == lembrada)
                escolhida = i;
        for (int i = 0; i < m_candidatas.size() && escolhida < 0; ++i)
            if (m_candidatas[i].numero(QStringLiteral("ID_TABELA_PCP")) == vIdTabelaPcP)
                escolhida = i;
        if (escolhida < 0 && !m_candidatas.isEmpty())
            escolhida = 0;
        m_visao.ordemAtual = escolhida;
        m_produtoResolvido = produto;
    }
    // The order and item are the selector's.
    if (m_visao.ordemAtual >= 0 && m_visao.ordemAtual < m_candidatas.size()) {
        // The selected row replaces the order set from the default or priority list above, so the
        // order and item in use agree with what the selector shows.
        const Registro& r = m_candidatas[m_visao.ordemAtual];
        defineOrdem(r);
        caixa.id_item_tabela_pcp_new = textoId(r.valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
        m_visao.etqPallet = r.flag(QStringLiteral("IMPRIME_ETIQUETA_PALLET"));
    }
    // Stored after the item id may have been replaced by the selector's, so the next call with the
    // same product does not rebuild the list.
    m_itemResolvido = caixa.id_item_tabela_pcp_new;
    if (reaberta)
        verificaPalletOrdem();
    // 6
    if (vIdTabelaPcP > 0) {
        if (situacaoOrdem(m_conn, vIdTabelaPcP) == QLatin1String("I")) {
            MensagemEstacao m;
            m.texto = u8("A Ordem de Produção escolhida como padrão (") +
                      (m_visao.ordemAtual >= 0 ? m_visao.ordens.value(m_visao.ordemAtual) : QString()) +
                      u8(") está Inativa! ");
            m.tamanhoFonte = 13;
            m_listener.mensagem(m);
            bloqueiaProduto();
            m_visao.segundaVia = m_visao.estorno = m_visao.estornoUltima = false;
        }
        atualizaResumo();
    }
    // 7
    m_visao.seletorOrdem = permite;
    // 8
    if (padrao.isEmpty() && prioridade.isEmpty() && m_candidatas.isEmpty() && !produto.isEmpty()) {
        // Reported only when a product was given and neither search nor the selector has an order
        // for it; opening the orders without a product stays quiet.
        MensagemEstacao m;
        m.texto = u8("Não existe Ordem de Produção ativa para o Produto ") + produto + QStringLiteral("!");
        m.tamanhoFonte = 13;
        m_listener.mensagem(m);
        bloqueiaProduto();
        caixa.codigoProtudoEtiquetaInterna.clear();
    }
    avisa();
    return vIdTabelaPcP > 0;
}

bool EstacaoCore::abreDetalhesProduto() {
    // An order that is not set, -1 after a failed search, is passed as 0, and an empty item id
    // also becomes 0.
    m_detalhes =
        station::detalhesProduto(m_conn, vIdTabelaPcP > 0 ? vIdTabelaPcP : 0,
                                 caixa.id_item_tabela_pcp_new.toDouble(), caixa.codigo_produto_new, Origem);
    return !m_detalhes.vazio();
}

void EstacaoCore::escolheOrdem(int indice) {
    // The choice is ignored while the selector is off, which is why leEtiquetaOP turns it on for
    // the length of its call.
    if (indice < 0 || indice >= m_candidatas.size() || !m_visao.seletorOrdem)
        return;
    m_visao.ordemAtual = indice;
    defineOrdem(m_candidatas[indice]);
    caixa.id_item_tabela_pcp_new = textoId(m_candidatas[indice].valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
    // Order and item are set before this call because it may open the candidates again. Where the
    // operator may choose, that search goes back to exactly this order and item.
    entraCampoProduto();
    abreDetalhesProduto();
    configuraLoteAbate();
    regrasDataImpressao();
    calculaTara();
    atualizaProdutos();
    habilitarPallet(m_candidatas[indice].flag(QStringLiteral("IMPRIME_ETIQUETA_PALLET")) ? 1 : 0);
    atualizaResumo();
    avisa();
}

bool EstacaoCore::localizaProximaOrdem() {
    const QString texto = caixa.produto.trimmed();
    // The text is first tried as a bar code. When that finds nothing, it is taken as the product
    // code itself.
    QString produto = produtoPorCodigoBarra(m_conn, texto);
    if (produto.isEmpty())
        produto = texto;
    const QVector<Registro> prioridade = ordensPrioritarias(m_conn, consultaOrdens(produto));
    if (!prioridade.isEmpty()) {
        defineOrdem(prioridade.first());
        // During multiple labels only the order, item and details are swapped and the field is
        // left alone. Otherwise the product goes through a complete entry with its checks.
        if (multiplas_etiquetas) {
            caixa.id_item_tabela_pcp_new =
                textoId(prioridade.first().valor(QStringLiteral("ID_ITEM_TABELA_PCP")));
            if (abreDetalhesProduto()) {
                defineDescricao(m_detalhes.texto(QStringLiteral("DESCRICAO")));
            } else {
                m_visao.luzPronta = false;
                m_listener.erro(u8("Produto encerrado e não existente em outra Ordem de Produção!"));
            }
        } else {
            caixa.produto = produto;
            caixa.codigo_produto_old.clear(); // the entry counts as a change
            entraProduto();
        }
        // True tells that a priority order was found; the entry started above may still have
        // refused the product.
        return true;
    }
    // Without another order a run of multiple labels ends here, with its flags, fields and weights
    // reset. In the other case nothing is shown and the caller decides what to report.
    if (multiplas_etiquetas) {
        replicar = multiplas_etiquetas = false;
        caixa.produto.clear();
        defineDescricao(QString());
        caixa.p_quantidade = 0;
        m_visao.pesoBruto = m_visao.tara_ = m_visao.pesoLiquido = QStringLiteral("0.000");
        m_listener.focaProduto();
        m_listener.erro(u8("Produto encerrado e não existente em outra Ordem de Produção!"));
    }
    return false;
}

// ---- Other inputs -----------------------------------------------------------------------

void EstacaoCore::pesquisaProduto() {
    if (!m_visao.pesquisaProduto)
        return;
    m_listener.focaProduto();
    const bool porProcesso = m_login.possuiEtapas() && !m_login.processo().vazio();
    db::Params p{{QStringLiteral("linha"), linha().valor(QStringLiteral("ID_LINHA_PRODUCAO"))},
                 {QStringLiteral("empresa"), linha().valor(QStringLiteral("CODIGO_EMPRESA"))}};
    // The parameter is added under the same condition that shapes the SQL below, so the two have
    // to change together.
    if (porProcesso)
        p.add(QStringLiteral("processo"), m_login.processo().valor(QStringLiteral("ID_PROCESSO")));
    const QString codigo = m_listener.pesquisaProduto(
        sqlPesquisaProduto(porProcesso, parametros.flag(QStringLiteral("UTILIZA_CONTROLE_PRODUCAO"))), p);
    if (codigo.isEmpty())
        return;
    caixa.produto = codigo;
    // A timer left over from earlier typing would otherwise expire and clear the product just
    // picked.
    m_timerLeitor.stop();
    entraProduto();
}

void EstacaoCore::tileProduto(const QString& codigo) {
    if (!m_visao.campoProduto)
        return;
    caixa.produto = codigo;
    entraProduto();
}

void EstacaoCore::leEtiquetaOP(const QString& etiqueta) {
    const QString t = etiqueta.trimmed();
    if (t.isEmpty())
        return;
    const bool op = t.startsWith(QLatin1String("OP"));
    // After "OP" come nine digits for the order; without the prefix the first 11 characters are
    // the order. Either way the product starts at position 11, so "OP0000012345678" gives order
    // 1234 and product 5678.
    const double ordem = (op ? t.mid(2, 9) : t.left(11)).toDouble();
    const QString produtoLido = t.mid(11);
    const QVariant processo = m_login.possuiEtapas() && !m_login.processo().vazio()
                                  ? m_login.processo().valor(QStringLiteral("ID_PROCESSO"))
                                  : QVariant();
    const auto naoLocalizada = [this] {
        m_listener.mensagemGrande(u8("Ordem de Produção não Localizada para a Etiqueta Lida!"), 15, true);
        bloqueiaProduto();
    };
    // Text that is not a number converts to 0, so such a label skips the query and is reported as
    // not found.
    const QVector<Registro> achados =
        ordem > 0 ? produtosEtiquetaOP(m_conn, ordem, processo, produtoLido, op) : QVector<Registro>();
    if (achados.isEmpty()) {
        naoLocalizada();
        return;
    }
    if (m_visao.campoProduto) {
        const QString produto = achados.first().texto(QStringLiteral("CODIGO_PRODUTO"));
        // The product is entered only when it differs from the one in the field. For the same
        // product the candidates already loaded are searched directly.
        if (produto != caixa.produto.trimmed()) {
            caixa.produto = produto;
            entraProduto();
        }
    }
    // The order on the label must be among the candidates of its product. If it is not, because it
    // was not offered or the entry was refused, the label is reported as not found.
    for (int i = 0; i < m_candidatas.size(); ++i)
        if (m_candidatas[i].numero(QStringLiteral("ID_TABELA_PCP")) == ordem) {
            const bool seletor = m_visao.seletorOrdem;
            m_visao.seletorOrdem = true; // the label chooses the order even when the operator may not
            escolheOrdem(i);
            // escolheOrdem can change this flag when it opens the candidates again, so the value
            // saved before the call is put back.
            m_visao.seletorOrdem = seletor;
            return;
        }
    naoLocalizada();
}

// ---- Lot caption ------------------------------------------------------------------------

void EstacaoCore::atualizaLegendaLote() {
    // A lot chosen by the user is kept as it is and only marked red; the lookup below would
    // replace it.
    if (caixa.loteEscolhidoUsuario) {
        m_visao.loteVermelho = true;
        avisa();
        return;
    }
    m_visao.loteVermelho = false;
    // The item's own lot is used only for a scheduled order with details loaded. In other cases a
    // null is passed and the lookup goes by company, origin, operation and user.
    const bool doItem = vIdTabelaPcP > 0 && generica == 0 && !m_detalhes.vazio();
    const QVector<Registro> lotes =
        lotesLegenda(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")), Origem,
                     doItem ? m_detalhes.valor(QStringLiteral("ID_PARAMETRO_LOTE")) : QVariant(), Operacao,
                     m_login.usuario());
    if (lotes.isEmpty()) {
        limpaLegendasLote();
        MensagemEstacao m;
        m.texto = u8("Lote não cadastrado nos lotes de produção para este tipo de operação ou usuário sem "
                     "permissão para o mesmo!");
        m_listener.mensagem(m);
        avisa();
        return;
    }
    caixa.operacao_lote = lotes.first().texto(QStringLiteral("OPERACAO")).toUpper();
    caixa.numeroLote = m_visao.lote = textoId(lotes.first().valor(QStringLiteral("NUMERO_LOTE")));
    caixa.descricaoLote = m_visao.descricaoLote = lotes.first().texto(QStringLiteral("DESCRICAO"));
    // validaLote reads the lot number from the caption, so the caption has to be filled before
    // this call.
    validaLote();
    avisa();
}

void EstacaoCore::validaLote() {
    if (m_visao.lote.isEmpty() || m_visao.lote == QLatin1String("0"))
        return;
    const Registro l =
        parametroLote(m_conn, linha().valor(QStringLiteral("CODIGO_EMPRESA")), m_visao.lote.toDouble());
    // An unknown lot is reported, and the lot parameters already in the box are left unchanged.
    if (l.vazio()) {
        MensagemEstacao m;
        m.texto = u8("Lote inválido!");
        m_listener.mensagem(m);
        return;
    }
    // These values replace those that the product entry or the caption set before, so the lot's
    // own record has the last word on operation, checks and description.
    caixa.parametro_lote = l.numero(QStringLiteral("ID_PARAMETRO_LOTE"));
    caixa.valida_qtde_peca = l.flag(QStringLiteral("VALIDA_QTDE_PECA"));
    caixa.validaPesoMinimoMaximo = l.flag(QStringLiteral("VALIDA_PESO"));
    caixa.operacao_lote = l.texto(QStringLiteral("OPERACAO"));
    caixa.descricaoLote = m_visao.descricaoLote = l.texto(QStringLiteral("DESCRICAO"));
    caixa.loteSobra = l.flag(QStringLiteral("SOBRA_PRODUCAO"));
    // The case of the operation does not matter here: "rc" marks a reclassification just as "RC"
    // does.
    caixa.reclassificacao = caixa.operacao_lote.toUpper() == QLatin1String("RC");
    opcoesPesoPadrao();
}

} // namespace qelta::station
