/*
 * Tests for the manual phase search. They check the two scores it reads (correlation percent and
 * sign agreement), the analysis band-pass, all-pass ring-down times, the pre-mode and post-mode
 * decision rules, the whole analyzeCapture search in both modes, and that every vectorised kernel
 * set matches the plain loops. Inputs are seeded noise from the signal helpers plus two local
 * generators, a kick and a bass line. Each is shifted, inverted or rotated by a known amount, so
 * the expected proposal follows from how the input was built. A default context means pre mode.
 * postContext switches to post mode around a current delay.
 */
#include "analysis/CorrelationKernels.h"
#include "analysis/ManualAnalysisSearch.h"
#include "dsp/AllPassFilter.h"
#include "helpers/SignalVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace lumetta::phasesearch;

namespace
{
using signals::allPassed;
// One second is 48000 samples and one millisecond is 48, so sample shifts read directly as delays:
// 144 samples is 3 ms and 480 samples is 10 ms.
constexpr double kRate = 48000.0;
constexpr int kSecond = 48000;

using signals::lowNoise;
using signals::whiteNoise;

// Two hits a second, each a sine swept down from 150 to 50 Hz under a decaying envelope.
std::vector<float> kickLike (int count)
{
    // A hit starts every kSecond / 2 = 24000 samples, so one second holds exactly two identical
    // hits.
    std::vector<float> v (static_cast<size_t> (count));
    double phase = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Resetting the phase at each hit makes every hit start from zero phase, so the two hits
        // are sample-for-sample alike.
        const int sinceHit = i % (kSecond / 2);
        if (sinceHit == 0)
            phase = 0.0;
        const double t = sinceHit / kRate;
        // The instantaneous frequency starts at 50 + 100 = 150 Hz and is about 50 + 100·e⁻¹ ≈ 86.8
        // Hz after 30 ms. Phase is accumulated rather than computed as sin(2πft), so the sweep has
        // no jumps.
        phase += 2.0 * std::numbers::pi * (50.0 + 100.0 * std::exp (-t / 0.03)) / kRate;
        // The amplitude starts at 0.8 and falls to 0.8·e⁻¹ ≈ 0.29 after 150 ms.
        v[static_cast<size_t> (i)] = static_cast<float> (0.8 * std::exp (-t / 0.15) * std::sin (phase));
    }
    return v;
}

// Four notes a second with a second harmonic.
std::vector<float> bassLine (int count)
{
    const double notes[] = { 55.0, 73.42, 65.41, 49.0 };
    std::vector<float> v (static_cast<size_t> (count));
    double phase = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // (i / 12000) % 4 holds each note for 12000 samples, so there are four notes per second in
        // the listed order. The phase carries on across note changes, so there is no click at the
        // boundaries.
        phase += 2.0 * std::numbers::pi * notes[(i / (kSecond / 4)) % 4] / kRate;
        // The peak is at most 0.4 + 0.12 = 0.52, so the signal never clips.
        v[static_cast<size_t> (i)] = static_cast<float> (0.4 * std::sin (phase) + 0.12 * std::sin (2.0 * phase + 0.5));
    }
    return v;
}

// in[i − delay] (zero outside) times gain.
std::vector<float> delayed (const std::vector<float>& in, int delay, float gain = 1.0f)
{
    const auto n = static_cast<int> (in.size());
    std::vector<float> out (in.size(), 0.0f);
    // The loop bounds keep both indices inside the buffer for either sign. With delay 10 and n =
    // 4800, i runs 10..4799 and the first 10 outputs stay zero. With delay −240, i runs 0..4559,
    // so the signal moves 240 samples earlier and the tail is zero.
    for (int i = std::max (0, delay); i < std::min (n, n + delay); ++i)
        out[static_cast<size_t> (i)] = gain * in[static_cast<size_t> (i - delay)];
    return out;
}

// Only the mode and the current delay are set. Flip and all-pass keep the AnalysisContext defaults
// unless a test changes them afterwards.
AnalysisContext postContext (float delayMs)
{
    AnalysisContext c;
    c.postMode = true;
    c.delayMs = delayMs;
    return c;
}

