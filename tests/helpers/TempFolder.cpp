/*
 * Reserves a unique name from a temp file, creates it as a folder, and deletes it recursively on
 * destruction; file names are listed sorted case-sensitively.
 */
#include "helpers/TempFolder.h"

#include <gtest/gtest.h>

TempFolder::TempFolder() : dir (juce::File::createTempFile ("lumetta-test"))
{
    EXPECT_TRUE (dir.createDirectory().wasOk()) << dir.getFullPathName();
}

TempFolder::~TempFolder()
{
    dir.deleteRecursively();
}

juce::StringArray TempFolder::fileNames() const
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
