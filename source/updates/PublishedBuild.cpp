/*
 * Checks a downloaded manifest step by step and returns its build number: size and first-character
 * checks, then the bounded parse, then the fixed identity fields, the build range and this
 * platform's flag. Any failed step returns 0.
 */
#include "updates/PublishedBuild.h"

#include "updates/BoundedJson.h"

namespace lumetta::updates
{
namespace
{
constexpr int kMaxManifestLevels = 8;
// Keeps the final cast to int exact.
constexpr juce::int64 kMaxBuild = 1'000'000;

bool isInteger (const juce::var& v)
{
    return v.isInt() || v.isInt64();
}

// A JSON object: JUCE's isObject() is true for arrays as well.
bool isJsonObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}
} // namespace

int publishedBuild (std::string_view manifestUtf8, std::string_view platform)
{
    // The size limit is checked before the text is scanned or parsed.
    if (manifestUtf8.size() > static_cast<std::size_t> (kMaxManifestBytes))
        return 0;
    const auto first = manifestUtf8.find_first_not_of (" \t\r\n");
    if (first == std::string_view::npos || manifestUtf8[first] != '{')
        return 0;

    const auto manifest = parseBoundedJson (manifestUtf8, kMaxManifestLevels);
    if (! isJsonObject (manifest))
        return 0;

    const auto& schema = manifest["schema"];
    // Only an integer passes, so 1.0 or "1" is rejected.
    if (! isInteger (schema) || static_cast<juce::int64> (schema) != 1
        || ! manifest["product"].isString() || manifest["product"].toString() != "lumetta-beta2"
        || ! manifest["channel"].isString() || manifest["channel"].toString() != "beta")
        return 0;

    const auto& build = manifest["build"];
    if (! isInteger (build))
        return 0;
    const auto number = static_cast<juce::int64> (build);
    if (number < 1 || number > kMaxBuild)
        return 0;

    const auto& platforms = manifest["platforms"];
    const juce::Identifier key (juce::String::fromUTF8 (platform.data(), static_cast<int> (platform.size())));
    const auto& mine = platforms[key];
    // Indexing a non-object gives a void var, which is not a bool, so a missing member or a
    // missing "platforms" returns 0; the object check rejects arrays.
    if (! isJsonObject (platforms) || ! mine.isBool() || ! static_cast<bool> (mine))
        return 0;

    return static_cast<int> (number);
}
} // namespace lumetta::updates
