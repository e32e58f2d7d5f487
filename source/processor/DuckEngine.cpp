/*
 * Computes the duck gain for each sample from a shared curve table. configure runs once per block
 * and derives the cycle length, engine latency and grid offset; step then runs once per sample. In
 * GRID the caller supplies the phase. In AUDIO, audioPhase restarts the cycle on each detected
 * kick, delayed by the engine latency through a countdown or, with lookahead, a queue of sample
 * times. LIVE passes the sample to liveStep. LEARN captures one cycle of the delayed kick's
 * envelope and hands it over through atomic flags.
 */
#include "processor/DuckEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dowsen
{
namespace
{
float envelopeCoefficient (double rate, double ms) noexcept
{
    // Zero or negative ms gives 0, so the envelope jumps straight to its input. Example: 0.5 ms at
    // 48000 Hz gives exp(-1/24), about 0.959.
    return ms > 0.0 ? static_cast<float> (std::exp (-1.0 / (rate * ms / 1000.0))) : 0.0f;
}

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
} // namespace

DuckEngine::DuckEngine()
{
    table = &tables.acquire();
}

double DuckEngine::beatsForRate (int rateIndex) noexcept
{
    constexpr double beats[] { 0.25, 0.5, 1.0, 2.0, 4.0 };
    return rateIndex >= 0 && rateIndex <= 4 ? beats[rateIndex] : 1.0;
}

void DuckEngine::prepare (double rate, double hostBpm, int rateIndex)
{
    sampleRate = rate;
    samples1ms = std::max (1, static_cast<int> (std::lround (rate * 0.001)));
    samples2ms = std::max (1, static_cast<int> (std::lround (rate * 0.002)));
    samples5ms = std::max (1, static_cast<int> (std::lround (rate * 0.005)));
    samples18ms = static_cast<int> (0.018 * rate);
    samples40ms = static_cast<int> (0.04 * rate);
    fastAttack = envelopeCoefficient (rate, 0.5);
    fastRelease = envelopeCoefficient (rate, 120.0);
    slowFactor = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * rate)));
    peakDecay = static_cast<float> (std::exp (-1.0 / (3.0 * rate)));
    // At 48000 Hz this is 1/144 per sample, so a full swing from 0 to 1 takes at least 3 ms.
    maxStep = static_cast<float> (1.0 / std::max (1.0, 0.003 * rate));
    recovery = static_cast<float> (1.0 - std::exp (-1.0 / (0.015 * rate)));
    learnCapture.assign (static_cast<size_t> (std::max (1, static_cast<int> (2.0 * rate))), 0.0f);
    learnCount = learnReadyCount = 0;
    // A tempo below 20 bpm counts as 3 s per beat, and anything above 999 bpm is capped. Example:
    // 120 bpm at 48000 Hz with rate index 2 gives 24000 samples.
    const double beatSeconds = hostBpm < 20.0 ? 3.0 : 60.0 / std::min (hostBpm, 999.0);
    cycle = std::max (1, static_cast<int> (rate * beatSeconds * beatsForRate (rateIndex)));
    firstBlock = true;
    prepareLive();
    reset();
}

void DuckEngine::reset() noexcept
{
    gain = 1.0f;
    position = 1.0e12;
    cycleDone = true;
    previousPhase = 0.0f;
    learnHp.x1 = learnHp.y1 = triggerHp.x1 = triggerHp.y1 = 0.0f;
    learnEnvelope = fast = slow = peak = 0.0f;
    riseCount = holdoff = 0;
    countdown = -1;
    queueHead = queueCount = 0;
    sampleCounter = 0;
    learnArmed = learnCapturing = false;
    learnCount = 0;
    resetLive();
}

void DuckEngine::setHighPass (float hz) noexcept
{
    const double rc = 1.0 / (2.0 * std::numbers::pi * static_cast<double> (std::max (hz, 1.0f)));
    const auto c = static_cast<float> (rc / (rc + 1.0 / sampleRate));
    learnHp.coefficient = triggerHp.coefficient = c;
}

