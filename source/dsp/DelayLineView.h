#pragma once

#include <cmath>

namespace lumetta::dsp
{
// The whole samples a delay in ms plays at; every comparison of delays in samples uses this.
// Truncation toward zero, but a value a hair below a whole sample counts as that sample: -4.5 ms
// at 48 kHz is -216 samples, even though -4.5f / 1000 * 48000 comes out at -215.99998 in single
// precision.
inline int delayInSamples (float ms, double rate) noexcept
{
    const double samples = static_cast<double> (ms) * rate / 1000.0;
    return static_cast<int> (samples + std::copysign (1.0e-4, samples));
}

// What a delay line will play next, for a reader that must not own it: phase follow switches its
// correction only where the bass it is about to play is quiet.
class DelayLineView
{
public:
    virtual ~DelayLineView() = default;

    // Whether the next `window` samples the line plays are all finite and at most `level` in
    // magnitude (false when the line does not hold that many yet).
    virtual bool isQuietAhead (int window, float level) const noexcept = 0;
};
} // namespace lumetta::dsp
