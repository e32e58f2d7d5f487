// The oscilloscope bound to a processor that plays audio against a running transport: the grid,
// the views, the peak markers and their distance label, and ANALYZE's overlay with its buttons.

#include "common/ComponentSnapshot.h"
#include "editor/OscilloscopeDisplay.h"
#include "helpers/ColourMatch.h"
#include "helpers/SyntheticMouse.h"
#include "helpers/TransportRig.h"
#include "style/Colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// The display area of the editor: trace area (8, 8, 1216, 367), 1.924 px per column, 24000
// samples per 1/4 division at 120 BPM and 48 kHz.
constexpr int kWidth = 1232, kHeight = 383;
constexpr std::int64_t kBeat = 24000;
const juce::Colour kBackground = Colors::phaseDisplayBackground;

int markerX (int column)
{
    return static_cast<int> (8.0f + static_cast<float> (column) * 1216.0f / 632.0f);
}

juce::Colour over (juce::Colour c)
{
    return kBackground.overlaidWith (c);
}

// A quiet 60 Hz sine with a burst held at `level` over the samples [from, from + 100) of every beat.
// A burst starting inside a column leaves that column's first point on the quiet side, so the
// first column whose first point reaches the burst is the next one.
TransportRig::Signal burst (std::int64_t from, float level, float quiet = 0.05f)
{
    return [=] (std::int64_t n)
    {
        const auto inBeat = n % kBeat;
        if (inBeat >= from && inBeat < from + 100)
            return level;
        return quiet * static_cast<float> (std::sin (2.0 * std::numbers::pi * 60.0 * static_cast<double> (n) / 48000.0));
    };
}

// Kick burst at 6020 (first whole column 159), bass burst at 8410 (column 222): 63 columns apart.
const auto kKick = burst (6020, 0.8f);
const auto kBass = burst (8410, 0.6f);
constexpr int kKickColumn = 159, kBassColumn = 222;

struct Scope
{
    explicit Scope (int sideChannels = 1) : rig ({}, { 48000.0, 512, 2, sideChannels }), display (rig.processor())
    {
        display.setSize (kWidth, kHeight);
    }
    void play (const TransportRig::Signal& bass, const TransportRig::Signal& kick = {}) { rig.run (3 * kBeat, bass, kick); }
    juce::Image paint (float scale = 1.0f) { return lumetta::tools::snapshot (display, scale); }

    TransportRig rig;
    OscilloscopeDisplay display;
};

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto off = [] (juce::uint8 p, juce::uint8 q) { return std::abs (static_cast<int> (p) - static_cast<int> (q)); };
    return off (a.getAlpha(), b.getAlpha()) <= tolerance && off (a.getRed(), b.getRed()) <= tolerance
           && off (a.getGreen(), b.getGreen()) <= tolerance && off (a.getBlue(), b.getBlue()) <= tolerance;
}

int countIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

const juce::Rectangle<int> kTraceArea { 8, 8, kWidth - 16, kHeight - 16 };

// The x positions in row y whose pixel is within 2 of `colour`.
std::vector<int> columnsOf (const juce::Image& image, int y, juce::Colour colour)
{
    std::vector<int> xs;
    for (int x = 0; x < image.getWidth(); ++x)
        if (near (image.getPixelAt (x, y), colour, 2))
            xs.push_back (x);
    return xs;
}


bool isWhite (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

// Row 30 lies above both bursts' traces and off the grid: there only the marker lines are drawn.
constexpr int kMarkerRow = 30;
const juce::Colour kBassMarker = over (Colors::mainWaveform.withAlpha (juce::uint8 { 0xCC }));
const juce::Colour kKickMarker = over (Colors::sidechainWaveform.withAlpha (juce::uint8 { 0xCC }));
} // namespace

TEST (OscilloscopeDisplay, GridLinesSitAtTheirPixelsAtEverySizeAndScale)
{
    // With no traces (a view outside 0..2), only the static background shows: the sixteenths of
    // the width, the quarters of the height and the centre line again in its stronger colour.
    Scope scope;
    scope.rig.processor().scopeViewMode = 7;
    const auto line = over (Colors::grid), centre = over (Colors::grid).overlaidWith (Colors::gridCenter);
    struct Case
    {
        int width, height;
        float scale;
        int firstColumn, firstRow, centreRow;
    };
    for (const auto c : { Case { kWidth, kHeight, 1.0f, 84, 99, 191 }, Case { kWidth, kHeight, 2.0f, 84, 99, 191 },
                          Case { 600, 200, 1.0f, 44, 54, 100 } })
    {
        scope.display.setSize (c.width, c.height);
        const auto image = scope.paint (c.scale);
        const auto at = [&] (int x, int y)
        { return image.getPixelAt (static_cast<int> (static_cast<float> (x) * c.scale), static_cast<int> (static_cast<float> (y) * c.scale)); };
        const auto where = juce::String (c.width) + "x" + juce::String (c.height) + " at scale " + juce::String (c.scale);
        EXPECT_TRUE (closeTo (at (c.firstColumn, 50), line)) << where;
        EXPECT_TRUE (closeTo (at (c.firstColumn + 1, 50), kBackground)) << where;
        EXPECT_TRUE (closeTo (at (c.firstColumn - 1, 50), kBackground)) << where;
        EXPECT_TRUE (closeTo (at (30, c.firstRow), line)) << where;
        EXPECT_TRUE (closeTo (at (30, c.centreRow), centre, 2)) << where; // blended twice
        EXPECT_TRUE (closeTo (at (30, c.centreRow + 1), kBackground)) << where;
    }
}