// The proposal fields, floats included, are compared with exact equality, so two runs only agree
// if they reach bit-identical delays, frequencies and Qs. The before/after predictions are not
// compared.
void expectSameProposal (const ManualAnalysisResult& a, const ManualAnalysisResult& b)
{
    EXPECT_EQ (a.hasResult, b.hasResult);
    EXPECT_EQ (a.postMode, b.postMode);
    EXPECT_EQ (a.flip, b.flip);
    EXPECT_EQ (a.delayMs, b.delayMs);
    EXPECT_EQ (a.baselinePercent, b.baselinePercent);
    EXPECT_EQ (a.bestPercent, b.bestPercent);
    EXPECT_EQ (a.allPassOn, b.allPassOn);
    EXPECT_EQ (a.allPassFreqHz, b.allPassFreqHz);
    EXPECT_EQ (a.allPassQ, b.allPassQ);
}
} // namespace

//==============================================================================
TEST (AnalysisScores, CorrelationPercentSpansInvertedToIdentical)
{
    // Seeds 1 and 2 give independent noise, which is why the last check expects about 50, the
    // score for unrelated signals.
    const auto a = lowNoise (4800, 1), b = lowNoise (4800, 2);
    const auto late = delayed (a, 10);
    // Identical signals score 100 and the same signal inverted scores 0.
    EXPECT_EQ (correlationPercent (a.data(), a.data(), 4800, 0, false), 100);
    EXPECT_EQ (correlationPercent (a.data(), a.data(), 4800, 0, true), 0);
    // With lag 10, a[i] is paired with late[i + 10], and that equals a[i], so the delayed copy
    // scores a full match.
    EXPECT_EQ (correlationPercent (a.data(), late.data(), 4800, 10, false), 100); // a[i] meets late[i + 10]
    EXPECT_NEAR (correlationPercent (a.data(), b.data(), 4800, 0, false), 50, 5);

    // Too little usable signal reads as unrelated, whatever the signals.
    const std::vector<float> quiet (4800, 0.0009f);
    // With count 99 there are only 99 pairs, which is too few to score. The result falls back to
    // the neutral 50 even though the invert flag would otherwise give 0.
    EXPECT_EQ (correlationPercent (a.data(), a.data(), 99, 0, true), 50);
    // A lag of 4701 leaves 4800 − 4701 = 99 overlapping pairs, the same shortfall reached through
    // the lag.
    EXPECT_EQ (correlationPercent (a.data(), a.data(), 4800, 4701, true), 50); // 99 overlapping pairs
    // 0.0009 lies below the 0.001 level at which a pair is skipped when both sides are that quiet
    // (see the bank reference loop below), so every pair is dropped and the score is neutral.
    EXPECT_EQ (correlationPercent (quiet.data(), quiet.data(), 4800, 0, false), 50);
}

// Tracing lag 0 pair by pair: pairs 3 and 5 are dropped because one side is not above 0.01. Pair 1
// differs in sign, and pairs 0, 2, 4 and 6 agree. That gives 4 of 5 = 80, and inverting turns it
// into 1 of 5 = 20.
TEST (AnalysisScores, SignAgreementCountsOnlyPairsLoudOnBothSides)
{
    // Five loud pairs, four of them with equal signs; a pair at exactly 0.01 is not loud.
    const std::vector<float> bass { 0.5f, 0.5f, -0.5f, 0.005f, 0.5f, 0.01f, -0.3f };
    // The −0.011 at index 6 is just above the threshold in magnitude, so pair 6 counts as loud.
    const std::vector<float> kick { 0.5f, -0.5f, -0.5f, 0.5f, 0.02f, 0.5f, -0.011f };
    // The sign count is taken from magnitudes above 0.01 on both sides, unlike the correlation's
    // skip rule, which drops a pair only when both sides are quiet.
    EXPECT_EQ (signAgreementPercent (bass.data(), kick.data(), 7, 0, false), 80);
    EXPECT_EQ (signAgreementPercent (bass.data(), kick.data(), 7, 0, true), 20);
    // bass[i] against kick[i + 1]: four loud pairs, one with equal signs.
    EXPECT_EQ (signAgreementPercent (bass.data(), kick.data(), 7, 1, false), 25);
    // The offset pointers pair 0.005 with 0.5. That pair is not loud, so the count is empty and
    // the result is the neutral 50.
    EXPECT_EQ (signAgreementPercent (bass.data() + 3, kick.data() + 3, 1, 0, false), 50); // no loud pair

    // Shares are truncated: 2 of 3 is 66, 1 of 3 is 33, and 29 of 100 exactly 29.
    const std::vector<float> ones { 0.5f, 0.5f, 0.5f }, mixed { 0.5f, 0.5f, -0.5f };
    // 2 · 100 / 3 = 66.7 is cut to 66 rather than rounded to 67.
    EXPECT_EQ (signAgreementPercent (ones.data(), mixed.data(), 3, 0, false), 66);
    EXPECT_EQ (signAgreementPercent (ones.data(), mixed.data(), 3, 0, true), 33);
    std::vector<float> hundred (100, 0.5f), agree29 (100, -0.5f);
    std::fill_n (agree29.begin(), 29, 0.5f);
    EXPECT_EQ (signAgreementPercent (hundred.data(), agree29.data(), 100, 0, false), 29);
}

