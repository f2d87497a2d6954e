/*
 * Finds a box that already exists, from a scanned code, a typed number or a product code, and
 * decides whether its reversal or second copy may go on. A packet from the serial port is stripped
 * and passed to leitura, which cuts the box number out of the code with the parameters for that
 * code length and looks the box up; typed input goes through pesquisa, which adds the time limit
 * and production order checks. A lookup that finds a box ends in mostra, a refused one normally in
 * recusa, and these switch okHabilitado. confirma runs last and checks the reason against the
 * table for the operation.
 */
#include "station/rules/NumeroEtiqueta.h"

#include "platform/db/DateTime.h"
#include "scales/PacketSplitter.h"
#include "scales/ScaleDevices.h"
#include "scales/ScaleListener.h"

#include <QSerialPort>
#include "platform/db/Values.h"
#include "platform/text/Format.h"

#include <cmath>

namespace qelta::station {

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// An empty Registro stands for "not found" throughout, so callers test vazio() instead of the row
// count.
Registro primeiro(const db::ResultSet& r) {
    return r.empty() ? Registro() : Registro(r, 0);
}

// The columns both lookups show. The seconds since the box was recorded come from the server's
// clock, in whole seconds (box times are recorded to the second).
QString colunasEtiqueta(db::Connection& c) {
    // The text relies on the aliases L, P and PL in the caller's FROM and ends without a comma, so
    // whoever appends a column starts with one. ROUND matters to limiteEstorno: 5 seconds are
    // about 0.0000579 of a day, and multiplying back by 86400 may land slightly beside 5, which
    // would make a comparison at the exact limit unreliable.
    return QStringLiteral(
               "L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, L.DATA_PRODUCAO, PL.NUMERO_LOTE, L.QUANTIDADE, "
               "L.TARA_TOTAL, P.CODIGO_PRODUTO AS COD_PRODUTO, P.DESCRICAO, "
               "COALESCE(L.PESO, 0) + COALESCE(L.TARA_TOTAL, 0) AS PESO_BRUTO, L.PESO AS PESO_LIQUIDO, "
               "L.ID_TABELA_PCP, L.USUARIO_CRIACAO, L.CANCELADO, "
               "COALESCE((SELECT MAX(D.PESAGEM_GERADA_PROCESSO_AUTOM) FROM QELTA_PEC.PESAGEM_DESOSSA D "
               "WHERE D.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA), 0) AS PESAGEM_GERADA_PROCESSO_AUTOM, "
               "L.DATA_ETIQUETA, ROUND(") +
           c.dialect().daysBetween(QStringLiteral("L.DATA_ETIQUETA"), QStringLiteral("qelta_sysdate()")) +
           QStringLiteral(" * 86400) AS LIMITE_SEGUNDOS_ETIQUETA ");
}

// The product code as the dialog shows it ("00000" when it is a number).
void formataProduto(Registro& r) {
    // Reads COD_PRODUTO and writes the shown form to CODIGO_PRODUTO, leaving the source column
    // untouched. 123 becomes "00123", 123456 keeps its six digits because 5 is only a minimum
    // width, and "A12" passes through as it is.
    const QString cod = r.texto(QStringLiteral("COD_PRODUTO")).trimmed();
    bool numero = false;
    const qlonglong n = cod.toLongLong(&numero);
    r.define(QStringLiteral("CODIGO_PRODUTO"), numero ? QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')) : cod);
}

bool numerico(const QString& s, double* valor = nullptr) {
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (valor)
        *valor = v;
    return ok && std::isfinite(v);
}

} // namespace

// The length of the code is the key: CAMPO_CHAVE is compared with it, so a 12-character scan loads
// just the items of parameters registered for 12.
QVector<ItemCodigoBarras> itensCodigoBarras(db::Connection& c, int comprimento, const QString& coluna) {
    db::Params p{{QStringLiteral("comprimento"), comprimento}};
    QString sql = QStringLiteral(
        "SELECT I.COLUNA_RELACIONADA, I.POSICAO, I.QTD_DIGITOS FROM QELTA_PCP.ITEM_PARAMETRO_CODIGO_BARRAS I "
        "JOIN QELTA_PCP.PARAMETRO_CODIGO_BARRAS P ON P.ID_PARAMETRO_CODIGO_BARRAS = I.ID_PARAMETRO_CODIGO_BARRAS "
        "WHERE P.CAMPO_CHAVE = :comprimento");
    if (!coluna.isEmpty()) {
        sql += QStringLiteral(" AND UPPER(I.COLUNA_RELACIONADA) = :coluna");
        p.add(QStringLiteral("coluna"), coluna.toUpper());
    }
    // The order is significant, because decodificaNumeroCaixa takes the first item of each column
    // and ignores later duplicates.
    sql += QStringLiteral(" ORDER BY I.ID_ITEM_PARAMETRO_CODIGO_BARRAS");
    QVector<ItemCodigoBarras> itens;
    // Trimmed and upper-cased here because the decoder compares column names exactly.
    for (const auto& row : c.execute(sql, p).rows)
        itens.append({row[0].toString().trimmed().toUpper(), int(db::normalized(row[1]).toDouble()),
                      int(db::normalized(row[2]).toDouble())});
    return itens;
}

// With NUMERO_CAIXA at position 3 for 8 digits and CODIGO_FABRICA of 2 digits, "011234567899"
// gives "12345678", or "1234567899" when imprimeEmpresa is set. Only the width of the factory item
// is used, not its position: its digits are taken to follow the number directly.
NumeroLido decodificaNumeroCaixa(const QString& codigo, const QVector<ItemCodigoBarras>& itens,
                                 bool imprimeEmpresa) {
    NumeroLido r;
    // Leaves situacao at Ignorado, which tells a length nobody described apart from a faulty
    // description.
    if (itens.isEmpty())
        return r;
    const ItemCodigoBarras* numero = nullptr;
    const ItemCodigoBarras* fabrica = nullptr;
    for (const ItemCodigoBarras& i : itens) {
        if (!numero && i.coluna == QLatin1String("NUMERO_CAIXA"))
            numero = &i;
        if (!fabrica && i.coluna == QLatin1String("CODIGO_FABRICA"))
            fabrica = &i;
    }
    int n = numero ? numero->qtdDigitos : 0;
    if (imprimeEmpresa && fabrica)
        n += fabrica->qtdDigitos;
    // Positions count from 1, so 0 would turn into index -1 and mid would no longer cut the
    // configured digits. The width test comes after the factory digits are added, but a missing
    // NUMERO_CAIXA item is refused whatever the width.
    if (!numero || numero->posicao < 1 || n < 1) {
        r.situacao = NumeroLido::Invalido;
        return r;
    }
    // mid returns what is left when the code ends early: position 3 with 8 digits on a 7-character
    // code yields 5 characters, which the size test reports as Curto.
    r.numero = codigo.mid(numero->posicao - 1, n);
    r.situacao = r.numero.size() < n ? NumeroLido::Curto : NumeroLido::Lido;
    return r;
}

// NULs go before the trim, since trimmed() does not treat them as spaces and one at the end would
// shield the blanks before it. Latin-1 maps each byte to one character, which keeps the length
// that selects the bar-code parameter equal to the bytes left.
QString limpaCodigoLido(const QByteArray& bruto) {
    QByteArray semNul = bruto;
    semNul.replace('\0', QByteArray());
    return QString::fromLatin1(semNul).trimmed();
}

// Has three outcomes: empty, a full box record, or for a pre-label without a box a short record
// holding just the reading's own columns. Callers therefore have to test a box column as well as
// vazio() when preEtiqueta is set.
Registro etiquetaPorNumero(db::Connection& c, const QString& numero, bool preEtiqueta) {
    const QString texto = numero.trimmed();
    if (texto.isEmpty())
        return {};
    const QString base =
        QStringLiteral(" FROM QELTA_PCP.LOTE_ENTRADA L "
                       "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                       "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = L.ID_PARAMETRO_LOTE "
                       "LEFT JOIN QELTA_PCP.ITEM_TABELA_PCP I ON I.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP ");
    // Both conditions must hold for a box to count as still here: EXPEDIDO is 0 or null, and no
    // order item is tied to it. The text follows an "AND" in both queries.
    const QString naoSaiu = QStringLiteral(" COALESCE(L.EXPEDIDO, 0) = 0 AND L.ID_ITEM_PEDIDO_LOTE IS NULL");
    Registro r;
    if (!preEtiqueta) {
        // The two NULL columns give this record the same column names as the pre-label branch, so
        // callers read both alike.
        r = primeiro(c.execute(QStringLiteral("SELECT ") + colunasEtiqueta(c) +
                                   QStringLiteral(", I.ID_IDIOMA, NULL AS MENSAGEM_ERRO, NULL AS ID_PRE_ETIQUETA") +
                                   base + QStringLiteral("WHERE L.NUMERO_CAIXA = :numero AND") + naoSaiu,
                               {{QStringLiteral("numero"), texto}}));
    } else {
        // The pre-label is bound as a number, so other text ends here without a query. In the
        // query below, readings with a box sort ahead of those without, whatever their age: if
        // reading 10 made a box and the later reading 11 did not, row 0 is reading 10.
        double id = 0;
        if (!numerico(texto, &id))
            return {};
        // The pre-label's newest reading; its box when the reading made one.
        const Registro leitura = primeiro(c.execute(
            QStringLiteral("SELECT A.ID_LOTE_ENTRADA, A.MENSAGEM_ERRO, A.ID_PRE_ETIQUETA FROM "
                           "QELTA_PCP.PRODUCAO_AUTOMATICA A WHERE A.ID_PRE_ETIQUETA = :pre "
                           "ORDER BY CASE WHEN A.ID_LOTE_ENTRADA IS NULL THEN 1 ELSE 0 END, "
                           "A.ID_PRODUCAO_AUTOMATICA DESC"),
            {{QStringLiteral("pre"), id}}));
        if (leitura.vazio())
            return {};
        if (db::normalized(leitura.valor(QStringLiteral("ID_LOTE_ENTRADA"))).isNull())
            return leitura; // a reading without a box: the caller tells its last error
        // The box is fetched again under the not-shipped conditions, so a pre-label whose box has
        // left the plant gives an empty record, not the short one.
        r = primeiro(c.execute(QStringLiteral("SELECT ") + colunasEtiqueta(c) +
                                   QStringLiteral(", I.ID_IDIOMA") + base +
                                   QStringLiteral("WHERE L.ID_LOTE_ENTRADA = :caixa AND") + naoSaiu,
                               {{QStringLiteral("caixa"), leitura.valor(QStringLiteral("ID_LOTE_ENTRADA"))}}));
        if (r.vazio())
            return {};
        r.define(QStringLiteral("MENSAGEM_ERRO"), leitura.valor(QStringLiteral("MENSAGEM_ERRO")));
        r.define(QStringLiteral("ID_PRE_ETIQUETA"), leitura.valor(QStringLiteral("ID_PRE_ETIQUETA")));
    }
    if (!r.vazio())
        formataProduto(r);
    return r;
}

// The label language comes from the layout of the product's material here, whereas
// etiquetaPorNumero takes it from the production order item.
Registro caixaMaisNovaProduto(db::Connection& c, const QString& codigoProduto) {
    QString codigo = codigoProduto.trimmed();
    double n = 0;
    if (!numerico(codigo, &n))
        return {};
    // Rebuilding the text from the parsed number drops leading zeros, so a code typed in the
    // padded form shown by formataProduto is not searched with its padding.
    codigo = db::valueText(n);
    Registro r = primeiro(c.execute(
        QStringLiteral("SELECT ") + colunasEtiqueta(c) +
            QStringLiteral(", LX.ID_IDIOMA, NULL AS MENSAGEM_ERRO, NULL AS ID_PRE_ETIQUETA "
                           "FROM QELTA_PCP.LOTE_ENTRADA L "
                           "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
                           "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = L.ID_PARAMETRO_LOTE "
                           "LEFT JOIN QELTA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = P.CODIGO_MATERIAL "
                           "LEFT JOIN QELTA_VEN.LAYOUT_EXP LX ON LX.ID_LAYOUT_EXP = M.ID_LAYOUT_EXP "
                           "WHERE P.CODIGO_PRODUTO = :produto AND L.PRODUCAO = 1 AND COALESCE(L.EXPEDIDO, 0) = 0 "
                           "ORDER BY L.NUMERO_CAIXA DESC LIMIT 1"),
        {{QStringLiteral("produto"), codigo}}));
    if (!r.vazio())
        formataProduto(r);
    return r;
}

// Needs a record built with colunasEtiqueta, which supplies the age in seconds. With a limit of 5,
// an age of 5 passes and 6 does not.
LimiteEstorno limiteEstorno(db::Connection& c, const Registro& etiqueta, const QVariant& empresa) {
    LimiteEstorno l;
    const QVariant v = db::normalized(
        c.execute(QStringLiteral("SELECT LIMITE_TEMPO_ESTORNO_ETIQUETA FROM QELTA_PCP.PARAMETROS "
                                 "WHERE CODIGO_EMPRESA = :empresa"),
                  {{QStringLiteral("empresa"), empresa}})
            .scalar());
    // A missing row or a null keeps the default from LimiteEstorno. A stored 0 counts as a real
    // limit and replaces it.
    if (v.isValid() && !v.isNull())
        l.limite = v.toDouble();
    l.dentro = etiqueta.numero(QStringLiteral("LIMITE_SEGUNDOS_ETIQUETA")) <= l.limite;
    return l;
}

// The limit passed in should be the one limiteEstorno returned, so that the text quotes the value
// really applied, default included.
QString mensagemLimiteEstorno(double limite, const QVariant& dataEtiqueta) {
    const QDateTime d = db::normalized(dataEtiqueta).toDateTime();
    return u8("ATENÇÃO: Não foi possível estornar a útlima etiqueta produzida.\rA mesma ultrapassou o "
              "limite de ") +
           text::formatFloat(QString(), limite) + u8(" segundos parametrizados. Data Produção Etiqueta: ") +
           d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("!");
}

// The connection is held by reference and has to outlive this object.
NumeroEtiquetaCore::NumeroEtiquetaCore(db::Connection& c, std::function<void(const QString&)> mensagem)
    : m_conn(c), m_mensagem(std::move(mensagem)) {}

// okHabilitado is deliberately not part of this: it changes in mostra, in recusa and in the time
// limit branch of pesquisa.
void NumeroEtiquetaCore::limpaDetalhes() {
    detalhes = Registro();
    idPreEtiqueta.clear();
}

// Going to the reader resets the type to Etiqueta and empties the typed fields, while going to
// manual keeps them. The reason survives both ways, and the details of the last box are dropped in
// either case.
void NumeroEtiquetaCore::escolheEntrada(Entrada e) {
    entrada = e;
    if (e == Entrada::Leitor) {
        tipo = Tipo::Etiqueta;
        etiqueta.clear();
        preEtiqueta.clear();
        produto.clear();
    }
    limpaDetalhes();
}

// With reader entry only the type changes. With manual entry the pre-label text and its id survive
// only under their own type, while the label text is also kept on a move to Produto.
void NumeroEtiquetaCore::escolheTipo(Tipo t) {
    tipo = t;
    if (entrada != Entrada::Manual)
        return;
    if (t != Tipo::PreEtiqueta)
        preEtiqueta.clear();
    if (t == Tipo::PreEtiqueta)
        etiqueta.clear();
    if (t != Tipo::PreEtiqueta)
        idPreEtiqueta.clear();
}

// detalhes stays as it is, so a box can remain visible while OK is disabled; pesquisa uses this
// for a closed production order.
void NumeroEtiquetaCore::recusa(const QString& texto) {
    okHabilitado = false;
    if (m_mensagem)
        m_mensagem(texto);
}

// The language callback runs before OK is enabled, so an exception from it does not leave OK newly
// enabled.
void NumeroEtiquetaCore::mostra(const Registro& r) {
    detalhes = r;
    if (aoDefinirIdioma)
        aoDefinirIdioma(r.valor(QStringLiteral("ID_IDIOMA")));
    okHabilitado = true;
}

// The argument must not refer to etiqueta or preEtiqueta themselves, because both are emptied
// before it is read; pesquisa passes a copy. The clearing comes first so that an ignored or short
// code does not leave the previous box on view.
void NumeroEtiquetaCore::leitura(const QString& codigoLido) {
    etiqueta.clear();
    preEtiqueta.clear();
    limpaDetalhes();
    const QString codigo = codigoLido.trimmed();
    DadosEntrada = codigo;
    // The length is taken after trimming, since a stray blank would select another parameter or
    // none.
    const QVector<ItemCodigoBarras> itens = itensCodigoBarras(m_conn, int(codigo.size()));
    if (itens.isEmpty())
        return;
    const bool imprimeEmpresa = numeracaoCaixa(m_conn, empresaLinha).flag(QStringLiteral("IMPRIME_EMPRESA"));
    const NumeroLido lido = decodificaNumeroCaixa(codigo, itens, imprimeEmpresa);
    if (lido.situacao == NumeroLido::Invalido) {
        recusa(u8("Código de barra inválido !"));
        return;
    }
    // With items present this is the Curto case: it ends without a message, with the fields
    // already emptied.
    if (lido.situacao != NumeroLido::Lido)
        return;
    const bool pre = tipo == Tipo::PreEtiqueta;
    const Registro r = etiquetaPorNumero(m_conn, lido.numero, pre);
    // The second test catches the pre-label reading that made no box: its record is not empty but
    // carries no NUMERO_CAIXA.
    if (r.vazio() || db::normalized(r.valor(QStringLiteral("NUMERO_CAIXA"))).isNull()) {
        recusa(u8("Número de Etiqueta inexistente !"));
        return;
    }
    (pre ? preEtiqueta : etiqueta) = lido.numero;
    // Reached only with a box in hand, so the sound below confirms a found box and not merely a
    // decoded code.
    mostra(r);
    if (somConfirmacao)
        somConfirmacao();
}

// Once cancela() has run, leaving a field neither queries nor shows a message.
void NumeroEtiquetaCore::pesquisa() {
    if (cancelou)
        return;
    // Anything else, reader entry included, falls through to the product lookup at the end, which
    // returns at once when produto is empty.
    if (entrada == Entrada::Manual && (tipo == Tipo::Etiqueta || tipo == Tipo::PreEtiqueta)) {
        const bool pre = tipo == Tipo::PreEtiqueta;
        const QString texto = (pre ? preEtiqueta : etiqueta).trimmed();
        limpaDetalhes();
        if (texto.isEmpty())
            return;
        if (tipoLeitor == QLatin1String("L")) {
            // A keyboard reader types the whole code: decode it into the field, then look up
            // what was typed.
            leitura(texto);
            // Drops the box that leitura may have shown, so a refusal below leaves no details from
            // the decoded code.
            limpaDetalhes();
        }
        const Registro r = etiquetaPorNumero(m_conn, texto, pre);
        // For a pre-label this covers a number never read and a box already shipped; a reading
        // that made no box is not empty and is handled further down with its last error.
        if (r.vazio()) {
            recusa(pre ? u8("Pré-etiqueta não possui produção relacionada.!")
                       : u8("Número de Etiqueta inexistente ou já expedida!\rCaso a etiqueta for expedida, "
                            "utilize a reimpressão."));
            return;
        }
        // recusa is bypassed here because the text goes to avisoLimite instead of the ordinary
        // message box. abortado tells the caller why the reversal stopped, and nothing in this
        // class sets it back to false.
        if (v_OrigemEstorno == QLatin1String("ULTIMA_ETIQUETA")) {
            const LimiteEstorno l = limiteEstorno(m_conn, r, empresaLinha);
            if (!l.dentro) {
                okHabilitado = false;
                abortado = true;
                if (avisoLimite)
                    avisoLimite(mensagemLimiteEstorno(l.limite, r.valor(QStringLiteral("DATA_ETIQUETA"))));
                return;
            }
        }
        if (pre) {
            if (db::normalized(r.valor(QStringLiteral("ID_LOTE_ENTRADA"))).isNull()) {
                QString m = u8("Pré-etiqueta não possui produção relacionada!");
                const QVariant erro = db::normalized(r.valor(QStringLiteral("MENSAGEM_ERRO")));
                if (!erro.isNull() && erro.isValid())
                    m += QStringLiteral("\r") + u8("Última ocorrência: ") + erro.toString();
                recusa(m);
                return;
            }
            const QVariant id = db::normalized(r.valor(QStringLiteral("ID_PRE_ETIQUETA")));
            idPreEtiqueta = id.isNull() || !id.isValid() ? QString() : db::valueText(id.toDouble());
        }
        // mostra must come before the order check: it enables OK, and a refusal afterwards
        // disables it again while the box stays visible. Swapped, a closed order would end with OK
        // enabled.
        mostra(r);
        if (estorno()) {
            const QString situacao = situacaoOrdem(m_conn, r.numero(QStringLiteral("ID_TABELA_PCP")));
            // Only situation "A" lets a reversal proceed; any other value, not just a closed one,
            // leads to this refusal.
            if (situacao != QLatin1String("A"))
                recusa(u8("A Ordem de Produção ") + db::valueText(r.numero(QStringLiteral("ID_TABELA_PCP"))) +
                       u8(" já foi encerrada."));
        }
        return;
    }
    if (produto.trimmed().isEmpty())
        return;
    const Registro r = caixaMaisNovaProduto(m_conn, produto);
    if (r.vazio()) {
        limpaDetalhes();
        recusa(u8("Produto inválido ou com caixas já expedidas!\rCaso as caixas forem expedidas, utilize a "
                  "reimpressão."));
        return;
    }
    mostra(r);
}

// Fills the description alone; finding the product's box is left to pesquisa.
void NumeroEtiquetaCore::saiProduto() {
    const Registro p = produtoPorCodigo(m_conn, produto.trimmed());
    descricaoProduto = p.texto(QStringLiteral("DESCRICAO"));
}

// The description is cleared first, so each early return leaves it blank. An empty reason, "0" or
// text that is not a number never reaches the database.
void NumeroEtiquetaCore::saiMotivo() {
    descricaoMotivo.clear();
    double id = 0;
    if (motivo.trimmed().isEmpty() || motivo.trimmed() == QLatin1String("0") || !numerico(motivo, &id))
        return;
    // Reversals and second copies have separate reason tables, so the same number can stand for
    // different reasons depending on origemChamada.
    const QString sql = estorno() ? QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.MOTIVO_ESTORNO_PRODUCAO "
                                                   "WHERE ID_MOTIVO_ESTORNO = :id")
                                  : QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.MOTIVO_SEGUNDA_VIA "
                                                   "WHERE ID_MOTIVO_SEGUNDA_VIA = :id");
    descricaoMotivo = m_conn.execute(sql, {{QStringLiteral("id"), id}}).scalar().toString();
}