TEST (OscilloscopeDisplay, EachViewDrawsItsTracesWithAndWithoutASidechain)
{
    // A quarter period apart, so that the two push now the same way and now against each other,
    // and the kick's line leaves the bass's fill.
    const auto bass = signals::sineAt (60.0, 0.5f), kick = signals::sineAt (60.0, 0.3f, std::numbers::pi / 2.0);
    struct Case
    {
        int view;
        bool sidechain;
        std::vector<juce::Colour> shown, absent;
    };
    const auto green = Colors::phaseAligned, red = Colors::phaseMisaligned, white = juce::Colours::white;
    const Case cases[] {
        { 0, true, { Colors::combinedWaveform }, {} },
        { 0, false, { Colors::combinedWaveform }, { Colors::sidechainWaveform } },
        { 1, true, { Colors::mainWaveform, Colors::sidechainWaveform }, {} },
        { 1, false, { Colors::mainWaveform }, { Colors::sidechainWaveform } },
        { 2, true, { green, red, white }, { Colors::mainWaveform } },
        { 2, false, { white }, { green, red, Colors::sidechainWaveform } },
        { 3, true, {}, { Colors::mainWaveform, Colors::sidechainWaveform, green, red } },
    };
    for (const auto& c : cases)
    {
        Scope scope (c.sidechain ? 1 : 0);
        scope.rig.processor().scopeViewMode = c.view;
        scope.play (bass, kick);
        const auto image = scope.paint();
        for (const auto colour : c.shown)
            EXPECT_GT (countIn (image, kTraceArea, colour), 100) << "view " << c.view << ", sidechain " << c.sidechain << ", 0x" << colour.toDisplayString (true);
        for (const auto colour : c.absent)
            EXPECT_EQ (countIn (image, kTraceArea, colour), 0) << "view " << c.view << ", sidechain " << c.sidechain << ", 0x" << colour.toDisplayString (true);
    }
}

TEST (OscilloscopeDisplay, MarksEachSignalsPeakAndLabelsTheirDistanceUnderThem)
{
    // The label's text lies in a 60 x 20 box 25 px above the bottom of the trace area, centred
    // under the markers' midpoint but never beyond the trace area's sides, and nowhere else.
    struct Case
    {
        std::int64_t bassFrom, kickFrom;
        int bassColumn, kickColumn, labelLeft;
    };
    for (const auto c : { Case { 8410, 6020, kBassColumn, kKickColumn, 344 }, Case { 60, 20, 2, 1, 8 },
                          Case { 23850, 23800, 629, 627, 1164 } })
    {
        Scope scope;
        scope.play (burst (c.bassFrom, 0.6f), burst (c.kickFrom, 0.8f));
        const auto image = scope.paint();
        EXPECT_EQ (columnsOf (image, kMarkerRow, kBassMarker), std::vector<int> { markerX (c.bassColumn) }) << c.bassFrom;
        EXPECT_EQ (columnsOf (image, kMarkerRow, kKickMarker), std::vector<int> { markerX (c.kickColumn) }) << c.kickFrom;

        int inside = 0, outside = 0;
        for (int y = 330; y < kHeight - 8; ++y)
            for (int x = 8; x < kWidth - 8; ++x)
                if (isWhite (image.getPixelAt (x, y)))
                    (x >= c.labelLeft && x < c.labelLeft + 60 && y >= 350 && y < 370 ? inside : outside) += 1;
        EXPECT_GT (inside, 10) << c.bassFrom;
        EXPECT_EQ (outside, 0) << c.bassFrom;
    }
}

