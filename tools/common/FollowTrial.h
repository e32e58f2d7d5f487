#pragma once

#include "analysis/PhaseMeterReading.h"
#include "common/FollowMaterial.h"

#include <functional>

class LumettaAudioProcessor;

namespace lumetta::tools
{
// One pair of the follow material through the processor as a user would try FOLLOW: an offline
// bounce at 48 kHz in 512-sample blocks with the host playing at the pair's tempo, FOLLOW off, on
// without lookahead or on with it. It tells what the low-end meter (POST) reads at the end and
// how many corrections FOLLOW played on the way.
struct FollowTrial
{
    enum class Mode { off, withoutLookahead, withLookahead };

    struct Outcome
    {
        PhaseMeterReading end;
        int corrections = 0; // changes of the played polarity or all-pass
        double bars = 0.0;   // length of the render in 4/4 bars
    };

    // Runs one block; the caller may wrap processBlock (the tests count allocations and locks).
    using Process = std::function<void (LumettaAudioProcessor&, juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    // The processor must take a mono bass and a mono sidechain; it is prepared here.
    static Outcome run (LumettaAudioProcessor& processor, const FollowMaterial::Pair& pair, double bpm, Mode mode,
                        const Process& process = {});

    static constexpr int kBlockSize = 512;
};
} // namespace lumetta::tools
