/*
 * Builds a production order's printable sheet in two steps and paints it in a third. The
 * constructor runs le, which queries the order, its raw material and its items into plain members,
 * and then monta, which places those members as texts and lines on pages. Paginador keeps the
 * vertical position while monta works and opens pages when space runs out. imprime only paints the
 * finished pages, so it needs no connection, and an order that was not found yields no pages. All
 * positions are in tenths of a millimetre and are scaled to the device when painting.
 */
#include "scheduling/screens/RelatorioProgramacao.h"

#include "platform/db/DateTime.h"

#include <QLocale>
#include <QPainter>
#include <QPrinter>

namespace qelta::scheduling {

namespace {

// Compared with >=, both for the quantity text and for the box estimate, so the two columns agree
// on what is unlimited.
constexpr double kIlimitado = 999999999;
// The printable area of an A4 landscape page with 10 mm margins, in tenths of a millimetre.
constexpr double kLargura = 2770;
// 210 mm of paper height less two margins of 10 mm gives 190 mm. imprime uses this size as its
// window, so it has to change together with pagina().
constexpr double kAltura = 1900;
// The content band from 150 to 1800 is 1650 units high and holds 39 full lines of 42.
constexpr double kLinha = 42;         // one line of text
constexpr double kTopoConteudo = 150; // under the page header
// The footer rule is drawn at kAltura - 70 = 1830, which leaves 30 units free below the last
// possible row.
constexpr double kFimConteudo = 1800; // above the page footer

// Built on first use and then shared, so figures are formatted the same way whatever the
// workstation's regional settings.
const QLocale& brasil() {
    static const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    return l;
}

// Trimming matters beyond looks: the values are compared with codes such as "U" and "P" and form
// part of the sort key.
QString texto(const db::ResultSet& rs, int r, const char* coluna) {
    return db::valueText(rs.value(r, QLatin1String(coluna))).trimmed();
}

// A missing or unreadable date gives an empty text, so its cell prints blank.
QString data(const QVariant& v) {
    const QVariant n = db::normalized(v);
    const QDateTime dt = n.toDateTime();
    return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Rounds halves away from zero and groups thousands: 1234.5 prints as 1.235.
QString inteiro(double v) {
    return brasil().toString(qint64(std::llround(v)));
}

// Widths are in page units. Titles are UTF-8 bytes and go through titulos() before they are drawn.
struct Coluna {
    const char* titulo;
    double largura;
    int alinhamento;
};

// The widths add up to 2770, exactly kLargura, so widening one column means narrowing another. The
// order of the entries must match the value list that monta passes for each row.
const Coluna kColunasMateria[] = {
    {"Quantidade", 160, Qt::AlignRight},
    {"Procedência", 250, Qt::AlignLeft},
    {"Placa", 130, Qt::AlignLeft},
    {"Observação", 300, Qt::AlignLeft},
    {"Produto", 420, Qt::AlignLeft},
    {"Data Abate", 150, Qt::AlignLeft},
    {"Lote Abate", 130, Qt::AlignLeft},
    {"SIF", 100, Qt::AlignLeft},
    {"Certificado", 200, Qt::AlignLeft},
    {"Recepção", 130, Qt::AlignLeft},
    {"Linha Abate", 250, Qt::AlignLeft},
    {"Sobra", 150, Qt::AlignHCenter},
    {"Ignorar Pesagem", 200, Qt::AlignHCenter},
    {"Ignorar Leitura", 200, Qt::AlignHCenter},
};

// These widths also add up to 2770. The first nine end at 1880, where the "Etiqueta" heading in
// monta starts; it covers Layout and Data, 120 + 150 = 270 wide.
const Coluna kColunasItens[] = {
    {"Produto", 160, Qt::AlignLeft},     {"Descrição", 420, Qt::AlignLeft},
    {"Quantidade", 200, Qt::AlignRight}, {"Und.", 70, Qt::AlignHCenter},
    {"Destino", 200, Qt::AlignLeft},     {"Ordem Venda", 260, Qt::AlignLeft},
    {"Validade", 130, Qt::AlignLeft},    {"Observações", 300, Qt::AlignLeft},
    {"Lote", 140, Qt::AlignLeft},        {"Layout", 120, Qt::AlignRight},
    {"Data", 150, Qt::AlignLeft},        {"Estimat. Cx", 150, Qt::AlignRight},
    {"Rotulo", 200, Qt::AlignLeft},      {"Rastreabilidade", 270, Qt::AlignLeft},
};

QString marca(bool v) {
    return v ? QStringLiteral("[X]") : QStringLiteral("[  ]");
}

// Lays out rows into pages, starting a new page when the next block does not fit.
class Paginador {
public:
    // Writes straight into the caller's vector, which must outlive this object.
    Paginador(QVector<RelatorioProgramacao::Pagina>& paginas) : m_paginas(paginas) {}
    // Moves the position back to the top of the content; anything added afterwards lands on the
    // new page.
    void novaPagina() {
        m_paginas.append(RelatorioProgramacao::Pagina());
        m_y = kTopoConteudo;
    }
    // Room for `linhas` lines: a new page when they do not fit.
    void reserva(int linhas) {
        // With the position at 1740, one line ends at 1782 and fits, while two would end at 1824
        // and open a new page. Ending exactly at 1800 still fits.
        if (m_paginas.isEmpty() || m_y + linhas * kLinha > kFimConteudo)
            novaPagina();
    }
    // Leaves the position alone, so several texts can share a line until avanca is called. It
    // needs an existing page, so novaPagina or reserva has to come first, and it does not check
    // for room itself.
    void texto(double x, double largura, const QString& s, int alinhamento = Qt::AlignLeft,
               bool negrito = false) {
        m_paginas.last().textos.append(
            {QRectF(x, m_y, largura, kLinha), s, alinhamento | Qt::AlignVCenter, negrito});
    }
    void linhaDeColunas(const Coluna* colunas, int n, const QStringList& valores, bool negrito = false) {
        double x = 0;
        for (int i = 0; i < n; ++i) {
            // Leaves 4 units free on each side, so a column of 160 gets 152 for its text. A list
            // shorter than n gives empty cells, because value(i) returns an empty string past the
            // end.
            texto(x + 4, colunas[i].largura - 8, valores.value(i), colunas[i].alinhamento, negrito);
            x += colunas[i].largura;
        }
        avanca();
    }
    // Drawn at the current position, which is the upper edge of the row that follows.
    void regua() { m_paginas.last().linhas.append(QLineF(0, m_y, kLargura, m_y)); }
    // Fractions are allowed: 1.5 lines move down 63 units.
    void avanca(double linhas = 1) { m_y += linhas * kLinha; }

private:
    QVector<RelatorioProgramacao::Pagina>& m_paginas;
    double m_y = kTopoConteudo;
};

QStringList titulos(const Coluna* colunas, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromUtf8(colunas[i].titulo);
    return out;
}

} // namespace

// Follows the order of the vector, so the page title comes first and the footer texts last.
QStringList RelatorioProgramacao::Pagina::todos() const {
    QStringList out;
    for (const Texto& t : textos)
        out << t.texto;
    return out;
}

QString RelatorioProgramacao::quantidadeProduzir(double quantidade) {
    if (quantidade >= kIlimitado)
        return QStringLiteral("         Ilimitado");
    // The grouping sign is removed after formatting while the decimal comma stays: 1234.5 gives
    // 1.234,500 and then 1234,500.
    return brasil().toString(quantidade, 'f', 3).remove(brasil().groupSeparator());
}

QString RelatorioProgramacao::estimativaCaixas(double quantidade, const QString& unidade,
                                               double pesoLiquido) {
    // Quantities in unit "U" are already boxes, and an unlimited quantity has no estimate, so both
    // print a dash.
    if (unidade == QLatin1String("U") || quantidade >= kIlimitado)
        return QStringLiteral("-");
    // 1000 at a net weight of 15 gives 66.67 and prints 67. A product without net weight is
    // divided by 1, which avoids a division by zero and prints the quantity itself.
    return inteiro(quantidade / (pesoLiquido == 0 ? 1 : pesoLiquido)).trimmed();
}

RelatorioProgramacao::RelatorioProgramacao(db::Connection& c, const QVariant& idTabelaPcp,
                                           const QDateTime& emissao, const QString& usuario,
                                           const QImage& logotipo)
    : m_emissao(emissao), m_usuario(usuario), m_logotipo(logotipo) {
    // Reading must come before layout, since monta works only from the members filled here. The
    // connection is not kept.
    le(c, idTabelaPcp);
    monta();
}

// A4 landscape is 297 mm wide; less two margins of 10 mm that is 277 mm, the 2770 units of
// kLargura.
QPageLayout RelatorioProgramacao::pagina() const {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

void RelatorioProgramacao::le(db::Connection& c, const QVariant& id) {
    const db::ResultSet ordem = c.execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, E.RAZAO_SOCIAL, E.CODIGO_EMPRESA, T.ORIGEM, T.ID_LINHA_PRODUCAO, "
            "L.DESCRICAO AS DESCRICAO_LINHA, F.DESCRICAO AS DESCRICAO_FAMILIA, T.DATA_PROGRAMACAO "
            "FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = "
            "T.ID_LINHA_PRODUCAO "
            "LEFT JOIN QELTA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = T.CODIGO_EMPRESA "
            "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = T.ID_FAMILIA WHERE T.ID_TABELA_PCP = :op"),
        {{QStringLiteral("op"), id}});
    // Without the order row the other two queries are skipped and m_encontrada stays false, which
    // later gives a sheet with no pages.
    if (ordem.empty())
        return;
    m_encontrada = true;
    m_ordem = texto(ordem, 0, "ID_TABELA_PCP");
    m_origem = texto(ordem, 0, "ORIGEM");
    m_linha = texto(ordem, 0, "DESCRICAO_LINHA");
    m_familia = texto(ordem, 0, "DESCRICAO_FAMILIA");
    m_dataProgramacao = data(ordem.value(0, QStringLiteral("DATA_PROGRAMACAO")));

