/*
 * Runs the screenshot tool as a separate process and checks the PNG files it writes. It covers the
 * editor images for both modules at each scale and size, the scope images in each view after audio
 * has been played, and the refusal of bad arguments with exit code 2 and a usage message. Each
 * image is loaded back with JUCE and checked for its size and for exact or near pixel colours
 * taken from the shared colour tables.
 */
#include "helpers/ProcessorHarness.h"
#include "helpers/ToolRun.h"
#include "style/Colors.h"
#include "style/Skin.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ShotTool, RendersBothModulesAtEveryScaleAndSize)
{
    // Into the build tree, where they stay for whoever reviews the look.
    const juce::File dir (LUMETTA_SHOT_DIR);
    // One run writes every image; the loop below only reads the files and looks for each path in
    // the tool's printed output.
    const auto run = ToolRun::of (LUMETTA_SHOT_PATH, { "--out", dir.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    struct Shot
    {
        const char* suffix;
        int width, height;
        float scale; // canvas pixels to image pixels
    };
    // Each size is the 1320x868 canvas times the scale, so 0.75 gives 990x651 and 1.5 gives
    // 1980x1302. The scale1.5 and 1980x1302 shots reach the same size by two different options.
    for (const juce::String module : { "phase", "sidechain" })
        for (const auto& shot : { Shot { "scale1", 1320, 868, 1.0f }, Shot { "scale1.5", 1980, 1302, 1.5f },
                                  Shot { "990x651", 990, 651, 0.75f }, Shot { "1980x1302", 1980, 1302, 1.5f } })
        {
            const auto file = dir.getChildFile ("lumetta-" + module + "-" + shot.suffix + ".png");
            EXPECT_TRUE (run.output.contains (file.getFullPathName())) << run.output;
            const auto image = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (image.isValid()) << file.getFullPathName();
            EXPECT_EQ (image.getWidth(), shot.width) << file.getFullPathName();
            EXPECT_EQ (image.getHeight(), shot.height) << file.getFullPathName();

            // The accent bar covers (44..58, 97..98) on the canvas: whole pixels of its colour from
            // scale 1 up; at 0.75 it is blended half into the dark panel, still bright.
            const auto bar = image.getPixelAt (static_cast<int> (50.5f * shot.scale), static_cast<int> (97.5f * shot.scale));
            const auto accent = module == "phase" ? Skin::purpleLight : Colors::sidechainAccent;
            if (shot.scale >= 1.0f)
            {
                EXPECT_EQ (bar, accent) << file.getFullPathName();
            }
            else
            {
                EXPECT_GT (bar.getBrightness(), 0.25f) << file.getFullPathName();
            }
        }
}

namespace
{
// Counts only pixels exactly equal to colour across the whole image, so edge pixels blended into
// another shade do not count.
int countOf (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}
} // namespace

TEST (ShotTool, RendersTheScopeInEachViewAfterPlayingAudio)
{
    // The demo, into the build tree beside the editor's shots.
    const juce::File dir (LUMETTA_SHOT_DIR);
    // The same tool with --scope writes the scope images in place of the editor ones.
    const auto demo = ToolRun::of (LUMETTA_SHOT_PATH, { "--scope", "--out", dir.getFullPathName() });
    ASSERT_EQ (demo.exitCode, 0) << demo.output;
    struct Shot
    {
        const char* name;
        int width;
        std::vector<juce::Colour> shown;
    };
    for (const auto& shot : { Shot { "combined", 1232, { Colors::combinedWaveform } },
                              Shot { "separate", 1232, { Colors::mainWaveform, Colors::sidechainWaveform } },
                              Shot { "phase-delta", 1232, { Colors::phaseAligned, Colors::phaseMisaligned } },
                              Shot { "separate-scale2", 2464, { Colors::mainWaveform, Colors::sidechainWaveform } } })
    {
        const auto file = dir.getChildFile (juce::String ("lumetta-scope-") + shot.name + ".png");
        EXPECT_TRUE (demo.output.contains (file.getFullPathName())) << demo.output;
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        EXPECT_EQ (image.getWidth(), shot.width);
        // The height keeps the 1232:383 ratio, so an image 2464 wide must be 766 high.
        EXPECT_EQ (image.getHeight(), shot.width * 383 / 1232);
        // Each colour expected in a view must cover more than 100 pixels, so a few stray pixels
        // cannot pass.
        for (const auto colour : shot.shown)
            EXPECT_GT (countOf (image, colour), 100) << shot.name << " 0x" << colour.toDisplayString (true);
    }

    // A bass file alone: no sidechain, no kick.
    const juce::TemporaryFile folder;
    // TemporaryFile only chooses a path; creating a folder there gives the second run its own
    // output place.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto bass = folder.getFile().getChildFile ("bass.wav");
    // 96000 samples of a 55 Hz sine at 48 kHz, which is two seconds.
    writeTestWav (bass, signals::sine (1, 96000, 55.0, 48000.0), 48000.0);
    const auto alone = ToolRun::of (LUMETTA_SHOT_PATH, { "--scope", "--bass", bass.getFullPathName(), "--tempo", "100", "--out",
                                                         folder.getFile().getFullPathName() });
    ASSERT_EQ (alone.exitCode, 0) << alone.output;
    const auto separate = juce::ImageFileFormat::loadFrom (folder.getFile().getChildFile ("lumetta-scope-separate.png"));
    EXPECT_GT (countOf (separate, Colors::mainWaveform), 100);
    // Given only --bass, the separate view must show the main waveform and not one sidechain
    // pixel.
    EXPECT_EQ (countOf (separate, Colors::sidechainWaveform), 0);
}

TEST (ShotTool, RejectsUnknownArgumentsAndAudioWithoutTheScope)
{
    // Each of these argument lists must be refused, including a tempo of 0.
    for (const auto& args : { juce::StringArray { "--frobnicate" }, juce::StringArray { "--bass", "b.wav" },
                              juce::StringArray { "--scope", "--kick", "k.wav" }, juce::StringArray { "--scope", "--tempo", "0" } })
    {
        const auto run = ToolRun::of (LUMETTA_SHOT_PATH, args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("usage: lumetta-shot")) << run.output;
    }
}
