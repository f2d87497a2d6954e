#pragma once

#include "scales/EstadoPesagem.h"

#include <QString>
#include <memory>

namespace qelta::scales {

// The reading routine of one kind of scale. It reads what the scale sent (one frame, or the line
// of the weight file) into the weighing state, applying the rules the state holds for every
// routine. The engine chooses the routine once, when the scale's parameters are set.
class RotinaBalanca {
public:
    explicit RotinaBalanca(EstadoPesagem& estado) : m_estado(estado) {}
    virtual ~RotinaBalanca() = default;
    RotinaBalanca(const RotinaBalanca&) = delete;
    RotinaBalanca& operator=(const RotinaBalanca&) = delete;

    // True when the text was a reading (the engine then reports it); noise the routine ignores
    // is not.
    virtual bool le(const QString& texto, Origem origem) = 0;

protected:
    // Delphi-style position of a character: 1-based, 0 when absent (or null).
    static int posicao(const QString& texto, QChar c);
    // Delphi-style copy: `tamanho` characters from the 1-based position.
    static QString copia(const QString& texto, int posicao1, int tamanho);

    EstadoPesagem& m_estado;
};

// The frame routines, each in a file of its own.
// Generic: weight and stability where the terminal parameters say (TBalanca).
std::unique_ptr<RotinaBalanca> rotinaGenerica(EstadoPesagem& estado);
// Lider: weight and status between start and end characters; four equal readings.
std::unique_ptr<RotinaBalanca> rotinaLider(EstadoPesagem& estado);
// Toledo: a marker, a blank and six digits; two equal stable readings.
std::unique_ptr<RotinaBalanca> rotinaToledo(EstadoPesagem& estado);
// LibraTek: a 25-character line with the weight written with its decimals.
std::unique_ptr<RotinaBalanca> rotinaLibraTek(EstadoPesagem& estado);
// Digitron: status and weight at the configured positions of the frame.
std::unique_ptr<RotinaBalanca> rotinaDigitron(EstadoPesagem& estado);

} // namespace qelta::scales