    // Rows that agree in every grouped column are merged and their quantities summed. O.DATA is
    // grouped but not selected, so two rows that look alike on paper stay apart when their dates
    // differ.
    const db::ResultSet mp = c.execute(
        QStringLiteral(
            "SELECT SUM(O.QUANTIDADE) AS QUANTIDADE, PR.DESCRICAO AS PROCEDENCIA, O.PLACA, O.OBSERVACAO, "
            "P.CODIGO_PRODUTO, P.DESCRICAO AS PRODUTO, O.DATA_ABATE, LA.NUMERO_LOTE, O.SIF, "
            "O.NUMERO_CERTIFICADO, "
            "O.ID_RECEPCAO_PRODUTO, LAB.DESCRICAO AS LINHA_ABATE, O.SOBRA, O.IGNORA_PESAGEM_CONFERENCIA, "
            "O.IGNORA_LEITURA_ETIQUETA, F.DESCRICAO AS FAMILIA "
            "FROM QELTA_PCP.ORDEM_PRODUCAO O JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = "
            "O.ID_TABELA_PCP "
            "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = T.ID_FAMILIA "
            "LEFT JOIN QELTA_PCP.PROCEDENCIA PR ON PR.ID_PROCEDENCIA = O.ID_PROCEDENCIA "
            "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = O.SEQUENCIAL_PRODUTO "
            "LEFT JOIN QELTA_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = O.ID_LOTE_ABATE "
            "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO LAB ON LAB.ID_LINHA_PRODUCAO = O.ID_LINHA_PRODUCAO_ABATE "
            "WHERE O.ID_TABELA_PCP = :op "
            "GROUP BY F.DESCRICAO, PR.DESCRICAO, O.PLACA, O.OBSERVACAO, O.DATA, P.CODIGO_PRODUTO, "
            "P.DESCRICAO, "
            "LA.NUMERO_LOTE, O.DATA_ABATE, O.NUMERO_CERTIFICADO, O.SIF, O.ID_RECEPCAO_PRODUTO, "
            "LAB.DESCRICAO, "
            "O.IGNORA_PESAGEM_CONFERENCIA, O.IGNORA_LEITURA_ETIQUETA, O.SOBRA "
            "ORDER BY F.DESCRICAO, PR.DESCRICAO, P.CODIGO_PRODUTO"),
        {{QStringLiteral("op"), id}});
    for (int r = 0; r < mp.rows.size(); ++r) {
        Materia m;
        m.quantidade = mp.value(r, QStringLiteral("QUANTIDADE")).toDouble();
        m.procedencia = texto(mp, r, "PROCEDENCIA");
        m.placa = texto(mp, r, "PLACA");
        m.observacao = texto(mp, r, "OBSERVACAO");
        m.produto = texto(mp, r, "CODIGO_PRODUTO") + QStringLiteral(" - ") + texto(mp, r, "PRODUTO");
        m.dataAbate = data(mp.value(r, QStringLiteral("DATA_ABATE")));
        m.loteAbate = texto(mp, r, "NUMERO_LOTE");
        m.sif = texto(mp, r, "SIF");
        m.certificado = texto(mp, r, "NUMERO_CERTIFICADO");
        m.recepcao = texto(mp, r, "ID_RECEPCAO_PRODUTO");
        m.linhaAbate = texto(mp, r, "LINHA_ABATE");
        // Only the value 1 sets a flag; null converts to 0 and prints as an empty mark, as does
        // any other number.
        m.sobra = mp.value(r, QStringLiteral("SOBRA")).toDouble() == 1;
        m.ignoraPesagem = mp.value(r, QStringLiteral("IGNORA_PESAGEM_CONFERENCIA")).toDouble() == 1;
        m.ignoraLeitura = mp.value(r, QStringLiteral("IGNORA_LEITURA_ETIQUETA")).toDouble() == 1;
        m_materia << m;
    }

