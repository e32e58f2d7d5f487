#pragma once

#include <juce_core/juce_core.h>

// The update cache file that every process of the user shares: a JSON object holding the shared
// "automatic" setting, the time of the last fetch ("lastAttempt") and the last manifest text
// ("manifest"). Members it does not know are kept as they are.
namespace lumetta::updates::cache
{
// The file's object, or an empty object when the file is missing, larger than 64 KiB, not JSON,
// nested more than 16 levels deep or not an object. Always an object.
juce::var read (const juce::File& file);

// Creates the folder and replaces the file as a whole (written beside it, then renamed over it),
// so that a reader never sees half a file. False when either step fails.
bool write (const juce::File& file, const juce::var& object);
} // namespace lumetta::updates::cache
