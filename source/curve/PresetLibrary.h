#pragma once

#include "curve/PresetLibraryFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace dowsen
{
// The user's duck-shape presets, kept in one file shared by every instance of the plug-in in every
// host. Each change is applied to the file as it is at that moment, under a lock between
// processes: the file is read again, this one change is made to what it holds, the result is
// written and becomes the library in memory. So an instance never writes its stale copy over
// presets another one saved since it opened, and a change reaches the preset the user saw,
// wherever it now stands. A file that cannot be read as a library is kept beside the new one
// before the first write replaces it, and a change that cannot be written stays in memory and is
// written with the next change that can be. Message thread only; the audio thread never comes here.
class PresetLibrary
{
public:
    enum class Outcome
    {
        saved,        // in the file and in memory
        keptInMemory, // the file could not be written: memory holds the change, the next change writes it
        notFound,     // the preset is no longer in the library (another instance changed it); nothing changed
        refused       // a blank or over-long name, or a curve that would not load again
    };

    struct Result
    {
        Outcome outcome;
        int index = -1; // where the changed or new preset now stands in getPresets(), -1 when nowhere
    };

    struct Imported
    {
        Outcome outcome; // notFound when nothing was new
        int added = 0;
    };

    // Whether a new preset goes on the quick row.
    enum class Star
    {
        no,
        yes,
        whileQuickRowHasRoom // the SAVE button's rule, decided by the library as the file holds it now
    };

    // One place of the quick row: a library preset or, after the starred presets, a factory shape.
    struct TilePlace
    {
        int libraryIndex; // -1 for a factory shape
        int factoryIndex; // -1 for a preset
    };

    static constexpr int kQuickRowSize = 8;
    static constexpr int kMaxNameLength = 24; // what the name prompt lets the user type

    explicit PresetLibrary (const juce::File& file = getStorageFile());

    // The user's library file, sidechain-shapes.xml in TonveldAudio/Lumetta under the user's
    // application data folder: ~/Library/Application Support on macOS, $XDG_CONFIG_HOME (by
    // default ~/.config) on Linux, the roaming AppData folder on Windows.
    static juce::File getStorageFile();
    const juce::File& getFile() const noexcept { return file; }

    // Reads the file into memory and says what was found there. An older file's slots are
    // imported and the file is rewritten in the current form at once.
    LibraryReading::Kind loadLibrary();
    const std::vector<Preset>& getPresets() const noexcept { return library; }

    // The quick row: the starred presets in library order, then the factory shapes, eight places.
    std::vector<TilePlace> quickRow() const;

    // A typed name as it is stored: trimmed and upper-case; nothing when that leaves it blank or
    // longer than kMaxNameLength.
    static std::optional<juce::String> presetName (const juce::String& typed);

    // The changes. Each names the preset as the caller saw it (its name and curve, and its index
    // then, which only tells apart identical presets); they reach it wherever it now stands.
    Result add (const juce::String& typedName, const CurveModel& curve, Star star);
    Result rename (const Preset& seen, int seenIndex, const juce::String& typedName);
    Result overwrite (const Preset& seen, int seenIndex, const CurveModel& curve);
    Result setStarred (const Preset& seen, int seenIndex, bool starred);
    Result deletePreset (const Preset& seen, int seenIndex);
    // Appends those presets that the library does not already hold with the same name and curve.
    Imported importPresets (const std::vector<Preset>& presets);

    // Called with the complete temporary file just before it replaces the library file; it lets a
    // test stop a writer at the last moment.
    std::function<void (const juce::File&)> onTemporaryWritten;

private:
    // Makes one change to a library and returns the index it reports (for an import, the number
    // added), or kNoEffect when its preset is not there or there is nothing to do.
    using Change = std::function<int (std::vector<Preset>&)>;
    static constexpr int kNoEffect = -1;

    Result commit (const Change& change);
    Result changeSeen (const Preset& seen, int seenIndex, std::function<void (Preset&)> edit);
    // Writes the library in memory to the file, having first kept a damaged file's bytes beside it.
    bool persistLibrary (bool keepDamagedFile) const;

    const juce::File file;
    juce::InterProcessLock fileLock;
    std::vector<Preset> library;
    std::vector<Change> unwritten; // applied in memory, not yet in the file, oldest first
};
} // namespace dowsen
