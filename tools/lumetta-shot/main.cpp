// lumetta-shot: the editor rendered to PNG files without a display, for tests and for anyone
// reviewing the look. Both modules, the canvas at scale 1 and 1.5, and the window at its smallest
// and largest size.

#include "common/ComponentSnapshot.h"
#include "common/QuietUpdateService.h"
#include "common/ToolMain.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using namespace lumetta::tools;

constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 3;

juce::String usage()
{
    return "usage: lumetta-shot [--out DIR]\n"
           "Renders the editor of a fresh plug-in instance to PNG files in DIR (default: the\n"
           "current folder): for each module, the canvas at scale 1 and 1.5 and the window at\n"
           "990x651 and 1980x1302.\n";
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        throw Failure { "cannot write " + file.getFullPathName() };
    std::cout << file.getFullPathName() << "\n";
}

int run (const juce::StringArray& args)
{
    auto outDir = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help" || args[i] == "-h")
        {
            std::cout << usage();
            return 0;
        }
        if (args[i] == "--out" && i + 1 < args.size())
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
        {
            std::cerr << "lumetta-shot: unknown argument " << args[i] << "\n" << usage();
            return kExitBadInput;
        }
    }
    if (! outDir.createDirectory())
        throw Failure { "cannot create " + outDir.getFullPathName() };

    const QuietUpdateService updates;
    LumettaAudioProcessor processor;
    LumettaAudioProcessorEditor editor (processor);

    struct Module
    {
        int tab;
        const char* name;
    };
    for (const auto module : { Module { 0, "phase" }, Module { 1, "sidechain" } })
    {
        editor.getContent().showModule (module.tab);
        const juce::String prefix ("lumetta-" + juce::String (module.name));
        writePng (snapshot (editor.getContent(), 1.0f), outDir.getChildFile (prefix + "-scale1.png"));
        writePng (snapshot (editor.getContent(), 1.5f), outDir.getChildFile (prefix + "-scale1.5.png"));
        for (const auto size : { juce::Point<int> (990, 651), juce::Point<int> (1980, 1302) })
        {
            editor.setSize (size.x, size.y);
            writePng (snapshot (editor),
                      outDir.getChildFile (prefix + "-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));
        }
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    return toolMain ("lumetta-shot", argc, argv, kExitWriteFailed, run);
}
