/*
 * Searches a captured stretch of bass and kick for a polarity, delay and all-pass setting that
 * best align them, then predicts what the phase meter would read with that correction.
 * analyzeCapture checks the length and rate, replaces non-finite samples, rejects silence and
 * band-passes copies of both signals between 20 Hz and 2 kHz. It then runs one of two searches
 * over a Capture, which bundles those filtered buffers with the correlation kernels. The post mode
 * search scans lags by sign agreement around the delay already in effect. The pre mode search
 * scores zero delay, a found delay, grid and refined all-pass settings and an optional second
 * all-pass, and decidePreMode picks among them. Both searches measure the raw capture as captured
 * and as corrected with PhaseEfficiencyMeter::evaluateBuffer.
 */
#include "analysis/ManualAnalysisSearch.h"

#include "analysis/CorrelationKernels.h"
#include "analysis/DelaySearch.h"
#include "analysis/PhaseEfficiencyMeter.h"
#include "dsp/AllPassFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace lumetta::phasesearch
{
namespace
{
// Returned by allPassSettlingSamples whenever no finite settling length can be derived: non-finite
// inputs, a rate out of range, a pole on or outside the unit circle, or a count at or beyond this
// value.
constexpr int kNeverSettles = 536870911;
// analyzeCapture and allPassSettlingSamples refuse rates above this, so that sample counts derived
// from the rate stay within int.
constexpr double kMaxSampleRate = 768000.0;

// Durations in samples are truncated single-precision products, as everywhere in the search.
int samplesFor (float seconds, double sampleRate) noexcept
{
    // Example: 48000 Hz and 0.0001 s give about 4.8, which truncates to 4 samples.
    return static_cast<int> (static_cast<float> (sampleRate) * seconds);
}

// Maps a correlation r in [-1, 1] to (r + 1) · 50, truncated, so r = 0.3 gives 65; invert is
// handed to the sums' own correlation. Sums that give no correlation score a neutral 50.
int percentOf (const CorrelationSums& s, bool invert) noexcept
{
    const auto correlation = s.correlation (invert);
    if (! correlation)
        return 50;
    const auto r = static_cast<float> (*correlation);
    // Values below -1 go straight to 0 and values above 1 are capped by the min, so rounding just
    // outside the range cannot push the score outside 0..100.
    if (r < -1.0f)
        return 0;
    return std::clamp (static_cast<int> ((std::min (r, 1.0f) + 1.0f) * 50.0f), 0, 100);
}

// The truncated percentage in whole numbers: in floating point 100 · (29 / 100) falls just short
// of 29 and would truncate to 28.
int percentOf (const SignCounts& c, bool opposite) noexcept
{
    // No counted pairs scores a neutral 50 and avoids a division by zero. With opposite, pairs of
    // differing sign count as agreement: 29 same-sign pairs out of 100 give 29 as is and 71
    // opposite.
    if (c.pairs == 0)
        return 50;
    const auto agreeing = opposite ? c.pairs - c.sameSign : c.sameSign;
    return static_cast<int> (100 * agreeing / c.pairs);
}

//==============================================================================
struct AllPassSetting
{
    float freqHz = 100.0f, q = 0.707f;
};

// The best of one grid search, starting from the score without the all-pass.
struct AllPassCandidate
{
    // Starting at the unprocessed score means keepBest only records a setting that beats it. Until
    // then, setting keeps its defaults, and improved stays false until refineGridWinner sets it.
    explicit AllPassCandidate (int startScore) noexcept : score (startScore) {}

    int score;
    AllPassSetting setting;
    bool improved = false;
};

// The band-passed capture the search scores against.
struct Capture
{
    // Non-owning: the pointers refer to the band-passed vectors in Buffers, which must outlive the
    // Capture, and count is their shared length.
    const float* bass;
    const float* kick;
    int count;
    double sampleRate;
    const SearchKernels& kernels;

    int correlation (int lag, bool invert) const noexcept
    {
        // Plain correlation at one lag, without any all-pass, as a 0..100 percentage.
        return percentOf (kernels.correlate (bass, kick, count, lag), invert);
    }

    // input through each all-pass against the kick at lag, all in one pass.
    std::vector<CorrelationSums> allPassed (const float* input, int lag, std::span<const AllPassSetting> points) const
    {
        // Coefficients are built on each call at the capture's rate, so the same points can be
        // scored for any input or lag.
        std::vector<AllPassCoefficients> filters;
        filters.reserve (points.size());
        for (const auto& p : points)
            filters.push_back (allPassCoefficients (p.freqHz, p.q, sampleRate));
        std::vector<CorrelationSums> sums (points.size());
        // One kernel call fills one CorrelationSums per setting, in the order of points, which
        // keepBest relies on to pair scores with settings.
        kernels.correlateAllPassed (input, kick, count, lag, filters.data(), static_cast<int> (filters.size()), sums.data());
        return sums;
    }
};

// Pairs every search frequency with every Q, frequency-major. The list is built once on first use
// by a function-local static and shared by all searches.
const std::vector<AllPassSetting>& gridPoints()
{
    static const auto points = []
    {
        std::vector<AllPassSetting> p;
        for (const auto f : allPassSearchFreqs)
            for (const auto q : allPassQValues)
                p.push_back ({ f, q });
        return p;
    }();
    return points;
}

// Walking the points in order, only a strictly higher score replaces the best.
void keepBest (AllPassCandidate& best, std::span<const AllPassSetting> points, std::span<const CorrelationSums> sums, bool invert)
{
    // A tie keeps the earlier point in the list. sums must hold one entry per point.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (const int s = percentOf (sums[i], invert); s > best.score)
        {
            best.score = s;
            best.setting = points[i];
        }
}

// Frequencies around a winner with its Q, optionally leaving out those within avoidWithin of avoidHz.
std::vector<AllPassSetting> refinementPoints (AllPassSetting around, float halfWidth, float step, float avoidHz = 0.0f,
                                              float avoidWithin = 0.0f)
{
    std::vector<AllPassSetting> p;
    // The span is clipped to the filter's frequency limits. Within those limits, a 100 Hz winner
    // with halfWidth 20 and step 3 gives 80, 83, … 119, fourteen points.
    const float hi = std::min (around.freqHz + halfWidth, AllPassFilter::kMaxFrequency);
    for (float f = std::max (around.freqHz - halfWidth, AllPassFilter::kMinFrequency); f <= hi; f += step)
        if (! (std::abs (f - avoidHz) < avoidWithin))
            p.push_back ({ f, around.q });
    return p;
}

// After the 14 × 4 grid: ±20 Hz in 3 Hz steps around its winner, with the winner's Q, when the
// grid beat the starting score at all.
AllPassCandidate refineGridWinner (const Capture& c, AllPassCandidate fromGrid, int startScore, const float* input, int lag, bool invert)
{
    // improved records whether the grid alone beat the start. A refinement that cannot beat the
    // grid winner leaves the score unchanged.
    fromGrid.improved = fromGrid.score > startScore;
    if (fromGrid.improved)
    {
        const auto points = refinementPoints (fromGrid.setting, 20.0f, 3.0f);
        keepBest (fromGrid, points, c.allPassed (input, lag, points), invert);
    }
    return fromGrid;
}

AllPassCandidate searchAllPass (const Capture& c, int startScore, const float* input, int lag, bool invert)
{
    AllPassCandidate best (startScore);
    // gridPoints() returns the same static vector both times, so points and sums line up index by
    // index.
    keepBest (best, gridPoints(), c.allPassed (input, lag, gridPoints()), invert);
    return refineGridWinner (c, best, startScore, input, lag, invert);
}

// A second all-pass behind the first: only its score counts, as a sign that the delay is worth
// proposing even though the proposal carries one all-pass.
int searchSecondAllPass (const Capture& c, const AllPassCandidate& first, int lag, bool invert)
{
    // The bass is run once through the chosen first all-pass, so each second-stage setting is
    // scored on the cascade of both.
    std::vector<float> firstStage (static_cast<std::size_t> (c.count));
    applyAllPass (c.bass, firstStage.data(), c.count, allPassCoefficients (first.setting.freqHz, first.setting.q, c.sampleRate));

    std::vector<AllPassSetting> points;
    // Second-stage frequencies closer than 30 Hz to the first are skipped: with a first stage at
    // 100 Hz, 80 Hz is left out and 130 Hz kept.
    for (const auto g : dualAPFreqs)
        if (std::abs (g - first.setting.freqHz) >= 30.0f)
            for (const auto q : allPassQValues)
                points.push_back ({ g, q });

    // best.score rises only when a cascade beats the single all-pass. Otherwise the returned score
    // equals first.score.
    AllPassCandidate best (first.score);
    keepBest (best, points, c.allPassed (firstStage.data(), lag, points), invert);
    if (best.score > first.score)
    {
        // Refinement goes ±25 Hz in 5 Hz steps around the second winner and drops frequencies
        // within 20 Hz of the first stage.
        const auto refinement = refinementPoints (best.setting, 25.0f, 5.0f, first.setting.freqHz, 20.0f);
        keepBest (best, refinement, c.allPassed (firstStage.data(), lag, refinement), invert);
    }
    return best.score;
}

//==============================================================================
// What the shifted, inverted and rotated bass copy reads against the kick over [begin, end).
PhaseMeterReading predictReading (const std::vector<float>& shiftedBass, const std::vector<float>& kick, int begin, int end,
                                  double sampleRate)
{
    const auto count = static_cast<int> (kick.size());
    // begin and end are clamped into [0, count] with end ≥ begin, so an oversized edge yields an
    // empty window rather than an out-of-range read.
    begin = std::clamp (begin, 0, count);
    end = std::clamp (end, begin, count);
    return PhaseEfficiencyMeter::evaluateBuffer (shiftedBass.data() + begin, kick.data() + begin, end - begin, sampleRate);
}

// bass[i − delay], zero where that is outside the capture, negated with invert.
std::vector<float> shifted (const std::vector<float>& bass, int delay, bool invert)
{
    const auto count = static_cast<std::int64_t> (bass.size());
    std::vector<float> out (bass.size(), 0.0f);
    // Example: with count 10, delay 3 writes out[3..9] from bass[0..6], and delay −3 writes
    // out[0..6] from bass[3..9]. The 64-bit bounds keep count + delay from overflowing.
    for (std::int64_t i = std::max<std::int64_t> (0, delay); i < std::min (count, count + delay); ++i)
    {
        const float v = bass[static_cast<std::size_t> (i - delay)];
        out[static_cast<std::size_t> (i)] = invert ? -v : v;
    }
    return out;
}

struct Buffers
{
    std::vector<float> rawBass, rawKick; // as captured, for the predictions
    std::vector<float> bass, kick;       // band-passed, for the scores
};

PhaseMeterReading readingAsCaptured (const Buffers& b, double sampleRate)
{
    // This is the reference reading: the whole unfiltered capture with no correction applied.
    return PhaseEfficiencyMeter::evaluateBuffer (b.rawBass.data(), b.rawKick.data(), static_cast<int> (b.rawKick.size()), sampleRate);
}

ManualAnalysisResult searchPostMode (const Buffers& b, const Capture& c, const AnalysisContext& context)
{
    // A non-finite delay in effect counts as 0, and any other is clamped to ±10 ms.
    const float d0 = std::isfinite (context.delayMs) ? std::clamp (context.delayMs, -10.0f, 10.0f) : 0.0f;
    const double rate = c.sampleRate;

    // The delay in effect plus the lag stays within ±10 ms.
    const auto first = static_cast<int> (rate * (-10.0 - static_cast<double> (d0)) / 1000.0);
    // Example at 48 kHz with 2 ms in effect: first = 48000 · (−12) / 1000 = −576 and last = 48000
    // · 8 / 1000 = 384 samples.
    const auto last = static_cast<int> (rate * (10.0 - static_cast<double> (d0)) / 1000.0);
    // Lags step in 0.1 ms, but never less than one sample, so low rates still advance.
    const int step = std::max (samplesFor (0.0001f, rate), 1);

    std::vector<LagScores> lags;
    for (int lag = first; lag <= last; lag += step)
    {
        const auto counts = c.kernels.countSigns (c.bass, c.kick, c.count, lag);
        lags.push_back ({ lag, percentOf (counts, false), percentOf (counts, true) });
    }
    // The baseline is the as-is sign agreement at zero lag, and choosePostModeLag must beat it.
    const int baseline = percentOf (c.kernels.countSigns (c.bass, c.kick, c.count, 0), false);
    const auto choice = choosePostModeLag (baseline, lags);

    ManualAnalysisResult r;
    r.postMode = true;
    // choice.flip is relative to the polarity already in effect, so the result flips when exactly
    // one of the two does.
    r.flip = context.flip != choice.flip;
    // The lag is added to the delay in effect in milliseconds: with d0 = 2 ms and lag −96 at 48
    // kHz, the result is 2 − 2 = 0 ms.
    r.delayMs = static_cast<float> (std::clamp (static_cast<double> (d0) + choice.lag * 1000.0 / rate, -10.0, 10.0));
    r.baselinePercent = baseline;
    r.bestPercent = choice.bestPercent;
    // Post mode passes the context's all-pass settings through unchanged.
    r.allPassOn = context.allPassOn;
    r.allPassFreqHz = context.allPassFreqHz;
    r.allPassQ = context.allPassQ;

    r.before = readingAsCaptured (b, rate);
    // The window is trimmed by |lag| at both ends, where the shifted copy has zeros. edge is
    // capped at count, so the window never inverts.
    const int edge = std::min (std::abs (choice.lag), c.count);
    r.after = predictReading (shifted (b.rawBass, choice.lag, choice.flip), b.rawKick, edge, c.count - edge, rate);
    return r;
}

ManualAnalysisResult searchPreMode (const Buffers& b, const Capture& c)
{
    const double rate = c.sampleRate;
    PreModeScores s;
    // s collects every candidate's score for decidePreMode, starting with the plain correlation at
    // zero delay as is and inverted.
    s.p0 = c.correlation (0, false);
    s.f0 = c.correlation (0, true);

    // At zero delay one pass scores the grid against the kick and the inverted kick alike.
    const auto& grid = gridPoints();
    const auto atZero = c.allPassed (c.bass, 0, grid);
    AllPassCandidate ap0 (s.p0), af0 (s.f0);
    keepBest (ap0, grid, atZero, false);
    keepBest (af0, grid, atZero, true);
    // Each grid winner is refined around its own setting, because the as-is and the inverted
    // winners can differ.
    ap0 = refineGridWinner (c, ap0, s.p0, c.bass, 0, false);
    af0 = refineGridWinner (c, af0, s.f0, c.bass, 0, true);
    s.ap0 = ap0.score;
    s.af0 = af0.score;

    // Example at 48 kHz: maxLag is 480 samples, coarse 48 and fine 4, since 0.1 ms truncates 4.8.
    const int maxLag = samplesFor (0.01f, rate);
    const int coarse = std::max (samplesFor (0.001f, rate), 1), fine = std::max (samplesFor (0.0001f, rate), 1);
    const auto asIs = searchDelay (c.bass, c.kick, c.count, false, maxLag, coarse, fine, c.kernels);
    const auto inverted = searchDelay (c.bass, c.kick, c.count, true, maxLag, coarse, fine, c.kernels);
    // Both found lags are rescored with the plain correlation. The higher score picks polarity and
    // lag, and a tie keeps the as-is one.
    s.dn = c.correlation (asIs.lag, false);
    s.df = c.correlation (inverted.lag, true);
    const bool flipAtLag = s.df > s.dn;
    const int lag = flipAtLag ? inverted.lag : asIs.lag;

    const auto apd = searchAllPass (c, flipAtLag ? s.df : s.dn, c.bass, lag, flipAtLag);
    s.apd = apd.score;
    s.apdImproved = apd.improved;
    // The second stage is only tried when one all-pass reaches at most 81. Otherwise dd stays
    // empty and decidePreMode counts the plain delay in its place.
    if (apd.score <= 81)
        s.dd = searchSecondAllPass (c, apd, lag, flipAtLag);

    const auto choice = decidePreMode (s);
    ManualAnalysisResult r;
    r.postMode = false;
    r.flip = choice.flip;
    // The delay is rounded to 0.1 ms: lag 100 at 48 kHz gives round(20.83) / 10 = 2.1 ms.
    r.delayMs = choice.useDelay ? static_cast<float> (std::round (lag * 10000.0 / rate) / 10.0) : 0.0f;
    r.baselinePercent = s.p0;
    r.bestPercent = choice.bestPercent;
    // Maps the chosen candidate to the setting it found. With None, allPassFreqHz and allPassQ
    // stay as the result was constructed.
    const AllPassCandidate* proposed = choice.allPass == ProposedAllPass::AtZero          ? &ap0
                                       : choice.allPass == ProposedAllPass::AtZeroFlipped ? &af0
                                       : choice.allPass == ProposedAllPass::AtDelay       ? &apd
                                                                                          : nullptr;
    r.allPassOn = proposed != nullptr;
    if (proposed != nullptr)
    {
        r.allPassFreqHz = proposed->setting.freqHz;
        r.allPassQ = proposed->setting.q;
    }

    // The proposal played as the alignment stage would play it, read after the all-pass has
    // settled and where the delayed bass overlaps the kick.
    r.before = readingAsCaptured (b, rate);
    // The delay is derived again from the rounded milliseconds, so the prediction plays what the
    // result proposes rather than the raw lag.
    const auto delay = static_cast<int> (static_cast<double> (r.delayMs) * rate / 1000.0);
    auto after = shifted (b.rawBass, delay, r.flip);
    if (r.allPassOn)
    {
        // Frequency and Q are clamped to 20–500 Hz and 0.1–5, the same ranges
        // allPassSettlingSamples uses.
        AllPassFilter filter (rate, std::clamp (r.allPassFreqHz, 20.0f, 500.0f), std::clamp (r.allPassQ, 0.1f, 5.0f), true);
        for (auto& v : after)
            v = filter.processSample (v);
    }
    // The window skips 50 ms, or a quarter of the capture if that is shorter. A positive delay
    // also skips its leading zeros and a negative one trims the end. Example at 48 kHz, one
    // second, delay 96: the window is [2496, 48000).
    const int settling = std::min (samplesFor (0.05f, rate), c.count / 4);
    r.after = predictReading (after, b.rawKick, settling + std::max (delay, 0), c.count + std::min (delay, 0), rate);
    return r;
}

bool isSilent (const std::vector<float>& samples) noexcept
{
    double energy = 0.0;
    for (const auto v : samples)
        energy += static_cast<double> (v) * v;
    // RMS below 0.001 counts as silence. analyzeCapture only calls this after rejecting an empty
    // capture, so the size is never 0.
    return std::sqrt (energy / static_cast<double> (samples.size())) < 0.001;
}

// A captured NaN or infinity would poison every score of the search.
std::vector<float> finiteCopy (const std::vector<float>& samples, std::size_t count)
{
    // Copies only the first count samples, so both signals get the same length. count must not
    // exceed samples.size().
    std::vector<float> out (samples.begin(), samples.begin() + static_cast<std::ptrdiff_t> (count));
    for (auto& v : out)
        if (! std::isfinite (v))
            v = 0.0f;
    return out;
}

//==============================================================================
struct Biquad
{
    // Coefficients with a0 already divided out; the defaults pass the signal through unchanged.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Second-order Butterworth (bilinear transform); a corner at or above Nyquist leaves the signal
// alone rather than running an unstable section.
void butterworth (float* samples, std::size_t count, double cornerHz, double sampleRate, bool highPass) noexcept
{
    // Negated so that a NaN corner or rate also leaves the signal unfiltered.
    if (! (cornerHz < 0.5 * sampleRate))
        return;
    const double w = 2.0 * std::numbers::pi * cornerHz / sampleRate;
    // alpha = sin(w) / (2Q) with Q ≈ 0.707, which gives the Butterworth response.
    const double cosW = std::cos (w), alpha = std::sin (w) / 1.414, a0 = 1.0 + alpha;
    const double b0 = (highPass ? 1.0 + cosW : 1.0 - cosW) / 2.0;
    const Biquad q { b0 / a0, (highPass ? -(1.0 + cosW) : 1.0 - cosW) / a0, b0 / a0, -2.0 * cosW / a0, (1.0 - alpha) / a0 };

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double x = samples[i];
        const double y = q.b0 * x + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = static_cast<float> (y);
    }
}
} // namespace

//==============================================================================
int correlationPercent (const float* bass, const float* kick, int count, int lag, bool invert)
{
    // Uses the shared default kernels, for callers that have no Capture.
    return percentOf (searchKernels().correlate (bass, kick, count, lag), invert);
}

int correlationPercent (const CorrelationSums& sums, bool invert) noexcept
{
    return percentOf (sums, invert);
}

int signAgreementPercent (const float* bass, const float* kick, int count, int lag, bool opposite)
{
    return percentOf (searchKernels().countSigns (bass, kick, count, lag), opposite);
}

PreModeChoice decidePreMode (const PreModeScores& s) noexcept
{
    // The best at zero delay is taken over four candidates. On the delay side, polarity is chosen
    // the same way as in searchPreMode, and a missing second stage counts as dc.
    const int bestZero = std::max ({ s.p0, s.f0, s.ap0, s.af0 });
    const bool flipAtLag = s.df > s.dn;
    const int dc = flipAtLag ? s.df : s.dn;
    const int bestDelay = std::max ({ dc, s.apd, s.dd.value_or (dc) });

    // A delay is proposed only when it beats zero delay by more than 5 points: bestZero 70 needs
    // bestDelay 76.
    if (bestDelay > bestZero + 5)
    {
        const bool secondStageHighest = s.dd.has_value() && *s.dd >= std::max (dc, s.apd);
        // When the second stage is highest, or one all-pass beats the plain delay, the single
        // all-pass score is reported. Its setting is proposed only if it improved on its starting
        // score.
        if (secondStageHighest || s.apd > dc)
            return { true, flipAtLag, s.apdImproved ? ProposedAllPass::AtDelay : ProposedAllPass::None, s.apd };
        return { true, flipAtLag, ProposedAllPass::None, dc };
    }

    // Each zero-delay candidate must strictly beat all those after it in this chain, so ties fall
    // to fewer changes: flipped all-pass, then all-pass, then flip, then nothing.
    if (s.af0 > std::max ({ s.p0, s.f0, s.ap0 }))
        return { false, true, ProposedAllPass::AtZeroFlipped, s.af0 };
    if (s.ap0 > std::max (s.p0, s.f0))
        return { false, false, ProposedAllPass::AtZero, s.ap0 };
    if (s.f0 > s.p0)
        return { false, true, ProposedAllPass::None, s.f0 };
    return { false, false, ProposedAllPass::None, s.p0 };
}

PostModeChoice choosePostModeLag (int baselinePercent, std::span<const LagScores> lags) noexcept
{
    // The search starts at zero lag, no flip and the baseline, so any other choice must beat that.
    PostModeChoice best { 0, false, baselinePercent };
    for (const auto& l : lags)
    {
        // A nonzero lag must beat the current best by more than 5 points, so best 60 needs 66. The
        // opposite reading is tested after same, against a best that may have just risen.
        const int penalty = l.lag == 0 ? 0 : 5;
        if (l.same > best.bestPercent + penalty)
            best = { l.lag, false, l.same };
        if (l.opposite > best.bestPercent + penalty)
            best = { l.lag, true, l.opposite };
    }
    return best;
}

ManualAnalysisResult analyzeCapture (const std::vector<float>& bass, const std::vector<float>& kick, double sampleRate,
                                     const AnalysisContext& context)
{
    return analyzeCapture (bass, kick, sampleRate, context, searchKernels());
}

ManualAnalysisResult analyzeCapture (const std::vector<float>& bass, const std::vector<float>& kick, double sampleRate,
                                     const AnalysisContext& context, const SearchKernels& kernels)
{
    // Lags and windows are sample counts derived from the rate: beyond the rates a host can run,
    // they would no longer fit.
    const auto count = std::min (bass.size(), kick.size());
    // An empty capture, a capture longer than int can count, or a rate outside (0, 768 kHz]
    // returns a default-constructed result.
    if (count == 0 || count > static_cast<std::size_t> (std::numeric_limits<int>::max()) || ! (sampleRate > 0.0 && sampleRate <= kMaxSampleRate))
        return {};

    // Long quiet tails would otherwise leave the filter banks computing on denormals.
    const juce::ScopedNoDenormals noDenormals;

    // Both raw copies are trimmed to the shorter length. The filtered copies are only made after
    // the silence check.
    Buffers b { finiteCopy (bass, count), finiteCopy (kick, count), {}, {} };
    if (isSilent (b.rawBass) || isSilent (b.rawKick))
        return {};

    b.bass = b.rawBass;
    b.kick = b.rawKick;
    // The earlier size check guarantees count fits in an int.
    const auto n = static_cast<int> (count);
    applyAnalysisBandpass (b.bass, n, sampleRate);
    applyAnalysisBandpass (b.kick, n, sampleRate);

    const Capture c { b.bass.data(), b.kick.data(), n, sampleRate, kernels };
    // c points into b, which lives until the search returns.
    auto result = context.postMode ? searchPostMode (b, c, context) : searchPreMode (b, c);
    result.hasResult = true;
    return result;
}

void applyAnalysisBandpass (std::vector<float>& samples, int count, double sampleRate)
{
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return;
    // A negative count filters nothing, and a count beyond the vector is capped to its size.
    const auto n = std::min (static_cast<std::size_t> (std::max (count, 0)), samples.size());
    // A 20 Hz high-pass is followed by a 2 kHz low-pass. At rates of 4 kHz or less the low-pass
    // corner reaches Nyquist and butterworth skips it.
    butterworth (samples.data(), n, 20.0, sampleRate, true);
    butterworth (samples.data(), n, 2000.0, sampleRate, false);
}

int allPassSettlingSamples (float freqHz, float q, double sampleRate)
{
    if (! std::isfinite (freqHz) || ! std::isfinite (q) || ! (sampleRate > 0.0 && sampleRate <= kMaxSampleRate))
        return kNeverSettles;

    // Clamped to the same ranges as the all-pass that searchPreMode applies for its prediction.
    const float f = std::clamp (freqHz, 20.0f, 500.0f), quality = std::clamp (q, 0.1f, 5.0f);
    const auto c = allPassCoefficients (f, quality, sampleRate);
    const double a1 = c.a1, a2 = c.a2;

    // The slowest pole sets the ring-down.
    const double discriminant = a1 * a1 - 4.0 * a2;
    const double radius = discriminant >= 0.0 ? std::max (std::abs ((-a1 + std::sqrt (discriminant)) / 2.0),
                                                          std::abs ((-a1 - std::sqrt (discriminant)) / 2.0))
                                              : std::sqrt (a2);
    if (! (radius > 0.0 && radius < 1.0))
        return kNeverSettles;

    // The count n solves radius^n = e^target, with a deeper decay for Q between 0.4 and 0.6.
    // Example: radius 0.99 and target −5 give ceil(−5 / −0.01005) = 498 samples.
    const double target = quality >= 0.4f && quality <= 0.6f ? -8.0 : -5.0;
    const double samples = std::ceil (target / std::log (radius));
    if (! std::isfinite (samples) || samples >= kNeverSettles)
        return kNeverSettles;
    // Never less than 12 ms: at 48 kHz the floor is 576 samples.
    return std::max (static_cast<int> (samples), static_cast<int> (std::ceil (0.012 * sampleRate)));
}
} // namespace lumetta::phasesearch
