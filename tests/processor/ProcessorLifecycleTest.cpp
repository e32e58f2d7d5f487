/*
 * Checks the processor's fixed identity, its accepted bus layouts, the latency and tail it
 * reports, the clearing of MIDI and sidechain channels, sidechain presence and activity, host
 * tempo intake, and destruction off the message thread. Most tests drive a ProcessorHarness. Its
 * processBlock and runSilence feed buffers through the processor, and its playHead supplies the
 * host's tempo and play state. The tests then read back atomics that the processor publishes. The
 * last test pumps JUCE's message queue on the main thread while a second thread builds and
 * destroys instances.
 */
#include "editor/PluginEditor.h"
#include "helpers/ProcessorHarness.h"

#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

// What JUCE's Linux plug-in wrappers run as their own message thread: one message at a time.
namespace juce::detail
{
// Declared here so the last test can run the message queue one message at a time on the test's
// main thread. When nothing is pending, the loop below sleeps 1 ms before trying again.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using Set = juce::AudioChannelSet;

TEST (ProcessorLifecycle, IdentityAndProgramsAreFixed)
{
    // As the plug-in binary builds it: with its editor. The headless tools build it without one.
    LumettaAudioProcessor p (&createLumettaEditor);
    // A default-constructed processor gets no editor factory, so only p, given
    // createLumettaEditor, reports an editor.
    EXPECT_FALSE (LumettaAudioProcessor().hasEditor());
    EXPECT_EQ (p.getName(), "Lumetta Beta 2");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // These are ASSERT rather than EXPECT because the getBus calls below index input buses 0 and
    // 1, which would not exist if the counts were wrong.
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Main");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // Both inputs and the output start enabled and stereo.
    for (auto* bus : { p.getBus (true, 0), p.getBus (true, 1), p.getBus (false, 0) })
    {
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_EQ (bus->getCurrentLayout(), Set::stereo());
    }
}

TEST (ProcessorLifecycle, BusLayoutsAcceptedAndRefused)
{
    // Fields are listed as main, out, side, but the layout below adds side as the second input
    // bus, matching the bus order checked in the first test.
    struct Case
    {
        Set main, out, side;
        bool accepted;
    };
    // In the accepted rows, main and output are equal (mono or stereo) and the sidechain is mono,
    // stereo or disabled. The refused rows mismatch main and output, disable both, use 5.1, or
    // give the sidechain four channels.
    const Case cases[] {
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::mono(), Set::stereo(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::stereo(), Set::quadraphonic(), false },
    };
    LumettaAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.out);
        // The streamed descriptions name a failing row as main / side -> out.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.main.getDescription() << " / " << c.side.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorLifecycle, ReportedLatencyAndTailFollowTheRate)
{
    struct Case
    {
        double rate;
        int latency;
        double tail;
    };
    // Latency is 20 ms at each rate (48000 x 0.02 = 960, 44100 x 0.02 = 882, 96000 x 0.02 = 1920),
    // while the tail stays 0.05 s.
    for (const auto c : { Case { 48000.0, 960, 0.05 }, Case { 44100.0, 882, 0.05 }, Case { 96000.0, 1920, 0.05 } })
    {
        ProcessorHarness h ({ c.rate, 512, 2, 2 });
        EXPECT_EQ (h.processor().getLatencySamples(), c.latency);
        EXPECT_NEAR (h.processor().getTailLengthSeconds(), c.tail, 1.0e-12);
    }
}

TEST (ProcessorLifecycle, MidiIsAlwaysClearedAndSidechainChannelsAreClearedOnOutput)
{
    ProcessorHarness h;
    // Four channels: two for the main bus and two for the sidechain, which processing must zero.
    juce::AudioBuffer<float> buffer = signals::constant (4, 256, 0.25f);
    juce::MidiBuffer midi;
    // A note-on at sample 3 that processing must drop, since the processor neither accepts nor
    // produces MIDI.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    h.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    // A magnitude of exactly 0 means each sample of channels 2 and 3 was zeroed, not just
    // attenuated.
    for (int ch = 2; ch < 4; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << "channel " << ch;
}

TEST (ProcessorLifecycle, MonoMainBusGivesOneOutputChannelAndClearsTheSidechain)
{
    ProcessorHarness h ({ 48000.0, 512, 1, 2 });
    // Three channels: one main, then the two sidechain channels.
    auto buffer = signals::constant (3, 2048, 0.25f);
    h.processBlock (buffer);
    // Sample 1500 lies beyond the 960-sample latency reported at 48 kHz, so the 0.25 constant is
    // expected there.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 1500), 0.25f);
    // Channels 1 and 2, the sidechain in this layout, come back zeroed, leaving one output
    // channel.
    EXPECT_EQ (buffer.getMagnitude (1, 0, 2048), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 2048), 0.0f);
}

TEST (ProcessorLifecycle, KickGoesInactiveTwoSecondsAfterItsLastSignalWhilePresenceStays)
{
    ProcessorHarness h; // 48 kHz, 512-sample blocks: a block is 1/93.75 s
    juce::AudioBuffer<float> block (4, 512);
    block.clear();
    // One pulse of 0.5 on both sidechain channels is enough to mark the sidechain present and
    // active.
    block.setSample (2, 100, 0.5f);
    block.setSample (3, 100, 0.5f);
    h.processBlock (block);
    EXPECT_TRUE (h.processor().sidechainPresent.load());
    EXPECT_TRUE (h.processor().sidechainActive.load());

    // Kick signal at or below 1e-4 counts as none.
    int silentBlocks = 0;
    // The 1000-block cap makes a sidechain that never goes inactive fail the count below instead
    // of looping forever.
    while (h.processor().sidechainActive.load() && silentBlocks < 1000)
    {
        block.clear();
        block.setSample (2, 0, 1.0e-4f);
        block.setSample (3, 0, 1.0e-4f);
        h.processBlock (block);
        ++silentBlocks;
    }
    EXPECT_EQ (silentBlocks, 188); // 188 * 512 / 48000 = 2.0053 s, 187 blocks = 1.9947 s
    // Presence follows the channels being there, not the signal, so it outlasts activity.
    EXPECT_TRUE (h.processor().sidechainPresent.load());

    // Releasing resources clears the active flag at once.
    h.processor().releaseResources();
    EXPECT_FALSE (h.processor().sidechainActive.load());
}

TEST (ProcessorLifecycle, SidechainIsAbsentWithoutABusOrWithoutItsChannels)
{
    // No sidechain bus at all.
    ProcessorHarness noBus ({ 48000.0, 512, 2, 0 });
    noBus.runSilence (512, 0.1f);
    EXPECT_FALSE (noBus.processor().sidechainPresent.load());
    EXPECT_FALSE (noBus.processor().sidechainActive.load());

    // The default harness has a sidechain bus, but this buffer carries only the two main channels.
    ProcessorHarness shortBuffer;
    auto twoChannels = signals::constant (2, 512, 0.1f);
    shortBuffer.processBlock (twoChannels);
    EXPECT_FALSE (shortBuffer.processor().sidechainPresent.load());
}

TEST (ProcessorLifecycle, TempoAndPlayStateComeFromTheHost)
{
    ProcessorHarness h;
    // Before the host reports a tempo, the processor holds 120 BPM with neither tempo nor play
    // state.
    h.runSilence (512);
    EXPECT_EQ (h.processor().hostBpm.load(), 120.0);
    EXPECT_FALSE (h.processor().hostHasTempo.load());
    EXPECT_FALSE (h.processor().hostPlaying.load());

    // Once the play head reports playing at 93.5 BPM, the next block copies both into the atomics.
    h.playHead.setPlaying (true, 93.5, 4.0);
    h.runSilence (512);
    EXPECT_EQ (h.processor().hostBpm.load(), 93.5);
    EXPECT_TRUE (h.processor().hostHasTempo.load());
    EXPECT_TRUE (h.processor().hostPlaying.load());
}

TEST (ProcessorLifecycle, DestroyedOffTheMessageThreadWhileItsTimersFire)
{
    // Hosts destroy plug-ins on threads of their own while JUCE's Linux wrappers go on running
    // timers on their message thread. Here the test's main thread is that message thread and a
    // "host" thread makes and destroys instances at random moments. Each instance keeps its
    // reconfiguration timer busy (FOLLOW's lookahead switched back and forth, so every tick
    // rebuilds audio-thread state) and the parameter tree's timer busy (values changing). Run
    // under the sanitizers, any callback that touches a destroyed member fails the test.
    namespace id = lumetta::param;
    // The host thread sets this after its last instance is gone; the main loop polls it between
    // dispatched messages.
    std::atomic<bool> done { false };
    std::thread host ([&done]
    {
        // The seed is fixed, so step counts, values and sleeps repeat from run to run, though
        // thread timing does not.
        std::mt19937 random (12);
        for (int i = 0; i < 60; ++i)
        {
            auto p = std::make_unique<LumettaAudioProcessor>();
            p->prepareToPlay (48000.0, 512);
            auto* follow = p->parameters.getParameter (id::phaseFollow);
            auto* lookahead = p->parameters.getParameter (id::phaseFollowLookahead);
            auto* delay = p->parameters.getParameter (id::delayMs);
            follow->setValueNotifyingHost (1.0f);
            // Zero to seven steps; zero destroys the instance right after FOLLOW is switched on.
            const int steps = static_cast<int> (random() % 8);
            for (int s = 0; s < steps; ++s)
            {
                // Lookahead alternates between off and on, so each step asks for another
                // reconfiguration.
                lookahead->setValueNotifyingHost (s % 2 == 0 ? 0.0f : 1.0f);
                delay->setValueNotifyingHost (static_cast<float> (random() % 100) / 100.0f);
                // Sleeps of 0 to 11 ms let the main thread's timers fire between changes, or not,
                // at random.
                std::this_thread::sleep_for (std::chrono::milliseconds (random() % 12));
            }
            // The instance is destroyed on this thread while the main thread may still be
            // dispatching its timer callbacks.
            p.reset();
        }
        done = true;
    });
    // The main thread acts as the message thread: it dispatches pending messages one at a time
    // until the host thread is done.
    while (! done.load())
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    host.join();
}