// Checks the cancelled state and the reason, whereas okHabilitado is a separate gate set by the
// lookups. campoComFoco is reset so that a focus request from an earlier refusal does not linger.
bool NumeroEtiquetaCore::confirma() {
    campoComFoco.clear();
    const QString codigo = motivo.trimmed();
    double id = 0;
    const bool temNumero = numerico(codigo, &id);
    if (estorno()) {
        // A cancelled box is still accepted when its weighing came from the automatic process.
        // This refusal names no focus field, since changing the reason would not help.
        if (!detalhes.vazio() && detalhes.flag(QStringLiteral("CANCELADO")) &&
            !detalhes.flag(QStringLiteral("PESAGEM_GERADA_PROCESSO_AUTOM"))) {
            m_mensagem(u8("Etiqueta está Cancelada!"));
            return false;
        }
        if (codigo.isEmpty()) {
            m_mensagem(u8("É necessário informar o motivo do Estorno!"));
            campoComFoco = QStringLiteral("motivo");
            return false;
        }
        // temNumero is tested first, so text such as "abc" counts as an unknown reason without
        // running the query.
        const bool existe =
            temNumero && !m_conn
                              .execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.MOTIVO_ESTORNO_PRODUCAO "
                                                      "WHERE ID_MOTIVO_ESTORNO = :id"),
                                       {{QStringLiteral("id"), id}})
                              .empty();
        if (!existe) {
            m_mensagem(u8("O Motivo de Estorno informado(") + codigo + u8(") não foi encontrado!"));
            campoComFoco = QStringLiteral("motivo");
            return false;
        }
        return true;
    }
    // A second copy does not look at CANCELADO; the reason is its only condition.
    if (codigo.isEmpty()) {
        m_mensagem(u8("É necessário informar o motivo!"));
        campoComFoco = QStringLiteral("motivo");
        return false;
    }
    const bool existe = temNumero && !m_conn
                                          .execute(QStringLiteral("SELECT 1 FROM QELTA_PCP.MOTIVO_SEGUNDA_VIA "
                                                                  "WHERE ID_MOTIVO_SEGUNDA_VIA = :id"),
                                                   {{QStringLiteral("id"), id}})
                                          .empty();
    if (!existe) {
        m_mensagem(u8("O Motivo de Segunda Via informado(") + codigo + u8(") não foi encontrado!"));
        campoComFoco = QStringLiteral("motivo");
        return false;
    }
    return true;
}

