#include "helpers/ToolRun.h"
#include "style/Colors.h"
#include "style/Skin.h"

#include <gtest/gtest.h>

TEST (ShotTool, RendersBothModulesAtEveryScaleAndSize)
{
    // Into the build tree, where they stay for whoever reviews the look.
    const juce::File dir (LUMETTA_SHOT_DIR);
    const auto run = ToolRun::of (LUMETTA_SHOT_PATH, { "--out", dir.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    struct Shot
    {
        const char* suffix;
        int width, height;
        float scale; // canvas pixels to image pixels
    };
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

TEST (ShotTool, RejectsUnknownArguments)
{
    const auto run = ToolRun::of (LUMETTA_SHOT_PATH, { "--frobnicate" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("usage: lumetta-shot")) << run.output;
}
