#pragma once

#include "curve/PresetLibraryFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumetta::testing
{
inline juce::StringArray namesOf (const std::vector<dowsen::Preset>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add (p.name);
    return names;
}

// The library file as it stands: it must parse, and it is never left in the older slot form.
inline std::vector<dowsen::Preset> onDisk (const juce::File& file)
{
    const auto reading = dowsen::readLibraryFile (file);
    EXPECT_EQ (reading.kind, dowsen::LibraryReading::Kind::library) << file.loadFileAsString();
    EXPECT_FALSE (reading.hasSlots);
    return reading.presets;
}
} // namespace lumetta::testing
