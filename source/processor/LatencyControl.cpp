/*
 * Keeps the processor's reported latency in step with the latency its signal path needs. prepare
 * derives the base and lookahead latencies from the rate and block size and applies the target at
 * once. The audio thread brackets each block with beginBlock and endBlock, and endBlock publishes
 * the quiet and silent flags. The message-thread tick reads those flags and moves the applied
 * latency only when the transport is stopped and the detector reports quiet. It first fades the
 * output to silence, then lets running blocks leave, then suspends the host while it clears the
 * path and reports the new latency.
 */
#include "processor/LatencyControl.h"

#include "processor/Latency.h"

#include <chrono>
#include <thread>

namespace
{
// How long the timer waits for a running block before giving up on this tick.
constexpr int kBlockWaitMs = 25;
} // namespace

LatencyControl::LatencyControl()
{
    // Until prepare supplies the real rate, latency is derived for 44.1 kHz, so delayLineLength
    // and reportedLatency already have values.
    baseLatency = lumetta::latency::baseSamples (44100.0);
    appliedLatency = baseLatency.load();
}

void LatencyControl::prepare (double rate, int maxBlock, int newSplitLatency, bool lookaheadWanted) noexcept
{
    lookaheadLatency = lumetta::latency::lookaheadSamples (rate, maxBlock);
    baseLatency = lumetta::latency::baseSamples (rate);
    quietDetector.prepare (delayLineLength());
    quiet = true;
    silent = true;
    fade.prepare (rate);
    splitLatency = newSplitLatency;
    // Unlike tick, prepare sets the target without waiting for quiet or a fade.
    appliedLatency = targetLatency (lookaheadWanted);
}

void LatencyControl::endBlock() noexcept
{
    fade.endBlock();
    quiet = quietDetector.isQuiet();
    silent = quietDetector.isSilent();
}

void LatencyControl::tick (int target, const std::atomic<bool>& hostPlaying, juce::AudioProcessor& host, const std::function<void()>& clearSignalPath)
{
    // If the target is already applied, for example because it flipped back while waiting, any
    // fade going out or held silent turns back into a fade in.
    if (target == appliedLatency.load())
    {
        const auto s = fade.getState();
        if (s == ReconfigurationFade::fadingOut || s == ReconfigurationFade::silent)
            fade.setState (ReconfigurationFade::fadingIn);
        return;
    }
    if (hostPlaying.load() || ! quiet.load())
        return;
    if (! silent.load() && fade.getState() != ReconfigurationFade::silent)
    {
        if (fade.getState() == ReconfigurationFade::none)
            fade.setState (ReconfigurationFade::fadingOut);
        return;
    }

    reconfiguring = true;
    // Up to 25 one-millisecond sleeps. While reconfiguring is set, processBlock returns silence
    // before any stage runs.
    for (int waited = 0; blocksInFlight.load() != 0 && waited < kBlockWaitMs; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Conditions are checked again after the wait. If a block is still running or playback or
    // sound has resumed, the fade returns from silence and a later tick retries.
    if (blocksInFlight.load() != 0 || hostPlaying.load() || ! quiet.load())
    {
        if (fade.getState() == ReconfigurationFade::silent)
            fade.setState (ReconfigurationFade::fadingIn);
    }
    else
    {
        // Suspends and resumes only if the host was not already suspended, so an outer suspension
        // is left as it was.
        const bool suspendedHere = ! host.isSuspended();
        if (suspendedHere)
            host.suspendProcessing (true);
        clearSignalPath();
        host.setLatencySamples (target + splitLatency.load());
        appliedLatency = target;
        if (suspendedHere)
            host.suspendProcessing (false);
        fade.setState (ReconfigurationFade::fadingIn);
    }
    reconfiguring = false;
}
