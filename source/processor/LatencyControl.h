#pragma once

#include "processor/QuietDetector.h"
#include "processor/ReconfigurationFade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The latencies the processor reports and the way between them. The base latency lets the
// manual delay move the bass earlier; FOLLOW with lookahead needs a longer one; the
// linear-phase split adds its own. The split's latency is reported at once (its crossfade keeps
// the audio whole); a change between base and lookahead waits until the transport stops and
// the audio is quiet, fades the output out, clears the signal path and fades back in.
class LatencyControl
{
public:
    LatencyControl();

    // Message thread, under the processor's preparation lock.
    void prepare (double rate, int maxBlock, int splitLatency, bool lookaheadWanted) noexcept;
    // Long enough for either latency, so switching between them never reallocates.
    int delayLineLength() const noexcept { return baseLatency.load() + lookaheadLatency.load() + 1; }

    // Counts a block as running, on every way out of processBlock.
    class BlockInFlight
    {
    public:
        explicit BlockInFlight (LatencyControl& r) : count (r.blocksInFlight) { ++count; }
        ~BlockInFlight() { --count; }
        BlockInFlight (const BlockInFlight&) = delete;
        BlockInFlight& operator= (const BlockInFlight&) = delete;

    private:
        std::atomic<int>& count;
    };
    // While set, a block outputs silence and no stage runs.
    bool isReconfiguring() const noexcept { return reconfiguring.load(); }

    // Audio thread, around the samples of a block.
    void beginBlock() noexcept { fade.beginBlock(); }
    float fadeGain (bool hostPlaying, float inputPeak) noexcept { return fade.nextGain (hostPlaying, inputPeak); }
    void observe (float inL, float inR, float outL, float outR) noexcept { quietDetector.update (inL, inR, outL, outR); }
    void endBlock() noexcept;

    // The split's latency changed: the caller reports reportedLatency() in the same block.
    void setSplitLatency (int samples) noexcept { splitLatency = samples; }
    int reportedLatency() const noexcept { return appliedLatency.load() + splitLatency.load(); }

    // The timer's tick (message thread): moves the applied latency one step towards the target.
    // `clearSignalPath` runs with processing suspended, after the last block has left.
    void tick (int target, const std::atomic<bool>& hostPlaying, juce::AudioProcessor& host, const std::function<void()>& clearSignalPath);

    int getBaseLatency() const noexcept { return baseLatency.load(); }
    int getLookaheadLatency() const noexcept { return lookaheadLatency.load(); }
    int getAppliedLatency() const noexcept { return appliedLatency.load(); }
    int getSplitLatency() const noexcept { return splitLatency.load(); }
    int targetLatency (bool lookaheadWanted) const noexcept { return lookaheadWanted ? lookaheadLatency.load() : baseLatency.load(); }
    ReconfigurationFade::State getFadeState() const noexcept { return fade.getState(); }
    bool isQuiet() const noexcept { return quiet.load(); }
    bool isSilent() const noexcept { return silent.load(); }

private:
    QuietDetector quietDetector;
    ReconfigurationFade fade;
    std::atomic<int> blocksInFlight { 0 };
    std::atomic<bool> reconfiguring { false };
    std::atomic<bool> quiet { true };
    std::atomic<bool> silent { true };
    std::atomic<int> baseLatency { 0 };
    std::atomic<int> lookaheadLatency { 0 };
    std::atomic<int> appliedLatency { 0 };
    std::atomic<int> splitLatency { 0 };
};