// For a pre-label or a product the typed text is not a box number, so the number comes from the
// box found. For a label the field itself holds it.
QString NumeroEtiquetaCore::numeroCaixa() const {
    if (tipo == Tipo::PreEtiqueta)
        return detalhes.texto(QStringLiteral("NUMERO_CAIXA"));
    if (tipo == Tipo::Produto)
        return detalhes.texto(QStringLiteral("NUMERO_CAIXA"));
    return etiqueta.trimmed();
}

namespace {
// The reader port's own messages go to the dialog's message box.
struct AvisosLeitor : scales::ScaleListener {
    // Has to be set before the listener is handed over, because both overrides call it directly.
    // The first argument of aviso is not shown.
    std::function<void(const QString&)> mensagem;
    void aviso(const QString&, const QString& texto) override { mensagem(texto); }
    void erro(const QString& texto) override { mensagem(texto); }
};
} // namespace

LeitorNumeroEtiqueta::LeitorNumeroEtiqueta(NumeroEtiquetaCore& core,
                                           std::function<void(std::function<void()>)> protege, QObject* parent)
    : QObject(parent), m_core(core), m_protege(std::move(protege)), m_porta(std::make_unique<QSerialPort>()),
      m_pacotes(std::make_unique<scales::PacketSplitter>()) {
    m_porta->setObjectName(QStringLiteral("ComPortLeitor"));
    // The inner lambda refers to the packet by reference, so protege has to run it before
    // returning and must not queue it for later.
    connect(m_pacotes.get(), &scales::PacketSplitter::packet, this, [this](const QByteArray& p) {
        if (m_protege)
            m_protege([&] { pacote(p); });
        else
            pacote(p);
    });
}

