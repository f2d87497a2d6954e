#pragma once

// Small value helpers shared by the station's sources (no widgets).

#include <QString>
#include <cmath>

namespace qelta::station {

// A message text written in the source's UTF-8.
inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A weight rounded to grams, as the box and pallet figures are kept.
inline double r3(double v) {
    return std::round(v * 1000) / 1000;
}

} // namespace qelta::station
