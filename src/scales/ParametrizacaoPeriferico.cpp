/*
 * Loads the scale and peripheral settings of a workstation from the database. One query joins the
 * terminal, its scale items and the scale models, and its first row is copied into
 * TParametrizacaoPeriferico, with texts for parity and flow control turned into enums. The two
 * list functions read the same tables to offer the terminal's scales and then its distinct ports;
 * both number a port by its place among the sorted ports. The default item is ranked by one shared
 * ordering, so the loader and the scale list agree on which comes first.
 */
#include "scales/ParametrizacaoPeriferico.h"

#include <QMap>
#include <algorithm>

namespace qelta::scales {

namespace {

// Columns a scale item may override; the terminal's value applies when the item's is null.
const char* const kItemSenaoTerminal[] = {
    "ARMAZENA_BUFFER",
    "PORTA",
    "SLEEP",
    "CARACTER_ESTAB",
    "CARACTER_ZERADA",
    "MASCARA_STRING_PESO",
    "UTILIZA_ESTABILIZACAO_BALANCA",
    "TAMANHO_STRING",
    "NUMERO_DECIMAIS",
    "INICIO_STRING",
    "FIM_STRING",
    "POSICOES_PESO",
    "POSICOES_ESTAB",
    "QUANTIDADE_VERIFICACAO_PESO",
    "VARIACAO_VERIFICACAO_PESO",
    "BITS_SEGUNDOS",
    "BITS_DADOS",
    "BITS_PARADA",
    "PARIDADE",
    "CONTROLE_FLUXO",
    "INTERVALO_PESO",
};

// Columns taken from the terminal's row alone. A column has to be in one of these lists, or added
// in selectParametros, before carregaParametrizacaoPeriferico can read it by the same name.
const char* const kTerminal[] = {
    "UTILIZA_ESTABILIZACAO_BALANCAO",
    "PORTA_LEITOR",
    "TIPO_LEITOR",
    "STRING_INICIO_LEITOR",
    "STRING_FIM_LEITOR",
    "BITS_SEGUNDOS_LEITOR",
    "BITS_DADOS_LEITOR",
    "BITS_PARADA_LEITOR",
    "PARIDADE_LEITOR",
    "CONTROLE_FLUXO_LEITOR",
    "ENVIAR_FEEDBACK_LEITOR_SERIAL",
    "ATIVA_LEITOR_2",
    "PORTA_LEITOR_2",
    "TIPO_LEITOR_2",
    "STRING_INICIO_LEITOR_2",
    "STRING_FIM_LEITOR_2",
    "BITS_SEGUNDOS_LEITOR_2",
    "BITS_DADOS_LEITOR_2",
    "BITS_PARADA_LEITOR_2",
    "PARIDADE_LEITOR_2",
    "CONTROLE_FLUXO_LEITOR_2",
    "ENV_FEEDBACK_LEITOR_SERIAL_2",
    "PORTA_LEITOR_PH",
    "TIPO_LEITOR_PH",
    "BITS_SEGUNDOS_LEITOR_PH",
    "BITS_DADOS_LEITOR_PH",
    "BITS_PARADA_LEITOR_PH",
    "PARIDADE_LEITOR_PH",
    "CONTROLE_FLUXO_LEITOR_PH",
    "UTILIZA_LEITOR_PH",
    "STRING_INICIO_LEITOR_PH",
    "STRING_FIM_LEITOR_PH",
    "TAMANHO_MEDICAO_PH",
    "POSICAO_INICIO_MEDICAO_PH",
    "NUMERO_DECIMAIS_MEDICAO_PH",
    "USA_SPOOL_IMPRESSAO_ETIQUETA",
    "TERMINAL_SEM_PORTA_SERIAL",
    "UTILIZA_RFID",
    "EQUIP_CLAS_CONFIRMACAO_AUTO",
    "EQUIP_CLAS_CARC_INI_STR",
    "EQUIP_CLAS_CARC_FIM_STR",
    "EQUIP_CLAS_PORTA",
    "EQUIP_CLAS_BITS_SEGUNDOS",
    "EQUIP_CLAS_BITS_DADOS",
    "EQUIP_CLAS_BITS_PARADA",
    "EQUIP_CLAS_PARIDADE",
    "EQUIP_CLAS_CONTROLE_FLUXO",
    "EQUIP_CLAS_INICIO_TOUCINHO",
    "EQUIP_CLAS_TAMANHO_TOUCINHO",
    "EQUIP_CLAS_INICIO_LOMBO",
    "EQUIP_CLAS_TAMANHO_LOMBO",
    "EQUIP_CLAS_INICIO_PCM",
    "EQUIP_CLAS_TAMANHO_PCM",
    "TROCAR_PROD_BALANCA_ZERADA",
    "PORTA_IMPRESSORA_1",
    "PORTA_IMPRESSORA_2",
    "TERMINAL_DIF",
};

// Columns that exist for the item alone, with no fallback. They come back null for a terminal
// without items and then read as 0 or empty text.
const char* const kItem[] = {
    "DETECTAR_PORTA_SERIAL",
    "TAMANHO_BUFFER",
    "COMANDO_LEITURA_BALANCA",
    "PROTOCOLO_CAPTURA_PESO",
    "COMUNICACAO",
    "IP",
    "IP_PORTA",
};

// Builds the select list from the tables above, giving each expression its plain column name so
// that Linha can find it. For PORTA the first loop produces "COALESCE(I.PORTA, P.PORTA) AS PORTA";
// arg() replaces every %1 in the pattern, so one argument is enough.
QString selectParametros() {
    QStringList cols;
    for (const char* c : kItemSenaoTerminal)
        cols << QStringLiteral("COALESCE(I.%1, P.%1) AS %1").arg(QLatin1String(c));
    for (const char* c : kTerminal)
        cols << QStringLiteral("P.%1 AS %1").arg(QLatin1String(c));
    for (const char* c : kItem)
        cols << QStringLiteral("I.%1 AS %1").arg(QLatin1String(c));
    // These three fall back to the scale model instead of the terminal.
    for (const char* c : {"FORMA_ENVIO_PESO", "POSICAO_INICIO_SEQ_PESAGEM", "TAMANHO_SEQ_PESAGEM"})
        cols << QStringLiteral("COALESCE(I.%1, B.%1) AS %1").arg(QLatin1String(c));
    cols << QStringLiteral("COALESCE(B.NOME_MODELO_BALANCA, P.BALANCA) AS BALANCA")
         << QStringLiteral("B.ROTINA AS ROTINA")
         << QStringLiteral("P.ID_PARAMETRO_BALANCA AS ID_PARAMETRO_BALANCA")
         << QStringLiteral("I.ID_PARAMETRO_BALANCA_ITEM AS ID_PARAMETRO_BALANCA_ITEM");
    // The left joins keep a terminal that has no items, or an item that has no model, so the
    // terminal's own settings can still be loaded. Callers append further conditions to this text,
    // so it must end inside the WHERE clause.
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM QELTA_PCP.PARAMETRO_BALANCA P"
                          " LEFT JOIN QELTA_PCP.PARAMETRO_BALANCA_ITEM I ON I.ID_PARAMETRO_BALANCA = "
                          "P.ID_PARAMETRO_BALANCA"
                          " LEFT JOIN QELTA_PCP.BALANCA B ON B.ID_BALANCA = I.ID_BALANCA"
                          " WHERE P.CODIGO_EMPRESA = :empresa AND UPPER(P.ESTACAO) = UPPER(:estacao)");
}

// One row read by column name; nulls read as 0 or empty text.
struct Linha {
    // Held by reference, so the result set must outlive this reader. It looks at row 0 only; the
    // caller checks first that there is one.
    const db::ResultSet& rs;
    QVariant v(const char* col) const { return rs.value(0, QLatin1String(col)); }
    // Goes through double and cuts off any fraction, so 2.9 reads as 2. The value must fit an int.
    int n(const char* col) const { return int(v(col).toDouble()); }
    // The value must lie between -32768 and 32767.
    qint16 n16(const char* col) const { return qint16(v(col).toDouble()); }
    double d(const char* col) const { return v(col).toDouble(); }
    QString t(const char* col) const { return v(col).toString(); }
    QString up(const char* col) const { return t(col).toUpper(); }
    // Keeps the first character only, since the stability and oscillation marks are compared as
    // single characters. Empty text stays empty.
    QString c1(const char* col) const { return t(col).left(1); }
};

// Gives each scale one text that identifies its connection, which the list functions use to tell
// devices apart. With "I", an ip of "host" and a port of 9000 give "host:9000"; otherwise the
// serial port name is used as it is. The caller must pass `comunicacao` in upper case.
QString portaDoItem(const QString& comunicacao, const QVariant& porta, const QVariant& ip,
                    const QVariant& ipPorta) {
    if (comunicacao == QLatin1String("I"))
        return ip.toString() + QLatin1Char(':') + QString::number(qint64(ipPorta.toDouble()));
    return porta.toString();
}

} // namespace

