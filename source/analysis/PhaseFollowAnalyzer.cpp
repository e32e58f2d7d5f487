/*
 * Buffers bass, kick and rendered-bass samples in three rings and snapshots the newest stretch
 * into capture slots, handing only the latest one on for analysis. That analysis runs on a worker
 * thread or through drainSynchronously. It delays the bass by the capture's delay and band-passes
 * both signals. It then scores their correlation, with and without a polarity flip, over a grid of
 * all-pass rotations that it refines twice. It picks the best setting and predicts whether it
 * would beat what was playing. Results pass through a small ring that pollResult reads, and
 * entries whose token or epoch no longer match are dropped there.
 */
#include "analysis/PhaseFollowAnalyzer.h"

#include "analysis/CorrelationKernels.h"
#include "analysis/ManualAnalysisSearch.h"
#include "analysis/PhaseEfficiencyMeter.h"
#include "dsp/AllPassFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
using namespace lumetta::phasesearch;

// Rates outside this range, or not finite, are refused: prepare falls back to 44100 Hz and analyze
// returns an invalid result.
constexpr double kMinSampleRate = 8000.0, kMaxSampleRate = 768000.0;
constexpr float kMaxDelayMs = 10.0f;
constexpr double kQuietMeanSquare = 0.000001; // −60 dBFS RMS
constexpr float kMinFrequency = 20.0f, kMaxFrequency = 500.0f, kMinQ = 0.1f, kMaxQ = 5.0f;
constexpr float kNoAllPassHz = 100.0f, kNoAllPassQ = 0.707f;
// Around a best at 100 Hz this gives 80, 83, …, 119 Hz, which is 14 candidates; around 25 Hz it
// starts at the 20 Hz floor and gives 20, 23, …, 44 Hz.
constexpr float kRefineHalfWidthHz = 20.0f, kRefineStepHz = 3.0f;
// A proposal counts as improved only if it gains at least 5 points over the whole prediction
// window and at least 2 in each half.
constexpr float kImprovementPoints = 5.0f, kHalfImprovementPoints = 2.0f;
constexpr auto kIdleSleep = std::chrono::milliseconds (2);

bool isUsableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

// The shortest window worth scoring or predicting over: 50 ms.
int minimumWindow (double rate) noexcept
{
    // Truncates toward zero, so at 48000 Hz this is 2400 samples.
    return static_cast<int> (0.05 * rate);
}

// The all-pass transient a rendering is never scored during, even with no all-pass: 12 ms.
int settleAllowance (double rate) noexcept
{
    // Rounds up, so at 48000 Hz this is 576 samples and at 44100 Hz it is 530 (529.2 rounded up).
    return static_cast<int> (std::ceil (0.012 * rate));
}

std::uint64_t saturatingSubtract (std::uint64_t a, std::uint64_t b) noexcept
{
    // Keeps captureStart at zero when a capture claims more samples than its end position.
    return a > b ? a - b : 0;
}

// a − b, clamped to the int32 range so that adding a window position cannot overflow.
std::int64_t clampedDifference (std::uint64_t a, std::uint64_t b) noexcept
{
    constexpr std::uint64_t limit = std::numeric_limits<std::int32_t>::max();
    // For a = 10, b = 3 the result is 7, and for a = 3, b = 10 it is −7; gaps larger than
    // 2147483647 are capped at that size with their sign kept.
    return a >= b ? static_cast<std::int64_t> (std::min (a - b, limit)) : -static_cast<std::int64_t> (std::min (b - a, limit));
}

bool allFinite (const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (samples[i]))
            return false;
    return true;
}

double meanSquare (const float* samples, int count) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    // Sums in double so that a full capture of small float samples does not lose precision.
    return sum / count;
}

//==============================================================================
// The best rotation found so far for one polarity.
struct Best
{
    int score = 50;
    // The frequency and Q stay at the no-all-pass values until a candidate beats the seeded score,
    // so refining an unimproved best searches around 100 Hz at Q 0.707.
    float freqHz = kNoAllPassHz, q = kNoAllPassQ;
};

// The aligned, band-passed bass against the band-passed kick over the scoring window
// [start, start + length).
struct ScoringWindow
{
    // Both pointers borrow workspace buffers that are already band-passed; the window owns neither
    // of them.
    const float* aligned;
    const float* kick;
    int start, length;
    const SearchKernels& kernels;

