// What the shape view draws, checked pixel by pixel where colours and places are exact. Probes
// sit where every layer covers the whole pixel, so the expected colour is the layers' alpha blend.

#include "common/ComponentSnapshot.h"
#include "common/DemoSignal.h"
#include "editor/ShapeViewPainter.h"
#include "helpers/ColourMatch.h"
#include "helpers/ShapeViewRig.h"
#include "helpers/SyntheticMouse.h"
#include "helpers/TransportRig.h"
#include "processor/ParameterIds.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dowsen::CurveModel;

namespace
{
using Lanes = ShapeViewCapture::Lanes;
using Frame = ShapeViewPainter::Frame;

const juce::Colour kBlack = juce::Colours::black;
const juce::Colour kAccent = Colors::sidechainAccent;

juce::Colour over (juce::Colour below, juce::Colour colour, int alpha)
{
    return below.overlaidWith (colour.withAlpha (static_cast<juce::uint8> (alpha)));
}

CurveModel curveOf (std::vector<dowsen::CurvePoint> points)
{
    CurveModel c;
    c.points = std::move (points);
    return c;
}

// Heights of the plot area at a pixel row's centre, for the default size (gain step 1/250 a pixel).
float gainAtRowCentre (int row) { return 1.0f - (static_cast<float> (row) + 0.5f - 9.0f) / 250.0f; }
// A lane value drawn through a row's centre: the centre line is y = 134.
float laneAtRowCentre (int row) { return (static_cast<float> (row) + 0.5f - 134.0f) / 133.0f; }

// One frame for the painter alone: silent lanes, no curve, nothing shown.
struct PaintRig
{
    explicit PaintRig (int width = ShapeViewRig::kWidth, int height = ShapeViewRig::kHeight)
    {
        frame.viewWidth = width;
        frame.viewHeight = height;
        frame.geometry = ShapeViewGeometry::forView (width, height, 0, 2, 0.0f);
        lanes[ShapeViewCapture::duckGainMin].fill (1.0f);
        frame.lanes = &lanes;
    }

    void setLane (ShapeViewCapture::Lane low, ShapeViewCapture::Lane high, float value)
    {
        lanes[static_cast<size_t> (low)].fill (value);
        lanes[static_cast<size_t> (high)].fill (value);
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, frame.viewWidth, frame.viewHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        painter.paint (g, frame);
        return image;
    }

    ShapeViewPainter painter;
    Frame frame;
    Lanes lanes {};
};

struct Probe
{
    int x, y;
    juce::Colour expected;
    int tolerance = 1;
};

void expectPixels (const juce::Image& image, std::initializer_list<Probe> probes)
{
    for (const auto& p : probes)
        EXPECT_TRUE (closeTo (image.getPixelAt (p.x, p.y), p.expected, p.tolerance)) << "at " << p.x << ", " << p.y;
}

int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int brightest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = std::max (brightest, static_cast<int> (image.getPixelAt (x, y).getBrightness() * 255.0f));
    return brightest;
}
} // namespace

