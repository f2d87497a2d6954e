/*
 * Supplies the decisions a spreadsheet writer needs about cells, columns and sheets. formatoExcel
 * translates the screen's number and date formats into spreadsheet formats, and formatosDe does so
 * for all columns of a Planilha. classifica decides how a value is stored, and daCelula picks the
 * format that goes with that result. largurasColunas combines both to estimate column widths from
 * the titles and rows. The remaining functions clean text, name and count sheets, and reject
 * tables with too many columns.
 */
#include "Comum.h"

#include "platform/db/Values.h"
#include "platform/text/Format.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace qelta::spreadsheet {

namespace {

// Characters a format shows as they are without quoting; in date formats the
// comma and the point are plain text too.
bool literalLivre(QChar c, bool data) {
    return QStringLiteral("$-+/():!^&'~{}<>= ").contains(c) || (data && (c == u',' || c == u'.'));
}

// Appends a run of literal text the way the spreadsheet format expects it: as it
// is when no character needs quoting, else quoted but for its outer spaces.
void acrescentaLiteral(QString& saida, const QString& texto, bool data) {
    // Empty text also leaves here. Past this point at least one character needs quoting, and as a
    // space does not, the two trimming loops are sure to stop inside the text.
    if (std::all_of(texto.begin(), texto.end(), [data](QChar c) { return literalLivre(c, data); })) {
        saida += texto;
        return;
    }
    qsizetype primeiro = 0, ultimo = texto.size() - 1;
    while (texto[primeiro] == u' ') ++primeiro;
    while (texto[ultimo] == u' ') --ultimo;
    // The outer spaces stay outside the quotes, so " kg " is written as a space, "kg" in quotes
    // and a space.
    saida += texto.left(primeiro);
    bool aberto = false;
    for (qsizetype i = primeiro; i <= ultimo; ++i) {
        // A double quote cannot stand inside a quoted run, so the run is closed, the mark is
        // written with a backslash, and the next character opens a new run.
        if (texto[i] == u'"') {
            if (aberto) saida += u'"';
            aberto = false;
            saida += QStringLiteral("\\\"");
            continue;
        }
        if (!aberto) saida += u'"';
        aberto = true;
        saida += texto[i];
    }
    if (aberto) saida += u'"';
    saida += texto.mid(ultimo + 1);
}

// Reads a quoted literal starting at formato[i] (a ' or "); returns its text and
// leaves i after the closing quote.
QString leCitacao(const QString& formato, qsizetype& i) {
    // The literal ends at the same mark that opened it, so the other kind of quote is ordinary
    // text inside.
    const QChar aspa = formato[i++];
    QString texto;
    while (i < formato.size() && formato[i] != aspa) texto += formato[i++];
    // An unclosed literal runs to the end of the format, and i then stays at its size.
    if (i < formato.size()) ++i;
    return texto;
}

QStringList secoes(const QString& formato) { return text::splitSections(formato); }

// Builds at least four positions so that one separator appears: one zero gives "#,##0", no zero
// gives "#,###" and six zeros give "000,000".
QString parteInteiraComMilhar(int zeros) {
    const int posicoes = std::max(4, zeros);
    QString s;
    for (int i = posicoes - 1; i >= 0; --i) {
        s += i < zeros ? u'0' : u'#';
        if (i > 0 && i % 3 == 0) s += u',';
    }
    return s;
}

// One section of a screen number format: 0 and # placeholders, "." for the
// decimal point, "," anywhere in the integer part for thousands separators,
// E+/E- exponents and quoted or bare literal text.
QString converteSecaoNumero(const QString& secao) {
    // The section is first split into pieces because a comma may come after integer placeholders
    // already read, which then have to be rebuilt.
    struct Peca { enum { Literal, Inteiro, Decimal, Expoente } tipo; QString texto; };
    QVector<Peca> pecas;
    bool ponto = false, expoente = false, milhar = false;
    auto literal = [&](const QString& t) {
        // Neighbouring literals are joined so that they are quoted as one run.
        if (!pecas.isEmpty() && pecas.back().tipo == Peca::Literal) pecas.back().texto += t;
        else pecas.push_back({Peca::Literal, t});
    };
    for (qsizetype i = 0; i < secao.size();) {
        const QChar c = secao[i];
        if (c == u'"' || c == u'\'') {
            literal(leCitacao(secao, i));
            continue;
        }
        if (c == u'0' || c == u'#') {
            // The same placeholder belongs to the exponent after an E, to the decimals after the
            // point, and to the integer part otherwise.
            pecas.push_back({expoente ? Peca::Expoente : ponto ? Peca::Decimal : Peca::Inteiro, QString(c)});
        } else if (c == u'.' && !ponto && !expoente) {
            ponto = true;
            pecas.push_back({Peca::Decimal, QStringLiteral(".")});
        } else if (c == u',' && !expoente) {
            // The comma is recorded as a flag and its position dropped; the separators are placed
            // again below. For example, ",0.00" comes out as "#,##0.00".
            milhar = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < secao.size()
                   && (secao[i + 1] == u'+' || secao[i + 1] == u'-') && !expoente) {
            expoente = true;
            pecas.push_back({Peca::Expoente, QStringLiteral("E") + secao[i + 1]});
            ++i;
        } else {
            literal(QString(c));
        }
        ++i;
    }
    if (milhar) {
        // Rebuild the integer placeholders as a grouped run where the first one was.
        int zeros = 0;
        qsizetype primeira = -1;
        for (qsizetype i = 0; i < pecas.size(); ++i) {
            if (pecas[i].tipo != Peca::Inteiro) continue;
            // The zeros are counted because they set the minimum number of digits; the number of
            // "#" signs does not matter to the rebuilt run.
            if (pecas[i].texto == u"0") ++zeros;
            if (primeira < 0) primeira = i;
        }
        QVector<Peca> novas;
        if (primeira < 0) {
            // No integer placeholder (",.00"): group in front of the decimal part.
            primeira = 0;
            while (primeira < pecas.size() && pecas[primeira].tipo == Peca::Literal) ++primeira;
        }
        for (qsizetype i = 0; i < pecas.size(); ++i) {
            if (i == primeira) novas.push_back({Peca::Inteiro, parteInteiraComMilhar(zeros)});
            if (pecas[i].tipo != Peca::Inteiro) novas.push_back(pecas[i]);
        }
        // When the section holds nothing but literals, the grouped run goes after them.
        if (primeira >= pecas.size()) novas.push_back({Peca::Inteiro, parteInteiraComMilhar(zeros)});
        pecas = novas;
    }
    QString saida;
    for (const Peca& p : pecas) {
        if (p.tipo == Peca::Literal) acrescentaLiteral(saida, p.texto, false);
        else saida += p.texto;
    }
    return saida;
}

// Blank sections at the end are dropped, but one section remains, and at most three are converted.
// "0.00;;-" becomes "0.00;-0.00;-", the empty negative section being filled from the first with a
// minus sign.
QString converteNumero(const QString& formato) {
    QStringList lista = secoes(formato);
    while (lista.size() > 1 && lista.back().trimmed().isEmpty()) lista.removeLast();
    QStringList saida;
    for (qsizetype i = 0; i < lista.size() && i < 3; ++i) {
        if (lista[i].isEmpty() && i > 0) {
            // An empty section shows the value with the first section's format.
            saida << (i == 1 ? QStringLiteral("-") + saida[0] : saida[0]);
        } else {
            saida << converteSecaoNumero(lista[i]);
        }
    }
    return saida.join(u';');
}

// Counts a run of the same letter without regard to case, so "DDdd" counts as 4.
qsizetype repeticoes(const QString& s, qsizetype i) {
    qsizetype n = 1;
    while (i + n < s.size() && s[i + n].toLower() == s[i].toLower()) ++n;
    return n;
}

// Screen date formats: d..dddd, ddddd (short date), dddddd (long date), m..mmmm,
// yy/yyyy, h/hh, n/nn (minutes), s/ss, z/zzz (milliseconds), t/tt (short and
// long time), c (date and time), am/pm, a/p, ampm, quoted literals.
QString converteData(const QString& formato) {
    QString saida, literal;
    // Literal text is held back until a specifier or the end arrives, so separate pieces of it are
    // quoted together.
    auto emite = [&](const QString& especificador) {
        acrescentaLiteral(saida, literal, true);
        literal.clear();
        saida += especificador;
    };
    for (qsizetype i = 0; i < formato.size();) {
        const QChar c = formato[i];
        const QChar m = c.toLower();
        if (c == u'"' || c == u'\'') {
            literal += leCitacao(formato, i);
            continue;
        }
        const qsizetype n = repeticoes(formato, i);
        if (m == u'd') {
            if (n <= 4) emite(QString(n, u'd'));
            else if (n == 5) emite(QStringLiteral("dd/mm/yyyy"));
            else emite(QStringLiteral("dddd, d \"de\" mmmm \"de\" yyyy"));
        } else if (m == u'm') {
            emite(QString(std::min<qsizetype>(n, 4), u'm'));
        } else if (m == u'n') {
            // Spreadsheet formats use m for minutes as well as months and tell them apart by the
            // neighbouring h or s, so "hh:nn" becomes "hh:mm".
            emite(n == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
        } else if (m == u'y') {
            emite(n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
        } else if (m == u'h') {
            emite(n == 1 ? QStringLiteral("h") : QStringLiteral("hh"));
        } else if (m == u's') {
            emite(n == 1 ? QStringLiteral("s") : QStringLiteral("ss"));
        } else if (m == u'z') {
            // Any run of z gives three digits: "ss.zzz" becomes "ss.000", the point passing
            // through as free text.
            emite(QStringLiteral("000"));
        } else if (m == u't') {
            emite(n == 1 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss"));
        } else if (m == u'c' && n == 1) {
            emite(QStringLiteral("dd/mm/yyyy hh:mm:ss"));
        } else if (m == u'a' && formato.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            emite(QStringLiteral("AM/PM"));
            // The step covers the whole marker, not the run length n, which counts just the
            // repeated letter a.
            i += 5;
            continue;
        } else if (m == u'a' && formato.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            emite(QStringLiteral("AM/PM"));
            i += 4;
            continue;
        } else if (m == u'a' && formato.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
            emite(QStringLiteral("A/P"));
            i += 3;
            continue;
        } else {
            literal += formato.mid(i, n);
        }
        i += n;
    }
    acrescentaLiteral(saida, literal, true);
    return saida;
}

} // namespace

// The column type decides how the screen format is read. An empty format means General for numbers
// and full date and time for dates, while a text column keeps "@" and turns anything else into
// General.
QString formatoExcel(const QString& formatoTela, Coluna::Tipo tipo) {
    const QString tela = formatoTela.trimmed();
    switch (tipo) {
    case Coluna::Tipo::Numero:
        if (tela.isEmpty() || tela.compare(u"General", Qt::CaseInsensitive) == 0)
            return QStringLiteral("General");
        return converteNumero(tela);
    case Coluna::Tipo::Data:
        return tela.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:mm:ss") : converteData(tela);
    case Coluna::Tipo::Texto:
        break;
    }
    return tela == u"@" ? QStringLiteral("@") : QStringLiteral("General");
}

namespace detail {

// The result says which output to read: numero for numbers and dates, texto for text. The other
// output has no meaning; a date returned as text, for instance, leaves -1 in numero.
TipoValor classifica(const QVariant& valor, double& numero, QString& texto) {
    // Booleans and single-character types skip the number test and reach the text branch, so true
    // is stored as "true".
    if (valor.typeId() != QMetaType::Bool && valor.typeId() != QMetaType::Char && valor.typeId() != QMetaType::SChar &&
        valor.typeId() != QMetaType::UChar && db::typeOf(valor) == db::FieldType::Number) {
        numero = valor.toDouble();
        // Non-finite numbers have no cell form.
        return std::isfinite(numero) ? TipoValor::Numero : TipoValor::Vazio;
    }
    switch (valor.typeId()) {
    case QMetaType::UnknownType:
        return TipoValor::Vazio;
    case QMetaType::QDateTime: {
        const QDateTime dt = valor.toDateTime();
        if (!dt.isValid()) return TipoValor::Vazio;
        numero = serialData(dt.date(), dt.time());
        // Dates before 1900 have no serial and are kept as text, such as "31/12/1899 00:00:00".
        if (numero >= 0) return TipoValor::Data;
        texto = dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        return TipoValor::Texto;
    }
    case QMetaType::QDate: {
        const QDate d = valor.toDate();
        if (!d.isValid()) return TipoValor::Vazio;
        numero = serialData(d, QTime(0, 0));
        if (numero >= 0) return TipoValor::Data;
        texto = d.toString(QStringLiteral("dd/MM/yyyy"));
        return TipoValor::Texto;
    }
    default:
        // A null string is let through and ends as Vazio at the empty-text test below.
        if (valor.isNull() && valor.typeId() != QMetaType::QString) return TipoValor::Vazio;
        texto = valor.toString();
        return texto.isEmpty() ? TipoValor::Vazio : TipoValor::Texto;
    }
}

// Returns days since the base date with the time as a fraction, noon adding 0.5, or -1 for an
// invalid date or one before 1900. Real results start at 1, so callers can test for a negative
// value.
double serialData(const QDate& data, const QTime& hora) {
    static const QDate base(1899, 12, 30);
    static const QDate inicio(1900, 1, 1);
    static const QDate marco1900(1900, 3, 1);
    if (!data.isValid() || data < inicio) return -1;
    // The 1900 system counts a 29 February 1900 that never was: serials before
    // March 1900 are one less.
    double dias = static_cast<double>(base.daysTo(data)) - (data < marco1900 ? 1 : 0);
    // An invalid time counts as midnight.
    if (hora.isValid()) dias += hora.msecsSinceStartOfDay() / 86400000.0;
    return dias;
}

// Drops control characters other than tab, line feed and carriage return, along with 0xFFFE and
// 0xFFFF, and then limits the length. The first scan lets text without such characters share its
// data instead of being rebuilt.
QString limpaTexto(const QString& texto) {
    QString s;
    bool limpo = true;
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) {
            limpo = false;
            break;
        }
    }
    if (limpo) {
        s = texto;
    } else {
        s.reserve(texto.size());
        for (QChar c : texto) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) continue;
            s += c;
        }
    }
    if (s.size() > kMaxTexto) {
        s.truncate(kMaxTexto);
        // The cut may fall inside a surrogate pair; the leftover half is removed, making the text
        // one unit shorter than the limit.
        if (s.back().isHighSurrogate()) s.chop(1);
    }
    return s;
}

