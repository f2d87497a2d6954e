#include "scales/Balanca.h"

#include <QtMath>
#include <algorithm>

namespace qelta::scales {

namespace {

// The weight field, accepted when only digits remain after dropping its first ',', its first
// two '.' and the blanks around it (scales pad with blanks and may show a decimal point). A
// blank between digits ("12 345") is a garbled frame, never the weight 12345.
bool soDigitos(QString t) {
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    if (int i = t.indexOf(QLatin1Char(',')); i >= 0)
        t.remove(i, 1);
    for (int k = 0; k < 2; ++k)
        if (int i = t.indexOf(QLatin1Char('.')); i >= 0)
            t.remove(i, 1);
    return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

void TBalanca::processarString(const QString& stringBalanca) {
    m_stringProcessada = false;
    if (TamanhoBuffer > 0 && stringBalanca.size() != TamanhoBuffer)
        return;

    QString texto = stringBalanca;
    texto.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QString campo = texto.mid(std::max(0, PosicaoInicioPeso - 1), std::max(0, TamanhoPeso));
    // A frame cut short would give a weight the scale never sent.
    if (campo.size() < TamanhoPeso || !soDigitos(campo))
        return;
    if (int i = campo.indexOf(QLatin1Char(',')); i >= 0)
        campo.remove(i, 1);
    if (int i = campo.indexOf(QLatin1Char('.')); i >= 0)
        campo.remove(i, 1);
    campo.remove(QLatin1Char(' '));
    bool ok = false;
    const double bruto = campo.toDouble(&ok);
    if (!ok || campo.isEmpty())
        return;
    m_peso = bruto / qPow(10.0, CasasDecimaisPeso);

    if (m_peso != m_pesoAnterior)
        m_vezesVerificado = 0;
    else
        ++m_vezesVerificado;

    if (UtilizaProtocoloPrt1) {
        m_pesoEstavel = true;
    } else if (UtilizaEstabilizacaoBalanca == 1) {
        const int pos = PosicaoCaracterEstabilizacao - 1;
        m_pesoEstavel = pos >= 0 && pos < stringBalanca.size() && !CaracterPesoEstavel.isEmpty() &&
                        stringBalanca.at(pos) == CaracterPesoEstavel.at(0);
    } else {
        m_pesoEstavel = QuantidadeVerificacoesPeso > 0 && m_vezesVerificado >= QuantidadeVerificacoesPeso;
    }

    m_pesoAnterior = m_peso;
    m_pesoEstavelAnterior = m_pesoEstavel;
    m_stringProcessada = true;
}

QString TBalanca::geraStringLeitura(const QString& recebido) {
    m_ultimaLeitura = QDateTime::currentDateTimeUtc();
    const int L = comprimentoQuadro();
    FStringSerial += recebido;
    // Garbage without a start character must not grow the buffer: keep only the tail.
    const int limite = std::max(kLimiteBuffer, 2 * (L + 1));
    if (FStringSerial.size() > limite)
        FStringSerial = FStringSerial.right(limite);
    if (FStringSerial.size() < L)
        return {};
    const int a = FStringSerial.indexOf(QChar(CaracterInicioString));
    if (a < 0)
        return {};
    if (FStringSerial.size() - (a + 1) < L) {
        FStringSerial.remove(0, a);
        return {};
    }
    const QString quadro = FStringSerial.mid(a + 1, L);
    FStringSerial.remove(0, a + 1 + L);
    return quadro;
}

void TBalanca::reinicia() {
    m_pesoAnterior = qQNaN();
    m_pesoEstavel = false;
    m_pesoEstavelAnterior = false;
    m_vezesVerificado = 0;
    m_stringProcessada = false;
    FStringSerial.clear();
}

} // namespace qelta::scales