//==============================================================================
TEST (AnalysisBandpass, KeepsTheLowEndAndRemovesDcAndTheHighs)
{
    // The lambda filters one second of a sine plus a DC offset in place and returns the peak of
    // the second half only, after the filter's start-up transient has died out.
    auto amplitudeAfter = [] (double hz, float offset)
    {
        std::vector<float> s (kSecond);
        for (int i = 0; i < kSecond; ++i)
            s[static_cast<size_t> (i)] = offset + static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * i / kRate));
        applyAnalysisBandpass (s, kSecond, kRate);
        float peak = 0.0f;
        for (int i = kSecond / 2; i < kSecond; ++i) // settled
            peak = std::max (peak, std::abs (s[static_cast<size_t> (i)]));
        return peak;
    };
    EXPECT_NEAR (amplitudeAfter (100.0, 0.0f), 1.0f, 0.03f);
    // With hz = 0 the sine term is zero, so the input is pure DC of 1.0, and it must be removed
    // almost entirely.
    EXPECT_NEAR (amplitudeAfter (0.0, 1.0f), 0.0f, 1.0e-3f);
    EXPECT_LT (amplitudeAfter (10000.0, 0.0f), 0.05f);      // two octaves and more above 2 kHz
    EXPECT_NEAR (amplitudeAfter (100.0, 1.0f), 1.0f, 0.03f); // the offset goes, the tone stays
}

TEST (AnalysisBandpass, FiltersOnlyTheFirstCountSamples)
{
    // A constant 1.0 is pure DC, so any sample the filter touched moves away from 1.0. Samples it
    // did not touch stay at exactly 1.0.
    std::vector<float> s (100, 1.0f);
    applyAnalysisBandpass (s, 50, kRate);
    EXPECT_NE (s[49], 1.0f);
    EXPECT_EQ (s[50], 1.0f);
    // A count past the buffer's 100 samples is limited to the buffer, so the filter reaches the
    // last sample without writing beyond it.
    applyAnalysisBandpass (s, 1000, kRate); // more than the buffer holds
    EXPECT_NE (s[99], 1.0f);
}

//==============================================================================
TEST (AllPassSettling, RingDownTimesAndTheirLimits)
{
    // Each case gives an all-pass setting, a sample rate and the exact ring-down length in samples
    // that must come back.
    struct Case
    {
        float freqHz, q;
        double rate;
        int expected;
    };
    // The floor is 12 ms, which is 12 · 48 = 576 samples at 48 kHz. Cases below it return the
    // floor itself. Frequency is clamped to 20..500 Hz and Q to at most 5 before the time is
    // worked out.
    const Case cases[] = {
        { 100.0f, 0.707f, 48000.0, 576 },   // rings down sooner than the 12 ms floor
        { 600.0f, 0.707f, 44100.0, 530 },   // frequency clamped to 500 Hz; floor ceil(529.2)
        { 20.0f, 0.61f, 48000.0, 2331 },    // e⁻⁵ outside 0.4..0.6
        { 20.0f, 0.6f, 48000.0, 3667 },     // e⁻⁸ inside
        { 20.0f, 0.5f, 48000.0, 3313 },     // critically damped: real poles
        { 20.0f, 0.4f, 48000.0, 6156 },
        { 20.0f, 0.39f, 48000.0, 3963 },
        { 20.0f, 20.0f, 48000.0, 19100 },   // Q clamped to 5
        { 10.0f, 0.3f, 96000.0, 11319 },    // frequency clamped to 20 Hz
    };
    for (const auto& c : cases)
        EXPECT_EQ (allPassSettlingSamples (c.freqHz, c.q, c.rate), c.expected) << c.freqHz << " Hz, Q " << c.q << " at " << c.rate;
}

