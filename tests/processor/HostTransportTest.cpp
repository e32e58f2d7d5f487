/*
 * Tests how HostTransport turns a play head's position into one transport snapshot: play state,
 * tempo, beat position and loop points. read fills the snapshot, and current returns it until the
 * next read. With extrapolation switched on, advance moves the last playing position on by samples
 * times tempo, so blocks that arrive without a position keep playing. The last two tests check
 * that only an LV2 processor keeps playing without a position, and that beats are worked out from
 * the sample frame and moved by the latency when setArdourConventions is on.
 */
#include "helpers/ProcessorHarness.h"
#include "processor/HostTransport.h"

#include <gtest/gtest.h>

#include <optional>

TEST (HostTransport, ReadsTempoPlayStatePositionAndALoopWithFinitePoints)
{
    ManualPlayHead head;
    head.setPlaying (true, 128.0, 7.5);
    head.position->setIsLooping (true);
    head.position->setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 12.0 });

    HostTransport t;
    // read returns a reference to the snapshot held inside t, so s is only checked here, before
    // the next read overwrites it.
    const auto& s = t.read (&head);
    EXPECT_TRUE (s.playing);
    EXPECT_TRUE (s.hasTempo);
    EXPECT_EQ (s.bpm, 128.0);
    EXPECT_TRUE (s.hasPosition);
    EXPECT_EQ (s.ppq, 7.5);
    EXPECT_TRUE (s.looping);
    EXPECT_EQ (s.loopStartPpq, 4.0);
    EXPECT_EQ (s.loopEndPpq, 12.0);
    EXPECT_TRUE (s.startedPlaying);
    // The second read still sees the transport playing, so startedPlaying clears; it marks only
    // the change from stopped to playing.
    EXPECT_FALSE (t.read (&head).startedPlaying); // only the first playing block

    // A loop whose start lies after its end is reported as not looping.
    head.position->setLoopPoints (juce::AudioPlayHead::LoopPoints { 12.0, 4.0 });
    EXPECT_FALSE (t.read (&head).looping);
    head.position->setBpm (std::numeric_limits<double>::quiet_NaN());
    // A NaN tempo reads as 120 BPM, while hasTempo stays false.
    EXPECT_EQ (t.read (&head).bpm, 120.0);
    EXPECT_FALSE (t.current().hasTempo);
}

TEST (HostTransport, MissingPositionMeansNoTransportUnlessExtrapolating)
{
    ManualPlayHead head;
    head.setPlaying (true, 120.0, 0.0);
    HostTransport plain;
    plain.read (&head);
    head.clear();
    // Once the position is gone, playing is false, but the snapshot keeps the last tempo.
    EXPECT_FALSE (plain.read (&head).playing);
    EXPECT_EQ (plain.current().bpm, 120.0);
    EXPECT_FALSE (plain.read (nullptr).playing);
}

TEST (HostTransport, ExtrapolatesALastKnownPlayingPositionBySamplesTimesTempo)
{
    ManualPlayHead head;
    head.setPlaying (true, 90.0, 2.0);
    HostTransport t;
    t.setExtrapolatesMissingPositions (true);
    t.read (&head);
    // Advancing before the position disappears gives the extrapolation one block to add: 480 × 90
    // / 60 / 48000 = 0.015 beats.
    t.advance (480, 48000.0);
    head.clear();

    // 480 samples at 90 BPM and 48 kHz are 0.015 beats.
    const auto& s = t.read (&head);
    EXPECT_TRUE (s.playing);
    EXPECT_EQ (s.bpm, 90.0);
    EXPECT_NEAR (s.ppq, 2.015, 1.0e-12);
    EXPECT_FALSE (s.startedPlaying);
    for (int i = 0; i < 99; ++i)
    {
        t.advance (480, 48000.0);
        t.read (&head);
    }
    // One advance plus 99 more make 100 steps of 0.015, so 2.0 + 1.5 = 3.5; the wider tolerance
    // allows for rounding that builds up.
    EXPECT_NEAR (t.current().ppq, 2.0 + 100 * 0.015, 1.0e-9);

    // A fresh position from the host wins over the extrapolation.
    head.setPlaying (true, 90.0, 16.0);
    EXPECT_EQ (t.read (&head).ppq, 16.0);

    // A stopped transport is not extrapolated into playing.
    head.setPlaying (false, 90.0, 16.0);
    t.read (&head);
    head.clear();
    EXPECT_FALSE (t.read (&head).playing);
}

TEST (HostTransport, ExtrapolationWrapsAtTheLoopEnd)
{
    ManualPlayHead head;
    head.setPlaying (true, 120.0, 7.9);
    head.position->setIsLooping (true);
    head.position->setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 8.0 });
    HostTransport t;
    t.setExtrapolatesMissingPositions (true);
    t.read (&head);
    t.advance (4800, 48000.0); // 0.2 beats
    // advance moves current without a read: 7.9 + 0.2 = 8.1 passes the loop end at 8 and wraps
    // back by the loop's 4 beats to 4.1.
    EXPECT_NEAR (t.current().ppq, 4.1, 1.0e-12);
}

