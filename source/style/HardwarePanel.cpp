/*
 * Paints the metal panel behind the controls in layers: drop shadow, a gradient body, grain
 * clipped to the rounded body, an outline, a glint along the top edge and four screws. draw passes
 * the sidechain flag to themed for every colour pair and to each screw. The grain tile is built
 * once and reused on every paint.
 */
#include "style/HardwarePanel.h"

#include "style/A3Palette.h"

namespace tonveldaudio::a3
{
namespace
{
// Fills an image that starts fully transparent with greys at alpha 8 of 255, so the tiled image
// adds only faint grain.
juce::Image makeNoiseTile()
{
    constexpr int kSize = 128;
    juce::Image tile (juce::Image::ARGB, kSize, kSize, true);
    const juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

    // A fixed linear congruential sequence: the grain looks random but is the same on every run.
    juce::uint32 state = 4242;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            state = state * 1664525u + 1013904223u;
            // Takes the top eight bits, because the low bits of a power-of-two-modulus
            // congruential generator repeat with short periods.
            const auto grey = static_cast<juce::uint8> (state >> 24);
            pixels.setPixelColour (x, y, juce::Colour (grey, grey, grey, juce::uint8 { 8 }));
        }
    return tile;
}

// One screw head centred on (sx, sy): a 9 px disc with a radial gradient lit from upper left, a
// dark rim, and a 6 × 1.4 px slot rotated by degrees about the centre.
void drawScrew (juce::Graphics& g, float sx, float sy, float degrees, bool sc)
{
    g.setGradientFill (juce::ColourGradient (themed (sc, 0xFF4A4A78, 0xFF5A5A5A), sx - 1.5f, sy - 2.0f,
                                             themed (sc, 0xFF22223E, 0xFF2E2E2E), sx + 3.0f, sy + 3.0f, true));
    g.fillEllipse (sx - 4.5f, sy - 4.5f, 9.0f, 9.0f);
    g.setColour (themed (sc, 0xFF15152A, 0xFF202020));
    g.drawEllipse (sx - 4.5f, sy - 4.5f, 9.0f, 9.0f, 1.0f);

    juce::Path slot;
    slot.addRoundedRectangle (sx - 3.0f, sy - 0.7f, 6.0f, 1.4f, 0.7f);
    slot.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (degrees), sx, sy));
    g.setColour (themed (sc, 0xFF0F0F1E, 0xFF161616));
    g.fillPath (slot);
}
} // namespace

const juce::Image& HardwarePanel::noiseTile()
{
    static const juce::Image tile = makeNoiseTile();
    return tile;
}

void HardwarePanel::draw (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool sidechainTheme)
{
    const bool sc = sidechainTheme;

    // Drawn first so the body covers it: black at alpha 0x66, radius 26, offset 10 px down.
    juce::DropShadow (juce::Colours::black.withAlpha (juce::uint8 { 0x66 }), 26, { 0, 10 })
        .drawForRectangle (g, area.toNearestInt());

    juce::Path body;
    body.addRoundedRectangle (area, cornerRadius);
    juce::ColourGradient metal (themed (sc, 0xFF21213E, 0xFF2E2E2E), 0.0f, area.getY(),
                                themed (sc, 0xFF151526, 0xFF1D1D1D), 0.0f, area.getBottom(), false);
    // A middle stop at 38 % of the height sets the mid tone, so the shading is not a straight
    // blend from top to bottom.
    metal.addColour (0.38, themed (sc, 0xFF1A1A2E, 0xFF222222));
    g.setGradientFill (metal);
    g.fillPath (body);

    {
        // Restoring the state ends the clip, so the outline and screws below are not clipped to
        // the body.
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (body);
        // The tile is anchored at the graphics origin, not at area, so the grain stays fixed to
        // the component.
        g.setTiledImageFill (noiseTile(), 0, 0, 1.0f);
        g.fillRect (area);
    }

    g.setColour (themed (sc, 0xFF2A2A4A, 0xFF383838));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // Light catching the top edge, strongest in the middle, in the theme's accent.
    const auto glint = sc ? juce::Colour (0x59FBC078) : Palette::purpleLight.withAlpha (juce::uint8 { 0x59 });
    juce::ColourGradient highlight (juce::Colours::transparentWhite, area.getX(), 0.0f,
                                    juce::Colours::transparentWhite, area.getRight(), 0.0f, false);
    highlight.addColour (0.5, glint);
    g.setGradientFill (highlight);
    // A 1 px line inset 16 px from each side; jmax keeps the width at zero instead of negative,
    // e.g. a 20 px panel gives 0.
    g.fillRect (juce::Rectangle<float> (area.getX() + 16.0f, area.getY(), juce::jmax (0.0f, area.getWidth() - 32.0f), 1.0f));

    // Screws sit 14 px in from each corner, each at its own slot angle so they do not look
    // identical.
    drawScrew (g, area.getX() + 14.0f, area.getY() + 14.0f, 25.0f, sc);
    drawScrew (g, area.getRight() - 14.0f, area.getY() + 14.0f, -40.0f, sc);
    drawScrew (g, area.getX() + 14.0f, area.getBottom() - 14.0f, 70.0f, sc);
    drawScrew (g, area.getRight() - 14.0f, area.getBottom() - 14.0f, 10.0f, sc);
}
} // namespace tonveldaudio::a3
