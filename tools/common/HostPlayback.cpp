/*
 * Prepares what a tool plays (the built-in demo or WAV files), shapes the processor's buses to it,
 * and plays it through as a host would. The intended order is loadPlaybackInput, then matchBuses,
 * then preparing the processor, then playThrough with a transport that playThrough advances. Any
 * problem the user can fix is thrown as a Failure carrying the message to show.
 */
#include "common/HostPlayback.h"

#include "common/DemoSignal.h"
#include "common/ToolMain.h"
#include "common/WavFiles.h"

namespace lumetta::tools
{
namespace
{
// readWav leaves its reason in `error`, which becomes the Failure's text.
Audio loadWav (const juce::File& file)
{
    juce::String error;
    auto audio = readWav (file, error);
    if (! audio)
        throw Failure { error };
    return std::move (*audio);
}
} // namespace

PlaybackInput loadPlaybackInput (const juce::File& bassFile, const juce::File& kickFile, double demoRate)
{
    PlaybackInput input;
    // An empty bass path selects the demo; the kick file is then ignored.
    if (bassFile == juce::File())
    {
        auto demo = makeDemoSignal (demoRate);
        input.bass = std::move (demo.bass);
        input.kick = std::move (demo.kick);
        input.sampleRate = demoRate;
        return input;
    }

    auto bass = loadWav (bassFile);
    input.bass = std::move (bass.samples);
    input.sampleRate = bass.sampleRate;
    // Without a kick file the kick buffer has no channels, so hasKick is false and matchBuses
    // disables the sidechain.
    if (kickFile != juce::File())
    {
        auto kick = loadWav (kickFile);
        if (! juce::exactlyEqual (kick.sampleRate, bass.sampleRate))
            throw Failure { "the kick is at " + juce::String (kick.sampleRate) + " Hz and the bass at "
                            + juce::String (bass.sampleRate) + " Hz; they must match" };
        if (kick.samples.getNumSamples() != input.bass.getNumSamples())
            throw Failure { "the kick is " + juce::String (kick.samples.getNumSamples()) + " samples long and the bass "
                            + juce::String (input.bass.getNumSamples()) + "; they must match" };
        input.kick = std::move (kick.samples);
    }
    return input;
}

void matchBuses (juce::AudioProcessor& processor, const PlaybackInput& input)
{
    auto layout = processor.getBusesLayout();
    // A one-channel bass gives a mono bus and a two-channel bass a stereo one. The output is made
    // as wide as the input.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (input.bass.getNumChannels());
    layout.outputBuses.getReference (0) = layout.inputBuses[0];
    // Bus 1 is the sidechain.
    layout.inputBuses.getReference (1) = input.hasKick() ? juce::AudioChannelSet::canonicalChannelSet (input.kick.getNumChannels())
                                                         : juce::AudioChannelSet::disabled();
    if (! processor.setBusesLayout (layout))
        throw Failure { "Lumetta does not accept this channel layout" };
}

void playThrough (juce::AudioProcessor& processor, const PlaybackInput& input, int blockSize,
                  SimulatedTransport& transport, const AfterBlock& afterBlock)
{
    const int mainChannels = input.bass.getNumChannels();
    const int sideChannels = input.kick.getNumChannels();
    const int length = input.bass.getNumSamples();

    // One buffer holds the main channels first and the sidechain's after them. For example, a
    // stereo bass with a mono kick uses channels 0 and 1 for the bass and channel 2 for the kick.
    juce::AudioBuffer<float> block (mainChannels + sideChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        // The last block can be shorter than blockSize; avoidReallocating keeps the allocation.
        block.setSize (block.getNumChannels(), n, false, false, true);
        for (int ch = 0; ch < mainChannels; ++ch)
            block.copyFrom (ch, 0, input.bass, ch, start, n);
        for (int ch = 0; ch < sideChannels; ++ch)
            block.copyFrom (mainChannels + ch, 0, input.kick, ch, start, n);
        processor.processBlock (block, midi);
        // The transport moves on after processing, so each block is processed at the position of
        // its first sample.
        transport.advance (n);
        if (afterBlock)
            afterBlock (block, start);
    }
}
} // namespace lumetta::tools