// A column's own format applies when the value is of the column's type. Otherwise a general format
// is used, or dataAvulsa for a date, so text in a number column does not get a number format. The
// index c must be valid for colunas.
const QString& Formatos::daCelula(int c, TipoValor tipo, Coluna::Tipo tipoColuna) const {
    switch (tipo) {
    case TipoValor::Numero:
        return tipoColuna == Coluna::Tipo::Numero ? colunas[c] : geral;
    case TipoValor::Data:
        return tipoColuna == Coluna::Tipo::Data ? colunas[c] : dataAvulsa;
    default:
        return tipoColuna == Coluna::Tipo::Texto ? colunas[c] : geral;
    }
}

Formatos formatosDe(const Planilha& planilha) {
    Formatos f;
    // One format is added per column in the same order, which is what lets daCelula use the column
    // index.
    for (const Coluna& c : planilha.colunas) f.colunas << formatoExcel(c.formato, c.tipo);
    return f;
}

namespace {

// What a number format needs for estimating the width of its numbers.
struct MedidaNumero {
    bool geral = true, cientifico = false, milhar = false;
    int decimais = 0, minimoInteiros = 0, extras = 0;
};

// Reads the spreadsheet form produced by formatoExcel, so literals appear in double quotes or
// after a backslash. For #,##0.00 "kg" it finds one minimum integer digit, two decimals, grouping
// and three extra characters.
MedidaNumero medidaDe(const QString& formato) {
    MedidaNumero m;
    if (formato == u"General" || formato == u"@") return m;
    m.geral = false;
    // The first section stands for the whole format, even for negative numbers.
    const QString secao = secoes(formato).value(0);
    bool ponto = false;
    for (qsizetype i = 0; i < secao.size();) {
        const QChar c = secao[i];
        if (c == u'"') {
            m.extras += leCitacao(secao, i).size();
            continue;
        }
        if (c == u'\\') {
            ++m.extras;
            i += 2;
            continue;
        }
        if (c == u'0' && !ponto) ++m.minimoInteiros;
        else if ((c == u'0' || c == u'#') && ponto) ++m.decimais;
        else if (c == u'.') ponto = true;
        else if (c == u',') m.milhar = true;
        else if (c == u'E' || c == u'e') m.cientifico = true;
        else if (c != u'#') ++m.extras;
        ++i;
    }
    return m;
}

// Estimates the width in characters. With the format #,##0.00 "kg", 1234.5 takes 4 digits, 1
// separator, 3 for the point and decimals and 3 extras, 11 in all; a negative number takes one
// more.
double larguraNumero(double v, const MedidaNumero& m) {
    if (m.geral) return QString::number(v, 'g', 10).size();
    if (m.cientifico) return 10 + m.extras;
    const double a = std::fabs(v);
    // Values below 1 are set to one digit directly, since their logarithm is negative, or infinite
    // for zero.
    int inteiros = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
    inteiros = std::max(inteiros, m.minimoInteiros);
    double w = inteiros + (m.milhar ? (inteiros - 1) / 3 : 0) + (m.decimais ? m.decimais + 1 : 0) + m.extras;
    return v < 0 ? w + 1 : w;
}

double larguraData(const QString& formato) {
    double w = 0;
    for (qsizetype i = 0; i < formato.size();) {
        if (formato[i] == u'"') {
            w += leCitacao(formato, i).size();
            continue;
        }
        if (formato[i] == u'\\') {
            ++w;
            i += 2;
            continue;
        }
        ++w;
        ++i;
    }
    // The names are longer than their codes: "mmmm" gets 4 + 5 = 9 characters and "dddd" gets 4 +
    // 9 = 13, enough for "segunda-feira".
    w += 5 * formato.count(QStringLiteral("mmmm")) + 9 * formato.count(QStringLiteral("dddd"));
    return w;
}

// The width is that of the longest line. Skipping low surrogates makes a pair count as one
// character.
double larguraTexto(const QString& texto) {
    qsizetype maior = 0, atual = 0;
    for (QChar c : texto) {
        if (c == u'\n') {
            maior = std::max(maior, atual);
            atual = 0;
        } else if (!c.isLowSurrogate()) {
            ++atual;
        }
    }
    return static_cast<double>(std::max(maior, atual));
}

} // namespace