TEST (AllPassSettling, UnusableInputNeverSettles)
{
    // This is the single value returned for any input that cannot be used, so callers can compare
    // against it.
    constexpr int never = 536870911;
    EXPECT_EQ (allPassSettlingSamples (std::nanf (""), 0.707f, 48000.0), never);
    EXPECT_EQ (allPassSettlingSamples (100.0f, INFINITY, 48000.0), never);
    // Rates of zero or below, above 768000, NaN and infinity are all refused.
    for (const double rate : { 0.0, -48000.0, 768001.0, static_cast<double> (NAN), static_cast<double> (INFINITY) })
        EXPECT_EQ (allPassSettlingSamples (100.0f, 0.707f, rate), never) << rate;
    // 768000 itself is accepted, so the upper limit is inclusive.
    EXPECT_LT (allPassSettlingSamples (100.0f, 0.707f, 768000.0), never);
}

//==============================================================================
TEST (PreModeDecision, ADelayMustBeatEveryZeroDelayCandidateByMoreThanFivePoints)
{
    struct Case
    {
        PreModeScores s;
        PreModeChoice expected;
    };
    // The lambda keeps the long aggregate readable in the table. Arguments go in PreModeScores
    // field order, and the last one is optional.
    auto scores = [] (int p0, int f0, int ap0, int af0, int dn, int df, int apd, bool improved, std::optional<int> dd)
    { return PreModeScores { p0, f0, ap0, af0, dn, df, apd, improved, dd }; };
    using enum ProposedAllPass;
    // Reading the cases: the highest of the first four scores is the zero-delay best. A delay is
    // proposed only if its score beats that best by more than 5. For example, 68 against 62 is 6
    // points and wins, while 67 is exactly 5 and loses. Ties favour the plainer choice: no
    // all-pass before an all-pass, and no flip before a flip.
    const Case cases[] = {
        { scores (60, 40, 62, 45, 67, 50, 67, false, {}), { false, false, AtZero, 62 } },   // exactly 5 better: no delay
        { scores (60, 40, 62, 45, 68, 50, 68, false, {}), { true, false, None, 68 } },      // 6 better: plain delay
        { scores (60, 40, 62, 45, 50, 68, 68, false, {}), { true, true, None, 68 } },       // the inverted lag
        { scores (60, 40, 62, 45, 66, 50, 70, true, {}), { true, false, AtDelay, 70 } },    // the all-pass at the lag
        { scores (60, 40, 62, 45, 66, 50, 66, false, 75), { true, false, None, 66 } },      // a second stage argues for the delay
        { scores (60, 40, 62, 45, 60, 50, 64, true, 75), { true, false, AtDelay, 64 } },    // ... and only the first stage is proposed
        { scores (60, 40, 62, 45, 60, 50, 62, false, 67), { false, false, AtZero, 62 } },   // exactly 5 better again
        { scores (50, 55, 56, 58, 50, 50, 50, false, {}), { false, true, AtZeroFlipped, 58 } },
        { scores (50, 55, 56, 56, 50, 50, 50, false, {}), { false, false, AtZero, 56 } },   // ties keep the all-pass without flip
        { scores (50, 55, 55, 55, 50, 50, 50, false, {}), { false, true, None, 55 } },
        { scores (55, 55, 55, 55, 50, 50, 50, false, {}), { false, false, None, 55 } },
    };
    for (const auto& c : cases)
    {
        const auto got = decidePreMode (c.s);
        // The message prints the inputs of a failing row, since the table rows themselves carry no
        // names.
        const auto where = ::testing::Message() << "P0 " << c.s.p0 << " Dn " << c.s.dn << " Df " << c.s.df << " APD " << c.s.apd;
        EXPECT_EQ (got.useDelay, c.expected.useDelay) << where;
        EXPECT_EQ (got.flip, c.expected.flip) << where;
        EXPECT_EQ (got.allPass, c.expected.allPass) << where;
        EXPECT_EQ (got.bestPercent, c.expected.bestPercent) << where;
    }
}

