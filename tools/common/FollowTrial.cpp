/*
 * Plays one follow-material pair through the processor offline, block by block, under a simulated
 * transport at the pair's tempo, with FOLLOW switched to the chosen mode. After each block it
 * compares the correction FOLLOW is playing with the last one seen and counts each audible change.
 * At the end it reads the POST meter, releases the processor and puts the host's play head back,
 * so the same processor can be run again.
 */
#include "common/FollowTrial.h"

#include "common/SimulatedTransport.h"
#include "processor/PluginProcessor.h"

namespace lumetta::tools
{
namespace
{
void set (LumettaAudioProcessor& p, const char* id, bool on)
{
    auto* param = p.parameters.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// The frequency and Q are compared only while the all-pass is on, so changes to them while it is
// off are not counted as a correction.
bool sounds (const PhaseFollowSettings& a, const PhaseFollowSettings& b)
{
    return a.flip == b.flip && a.allPassOn == b.allPassOn
           && (! a.allPassOn || (juce::exactlyEqual (a.allPassFreqHz, b.allPassFreqHz) && juce::exactlyEqual (a.allPassQ, b.allPassQ)));
}
} // namespace

FollowTrial::Outcome FollowTrial::run (LumettaAudioProcessor& processor, const FollowMaterial::Pair& pair, double bpm, Mode mode,
                                       const Process& process)
{
    const double rate = FollowMaterial::kSampleRate;
    // Off clears both switches; withLookahead sets both.
    set (processor, "phaseFollow", mode != Mode::off);
    set (processor, "phaseFollowLookahead", mode == Mode::withLookahead);

    auto* hostPlayHead = processor.getPlayHead();
    SimulatedTransport transport (TransportSettings { bpm }, rate);
    processor.setPlayHead (&transport);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, kBlockSize);
    processor.prepareToPlay (rate, kBlockSize);

    const int length = pair.bass.getNumSamples();
    juce::AudioBuffer<float> block (2, kBlockSize);
    juce::MidiBuffer midi;
    Outcome outcome;
    // Samples to seconds, then beats (times bpm / 60), then 4/4 bars (divided by 4). For example,
    // 12 s at 120 BPM gives 576000 / 48000 * 120 / 240 = 6 bars.
    outcome.bars = length / rate * bpm / 240.0;
    // The correction already in effect before the first block is the baseline, so only changes
    // made during the render are counted.
    auto playing = processor.getPlayingFollowCorrection();
    for (int start = 0; start < length; start += kBlockSize)
    {
        const int n = std::min (kBlockSize, length - start);
        // A length that is not a multiple of 512 ends with a shorter block; avoidReallocating
        // reuses the existing memory.
        block.setSize (2, n, false, false, true);
        // Channel 0 is the mono main bus (bass) and channel 1 the mono sidechain (kick), as the
        // required layout orders them.
        block.copyFrom (0, 0, pair.bass, 0, start, n);
        block.copyFrom (1, 0, pair.kick, 0, start, n);
        if (process)
            process (processor, block, midi);
        else
            processor.processBlock (block, midi);
        // The transport moves on only after the block, so each block sees the position of its own
        // first sample.
        transport.advance (n);
        if (const auto now = processor.getPlayingFollowCorrection(); ! sounds (now, playing))
        {
            ++outcome.corrections;
            playing = now;
        }
    }
    outcome.end = processor.getPostMeterReading();
    processor.releaseResources();
    processor.setPlayHead (hostPlayHead);
    return outcome;
}
} // namespace lumetta::tools