// Starts from the title width and widens it by each cell's estimate, leaving margin and limits to
// the end. formatos must come from the same planilha, because it is indexed by the same columns.
QVector<double> largurasColunas(const Planilha& planilha, const Formatos& formatos) {
    constexpr double minimo = 6, maximo = 80;
    const int n = static_cast<int>(planilha.colunas.size());
    QVector<double> larguras(n, 0);
    QVector<MedidaNumero> medidas(n);
    QVector<double> datas(n);
    for (int c = 0; c < n; ++c) {
        medidas[c] = medidaDe(formatos.colunas[c]);
        // A date's width depends on its format and not on its value, so it is computed once per
        // column. Columns of another type use dataAvulsa, as daCelula does.
        datas[c] = larguraData(planilha.colunas[c].tipo == Coluna::Tipo::Data ? formatos.colunas[c]
                                                                               : formatos.dataAvulsa);
        larguras[c] = larguraTexto(planilha.colunas[c].titulo) * 1.1; // bold
    }
    const MedidaNumero geral;
    double numero = 0;
    QString texto;
    for (const auto& linha : planilha.linhas) {
        // A row may have fewer or more cells than there are columns; the surplus is ignored.
        const int m = std::min(n, static_cast<int>(linha.size()));
        for (int c = 0; c < m; ++c) {
            // Once a column reaches the maximum, further rows cannot change the final result, so
            // classifying its cells is skipped.
            if (larguras[c] >= maximo) continue;
            double w = 0;
            switch (classifica(linha[c], numero, texto)) {
            case TipoValor::Numero:
                w = larguraNumero(numero, planilha.colunas[c].tipo == Coluna::Tipo::Numero ? medidas[c] : geral);
                break;
            case TipoValor::Data: w = datas[c]; break;
            case TipoValor::Texto: w = larguraTexto(texto); break;
            case TipoValor::Vazio: break;
            }
            larguras[c] = std::max(larguras[c], w);
        }
    }
    // A title "Qtd" gives 3 * 1.1 = 3.3, then 5.3 with the margin, and is raised to 6.
    for (double& w : larguras) w = std::clamp(w + 2, minimo, maximo);
    return larguras;
}

