// The plug-in window: its size from the saved state, the scaling of the canvas into it, the size
// it stores back, and opening and closing it while audio runs.

#include "helpers/EditorFixture.h"
#include "helpers/ProcessorHarness.h"
#include "style/Skin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

TEST (EditorWindow, OpensAtTheSavedWidthInsideTheLimits)
{
    struct Case
    {
        int saved, width, height;
    };
    for (const auto& c : { Case { 0, 990, 651 }, Case { -400, 990, 651 }, Case { 800, 990, 651 }, Case { 991, 991, 652 },
                           Case { 1320, 1320, 868 }, Case { 1650, 1650, 1085 }, Case { 1980, 1980, 1302 },
                           // Heights of exactly n + 0.5 round to the even neighbour.
                           Case { 1155, 1155, 760 }, Case { 1485, 1485, 976 },
                           Case { 5000, 1980, 1302 }, Case { INT_MAX, 1980, 1302 }, Case { INT_MIN, 990, 651 } })
    {
        EXPECT_EQ (LumettaAudioProcessorEditor::initialSize (c.saved), juce::Rectangle<int> (c.width, c.height)) << c.saved;

        EditorFixture f ([&c] (LumettaAudioProcessor& processor) { processor.editorWidth = c.saved; });
        EXPECT_EQ (f.editor().getWidth(), c.width) << c.saved;
        EXPECT_EQ (f.editor().getHeight(), c.height) << c.saved;
    }
}

TEST (EditorWindow, ScalesTheCanvasCentredAndStoresTheSize)
{
    EditorFixture f;
    struct Case
    {
        int w, h;
        float scale;
    };
    // Sizes the resizer allows, and sizes a host forces on the window regardless of its limits.
    for (const auto& c : { Case { 1650, 1085, 1.25f }, Case { 990, 651, 0.75f }, Case { 1980, 1302, 1.5f },
                           Case { 1320, 1000, 1.0f }, Case { 3000, 300, 300.0f / 868.0f }, Case { 200, 2000, 200.0f / 1320.0f } })
    {
        f.editor().setSize (c.w, c.h);
        const auto t = f.content().getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-3f) << c.w << "x" << c.h;
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-3f) << c.w << "x" << c.h;
        // Equal margins: the canvas's centre lands on the window's centre.
        auto centre = juce::Point<float> (660.0f, 434.0f).transformedBy (t);
        EXPECT_NEAR (centre.x, c.w / 2.0f, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR (centre.y, c.h / 2.0f, 0.01f) << c.w << "x" << c.h;

        EXPECT_EQ (f.processor().editorWidth.load(), c.w);
        EXPECT_EQ (f.processor().editorHeight.load(), c.h - 28);
    }
}

TEST (EditorWindow, ForcedTallWindowShowsBandsOfWindowColour)
{
    EditorFixture f;
    f.editor().setSize (1320, 1000);
    const auto image = f.renderWindow();
    // 66-pixel bands above and below the canvas, which itself starts with its background.
    for (const int y : { 0, 65, 934, 999 })
        EXPECT_EQ (image.getPixelAt (660, y), Skin::windowBase) << y;
    EXPECT_EQ (image.getPixelAt (660, 66), juce::Colour (0xFF16162A));
}

TEST (EditorWindow, ZeroSizedWindowKeepsTheLastScale)
{
    EditorFixture f;
    f.editor().setSize (1650, 1085);
    const auto before = f.content().getTransform();
    f.editor().setSize (0, 0);
    EXPECT_TRUE (f.content().getTransform() == before);
    EXPECT_EQ (f.processor().editorWidth.load(), 1650);
}

TEST (EditorWindow, OpeningAndClosingWhileAudioRunsLeavesTheProcessorWorking)
{
    // The editor only polls the processor; a hundred windows opened and closed while blocks run
    // must leave nothing behind (the sanitizer build checks leaks) and make no block allocate or
    // wait on a lock.
    ProcessorHarness harness;
    auto& processor = harness.processor();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (4, 512);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.01f * static_cast<float> (i + ch)));
            harness.processBlock (buffer, midi); // under the real-time guard
            ++blocks;
        }
    });

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<LumettaAudioProcessorEditor> editor (new LumettaAudioProcessorEditor (processor));
        editor->getContent().showModule (i % 2);
        editor->getContent().refreshStatus();
        juce::Image image (juce::Image::ARGB, 330, 217, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (0.25f));
        editor->getContent().paintEntireComponent (g, true);
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
