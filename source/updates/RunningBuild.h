#pragma once

#include <juce_core/juce_core.h>

// The plug-in ships as numbered beta builds; the update check compares the published number with
// this one.
namespace lumetta::updates
{
inline constexpr int kRunningBuild = 73;

inline juce::String runningVersionText()
{
    return "v2.0.0-beta." + juce::String (kRunningBuild);
}
} // namespace lumetta::updates