    // The kernels pair x[i] with y[i + lag] wherever 0 <= i + lag < count. With y moved on by
    // start and a lag of −start those are exactly the pairs (aligned[i], kick[i]) of the window,
    // while the all-pass filters still run over aligned from its first sample.
    CorrelationSums plain() const noexcept { return kernels.correlate (aligned, kick + start, start + length, -start); }

    // Writes one CorrelationSums per filter into sums, using the same index shift as plain.
    void allPassed (const AllPassCoefficients* filters, int numFilters, CorrelationSums* sums) const noexcept
    {
        kernels.correlateAllPassed (aligned, kick + start, start + length, -start, filters, numFilters, sums);
    }
};

// Candidate rotations scored together in one pass of the kernels.
class CandidateBatch
{
public:
    // usableSamples is the capture length less the absolute delay, which is the stretch where the
    // aligned bass actually has signal.
    CandidateBatch (double rate, int usableSamples) noexcept
        : sampleRate (rate), usable (usableSamples), shortest (minimumWindow (rate))
    {
    }

    // A candidate still ringing when less than 50 ms of the window would remain cannot be heard
    // settled, so it is not considered at all.
    void add (float freqHz, float q) noexcept
    {
        // For example, with 48000 usable samples at 48 kHz, a candidate that needs more than 45600
        // samples to settle is dropped; adds beyond the batch's capacity are silently ignored.
        if (size == kMaxCandidates || static_cast<std::int64_t> (usable) - allPassSettlingSamples (freqHz, q, sampleRate) < shortest)
            return;
        const auto k = static_cast<std::size_t> (size++);
        freqs[k] = freqHz;
        qs[k] = q;
        // Coefficients are computed once here and reused by the single kernel pass in score.
        filters[k] = allPassCoefficients (freqHz, q, sampleRate);
    }

    // ±20 Hz around a best in 3 Hz steps, with its Q, within 20..500 Hz.
    void addRefinement (const Best& around) noexcept
    {
        const float hi = std::min (around.freqHz + kRefineHalfWidthHz, kMaxFrequency);
        for (float f = std::max (around.freqHz - kRefineHalfWidthHz, kMinFrequency); f <= hi; f += kRefineStepHz)
            add (f, around.q);
    }

    // Every candidate, in the order added, may improve either polarity's best, but only with a
    // strictly higher score.
    void score (const ScoringWindow& window, Best& asIs, Best& inverted) noexcept
    {
        // An empty batch, for instance when every refinement candidate settled too slowly, leaves
        // both bests unchanged.
        if (size == 0)
            return;
        window.allPassed (filters.data(), size, sums.data());
        for (std::size_t k = 0; k < static_cast<std::size_t> (size); ++k)
        {
            // Because the comparison is strictly greater, the earliest candidate keeps a tie.
            if (const int s = correlationPercent (sums[k], false); s > asIs.score)
                asIs = { s, freqs[k], qs[k] };
            if (const int s = correlationPercent (sums[k], true); s > inverted.score)
                inverted = { s, freqs[k], qs[k] };
        }
        // Emptying the batch lets analyze refill it for each refinement pass.
        size = 0;
    }

private:
    // Sized to the full frequency-by-Q grid; freqs, qs, filters and sums are parallel arrays
    // indexed by candidate.
    static constexpr int kMaxCandidates = static_cast<int> (allPassSearchFreqs.size() * allPassQValues.size());

    double sampleRate;
    int usable, shortest;
    int size = 0;
    std::array<float, kMaxCandidates> freqs {}, qs {};
    std::array<AllPassCoefficients, kMaxCandidates> filters {};
    std::array<CorrelationSums, kMaxCandidates> sums {};
};

//==============================================================================
struct Readings
{
    PhaseMeterReading before, after;

    // Both readings must be Valid with finite percents, and the gain must reach the threshold: for
    // example, 60 rising to 66 passes improveBy(5).
    bool improveBy (float points) const noexcept
    {
        return before.state == PhaseMeterState::Valid && after.state == PhaseMeterState::Valid && std::isfinite (before.percent)
               && std::isfinite (after.percent) && after.percent - before.percent >= points;
    }
};

// Both renderings are measured over [begin, end) against the same stretch of the unfiltered kick.
Readings readOver (const float* current, const float* proposal, const float* kick, int begin, int end, double rate) noexcept
{
    return { PhaseEfficiencyMeter::evaluateBuffer (current + begin, kick + begin, end - begin, rate),
             PhaseEfficiencyMeter::evaluateBuffer (proposal + begin, kick + begin, end - begin, rate) };
}
} // namespace