TEST (PostModeLag, NonZeroLagsMustBeatTheBestSoFarByMoreThanFivePoints)
{
    struct Case
    {
        std::vector<LagScores> lags;
        int lag;
        bool flip;
        int best;
    };
    // Lags are visited in list order. A non-zero lag must beat the best so far by more than 5, lag
    // 0 needs only any gain, and the inverted score then has to beat the updated best under the
    // same rule. In the last row, −4 lifts the best to 70, 75 is not more than 5 above 70, and 76
    // is.
    const Case cases[] = {
        { { { -8, 65, 10 }, { 0, 60, 40 } }, 0, false, 60 },            // 5 above the baseline is not enough
        { { { -8, 66, 10 }, { 0, 60, 40 } }, -8, false, 66 },
        { { { 0, 60, 61 } }, 0, true, 61 },                            // at lag 0 any gain counts
        { { { -4, 70, 76 } }, -4, true, 76 },                          // the opposite score must beat the updated best
        { { { -4, 70, 75 } }, -4, false, 70 },
        { { { -4, 70, 10 }, { 4, 75, 10 }, { 8, 76, 10 } }, 8, false, 76 }, // the best so far, not the baseline
    };
    for (const auto& c : cases)
    {
        // 60 is the baseline, the score at the current settings before any lag is tried.
        const auto got = choosePostModeLag (60, c.lags);
        EXPECT_EQ (got.lag, c.lag);
        EXPECT_EQ (got.flip, c.flip);
        EXPECT_EQ (got.bestPercent, c.best);
    }
}

//==============================================================================
TEST (PreModeSearch, IdenticalBassAndKickNeedNoAdjustment)
{
    const auto kick = lowNoise (kSecond, 10);
    // The kick is passed as both inputs, so the current alignment is already perfect and any
    // proposed change must not claim more than a small gain over 100.
    const auto r = analyzeCapture (kick, kick, kRate, {});
    ASSERT_TRUE (r.hasResult);
    EXPECT_FALSE (r.postMode);
    EXPECT_EQ (r.baselinePercent, 100);
    EXPECT_LE (r.bestPercent, r.baselinePercent + 3);
    EXPECT_FALSE (r.flip);
    EXPECT_FALSE (r.allPassOn);
    EXPECT_EQ (r.delayMs, 0.0f);
}

TEST (PreModeSearch, InvertedBassIsFixedByTheFlipAlone)
{
    for (const auto& kick : { lowNoise (kSecond, 11), kickLike (kSecond) })
    {
        // Both a noise kick and the swept hits are used, so the flip is found on broadband and on
        // tonal material. A delay of 0 with gain −1 is an exact inversion, which makes the
        // baseline 0.
        const auto r = analyzeCapture (delayed (kick, 0, -1.0f), kick, kRate, {});
        ASSERT_TRUE (r.hasResult);
        EXPECT_TRUE (r.flip);
        EXPECT_FALSE (r.allPassOn);
        EXPECT_EQ (r.delayMs, 0.0f);
        EXPECT_EQ (r.baselinePercent, 0);
        EXPECT_EQ (r.bestPercent, 100);
    }
}

TEST (PreModeSearch, ALateBassIsMovedEarlier)
{
    const auto kick = lowNoise (kSecond, 12);
    struct Case
    {
        int lateSamples;
        float gain, expectedMs;
    };
    // A bass 144 samples late (3 ms) must be moved 3 ms earlier. 96 samples inverted gives −2 ms
    // plus a flip. A bass 240 samples early gives +5 ms.
    for (const auto& c : { Case { 144, 1.0f, -3.0f }, Case { 96, -1.0f, -2.0f }, Case { -240, 1.0f, 5.0f } })
    {
        const auto r = analyzeCapture (delayed (kick, c.lateSamples, c.gain), kick, kRate, {});
        ASSERT_TRUE (r.hasResult);
        EXPECT_EQ (r.delayMs, c.expectedMs);
        EXPECT_EQ (r.flip, c.gain < 0.0f);
        EXPECT_GE (r.bestPercent, 99);
        EXPECT_LT (r.baselinePercent, 80);
    }
}

TEST (PreModeSearch, AKickRotatedByAGridAllPassIsMatchedByThatAllPass)
{
    const auto bass = lowNoise (kSecond, 13);
    for (const bool inverted : { false, true })
    {
        // The kick is the bass rotated by an all-pass at 120 Hz with Q 1, a setting the search
        // grid contains, so an exact 100 is reachable. The inverted pass also needs the flip on
        // top of the same all-pass.
        const auto kick = delayed (allPassed (bass, 120.0f, 1.0f), 0, inverted ? -1.0f : 1.0f);
        const auto r = analyzeCapture (bass, kick, kRate, {});
        ASSERT_TRUE (r.hasResult);
        EXPECT_TRUE (r.allPassOn);
        EXPECT_EQ (r.allPassFreqHz, 120.0f);
        EXPECT_EQ (r.allPassQ, 1.0f);
        EXPECT_EQ (r.flip, inverted);
        EXPECT_EQ (r.delayMs, 0.0f);
        EXPECT_EQ (r.bestPercent, 100);
    }
}

