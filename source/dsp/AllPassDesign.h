#pragma once

#include <cmath>
#include <numbers>

namespace lumetta::dsp
{
// The second-order all-pass (a2 + a1·z⁻¹ + z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²) centred on `freqHz` with
// quality `q`: the one design behind every all-pass here (the manual stage, phase follow's
// renderings, the analyses' filter banks). The trigonometry runs in double precision; filters
// that run in single precision round the result once.
struct AllPassDesign
{
    double a1 = 0.0, a2 = 0.0;
};

inline AllPassDesign designAllPass (double freqHz, double q, double sampleRate) noexcept
{
    const double w = 2.0 * std::numbers::pi * freqHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    return { -2.0 * std::cos (w) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha) };
}
} // namespace lumetta::dsp