//==============================================================================
PhaseFollowAnalyzer::Workspace::Workspace (int capacity)
{
    // A negative capacity yields empty buffers, which analyze's size checks then reject.
    const auto n = static_cast<std::size_t> (std::max (capacity, 0));
    aligned.assign (n, 0.0f);
    kick.assign (n, 0.0f);
    current.assign (n, 0.0f);
    proposal.assign (n, 0.0f);
}

PhaseFollowAnalyzer::PhaseFollowAnalyzer() = default;

PhaseFollowAnalyzer::~PhaseFollowAnalyzer()
{
    stopWorker();
}

void PhaseFollowAnalyzer::prepare (double newSampleRate, Analysis analysis)
{
    // The worker is stopped first so that it cannot read the rings, slots or workspace while they
    // are reallocated.
    stopWorker();

    sampleRate = isUsableRate (newSampleRate) ? newSampleRate : 44100.0;
    // The analysis window in samples, never below kMinimumCapacity.
    capacity = std::max (static_cast<int> (std::lround (kWindowSeconds * sampleRate)), kMinimumCapacity);
    // At least 1, so that write can still signal after the ring is full.
    hop = std::max (static_cast<int> (std::lround (kHopSeconds * sampleRate)), 1);

    const auto n = static_cast<std::size_t> (capacity);
    bassRing.assign (n, 0.0f);
    kickRing.assign (n, 0.0f);
    renderedRing.assign (n, 0.0f);
    for (auto& slot : slots)
    {
        slot.capture.bass.assign (n, 0.0f);
        slot.capture.kick.assign (n, 0.0f);
        slot.capture.renderedBass.assign (n, 0.0f);
        // Every slot is released, so no capture from before prepare can still be analysed.
        slot.state.store (kFree);
    }
    workspace = Workspace (capacity);

    resetRing();
    // Captures and results carry the token, and analysePending and isCurrent compare it against
    // the live one.
    bumpToken();
    pendingIndex.store (-1);

    // Otherwise nothing analyses on its own, and the owner must call drainSynchronously.
    if (analysis == Analysis::OnWorkerThread)
        startWorker();
}

//==============================================================================
bool PhaseFollowAnalyzer::write (float bassMono, float kickMono, float renderedBass) noexcept
{
    // With no ring allocated nothing is stored, and the call never asks for a capture.
    if (capacity == 0)
        return false;

    const auto at = static_cast<std::size_t> (writePosition);
    // Non-finite input is stored as silence so the rings hold only finite samples.
    bassRing[at] = std::isfinite (bassMono) ? bassMono : 0.0f;
    kickRing[at] = std::isfinite (kickMono) ? kickMono : 0.0f;
    renderedRing[at] = std::isfinite (renderedBass) ? renderedBass : 0.0f;
    if (++writePosition == capacity)
        writePosition = 0;

    // Returns true exactly once, on the sample that fills the ring, and after that once every hop
    // samples; with capacity 96000 and hop 4800 that is sample 96000, then 100800, and so on.
    if (filledCount < capacity)
    {
        hopCounter = 0;
        return ++filledCount == capacity;
    }
    if (++hopCounter < hop)
        return false;
    hopCounter = 0;
    return true;
}

void PhaseFollowAnalyzer::resetRing() noexcept
{
    writePosition = 0;
    filledCount = 0;
    hopCounter = 0;
}

