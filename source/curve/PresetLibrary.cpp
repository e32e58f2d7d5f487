#include "curve/PresetLibrary.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace dowsen
{
namespace
{
using Kind = LibraryReading::Kind;

// Another instance holds the lock only while it reads and writes the file once; a lock still held
// after this long belongs to a process that is stuck, and the change then waits in memory.
constexpr int kLockTimeoutMs = 2000;

// The lock guards one file, so it is named after the file's path.
juce::String lockName (const juce::File& file)
{
    return "TonveldAudio.Lumetta.presets." + juce::String::toHexString (file.getFullPathName().hashCode64());
}

struct HeldLock
{
    HeldLock (juce::InterProcessLock& l, int timeoutMs) : lock (l), held (l.enter (timeoutMs)) {}
    ~HeldLock()
    {
        if (held)
            lock.exit();
    }
    HeldLock (const HeldLock&) = delete;
    HeldLock& operator= (const HeldLock&) = delete;

    juce::InterProcessLock& lock;
    const bool held;
};

// The curve as the file will give it back; nothing when its text form would not load again.
std::optional<CurveModel> asStored (const CurveModel& curve)
{
    CurveModel stored;
    if (! stored.fromString (curve.toString()))
        return std::nullopt;
    return stored;
}

// Where the preset the user saw stands now: the same name and curve; among identical ones, the one
// with the star the user saw, nearest to where it was.
int find (const std::vector<Preset>& presets, const Preset& seen, const std::string& seenCurve, int seenIndex)
{
    const auto rank = [&] (int i) { return std::make_pair (presets[static_cast<size_t> (i)].starred != seen.starred,
                                                           std::llabs (static_cast<long long> (i) - seenIndex)); };
    int best = -1;
    for (int i = 0; i < static_cast<int> (presets.size()); ++i)
    {
        const auto& p = presets[static_cast<size_t> (i)];
        if (p.name == seen.name && p.curve.toString() == seenCurve && (best < 0 || rank (i) < rank (best)))
            best = i;
    }
    return best;
}

int countStarred (const std::vector<Preset>& presets)
{
    return static_cast<int> (std::count_if (presets.begin(), presets.end(), [] (const Preset& p) { return p.starred; }));
}
} // namespace

PresetLibrary::PresetLibrary (const juce::File& f) : file (f), fileLock (lockName (f)) {}

juce::File PresetLibrary::getStorageFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    folder = folder.getChildFile ("Application Support");
#elif JUCE_LINUX || JUCE_BSD
    // JUCE looks for XDG_CONFIG_HOME only in ~/.config/user-dirs.dirs, where nobody sets it; the
    // environment is where it lives. A relative path does not count, as the XDG rules say.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        folder = juce::File (configHome);
#endif
    return folder.getChildFile ("TonveldAudio").getChildFile ("Lumetta").getChildFile ("sidechain-shapes.xml");
}

LibraryReading::Kind PresetLibrary::loadLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto reading = readLibraryFile (file);
    // A file that gives nothing leaves what this instance last read, which is nothing at first.
    if (reading.kind == Kind::library)
    {
        library = std::move (reading.presets);
        // Changes not yet written still belong to what the user sees.
        for (const auto& change : unwritten)
            change (library);
    }
    if (reading.hasSlots)
        commit ({});
    return reading.kind;
}

std::vector<PresetLibrary::TilePlace> PresetLibrary::quickRow() const
{
    std::vector<TilePlace> row;
    for (size_t i = 0; i < library.size() && row.size() < kQuickRowSize; ++i)
        if (library[i].starred)
            row.push_back ({ static_cast<int> (i), -1 });
    for (int f = 0; f < CurveModel::numFactoryPresets() && row.size() < kQuickRowSize; ++f)
        row.push_back ({ -1, f });
    return row;
}

std::optional<juce::String> PresetLibrary::presetName (const juce::String& typed)
{
    auto name = typed.trim().toUpperCase();
    if (name.isEmpty() || name.length() > kMaxNameLength)
        return std::nullopt;
    return name;
}

PresetLibrary::Result PresetLibrary::add (const juce::String& typedName, const CurveModel& curve, Star star)
{
    const auto name = presetName (typedName);
    const auto stored = asStored (curve);
    if (! name || ! stored)
        return { Outcome::refused };
    Preset preset { *stored, *name, star == Star::yes };
    return commit ([preset, star] (std::vector<Preset>& presets) mutable
    {
        if (star == Star::whileQuickRowHasRoom)
            preset.starred = countStarred (presets) < kQuickRowSize;
        presets.push_back (preset);
        return static_cast<int> (presets.size()) - 1;
    });
}

