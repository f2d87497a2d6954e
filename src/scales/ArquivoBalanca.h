#pragma once

#include "scales/RotinaBalanca.h"

namespace qelta::scales {

// File mode: another program writes the weight into a file and each reading deletes it. The
// routine reads the line taken from the file in the scale model's layout; three readings within
// 0.1 kg of each other make a steady weight, which confirms as a stable weight does.
class ArquivoBalanca final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    // The layout of the line, from the scale model (compared trimmed and upper-cased).
    void setModelo(const QString& modelo);
    // One line of the file; false when its weight cannot be read.
    bool le(const QString& linha, Origem origem) override;

    // The first line of the file, which is then deleted.
    static QString retiraLinha(const QString& caminho);

private:
    enum class Layout {
        Toledo,      // six digits from the fourth character, hundredths (tenths on carcass lines)
        OitoDigitos, // Lider, Digitron: the first eight characters, in kg
        SemLeitura,  // other models: the line is not read and the last weight stands
    };
    Layout m_layout = Layout::SemLeitura;
};

} // namespace qelta::scales
