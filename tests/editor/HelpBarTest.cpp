// The footer's help bar drawn headless at its size on the canvas, 1192 × 42: the version, the
// maker's mark in each module's colours, a help text on one row or two, and the cross-fade.

#include "common/ComponentSnapshot.h"
#include "editor/BuildVersion.h"
#include "editor/HelpBar.h"
#include "editor/HelpTexts.h"
#include "helpers/ColourMatch.h"
#include "helpers/EditorFixture.h"
#include "helpers/Screenshot.h"
#include "style/Colors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
constexpr int kWidth = 1192, kHeight = 42;

// The bar drawn on a transparent image: a pixel's alpha is how much of it a text covers, and its
// colour the text's, whatever the coverage.
struct Bar
{
    explicit Bar (bool sidechain)
    {
        bar.setSize (kWidth, kHeight);
        bar.setSidechainTheme (sidechain);
    }
    // Shows a text and runs its fade `ticks` steps.
    void show (const juce::String& text, int ticks = 5)
    {
        bar.show (text);
        for (int i = 0; i < ticks; ++i)
            bar.timerCallback();
    }
    juce::Image render() { return lumetta::tools::snapshot (bar); }

    HelpBar bar;
};

struct Ink
{
    int count = 0, left = kWidth, right = -1, top = kHeight, bottom = -1, maxAlpha = 0;
};

// The pixels in columns [from, to) that `matches` picks, among those at least `minAlpha` opaque.
Ink inkIn (const juce::Image& image, int from, int to, const std::function<bool (juce::Colour)>& matches, int minAlpha = 0x80)
{
    Ink ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = std::max (0, from); x < std::min (to, image.getWidth()); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() < minAlpha || ! matches (c))
                continue;
            ++ink.count;
            ink.left = std::min (ink.left, x);
            ink.right = std::max (ink.right, x);
            ink.top = std::min (ink.top, y);
            ink.bottom = std::max (ink.bottom, y);
            ink.maxAlpha = std::max (ink.maxAlpha, static_cast<int> (c.getAlpha()));
        }
    return ink;
}

std::function<bool (juce::Colour)> colourOf (juce::Colour expected)
{
    return [expected] (juce::Colour c) { return static_cast<bool> (closeTo (c, expected.withAlpha (c.getAlpha()), 6)); };
}

// The mark's diamond: violet on PHASE, orange on SIDECHAIN (its gradient and glow).
bool violet (juce::Colour c)
{
    return c.getBlue() > c.getGreen() + 60 && c.getRed() > c.getGreen() + 20;
}
bool orange (juce::Colour c)
{
    return c.getRed() > c.getBlue() + 80 && c.getGreen() > c.getBlue() + 30;
}

// Where the version text ends: the mark and the help text are placed after it.
int versionRight (const juce::Image& image)
{
    return inkIn (image, 0, 200, colourOf (Colors::textMuted)).right;
}
} // namespace

TEST (HelpBar, DrawsTheVersionAndTheMakersMarkInEachModulesColours)
{
    for (const bool sidechain : { false, true })
    {
        Bar b (sidechain);
        const auto image = b.render();
        EXPECT_TRUE (closeTo (image.getPixelAt (596, 0), juce::Colour (0x0FFFFFFF), 2)); // the line along the top

        // The version, left, in the muted grey, as wide as the text.
        const auto version = inkIn (image, 0, 200, colourOf (Colors::textMuted));
        EXPECT_GT (version.count, 40);
        EXPECT_LE (version.left, 6);
        EXPECT_GE (version.right, 4 + 60);
        EXPECT_EQ (inkIn (image, 0, 200, [] (juce::Colour) { return true; }, 0x20).count,
                   inkIn (image, 0, 200, colourOf (Colors::textMuted), 0x20).count);

        // The mark, centred: a diamond in the module's colour before "TONVELD AUDIO" in grey.
        const auto diamond = inkIn (image, 400, 800, sidechain ? orange : violet);
        EXPECT_GE (diamond.count, 8) << sidechain;
        EXPECT_EQ (inkIn (image, 400, 800, sidechain ? violet : orange).count, 0) << sidechain;
        const auto mark = inkIn (image, 400, 800, colourOf (Colors::textMuted));
        EXPECT_GT (mark.count, 40);
        EXPECT_GT (mark.left, diamond.right + 8);
        EXPECT_NEAR ((diamond.left + mark.right) / 2.0, kWidth / 2.0, 4.0);
        EXPECT_NEAR ((diamond.top + diamond.bottom) / 2.0, kHeight / 2.0, 1.0);
    }
}

