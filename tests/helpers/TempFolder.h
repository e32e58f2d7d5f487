#pragma once

#include <juce_core/juce_core.h>

// A fresh folder for one test's files, removed with everything in it when the test ends.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    // The names of the files in the folder, sorted.
    juce::StringArray fileNames() const;

    const juce::File dir;
};