TEST (ShapeViewPaint, PanelGridCurvePointsAndHandlesSitWhereTheCurveIsThroughTheView)
{
    LumettaAudioProcessor p;
    // A flat first segment through row 60's centre, then a slight fall that is steep enough for a
    // handle. The middle point sits on a pixel corner (x = 512).
    const float g60 = gainAtRowCentre (60);
    p.applyPresetCurve (curveOf ({ { 0.0f, g60, 0.0f }, { 511.0f / 1024.0f, g60, 0.0f }, { 1.0f, g60 - 0.01f, 0.0f } }), -1);
    ShapeViewRig rig (p);
    auto image = lumetta::tools::snapshot (rig.view);
    const auto border = ShapeViewPainter::borderColour();
    EXPECT_EQ (border, juce::Colour (0xFF303030));
    expectPixels (image, {
        { 600, 100, kBlack, 0 },                 // the panel
        { 0, 100, border },                      // its frame
        { 65, 100, juce::Colour (0xFF151515) },  // a sixteenth line
        { 257, 100, juce::Colour (0xFF303030) }, // a beat line
        { 600, 67, juce::Colour (0xFF151515) },  // a quarter of the height
        { 200, 60, kAccent },                    // the curve
        { 256, 58, over (kBlack, kAccent, 0x38) }, // its glow; a flat segment has no handle
        { 512, 60, kBlack },                     // inside a point
        { 516, 60, kAccent },                    // its ring
    });
    // A handle brightens the glow at the middle of the falling segment.
    EXPECT_GT (image.getPixelAt (768, 59).getRed(), image.getPixelAt (700, 59).getRed() + 60);

    struct Hover
    {
        const char* name;
        juce::Point<float> at;
        std::initializer_list<Probe> probes;
    };
    const Hover hovers[] {
        { "point", { 512.0f, 60.5f }, { { 512, 54, juce::Colours::white }, { 512, 52, over (kBlack, kAccent, 0x4C) } } },
        { "handle", { 768.5f, 61.75f }, { { 768, 59, juce::Colours::white } } },
        { "segment", { 900.0f, 62.4f }, { { 900, 62, kAccent.brighter (0.55f) }, { 200, 60, kAccent } } },
    };
    for (const auto& h : hovers)
    {
        SCOPED_TRACE (h.name);
        rig.view.mouseMove (mouseEventAt (rig.view, h.at));
        expectPixels (lumetta::tools::snapshot (rig.view), h.probes);
    }
}

TEST (ShapeViewPaint, EveryCycleInTheWindowShowsItsCopyOfTheCurve)
{
    // At one bar per window and a 1/16 rate, 16 cycles of 64 pixels; one more when the window
    // starts halfway into a cycle.
    const float g60 = gainAtRowCentre (60);
    const auto flat = curveOf ({ { 0.0f, g60, 0.0f }, { 1.0f, g60, 0.0f } });
    for (const float start : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (start);
        PaintRig rig;
        rig.frame.geometry = ShapeViewGeometry::forView (ShapeViewRig::kWidth, ShapeViewRig::kHeight, 4, 0, start);
        rig.frame.curve = &flat;
        rig.frame.playhead = 0.99f; // out of the probes' way
        const int cycles = rig.frame.geometry.cycleCount();
        EXPECT_EQ (cycles, start > 0.0f ? 17 : 16);
        const auto image = rig.render();
        for (int k = 0; k < cycles; ++k)
            for (const auto& [phase, colour] : { std::pair { 0.0f, kBlack }, std::pair { 0.5f, kAccent } })
            {
                const int x = static_cast<int> (std::floor (rig.frame.geometry.xFor (phase, k)));
                if (x >= 1 && x <= 1024)
                {
                    EXPECT_TRUE (closeTo (image.getPixelAt (x, 60), colour, 2)) << "cycle " << k << " phase " << phase;
                }
            }
    }
}

