// The three scope views drawn from hand-made traces: where each line, fill and bar lands, in
// which colour, with and without a sidechain, and what becomes of values no trace should hold.

#include "editor/WaveformRenderer.h"
#include "helpers/ColourMatch.h"
#include "style/Colors.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using Trace = WaveformRenderer::Trace;

// Every image is filled with this colour first, so each expected colour is a blend over it.
const juce::Colour kBackground = Colors::phaseDisplayBackground;

// One trace unit per pixel, and y = 138 - 138 v lands on the middle of pixel row int(138 - 138 v),
// so a 1.5 px line covers that row completely.
const juce::Rectangle<float> kArea { 8.0f, 0.5f, 632.0f, 277.0f };

// Every column holds `first` then `second`, in trace units: y = 138 - 138 v for a sample v, so 69
// is +0.5, 138 silence and 207 -0.5.
Trace traceAt (float first, float second)
{
    // Points go in pairs sharing x = i / 2, so column 300 holds points 600 (`first`) and 601
    // (`second`).
    Trace t;
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = { static_cast<float> (i / 2), i % 2 == 0 ? first : second };
    return t;
}

Trace traceAt (float y)
{
    return traceAt (y, y);
}

// The 648 by 280 canvas holds kArea (x 8 to 640, y 0.5 to 277.5) with a margin, so a path that
// leaves the area would still show on the canvas.
juce::Image render (const WaveformRenderer& r, const Trace& bass, const Trace& kick, bool showKick)
{
    juce::Image image (juce::Image::ARGB, 648, 280, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (kBackground);
    r.render (g, bass, kick, showKick, kArea);
    return image;
}

juce::Colour over (juce::Colour c)
{
    return kBackground.overlaidWith (c);
}

// Compares exactly, not with closeTo's tolerance, since these tests need identical pixels.
testing::AssertionResult sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return testing::AssertionSuccess();
}

const CombinedRenderer kCombined;
const SeparateRenderer kSeparate;
const PhaseDeltaRenderer kPhaseDelta;
// The views in the order used by the index the range test prints: 0 combined, 1 separate, 2 phase
// delta.
const WaveformRenderer* const kRenderers[] { &kCombined, &kSeparate, &kPhaseDelta };

struct Pixel
{
    int x, y;
    juce::Colour colour;
};

struct Case
{
    const char* what;
    const WaveformRenderer& renderer;
    Trace bass, kick;
    bool showKick;
    std::vector<Pixel> pixels;
};
} // namespace