void DuckEngine::configure (const BlockSettings& s) noexcept
{
    table = &tables.acquire();

    const bool wasAudio = audioTrigger;
    audioTrigger = s.audioTrigger;
    depth = std::isnan (s.depthPercent) ? 0.0f : std::clamp (s.depthPercent * 0.01f, 0.0f, 1.0f);
    learnAttack = envelopeCoefficient (sampleRate, std::max (finiteOr (s.attackMs, 0.0f), 0.0f));
    learnRelease = envelopeCoefficient (sampleRate, std::max (finiteOr (s.releaseMs, 0.0f), 0.0f));
    setHighPass (finiteOr (s.detectorHpHz, 30.0f));
    detectorGain = std::pow (10.0f, finiteOr (s.detectorGainDb, 0.0f) / 20.0f);

    const bool nowLookahead = s.appliedLatency > s.baseLatency;
    const bool liveChanged = s.live != live || firstBlock;
    if (liveChanged && ! firstBlock && lookahead)
        queueHead = queueCount = 0;
    // A change of lookahead, or the first block, clears both modes' queues and pending countdowns,
    // so no kick scheduled for one path fires in the other.
    if (nowLookahead != lookahead || firstBlock)
    {
        lookahead = nowLookahead;
        queueHead = queueCount = 0;
        countdown = -1;
        lv.queueHead = lv.queueCount = 0;
        lv.pendingCountdown = -1;
    }
    else if (lookahead && wasAudio != audioTrigger)
        queueHead = queueCount = 0;
    firstBlock = false;
    // From the kick as it arrives to the bass as it leaves.
    engineLatency = std::max (0, s.appliedLatency + s.linearPhaseLatency - std::max (0, s.sidechainLag));
    live = s.live;
    if (liveChanged)
        setUpLive();

    if (learnRequest.exchange (false))
        learnArmed = true;

    bpm = s.bpm > 0.0 && std::isfinite (s.bpm) ? s.bpm : 120.0;
    cycleBeats = beatsForRate (s.rateIndex);
    cycle = std::max (1, static_cast<int> (std::clamp (cycleBeats * sampleRate * 60.0 / bpm, 1.0, 1.0e7)));
    beatsPerSample = bpm / (60.0 * sampleRate);
    configureLive (s);
    // Positive offset moves the grid earlier, and both latencies are subtracted in seconds before
    // conversion to beats. Example: 120 bpm, offset 10 ms and 480 samples of latency at 48000 Hz
    // give 2 × (0.01 − 0.01) = 0 beats.
    offsetBeats = (bpm / 60.0) * (finiteOr (s.offsetMs, 0.0f) / 1000.0 - s.appliedLatency / sampleRate - s.linearPhaseLatency / sampleRate);
}

double DuckEngine::gridPhase (int sampleInBlock, double blockStartBeats) const noexcept
{
    // Example: cycle 1 beat, block start 3.25 beats and no offset give 0.25 at sample 0. A
    // negative m is wrapped back into range.
    double m = std::fmod (sampleInBlock * beatsPerSample + blockStartBeats + offsetBeats, cycleBeats);
    if (m < 0.0)
        m += cycleBeats;
    return m / cycleBeats;
}

void DuckEngine::startGridPhase (double blockStartBeats) noexcept
{
    gridBeats = gridPhase (0, blockStartBeats) * cycleBeats;
}

float DuckEngine::audioPhase (float rawKick) noexcept
{
    const std::int64_t n = sampleCounter - 1;
    const float y = triggerHp.process (rawKick);
    updateOnsetDetector (std::max (0.0f, std::abs (y) * detectorGain));

    // After a detection, holdoff blocks further detections for 40 ms. An onset needs fast above
    // 0.02 and above slow by more than 15 percent of peak.
    if (holdoff > 0)
        --holdoff;
    else if (fast > 0.02f && fast - slow > 0.15f * peak)
    {
        // Place the duck on the kick as it leaves the processor: the detector hears the raw kick,
        // the output is later by the engine latency, less the rise already seen.
        const int d = std::max (0, engineLatency - std::min (riseCount, samples18ms));
        if (lookahead)
        {
            if (queueCount < static_cast<int> (queue.size()))
            {
                queue[static_cast<size_t> ((queueHead + queueCount) % static_cast<int> (queue.size()))] = n + d;
                ++queueCount;
            }
            holdoff = samples40ms;
        }
        else if (countdown < 0)
        {
            // Without lookahead only one kick can be pending; a kick found while a countdown runs
            // is ignored and sets no holdoff.
            countdown = d;
            holdoff = samples40ms;
        }
    }

    if (lookahead)
    {
        if (queueCount > 0 && n >= queue[static_cast<size_t> (queueHead)])
        {
            queueHead = (queueHead + 1) % static_cast<int> (queue.size());
            --queueCount;
            position = 0.0;
        }
    }
    else if (countdown == 0)
    {
        position = 0.0;
        countdown = -1;
    }
    else if (countdown > 0)
        --countdown;

    // Past 94 percent of the cycle, AUDIO stops following the curve and lets the gain recover
    // toward 1.
    cycleDone = position >= 0.94 * cycle;
    const auto phase = static_cast<float> (std::min (position / cycle, 1.0));
    if (position < cycle)
        position += 1.0;
    return phase;
}