TEST (ShapeViewPaint, LanesGainTraceAndPlayheadInTheirColours)
{
    PaintRig rig;
    rig.frame.lanesShown = { true, true, true };
    rig.setLane (ShapeViewCapture::kickMin, ShapeViewCapture::kickMax, laneAtRowCentre (80));
    rig.setLane (ShapeViewCapture::bassInMin, ShapeViewCapture::bassInMax, laneAtRowCentre (187));
    rig.setLane (ShapeViewCapture::bassOutMin, ShapeViewCapture::bassOutMax, laneAtRowCentre (107));
    rig.lanes[ShapeViewCapture::duckGainMin].fill (gainAtRowCentre (230));
    rig.frame.playhead = 599.5f / 1024.0f;

    const auto kick = Colors::sidechainLaneKick, in = Colors::sidechainLaneIn, out = Colors::sidechainLaneOut;
    // A lane's line: half its fill's edge, the wide glow and the line, each over the whole pixel.
    const auto line = [] (juce::Colour below, juce::Colour c) { return over (over (over (below, c, 0x0F), c, 0x47), c, 0xD9); };
    expectPixels (rig.render(), {
        { 300, 100, over (kBlack, kick, 0x1F) },
        { 300, 80, line (kBlack, kick), 2 },
        { 300, 160, over (kBlack, in, 0x1F) },
        { 300, 187, line (kBlack, in), 2 },
        { 300, 120, over (over (kBlack, kick, 0x1F), out, 0x1F), 2 }, // the bass after the duck lies on top
        { 300, 107, line (over (kBlack, kick, 0x1F), out), 2 },
        { 300, 230, over (kBlack, Colors::textPrimary, 0x73) },      // the gain trace
        { 600, 240, over (over (kBlack, kAccent, 0x2E), kAccent, 0xD9) }, // the playhead
        { 600, 2, kAccent },                                         // and its marker
    });
}

TEST (ShapeViewPaint, LegendChipsFollowTheShownLanes)
{
    const auto font = tonveldaudio::a3::LookAndFeel::systemFont (9.0f, 700);
    const std::array<std::pair<const char*, juce::Colour>, 3> legends { { { "KICK", Colors::sidechainLaneKick },
                                                                          { "BASS IN", Colors::sidechainLaneIn },
                                                                          { "BASS OUT", Colors::sidechainLaneOut } } };
    for (const auto& shown : { std::array { true, true, true }, std::array { false, true, true }, std::array { true, false, false },
                               std::array { false, false, false } })
    {
        SCOPED_TRACE (testing::Message() << shown[0] << shown[1] << shown[2]);
        PaintRig rig;
        rig.frame.lanesShown = shown;
        const auto image = rig.render();
        float x = 9.0f;
        for (size_t l = 0; l < legends.size(); ++l)
        {
            if (! shown[l])
                continue;
            // The chip's dot, 6 pixels wide, centred 10 pixels in and 15.5 down.
            EXPECT_EQ (image.getPixelAt (static_cast<int> (x + 10.0f), 15), legends[l].second) << legends[l].first;
            x += 18.0f + juce::GlyphArrangement::getStringWidth (font, legends[l].first) + 8.0f + 6.0f;
        }
        // Nothing where the next chip would start.
        EXPECT_EQ (image.getPixelAt (static_cast<int> (x + 10.0f), 15), kBlack);
    }
}

TEST (ShapeViewPaint, GrReadoutShowsTheReductionAsABarOfTwelveDecibels)
{
    struct Case
    {
        float reductionDb;
        juce::Colour at930, at1010; // inside the bar's first half, and near its full length
        bool text;
    };
    const auto bar = over (kBlack, kAccent, 0xE6);
    for (const auto& c : { Case { 6.0f, bar, kBlack, true }, Case { 15.0f, bar, bar, true }, Case { 0.05f, kBlack, kBlack, false } })
    {
        SCOPED_TRACE (c.reductionDb);
        PaintRig rig;
        rig.frame.showGrReadout = true;
        rig.frame.grSmoothedDb = c.reductionDb;
        const auto image = rig.render();
        expectPixels (image, { { 930, 18, c.at930 }, { 1010, 18, c.at1010 } });
        EXPECT_EQ (brightestIn (image, { 899, 7, 118, 10 }) > 100, c.text);
    }

    struct Text
    {
        float reductionDb, autoGainDb;
        const char* expected;
    };
    for (const auto& t : { Text { 6.02f, 0.0f, "GR -6.0 dB" }, Text { 6.0f, 0.04f, "GR -6.0 dB" }, Text { 12.34f, 1.26f, "GR -12.3 dB  +1.3" },
                           Text { 3.0f, -2.06f, "GR -3.0 dB  -2.1" } })
        EXPECT_EQ (ShapeViewPainter::grReadoutText (t.reductionDb, t.autoGainDb), t.expected);
}

