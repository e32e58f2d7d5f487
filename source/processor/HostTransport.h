#pragma once

namespace juce { class AudioPlayHead; }

// The host transport as one block sees it.
struct TransportSnapshot
{
    double bpm = 120.0;
    bool hasTempo = false;
    bool playing = false;
    bool hasPosition = false;
    double ppq = 0.0; // beats at the block's first sample, when hasPosition
    bool looping = false;
    double loopStartPpq = 0.0, loopEndPpq = 0.0;
    bool startedPlaying = false; // the first block that plays after one that did not
};

// Reads the play head once per block, and puts the beat position on the block's input, which is
// where every stage expects it.
// - Some hosts tell the position only on the cycles in which the transport changed (JUCE's LV2
//   client leaves the position empty otherwise): with extrapolation on, a transport last known to
//   be playing keeps playing and its beat position advances by the samples processed, instead of
//   being taken for "no transport".
// - A host that gives a time in samples and a tempo but no beat position (Ardour's LV2 time
//   messages carry no beat) gets its beats from those, at a constant tempo from the start.
// - Ardour's conventions, when set:
//   - it tells a plug-in the position of its output: its latency compensation plays the input
//     that many samples ahead of the position it reports, so the reported latency is added back;
//   - its beat position comes rounded to its ticks of 1/1920 beat (a few samples, and a duck that
//     moves by them from block to block). Where its sample position at the current tempo agrees
//     with the beat to within a tick, the sample position gives the exact beat; where it does not
//     (a tempo change earlier in the song), the rounded beat stands.
class HostTransport
{
public:
    void setExtrapolatesMissingPositions (bool shouldExtrapolate) noexcept { extrapolate = shouldExtrapolate; }
    void setArdourConventions (bool on) noexcept { ardour = on; }
    void reset() noexcept;

    // `sampleRate` and `latencySamples` (the latency the host compensates) serve the host
    // conventions above; without a rate none applies.
    const TransportSnapshot& read (juce::AudioPlayHead* playHead, double sampleRate = 0.0, int latencySamples = 0) noexcept;
    // After the block: moves an extrapolated position on by the block's length.
    void advance (int numSamples, double sampleRate) noexcept;

    const TransportSnapshot& current() const noexcept { return snapshot; }

private:
    TransportSnapshot snapshot;
    bool wasPlaying = false;
    bool known = false;
    bool extrapolate = false;
    bool ardour = false;

    static constexpr double kArdourTicksPerBeat = 1920.0;
};