TEST (WaveformRenderer, EachViewDrawsItsLinesFillsAndBarsWhereTheTracesSay)
{
    const auto white = juce::Colours::white;
    const auto green = Colors::phaseAligned, red = Colors::phaseMisaligned;
    // A translucent fill blended over the background; the cases use alpha 0x24 for most fills and
    // 0x1F for the separate view's kick.
    const auto fill = [] (juce::Colour c, juce::uint8 alpha) { return over (c.withAlpha (alpha)); };
    // With y = 138 - 138 v, a y of 28 is about +0.8, so two such traces sum to about 1.6 and the
    // combined line is held at row 0.
    const Case cases[] {
        { "combined: equal and opposite signals sum to the centre line", kCombined, traceAt (69), traceAt (207), true,
          { { 300, 138, Colors::combinedWaveform }, { 300, 69, kBackground }, { 300, 100, kBackground } } },
        { "combined: sums beyond full scale stop at the top", kCombined, traceAt (28), traceAt (28), true,
          { { 300, 0, Colors::combinedWaveform }, { 300, 60, fill (Colors::combinedWaveform, 0x24) } } },
        { "combined without a sidechain: the bass alone, filled to the centre", kCombined, traceAt (69), traceAt (207), false,
          { { 300, 69, Colors::combinedWaveform }, { 300, 100, fill (Colors::combinedWaveform, 0x24) }, { 300, 207, kBackground } } },
        { "separate: the kick below, the bass above, each filled", kSeparate, traceAt (69), traceAt (207), true,
          { { 300, 69, Colors::mainWaveform },
            { 300, 100, fill (Colors::mainWaveform, 0x24) },
            { 300, 207, Colors::sidechainWaveform },
            { 300, 170, fill (Colors::sidechainWaveform, 0x1F) } } },
        { "separate without a sidechain: no kick", kSeparate, traceAt (69), traceAt (207), false,
          { { 300, 69, Colors::mainWaveform }, { 300, 207, kBackground }, { 300, 170, kBackground } } },
        { "single trace: of a column's two points the one further out", kSeparate, traceAt (96, 207), traceAt (138), false,
          { { 300, 207, Colors::mainWaveform }, { 300, 170, fill (Colors::mainWaveform, 0x24) }, { 300, 96, kBackground } } },
        { "single trace: the first of two equally far", kSeparate, traceAt (69, 207), traceAt (138), false,
          { { 300, 69, Colors::mainWaveform }, { 300, 207, kBackground } } },
        // Sum 104/138: the bar runs from row 34 to the centre row 138, under the outline on row 34.
        { "phase delta: pushing together draws green bars to the centre", kPhaseDelta, traceAt (69), traceAt (103), true,
          { { 300, 36, green }, { 300, 137, green }, { 300, 139, kBackground }, { 300, 34, white },
            // The last column has no bar.
            { 638, 100, green }, { 639, 100, kBackground } } },
        // Sum 35/138: from row 103 down to the centre.
        { "phase delta: pushing apart draws red bars", kPhaseDelta, traceAt (69), traceAt (172), true,
          { { 300, 105, red }, { 300, 137, red }, { 300, 100, kBackground }, { 300, 103, white } } },
        { "phase delta: bars only where both signals exceed 0.02", kPhaseDelta, traceAt (69), traceAt (136), true,
          { { 300, 100, kBackground }, { 300, 137, kBackground } } },
        { "phase delta without a sidechain: the bass outline, no bars", kPhaseDelta, traceAt (69), traceAt (103), false,
          { { 300, 69, white }, { 300, 100, kBackground }, { 300, 137, kBackground } } },
    };
    for (const auto& c : cases)
    {
        const auto image = render (c.renderer, c.bass, c.kick, c.showKick);
        for (const auto& p : c.pixels)
            EXPECT_TRUE (closeTo (image.getPixelAt (p.x, p.y), p.colour, 2)) << c.what << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST (WaveformRenderer, WithoutASidechainTheKickIsNeverRead)
{
    // A kick full of garbage changes nothing when there is no sidechain to show.
    auto garbage = traceAt (10, 250);
    // A step of 7 is odd, so NaN lands on both first and second points (index 0 is a first point,
    // index 7 a second).
    for (size_t i = 0; i < garbage.size(); i += 7)
        garbage[i].y = std::numeric_limits<float>::quiet_NaN();
    for (const auto* r : kRenderers)
        EXPECT_TRUE (sameImage (render (*r, traceAt (80, 160), garbage, false), render (*r, traceAt (80, 160), traceAt (138), false)));
}

TEST (WaveformRenderer, PointsOutsideTheTraceRangeDrawAsTheirLimitsAndNaNAsTheCentre)
{
    // Whatever a published trace holds, every path stays inside the trace area: infinities and
    // huge values draw as full scale, NaN as silence.
    constexpr float inf = std::numeric_limits<float>::infinity();
    auto bass = traceAt (80, 180), kick = traceAt (160, 55);
    // The copies are taken before any point is altered, so each pair differs only at the listed
    // points.
    auto bassClamped = bass, kickClamped = kick;
    const struct
    {
        size_t index;
        float y, drawnAs;
    } odd[] { { 40, std::numeric_limits<float>::quiet_NaN(), 138.0f }, { 41, inf, 276.0f }, { 300, -inf, 0.0f },
              { 301, 1.0e9f, 276.0f }, { 900, -5000.0f, 0.0f }, { 1263, std::numeric_limits<float>::quiet_NaN(), 138.0f } };
    for (const auto& o : odd)
    {
        // The kick gets the odd value two points later, in the next column, so the two traces
        // differ at different places; index 1263 has no such point and stays where it is.
        bass[o.index].y = kick[o.index + 2 < kick.size() ? o.index + 2 : o.index].y = o.y;
        bassClamped[o.index].y = kickClamped[o.index + 2 < kick.size() ? o.index + 2 : o.index].y = o.drawnAs;
    }
    for (const auto* r : kRenderers)
        for (const bool showKick : { true, false })
            EXPECT_TRUE (sameImage (render (*r, bass, kick, showKick), render (*r, bassClamped, kickClamped, showKick)))
                << "view " << (r == &kCombined ? 0 : r == &kSeparate ? 1 : 2) << (showKick ? " with" : " without") << " a sidechain";
}

TEST (WaveformRenderer, AnEmptyAreaDrawsNothing)
{
    // Zero width, zero height and a negative size all count as empty.
    for (const auto* r : kRenderers)
        for (const auto area : { juce::Rectangle<float> (8.0f, 8.0f, 0.0f, 200.0f), juce::Rectangle<float> (8.0f, 8.0f, 300.0f, 0.0f),
                                 juce::Rectangle<float> (8.0f, 8.0f, -4.0f, -4.0f) })
        {
            // The image starts transparent and no background is filled, so any stroke or fill
            // would show against the blank image.
            juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
            {
                // The Graphics lives in its own scope so it is released before the pixels are
                // compared.
                juce::Graphics g (image);
                r->render (g, traceAt (14), traceAt (69), true, area);
            }
            juce::Image blank (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
            EXPECT_TRUE (sameImage (image, blank));
        }
}