TEST (ShapeViewPaint, CollisionMeterScalesBothBankstoTheLoudestBandAndMarksTheOverlap)
{
    const auto kick = Colors::sidechainLaneKick, bass = Colors::sidechainLaneIn;
    const auto overlap = over (over (kBlack, kick, 0x61), bass, 0x61).overlaidWith (juce::Colour (0xD9FF5C5Cu));
    struct Case
    {
        float scale; // of every band
        std::initializer_list<Probe> probes;
    };
    const Case cases[] {
        // The box's bottom is 8 pixels above the plot's (y 213 to 259), bars stand on y 254.
        { 1.0f, { { 9, 240, ShapeViewPainter::borderColour() },
                  { 20, 232, over (kBlack, kick, 0x61) }, // band 0: the kick at full height, the bass at half
                  { 20, 245, overlap },
                  { 30, 232, over (kBlack, bass, 0x61) }, // band 1: the other way round
                  { 30, 245, overlap } } },
        { 0.01f, { { 9, 240, kBlack }, { 20, 245, kBlack } } }, // too quiet to show
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        PaintRig rig;
        rig.frame.showCollisionMeter = true;
        rig.frame.bandLevels[0] = c.scale;
        rig.frame.bandLevels[16] = 0.5f * c.scale;
        rig.frame.bandLevels[1] = 0.5f * c.scale;
        rig.frame.bandLevels[17] = c.scale;
        expectPixels (rig.render(), c.probes);
    }
}

TEST (ShapeViewPaint, AnalysisOverlayCoversThePanelWithASpinner)
{
    // An odd-sized area puts the spinner's centre on a pixel centre: (512.5, 123.5), radius 28.
    PaintRig rig (1025, 267);
    rig.frame.overlayMessage = "Learning the kick";
    const auto shade = kBlack.overlaidWith (juce::Colour (0xD9141414u));
    const auto image = rig.render();
    expectPixels (image, {
        { 50, 150, shade },
        { 512, 95, kAccent },                                    // the arc starts at the top
        { 484, 123, over (shade, Colors::overlayText, 0x14) }, // and ends before the left
    });
    EXPECT_GT (brightestIn (image, { 1, 160, 1023, 20 }), 180); // "ANALYZING"
    EXPECT_GT (brightestIn (image, { 1, 180, 1023, 18 }), 60);  // the message
}

TEST (ShapeViewPaint, ABypassedCurveIsNotDrawnAndItsGainTraceIsBolder)
{
    const float g60 = gainAtRowCentre (60);
    const auto flat = curveOf ({ { 0.0f, g60, 0.0f }, { 1.0f, g60, 0.0f } });
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed);
        PaintRig rig;
        rig.frame.curve = &flat;
        rig.frame.curveBypassed = bypassed;
        rig.lanes[ShapeViewCapture::duckGainMin].fill (gainAtRowCentre (230));
        expectPixels (rig.render(), { { 300, 60, bypassed ? kBlack : kAccent },
                                      { 300, 230, over (kBlack, Colors::textPrimary, bypassed ? 0xD9 : 0x73) } });
    }
}