TEST (HostTransport, AnLv2InstanceKeepsPlayingOnCyclesWithoutAPosition)
{
    // Sets the wrapper type for processors created inside the scope, then resets it to undefined
    // so later harnesses are not affected.
    struct WrapperTypeScope
    {
        explicit WrapperTypeScope (juce::AudioProcessor::WrapperType t) { juce::AudioProcessor::setTypeOfNextNewPlugin (t); }
        ~WrapperTypeScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    };

    std::unique_ptr<ProcessorHarness> lv2, vst3;
    {
        const WrapperTypeScope scope (juce::AudioProcessor::wrapperType_LV2);
        lv2 = std::make_unique<ProcessorHarness>();
    }
    {
        const WrapperTypeScope scope (juce::AudioProcessor::wrapperType_VST3);
        vst3 = std::make_unique<ProcessorHarness>();
    }
    ASSERT_EQ (lv2->processor().wrapperType, juce::AudioProcessor::wrapperType_LV2);

    for (auto* h : { lv2.get(), vst3.get() })
    {
        h->playHead.setPlaying (true, 140.0, 8.0);
        // Each processor plays 512 samples with a position, then 1024 without one.
        h->runSilence (512);
        h->playHead.clear();
        h->runSilence (1024);
    }
    EXPECT_TRUE (lv2->processor().hostPlaying.load());
    EXPECT_EQ (lv2->processor().hostBpm.load(), 140.0);
    // Four blocks of 512 at 140 BPM and 48 kHz: 2048 * 140 / 60 / 48000 beats on from 8.
    lv2->runSilence (512);
    EXPECT_NEAR (lv2->processor().getTransport().ppq, 8.0 + 2048.0 * 140.0 / 60.0 / 48000.0, 1.0e-9);

    EXPECT_FALSE (vst3->processor().hostPlaying.load());
}

TEST (HostTransport, BeatsComeFromSamplesWhenTheHostGivesNoneAndArdoursPositionMovesToTheInput)
{
    // Ardour's LV2 time messages carry the frame, the tempo and the bar, but no beat; Ardour
    // reports the position of the plug-in's output, the latency behind its input; and its beats
    // come in ticks of 1/1920 beat.
    struct Case
    {
        const char* name;
        std::optional<double> beat;
        bool ardour;
        double expectedPpq;
    };
    // 96000 samples at 120 BPM and 48 kHz are 4 beats; 960 samples of latency 0.04 beats.
    const Case cases[] {
        { "beat given", 3.5, false, 3.5 },
        { "frame only", std::nullopt, false, 4.0 },
        { "beat given in Ardour, a tempo change earlier", 3.5, true, 3.54 },
        { "frame only in Ardour", std::nullopt, true, 4.04 },
        { "beat rounded to a tick in Ardour", 4.0 + 0.9 / 1920.0, true, 4.04 },
        { "beat rounded to a tick elsewhere", 4.0 + 0.9 / 1920.0, false, 4.0 + 0.9 / 1920.0 },
    };
    for (const auto& c : cases)
    {
        ManualPlayHead head;
        head.setPlaying (true, 120.0);
        head.position->setTimeInSamples (96000);
        head.position->setPpqPosition (c.beat);
        HostTransport t;
        t.setArdourConventions (c.ardour);
        // The frame 96000 at 48 kHz and 120 BPM is 4 beats; under the convention, 960 samples of
        // latency add 960 × 2 / 48000 = 0.04 beats.
        const auto& s = t.read (&head, 48000.0, 960);
        EXPECT_TRUE (s.hasPosition) << c.name;
        // A given beat within a tick of the frame-derived 4.0 gives way to it under the
        // convention, giving 4.04; a beat further off, like 3.5, is kept and only moved.
        EXPECT_NEAR (s.ppq, c.expectedPpq, 1.0e-12) << c.name;
    }

    // Without a tempo nothing can be derived, and without a rate nothing is moved.
    ManualPlayHead head;
    head.position.emplace();
    head.position->setIsPlaying (true);
    head.position->setTimeInSamples (96000);
    HostTransport t;
    t.setArdourConventions (true);
    // Without a tempo, the frame cannot become beats, so there is no position.
    EXPECT_FALSE (t.read (&head, 48000.0, 960).hasPosition);
    head.setPlaying (true, 120.0, 3.5);
    // Without a rate and a latency, the host's 3.5 is used unmoved, even under the convention.
    EXPECT_EQ (t.read (&head).ppq, 3.5);
}
