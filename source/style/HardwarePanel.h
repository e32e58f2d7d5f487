#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tonveldaudio::a3
{
// The textured metal panel behind the controls, with its highlight and four screws.
struct HardwarePanel
{
    static void draw (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool sidechainTheme);

    // The 128 × 128 grain tiled over every panel: built once per process, the same on every run.
    static const juce::Image& noiseTile();
};
} // namespace tonveldaudio::a3