TEST (ShapeViewPaint, AViewWithoutAreaDrawsOnlyItsBackground)
{
    LumettaAudioProcessor p;
    p.showGrReadout = true;
    p.showCollisionMeter = true;
    for (const auto size : { juce::Point<int> (0, 0), { 0, 268 }, { 1, 1 }, { 2, 2 }, { 2, 268 }, { 1026, 2 }, { 1, 268 } })
    {
        SCOPED_TRACE (size.toString());
        ShapeViewRig rig (p, size.x, size.y);
        rig.view.setOverlayMessage ("busy");
        const auto canvas = [&size]
        { return juce::Image (juce::Image::ARGB, std::max (1, size.x), std::max (1, size.y), true, juce::SoftwareImageType()); };
        auto image = canvas(), expected = canvas();
        {
            juce::Graphics g (image);
            rig.view.paint (g);
            PaintRig background (size.x, size.y);
            background.frame.lanes = nullptr;
            juce::Graphics reference (expected);
            background.painter.paint (reference, background.frame);
        }
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST (ShapeViewPaint, NonFiniteDisplayValuesDrawAsSilence)
{
    // Whatever reaches the editor, a NaN or an infinity draws as the quiet value it stands for:
    // the centre line, no duck, no reduction, the window's start.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto prepare = [] (PaintRig& rig)
    {
        rig.frame.lanesShown = { true, true, true };
        rig.frame.showGrReadout = rig.frame.showCollisionMeter = true;
        rig.frame.grSmoothedDb = 6.0f;
        rig.frame.overlayMessage = "busy";
        for (size_t b = 0; b < 32; ++b)
            rig.frame.bandLevels[b] = 0.1f * static_cast<float> (b % 7);
        for (size_t lane = 0; lane < 6; ++lane)
            for (size_t i = 0; i < 632; ++i)
                rig.lanes[lane][i] = 0.8f * std::sin (0.1f * static_cast<float> (i + 40 * lane));
    };
    PaintRig clean, poisoned;
    prepare (clean);
    prepare (poisoned);
    for (const size_t column : { size_t { 0 }, size_t { 17 }, size_t { 300 }, size_t { 631 } })
    {
        for (size_t lane = 0; lane < 6; ++lane)
        {
            clean.lanes[lane][column] = 0.0f;
            poisoned.lanes[lane][column] = lane % 2 == 0 ? nan : -inf;
        }
        poisoned.lanes[ShapeViewCapture::duckGainMin][column] = column % 2 == 0 ? nan : inf;
    }
    poisoned.frame.playhead = nan;
    poisoned.frame.autoGainDb = nan;
    poisoned.frame.spinnerAngle = inf;
    poisoned.frame.bandLevels[3] = nan;
    poisoned.frame.bandLevels[20] = inf;
    clean.frame.bandLevels[3] = clean.frame.bandLevels[20] = 0.0f;
    poisoned.frame.geometry = ShapeViewGeometry::forView (ShapeViewRig::kWidth, ShapeViewRig::kHeight, 0, 2, nan);

    const auto expected = clean.render();
    const auto image = poisoned.render();
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
}

TEST (ShapeViewPaint, TheSpinnerTurnsOnlyWhileTheOverlayIsShown)
{
    LumettaAudioProcessor p;
    ShapeViewRig rig (p);
    rig.view.timerCallback();
    EXPECT_EQ (rig.view.getSpinnerAngle(), 0.0f);
    rig.view.setOverlayMessage ("Learning the kick");
    for (int tick = 1; tick <= 3; ++tick)
    {
        rig.view.timerCallback();
        EXPECT_NEAR (rig.view.getSpinnerAngle(), 0.08f * static_cast<float> (tick), 1.0e-6f);
    }
    rig.view.setVisible (false);
    rig.view.timerCallback();
    EXPECT_NEAR (rig.view.getSpinnerAngle(), 0.24f, 1.0e-6f);
}

// The built-in demo playing through the processor with the transport running, and the view at
// its size on the canvas over a bar of four duck cycles with both readouts on.
class ShapeViewLive : public testing::Test
{
protected:
    ShapeViewLive()
    {
        rig.harness.setParameter (lumetta::param::dowsenOn, 1.0f);
        auto& p = rig.processor();
        p.displayDivision = 4;
        p.showGrReadout = true;
        p.showCollisionMeter = true;
        play (6 * 48000);
        view = std::make_unique<ShapeViewRig> (p, 1232, 379);
    }

    void play (int samples)
    {
        rig.run (samples, [this] (std::int64_t n) { return demo.bass.getSample (0, static_cast<int> (n % length)); },
                 [this] (std::int64_t n) { return demo.kick.getSample (0, static_cast<int> (n % length)); });
    }

    // What the peer does on a repaint: the region, in physical pixels, is cleared (here, where no
    // parent paints first) and becomes the renderer's clip.
    void paintRegion (juce::Image& image, const juce::RectangleList<int>& region, float scale)
    {
        juce::RectangleList<int> physical;
        for (const auto& r : region)
            physical.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
        for (const auto& r : physical)
            image.clear (r);
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, physical);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        view->view.paintEntireComponent (g, true);
    }

    TransportRig rig;
    const lumetta::tools::DemoSignal demo = lumetta::tools::makeDemoSignal (48000.0);
    const int length = demo.bass.getNumSamples();
    std::unique_ptr<ShapeViewRig> view;
};

TEST_F (ShapeViewLive, FillsTheViewWithTheLanesAndReadouts)
{
    // The renders are kept as screenshots for anyone reviewing the look.
    const juce::File dir (LUMETTA_SHOT_DIR);
    ASSERT_TRUE (dir.createDirectory());
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = lumetta::tools::snapshot (view->view, scale);
        const auto file = dir.getChildFile ("shape-view-live-scale" + juce::String (static_cast<int> (scale)) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream));

        for (const auto lane : { Colors::sidechainLaneKick, Colors::sidechainLaneIn, Colors::sidechainLaneOut })
        {
            int near = 0;
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    near += closeTo (image.getPixelAt (x, y), lane, 24) ? 1 : 0;
            EXPECT_GT (near, 50) << lane.toDisplayString (false) << " at scale " << scale;
        }
        const int s = static_cast<int> (scale);
        EXPECT_GT (brightestIn (image, juce::Rectangle<int> (1104, 7, 118, 10) * s), 100);                    // GR readout
        EXPECT_TRUE (closeTo (image.getPixelAt (9 * s, 340 * s), ShapeViewPainter::borderColour(), 1)); // collision meter
    }
}

