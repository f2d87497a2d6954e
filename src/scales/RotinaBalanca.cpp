/*
 * Bridges 1-based positions and Qt's 0-based indexes, leaving 0 free to mean "absent".
 */
#include "scales/RotinaBalanca.h"

#include <algorithm>

namespace qelta::scales {

int RotinaBalanca::posicao(const QString& texto, QChar c) {
    return c.isNull() ? 0 : int(texto.indexOf(c)) + 1;
}

// A position below 1 reads from the first character.
QString RotinaBalanca::copia(const QString& texto, int posicao1, int tamanho) {
    if (tamanho <= 0)
        return {};
    return texto.mid(std::max(0, posicao1 - 1), tamanho);
}

} // namespace qelta::scales