// Closing here, while the members still exist, means listeners still receive conexao(false) if the
// port was open.
LeitorNumeroEtiqueta::~LeitorNumeroEtiqueta() {
    fecha();
}

bool LeitorNumeroEtiqueta::abre(const scales::TParametrizacaoPeriferico& p) {
    AvisosLeitor avisos;
    avisos.mensagem = [this](const QString& t) { m_core.recusaExterna(t); };
    // Works on a copy so that the caller's parameters keep their own start and end strings; this
    // reader uses no start mark and ends each code at CR LF.
    scales::TParametrizacaoPeriferico leitor = p;
    leitor.StringInicioLeitor.clear();
    leitor.StringFimLeitor = QStringLiteral("\r\n");
    const bool ok = scales::abreDispositivoLeitor(*m_porta, *m_pacotes, leitor, avisos);
    // Set again after opening, so the CR LF framing holds whatever the opening did to the
    // splitter.
    m_pacotes->setStartString(QByteArray());
    m_pacotes->setStopString(QByteArrayLiteral("\r\n"));
    // Emitted on failure too, with false, so the dialog can show the state after each attempt.
    emit conexao(ok && m_porta->isOpen());
    return ok;
}

// Can be called repeatedly: a port already closed does nothing and emits no second signal.
void LeitorNumeroEtiqueta::fecha() {
    if (m_porta && m_porta->isOpen()) {
        scales::fechaDispositivo(m_porta.get());
        emit conexao(false);
    }
}

bool LeitorNumeroEtiqueta::aberto() const {
    return m_porta && m_porta->isOpen();
}

// The lookup finishes before the buffers are emptied, so anything scanned meanwhile is discarded
// instead of being taken as the next code. If leitura throws, the exception goes to protege and
// the clearing and lido() are skipped.
void LeitorNumeroEtiqueta::pacote(const QByteArray& bruto) {
    m_core.leitura(limpaCodigoLido(bruto));
    // The port may have been closed by a callback during the lookup, and clearing a closed
    // QSerialPort is an error.
    if (m_porta->isOpen())
        m_porta->clear(QSerialPort::AllDirections);
    m_pacotes->clear();
    m_core.DadosEntrada.clear();
    emit lido();
}

} // namespace qelta::station