TEST (HelpBar, ShowsTheTitleInTheModulesAccentAndTheDescriptionBesideOrUnder)
{
    EditorFixture f;
    struct Case
    {
        juce::String text;
        bool sidechain;
        int rows; // of the description: 0 for a title alone
    };
    for (const auto& c : { Case { lumetta::help::hoverText (f.child ("bpmLabel")), false, 1 },
                           Case { lumetta::help::hoverText (f.child ("followStatusLabel")), true, 2 },
                           Case { "HELP", false, 0 } })
    {
        Bar b (c.sidechain);
        b.show (c.text);
        EXPECT_EQ (b.bar.getAlpha(), 1.0f);
        const auto image = b.render();
        const auto afterVersion = versionRight (image) + 1;

        // The title 14 pixels after the version, in the accent of the module.
        const auto accent = c.sidechain ? Colors::sidechainAccent : Colors::accent;
        const auto title = inkIn (image, afterVersion, afterVersion + 40, colourOf (accent));
        EXPECT_GT (title.count, 20) << c.text;
        EXPECT_NEAR (title.left, afterVersion + 14, 3) << c.text;

        const auto body = inkIn (image, afterVersion, kWidth, colourOf (Colors::textSecondary));
        switch (c.rows)
        {
            case 0:
                EXPECT_EQ (body.count, 0);
                EXPECT_NEAR ((title.top + title.bottom) / 2.0, kHeight / 2.0, 2.0);
                break;
            case 1:
                EXPECT_GT (body.left, title.right);
                EXPECT_NEAR ((body.top + body.bottom) / 2.0, kHeight / 2.0, 2.5) << c.text;
                break;
            default:
                // Two rows of 15 pixels around the middle, the second ending in an ellipsis at
                // the bar's right edge.
                EXPECT_LE (body.top, 9) << c.text;
                EXPECT_GE (body.bottom, 31) << c.text;
                EXPECT_GT (inkIn (image, kWidth - 60, kWidth, colourOf (Colors::textSecondary)).count, 0);
                EXPECT_LT (title.bottom, kHeight / 2) << c.text;
                break;
        }

        // The mark is gone: nothing in its grey anywhere past the version.
        EXPECT_EQ (inkIn (image, afterVersion, kWidth, colourOf (Colors::textMuted), 0x40).count, 0) << c.text;
    }
}

TEST (HelpBar, CrossFadesTheMarkAndTheText)
{
    // Two ticks into the fade: the text at 0.42, the mark at 0.58 of full opacity, both drawn.
    Bar b (false);
    b.show ("BPM" + lumetta::help::separator() + "Tempo.", 2);
    const auto image = b.render();
    const auto title = inkIn (image, 0, 300, colourOf (Colors::accent), 1);
    const auto mark = inkIn (image, 400, 800, colourOf (Colors::textMuted), 1);
    EXPECT_GT (title.count, 10);
    EXPECT_GT (mark.count, 10);
    EXPECT_LE (title.maxAlpha, 108); // round (255 × 0.42) = 107
    EXPECT_GE (title.maxAlpha, 90);
    EXPECT_LE (mark.maxAlpha, 149); // round (255 × 0.58) = 148
    EXPECT_GE (mark.maxAlpha, 120);
}

TEST (HelpBar, ShowsTheBuildsVersionWhereTheHelpDoes)
{
    EXPECT_STREQ (lumetta::kVersionText, "v2.0.0-beta.73");
    EXPECT_EQ (lumetta::help::aboutLines().front(), juce::String ("#Lumetta ") + lumetta::kVersionText);
}

TEST (HelpBar, InTheEditorsFooterOnEachModule)
{
    // The canvas with a text in the footer, left for review beside lumetta-shot's renders.
    EditorFixture f;
    auto& bar = dynamic_cast<HelpBar&> (f.child ("helpBar"));
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (44, 778, 1192, 42));
    for (const auto& [tab, control, name] : { std::tuple { 0, "followStatusLabel", "phase" },
                                              std::tuple { 1, "mixKnob", "sidechain" } })
    {
        f.content().showModule (tab);
        bar.show (lumetta::help::hoverText (f.child (control)));
        while (bar.isTimerRunning())
            bar.timerCallback();
        const auto canvas = f.renderCanvas();
        const auto accent = tab == 1 ? Colors::sidechainAccent : Colors::accent;
        EXPECT_GT (inkIn (canvas.getClippedImage ({ 44, 778, 300, 42 }), 0, 300, colourOf (accent), 0xC0).count, 8);
        saveScreenshot (canvas, juce::String ("lumetta-help-bar-") + name + ".png");
    }
}