    // Lot and layout by outer joins: an item without them still prints.
    const db::ResultSet it = c.execute(
        QStringLiteral(
            "SELECT I.QUANTIDADE_PRODUZIR, I.TIPO_UNIDADE_MEDIDA, I.OBSERVACAO, I.ID_LAYOUT_EXP, "
            "I.DATA_ETIQUETA, "
            "I.REGISTRO_ROTULO, I.RASTREABILIDADE, COALESCE(I.DIAS_VALIDADE, P.DIAS_VALIDADE) AS "
            "DIAS_VALIDADE, "
            "P.CODIGO_PRODUTO, P.DESCRICAO, P.PESO_LIQUIDO, PL.NUMERO_LOTE, LV.CODIGO_LINHA, LV.DESCRICAO AS "
            "DESCRICAO_LINHA, "
            "OVT.ID_ORDEM_VENDA AS OV_ORDEM, OVI.ID_ORDEM_VENDA AS OV_ITEM, "
            "OVT.NUMERO_REFERENCIA_CLIENTE AS CLI_ORDEM, OVT.NUMERO_REFERENCIA_FRIGORIFICO AS FRI_ORDEM, "
            "OVI.NUMERO_REFERENCIA_CLIENTE AS CLI_ITEM, OVI.NUMERO_REFERENCIA_FRIGORIFICO AS FRI_ITEM, "
            "PT.DESCRICAO AS PAIS_ORDEM, PI.DESCRICAO AS PAIS_ITEM "
            "FROM QELTA_PCP.ITEM_TABELA_PCP I JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = "
            "I.ID_TABELA_PCP "
            "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "LEFT JOIN QELTA_VEN.LINHA LV ON LV.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
            "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = I.ID_PARAMETRO_LOTE "
            "LEFT JOIN QELTA_VEN.ORDEM_VENDA OVT ON OVT.ID_ORDEM_VENDA = T.ID_ORDEM_VENDA "
            "LEFT JOIN QELTA_VEN.ORDEM_VENDA OVI ON OVI.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA "
            "LEFT JOIN QELTA_FIS.PAIS PT ON PT.CODIGO_PAIS = OVT.CODIGO_PAIS "
            "LEFT JOIN QELTA_FIS.PAIS PI ON PI.CODIGO_PAIS = OVI.CODIGO_PAIS "
            "WHERE I.ID_TABELA_PCP = :op ORDER BY I.ID_ITEM_TABELA_PCP"),
        {{QStringLiteral("op"), id}});
    // Carries the sort key beside the item so that the key does not become part of the public
    // Item.
    struct Ordenavel {
        // Line code, product code, destination group and country joined by character 1. Padding
        // the line code to ten makes numeric codes sort by value: "12" comes before "100", which
        // plain text order would reverse. The separator sorts below printable characters, so a
        // short product code precedes a longer one that begins with it.
        QString chave;
        Item item;
    };
    QVector<Ordenavel> linhas;
    for (int r = 0; r < it.rows.size(); ++r) {
        Item i;
        const double q = it.value(r, QStringLiteral("QUANTIDADE_PRODUZIR")).toDouble();
        const QString unidade = texto(it, r, "TIPO_UNIDADE_MEDIDA");
        // A sales order on the production order wins over one on the item: when both exist,
        // country and references come from the production order's. With neither, the item is "MI"
        // and has no sales order text.
        const bool temOrdem = !it.value(r, QStringLiteral("OV_ORDEM")).isNull();
        const bool temItem = !it.value(r, QStringLiteral("OV_ITEM")).isNull();
        i.codigoLinha = texto(it, r, "CODIGO_LINHA");
        i.descricaoLinha = i.codigoLinha + QStringLiteral(" - ") + texto(it, r, "DESCRICAO_LINHA");
        i.codigoProduto = texto(it, r, "CODIGO_PRODUTO");
        i.descricao = texto(it, r, "DESCRICAO");
        // The number q is kept for the estimate further down, because this text can no longer be
        // calculated with.
        i.quantidade = quantidadeProduzir(q);
        // Only the printed unit changes here; estimativaCaixas still needs the raw "U".
        i.unidade = unidade == QLatin1String("U") ? QStringLiteral("Cx") : QStringLiteral("Kg");
        i.destinoOrdem = temOrdem || temItem ? QStringLiteral("ME") : QStringLiteral("MI");
        const QString pais = temOrdem ? texto(it, r, "PAIS_ORDEM") : texto(it, r, "PAIS_ITEM");
        i.destino = temOrdem || temItem ? QStringLiteral("ME - ") + pais : QStringLiteral("MI");
        if (temOrdem)
            i.ordemVenda = QStringLiteral("(") + texto(it, r, "CLI_ORDEM") + QStringLiteral(") ") +
                           texto(it, r, "FRI_ORDEM");
        else if (temItem)
            i.ordemVenda = QStringLiteral("(") + texto(it, r, "CLI_ITEM") + QStringLiteral(") ") +
                           texto(it, r, "FRI_ITEM");
        // The query takes the item's own days and falls back to the product's. The suffix is added
        // only to a value, so an item with neither prints a blank cell.
        i.validade = texto(it, r, "DIAS_VALIDADE");
        if (!i.validade.isEmpty())
            i.validade += QStringLiteral(" Dias");
        i.observacao = texto(it, r, "OBSERVACAO");
        i.lote = texto(it, r, "NUMERO_LOTE");
        i.layout = texto(it, r, "ID_LAYOUT_EXP");
        i.dataEtiqueta = data(it.value(r, QStringLiteral("DATA_ETIQUETA")));
        i.estimativa = estimativaCaixas(q, unidade, it.value(r, QStringLiteral("PESO_LIQUIDO")).toDouble());
        i.rotulo = texto(it, r, "REGISTRO_ROTULO");
        i.rastreabilidade = texto(it, r, "RASTREABILIDADE");
        // By product line (its code right-aligned to 10), product, destination and country.
        linhas.append({i.codigoLinha.rightJustified(10) + QChar(1) + i.codigoProduto + QChar(1) +
                           i.destinoOrdem + QChar(1) + pais,
                       i});
    }
    // A stable sort keeps items with equal keys in the query's order, by ID_ITEM_TABELA_PCP. monta
    // relies on this sorting, since it detects a new line or destination only by comparing
    // neighbours.
    std::stable_sort(linhas.begin(), linhas.end(),
                     [](const Ordenavel& a, const Ordenavel& b) { return a.chave < b.chave; });
    for (const Ordenavel& o : linhas)
        m_itens << o.item;
}

// Touches neither database nor printer. It starts from an empty page list, so running it again
// would rebuild the pages instead of adding to them.
void RelatorioProgramacao::monta() {
    m_paginas.clear();
    if (!m_encontrada)
        return;
    Paginador p(m_paginas);
    p.novaPagina(); // each origin group starts on a new page
    p.texto(0, 1300, QStringLiteral("Linha Produção: ") + m_linha, Qt::AlignLeft, true);
    p.avanca(1.5);
    // The raw material table belongs only to orders of origin "P"; other origins go straight to
    // the order data.
    if (m_origem == QLatin1String("P")) {
        constexpr int n = int(std::size(kColunasMateria));
        // Room for the section title, the column titles and one row, so the headings do not stand
        // alone at the foot of a page.
        p.reserva(3);
        p.texto(0, 800, QStringLiteral("Matéria-Prima"), Qt::AlignLeft, true);
        p.avanca();
        p.linhaDeColunas(kColunasMateria, n, titulos(kColunasMateria, n), true);
        p.regua();
        double total = 0;
        for (const Materia& m : m_materia) {
            p.reserva(1);
            p.linhaDeColunas(kColunasMateria, n,
                             {inteiro(m.quantidade), m.procedencia, m.placa, m.observacao, m.produto,
                              m.dataAbate, m.loteAbate, m.sif, m.certificado, m.recepcao, m.linhaAbate,
                              marca(m.sobra), marca(m.ignoraPesagem), marca(m.ignoraLeitura)});
            // Sums the unrounded quantities and rounds once at the end, so the total can differ
            // from the printed rows: 10.4 and 10.4 print as 10 and 10, with a total of 21.
            total += m.quantidade;
        }
        p.reserva(1);
        p.regua();
        // Passing 2 uses just the first two columns, which puts the figure under Quantidade and
        // the word beside it.
        p.linhaDeColunas(kColunasMateria, 2, {inteiro(total), QStringLiteral("Total")}, true);
        p.avanca(0.5);
    }
    p.reserva(3);
    // Three texts share this line, over 0 to 800, 800 to 1800 and 1800 to 2770; only then does the
    // position move.
    p.texto(0, 800, QStringLiteral("Ordem Produção: ") + m_ordem, Qt::AlignLeft, true);
    p.texto(800, 1000, QStringLiteral("Família: ") + m_familia);
    p.texto(1800, 970, QStringLiteral("Data Programação: ") + m_dataProgramacao);
    p.avanca(1.5);

    // Products to produce, with a heading per product line and a break per destination.
    constexpr int n = int(std::size(kColunasItens));
    // The title, the "Etiqueta" band and the column titles take three lines; the fourth keeps at
    // least one line of content with them.
    p.reserva(4);
    p.texto(0, 800, QStringLiteral("Produtos a Produzir"), Qt::AlignLeft, true);
    p.avanca();
    const auto cabecalho = [&] {
        p.texto(1880, 270, QStringLiteral("Etiqueta"), Qt::AlignHCenter, true);
        p.avanca();
        p.linhaDeColunas(kColunasItens, n, titulos(kColunasItens, n), true);
        p.regua();
    };
    cabecalho();
    // The flag is needed beside the empty strings: a first item with an empty line code would
    // equal linhaAnterior and lose its heading.
    QString linhaAnterior, destinoAnterior;
    bool primeira = true;
    for (const Item& i : m_itens) {
        const bool novaLinha = primeira || i.codigoLinha != linhaAnterior;
        // A new product line reserves its heading and first row together, so a page cannot break
        // between them.
        p.reserva(novaLinha ? 2 : 1);
        if (novaLinha) {
            p.texto(0, 1500, QStringLiteral("Linha: ") + i.descricaoLinha, Qt::AlignLeft, true);
            p.avanca();
        } else if (i.destinoOrdem != destinoAnterior) {
            // Separates the destination groups inside one product line. The comparison uses "ME"
            // or "MI" only, so a change of country draws nothing.
            p.regua();
        }
        p.linhaDeColunas(kColunasItens, n,
                         {i.codigoProduto, i.descricao, i.quantidade, i.unidade, i.destino, i.ordemVenda,
                          i.validade, i.observacao, i.lote, i.layout, i.dataEtiqueta, i.estimativa, i.rotulo,
                          i.rastreabilidade});
        linhaAnterior = i.codigoLinha;
        destinoAnterior = i.destinoOrdem;
        primeira = false;
    }

    // Page header and footer of every page.
    const int total = int(m_paginas.size());
    // Runs after all rows are placed, when the list of pages is final. The positions are fixed and
    // lie outside the content band, so they do not depend on how full a page is.
    for (int k = 0; k < total; ++k) {
        Pagina& pg = m_paginas[k];
        // Must be the first text of the page, because imprime gives the large title font to index
        // 0.
        pg.textos.prepend(
            {QRectF(0, 20, kLargura, 80), QStringLiteral("Programação Produção"), Qt::AlignCenter, true});
        pg.linhas.append(QLineF(0, 120, kLargura, 120));
        pg.linhas.append(QLineF(0, kAltura - 70, kLargura, kAltura - 70));
        // The footer's three fields split the width at 900 and 1870: issue time, page number,
        // user.
        pg.textos.append(
            {QRectF(0, kAltura - 60, 900, kLinha),
             QStringLiteral("Emissão: ") + m_emissao.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
             Qt::AlignLeft | Qt::AlignVCenter, false});
        pg.textos.append({QRectF(900, kAltura - 60, 970, kLinha),
                          QStringLiteral("Pag.: ") + QString::number(k + 1),
                          Qt::AlignHCenter | Qt::AlignVCenter, false});
        pg.textos.append(
            {QRectF(1870, kAltura - 60, 900, kLinha), m_usuario, Qt::AlignRight | Qt::AlignVCenter, false});
    }
}

void RelatorioProgramacao::imprime(QPrinter& printer) {
    QPainter painter(&printer);
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // Window and viewport together map the 2770 by 1900 units onto the printable pixels, so the
    // same pages suit any resolution. The axes scale separately, so the printer needs the layout
    // of pagina() to keep the proportions.
    painter.setViewport(0, 0, area.width(), area.height());
    painter.setWindow(0, 0, int(kLargura), int(kAltura));
    QFont normal = painter.font();
    // Pixel sizes are scaled by the same mapping, so 22 is 2.2 mm on paper and fits the 42-unit
    // line. A point size would not follow the layout's units.
    normal.setPixelSize(22);
    QFont negrito = normal;
    negrito.setBold(true);
    QFont titulo = negrito;
    titulo.setPixelSize(50);
    // Zero means that no range was chosen and prints everything. A range of 2 to 9 on a five-page
    // sheet prints 2 to 5, and a start past the end prints no content.
    const int de = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int ate =
        printer.toPage() > 0 ? std::min<int>(printer.toPage(), int(m_paginas.size())) : int(m_paginas.size());
    for (int k = de; k <= ate; ++k) {
        // Starting the painter already opens the first sheet, so a new one is requested only
        // between pages.
        if (k > de)
            printer.newPage();
        const Pagina& pg = m_paginas[k - 1];
        if (!m_logotipo.isNull())
            painter.drawImage(QRectF(0, 0, 300, 110),
                              m_logotipo.scaled(600, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        for (const QLineF& l : pg.linhas)
            painter.drawLine(l);
        for (int t = 0; t < pg.textos.size(); ++t) {
            const Texto& tx = pg.textos[t];
            // The font has to be set before the text is shortened, because fontMetrics measures
            // with the painter's current font. Text too wide for its cell ends in an ellipsis.
            painter.setFont(t == 0 ? titulo : tx.negrito ? negrito : normal);
            const QString s =
                painter.fontMetrics().elidedText(tx.texto, Qt::ElideRight, int(tx.area.width()));
            painter.drawText(tx.area, tx.alinhamento, s);
        }
    }
}

} // namespace qelta::scheduling
