#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace lumetta::updates
{
// Parses JSON text that came from outside the plug-in (the downloaded manifest, the shared cache
// file). JUCE's parser recurses once per nesting level and accumulates integer digits in a signed
// 64-bit value without an overflow check, so the text is scanned first: it must be valid UTF-8
// without NUL bytes, open at most `maxLevels` levels of brackets and braces outside strings
// (double- or single-quoted, as JUCE reads both), and have no run of more than 18 digits outside
// strings. Returns a void var when the text fails the scan or does not parse.
juce::var parseBoundedJson (std::string_view utf8, int maxLevels);
} // namespace lumetta::updates
