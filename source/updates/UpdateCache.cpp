#include "updates/UpdateCache.h"

#include "updates/BoundedJson.h"

#include <string_view>

namespace lumetta::updates::cache
{
namespace
{
// The file holds three members and a manifest of at most 4096 bytes; anything far larger was not
// written by this plug-in and is not read into memory.
constexpr juce::int64 kMaxFileBytes = 64 * 1024;
constexpr int kMaxLevels = 16;
} // namespace

juce::var read (const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::FileInputStream in (file);
    // One byte past the limit tells an oversized file from one exactly at it.
    if (in.openedOk() && in.readIntoMemoryBlock (bytes, kMaxFileBytes + 1) <= static_cast<std::size_t> (kMaxFileBytes))
    {
        auto parsed = parseBoundedJson ({ static_cast<const char*> (bytes.getData()), bytes.getSize() }, kMaxLevels);
        // (JUCE's arrays count as objects too.)
        if (parsed.getDynamicObject() != nullptr)
            return parsed;
    }
    return new juce::DynamicObject();
}

bool write (const juce::File& file, const juce::var& object)
{
    return file.getParentDirectory().createDirectory().wasOk()
           && file.replaceWithText (juce::JSON::toString (object, true) + "\n", false, false, "\n");
}
} // namespace lumetta::updates::cache
