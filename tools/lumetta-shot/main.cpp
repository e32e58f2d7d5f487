// lumetta-shot: the editor rendered to PNG files without a display, for tests and for anyone
// reviewing the look. Both modules, the canvas at scale 1 and 1.5, and the window at its smallest
// and largest size; or, with --scope, the oscilloscope alone in each view after real audio.

#include "common/ComponentSnapshot.h"
#include "common/DemoSignal.h"
#include "common/HostPlayback.h"
#include "common/QuietUpdateService.h"
#include "common/ToolMain.h"
#include "editor/OscilloscopeDisplay.h"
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
           "       lumetta-shot --scope [--bass FILE [--kick FILE]] [--tempo BPM] [--out DIR]\n"
           "Renders the editor of a fresh plug-in instance to PNG files in DIR (default: the\n"
           "current folder): for each module, the canvas at scale 1 and 1.5 and the window at\n"
           "990x651 and 1980x1302.\n"
           "With --scope, plays the built-in demo (or the bass WAV, with the kick WAV on the\n"
           "sidechain when given) through the processor with a playing transport at BPM (default\n"
           "120), then renders the oscilloscope alone at its size on the canvas, 1232x383, in each\n"
           "view: lumetta-scope-combined.png, -separate.png and -phase-delta.png, and the separate\n"
           "view again at scale 2.\n";
}

struct ShotOptions
{
    // The output folder defaults to the working directory as it is when the options are built.
    juce::File outDir = juce::File::getCurrentWorkingDirectory();
    bool scope = false;
    juce::File bassFile, kickFile;
    double tempo = kDemoBpm;
};

void writePng (const juce::Image& image, const juce::File& file)
{
    // The old file is deleted first, because FileOutputStream writes into an existing file instead
    // of replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        throw Failure { "cannot write " + file.getFullPathName() };
    std::cout << file.getFullPathName() << "\n";
}

void shootEditor (const juce::File& outDir)
{
    LumettaAudioProcessor processor;
    LumettaAudioProcessorEditor editor (processor);

    struct Module
    {
        int tab;
        const char* name;
    };
    // For each module, the tab is shown, the content is snapshotted at scales 1 and 1.5, and then
    // the whole editor is snapshotted at two sizes.
    for (const auto module : { Module { 0, "phase" }, Module { 1, "sidechain" } })
    {
        editor.getContent().showModule (module.tab);
        const juce::String prefix ("lumetta-" + juce::String (module.name));
        writePng (snapshot (editor.getContent(), 1.0f), outDir.getChildFile (prefix + "-scale1.png"));
        writePng (snapshot (editor.getContent(), 1.5f), outDir.getChildFile (prefix + "-scale1.5.png"));
        for (const auto size : { juce::Point<int> (990, 651), juce::Point<int> (1980, 1302) })
        {
            // The editor keeps its last size, 1980x1302, when the next module begins.
            editor.setSize (size.x, size.y);
            writePng (snapshot (editor),
                      outDir.getChildFile (prefix + "-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));
        }
    }
}

void shootScope (const ShotOptions& o)
{
    constexpr int kBlock = 512;
    // Uses a fixed 512-sample block and a 48000 Hz default rate, with no options to change them.
    const auto input = loadPlaybackInput (o.bassFile, o.kickFile, 48000.0);
    LumettaAudioProcessor processor;
    matchBuses (processor, input);
    SimulatedTransport transport ({ o.tempo }, input.sampleRate);
    processor.setPlayHead (&transport);
    processor.prepareToPlay (input.sampleRate, kBlock);
    // The audio is played through first, so the scope has something to draw in every view.
    playThrough (processor, input, kBlock, transport);

    OscilloscopeDisplay display (processor);
    // 1232x383 is the scope's size on the canvas, as the usage text states.
    display.setSize (1232, 383);
    struct View
    {
        int mode;
        const char* name;
    };
    for (const auto view : { View { 0, "combined" }, View { 1, "separate" }, View { 2, "phase-delta" } })
    {
        // The view is chosen through the processor, and the display reads it when each snapshot is
        // taken.
        processor.scopeViewMode = view.mode;
        writePng (snapshot (display), o.outDir.getChildFile (juce::String ("lumetta-scope-") + view.name + ".png"));
    }
    // Mode 1 is set again so the scale-2 shot shows the separate view.
    processor.scopeViewMode = 1;
    writePng (snapshot (display, 2.0f), o.outDir.getChildFile ("lumetta-scope-separate-scale2.png"));
    // The transport is local to this function, so it is detached as the last step.
    processor.setPlayHead (nullptr);
}

int run (const juce::StringArray& args)
{
    ShotOptions o;
    bool audioGiven = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // An option that needs a value but comes last has none, so it falls through to "unknown
        // argument".
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--help" || args[i] == "-h")
        {
            std::cout << usage();
            return 0;
        }
        if (args[i] == "--scope")
            o.scope = true;
        else if (args[i] == "--out" && hasValue)
            o.outDir = cwd.getChildFile (args[++i]);
        else if ((args[i] == "--bass" || args[i] == "--kick") && hasValue)
        {
            (args[i] == "--bass" ? o.bassFile : o.kickFile) = cwd.getChildFile (args[i + 1]);
            audioGiven = true;
            ++i;
        }
        else if (args[i] == "--tempo" && hasValue && args[i + 1].getDoubleValue() > 0.0)
        {
            o.tempo = args[++i].getDoubleValue();
            audioGiven = true;
        }
        else
        {
            std::cerr << "lumetta-shot: unknown argument " << args[i] << "\n" << usage();
            return kExitBadInput;
        }
    }
    // This check runs after the loop, so the order of the options does not matter; --kick without
    // --bass is refused.
    if ((audioGiven && ! o.scope) || (o.kickFile != juce::File() && o.bassFile == juce::File()))
    {
        std::cerr << "lumetta-shot: --bass, --kick and --tempo go with --scope, and --kick with --bass\n" << usage();
        return kExitBadInput;
    }
    // The output folder may already exist; only a failure to create a missing one stops the run.
    if (! o.outDir.createDirectory())
        throw Failure { "cannot create " + o.outDir.getFullPathName() };

    const QuietUpdateService updates;
    if (o.scope)
        shootScope (o);
    else
        shootEditor (o.outDir);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Argument errors return kExitBadInput directly, and kExitWriteFailed is the code given to
    // toolMain.
    return toolMain ("lumetta-shot", argc, argv, kExitWriteFailed, run);
}
