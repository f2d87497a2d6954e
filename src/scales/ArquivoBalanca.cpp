/*
 * Turns the line taken from a weight file into one weighing step on the shared EstadoPesagem.
 * setModelo chooses how the line is cut, retiraLinha consumes the file, and le parses, shows and
 * stores the weight before it enables or disables confirmation. A line whose number cannot be read
 * leaves that state as it was.
 */
#include "scales/ArquivoBalanca.h"

#include "scales/ScaleListener.h"
#include "scales/WeightText.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace qelta::scales {

void ArquivoBalanca::setModelo(const QString& modelo) {
    const QString m = modelo.trimmed().toUpper();
    if (m == QLatin1String("TOLEDO"))
        m_layout = Layout::Toledo;
    else if (m == QLatin1String("LIDER") || m == QLatin1String("DIGITRON"))
        m_layout = Layout::OitoDigitos;
    else
        m_layout = Layout::SemLeitura;
}

QString ArquivoBalanca::retiraLinha(const QString& caminho) {
    QString linha;
    {
        QFile f(caminho);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            linha = QString::fromLatin1(f.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    }
    // The block above has closed the file by now; Windows refuses to delete an open one.
    QFile::remove(caminho);
    return linha;
}

bool ArquivoBalanca::le(const QString& linha, Origem) {
    EstadoPesagem& e = m_estado;
    double w = e.pesoArquivo;
    double n = 0;
    switch (m_layout) {
    case Layout::Toledo:
        if (!leNumero(linha.mid(3, 6), &n))
            return false;
        // The line "abc012345" gives 12345, so 123.45 kg, or 1234.5 kg when tipoProcesso is "T".
        w = n / (e.tipoProcesso == QLatin1String("T") ? 10.0 : 100.0);
        break;
    case Layout::OitoDigitos:
        if (!leNumero(linha.left(8), &n))
            return false;
        w = n;
        break;
    case Layout::SemLeitura:
        break;
    }
    e.pesoArquivo = w;

    // Only the stability run sees a discarded reading as 0; pesoArquivo and the display keep the
    // weight read.
    double leitura = w;
    e.ligouDescarta(leitura);
    if (leitura < e.pesoMinimo && e.validaPesoMinimoMaximo) {
        e.habilita(false);
        e.nPeso[0] = e.nPeso[1] = e.nPeso[2] = kSemLeitura;
        e.contador1 = 0;
    } else {
        // The counter also serves a four-slot run, so it may arrive as 3 and is folded to slot 0.
        e.nPeso[e.contador1 % 3] = leitura;
        e.contador1 = (e.contador1 + 1) % 3;
    }

    e.listener.atualizaTara();
    e.pesoLiquido = w > 0 ? w - e.tara : -e.tara;
    e.listener.mostraPesos(formataPeso(w), formataPeso(e.pesoLiquido));

    // Steady: the last three readings lie within 0.1 kg of each other. All three count, so a
    // reading written between two old ones cannot keep a weight steady; a zero run is steady
    // too, but there is no box to confirm.
    const auto& p = e.nPeso;
    const bool tresLeituras = !std::isnan(p[0]) && !std::isnan(p[1]) && !std::isnan(p[2]);
    const auto [menor, maior] = std::minmax({p[0], p[1], p[2]});
    // In binary 1.1 - 1.0 comes out slightly above 0.1, hence the small allowance.
    if (tresLeituras && menor > 0 && maior - menor <= 0.1 + 1e-9) {
        e.habilita(true);
        e.acaoPesoEstavel();
    } else {
        e.habilita(false);
    }
    return true;
}

} // namespace qelta::scales
