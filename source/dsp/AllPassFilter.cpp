/*
 * Keeps the filter's coefficients in step with its rate, centre and Q. Each setter clamps its
 * value to the class's range and redesigns the filter in double precision, then stores the
 * coefficients as floats.
 */
#include "dsp/AllPassFilter.h"

#include "dsp/AllPassDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

AllPassFilter::AllPassFilter (double rate, float hz, float q, bool shouldBeEnabled)
    : sampleRate (rate),
      centreHz (std::clamp (hz, kMinFrequency, kMaxFrequency)),
      quality (std::clamp (q, kMinQ, kMaxQ)),
      enabled (shouldBeEnabled)
{
    updateCoefficients();
}

void AllPassFilter::prepare (double rate)
{
    sampleRate = rate;
    reset();
    updateCoefficients();
}

void AllPassFilter::setCenterFrequency (float hz)
{
    // A NaN would pass straight through std::clamp, so any non-finite value is ignored and the
    // previous setting kept.
    if (! std::isfinite (hz))
        return;
    centreHz = std::clamp (hz, kMinFrequency, kMaxFrequency);
    updateCoefficients();
}

void AllPassFilter::setQ (float q)
{
    if (! std::isfinite (q))
        return;
    quality = std::clamp (q, kMinQ, kMaxQ);
    updateCoefficients();
}

void AllPassFilter::updateCoefficients()
{
    // Written so that a NaN rate also fails. With no usable rate, as in a default-constructed
    // filter, the coefficients stay as they were.
    if (! (sampleRate > 0.0))
        return;
    const auto design = lumetta::dsp::designAllPass (centreHz, quality, sampleRate);
    a1 = static_cast<float> (design.a1);
    a2 = static_cast<float> (design.a2);
}