bool PhaseFollowAnalyzer::publishCapture (std::uint64_t captureEnd, int count, const CaptureIdentity& identity) noexcept
{
    if (capacity == 0)
        return false;

    Slot* slot = nullptr;
    int index = 0;
    for (; index < kCaptureSlots; ++index)
    {
        int expected = kFree;
        // Claims the first free slot atomically, so a slot that the worker holds or that is
        // pending is never overwritten.
        if (slots[static_cast<std::size_t> (index)].state.compare_exchange_strong (expected, kBeingWritten, std::memory_order_acquire,
                                                                                 std::memory_order_relaxed))
        {
            slot = &slots[static_cast<std::size_t> (index)];
            break;
        }
    }
    // When every slot is busy the capture is dropped and the caller is told so.
    if (slot == nullptr)
        return false;

    // The latest n samples, ending just before the write position, oldest first.
    const int n = count <= 0 ? capacity : std::min (count, capacity);
    // For capacity 10, writePosition 3 and n 5, oldest is 8, so indices 8 and 9 are copied first
    // and then 0, 1 and 2.
    const int oldest = (writePosition - n + capacity) % capacity;
    const auto unroll = [this, n, oldest] (const std::vector<float>& ring, std::vector<float>& out) noexcept
    {
        const int firstRun = std::min (n, capacity - oldest);
        std::copy_n (ring.begin() + oldest, firstRun, out.begin());
        std::copy_n (ring.begin(), n - firstRun, out.begin() + firstRun);
    };
    auto& c = slot->capture;
    unroll (bassRing, c.bass);
    unroll (kickRing, c.kick);
    unroll (renderedRing, c.renderedBass);

    c.settingsInEffect = identity.settingsInEffect;
    c.epoch = identity.epoch;
    c.captureEnd = captureEnd;
    // Sequence numbers rise by one for each published capture.
    c.sequence = ++captureSequence;
    c.token = token.load();
    c.resetMarkSample = identity.resetMarkSample;
    c.resetMarkCount = identity.resetMarkCount;
    c.count = n;
    c.settledFrom = identity.settledFrom;
    // The release store makes the copied samples and metadata visible before the slot reads as
    // ready.
    slot->state.store (kReady, std::memory_order_release);

    // Only the newest capture waits: one the worker has not taken yet is superseded.
    if (const int displaced = pendingIndex.exchange (index, std::memory_order_acq_rel); displaced >= 0)
        slots[static_cast<std::size_t> (displaced)].state.store (kFree, std::memory_order_release);
    return true;
}

void PhaseFollowAnalyzer::freePendingCapture() noexcept
{
    // Discards a capture that has not been taken, without analysing it.
    if (const int index = pendingIndex.exchange (-1, std::memory_order_acq_rel); index >= 0)
        slots[static_cast<std::size_t> (index)].state.store (kFree, std::memory_order_release);
}

//==============================================================================
bool PhaseFollowAnalyzer::isCurrent (std::uint64_t resultEpoch, std::uint64_t resultToken) const noexcept
{
    // A result counts only while analysis is enabled and both its token and its epoch still match
    // the live values.
    return enabled.load() && resultToken == token.load() && resultEpoch == epoch.load();
}

bool PhaseFollowAnalyzer::analysePending()
{
    // Taking the index and leaving −1 in its place means publishCapture can no longer displace and
    // free this slot while it is being analysed.
    const int index = pendingIndex.exchange (-1, std::memory_order_acq_rel);
    if (index < 0)
        return false;

    auto& slot = slots[static_cast<std::size_t> (index)];
    const auto& c = slot.capture;
    // A capture that is disabled or stale is skipped, but its slot is still freed below.
    if (enabled.load() && c.token == token.load())
    {
        const auto result = analyze (c, sampleRate, workspace);
        // Checked again because enabled, the token or the epoch may have changed while analyze
        // ran.
        if (isCurrent (c.epoch, c.token))
            queueResult (result, c.token);
    }
    slot.state.store (kFree, std::memory_order_release);
    return true;
}

void PhaseFollowAnalyzer::queueResult (const PhaseFollowResult& result, std::uint64_t resultToken) noexcept
{
    const int w = resultWrite.load (std::memory_order_relaxed);
    const int next = (w + 1) % kResultSlots;
    // One slot is always left empty to tell full from empty, so at most kResultSlots − 1 results
    // wait at once.
    if (next == resultRead.load (std::memory_order_acquire))
        return; // full: the runtime is not polling, and a newer window will come
    results[static_cast<std::size_t> (w)] = { result, resultToken };
    resultWrite.store (next, std::memory_order_release);
}

bool PhaseFollowAnalyzer::pollResult (PhaseFollowResult& out) noexcept
{
    // Stale entries are consumed and skipped; the loop examines at most kResultSlots entries and
    // returns at the first current one.
    for (int examined = 0; examined < kResultSlots; ++examined)
    {
        const int r = resultRead.load (std::memory_order_relaxed);
        if (r == resultWrite.load (std::memory_order_acquire))
            return false;
        const auto& entry = results[static_cast<std::size_t> (r)];
        const bool current = isCurrent (entry.result.epoch, entry.token);
        if (current)
            out = entry.result;
        resultRead.store ((r + 1) % kResultSlots, std::memory_order_release);
        if (current)
            return true;
    }
    return false;
}

void PhaseFollowAnalyzer::drainSynchronously()
{
    // The mutex keeps this from running analyses at the same time as the worker.
    const std::lock_guard<std::mutex> lock (analysisMutex);
    while (analysePending())
    {
    }
}

//==============================================================================
void PhaseFollowAnalyzer::startWorker()
{
    exitRequested.store (false);
    worker = std::thread ([this] { runWorker(); });
}

