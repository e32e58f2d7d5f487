#include "processor/SignalTaps.h"

#include <cmath>
#include <cstring>

SignalTaps::SignalTaps()
    : analysisBass (kAnalysisBlock, 0.0f),
      analysisKick (kAnalysisBlock, 0.0f)
{
}

void SignalTaps::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    scope.reset();
    preMeter.prepare (rate);
    postMeter.prepare (rate);
    metersInStep = true;
    jumpDetector.reset();
    for (auto* v : { &preMono, &postMono, &meterKick })
        v->assign (static_cast<size_t> (maxBlock), 0.0f);
    divisionStarts.assign (static_cast<size_t> (maxBlock), 0);
}

void SignalTaps::intake (int displayDivision, const TransportSnapshot& t, bool sidechainPresent, int numSamples, double rate) noexcept
{
    if (jumpDetector.check (t, sidechainPresent, numSamples, rate))
        resetMeters();
    scope.setUp (displayDivision, t.bpm, rate);
}

void SignalTaps::feedMeters (int count) noexcept
{
    // PRE and POST hear the same samples whenever nothing between them touches the bass (the
    // Dowsen module off, no fade running). While they also started from the same state, one
    // meter's work serves both: the plain PHASE path pays for one meter, not two.
    const bool sameInput = std::memcmp (preMono.data(), postMono.data(), sizeof (float) * static_cast<size_t> (count)) == 0;
    metersInStep = metersInStep && sameInput;

    // Each beat-synced division closes the meters' division before its first sample; within a
    // stretch a meter closes a division itself once it holds half a second.
    const auto halfSecond = static_cast<std::int64_t> (std::ceil (0.5 * sampleRate));
    int from = 0;
    for (int d = 0; d <= numDivisionStarts; ++d)
    {
        const int to = d < numDivisionStarts ? divisionStarts[static_cast<size_t> (d)] : count;
        const auto offset = static_cast<size_t> (from);
        preMeter.pushBlock (preMono.data() + offset, meterKick.data() + offset, to - from, halfSecond);
        if (! metersInStep)
            postMeter.pushBlock (postMono.data() + offset, meterKick.data() + offset, to - from, halfSecond);
        if (d < numDivisionStarts)
        {
            preMeter.endDivision();
            if (! metersInStep)
                postMeter.endDivision();
        }
        from = to;
    }
    if (metersInStep)
        postMeter.copyStateFrom (preMeter);
}

void SignalTaps::finishBlock (int numSamples, PhaseAnalyzer& analyzer) noexcept
{
    if (numSamples <= kAnalysisBlock)
        analyzer.capture (analysisBass.data(), analysisKick.data(), numSamples);
    scope.publish (displayLock);
}

void SignalTaps::resetMeters() noexcept
{
    preMeter.reset();
    postMeter.reset();
    metersInStep = true;
}

void SignalTaps::reset() noexcept
{
    resetMeters();
    jumpDetector.reset();
}

void SignalTaps::copyScopeTraces (ScopeCapture::Trace& bass, ScopeCapture::Trace& kick) const
{
    const juce::SpinLock::ScopedLockType held (displayLock);
    bass = scope.publishedBass();
    kick = scope.publishedKick();
}
