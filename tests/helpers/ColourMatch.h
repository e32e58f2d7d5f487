#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// Colours compared channel by channel, alpha included, for pixels where anti-aliasing or a
// gradient blends: every channel within `tolerance` of the expected one.
testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 1);
