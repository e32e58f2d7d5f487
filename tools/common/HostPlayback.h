#pragma once

#include "common/SimulatedTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace lumetta::tools
{
// What a tool plays through the processor: a bass, and a kick for the sidechain when there is one.
struct PlaybackInput
{
    juce::AudioBuffer<float> bass, kick; // no kick channels: no sidechain
    double sampleRate = 0.0;

    bool hasKick() const { return kick.getNumChannels() > 0; }
};

// The built-in demo at `demoRate` when `bassFile` is empty; else the WAV files, the kick's (when
// given) of the bass's rate and length. Throws a Failure for the user.
PlaybackInput loadPlaybackInput (const juce::File& bassFile, const juce::File& kickFile, double demoRate);

// The processor's main bus as wide as the bass, its sidechain as wide as the kick or disabled
// without one. Throws a Failure when the processor refuses.
void matchBuses (juce::AudioProcessor& processor, const PlaybackInput& input);

// Plays the input through a prepared processor block by block as a host does, moving the
// transport on after each block. `afterBlock` sees each processed block (main channels, then the
// sidechain's) and the input sample it started at.
using AfterBlock = std::function<void (const juce::AudioBuffer<float>& block, int start)>;
void playThrough (juce::AudioProcessor& processor, const PlaybackInput& input, int blockSize,
                  SimulatedTransport& transport, const AfterBlock& afterBlock = {});
} // namespace lumetta::tools
