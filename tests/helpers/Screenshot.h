#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// Leaves a render in the build tree's screenshot folder (LUMETTA_SHOT_DIR, beside lumetta-shot's),
// for whoever reviews the look.
inline void saveScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const juce::File dir (LUMETTA_SHOT_DIR);
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto file = dir.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}