//==============================================================================
TEST (PostModeSearch, AdjustsDelayAndPolarityAroundTheCurrentSettings)
{
    const auto kick = lowNoise (kSecond, 14);
    // The current settings are 8 ms, flip on and an all-pass at 250 Hz. In the cases, the proposed
    // delay is 8 ms minus the extra lateness (480 samples = 10 ms gives −2 ms), and the proposed
    // flip is the current flip toggled whenever the gain is −1.
    auto context = postContext (8.0f);
    context.flip = true;
    context.allPassOn = true;
    context.allPassFreqHz = 250.0f;
    context.allPassQ = 1.5f;

    struct Case
    {
        int lateSamples;
        float gain;
        bool flip;
        float delayMs;
    };
    // The searched lags run from -864 (−10 ms in total) to +96 (+10 ms) in steps of 4. Walking up
    // from -864, the first lag near a match that clears the baseline by more than 5 points is
    // kept unless a later one beats it by more than 5 again: a lag just before the exact match
    // may win, so delays are checked to within 4 samples.
    for (const auto& c : { Case { 0, -1.0f, false, 8.0f }, Case { 480, 1.0f, true, -2.0f }, Case { -96, 1.0f, true, 10.0f },
                           Case { 864, -1.0f, false, -10.0f } })
    {
        const auto r = analyzeCapture (delayed (kick, c.lateSamples, c.gain), kick, kRate, context);
        ASSERT_TRUE (r.hasResult);
        EXPECT_TRUE (r.postMode);
        EXPECT_EQ (r.flip, c.flip) << c.lateSamples;
        // The tolerance is one 4-sample lag step, 4 / 48 ms, plus a little slack for float
        // rounding.
        EXPECT_NEAR (r.delayMs, c.delayMs, 4.0f / 48.0f + 1.0e-4f) << c.lateSamples;
        EXPECT_GE (r.bestPercent, 95) << c.lateSamples;
        // With no extra lateness, the captured bass is the exact inverse of the kick, so the
        // baseline is near 0 rather than merely below 80.
        EXPECT_LT (r.baselinePercent, c.lateSamples == 0 ? 1 : 80);
        // The all-pass in effect is kept.
        EXPECT_TRUE (r.allPassOn);
        EXPECT_EQ (r.allPassFreqHz, 250.0f);
        EXPECT_EQ (r.allPassQ, 1.5f);
    }
}

TEST (PostModeSearch, NeverLooksBeyondTenMillisecondsInTotal)
{
    const auto kick = lowNoise (kSecond, 15);
    // Matches at 12 ms and at −11 ms in total lie outside the search.
    for (const int late : { -192, 912 })
    {
        // Starting from 8 ms, a lateness of −192 samples (−4 ms) needs 12 ms in total, and 912
        // samples (19 ms) needs −11 ms. Both lie outside ±10 ms, so no lag reaches a match, and
        // the returned delay stays within the limits.
        const auto r = analyzeCapture (delayed (kick, late), kick, kRate, postContext (8.0f));
        ASSERT_TRUE (r.hasResult);
        EXPECT_LT (r.bestPercent, 95) << late;
        EXPECT_GE (r.delayMs, -10.0f);
        EXPECT_LE (r.delayMs, 10.0f);
    }
}

TEST (PostModeSearch, StaysAtTheCurrentDelayWithoutAClearGain)
{
    // Two unrelated signals: no lag agrees clearly better than the current one.
    const auto r = analyzeCapture (whiteNoise (kSecond, 16), whiteNoise (kSecond, 17), kRate, postContext (-3.5f));
    ASSERT_TRUE (r.hasResult);
    EXPECT_EQ (r.delayMs, -3.5f);
    EXPECT_FALSE (r.flip);
    EXPECT_LE (r.bestPercent, r.baselinePercent + 5);
}