// Cleans the base name by the spreadsheet's rules for sheet names: no reserved characters, no
// apostrophe at either end and at most 31 characters. The first sheet takes the plain name and
// later ones add " (2)", " (3)" and so on; a quantity below 2 still gives one name.
QStringList nomesAbas(const QString& base, int quantidade) {
    QString nome;
    for (QChar c : base) {
        if (c.unicode() < 0x20 || QStringLiteral("[]:*?/\\").contains(c)) continue;
        nome += c;
    }
    nome = nome.trimmed();
    while (nome.startsWith(u'\'')) nome.remove(0, 1);
    while (nome.endsWith(u'\'')) nome.chop(1);
    // Removing the apostrophes may uncover spaces, hence the second trim.
    nome = nome.trimmed();
    if (nome.isEmpty()) nome = QStringLiteral("Dados");
    auto corta = [](QString s, qsizetype tamanho) {
        if (s.size() > tamanho) {
            s.truncate(tamanho);
            if (s.back().isHighSurrogate()) s.chop(1);
        }
        return s;
    };
    QStringList nomes{corta(nome, 31)};
    for (int i = 2; i <= quantidade; ++i) {
        const QString sufixo = QStringLiteral(" (%1)").arg(i);
        // The suffix counts towards the 31 characters, so " (2)" leaves 27 for the name. Trimming
        // after the cut avoids a double space before the suffix.
        nomes << corta(nome, 31 - sufixo.size()).trimmed() + sufixo;
    }
    return nomes;
}

int quantidadeAbas(qsizetype linhas, qsizetype porAba) {
    // Rounds up, so 250 rows at 100 per sheet need 3 sheets, and a table without rows still gets
    // one. porAba must be greater than zero.
    return static_cast<int>(std::max<qsizetype>(1, (linhas + porAba - 1) / porAba));
}

// Does not return: the message leaves as a std::runtime_error in UTF-8.
void falha(const QString& mensagem) {
    throw std::runtime_error(mensagem.toStdString());
}

void verificaColunas(const Planilha& planilha, int maximo, const char* formato) {
    // A table with exactly the maximum number of columns is accepted.
    if (planilha.colunas.size() > maximo)
        falha(QStringLiteral("A tabela tem %1 colunas; o formato %2 aceita no máximo %3.")
                  .arg(planilha.colunas.size())
                  .arg(QLatin1StringView(formato))
                  .arg(maximo));
}

} // namespace detail
} // namespace qelta::spreadsheet