// Ready-made settings for frames in square brackets, usable without a database. Counted from 1
// with the bracket included, the positions fit a frame such as "[S012345]": the mark S at 2, six
// digits from 3, and three decimals, which makes 12.345.
TParametrizacaoPeriferico parametrizacaoGenericaColchetes() {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoRotinaBalanca = QStringLiteral("G");
    p.CaracterInicio = '[';
    p.CaracterFim = ']';
    p.CaracterEstab = QStringLiteral("S");
    p.PosicoesInicioEstab = 2;
    p.PosicoesInicioPeso = 3;
    p.TamanhoString = 6;
    p.NumeroDecimais = 3;
    p.UtilizaEstabilizacaoBalanca = 1;
    return p;
}

// Compares trimmed and upper-cased, so " par " matches PAR. Whatever matches none of the four
// words, null and empty text included, ends as ppEspaco and not as ppNenhum.
TParidadePeriferico paridadeDeTexto(const QVariant& texto) {
    const QString t = texto.toString().trimmed().toUpper();
    if (t == QLatin1String("NENHUM"))
        return ppNenhum;
    if (t == QLatin1String("PAR"))
        return ppPar;
    // A QLatin1String would read the two UTF-8 bytes of the accented letter as two characters and
    // never match, so this one word is a QStringLiteral.
    if (t == QStringLiteral("ÍMPAR"))
        return ppImpar;
    if (t == QLatin1String("MARCA"))
        return ppMarca;
    return ppEspaco;
}