//==============================================================================
TEST (ManualAnalysis, SilentOrUnusableCapturesGiveNoResult)
{
    const auto loud = lowNoise (kSecond, 18);
    const std::vector<float> silent (kSecond, 0.0f), faint (kSecond, 0.0009f);
    const ManualAnalysisResult defaults;
    struct Case
    {
        const std::vector<float>& bass;
        const std::vector<float>& kick;
        double rate;
    };
    const std::vector<float> none;
    // The cases cover a silent kick, a bass below the pair threshold, empty buffers, and sample
    // rates of zero, NaN and far above any usable value. Each must return the default result
    // fields rather than partial scores.
    for (const auto& c : { Case { loud, silent, kRate }, Case { faint, loud, kRate }, Case { none, none, kRate },
                           Case { loud, loud, 0.0 }, Case { loud, loud, static_cast<double> (NAN) }, Case { loud, loud, 1.0e12 } })
    {
        const auto r = analyzeCapture (c.bass, c.kick, c.rate, {});
        EXPECT_FALSE (r.hasResult);
        EXPECT_EQ (r.baselinePercent, defaults.baselinePercent);
        EXPECT_EQ (r.bestPercent, defaults.bestPercent);
        EXPECT_EQ (r.before.state, defaults.before.state);
        EXPECT_EQ (r.after.percent, defaults.after.percent);
    }
}

TEST (ManualAnalysis, NonFiniteSamplesCountAsSilence)
{
    const auto kick = lowNoise (kSecond, 19);
    auto bass = delayed (kick, 0, -1.0f);
    auto zeroed = bass;
    for (const int i : { 100, 20000, 47999 })
    {
        // NaN and infinity are placed at the first sample region, the middle and the very last
        // sample, 47999.
        bass[static_cast<size_t> (i)] = i == 20000 ? INFINITY : NAN;
        zeroed[static_cast<size_t> (i)] = 0.0f;
    }
    const auto r = analyzeCapture (bass, kick, kRate, {});
    EXPECT_TRUE (r.hasResult);
    EXPECT_TRUE (r.flip);
    // The proposal must equal the one for the same bass with those samples set to zero, which
    // shows that non-finite values are read as silence.
    expectSameProposal (r, analyzeCapture (zeroed, kick, kRate, {}));
}

TEST (ManualAnalysis, PredictionsShowTheProposalImprovingTheLowEnd)
{
    const auto kick = kickLike (kSecond);
    struct Case
    {
        std::vector<float> bass;
        AnalysisContext context;
    };
    // The cases cover an inverted kick, 2 ms late and inverted, an inverted kick in post mode at 2
    // ms, and 4 ms late in post mode at 0 ms.
    const Case cases[] = {
        { delayed (kick, 0, -1.0f), {} },
        { delayed (kick, 96, -1.0f), {} },
        { delayed (kick, 0, -1.0f), postContext (2.0f) },
        { delayed (kick, 192), postContext (0.0f) },
    };
    for (const auto& c : cases)
    {
        const auto r = analyzeCapture (c.bass, kick, kRate, c.context);
        ASSERT_TRUE (r.hasResult);
        EXPECT_GT (r.after.percent, r.before.percent) << (c.context.postMode ? "post" : "pre") << ", " << r.delayMs << " ms";
        // Beyond simply improving, the predicted low end after applying the proposal must read
        // above 90 percent.
        EXPECT_GT (r.after.percent, 90.0f);
    }
}

