/*
 * Tests ManualAnalysisSession, the ANALYZE button's logic: press starts an analysis or says why it
 * cannot, tick advances it, and the session ends in a suggestion or back at idle, with its text,
 * overlay and button label. A press while a suggestion is shown applies it, and cancel drops it.
 * SessionRig drives a TransportRig with the bass and kick as sample functions, and the session is
 * built on that rig's processor, so rig has to be declared before session. Most tests play a
 * little over one second before the first press, because a shorter capture is refused.
 */
#include "helpers/TransportRig.h"
#include "processor/ManualAnalysisSession.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using State = ManualAnalysisSession::State;
using Overlay = ManualAnalysisSession::Overlay;

// One second in samples at 48 kHz.
constexpr int kSecond = 48000;

// A kick on every beat at 120 BPM: a pitch-swept sine that decays in about 150 ms, with a 10 ms
// 1 kHz click on top. Without the click a lag a few samples off would score within the search's
// margin for smaller lags, and the proposal would round to a neighbouring tenth.
float kick (std::int64_t n)
{
    // 24000 samples are one beat at 120 BPM and 48 kHz, so t restarts at every beat.
    const double t = static_cast<double> (n % 24000) / 48000.0;
    // The phase is the integral of 50 + 60·e^(−t/0.03) Hz, so the pitch falls from 110 Hz towards
    // 50 Hz.
    const double phase = 2.0 * std::numbers::pi * (50.0 * t + 60.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
    const double click = t < 0.01 ? std::sin (2.0 * std::numbers::pi * 1000.0 * t) : 0.0;
    // Each part is scaled by 0.5, so the sum stays within full scale.
    return static_cast<float> (0.5 * std::sin (phase) * std::exp (-t / 0.15) + 0.5 * click);
}

struct SessionRig
{
    // The test for a missing sidechain passes 0 as the last value; the session is built from
    // rig.processor(), which relies on rig being built first.
    explicit SessionRig (HarnessConfig config = { 48000.0, 512, 2, 1 }) : rig ({}, config), session (rig.processor()) {}

    // Ticks as the editor's status timer does, playing audio between ticks, until the analysis
    // is no longer running.
    void analyse (const TransportRig::Signal& bass, const TransportRig::Signal& kickSignal)
    {
        session.press();
        // Only succeeds if enough audio has been played before analyse is called.
        ASSERT_EQ (session.getState(), State::analysing);
        // Each tick plays 4800 samples (0.1 s); at most 400 ticks, 40 s of audio.
        for (int tick = 0; tick < 400 && session.getState() == State::analysing; ++tick)
        {
            rig.run (4800, bass, kickSignal);
            session.tick();
            // The first 13 ticks run without waiting; later ones wait 10 ms each, so a result that
            // needs wall-clock time can arrive, at most about 3.9 s in all.
            if (tick > 12)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ASSERT_NE (session.getState(), State::analysing) << "no result";
    }

    // The raw value is in the parameter's own units, such as milliseconds for delayMs.
    float parameter (const char* id) { return rig.processor().parameters.getRawParameterValue (id)->load(); }

    TransportRig rig;
    ManualAnalysisSession session;
};

// The bass as the kick with its polarity inverted, so the two cancel completely.
float inverted (std::int64_t n)
{
    return -kick (n);
}
} // namespace

TEST (ManualAnalysisSession, APressThatCannotStartSaysWhy)
{
    // A last value of 0 leaves no sidechain, so the press fails even after two seconds of audio
    // and stays idle.
    SessionRig noSidechain ({ 48000.0, 512, 2, 0 });
    noSidechain.rig.run (2 * kSecond, kick);
    noSidechain.session.press();
    EXPECT_EQ (noSidechain.session.getText(), "No sidechain signal detected.\nRoute your kick to the sidechain input.");
    EXPECT_EQ (noSidechain.session.getOverlay(), Overlay::message);
    EXPECT_EQ (noSidechain.session.getState(), State::idle);

    SessionRig early;
    // Half a second is too little capture; the other tests play kSecond + 512 first.
    early.rig.run (kSecond / 2, inverted, kick);
    early.session.press();
    EXPECT_EQ (early.session.getText(), "Not enough audio captured.\nPlay audio for a few seconds first.");
    EXPECT_EQ (early.session.getButtonText(), "ANALYZE");
}

TEST (ManualAnalysisSession, AnInvertedBassIsOfferedTheFlipAndApplyWritesIt)
{
    SessionRig s;
    s.rig.run (kSecond + 512, inverted, kick);
    s.analyse (inverted, kick);

    ASSERT_EQ (s.session.getState(), State::suggestion);
    EXPECT_EQ (s.session.getOverlay(), Overlay::suggestion);
    EXPECT_EQ (s.session.getButtonText(), "APPLY");
    EXPECT_TRUE (s.session.getText().startsWith ("Delay: +0.0ms  |  Flip: Yes\nAlignment: ")) << s.session.getText();
    EXPECT_TRUE (s.session.getText().endsWith ("\nCaptured audio; recheck the live meter after APPLY."));

    // ANALYZE reading APPLY applies, exactly like the oscilloscope's button.
    s.session.press();
    EXPECT_TRUE (s.rig.processor().polarityFlip.load());
    EXPECT_FLOAT_EQ (s.parameter ("delayMs"), 0.0f);
    EXPECT_EQ (s.session.getState(), State::idle);
    EXPECT_EQ (s.session.getOverlay(), Overlay::none);
    EXPECT_EQ (s.session.getButtonText(), "ANALYZE");
}

TEST (ManualAnalysisSession, ABassLateByThreeMillisecondsIsMovedEarlier)
{
    // 144 samples at 48 kHz are 3 ms, so the suggested delay is −3.0 ms.
    const auto late = [] (std::int64_t n) { return kick (n - 144); };
    SessionRig s;
    s.rig.run (kSecond + 512, late, kick);
    s.analyse (late, kick);
    ASSERT_EQ (s.session.getState(), State::suggestion) << s.session.getText();
    EXPECT_FLOAT_EQ (s.session.getResult().delayMs, -3.0f);
    s.session.apply();
    EXPECT_FLOAT_EQ (s.parameter ("delayMs"), -3.0f);
}

TEST (ManualAnalysisSession, InArdourTheKickDeliveredOneLatencyLateIsStillInStepWithTheBass)
{
    // Ardour hands the sidechain over on the timeline of the plug-in's output, 960 samples after
    // the bass it belongs with. ANALYZE must still see the two as they play together.
    // Also with the linear-phase split on (its 512 samples are part of the latency) and ANALYZE
    // listening after the Dowsen module, to the output and the kick as the meters hear them.
    struct Case
    {
        const char* name;
        bool postWithSplit;
        int latency;
    };
    // 1472 = 960 + the split's 512 samples.
    for (const auto& c : { Case { "before the duck", false, 960 }, Case { "after the duck, split on", true, 1472 } })
    {
        SCOPED_TRACE (c.name);
        const auto kickAsArdourSendsIt = [&c] (std::int64_t n) { return kick (n - c.latency); };
        SessionRig s;
        s.rig.processor().setArdourConventions (true);
        if (c.postWithSplit)
        {
            s.rig.harness.setParameter (lumetta::param::dowsenOn, 1.0f);
            s.rig.harness.setParameter (lumetta::param::duckDepth, 0.0f);
            s.rig.harness.setParameter (lumetta::param::scLpXover, 1.0f);
        }
        s.rig.run (kSecond + 512, inverted, kickAsArdourSendsIt);
        // Checks that the reported latency matches the kick's shift before relying on it.
        ASSERT_EQ (s.rig.processor().getLatencySamples(), c.latency);
        s.analyse (inverted, kickAsArdourSendsIt);
        ASSERT_EQ (s.session.getState(), State::suggestion) << s.session.getText();
        EXPECT_TRUE (s.session.getText().startsWith ("Delay: +0.0ms  |  Flip: Yes\n")) << s.session.getText();
    }
}

TEST (ManualAnalysisSession, CancelChangesNothing)
{
    SessionRig s;
    s.rig.run (kSecond + 512, inverted, kick);
    s.analyse (inverted, kick);
    ASSERT_EQ (s.session.getState(), State::suggestion);
    s.session.cancel();
    EXPECT_FALSE (s.rig.processor().polarityFlip.load());
    EXPECT_EQ (s.session.getOverlay(), Overlay::none);
    EXPECT_EQ (s.session.getButtonText(), "ANALYZE");
    // After cancel there is no suggestion left, so apply leaves the flip off.
    s.session.apply(); // nothing is shown any more
    EXPECT_FALSE (s.rig.processor().polarityFlip.load());
}

TEST (ManualAnalysisSession, ASilentCaptureSaysNoAudio)
{
    SessionRig s;
    const TransportRig::Signal silence = [] (std::int64_t) { return 0.0f; };
    s.rig.run (kSecond + 512, kick, silence);
    // Silence on the kick side ends in the no-audio message and back at idle.
    s.analyse (kick, silence);
    EXPECT_EQ (s.session.getText(), "No audio detected.\nPlay audio for a few seconds and try again.");
    EXPECT_EQ (s.session.getState(), State::idle);
    EXPECT_EQ (s.session.getButtonText(), "ANALYZE");
}

TEST (ManualAnalysisSession, PhaseFollowTakesOverFromAShownSuggestion)
{
    SessionRig s;
    s.rig.run (kSecond + 512, inverted, kick);
    s.analyse (inverted, kick);
    ASSERT_EQ (s.session.getState(), State::suggestion);

    s.rig.harness.setParameter ("phaseFollow", 1.0f);
    // With phaseFollow on, the press dismisses the suggestion without applying its flip.
    s.session.press();
    EXPECT_EQ (s.session.getState(), State::idle);
    EXPECT_EQ (s.session.getOverlay(), Overlay::none);
    EXPECT_FALSE (s.rig.processor().polarityFlip.load());
}

TEST (ManualAnalysisSession, MovingTheDelayRestartsTheCapture)
{
    SessionRig s;
    s.rig.run (kSecond + 512, inverted, kick);
    ASSERT_TRUE (s.rig.processor().getPhaseAnalyzer().isCaptureFull());
    s.rig.harness.setParameter ("delayMs", 1.5f);
    s.rig.run (512, inverted, kick);
    // Changing the delay empties the capture; one more second fills it again.
    EXPECT_FALSE (s.rig.processor().getPhaseAnalyzer().isCaptureFull());
    s.rig.run (kSecond, inverted, kick);
    EXPECT_TRUE (s.rig.processor().getPhaseAnalyzer().isCaptureFull());
}

TEST (ManualAnalysisSession, ApplyWritesTheAllPassClampedAndSwitchesItOffWhenNotProposed)
{
    SessionRig s;
    auto& p = s.rig.processor();
    // A hand-built result, so applyAnalysis is tested without an analysis.
    ManualAnalysisResult r;
    r.hasResult = true;
    r.delayMs = 2.5f;
    r.allPassOn = true;
    r.allPassFreqHz = 140.0f;
    r.allPassQ = 9.0f;
    p.applyAnalysis (r);
    EXPECT_FLOAT_EQ (s.parameter ("delayMs"), 2.5f);
    EXPECT_FLOAT_EQ (s.parameter ("allPassFreq"), 140.0f);
    EXPECT_TRUE (p.allPassOn.load());
    EXPECT_FLOAT_EQ (p.allPassFreqHz.load(), 140.0f);
    // A Q of 9 is stored as 5, while the frequency of 140 Hz is kept as given.
    EXPECT_FLOAT_EQ (p.allPassQ.load(), 5.0f);

    r.allPassOn = false;
    // A result with the all-pass off switches off an all-pass that was on.
    p.applyAnalysis (r);
    EXPECT_FALSE (p.allPassOn.load());
}