PresetLibrary::Result PresetLibrary::rename (const Preset& seen, int seenIndex, const juce::String& typedName)
{
    const auto name = presetName (typedName);
    if (! name)
        return { Outcome::refused };
    return changeSeen (seen, seenIndex, [name = *name] (Preset& p) { p.name = name; });
}

PresetLibrary::Result PresetLibrary::overwrite (const Preset& seen, int seenIndex, const CurveModel& curve)
{
    const auto stored = asStored (curve);
    if (! stored)
        return { Outcome::refused };
    return changeSeen (seen, seenIndex, [curve = *stored] (Preset& p) { p.curve = curve; });
}

PresetLibrary::Result PresetLibrary::setStarred (const Preset& seen, int seenIndex, bool starred)
{
    return changeSeen (seen, seenIndex, [starred] (Preset& p) { p.starred = starred; });
}

PresetLibrary::Result PresetLibrary::deletePreset (const Preset& seen, int seenIndex)
{
    const auto result = changeSeen (seen, seenIndex, {});
    return { result.outcome, -1 };
}

PresetLibrary::Imported PresetLibrary::importPresets (const std::vector<Preset>& presets)
{
    std::vector<Preset> incoming;
    for (const auto& p : presets)
        if (const auto stored = asStored (p.curve))
            incoming.push_back ({ *stored, p.name, p.starred });
    const auto result = commit ([incoming] (std::vector<Preset>& held)
    {
        int added = 0;
        for (const auto& p : incoming)
            if (find (held, p, p.curve.toString(), 0) < 0)
            {
                held.push_back (p);
                ++added;
            }
        return added > 0 ? added : kNoEffect;
    });
    return { result.outcome, std::max (result.index, 0) };
}

PresetLibrary::Result PresetLibrary::changeSeen (const Preset& seen, int seenIndex, std::function<void (Preset&)> edit)
{
    return commit ([seen, seenCurve = seen.curve.toString(), seenIndex, edit] (std::vector<Preset>& presets)
    {
        const int at = find (presets, seen, seenCurve, seenIndex);
        if (at < 0)
            return kNoEffect;
        if (edit)
            edit (presets[static_cast<size_t> (at)]);
        else
            presets.erase (presets.begin() + at);
        return at;
    });
}

PresetLibrary::Result PresetLibrary::commit (const Change& change)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const HeldLock lock (fileLock, kLockTimeoutMs);
    LibraryReading reading;
    if (lock.held)
        reading = readLibraryFile (file);
    else
        reading.kind = Kind::unreadable;

    std::vector<Preset> updated;
    if (reading.kind == Kind::library)
    {
        // Changes that could not be written before go first, in their order; one whose preset has
        // gone meanwhile is dropped.
        updated = std::move (reading.presets);
        std::vector<Change> stillWanted;
        for (auto& c : unwritten)
            if (c (updated) != kNoEffect)
                stillWanted.push_back (std::move (c));
        unwritten = std::move (stillWanted);
    }
    else
    {
        // Nothing on disk to build on: the last library this instance read, with its unwritten
        // changes, is the best there is (a damaged file is kept aside before it is replaced).
        updated = library;
    }

    const int index = change ? change (updated) : kNoEffect;
    if (index != kNoEffect)
        unwritten.push_back (change);
    library = std::move (updated);

    auto outcome = index == kNoEffect ? Outcome::notFound : Outcome::saved;
    if (! unwritten.empty() || reading.hasSlots)
    {
        if (reading.kind != Kind::unreadable && persistLibrary (reading.kind == Kind::damaged))
            unwritten.clear();
        else if (index != kNoEffect)
            outcome = Outcome::keptInMemory;
    }
    return { outcome, index };
}

bool PresetLibrary::persistLibrary (bool keepDamagedFile) const
{
    // Through a symbolic link to the file itself, so that the link (to a synced folder, say) stays.
    const auto destination = file.getLinkedTarget();
    if (keepDamagedFile)
    {
        const auto kept = destination.getSiblingFile (destination.getFileNameWithoutExtension() + ".unreadable-"
                                                      + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S")
                                                      + destination.getFileExtension());
        if (! destination.copyFileTo (kept.getNonexistentSibling()))
            return false;
    }
    return writeLibraryFile (destination, library, onTemporaryWritten);
}
} // namespace dowsen
