#pragma once

#include "curve/CurveModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace dowsen
{
// One user preset: a duck shape the user saved, its name, and whether it sits on the quick row.
struct Preset
{
    CurveModel curve;
    juce::String name;
    bool starred = false;
};

// What one reading of a library file found.
struct LibraryReading
{
    enum class Kind
    {
        library,   // a library document, an empty file or no file: `presets` is what it holds
        damaged,   // bytes that are no library document; they are kept before the file is replaced
        unreadable // the file is there but could not be read, so nothing is known of it
    };

    Kind kind = Kind::library;
    std::vector<Preset> presets;
    // Numbered slots of an older version were read (after the presets, by slot number), so the
    // file wants rewriting in the current form.
    bool hasSlots = false;
};

// The library file: UTF-8 XML, a "SidechainShapes" root (any case when read) with one "Preset"
// child per preset (name, curve in its text form, starred "1" or "0"); older files hold "Slot"
// children instead, which are read and never written. An entry whose curve does not parse is
// skipped, so every preset read survives being written and read again.
LibraryReading readLibrary (const void* data, size_t size);
LibraryReading readLibraryFile (const juce::File& file);

// The whole document for these presets, as every version writes it (declaration, lines wrapped at
// 60 columns, CR LF).
void writeLibrary (const std::vector<Preset>& presets, juce::OutputStream& out);

// Writes the document beside the file and only then renames it over the file, so that a crash or
// a full disk leaves the old file or the new one, never a part of either. beforeReplacing, when
// set, is called with the complete temporary file just before the rename.
bool writeLibraryFile (const juce::File& file, const std::vector<Preset>& presets,
                       const std::function<void (const juce::File&)>& beforeReplacing = {});
} // namespace dowsen
