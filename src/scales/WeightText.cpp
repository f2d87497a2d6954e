/*
 * Reads a weight out of a scale's text and writes weights back with three decimals, neither
 * written form showing a negative zero.
 */
#include "scales/WeightText.h"

#include <QRegularExpression>
#include <cmath>

namespace qelta::scales {

bool leNumero(const QString& texto, double* valor) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
    if (!re.match(texto).hasMatch())
        return false;
    bool ok = false;
    const double v = texto.trimmed().toDouble(&ok);
    // A long run of digits passes the pattern yet overflows a double, so the result is checked
    // again; *valor stays untouched on failure.
    if (!ok || !std::isfinite(v))
        return false;
    *valor = v;
    return true;
}

QString formataPeso(double kg) {
    const QString t = QString::number(kg, 'f', 3);
    return t == QLatin1String("-0.000") ? QStringLiteral("0.000") : t;
}

QString formataPesoTresDigitos(double kg) {
    QString t = QString::number(std::fabs(kg), 'f', 3).rightJustified(7, QLatin1Char('0'));
    if (kg < 0 && t != QLatin1String("000.000"))
        t.prepend(QLatin1Char('-'));
    return t;
}

} // namespace qelta::scales