TEST (OscilloscopeDisplay, WithoutASidechainOnlyTheBassIsMarkedAndNoDistanceShows)
{
    Scope scope (0);
    scope.play (kBass, kKick);
    const auto image = scope.paint();
    EXPECT_EQ (columnsOf (image, kMarkerRow, kBassMarker), std::vector<int> { markerX (kBassColumn) });
    EXPECT_TRUE (columnsOf (image, kMarkerRow, kKickMarker).empty());
    // The triangle pointing down from the top edge, beside the line.
    EXPECT_TRUE (closeTo (image.getPixelAt (markerX (kBassColumn) - 2, 9), kBassMarker, 2));
    for (int y = 330; y < kHeight - 8; ++y)
        for (int x = 8; x < kWidth - 8; ++x)
            ASSERT_FALSE (isWhite (image.getPixelAt (x, y))) << x << ", " << y;
}

TEST (OscilloscopeDisplay, APeakIsMarkedFromElevenWholeTraceUnitsOn)
{
    // 138 v trace units off the centre: 0.08 is 11.04 units, a marker; 10.9 units truncate to 10.
    struct Case
    {
        float level;
        bool marked;
    };
    for (const auto c : { Case { 0.08f, true }, Case { 10.9f / 138.0f, false }, Case { -0.08f, true } })
    {
        Scope scope;
        scope.play (burst (8410, c.level, 0.0f), [] (std::int64_t) { return 0.0f; });
        const auto marks = columnsOf (scope.paint(), kMarkerRow, kBassMarker);
        EXPECT_EQ (marks, c.marked ? std::vector<int> { markerX (kBassColumn) } : std::vector<int> {}) << c.level;
    }
}

TEST (OscilloscopeDisplay, TheDistanceLabelIsTheAbsoluteDistanceInTheWindowsMilliseconds)
{
    struct Case
    {
        int bassColumn, kickColumn;
        double bpm;
        int division;
        const char* text;
    };
    for (const auto& c : { Case { kBassColumn, kKickColumn, 120.0, 0, "49.8" }, Case { kKickColumn, kBassColumn, 120.0, 0, "49.8" },
                           Case { 300, 300, 120.0, 0, "0.0" }, Case { 0, 1, 120.0, 4, "3.2" }, Case { 631, 0, 60.0, 2, "249.6" },
                           Case { 10, 0, 90.0, 3, "21.1" }, Case { 10, 0, 120.0, 1, "4.0" } })
    {
        const juce::String expected = juce::String (juce::CharPointer_UTF8 ("\xce\x94 ")) + c.text + " ms";
        EXPECT_EQ (OscilloscopeDisplay::distanceText (c.bassColumn, c.kickColumn, c.bpm, c.division), expected) << expected;
    }
}

namespace
{
// The overlay's geometry at the display's own size: centre (616, 191.5).
const juce::Rectangle<int> kApply { 518, 203, 90, 32 }, kCancel { 624, 203, 90, 32 }, kOk { 581, 205, 70, 30 };

struct Presses
{
    int applies = 0, cancels = 0;
    bool operator== (const Presses&) const = default;
};

struct OverlayScope : Scope
{
    OverlayScope()
    {
        display.onApply = [this] { ++presses.applies; };
        display.onCancel = [this] { ++presses.cancels; };
    }
    Presses pressAt (int x, int y)
    {
        presses = {};
        display.mouseDown (mouseEventAt (display, { static_cast<float> (x), static_cast<float> (y) }));
        return presses;
    }
    Presses presses;
};

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return countIn (image, area, colour, 8);
}
} // namespace

TEST (OscilloscopeDisplay, TheOverlayDimsTheDisplayAndDrawsEachModesContent)
{
    OverlayScope scope;
    scope.display.setResultText ("Flip polarity, delay +1.2 ms");
    const auto dimmed = over (Colors::overlayBackground);
    const juce::Rectangle<int> textArea (12, 12, kWidth - 24, 170);

    scope.display.setOverlayMode (OscilloscopeDisplay::analysing);
    auto image = scope.paint();
    EXPECT_TRUE (closeTo (image.getPixelAt (30, 30), dimmed));
    // The arc runs clockwise from 12 o'clock over 216 degrees of the ring around (616, 181.5).
    EXPECT_TRUE (closeTo (image.getPixelAt (616, 153), Colors::analyzeActive));
    EXPECT_TRUE (closeTo (image.getPixelAt (644, 181), Colors::analyzeActive));
    EXPECT_FALSE (closeTo (image.getPixelAt (588, 181), Colors::analyzeActive, 40));
    EXPECT_GT (countNear (image, { 0, 217, kWidth, 20 }, Colors::overlayText), 10); // "ANALYZING"
    EXPECT_EQ (countNear (image, textArea, Colors::overlayText), 0);

    scope.display.setOverlayMode (OscilloscopeDisplay::suggestion);
    image = scope.paint();
    EXPECT_TRUE (closeTo (image.getPixelAt (30, 30), dimmed));
    EXPECT_TRUE (closeTo (image.getPixelAt (kApply.getX() + 4, kApply.getCentreY()), Colors::overlayButtonBg));
    EXPECT_TRUE (closeTo (image.getPixelAt (kCancel.getX() + 4, kCancel.getCentreY()), Colors::overlayButtonCancel));
    EXPECT_GT (countNear (image, kApply, juce::Colours::white), 10);
    EXPECT_GT (countNear (image, textArea, Colors::overlayText), 50);

    scope.display.setOverlayMode (OscilloscopeDisplay::message);
    image = scope.paint();
    EXPECT_TRUE (closeTo (image.getPixelAt (kOk.getX() + 4, kOk.getCentreY()), Colors::overlayButtonCancel));
    EXPECT_TRUE (closeTo (image.getPixelAt (kApply.getX() + 4, kApply.getCentreY()), dimmed));
    EXPECT_GT (countNear (image, textArea, Colors::overlayText), 50);
}