TEST_F (ShapeViewLive, RepaintingWhatChangedGivesThePixelsOfAWholeRepaint)
{
    // Frame after frame, the timer's region is a small part of the view, and painting only it
    // over the previous frame leaves the picture that painting everything anew gives.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto image = lumetta::tools::snapshot (view->view, scale);
        for (int frame = 0; frame < 12; ++frame)
        {
            play (1600);
            const auto region = view->view.refreshDisplay();
            int area = 0;
            for (const auto& r : region)
                area += r.getWidth() * r.getHeight();
            EXPECT_LT (area, 1232 * 379 / 5) << "frame " << frame;
            paintRegion (image, region, scale);
        }
        const auto expected = lumetta::tools::snapshot (view->view, scale);
        int worst = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                const int d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
                worst = std::max (worst, d);
            }
        // The software renderer's anti-aliasing rounds by a level or two along a clip's edges.
        EXPECT_LE (worst, 3);
    }
}

TEST_F (ShapeViewLive, ACurveOrDisplayChangeRepaintsTheWholeView)
{
    auto& p = rig.processor();
    const std::pair<const char*, std::function<void()>> changes[] {
        { "curve", [&p] { p.applyPresetCurve (CurveModel::makeFactoryPreset (4), 4); } },
        { "lane shown", [this] { rig.harness.setParameter (lumetta::param::scShowKick, 0.0f); } },
        { "duck rate", [this] { rig.harness.setParameter (lumetta::param::scRate, 3.0f); } },
        { "grid division", [&p] { p.displayDivision = 0; } },
        { "collision meter", [&p] { p.showCollisionMeter = false; } },
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        view->view.refreshDisplay();
        change();
        const auto region = view->view.refreshDisplay();
        EXPECT_EQ (region.getBounds(), view->view.getLocalBounds());
        EXPECT_EQ (region.getNumRectangles(), 1);
    }
}
