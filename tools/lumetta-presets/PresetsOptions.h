#pragma once

#include "curve/CurveModel.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace lumetta::tools
{
struct PresetsOptions
{
    enum class Command
    {
        list,
        add,
        remove,
        exportTo,
        importFrom
    };

    Command command = Command::list;
    juce::File libraryFile; // the user's own unless --file
    juce::String name;      // add, delete: as the library stores it
    dowsen::CurveModel curve;
    bool star = false;
    juce::File otherFile; // export, import
    bool showHelp = false;
};

// Parses the command line; on failure returns the message for the user.
std::optional<juce::String> parsePresetsOptions (const juce::StringArray& args, PresetsOptions& out);

juce::String presetsUsage();
} // namespace lumetta::tools