void PhaseFollowAnalyzer::stopWorker()
{
    if (! worker.joinable())
        return;
    exitRequested.store (true);
    // Waits for any analysis in progress to finish, since the exit flag is only checked between
    // iterations.
    worker.join();
}

void PhaseFollowAnalyzer::runWorker()
{
    while (! exitRequested.load())
    {
        // The mutex is held for the whole analysis and released before sleeping, so
        // drainSynchronously can get in while the worker is idle.
        std::unique_lock<std::mutex> lock (analysisMutex);
        if (! analysePending())
        {
            lock.unlock();
            std::this_thread::sleep_for (kIdleSleep);
        }
    }
}

//==============================================================================
PhaseFollowResult PhaseFollowAnalyzer::analyze (const Capture& capture, double rate)
{
    // Allocates scratch sized to this capture, unlike the worker path, which reuses the member
    // workspace.
    Workspace scratch (capture.count);
    return analyze (capture, rate, scratch);
}

PhaseFollowResult PhaseFollowAnalyzer::analyze (const Capture& capture, double rate, Workspace& w) noexcept
{
    PhaseFollowResult r;
    // The identifying fields are copied first, so even an early return still says which capture it
    // covers.
    r.settingsInEffect = capture.settingsInEffect;
    r.epoch = capture.epoch;
    r.captureEnd = capture.captureEnd;
    r.sequence = capture.sequence;
    r.resetMarkSample = capture.resetMarkSample;
    r.resetMarkCount = capture.resetMarkCount;
    r.count = capture.count;
    r.captureStart = saturatingSubtract (capture.captureEnd, static_cast<std::uint64_t> (std::max (capture.count, 0)));
    r.delayMs = capture.settingsInEffect.delayMs;

    const int count = capture.count;
    const auto fits = [count] (const std::vector<float>& v) { return v.size() >= static_cast<std::size_t> (count); };
    // Each early return hands back the result before valid is set.
    if (count < kMinimumCapacity || ! fits (capture.bass) || ! fits (capture.kick) || ! fits (capture.renderedBass)
        || ! fits (w.aligned) || ! fits (w.kick) || ! fits (w.current) || ! fits (w.proposal) || ! isUsableRate (rate))
        return r;
    const float delayMs = capture.settingsInEffect.delayMs;
    // Written as a negated comparison so that a NaN delay is also rejected.
    if (! (std::abs (delayMs) <= kMaxDelayMs))
        return r;

    // Long quiet stretches would otherwise leave the filters computing on denormals.
    const juce::ScopedNoDenormals noDenormals;

    // Truncated toward zero: 2.5 ms at 48 kHz gives 120 samples, and a negative delay gives a
    // negative d.
    const int d = static_cast<int> (rate * static_cast<double> (delayMs) / 1000.0);
    r.delaySamples = d;
    const float* bass = capture.bass.data();
    const float* kick = capture.kick.data();
    if (! allFinite (bass, count) || ! allFinite (kick, count))
        return r;

    // The bass as the alignment stage delays it: bass[j − d], silence where that is outside.
    const int from = std::clamp (d, 0, count), to = std::clamp (count + d, from, count);
    std::fill_n (w.aligned.begin(), count, 0.0f);
    if (from < to)
        std::copy (bass + (from - d), bass + (to - d), w.aligned.begin() + from);
    std::copy_n (kick, count, w.kick.begin());
    // Measured on the raw kick, before the band-pass.
    r.kickLevel = static_cast<float> (meanSquare (kick, count));
    if (meanSquare (w.aligned.data(), count) < kQuietMeanSquare || r.kickLevel < kQuietMeanSquare)
        return r;

    applyAnalysisBandpass (w.aligned, count, rate);
    applyAnalysisBandpass (w.kick, count, rate);

    // Scored after the band-pass has started up and where the delayed bass overlaps the kick.
    const int start = std::max (d, 0) + settleAllowance (rate);
    const int length = count - start - std::max (-d, 0);
    const int shortest = minimumWindow (rate);
    if (length < shortest)
        return r;

    const ScoringWindow window { w.aligned.data(), w.kick.data(), start, length, searchKernels() };
    const auto plain = window.plain();
    r.scoreNoFlip = correlationPercent (plain, false);
    r.scoreFlip = correlationPercent (plain, true);

    // The bests are seeded with the scores without an all-pass, so a rotation has to beat leaving
    // the signal untouched.
    Best asIs { r.scoreNoFlip }, inverted { r.scoreFlip };
    CandidateBatch batch (rate, count - std::abs (d));
    for (const auto f : allPassSearchFreqs)
        for (const auto q : allPassQValues)
            batch.add (f, q);
    batch.score (window, asIs, inverted);
    // The grid's spacing can straddle the best rotation, so both polarities' bests are refined,
    // the second around where it stands after the first refinement.
    batch.addRefinement (asIs);
    batch.score (window, asIs, inverted);
    batch.addRefinement (inverted);
    batch.score (window, asIs, inverted);

    // Without an all-pass first; a rotation only when it scores strictly higher.
    int best = std::max (r.scoreNoFlip, r.scoreFlip);
    // A tie keeps the polarity unflipped.
    r.flip = r.scoreFlip > r.scoreNoFlip;
    if (asIs.score > best)
    {
        best = asIs.score;
        r.flip = false;
        r.allPassOn = true;
        r.allPassFreqHz = asIs.freqHz;
        r.allPassQ = asIs.q;
    }
    // The inverted best must also beat a rotation that has just been accepted for the unflipped
    // polarity.
    if (inverted.score > best)
    {
        best = inverted.score;
        r.flip = true;
        r.allPassOn = true;
        r.allPassFreqHz = inverted.freqHz;
        r.allPassQ = inverted.q;
    }
    r.allPassFreqHz = std::clamp (r.allPassFreqHz, kMinFrequency, kMaxFrequency);
    r.allPassQ = std::clamp (r.allPassQ, kMinQ, kMaxQ);
    r.bestScore = best;
    r.valid = true;
    // A best score of 73 gives a confidence of 0.73.
    r.confidence = static_cast<float> (best) * 0.01f;

    // Both renderings are read only once neither is still settling: the one that was playing
    // from its settled-from index, the proposal once its own all-pass has rung in.
    const int proposalSettling = r.allPassOn ? allPassSettlingSamples (r.allPassFreqHz, r.allPassQ, rate) : settleAllowance (rate);
    // Where the rendering that was playing had settled, as an index within the capture, shifted by
    // d into the aligned frame: captureStart 10000, settledFrom 10300 and d = 120 give 420.
    const auto settledAt = clampedDifference (capture.settledFrom, r.captureStart) + d;
    const auto begin = std::min (std::max (settledAt, static_cast<std::int64_t> (std::max (d, 0)) + proposalSettling),
                                 static_cast<std::int64_t> (count));
    // With a negative delay the last |d| samples have no bass, so they are left out.
    const int end = count - std::max (-d, 0);
    r.predictionStart = r.captureStart + static_cast<std::uint64_t> (begin);
    r.predictionEnd = r.captureStart + static_cast<std::uint64_t> (end);
    // A window that is too short still gives a valid choice, but without before and after readings
    // or an improved verdict.
    if (end - begin < shortest)
        return r;
    const int b = static_cast<int> (begin);

    // What was playing, at the window's delay.
    const float* rendered = capture.renderedBass.data();
    // Delayed by d exactly like the aligned bass, and filled only over [b, end), the only part
    // that is read.
    for (int j = b; j < end; ++j)
        w.current[static_cast<std::size_t> (j)] = j >= from && j < to ? rendered[j - d] : 0.0f;

    // The proposal as the alignment stage would play it, its all-pass starting from rest.
    AllPassFilter filter (rate, r.allPassFreqHz, r.allPassQ, r.allPassOn);
    const float polarity = r.flip ? -1.0f : 1.0f;
    // The filter runs from sample 0 so that by b its state matches having played since the capture
    // began.
    for (int j = 0; j < end; ++j)
        w.proposal[static_cast<std::size_t> (j)] = filter.processSample (j >= from && j < to ? polarity * bass[j - d] : 0.0f);

    const auto whole = readOver (w.current.data(), w.proposal.data(), kick, b, end, rate);
    r.beforePercent = whole.before.percent;
    r.afterPercent = whole.after.percent;
    r.improvement = r.afterPercent - r.beforePercent;

    // A reliable improvement holds through both halves of the window, not just on average.
    const int middle = b + (end - b) / 2;
    // Short-circuits, so the two halves are only measured once the whole window has passed.
    r.improved = whole.improveBy (kImprovementPoints)
                 && readOver (w.current.data(), w.proposal.data(), kick, b, middle, rate).improveBy (kHalfImprovementPoints)
                 && readOver (w.current.data(), w.proposal.data(), kick, middle, end, rate).improveBy (kHalfImprovementPoints);
    return r;
}