//==============================================================================
// The all-pass bank must run each lane exactly as the alignment stage's own filter runs, so the
// reference here is AllPassFilter followed by a plain sequential sum.
TEST (SearchKernels, AllPassBankMatchesTheAlignmentFilterExactly)
{
    // Quiet stretches, tiny values and a loud part, so that pairs are skipped on either side.
    auto x = lowNoise (3001, 20), y = lowNoise (3001, 21);
    // Scaling by 0.001 brings x near the 0.001 skip threshold on 500..899, and y is zero on
    // 700..1499. Their overlap, 700..899, has pairs quiet on both sides that are skipped, while
    // other stretches are quiet on one side only and still count.
    for (size_t i = 500; i < 900; ++i)
        x[i] *= 0.001f;
    for (size_t i = 700; i < 1500; ++i)
        y[i] = 0.0f;
    const int count = static_cast<int> (x.size());

    std::vector<AllPassCoefficients> bank;
    std::vector<std::pair<float, float>> settings;
    // The 37 settings run from 30 to 30 + 47·36 = 1722 Hz. Q cycles through the first four
    // allPassQValues, so every Q meets many frequencies.
    for (int k = 0; k < 37; ++k) // not a multiple of any vector width
    {
        settings.emplace_back (30.0f + 47.0f * static_cast<float> (k), allPassQValues[static_cast<size_t> (k % 4)]);
        bank.push_back (allPassCoefficients (settings.back().first, settings.back().second, kRate));
    }

    for (const auto* kernels : supportedSearchKernels())
        for (const int lag : { 0, 17, -333, 2999, -3001, 5000 })
        {
            std::vector<CorrelationSums> sums (bank.size());
            kernels->correlateAllPassed (x.data(), y.data(), count, lag, bank.data(), static_cast<int> (bank.size()), sums.data());
            for (size_t k = 0; k < bank.size(); ++k)
            {
                const auto filtered = allPassed (x, settings[k].first, settings[k].second);
                CorrelationSums expected;
                // For a negative lag, i starts at −lag so that i + lag is never below zero. For a
                // positive lag, i stops at count − lag.
                for (int i = std::max (0, -lag); i < std::min (count, count - lag); ++i)
                {
                    const float a = filtered[static_cast<size_t> (i)], b = y[static_cast<size_t> (i + lag)];
                    if (std::abs (a) < 0.001f && std::abs (b) < 0.001f)
                        continue;
                    ++expected.pairs;
                    // Each product is formed in double from float samples and added in index
                    // order. Because the checks below use exact equality, a kernel that sums in
                    // any other order or precision fails.
                    expected.xy += static_cast<double> (a) * b;
                    expected.xx += static_cast<double> (a) * a;
                    expected.yy += static_cast<double> (b) * b;
                }
                ASSERT_EQ (sums[k].pairs, expected.pairs) << kernels->name << ", lag " << lag << ", filter " << k;
                ASSERT_EQ (sums[k].xy, expected.xy) << kernels->name << ", lag " << lag << ", filter " << k;
                ASSERT_EQ (sums[k].xx, expected.xx) << kernels->name << ", lag " << lag << ", filter " << k;
                ASSERT_EQ (sums[k].yy, expected.yy) << kernels->name << ", lag " << lag << ", filter " << k;
            }
        }
}

TEST (SearchKernels, EverySetCountsTheSamePairsAndSigns)
{
    auto x = lowNoise (1003, 22), y = lowNoise (1003, 23);
    for (size_t i = 200; i < 400; ++i)
        x[i] *= 0.0005f;
    // The first supported set is the plain loops, and every other set is measured against it.
    const auto& reference = *supportedSearchKernels().front();
    for (const auto* kernels : supportedSearchKernels())
        for (const int lag : { 0, 1, -15, 1002, -1003, 70000 })
        {
            const auto a = kernels->correlate (x.data(), y.data(), 1003, lag), b = reference.correlate (x.data(), y.data(), 1003, lag);
            EXPECT_EQ (a.pairs, b.pairs) << kernels->name << ", lag " << lag;
            // Unlike the all-pass bank, the sums may differ by rounding, within 1e-12 relative to
            // the signal energy. Pair and sign counts must still match exactly.
            EXPECT_NEAR (a.xy, b.xy, 1.0e-12 * std::max (1.0, b.xx + b.yy));
            EXPECT_NEAR (a.xx, b.xx, 1.0e-12 * std::max (1.0, b.xx));
            EXPECT_NEAR (a.yy, b.yy, 1.0e-12 * std::max (1.0, b.yy));
            const auto s = kernels->countSigns (x.data(), y.data(), 1003, lag), t = reference.countSigns (x.data(), y.data(), 1003, lag);
            EXPECT_EQ (s.pairs, t.pairs) << kernels->name << ", lag " << lag;
            EXPECT_EQ (s.sameSign, t.sameSign) << kernels->name << ", lag " << lag;
        }
}

TEST (SearchKernels, FastKernelsProposeWhatThePlainLoopsPropose)
{
    const auto kick = kickLike (kSecond), bass = bassLine (kSecond);
    const auto& plain = *supportedSearchKernels().front();
    struct Case
    {
        std::vector<float> bass;
        AnalysisContext context;
    };
    // The middle case rotates the kick at 90 Hz with Q 0.5, then makes it 60 samples late and
    // inverted, so a delay, a flip and an all-pass are all in play at once.
    const Case cases[] = {
        { bass, {} },                               // unrelated: every stage runs, the second all-pass included
        { delayed (allPassed (kick, 90.0f, 0.5f), 60, -1.0f), {} },
        { bass, postContext (1.3f) },
    };
    for (const auto& c : cases)
        expectSameProposal (analyzeCapture (c.bass, kick, kRate, c.context), analyzeCapture (c.bass, kick, kRate, c.context, plain));
}