TEST (OscilloscopeDisplay, ButtonsAnswerPressesInsideTheirAreasOnly)
{
    OverlayScope scope;
    struct Case
    {
        int mode, x, y;
        Presses expected;
    };
    const Case cases[] {
        { 2, kApply.getX(), kApply.getY(), { 1, 0 } },
        { 2, kApply.getRight() - 1, kApply.getBottom() - 1, { 1, 0 } },
        { 2, kApply.getRight(), kApply.getCentreY(), {} },
        { 2, kCancel.getX(), kCancel.getY(), { 0, 1 } },
        { 2, kCancel.getRight() - 1, kCancel.getBottom() - 1, { 0, 1 } },
        { 2, kCancel.getRight(), kCancel.getCentreY(), {} },
        { 2, kCancel.getCentreX(), kCancel.getBottom(), {} },
        { 2, 616, 100, {} },
        { 3, kOk.getX(), kOk.getY(), { 0, 1 } },
        { 3, kOk.getRight() - 1, kOk.getBottom() - 1, { 0, 1 } },
        { 3, kOk.getRight(), kOk.getCentreY(), {} },
        { 3, kApply.getCentreX(), kApply.getCentreY(), {} }, // where APPLY was
        { 1, kApply.getCentreX(), kApply.getCentreY(), {} },
        { 1, kCancel.getCentreX(), kCancel.getCentreY(), {} },
        { 0, kCancel.getCentreX(), kCancel.getCentreY(), {} },
        { 5, kCancel.getCentreX(), kCancel.getCentreY(), {} },
    };
    for (const auto& c : cases)
    {
        scope.display.setOverlayMode (c.mode);
        scope.paint();
        EXPECT_EQ (scope.pressAt (c.x, c.y), c.expected) << "mode " << c.mode << " at (" << c.x << ", " << c.y << ")";
    }

    // Without onApply, APPLY does nothing and CANCEL still works.
    scope.display.setOverlayMode (2);
    scope.paint();
    scope.display.onApply = nullptr;
    EXPECT_EQ (scope.pressAt (kApply.getCentreX(), kApply.getCentreY()), Presses {});
    EXPECT_EQ (scope.pressAt (kCancel.getCentreX(), kCancel.getCentreY()), (Presses { 0, 1 }));

    // A mode's buttons exist once it has been painted: OK, inside CANCEL's old area, is not there
    // before the message is drawn.
    scope.display.setOverlayMode (3);
    EXPECT_EQ (scope.pressAt (kOk.getRight() - 2, kOk.getCentreY()), Presses {});
    scope.paint();
    EXPECT_EQ (scope.pressAt (kOk.getRight() - 2, kOk.getCentreY()), (Presses { 0, 1 }));
}

TEST (OscilloscopeDisplay, WithoutRoomForATraceAreaOnlyTheBackgroundIsDrawn)
{
    // Loud traces, markers, a label and a suggestion against a fresh display without any: at 16
    // px or less in either direction both look the same, and no press finds a button.
    OverlayScope busy;
    busy.play (kBass, kKick);
    busy.display.setResultText ("Delay +1.2 ms");
    busy.display.setOverlayMode (OscilloscopeDisplay::suggestion);
    Scope quiet;

    const auto render = [] (OscilloscopeDisplay& d, juce::Point<int> size)
    {
        d.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 240, 240, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        d.paintEntireComponent (g, true);
        return image;
    };
    for (const auto size : { juce::Point (0, 0), juce::Point (3, 3), juce::Point (16, 16), juce::Point (16, 220), juce::Point (220, 16) })
    {
        const auto a = render (busy.display, size), b = render (quiet.display, size);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << size.x << "x" << size.y << " at (" << x << ", " << y << ")";
        for (const auto at : { juce::Point (2, 2), juce::Point (8, 8), juce::Point (size.x / 2, size.y / 2) })
            EXPECT_EQ (busy.pressAt (at.x, at.y), Presses {}) << size.x << "x" << size.y;
    }
}
