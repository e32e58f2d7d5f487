/*
 * Turns the lumetta-presets command line into a PresetsOptions and supplies the help text.
 * parsePresetsOptions reads the arguments once. It picks out options wherever they appear and
 * keeps the other words. The first word is looked up in a fixed command table, which also says how
 * many operands must follow, and then the name, curve or file operands for that command are
 * checked. It returns a message for the first problem and std::nullopt on success or when help is
 * asked; after an error, o may be only partly filled. presetsUsage includes the default library
 * path that PresetLibrary reports.
 */
#include "lumetta-presets/PresetsOptions.h"

#include "curve/PresetLibrary.h"

#include <algorithm>
#include <iterator>

namespace lumetta::tools
{
juce::String presetsUsage()
{
    // The default path comes from getStorageFile each time this is called, so the help shows the
    // path on the machine where it runs.
    return R"(Usage: lumetta-presets [--file FILE] COMMAND

Reads and changes the user's SIDECHAIN shape library, the file the plug-in's preset bar keeps,
through the plug-in's own code: each change is made to the file as it is at that moment, under
the lock every instance takes, so it is safe while hosts are running.

Commands:
  list                    one line per preset: name, "starred" or "-", curve (tab-separated)
  add NAME CURVE [--star] a new preset; NAME is stored trimmed and upper-case (1 to 24
                          characters), CURVE in the text form phase,gain,bend;... (at least two
                          points, phases rising within 0..1); --star puts it on the quick row
  delete NAME             every preset of that name
  export FILE             the library, in its own file format, to FILE
  import FILE             the presets of another library file that this one does not hold yet
                          (the same name and curve)

  --file FILE             the library file to use instead of the user's own
                          ()" + dowsen::PresetLibrary::getStorageFile().getFullPathName() + R"()
  --help                  this text

Exit codes: 0 done, 1 the library file could not be read or written (it is unchanged), 2 bad input,
3 no preset of that name.
)";
}

std::optional<juce::String> parsePresetsOptions (const juce::StringArray& args, PresetsOptions& o)
{
    using Command = PresetsOptions::Command;
    // Relative paths are resolved against the working directory, while getChildFile keeps an
    // absolute path as given.
    const auto fileArg = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    juce::StringArray words;
    // This default is set before the loop so that a later --file replaces it; if --file is given
    // more than once, the last one wins.
    o.libraryFile = dowsen::PresetLibrary::getStorageFile();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Options count wherever they appear, so "--star add X C" and "add X C --star" parse the
        // same way.
        if (a == "--help" || a == "-h")
            o.showHelp = true;
        else if (a == "--star")
            o.star = true;
        else if (a == "--file")
        {
            // An empty value after --file is rejected here, because it would otherwise resolve to
            // the working directory itself.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return juce::String ("--file needs a file name");
            o.libraryFile = fileArg (args[++i]);
        }
        else if (a.startsWith ("--"))
            return "unknown option \"" + a + "\" (see --help)";
        else
            words.add (a);
    }
    // Help skips every command check, so "--help nonsense" still prints the usage and succeeds.
    if (o.showHelp)
        return std::nullopt;
    if (words.isEmpty())
        return juce::String ("give a command: list, add, delete, export or import (see --help)");

    const auto& command = words[0];
    const struct
    {
        const char* word;
        Command command;
        int operands;
        const char* usage;
    } commands[] {
        { "list", Command::list, 0, "list" },
        { "add", Command::add, 2, "add NAME CURVE [--star]" },
        { "delete", Command::remove, 1, "delete NAME" },
        { "export", Command::exportTo, 1, "export FILE" },
        { "import", Command::importFrom, 1, "import FILE" },
    };
    const auto* known = std::find_if (std::begin (commands), std::end (commands), [&] (const auto& c) { return command == c.word; });
    if (known == std::end (commands))
        return "unknown command \"" + command + "\" (see --help)";
    // The operand count must match exactly: "delete A B" fails and prints the delete usage line.
    if (words.size() - 1 != known->operands)
        return juce::String ("usage: lumetta-presets [--file FILE] ") + known->usage;
    o.command = known->command;
    // --star is accepted anywhere during the scan, so its link to add can only be checked once the
    // command is known.
    if (o.star && o.command != Command::add)
        return juce::String ("--star goes with add");

    if (o.command == Command::add || o.command == Command::remove)
    {
        // o.name keeps the form that presetName returns rather than the raw word, so delete
        // compares against the stored form.
        const auto name = dowsen::PresetLibrary::presetName (words[1]);
        if (! name)
            return "a preset name has 1 to " + juce::String (dowsen::PresetLibrary::kMaxNameLength)
                   + " characters besides leading and trailing blanks, not \"" + words[1] + "\"";
        o.name = *name;
    }
    // A curve is parsed only for add; if fromString fails, the whole command is rejected.
    if (o.command == Command::add && ! o.curve.fromString (words[2].toStdString()))
        return "not a curve: \"" + words[2]
               + "\" (phase,gain,bend;... with at least two points, phases rising within 0..1, gains within 0..1, bends within -1..1)";
    if (o.command == Command::exportTo || o.command == Command::importFrom)
    {
        // An empty word such as "" is rejected, since fileArg would turn it into the working
        // directory.
        if (words[1].isEmpty())
            return juce::String (known->word) + " needs a file name";
        o.otherFile = fileArg (words[1]);
    }
    return std::nullopt;
}
} // namespace lumetta::tools
