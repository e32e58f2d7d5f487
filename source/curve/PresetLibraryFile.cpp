#include "curve/PresetLibraryFile.h"

#include "curve/FlatXmlReader.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace dowsen
{
namespace
{
constexpr const char* kRootTag = "SidechainShapes";
constexpr const char* kPresetTag = "Preset";
constexpr const char* kSlotTag = "Slot";
constexpr int kReadChunk = 1 << 16;

bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A star is set when the value's first character after blanks is 1, t, T, y or Y.
bool isTrue (const std::string* value)
{
    if (value == nullptr)
        return false;
    const auto first = std::find_if_not (value->begin(), value->end(), isBlank);
    return first != value->end() && std::string_view ("1tTyY").find (*first) != std::string_view::npos;
}

// The slot number's leading decimal integer, 0 when there is none; wide and saturated, so that
// neither a long run of digits nor the "USER n" name, which adds one to it, can overflow.
long long leadingInteger (const std::string* text)
{
    if (text == nullptr)
        return 0;
    auto at = std::find_if_not (text->begin(), text->end(), isBlank);
    const bool negative = at != text->end() && *at == '-';
    if (negative)
        ++at;
    long long value = 0;
    for (; at != text->end() && *at >= '0' && *at <= '9'; ++at)
        value = std::min (value * 10 + (*at - '0'), static_cast<long long> (INT_MAX) + 1);
    return negative ? -value : value;
}

LibraryReading nothingUsable (LibraryReading::Kind kind)
{
    LibraryReading reading;
    reading.kind = kind;
    return reading;
}

struct Slot
{
    long long number;
    Preset preset;
};
} // namespace

LibraryReading readLibrary (const void* data, size_t size)
{
    using Kind = LibraryReading::Kind;
    // Only a file of nothing but blanks holds nothing. The bytes are looked at before decoding:
    // decoded, a leading zero byte would make garbage look empty, and it would be replaced unkept.
    const auto* bytes = static_cast<const char*> (data);
    if (std::all_of (bytes, bytes + size, isBlank))
        return {};
    // JUCE's decoding, as earlier versions read the file: a byte order mark says UTF-16 or UTF-8,
    // and bytes that are no UTF-8 are taken as Windows-1252. It reads a byte beyond a text that is
    // nothing but a byte order mark, so it is given a copy that ends in a zero.
    const std::string terminated (bytes, std::min<size_t> (size, INT_MAX));
    const auto text = juce::String::createStringFromData (terminated.data(), static_cast<int> (terminated.size()));
    const auto xml = readFlatXml ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    if (! xml || ! xml->root.hasTag (kRootTag))
        return nothingUsable (Kind::damaged);

    LibraryReading reading;
    std::vector<Slot> slots;
    for (const auto& child : xml->children)
    {
        const bool isPreset = child.hasTag (kPresetTag);
        if (! isPreset && ! child.hasTag (kSlotTag))
            continue;
        Preset preset;
        const auto* curve = child.attribute ("curve");
        if (curve == nullptr || ! preset.curve.fromString (*curve))
            continue;
        const auto* name = child.attribute ("name");
        if (isPreset)
        {
            preset.name = name != nullptr ? juce::String::fromUTF8 (name->data(), static_cast<int> (name->size())) : "PRESET";
            preset.starred = isTrue (child.attribute ("starred"));
            reading.presets.push_back (std::move (preset));
        }
        else
        {
            const auto number = leadingInteger (child.attribute ("index"));
            preset.name = name != nullptr ? juce::String::fromUTF8 (name->data(), static_cast<int> (name->size()))
                                          : "USER " + juce::String (number + 1);
            preset.starred = true;
            slots.push_back ({ number, std::move (preset) });
        }
    }
    std::stable_sort (slots.begin(), slots.end(), [] (const Slot& a, const Slot& b) { return a.number < b.number; });
    for (auto& slot : slots)
        reading.presets.push_back (std::move (slot.preset));
    reading.hasSlots = ! slots.empty();
    return reading;
}

LibraryReading readLibraryFile (const juce::File& file)
{
    if (! file.exists())
        return {};
    // Read to the end of the one file opened. Meanwhile another instance may rename its new file
    // over the path, whose size then says nothing of this one (JUCE's whole-file reads compare
    // the two and fail, or stop short).
    juce::FileInputStream in (file);
    juce::MemoryOutputStream bytes;
    juce::HeapBlock<char> chunk (kReadChunk);
    for (int got = in.openedOk() ? in.read (chunk, kReadChunk) : 0; got > 0; got = in.read (chunk, kReadChunk))
        bytes.write (chunk, static_cast<size_t> (got));
    if (! in.openedOk() || in.getStatus().failed())
        return nothingUsable (LibraryReading::Kind::unreadable);
    return readLibrary (bytes.getData(), bytes.getDataSize());
}

void writeLibrary (const std::vector<Preset>& presets, juce::OutputStream& out)
{
    juce::XmlElement root (kRootTag);
    root.setAttribute ("version", 2);
    // Built from the back: appending walks the whole list of children each time, prepending not.
    for (auto preset = presets.rbegin(); preset != presets.rend(); ++preset)
    {
        auto* child = new juce::XmlElement (kPresetTag);
        child->setAttribute ("name", preset->name);
        child->setAttribute ("curve", juce::String (preset->curve.toString()));
        child->setAttribute ("starred", preset->starred ? "1" : "0");
        root.prependChildElement (child);
    }
    root.writeTo (out, {});
}

bool writeLibraryFile (const juce::File& file, const std::vector<Preset>& presets,
                       const std::function<void (const juce::File&)>& beforeReplacing)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;
    const juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        writeLibrary (presets, out);
        // On POSIX this is also an fsync: the rename must never expose data still in flight.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (beforeReplacing)
        beforeReplacing (temporary.getFile());
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace dowsen
