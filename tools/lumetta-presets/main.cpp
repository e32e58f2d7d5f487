// lumetta-presets: the user's SIDECHAIN shape library from the command line, for backups and
// scripts, through the same store as the plug-in's preset bar.

#include "common/ToolMain.h"
#include "curve/PresetLibrary.h"
#include "lumetta-presets/PresetsOptions.h"

#include <algorithm>
#include <iostream>

namespace
{
using namespace lumetta::tools;
using dowsen::PresetLibrary;
using Outcome = PresetLibrary::Outcome;

// These are the exit codes listed in presetsUsage; kExitBadInput is the code given to toolMain in
// main.
constexpr int kExitNotReadOrWritten = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitNoSuchPreset = 3;

// For the tests only: with LUMETTA_PRESETS_PAUSE_BEFORE_REPLACE=MS every write stops for MS
// milliseconds with the new library complete in its temporary file but not yet in place, and says
// so on stdout, so that a test can kill the writer at the worst moment.
void pauseBeforeReplacingWhenAsked (PresetLibrary& library)
{
    // If the variable is unset or not a number, getIntValue gives 0, so no hook is installed and
    // writes do not pause.
    const int pauseMs = juce::SystemStats::getEnvironmentVariable ("LUMETTA_PRESETS_PAUSE_BEFORE_REPLACE", {}).getIntValue();
    if (pauseMs > 0)
        library.onTemporaryWritten = [pauseMs] (const juce::File& temporary)
        {
            // std::endl flushes, so a test reading stdout sees this line before the sleep starts.
            std::cout << "temporary written: " << temporary.getFullPathName() << std::endl;
            juce::Thread::sleep (pauseMs);
        };
}

// Reports a failed library write, naming the library file, and returns exit code 1.
int notWritten (const PresetLibrary& library)
{
    std::cerr << "lumetta-presets: cannot write " << library.getFile().getFullPathName() << "; the library there is unchanged\n";
    return kExitNotReadOrWritten;
}

int list (const PresetLibrary& library)
{
    // The curve is printed in the same text form that add accepts, so a listed line can be added
    // back.
    for (const auto& p : library.getPresets())
        std::cout << p.name << '\t' << (p.starred ? "starred" : "-") << '\t' << p.curve.toString() << '\n';
    return 0;
}

int add (PresetLibrary& library, const PresetsOptions& o)
{
    const auto result = library.add (o.name, o.curve, o.star ? PresetLibrary::Star::yes : PresetLibrary::Star::no);
    // Any outcome other than saved counts as not written, and the run ends with exit code 1.
    if (result.outcome != Outcome::saved)
        return notWritten (library);
    std::cout << "added " << o.name << (o.star ? " (starred)" : "") << '\n';
    return 0;
}

int remove (PresetLibrary& library, const PresetsOptions& o)
{
    // Each pass deletes only the first preset with that name and then searches from the start
    // again. The deletion changes the list, which makes the old iterator and index useless.
    int deleted = 0;
    for (;;)
    {
        const auto& presets = library.getPresets();
        const auto at = std::find_if (presets.begin(), presets.end(), [&] (const dowsen::Preset& p) { return p.name == o.name; });
        if (at == presets.end())
            break;
        // The preset is copied before deletePreset runs, because the reference into the list may
        // not outlive the change.
        const dowsen::Preset seen = *at;
        const auto outcome = library.deletePreset (seen, static_cast<int> (at - presets.begin())).outcome;
        // keptInMemory means the change did not reach the file, so the run stops at once with exit
        // code 1.
        if (outcome == Outcome::keptInMemory)
            return notWritten (library);
        // Only saved deletions are counted. If none were made, the name is reported as missing
        // with exit code 3.
        if (outcome == Outcome::saved)
            ++deleted;
    }
    if (deleted == 0)
    {
        std::cerr << "lumetta-presets: no preset named \"" << o.name << "\" in " << library.getFile().getFullPathName() << '\n';
        return kExitNoSuchPreset;
    }
    std::cout << "deleted " << deleted << (deleted == 1 ? " preset" : " presets") << " named " << o.name << '\n';
    return 0;
}

int exportTo (const PresetLibrary& library, const juce::File& file)
{
    // A folder as the target is thrown as a Failure, which main hands to toolMain, instead of
    // being reported as a write error.
    if (file.isDirectory())
        throw Failure { file.getFullPathName() + " is a folder" };
    if (! dowsen::writeLibraryFile (file, library.getPresets()))
    {
        std::cerr << "lumetta-presets: cannot write " << file.getFullPathName() << '\n';
        return kExitNotReadOrWritten;
    }
    // The count comes from the list loaded at start, which is the same list that was just written.
    std::cout << "exported " << library.getPresets().size() << " presets to " << file.getFullPathName() << '\n';
    return 0;
}

int importFrom (PresetLibrary& library, const juce::File& file)
{
    if (! file.existsAsFile())
        throw Failure { "no file " + file.getFullPathName() };
    const auto reading = dowsen::readLibraryFile (file);
    // Only a file that reads as a library is imported; both damaged and unreadable files are
    // refused.
    if (reading.kind != dowsen::LibraryReading::Kind::library)
        throw Failure { file.getFullPathName() + " is not a preset library" };
    const auto imported = library.importPresets (reading.presets);
    if (imported.outcome == Outcome::keptInMemory)
        return notWritten (library);
    // With 5 presets in the file and 3 added, this prints "imported 3 of 5 presets (2 already in
    // the library)".
    const auto total = static_cast<int> (reading.presets.size());
    std::cout << "imported " << imported.added << " of " << total << " presets";
    if (imported.added < total)
        std::cout << " (" << total - imported.added << " already in the library)";
    std::cout << '\n';
    return 0;
}

int run (const juce::StringArray& args)
{
    PresetsOptions o;
    // A parse error is thrown as a Failure, which main hands to toolMain.
    if (auto error = parsePresetsOptions (args, o))
        throw Failure { *error };
    if (o.showHelp)
    {
        std::cout << presetsUsage();
        return 0;
    }

    PresetLibrary library (o.libraryFile);
    // The pause hook is installed before anything is loaded, so every later write made through
    // this library pauses.
    pauseBeforeReplacingWhenAsked (library);
    const auto found = library.loadLibrary();
    if (found == dowsen::LibraryReading::Kind::unreadable)
    {
        std::cerr << "lumetta-presets: cannot read " << o.libraryFile.getFullPathName() << '\n';
        return kExitNotReadOrWritten;
    }
    // A damaged library only gives a warning; the command goes on working with the list as loaded.
    if (found == dowsen::LibraryReading::Kind::damaged)
        std::cerr << "lumetta-presets: " << o.libraryFile.getFullPathName()
                  << " is not a preset library; it reads as empty and is kept beside the new file at the next change\n";

    switch (o.command)
    {
        case PresetsOptions::Command::list:       return list (library);
        case PresetsOptions::Command::add:        return add (library, o);
        case PresetsOptions::Command::remove:     return remove (library, o);
        case PresetsOptions::Command::exportTo:   return exportTo (library, o.otherFile);
        case PresetsOptions::Command::importFrom: return importFrom (library, o.otherFile);
    }
    // Reached only if o.command holds a value outside the enum.
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    return lumetta::tools::toolMain ("lumetta-presets", argc, argv, kExitBadInput, run);
}
