/*
 * Splits GS1 element strings into AI and value pairs and checks each pair against one constant
 * rule table. The two readers only cut the text: they stop at the first piece they cannot split,
 * keep the elements already read and record the reason, while lengths, characters, check digits
 * and dates are left to the checker. The ZPL scan joins both steps, picking the Code 128 fields
 * out of a label text and passing their data through a reader and then the checker. Nothing is
 * kept between calls, and bad data comes back as problem texts for the user.
 */
#include "labels/Gs1.h"

#include <QDate>

namespace qelta::labels::gs1 {

namespace {

// The extra test made on a value after its length and characters have passed: Modulo10 compares
// the last digit with the one computed from the others, Data wants a real date as two-digit year,
// month and day.
enum class Verificacao { Nenhuma, Modulo10, Data };

// One AI (a trailing 'n' stands for any digit, the decimal-point position of measures).
struct Regra {
    // Matched by casa(), so an 'n' here is a pattern and not a literal letter.
    const char* ai;
    // Lengths count the value alone, without the AI. When both are equal the element has a fixed
    // length, and leBruto() then cuts it by count instead of looking for the separator; changing
    // one of them changes how raw data is split.
    int minimo;
    int maximo;
    bool numerico;
    Verificacao verificacao;
    int prefixoNumerico; // leading digits that must be numeric in an alphanumeric element
};

// The AIs in use on meat and logistics labels, with their formats.
constexpr Regra kRegras[] = {
    {"00", 18, 18, true, Verificacao::Modulo10, 0},   {"01", 14, 14, true, Verificacao::Modulo10, 0},
    {"02", 14, 14, true, Verificacao::Modulo10, 0},   {"10", 1, 20, false, Verificacao::Nenhuma, 0},
    {"11", 6, 6, true, Verificacao::Data, 0},         {"12", 6, 6, true, Verificacao::Data, 0},
    {"13", 6, 6, true, Verificacao::Data, 0},         {"15", 6, 6, true, Verificacao::Data, 0},
    {"16", 6, 6, true, Verificacao::Data, 0},         {"17", 6, 6, true, Verificacao::Data, 0},
    {"20", 2, 2, true, Verificacao::Nenhuma, 0},      {"21", 1, 20, false, Verificacao::Nenhuma, 0},
    {"22", 1, 20, false, Verificacao::Nenhuma, 0},    {"235", 1, 28, false, Verificacao::Nenhuma, 0},
    {"240", 1, 30, false, Verificacao::Nenhuma, 0},   {"241", 1, 30, false, Verificacao::Nenhuma, 0},
    {"242", 1, 6, true, Verificacao::Nenhuma, 0},     {"250", 1, 30, false, Verificacao::Nenhuma, 0},
    {"251", 1, 30, false, Verificacao::Nenhuma, 0},   {"253", 13, 30, false, Verificacao::Nenhuma, 13},
    {"254", 1, 20, false, Verificacao::Nenhuma, 0},   {"30", 1, 8, true, Verificacao::Nenhuma, 0},
    {"310n", 6, 6, true, Verificacao::Nenhuma, 0},    {"311n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"312n", 6, 6, true, Verificacao::Nenhuma, 0},    {"313n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"314n", 6, 6, true, Verificacao::Nenhuma, 0},    {"315n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"316n", 6, 6, true, Verificacao::Nenhuma, 0},    {"320n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"321n", 6, 6, true, Verificacao::Nenhuma, 0},    {"322n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"323n", 6, 6, true, Verificacao::Nenhuma, 0},    {"324n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"325n", 6, 6, true, Verificacao::Nenhuma, 0},    {"326n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"327n", 6, 6, true, Verificacao::Nenhuma, 0},    {"328n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"329n", 6, 6, true, Verificacao::Nenhuma, 0},    {"330n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"331n", 6, 6, true, Verificacao::Nenhuma, 0},    {"332n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"333n", 6, 6, true, Verificacao::Nenhuma, 0},    {"334n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"335n", 6, 6, true, Verificacao::Nenhuma, 0},    {"336n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"337n", 6, 6, true, Verificacao::Nenhuma, 0},    {"340n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"341n", 6, 6, true, Verificacao::Nenhuma, 0},    {"342n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"343n", 6, 6, true, Verificacao::Nenhuma, 0},    {"344n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"345n", 6, 6, true, Verificacao::Nenhuma, 0},    {"346n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"347n", 6, 6, true, Verificacao::Nenhuma, 0},    {"348n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"349n", 6, 6, true, Verificacao::Nenhuma, 0},    {"350n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"351n", 6, 6, true, Verificacao::Nenhuma, 0},    {"352n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"353n", 6, 6, true, Verificacao::Nenhuma, 0},    {"354n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"355n", 6, 6, true, Verificacao::Nenhuma, 0},    {"356n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"357n", 6, 6, true, Verificacao::Nenhuma, 0},    {"360n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"361n", 6, 6, true, Verificacao::Nenhuma, 0},    {"362n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"363n", 6, 6, true, Verificacao::Nenhuma, 0},    {"364n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"365n", 6, 6, true, Verificacao::Nenhuma, 0},    {"366n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"367n", 6, 6, true, Verificacao::Nenhuma, 0},    {"368n", 6, 6, true, Verificacao::Nenhuma, 0},
    {"369n", 6, 6, true, Verificacao::Nenhuma, 0},    {"37", 1, 8, true, Verificacao::Nenhuma, 0},
    {"390n", 1, 15, true, Verificacao::Nenhuma, 0},   {"391n", 4, 18, true, Verificacao::Nenhuma, 0},
    {"392n", 1, 15, true, Verificacao::Nenhuma, 0},   {"393n", 4, 18, true, Verificacao::Nenhuma, 0},
    {"400", 1, 30, false, Verificacao::Nenhuma, 0},   {"401", 1, 30, false, Verificacao::Nenhuma, 0},
    {"402", 17, 17, true, Verificacao::Modulo10, 0},  {"403", 1, 30, false, Verificacao::Nenhuma, 0},
    {"410", 13, 13, true, Verificacao::Modulo10, 0},  {"411", 13, 13, true, Verificacao::Modulo10, 0},
    {"412", 13, 13, true, Verificacao::Modulo10, 0},  {"413", 13, 13, true, Verificacao::Modulo10, 0},
    {"414", 13, 13, true, Verificacao::Modulo10, 0},  {"415", 13, 13, true, Verificacao::Modulo10, 0},
    {"416", 13, 13, true, Verificacao::Modulo10, 0},  {"417", 13, 13, true, Verificacao::Modulo10, 0},
    {"420", 1, 20, false, Verificacao::Nenhuma, 0},   {"421", 4, 12, false, Verificacao::Nenhuma, 3},
    {"422", 3, 3, true, Verificacao::Nenhuma, 0},     {"423", 3, 15, true, Verificacao::Nenhuma, 0},
    {"424", 3, 3, true, Verificacao::Nenhuma, 0},     {"425", 3, 15, true, Verificacao::Nenhuma, 0},
    {"426", 3, 3, true, Verificacao::Nenhuma, 0},     {"7001", 13, 13, true, Verificacao::Nenhuma, 0},
    {"7002", 1, 30, false, Verificacao::Nenhuma, 0},  {"7003", 10, 10, true, Verificacao::Nenhuma, 0},
    {"7004", 1, 4, true, Verificacao::Nenhuma, 0},    {"7005", 1, 12, false, Verificacao::Nenhuma, 0},
    {"7006", 6, 6, true, Verificacao::Data, 0},       {"7007", 6, 12, true, Verificacao::Nenhuma, 0},
    {"7008", 1, 3, false, Verificacao::Nenhuma, 0},   {"7009", 1, 10, false, Verificacao::Nenhuma, 0},
    {"7010", 1, 2, false, Verificacao::Nenhuma, 0},   {"8001", 14, 14, true, Verificacao::Nenhuma, 0},
    {"8002", 1, 20, false, Verificacao::Nenhuma, 0},  {"8003", 14, 30, false, Verificacao::Nenhuma, 14},
    {"8004", 1, 30, false, Verificacao::Nenhuma, 0},  {"8005", 6, 6, true, Verificacao::Nenhuma, 0},
    {"8006", 18, 18, true, Verificacao::Nenhuma, 0},  {"8007", 1, 34, false, Verificacao::Nenhuma, 0},
    {"8008", 8, 12, true, Verificacao::Nenhuma, 0},   {"8017", 18, 18, true, Verificacao::Modulo10, 0},
    {"8018", 18, 18, true, Verificacao::Modulo10, 0}, {"8020", 1, 25, false, Verificacao::Nenhuma, 0},
    {"8200", 1, 70, false, Verificacao::Nenhuma, 0},  {"90", 1, 30, false, Verificacao::Nenhuma, 0},
    {"91", 1, 90, false, Verificacao::Nenhuma, 0},    {"92", 1, 90, false, Verificacao::Nenhuma, 0},
    {"93", 1, 90, false, Verificacao::Nenhuma, 0},    {"94", 1, 90, false, Verificacao::Nenhuma, 0},
    {"95", 1, 90, false, Verificacao::Nenhuma, 0},    {"96", 1, 90, false, Verificacao::Nenhuma, 0},
    {"97", 1, 90, false, Verificacao::Nenhuma, 0},    {"98", 1, 90, false, Verificacao::Nenhuma, 0},
    {"99", 1, 90, false, Verificacao::Nenhuma, 0},
};

// Compares the whole AI with the pattern, one character at a time. "3103" matches "310n", while
// "310" does not, because the lengths must agree before any character is looked at.
bool casa(const char* padrao, const QString& ai) {
    const int n = int(qstrlen(padrao));
    if (n != ai.size())
        return false;
    for (int i = 0; i < n; ++i) {
        const QChar c = ai.at(i);
        if (padrao[i] == 'n' ? !c.isDigit() : c != QLatin1Char(padrao[i]))
            return false;
    }
    return true;
}

// A linear search in which the first matching row wins. The pointer leads into the constant table,
// so it stays valid and must not be freed; null means the AI is unknown.
const Regra* regra(const QString& ai) {
    for (const Regra& r : kRegras)
        if (casa(r.ai, ai))
            return &r;
    return nullptr;
}

// How many digits the AI starting these two digits has.
int tamanhoAi(const QString& doisDigitos) {
    // Raw data has no mark where the AI ends, so its length comes from the first two digits: "10"
    // is a whole AI, "24" leads to one of three digits such as "240", and "31" to one of four such
    // as "3103". An AI added to kRegras must agree with these ranges, or leBruto() will cut it at
    // the wrong place and not find its rule.
    const int p = doisDigitos.toInt();
    if (p <= 22 || p == 30 || p == 37 || p >= 90)
        return 2;
    if ((p >= 23 && p <= 25) || (p >= 40 && p <= 42) || p == 71)
        return 3;
    return 4;
}

// An empty text gives false, so a missing AI or prefix does not pass as digits.
bool soDigitos(QStringView s) {
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return !s.isEmpty();
}

// GS1's character set 82 (what may appear in alphanumeric elements).
bool conjunto82(QChar c) {
    // The limit of 128 comes first because isLetterOrNumber() also accepts accented letters, which
    // the set lacks. The 62 ASCII letters and digits plus these 20 symbols make the 82; a space is
    // refused.
    static const QString kSimbolos = QStringLiteral("!\"%&'()*+,-./:;<=>?_");
    return (c.unicode() < 128 && c.isLetterOrNumber()) || kSimbolos.contains(c);
}

} // namespace

// Weights 3 and 1 alternate from the right, so the last digit given always weighs 3 and leading
// zeros change nothing. For "789123456789" the sum is 135, its remainder 5, and the result 10 - 5
// = 5.
int digitoVerificador(const QString& digitos) {
    int soma = 0;
    bool tres = true;
    for (int i = int(digitos.size()) - 1; i >= 0; --i) {
        const QChar c = digitos.at(i);
        if (!c.isDigit())
            return -1;
        soma += c.digitValue() * (tres ? 3 : 1);
        tres = !tres;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten. An empty text
    // also gives 0.
    return (10 - soma % 10) % 10;
}

// Walks from one opening parenthesis to the next. An empty value or an AI that is not in the table
// is still returned as an element, for verifica() to report.
Leitura leParenteses(const QString& dados) {
    Leitura l;
    int i = 0;
    while (i < dados.size()) {
        if (dados.at(i) != QLatin1Char('(')) {
            l.problemas
                << QStringLiteral("GS1: dado fora de um AI entre parênteses: \"%1\"").arg(dados.mid(i));
            return l;
        }
        const int fecha = int(dados.indexOf(QLatin1Char(')'), i));
        if (fecha < 0) {
            l.problemas << QStringLiteral("GS1: parêntese do AI não fechado");
            return l;
        }
        Elemento e;
        e.ai = dados.mid(i + 1, fecha - i - 1);
        // The value runs up to the next opening parenthesis or the end of the data, so
        // "(01)07891234567895(10)LOTE1" gives 07891234567895 and then LOTE1. A closing parenthesis
        // inside a value stays part of it.
        int fim = int(dados.indexOf(QLatin1Char('('), fecha + 1));
        if (fim < 0)
            fim = int(dados.size());
        e.valor = dados.mid(fecha + 1, fim - fecha - 1);
        l.elementos << e;
        i = fim;
    }
    if (l.elementos.isEmpty())
        l.problemas << QStringLiteral("GS1: nenhum AI nos dados");
    return l;
}

// Needs the rule table while splitting, since only the rule tells where an element ends. With the
// header's example, AI 01 takes positions 2 to 15 by count, the separator at 16 is skipped, and AI
// 10 at 17 takes the remaining five characters.
Leitura leBruto(const QString& dados, QChar separador) {
    Leitura l;
    int i = 0;
    while (i < dados.size()) {
        // A variable-length element leaves the position on its separator, which is passed over
        // here. One after a fixed-length element, or several in a row, are passed over as well.
        if (dados.at(i) == separador) {
            ++i;
            continue;
        }
        if (i + 2 > dados.size() || !soDigitos(QStringView(dados).mid(i, 2))) {
            l.problemas << QStringLiteral("GS1: AI inválido em \"%1\"").arg(dados.mid(i));
            return l;
        }
        const int n = tamanhoAi(dados.mid(i, 2));
        Elemento e;
        e.ai = dados.mid(i, n);
        const Regra* r = regra(e.ai);
        // Data that ends in the middle of an AI gives a shorter text than n. Reading must stop
        // here, because without a rule the start of the next element cannot be found.
        if (e.ai.size() < n || !soDigitos(e.ai) || !r) {
            l.problemas << QStringLiteral("GS1: AI (%1) desconhecido").arg(e.ai);
            return l;
        }
        i += n;
        int fim;
        if (r->minimo == r->maximo) {
            // Data may end before the full length; the short value is kept, and verifica() reports
            // its length.
            fim = std::min(int(dados.size()), i + r->maximo);
        } else {
            // Without a separator the element takes all the rest, so any AI that follows would
            // become part of its value.
            fim = int(dados.indexOf(separador, i));
            if (fim < 0)
                fim = int(dados.size());
        }
        e.valor = dados.mid(i, fim - i);
        l.elementos << e;
        i = fim;
    }
    if (l.elementos.isEmpty())
        l.problemas << QStringLiteral("GS1: nenhum AI nos dados");
    return l;
}

// Reports at most one problem for each element, as every failed test moves on to the next element.
// The order matters: the length test comes first so that the later ones can index into the value,
// and the digit test comes before the check digit and date, which count on digits. Elements are
// judged one by one, not against each other.
QStringList verifica(const QVector<Elemento>& elementos) {
    QStringList problemas;
    for (const Elemento& e : elementos) {
        const Regra* r = regra(e.ai);
        // The value may itself contain '%'. Both markers are filled in one pass, and the texts
        // below fill their own markers before being joined to this label, so such a value is not
        // taken for a marker.
        const QString rotulo = QStringLiteral("GS1 (%1) %2: ").arg(e.ai, e.valor);
        if (!r) {
            problemas << rotulo + QStringLiteral("AI desconhecido");
            continue;
        }
        const int n = int(e.valor.size());
        if (n < r->minimo || n > r->maximo) {
            problemas << rotulo +
                             (r->minimo == r->maximo
                                  ? QStringLiteral("deve ter %1 caracteres, tem %2").arg(r->minimo).arg(n)
                                  : QStringLiteral("deve ter de %1 a %2 caracteres, tem %3")
                                        .arg(r->minimo)
                                        .arg(r->maximo)
                                        .arg(n));
            continue;
        }
        if (r->numerico && !soDigitos(e.valor)) {
            problemas << rotulo + QStringLiteral("só pode ter dígitos");
            continue;
        }
        if (!r->numerico) {
            // In each rule with a numeric prefix the minimum length is at least the prefix, so
            // after the length test left() returns the full prefix.
            if (r->prefixoNumerico > 0 && !soDigitos(QStringView(e.valor).left(r->prefixoNumerico))) {
                problemas << rotulo + QStringLiteral("os %1 primeiros caracteres devem ser dígitos")
                                          .arg(r->prefixoNumerico);
                continue;
            }
            bool valido = true;
            for (QChar c : e.valor)
                valido = valido && conjunto82(c);
            if (!valido) {
                problemas << rotulo + QStringLiteral("tem caracteres fora do conjunto GS1");
                continue;
            }
        }
        if (r->verificacao == Verificacao::Modulo10) {
            // The last character is the check digit and must stay out of the calculation. The
            // rules with Modulo10 are all numeric, so -1 cannot come back here.
            const int esperado = digitoVerificador(e.valor.left(n - 1));
            if (esperado != e.valor.at(n - 1).digitValue())
                problemas << rotulo +
                                 QStringLiteral("dígito verificador inválido (o correto é %1)").arg(esperado);
        } else if (r->verificacao == Verificacao::Data) {
            // The year is taken as 2000 to 2099, which decides leap days: "240229" passes and
            // "250229" does not.
            const int aa = e.valor.mid(0, 2).toInt(), mm = e.valor.mid(2, 2).toInt(),
                      dd = e.valor.mid(4, 2).toInt();
            // Day 00 stands for the end of the month.
            if (mm < 1 || mm > 12 || (dd != 0 && !QDate(2000 + aa, mm, dd).isValid()))
                problemas << rotulo + QStringLiteral("data inválida (AAMMDD)");
        }
    }
    return problemas;
}

// Keeps the order and checks nothing. No separator is written, since the next bracket shows where
// a value ends: "[01]07891234567895[10]LOTE1".
QString paraColchetes(const QVector<Elemento>& elementos) {
    QString s;
    for (const Elemento& e : elementos)
        s += QLatin1Char('[') + e.ai + QLatin1Char(']') + e.valor;
    return s;
}

// Walks the text from caret to caret, taking two letters as the command and the rest as its
// parameters. A ^BC opens a Code 128 field, and its ^FD is then read according to the mode
// remembered from that ^BC.
QStringList problemasZpl(const QString& zpl) {
    QStringList problemas;
    bool code128 = false; // the field being defined is a Code 128
    QChar modo;
    qsizetype i = zpl.indexOf(QLatin1Char('^'));
    while (i >= 0 && i + 2 < zpl.size()) {
        qsizetype fim = zpl.indexOf(QLatin1Char('^'), i + 1);
        if (fim < 0)
            fim = zpl.size();
        const QString comando = zpl.mid(i + 1, 2).toUpper();
        const QString resto = zpl.mid(i + 3, fim - i - 3);
        if (comando == QLatin1String("BC")) {
            const QStringList p = resto.split(QLatin1Char(','));
            code128 = true;
            // The mode is the sixth parameter: "^BCN,100,Y,N,N,D" gives D. When it is absent the
            // mode is cleared, so that of an earlier bar code does not carry over.
            modo = p.size() > 5 && !p.at(5).trimmed().isEmpty() ? p.at(5).trimmed().at(0).toUpper() : QChar();
        } else if (comando.startsWith(QLatin1Char('B'))) {
            code128 = false;
        } else if (comando == QLatin1String("FD") && code128) {
            // Subset switches before the data; FNC1 (">8") first makes it GS1 in any mode.
            QString dados = resto;
            // For ">;>80107891234567895" the loop removes ">;" and then ">8", sets fnc1 and leaves
            // "0107891234567895" for leBruto().
            bool fnc1 = false;
            while (dados.size() >= 2 && dados.at(0) == QLatin1Char('>') &&
                   QStringLiteral(":;5678").contains(dados.at(1))) {
                fnc1 = fnc1 || dados.at(1) == QLatin1Char('8');
                dados.remove(0, 2);
            }
            // Stays empty for a Code 128 that is neither in mode D nor led by FNC1, so an ordinary
            // bar code adds no problems.
            Leitura l;
            if (modo == QLatin1Char('D') && dados.startsWith(QLatin1Char('(')))
                l = leParenteses(dados);
            else if (modo == QLatin1Char('D') || fnc1)
                l = leBruto(dados.replace(QStringLiteral(">8"), QString(QChar(0x1D))), QChar(0x1D));
            problemas << l.problemas << verifica(l.elementos);
        } else if (comando == QLatin1String("FS")) {
            // The field is finished; a later ^FD without its own ^BC is plain text and must not be
            // checked.
            code128 = false;
        }
        i = fim < zpl.size() ? fim : -1;
    }
    return problemas;
}

} // namespace qelta::labels::gs1