void DuckEngine::updateOnsetDetector (float v) noexcept
{
    fast = v + (fast - v) * (v > fast ? fastAttack : fastRelease);
    // slow follows fast only upward. When fast falls, slow snaps to it and riseCount restarts, so
    // riseCount counts consecutive rising samples.
    if (fast > slow)
    {
        slow += (fast - slow) * slowFactor;
        ++riseCount;
    }
    else
    {
        slow = fast;
        riseCount = 0;
    }
    peak = std::max (fast, peak * peakDecay);
}

float DuckEngine::step (float rawKick, float delayedKick, float gridPhaseValue) noexcept
{
    ++sampleCounter;

    // LEARN detector and capture.
    const float y = learnHp.process (delayedKick);
    float v = std::abs (y) * detectorGain;
    v = std::isnan (v) ? 0.0f : std::max (0.0f, v);
    learnEnvelope = v + (learnEnvelope - v) * (v > learnEnvelope ? learnAttack : learnRelease);
    // Arming waits for the grid to wrap, seen as the phase falling below the previous sample's, so
    // a capture starts at a cycle's beginning.
    if (learnArmed && previousPhase > gridPhaseValue)
    {
        learnArmed = false;
        learnCapturing = true;
        learnCount = 0;
    }
    if (learnCapturing)
    {
        if (learnCount < static_cast<int> (learnCapture.size()))
            learnCapture[static_cast<size_t> (learnCount)] = learnEnvelope;
        // The ready count is capped at the buffer size. The flag is stored with release, so the
        // acquire load in takeLearnCapture sees the captured values.
        if (++learnCount >= cycle)
        {
            learnCapturing = false;
            learnReadyCount = std::min (learnCount, static_cast<int> (learnCapture.size()));
            learnReady.store (true, std::memory_order_release);
        }
    }
    previousPhase = gridPhaseValue;

    if (live)
        return gain = liveStep (rawKick);

    const float phase = audioTrigger ? audioPhase (rawKick) : gridPhaseValue;

    float x = std::isnan (phase) ? 0.0f : std::clamp (phase, 0.0f, 1.0f) * 1023.0f;
    const int j = static_cast<int> (x);
    const int a = std::min (j, 1023);
    const float t = x - static_cast<float> (a);
    const auto& lut = *table;
    // Linear interpolation: phase 0.5 gives x = 511.5, mixing lut[511] and lut[512] equally. At
    // phase 1, j is 1023, the mins keep both indices at 1023, and t is 0.
    const float value = t * lut[static_cast<size_t> (std::min (j, 1022) + 1)] + (1.0f - t) * lut[static_cast<size_t> (a)];
    // Example: value 0.2 at depth 0.5 gives 1 − 0.8 × 0.5 = 0.6.
    const float target = std::clamp (1.0f - (1.0f - value) * depth, 0.0f, 1.0f);

    // Once an AUDIO cycle is done, the gain eases toward 1 by recovery each sample. Otherwise it
    // moves toward the target by at most maxStep.
    if (audioTrigger && cycleDone)
        gain = std::min (gain + recovery * (1.0f - gain), 1.0f);
    else
        gain += std::clamp (target - gain, -maxStep, maxStep);
    return gain;
}

void DuckEngine::setShapeLUT (const float* lut, int) noexcept
{
    tables.publish (lut);
}

int DuckEngine::takeLearnCapture (float* dest, int maxCount) noexcept
{
    if (! learnReady.load (std::memory_order_acquire))
        return 0;
    const int n = std::min ({ learnReadyCount, static_cast<int> (learnCapture.size()), maxCount });
    std::copy (learnCapture.begin(), learnCapture.begin() + n, dest);
    learnReady.store (false, std::memory_order_release);
    return n;
}
} // namespace dowsen
