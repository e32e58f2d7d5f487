#include "helpers/ColourMatch.h"
#include "style/HardwarePanel.h"

#include <gtest/gtest.h>

#include <cmath>

using tonveldaudio::a3::HardwarePanel;

namespace
{
struct ThemeColours
{
    bool sidechain;
    juce::Colour top, middle, bottom, border, slot, screwLight, screwDark;
};

const ThemeColours kThemes[] {
    { false, juce::Colour (0xFF21213E), juce::Colour (0xFF1A1A2E), juce::Colour (0xFF151526), juce::Colour (0xFF2A2A4A),
      juce::Colour (0xFF0F0F1E), juce::Colour (0xFF4A4A78), juce::Colour (0xFF22223E) },
    { true, juce::Colour (0xFF2E2E2E), juce::Colour (0xFF222222), juce::Colour (0xFF1D1D1D), juce::Colour (0xFF383838),
      juce::Colour (0xFF161616), juce::Colour (0xFF5A5A5A), juce::Colour (0xFF2E2E2E) },
};

// A panel small enough to render quickly, with the editor's margin and corner.
const juce::Rectangle<float> kPanel (14.0f, 14.0f, 100.0f, 80.0f);

juce::Image renderPanel (bool sidechain, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (128.0f * scale), juce::roundToInt (108.0f * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    HardwarePanel::draw (g, kPanel, 16.0f, sidechain);
    return image;
}

// Three-stop body gradient at a proportion of the panel's height.
juce::Colour bodyAt (const ThemeColours& theme, float t)
{
    return t < 0.38f ? theme.top.interpolatedWith (theme.middle, t / 0.38f)
                     : theme.middle.interpolatedWith (theme.bottom, (t - 0.38f) / 0.62f);
}
} // namespace

TEST (HardwarePanelNoise, TileIsTheFixedSequenceAtAlphaEightSharedByEveryCall)
{
    const auto& tile = HardwarePanel::noiseTile();
    EXPECT_EQ (&tile, &HardwarePanel::noiseTile());
    ASSERT_EQ (tile.getBounds(), juce::Rectangle<int> (0, 0, 128, 128));
    ASSERT_EQ (tile.getFormat(), juce::Image::ARGB);

    // The stored pixels are premultiplied: compare them with the grey at alpha 8 stored the same way.
    const auto stored = [] (juce::uint8 grey)
    { return juce::Colour (grey, grey, grey, juce::uint8 { 8 }).getPixelARGB().getNativeARGB(); };
    const juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::readOnly);
    const auto at = [&] (int x, int y) { return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getNativeARGB(); };

    // (4242 · 1664525 + 1013904223) mod 2³² = 0xE14BF6C9: top byte 225.
    EXPECT_EQ (at (0, 0), stored (225));

    juce::uint32 s = 4242;
    int mismatches = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            s = s * 1664525u + 1013904223u;
            mismatches += at (x, y) == stored (static_cast<juce::uint8> (s >> 24)) ? 0 : 1;
        }
    EXPECT_EQ (mismatches, 0); // row by row, left to right
}

TEST (HardwarePanel, BodyGradientCarriesTheTiledGrain)
{
    for (const auto& theme : kThemes)
    {
        const auto image = renderPanel (theme.sidechain, 1.0f);
        const auto& tile = HardwarePanel::noiseTile();
        // Away from the corners, screws and the top highlight; the grain is tiled from the
        // image origin, not the panel's, and composites over the gradient at alpha 8.
        for (const int y : { 17, 40, 60, 90 })
            for (const int x : { 40, 64 })
            {
                const auto t = (static_cast<float> (y) + 0.5f - kPanel.getY()) / kPanel.getHeight();
                const auto expected = bodyAt (theme, t).overlaidWith (tile.getPixelAt (x % 128, y % 128));
                EXPECT_TRUE (closeTo (image.getPixelAt (x, y), expected, 2)) << theme.sidechain << " " << x << "," << y;
            }
        // The drop shadow falls below the panel: black, partly transparent.
        const auto shadow = image.getPixelAt (64, 100);
        EXPECT_GT (shadow.getAlpha(), 0);
        EXPECT_LT (shadow.getAlpha(), 0x66);
        EXPECT_EQ (shadow.getRed(), 0);
    }
}

TEST (HardwarePanel, BorderAndScrewsSitWhereTheyBelong)
{
    // At four times the size the 1-pixel border and the 1.4-pixel screw slots cover whole pixels.
    constexpr float scale = 4.0f;
    const auto at = [] (const juce::Image& image, juce::Point<float> p)
    { return image.getPixelAt (static_cast<int> (std::floor (p.x * scale)), static_cast<int> (std::floor (p.y * scale))); };

    struct Screw
    {
        juce::Point<float> centre;
        float degrees;
    };
    const Screw screws[] { { { 28.0f, 28.0f }, 25.0f }, { { 100.0f, 28.0f }, -40.0f },
                           { { 28.0f, 80.0f }, 70.0f }, { { 100.0f, 80.0f }, 10.0f } };

    for (const auto& theme : kThemes)
    {
        const auto image = renderPanel (theme.sidechain, scale);

        // The border is drawn centred on the panel's edge.
        for (const auto p : { juce::Point<float> (14.0f, 54.0f), juce::Point<float> (113.8f, 54.0f),
                              juce::Point<float> (64.0f, 93.8f) })
            EXPECT_TRUE (closeTo (at (image, p), theme.border, 1)) << theme.sidechain << " " << p.toString();

        for (const auto& screw : screws)
        {
            const auto angle = juce::degreesToRadians (screw.degrees);
            const juce::Point<float> along (std::cos (angle), std::sin (angle));
            const juce::Point<float> across (-along.y, along.x);
            const auto where = juce::String (screw.centre.toString()) + (theme.sidechain ? " sidechain" : " phase");

            EXPECT_TRUE (closeTo (at (image, screw.centre), theme.slot, 1)) << where;
            EXPECT_TRUE (closeTo (at (image, screw.centre + along * 2.2f), theme.slot, 1)) << where;
            EXPECT_TRUE (closeTo (at (image, screw.centre - along * 2.2f), theme.slot, 1)) << where;

            // Beside the slot: the screw head's gradient, between its two end colours.
            for (const auto side : { across * 2.4f, across * -2.4f })
            {
                const auto head = at (image, screw.centre + side);
                EXPECT_FALSE (closeTo (head, theme.slot, 4)) << where;
                EXPECT_GE (head.getBlue(), theme.screwDark.getBlue() - 1) << where;
                EXPECT_LE (head.getBlue(), theme.screwLight.getBlue() + 1) << where;
            }
        }
    }
}
