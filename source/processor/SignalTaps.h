#pragma once

#include "analysis/PhaseAnalyzer.h"
#include "analysis/PhaseEfficiencyMeter.h"
#include "processor/HostTransport.h"
#include "processor/ScopeCapture.h"
#include "processor/TransportJumpDetector.h"

#include <juce_core/juce_core.h>

#include <vector>

// Where the signal path is listened to rather than changed: the oscilloscope's traces, the PRE
// and POST phase meters and the block copies ANALYZE captures. The display lock guards every
// published trace and lane; the audio thread only ever tries it.
class SignalTaps
{
public:
    // The block copies ANALYZE takes; longer blocks are not captured.
    static constexpr int kAnalysisBlock = 8192;

    SignalTaps();

    void prepare (double rate, int maxBlock);
    // Per block: the scope's division and tempo; a jump of the host's transport starts the
    // meters over.
    void intake (int displayDivision, const TransportSnapshot& t, bool sidechainPresent, int numSamples, double rate) noexcept;
    void startChunk (bool synced, double beatPosition) noexcept
    {
        scope.startChunk (synced, beatPosition);
        numDivisionStarts = 0;
    }
    // The free-running sweep, which gives the duck its grid phase while the transport is stopped.
    float freeGridPhase() const noexcept { return scope.gridPhase(); }
    float divisionPhase() const noexcept { return scope.divisionPhase(); }
    double divisionStartBeats() const noexcept { return scope.divisionStartBeats(); }

    // Sample k of the chunk, once the output is written: the scope's bass, the meters' PRE
    // (aligned) and POST (output) bass, and the kick they are compared with.
    void tap (int k, float scopeBass, float preBass, float postBass, float kick, bool kickVisible) noexcept
    {
        const auto sk = static_cast<size_t> (k);
        if (scope.advance (scopeBass, kick, kickVisible, displayLock))
            divisionStarts[static_cast<size_t> (numDivisionStarts++)] = k;
        postMono[sk] = postBass;
        preMono[sk] = preBass;
        meterKick[sk] = kick;
    }
    // Sample i of the host block, for ANALYZE.
    void captureForAnalysis (int i, float bass, float kick) noexcept
    {
        analysisBass[static_cast<size_t> (i)] = bass;
        analysisKick[static_cast<size_t> (i)] = kick;
    }
    // The chunk's tapped samples into the meters (only while a sidechain is there).
    void feedMeters (int count) noexcept;
    // Hands the block to ANALYZE and publishes the traces.
    void finishBlock (int numSamples, PhaseAnalyzer& analyzer) noexcept;
    // The meters back to their idle reading.
    void resetMeters() noexcept;
    // For a latency change: the meters and the transport's history.
    void reset() noexcept;

    PhaseMeterReading getPreReading() const noexcept { return preMeter.getReading(); }
    PhaseMeterReading getPostReading() const noexcept { return postMeter.getReading(); }
    void copyScopeTraces (ScopeCapture::Trace& bass, ScopeCapture::Trace& kick) const;
    juce::SpinLock& getDisplayLock() const noexcept { return displayLock; }

private:
    ScopeCapture scope;
    mutable juce::SpinLock displayLock;
    PhaseEfficiencyMeter preMeter, postMeter;
    bool metersInStep = true; // both have heard the same samples since their last reset
    TransportJumpDetector jumpDetector;
    double sampleRate = 44100.0;

    // One chunk of the meters' inputs, and the samples at which a beat-synced division starts, so
    // the meters run a chunk at a time.
    std::vector<float> preMono, postMono, meterKick;
    std::vector<int> divisionStarts;
    int numDivisionStarts = 0;
    std::vector<float> analysisBass, analysisKick;
};