// Matched as parity is, but here unknown, empty or null text means no flow control.
TControleFluxo controleFluxoDeTexto(const QVariant& texto) {
    const QString t = texto.toString().trimmed().toUpper();
    if (t == QLatin1String("HARDWARE"))
        return cfHardware;
    if (t == QLatin1String("SOFTWARE"))
        return cfSoftware;
    return cfNenhum;
}

namespace {
// The terminal's default scale is the item with PADRAO 1 or null (1 before null), then the others;
// items of the same rank by id.
QString ordemPadraoPrimeiro() {
    return QStringLiteral("CASE WHEN I.PADRAO = 1 THEN 0 WHEN I.PADRAO IS NULL THEN 1 ELSE 2 END, "
                          "I.ID_PARAMETRO_BALANCA_ITEM");
}
} // namespace

// Loads the settings for one item, or for the terminal's default scale when idItem is 0. Company
// and workstation always limit the search, so an item id belonging to another terminal finds
// nothing.
TParametrizacaoPeriferico carregaParametrizacaoPeriferico(db::Connection& c, double empresa,
                                                          const QString& estacao, double idItem) {
    QString sql = selectParametros();
    db::Params params{{QStringLiteral("empresa"), empresa}, {QStringLiteral("estacao"), estacao}};
    if (idItem != 0) {
        sql += QStringLiteral(" AND I.ID_PARAMETRO_BALANCA_ITEM = :item");
        // The parameter is added together with its condition, so the bound names always match
        // those in the SQL.
        params.add(QStringLiteral("item"), idItem);
    } else {
        // A terminal without items passes through the IS NULL test, as its joined columns are
        // null. If every item has another PADRAO value, no row is left and the terminal counts as
        // not configured.
        sql += QStringLiteral(" AND (I.PADRAO IS NULL OR I.PADRAO = 1) ORDER BY ") + ordemPadraoPrimeiro();
    }
    const db::ResultSet rs = c.execute(sql, params);

    TParametrizacaoPeriferico r;
    // Without a row the default-built settings go back with Parametrizado not set here;
    // EstadoPesagem uses that flag to choose between these settings and its own defaults.
    if (rs.empty())
        return r;
    const Linha l{rs};
    r.Parametrizado = true;
    r.ArmazenaBuffer = l.n("ARMAZENA_BUFFER") == 1;
    r.Balanca = l.up("BALANCA");
    // An empty routine, or a terminal without a scale model, falls back to "G", the same value the
    // bracket settings use.
    r.TipoRotinaBalanca = l.t("ROTINA").isEmpty() ? QStringLiteral("G") : l.up("ROTINA");
    r.PortaComunicacao = l.t("PORTA"); // device names are case-sensitive here
    r.TempoEspera = l.n("SLEEP");
    r.CaracterEstab = l.c1("CARACTER_ESTAB");
    r.CaracterOsc = l.c1("CARACTER_ZERADA");
    r.MascaraStringPeso = l.t("MASCARA_STRING_PESO");
    r.UtilizaEstabilizacaoBalanca = l.n("UTILIZA_ESTABILIZACAO_BALANCA");
    r.UtilizaEstabilizacaoBalancao = l.n("UTILIZA_ESTABILIZACAO_BALANCAO");
    r.TamanhoBuffer = l.n("TAMANHO_BUFFER");
    r.TamanhoString = l.n("TAMANHO_STRING");
    r.NumeroDecimais = l.n("NUMERO_DECIMAIS");
    // The scale's delimiters are stored as character codes, 91 for '[', and EstadoPesagem turns
    // them back into characters. The reader's start and stop strings further down are plain text
    // instead.
    r.CaracterInicio = l.n("INICIO_STRING");
    r.CaracterFim = l.n("FIM_STRING");
    r.PosicoesInicioPeso = l.n("POSICOES_PESO");
    r.PosicoesInicioEstab = l.n("POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = l.n("QUANTIDADE_VERIFICACAO_PESO");
    r.VariacaoVerificacaoPeso = l.d("VARIACAO_VERIFICACAO_PESO");
    r.BitsSegundos = l.n("BITS_SEGUNDOS");
    r.BitsDados = l.n("BITS_DADOS");
    // Stop bits are read as a double because 1.5 is a valid setting.
    r.BitsParada = l.d("BITS_PARADA");
    r.Paridade = paridadeDeTexto(l.v("PARIDADE"));
    r.ControleFluxo = controleFluxoDeTexto(l.v("CONTROLE_FLUXO"));
    r.IntervaloPeso = l.n("INTERVALO_PESO");

    r.PortaComunicacaoLeitor = l.t("PORTA_LEITOR");
    r.TipoLeitor = l.t("TIPO_LEITOR");
    r.StringInicioLeitor = l.t("STRING_INICIO_LEITOR");
    r.StringFimLeitor = l.t("STRING_FIM_LEITOR");
    r.BitsSegundosLeitor = l.n("BITS_SEGUNDOS_LEITOR");
    r.BitsDadosLeitor = l.n("BITS_DADOS_LEITOR");
    r.BitsParadaLeitor = l.d("BITS_PARADA_LEITOR");
    r.ParidadeLeitor = paridadeDeTexto(l.v("PARIDADE_LEITOR"));
    r.ControleFluxoLeitor = controleFluxoDeTexto(l.v("CONTROLE_FLUXO_LEITOR"));
    r.EnviarFeedBackLeitorSerial = l.n("ENVIAR_FEEDBACK_LEITOR_SERIAL");

    // These three come from the item or else from the scale model, never from the terminal's row.
    r.FormaEnvioPeso = l.n("FORMA_ENVIO_PESO");
    r.PosicaoInicioIndicadorPesagem = l.n("POSICAO_INICIO_SEQ_PESAGEM");
    r.TamanhoIndicadorPesagem = l.n("TAMANHO_SEQ_PESAGEM");

    r.AtivaLeitor2 = l.n("ATIVA_LEITOR_2");
    r.PortaComunicacaoLeitor2 = l.t("PORTA_LEITOR_2");
    r.TipoLeitor2 = l.t("TIPO_LEITOR_2");
    r.StringInicioLeitor2 = l.t("STRING_INICIO_LEITOR_2");
    r.StringFimLeitor2 = l.t("STRING_FIM_LEITOR_2");
    r.BitsSegundosLeitor2 = l.n("BITS_SEGUNDOS_LEITOR_2");
    r.BitsDadosLeitor2 = l.n("BITS_DADOS_LEITOR_2");
    r.BitsParadaLeitor2 = l.d("BITS_PARADA_LEITOR_2");
    r.ParidadeLeitor2 = paridadeDeTexto(l.v("PARIDADE_LEITOR_2"));
    r.ControleFluxoLeitor2 = controleFluxoDeTexto(l.v("CONTROLE_FLUXO_LEITOR_2"));
    r.EnviarFeedBackLeitorSerial2 = l.n("ENV_FEEDBACK_LEITOR_SERIAL_2");

    r.PortaComunicacaoLeitorPH = l.t("PORTA_LEITOR_PH");
    r.TipoLeitorPH = l.t("TIPO_LEITOR_PH");
    r.BitsSegundosLeitorPH = l.n("BITS_SEGUNDOS_LEITOR_PH");
    r.BitsDadosLeitorPH = l.n("BITS_DADOS_LEITOR_PH");
    r.BitsParadaLeitorPH = l.d("BITS_PARADA_LEITOR_PH");
    r.ParidadeLeitorPH = paridadeDeTexto(l.v("PARIDADE_LEITOR_PH"));
    r.ControleFluxoLeitorPH = controleFluxoDeTexto(l.v("CONTROLE_FLUXO_LEITOR_PH"));
    r.TerminalPossuiLeitorPH = l.n("UTILIZA_LEITOR_PH");
    r.StringInicioLeitorPH = l.t("STRING_INICIO_LEITOR_PH");
    r.StringFimLeitorPH = l.t("STRING_FIM_LEITOR_PH");
    r.TamanhoMedicaoPH = l.n("TAMANHO_MEDICAO_PH");
    r.PosicaoInicioMedicaoPH = l.n("POSICAO_INICIO_MEDICAO_PH");
    r.NumeroDecimaisMedicaoPH = l.n("NUMERO_DECIMAIS_MEDICAO_PH");

    // Only the value 1 turns this on; null, 0 and other numbers leave it off.
    r.UsaSpoolImpressaoEtiqueta = l.n("USA_SPOOL_IMPRESSAO_ETIQUETA") == 1;
    r.TerminalSemPortaSerial = l.n("TERMINAL_SEM_PORTA_SERIAL");
    r.utilizaRFID = l.n("UTILIZA_RFID");

    r.EquipClasConfirmacaoAuto = l.n("EQUIP_CLAS_CONFIRMACAO_AUTO") == 1;
    r.EquipClasCarcIniStr = l.t("EQUIP_CLAS_CARC_INI_STR");
    r.EquipClasCarcFimStr = l.t("EQUIP_CLAS_CARC_FIM_STR");
    r.EquipClasPortaComunicacao = l.t("EQUIP_CLAS_PORTA");
    r.EquipClasBitsSegundos = l.n("EQUIP_CLAS_BITS_SEGUNDOS");
    r.EquipClasBitsDados = l.n("EQUIP_CLAS_BITS_DADOS");
    r.EquipClasBitsParada = l.d("EQUIP_CLAS_BITS_PARADA");
    r.EquipClasParidade = paridadeDeTexto(l.v("EQUIP_CLAS_PARIDADE"));
    r.EquipClasControleFluxo = controleFluxoDeTexto(l.v("EQUIP_CLAS_CONTROLE_FLUXO"));
    r.PosicaoInicialToucinho = l.n16("EQUIP_CLAS_INICIO_TOUCINHO");
    r.TamanhoToucinho = l.n16("EQUIP_CLAS_TAMANHO_TOUCINHO");
    r.PosicaoInicialLombo = l.n16("EQUIP_CLAS_INICIO_LOMBO");
    r.TamanhoLombo = l.n16("EQUIP_CLAS_TAMANHO_LOMBO");
    r.PosicaoCarneMagra = l.n16("EQUIP_CLAS_INICIO_PCM");
    r.TamanhoCarneMagra = l.n16("EQUIP_CLAS_TAMANHO_PCM");

    r.ComandoLeituraPrix = l.n16("COMANDO_LEITURA_BALANCA");
    // One column feeds both protocol fields, so they are always equal after loading; a change of
    // source has to be made in both lines.
    r.protocoloBalancaPrix = l.n16("PROTOCOLO_CAPTURA_PESO");
    r.protocoloCapturaPeso = l.n16("PROTOCOLO_CAPTURA_PESO");
    r.trocarProdBalancaZerada = l.n16("TROCAR_PROD_BALANCA_ZERADA");
    r.portaImpressora1 = l.t("PORTA_IMPRESSORA_1");
    r.portaImpressora2 = l.t("PORTA_IMPRESSORA_2");
    // Upper-cased like the routine code, so comparisons with "I" do not depend on how it was
    // typed.
    r.balancaComunicacao = l.up("COMUNICACAO");
    r.balancaIP = l.t("IP");
    // A port number has to lie between 0 and 65535; null becomes 0.
    r.balancaIpPorta = quint16(l.d("IP_PORTA"));
    r.terminalDIF = l.n16("TERMINAL_DIF");
    r.detectar_porta_serial = l.n16("DETECTAR_PORTA_SERIAL");
    // Kept as QVariant, so a terminal without items has a null id here and not 0.
    r.id_parametro_balanca_item = l.v("ID_PARAMETRO_BALANCA_ITEM");
    r.id_parametro_balanca = l.v("ID_PARAMETRO_BALANCA");
    return r;
}

// Lists the terminal's scales with the default one first and gives each the index of its port. The
// inner join means that a terminal without items yields an empty list, unlike the loader above.
QVector<BalancaTerminal> listaBalancasTerminal(db::Connection& c, double empresa, const QString& estacao) {
    const db::ResultSet rs = c.execute(
        QStringLiteral(
            "SELECT I.DESCRICAO_BALANCA, I.ID_BALANCA, I.ID_PARAMETRO_BALANCA_ITEM, I.PORTA, "
            "I.ID_PARAMETRO_BALANCA, I.PADRAO, P.CODIGO_EMPRESA, B.NOME_MODELO_BALANCA, I.COMUNICACAO, "
            "I.IP, I.IP_PORTA "
            "FROM QELTA_PCP.PARAMETRO_BALANCA P "
            "JOIN QELTA_PCP.PARAMETRO_BALANCA_ITEM I ON I.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA "
            "LEFT JOIN QELTA_PCP.BALANCA B ON B.ID_BALANCA = I.ID_BALANCA "
            "WHERE P.CODIGO_EMPRESA = :empresa AND UPPER(P.ESTACAO) = UPPER(:estacao) "
            "ORDER BY ") +
            ordemPadraoPrimeiro(),
        {{QStringLiteral("empresa"), empresa}, {QStringLiteral("estacao"), estacao}});

    QVector<BalancaTerminal> out;
    QStringList portas;
    for (int i = 0; i < rs.rows.size(); ++i) {
        BalancaTerminal b;
        b.descricao = rs.value(i, QStringLiteral("DESCRICAO_BALANCA")).toString();
        b.idBalanca = rs.value(i, QStringLiteral("ID_BALANCA"));
        b.idParametroBalancaItem = rs.value(i, QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"));
        b.idParametroBalanca = rs.value(i, QStringLiteral("ID_PARAMETRO_BALANCA"));
        b.padrao = rs.value(i, QStringLiteral("PADRAO"));
        b.codigoEmpresa = rs.value(i, QStringLiteral("CODIGO_EMPRESA"));
        b.nomeModelo = rs.value(i, QStringLiteral("NOME_MODELO_BALANCA")).toString();
        // Has to be upper-cased before portaDoItem, which compares it with "I".
        b.comunicacao = rs.value(i, QStringLiteral("COMUNICACAO")).toString().toUpper();
        b.porta = portaDoItem(b.comunicacao, rs.value(i, QStringLiteral("PORTA")),
                              rs.value(i, QStringLiteral("IP")), rs.value(i, QStringLiteral("IP_PORTA")));
        portas << b.porta;
        out << b;
    }
    // Ports B, A, B become the sorted set A, B, so the items get indices 1, 0, 1. Sorting keeps
    // the numbers independent of which item is the default. The order is that of text: "COM10"
    // comes before "COM2".
    portas.removeDuplicates();
    portas.sort();
    for (BalancaTerminal& b : out)
        b.indice = int(portas.indexOf(b.porta));
    return out;
}

// Reduces the scales to one entry per port, for callers that need each connection once. The entry
// carries the lowest item id on that port, and the result is in index order.
QVector<DispositivoTerminal> listaDispositivosTerminal(db::Connection& c, double empresa,
                                                       const QString& estacao) {
    QVector<BalancaTerminal> itens = listaBalancasTerminal(c, empresa, estacao);
    // The list arrives with the default item first, so it is sorted again to bring items of one
    // port together, lowest id in front.
    std::sort(itens.begin(), itens.end(), [](const BalancaTerminal& a, const BalancaTerminal& b) {
        return a.indice != b.indice
                   ? a.indice < b.indice
                   : a.idParametroBalancaItem.toDouble() < b.idParametroBalancaItem.toDouble();
    });
    QVector<DispositivoTerminal> out;
    // Comparing with the last entry alone is enough because equal indices are neighbours after the
    // sort. Items 4 and 6 on index 0 and item 5 on index 1 give two devices, with ids 4 and 5.
    for (const BalancaTerminal& b : itens)
        if (out.isEmpty() || out.last().indice != b.indice)
            out << DispositivoTerminal{b.indice, b.porta, b.comunicacao, b.idParametroBalancaItem};
    return out;
}

} // namespace qelta::scales
