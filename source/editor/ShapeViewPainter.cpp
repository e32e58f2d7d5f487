/*
 * Paints the shape view from one Frame of display state. The background and border are drawn
 * first. paint then checks which 16-pixel strips the clip reaches and passes each run of them to
 * paintStrip. paintStrip clips to that run and draws, in a fixed order with later layers on top:
 * the grid, signal lanes, duck curve with its handles and points, measured gain trace, playhead,
 * legend, readout, collision meter and analysis overlay. Paths, sample buffers and the last
 * sampled curve are kept as members, so repeated strips and frames reuse them instead of
 * resampling.
 */
#include "editor/ShapeViewPainter.h"

#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

#include <algorithm>
#include <cmath>

namespace
{
using Lane = ShapeViewCapture::Lane;

constexpr float kCorner = 6.0f;
// Width in pixels of the strips whose clip is tested one at a time.
constexpr int kStripStep = 16;

// Non-finite display values become a neutral fallback, so a bad value cannot make a path or
// rectangle NaN.
float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

// The grey a colour's brightest channel scaled by `amount` gives, with the colour's alpha.
juce::Colour greyOf (juce::Colour c, float amount)
{
    // For example, amount 0.75 on a colour whose brightest channel is 200 gives grey 150.
    const auto level = static_cast<juce::uint8> (juce::roundToInt (amount * static_cast<float> (std::max ({ c.getRed(), c.getGreen(), c.getBlue() }))));
    return juce::Colour (level, level, level, c.getAlpha());
}

juce::Colour withAlpha (juce::Colour c, int alpha) { return c.withAlpha (static_cast<juce::uint8> (alpha)); }

// Whether any pixel of r is to be painted. Graphics::clipRegionIntersects only compares with the
// clip's bounds under a scaling transform, which would make every strip of a scaled view look
// dirty; clipping to r itself is exact.
bool clipReaches (juce::Graphics& g, juce::Rectangle<int> r)
{
    // The saved state is restored on return, so the trial clip never narrows later drawing.
    const juce::Graphics::ScopedSaveState state (g);
    return g.reduceClipRegion (r);
}

// Every line of the view has curved joints and rounded ends.
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Pairs the two capture lanes holding a column's extremes with the colour and legend label that
// draw them.
struct LaneStyle
{
    Lane low, high;
    juce::Colour colour;
    const char* legend;
};

// Drawn in this order, so the bass after the duck lies on top.
const std::array<LaneStyle, 3> kLaneStyles { {
    { ShapeViewCapture::kickMin, ShapeViewCapture::kickMax, Colors::sidechainLaneKick, "KICK" },
    { ShapeViewCapture::bassInMin, ShapeViewCapture::bassInMax, Colors::sidechainLaneIn, "BASS IN" },
    { ShapeViewCapture::bassOutMin, ShapeViewCapture::bassOutMax, Colors::sidechainLaneOut, "BASS OUT" },
} };

// A column of a lane: of its two extremes, the one further from the centre (the later on a tie).
float laneValue (const ShapeViewCapture::Lanes& lanes, const LaneStyle& style, size_t column) noexcept
{
    // Each extreme is made finite and limited to -1..1, so a lane never leaves its half-height
    // band around the centre.
    const float a = std::clamp (finiteOr (lanes[static_cast<size_t> (style.low)][column], 0.0f), -1.0f, 1.0f);
    const float b = std::clamp (finiteOr (lanes[static_cast<size_t> (style.high)][column], 0.0f), -1.0f, 1.0f);
    // For example, a = -0.6 and b = 0.4 give -0.6.
    return std::abs (a) > std::abs (b) ? a : b;
}
} // namespace

juce::String ShapeViewPainter::grReadoutText (float reductionDb, float autoGainDb)
{
    // For example, 3.24 dB of reduction with auto gain 1.5 gives "GR -3.2 dB  +1.5". A negative
    // auto gain keeps its own minus sign, and one within 0.05 dB of zero is left out.
    juce::String text ("GR -" + juce::String (reductionDb, 1) + " dB");
    if (std::abs (autoGainDb) > 0.05f)
        text << (autoGainDb > 0.0f ? "  +" : "  ") << juce::String (autoGainDb, 1);
    return text;
}

juce::Colour ShapeViewPainter::borderColour()
{
    return greyOf (Colors::displayBorder, 0.75f);
}

ShapeViewPainter::ShapeViewPainter()
    : legendFont (tonveldaudio::a3::LookAndFeel::systemFont (9.0f, 700)),
      grFont (tonveldaudio::a3::LookAndFeel::systemFont (10.5f, 700)),
      collisionFont (tonveldaudio::a3::LookAndFeel::systemFont (8.5f, 700)),
      overlayTitleFont (tonveldaudio::a3::LookAndFeel::systemFont (13.0f, 700)),
      overlayMessageFont (tonveldaudio::a3::LookAndFeel::systemFont (11.0f, 400))
{
    // Legend widths are measured once here, since neither the font nor the labels change
    // afterwards.
    for (size_t i = 0; i < kLaneStyles.size(); ++i)
        legendTextWidths[i] = juce::GlyphArrangement::getStringWidth (legendFont, kLaneStyles[i].legend);
}

void ShapeViewPainter::paint (juce::Graphics& g, const Frame& frame)
{
    const auto bounds = juce::Rectangle<int> (frame.viewWidth, frame.viewHeight).toFloat();
    g.setColour (Colors::displayBackground);
    g.fillRoundedRectangle (bounds, kCorner);
    g.setColour (borderColour());
    g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);

    const auto& geometry = frame.geometry;
    // Without a plot area, only the background and border are drawn.
    if (! geometry.hasArea())
        return;

    // Between frames JUCE repaints only what changed: thin strips where the lanes moved on and the
    // playhead, the readouts. Each strip of the area that needs painting is drawn on its own,
    // with only the stretches of the lanes and curve that reach into it, so a frame costs in
    // proportion to what changed rather than to the size of the view.
    const auto area = geometry.area().toNearestInt();
    // -1 means no run of needed strips is open.
    int runStart = -1;
    for (int x = area.getX(); x < area.getRight(); x += kStripStep)
    {
        // The last strip is cut short at the area's right edge.
        const bool needed = clipReaches (g, { x, area.getY(), std::min (kStripStep, area.getRight() - x), area.getHeight() });
        if (needed && runStart < 0)
            runStart = x;
        // Adjacent needed strips are painted as one call. For example, if the strips at 1, 17 and
        // 33 are needed and the one at 49 is not, a single paintStrip covers 1 to 49.
        if (! needed && runStart >= 0)
        {
            paintStrip (g, frame, { runStart, x });
            runStart = -1;
        }
    }
    // A run that reaches the right edge is still open after the loop.
    if (runStart >= 0)
        paintStrip (g, frame, { runStart, area.getRight() });
}

void ShapeViewPainter::paintStrip (juce::Graphics& g, const Frame& frame, juce::Range<int> xs)
{
    // Nothing spills over the frame, however loud a lane or wide a stroke.
    const juce::Graphics::ScopedSaveState clipped (g);
    const auto& geometry = frame.geometry;
    // Rows 1 to height: the plot area between the top and bottom frame pixels.
    g.reduceClipRegion ({ xs.getStart(), 1, xs.getLength(), static_cast<int> (geometry.height) });
    const juce::Range<float> strip (static_cast<float> (xs.getStart()), static_cast<float> (xs.getEnd()));

    paintGrid (g, geometry);
    paintLanes (g, frame, strip);
    // A bypassed, absent or empty curve draws no curve, handles or points; the gain trace then
    // stands alone.
    if (! frame.curveBypassed && frame.curve != nullptr && ! frame.curve->points.empty())
        paintCurve (g, frame, strip);
    paintGainTrace (g, frame, strip);
    paintPlayhead (g, frame);
    paintLegend (g, frame);
    if (frame.showGrReadout)
        paintGrReadout (g, frame);
    if (frame.showCollisionMeter)
        paintCollisionMeter (g, frame);
    if (frame.overlayMessage.isNotEmpty())
        paintOverlay (g, frame);
}

void ShapeViewPainter::paintGrid (juce::Graphics& g, const ShapeViewGeometry& geometry) const
{
    // The grid divides the window into sixteenths, beats of a bar at every fourth line, whatever
    // the duck rate.
    const int height = static_cast<int> (geometry.height);
    // For example, width 400 puts line i at x = 1 + 25i, with the stronger colour at i = 4, 8 and
    // 12.
    for (int i = 1; i < 16; ++i)
    {
        g.setColour (i % 4 == 0 ? Colors::gridCenter : Colors::grid);
        g.fillRect (static_cast<int> (1.0f + static_cast<float> (i) * geometry.width / 16.0f), 1, 1, height);
    }
    g.setColour (Colors::grid);
    // Three horizontal lines split the height into quarters.
    for (int k = 1; k < 4; ++k)
        g.fillRect (1, static_cast<int> (1.0f + static_cast<float> (k) * geometry.height / 4.0f), static_cast<int> (geometry.width), 1);
}

juce::Range<int> ShapeViewPainter::pointsReaching (juce::Range<float> strip, float spacing, int count)
{
    // A stroke reaches 2 pixels beside its line; a point one further out on either side keeps the
    // joints and the fill's closing edges out of the strip.
    constexpr float kReach = 4.0f;
    // For example, strip 33..49 with spacing 8 gives first = floor(28/8) - 1 = 2 and last =
    // ceil(52/8) + 1 = 8. The returned range, clamped to valid indices and end-exclusive, is 2..9.
    const int first = static_cast<int> (std::floor ((strip.getStart() - 1.0f - kReach) / spacing)) - 1;
    const int last = static_cast<int> (std::ceil ((strip.getEnd() - 1.0f + kReach) / spacing)) + 1;
    return { std::clamp (first, 0, count - 1), std::clamp (last, 0, count - 1) + 1 };
}

void ShapeViewPainter::paintLanes (juce::Graphics& g, const Frame& frame, juce::Range<float> strip)
{
    if (frame.lanes == nullptr)
        return;
    const auto& geometry = frame.geometry;
    // Lane values are drawn about the plot's vertical centre, with 1 reaching the bottom edge and
    // -1 the top.
    const float centre = 1.0f + geometry.height / 2.0f;
    const float halfHeight = geometry.height / 2.0f;
    const float step = geometry.width / static_cast<float> (ShapeViewCapture::kColumns);
    const auto columns = pointsReaching (strip, step, ShapeViewCapture::kColumns);

    for (size_t l = 0; l < kLaneStyles.size(); ++l)
    {
        // A hidden lane is neither drawn nor given a legend chip.
        if (! frame.lanesShown[l])
            continue;
        const auto& style = kLaneStyles[l];
        lane.clear();
        laneFill.clear();
        // The fill starts and ends on the centre line, so it closes as a band between the centre
        // and the lane.
        laneFill.startNewSubPath (1.0f + static_cast<float> (columns.getStart()) * step, centre);
        for (int i = columns.getStart(); i < columns.getEnd(); ++i)
        {
            const juce::Point<float> p (1.0f + static_cast<float> (i) * step,
                                        centre + halfHeight * laneValue (*frame.lanes, style, static_cast<size_t> (i)));
            laneFill.lineTo (p);
            if (i == columns.getStart())
                lane.startNewSubPath (p);
            else
                lane.lineTo (p);
        }
        laneFill.lineTo (1.0f + static_cast<float> (columns.getEnd() - 1) * step, centre);
        laneFill.closeSubPath();

        // A faint fill, then a wide soft stroke, then a thin strong stroke on top, which together
        // read as a glowing line.
        g.setColour (withAlpha (style.colour, 0x1F));
        g.fillPath (laneFill);
        g.setColour (withAlpha (style.colour, 0x47));
        g.strokePath (lane, roundStroke (4.0f));
        g.setColour (withAlpha (style.colour, 0xD9));
        g.strokePath (lane, roundStroke (1.5f));
    }
}

void ShapeViewPainter::sampleCurve (const dowsen::CurveModel& curve, float fromPhase, float toPhase, int samples, std::vector<float>& out)
{
    // Holds samples + 1 values, so both ends of the phase range are included.
    out.resize (static_cast<size_t> (samples) + 1);
    for (int j = 0; j <= samples; ++j)
    {
        const float phase = fromPhase + (toPhase - fromPhase) * static_cast<float> (j) / static_cast<float> (samples);
        // Values are clamped to 0..1, the range yForGain maps inside the plot.
        out[static_cast<size_t> (j)] = clamp01 (curve.evaluate (phase));
    }
}

void ShapeViewPainter::addCycleToCurveLine (const ShapeViewGeometry& geometry, juce::Range<float> strip, int cycle, int samples)
{
    // curveSamples holds one whole cycle. Only the stretch inside the strip, and a sample either
    // side, goes into the path: the renderer would only clip the rest away.
    const float left = geometry.xFor (0.0f, cycle);
    const float stepX = geometry.cycleWidth / static_cast<float> (samples);
    constexpr float kReach = 4.0f;
    // For example, cycleWidth 100 with 100 samples gives stepX 1. With left = 51 and strip 61..77,
    // samples 6 to 30 are used.
    const int first = std::clamp (static_cast<int> (std::floor ((strip.getStart() - kReach - left) / stepX)), 0, samples);
    const int last = std::clamp (static_cast<int> (std::ceil ((strip.getEnd() + kReach - left) / stepX)), 0, samples);
    // A cycle lying wholly beside the strip adds nothing.
    if (first >= last)
        return;
    for (int j = first; j <= last; ++j)
    {
        const juce::Point<float> p (left + static_cast<float> (j) * stepX, geometry.yForGain (curveSamples[static_cast<size_t> (j)]));
        // Each cycle's stretch starts its own sub-path, so separate stretches are never joined by
        // a stray line.
        if (j == first)
            curveLine.startNewSubPath (p);
        else
            curveLine.lineTo (p);
    }
}

void ShapeViewPainter::paintCurve (juce::Graphics& g, const Frame& frame, juce::Range<float> strip)
{
    const auto& geometry = frame.geometry;
    const auto& curve = *frame.curve;
    const int cycles = geometry.cycleCount();
    if (cycles <= 0)
        return;

    // One sample per whole pixel of cycle width, at least 2. For example, cycleWidth 100.7 gives
    // 100 samples.
    const int wholePixels = static_cast<int> (geometry.cycleWidth);
    const int samples = wholePixels < 3 ? 2 : wholePixels;
    // A frame's strips, and the frames until the next edit, all draw the same samples.
    if (! (curve == sampledCurve) || curveSamples.size() != static_cast<size_t> (samples) + 1)
    {
        // The curve is resampled only when it differs from the stored copy or the cycle width
        // changed the sample count.
        sampleCurve (curve, 0.0f, 1.0f, samples, curveSamples);
        sampledCurve = curve;
    }
    // The line is rebuilt for every strip, because it holds only the stretches reaching that
    // strip.
    curveLine.clear();
    for (int k = 0; k < cycles; ++k)
        addCycleToCurveLine (geometry, strip, k, samples);
    // A wide faint stroke under the full-colour thin one gives the curve its glow.
    g.setColour (withAlpha (Colors::sidechainAccent, 0x38));
    g.strokePath (curveLine, roundStroke (5.0f));
    g.setColour (Colors::sidechainAccent);
    g.strokePath (curveLine, roundStroke (1.8f));

    const auto& h = frame.highlight;
    // A segment being dragged takes precedence over one under the hover.
    const int segment = h.dragSegment >= 0 ? h.dragSegment : h.hoverSegment;
    if (segment >= 0 && segment + 1 < static_cast<int> (curve.points.size()))
    {
        const auto& a = curve.points[static_cast<size_t> (segment)];
        const auto& b = curve.points[static_cast<size_t> (segment) + 1];
        // The highlight is sampled at about one point per pixel of the segment's width, at least
        // 2.
        const int m = static_cast<int> (geometry.cycleWidth * (b.phase - a.phase));
        const int segmentSamples = m < 3 ? 2 : m;
        sampleCurve (curve, a.phase, b.phase, segmentSamples, highlightSamples);
        highlightLine.clear();
        // Unlike the main line, the highlight is built for every shown cycle whatever the strip,
        // and the strip's clip trims it.
        for (int k = 0; k < cycles; ++k)
            for (int j = 0; j <= segmentSamples; ++j)
            {
                const float phase = a.phase + (b.phase - a.phase) * static_cast<float> (j) / static_cast<float> (segmentSamples);
                const juce::Point<float> p (geometry.xFor (phase, k), geometry.yForGain (highlightSamples[static_cast<size_t> (j)]));
                if (j == 0)
                    highlightLine.startNewSubPath (p);
                else
                    highlightLine.lineTo (p);
            }
        g.setColour (Colors::sidechainAccent.brighter (0.55f));
        g.strokePath (highlightLine, roundStroke (3.2f));
    }

    // Handles and points go over every cycle's line, so a cycle's end point is not crossed out by
    // the next cycle's start.
    for (int k = 0; k < cycles; ++k)
        paintHandlesAndPoints (g, frame, strip, k);
}

void ShapeViewPainter::paintHandlesAndPoints (juce::Graphics& g, const Frame& frame, juce::Range<float> strip, int cycle) const
{
    const auto& geometry = frame.geometry;
    const auto& curve = *frame.curve;
    const auto& h = frame.highlight;
    // The largest mark, a hot point's glow, reaches 10 pixels from its centre.
    constexpr float kReach = 11.0f;
    // kReach widens the strip, so a mark centred just outside still paints the part of it that
    // falls inside.
    const auto reaches = [&strip] (float x) { return x > strip.getStart() - kReach && x < strip.getEnd() + kReach; };
    const float cycleLeft = geometry.xFor (0.0f, cycle);
    // A whole cycle is skipped when none of its marks can reach the strip.
    if (cycleLeft + geometry.cycleWidth + kReach < strip.getStart() || cycleLeft - kReach > strip.getEnd())
        return;

    const auto disc = [&g] (juce::Point<float> c, float radius, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    };

    // Handles are drawn before points, so a point overlapping a handle stays on top.
    for (int i = 0; i + 1 < static_cast<int> (curve.points.size()); ++i)
    {
        if (! geometry.hasHandle (curve, i))
            continue;
        const float m = geometry.handlePhase (curve, i);
        if (! reaches (geometry.xFor (m, cycle)))
            continue;
        const juce::Point<float> c (geometry.xFor (m, cycle), geometry.yForGain (clamp01 (curve.evaluate (m))));
        // A hovered or dragged handle grows and gets an accent glow behind a white disc.
        if (i == h.hoverHandle || i == h.dragHandle)
        {
            disc (c, 8.0f, withAlpha (Colors::sidechainAccent, 0x40));
            disc (c, 4.5f, juce::Colours::white);
        }
        else
        {
            disc (c, 3.0f, withAlpha (Colors::sidechainAccent, 0x99));
        }
    }

    const auto pointFill = greyOf (Colors::displayBackground, 0.75f);
    for (int i = 0; i < static_cast<int> (curve.points.size()); ++i)
    {
        const auto& point = curve.points[static_cast<size_t> (i)];
        if (! reaches (geometry.xFor (point.phase, cycle)))
            continue;
        const juce::Point<float> c (geometry.xFor (point.phase, cycle), geometry.yForGain (point.gain));
        // A point is hot while hovered or dragged; it gets a glow, a larger body and a white ring.
        const bool hot = i == h.hoverPoint || i == h.dragPoint;
        if (hot)
            disc (c, 10.0f, withAlpha (Colors::sidechainAccent, 0x4C));
        const float radius = hot ? 6.0f : 4.5f;
        disc (c, radius, pointFill);
        g.setColour (hot ? juce::Colours::white : Colors::sidechainAccent);
        g.drawEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius, hot ? 1.8f : 1.5f);
    }
}

void ShapeViewPainter::paintGainTrace (juce::Graphics& g, const Frame& frame, juce::Range<float> strip)
{
    if (frame.lanes == nullptr)
        return;
    const auto& geometry = frame.geometry;
    // The trace draws only the duckGainMin lane, the lowest gain captured in each column.
    const auto& gains = (*frame.lanes)[ShapeViewCapture::duckGainMin];
    // The columns are spread so that the first sits at the left edge and the last at the right
    // edge.
    const float step = geometry.width / static_cast<float> (gains.size() - 1);
    const auto columns = pointsReaching (strip, step, static_cast<int> (gains.size()));
    trace.clear();
    for (int i = columns.getStart(); i < columns.getEnd(); ++i)
    {
        const juce::Point<float> p (1.0f + geometry.width * static_cast<float> (i) / static_cast<float> (gains.size() - 1),
                                    geometry.yForGain (clamp01 (finiteOr (gains[static_cast<size_t> (i)], 1.0f))));
        if (i == columns.getStart())
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }
    // When the curve is bypassed, the trace is drawn stronger and thicker, as the only duck line
    // on show.
    g.setColour (withAlpha (Colors::textPrimary, frame.curveBypassed ? 0xD9 : 0x73));
    g.strokePath (trace, roundStroke (frame.curveBypassed ? 2.0f : 1.2f));
}

void ShapeViewPainter::paintPlayhead (juce::Graphics& g, const Frame& frame)
{
    const auto& geometry = frame.geometry;
    // The playhead runs 0..1 across the plot; a non-finite value puts it at the left edge.
    const float x = 1.0f + clamp01 (finiteOr (frame.playhead, 0.0f)) * geometry.width;
    const juce::Line<float> line (x, 1.0f, x, 1.0f + geometry.height);
    g.setColour (withAlpha (Colors::sidechainAccent, 0x2E));
    g.drawLine (line, 4.0f);
    g.setColour (withAlpha (Colors::sidechainAccent, 0xD9));
    g.drawLine (line, 1.0f);
    marker.clear();
    // A small downward-pointing triangle marks the playhead at the top edge.
    marker.addTriangle (x - 4.0f, 1.0f, x + 4.0f, 1.0f, x, 6.0f);
    g.setColour (Colors::sidechainAccent);
    g.fillPath (marker);
}

void ShapeViewPainter::paintLegend (juce::Graphics& g, const Frame& frame) const
{
    g.setFont (legendFont);
    float x = 9.0f;
    for (size_t l = 0; l < kLaneStyles.size(); ++l)
    {
        if (! frame.lanesShown[l])
            continue;
        const auto& style = kLaneStyles[l];
        const float textWidth = legendTextWidths[l];
        // Each chip is an 18-pixel dot area, plus the text, plus 8 pixels of padding. For example,
        // text 40 pixels wide makes a 66-pixel chip, and the next chip starts 72 pixels later.
        const float chipWidth = 18.0f + textWidth + 8.0f;
        // A chip outside the clip is not drawn, but x still advances, so later chips keep their
        // place.
        if (! g.clipRegionIntersects (juce::Rectangle<float> (x, 8.0f, chipWidth, 15.0f).getSmallestIntegerContainer()))
        {
            x += chipWidth + 6.0f;
            continue;
        }
        g.setColour (withAlpha (juce::Colours::black, 0xBF));
        g.fillRoundedRectangle (x, 8.0f, chipWidth, 15.0f, 7.5f);
        g.setColour (withAlpha (style.colour, 0x59));
        g.drawRoundedRectangle (x + 0.5f, 8.5f, chipWidth - 1.0f, 14.0f, 7.0f, 1.0f);
        g.setColour (style.colour);
        g.fillEllipse (x + 7.0f, 12.5f, 6.0f, 6.0f);
        g.setColour (Colors::textSecondary);
        g.drawText (style.legend, juce::Rectangle<int> (static_cast<int> (x + 17.0f), 8, static_cast<int> (textWidth) + 4, 15),
                    juce::Justification::centredLeft, false);
        x += chipWidth + 6.0f;
    }
}

void ShapeViewPainter::paintGrReadout (juce::Graphics& g, const Frame& frame) const
{
    const float reduction = finiteOr (frame.grSmoothedDb, 0.0f);
    // The readout shows only while the smoothed reduction is over 0.05 dB.
    if (reduction <= 0.05f)
        return;
    // The box is right-aligned, ending 8 pixels inside the plot's right edge.
    const float boxX = 1.0f + frame.geometry.width - 126.0f;
    if (! g.clipRegionIntersects (juce::Rectangle<float> (boxX, 6.0f, 118.0f, 17.0f).getSmallestIntegerContainer()))
        return;
    g.setColour (withAlpha (juce::Colours::black, 0xB8));
    g.fillRoundedRectangle (boxX, 7.0f, 118.0f, 16.0f, 8.0f);
    g.setColour (withAlpha (Colors::sidechainAccent, 0xE6));
    // The bar fills its full 112 pixels at 12 dB of reduction; for example, 6 dB fills 56 pixels.
    g.fillRoundedRectangle (boxX + 3.0f, 17.5f, std::max (0.0f, std::min (reduction / 12.0f, 1.0f) * 112.0f), 2.5f, 1.0f);
    g.setColour (Colors::textSecondary);
    g.setFont (grFont);
    g.drawText (grReadoutText (reduction, finiteOr (frame.autoGainDb, 0.0f)), juce::Rectangle<float> (boxX, 6.0f, 118.0f, 16.0f),
                juce::Justification::centred, false);
}

void ShapeViewPainter::paintCollisionMeter (juce::Graphics& g, const Frame& frame) const
{
    std::array<float, 32> bands {};
    // peak starts just above zero, so the bar heights below never divide by zero.
    float peak = 0.000001f;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        bands[b] = std::max (0.0f, finiteOr (frame.bandLevels[b], 0.0f));
        peak = std::max (peak, bands[b]);
    }
    // When every band is at or under 0.01, the meter is not drawn at all.
    if (peak <= 0.01f)
        return;

    // The box sits 8 pixels above the plot's bottom edge.
    const float boxY = 1.0f + frame.geometry.height - 54.0f;
    if (! g.clipRegionIntersects (juce::Rectangle<float> (9.0f, boxY, 190.0f, 46.0f).getSmallestIntegerContainer()))
        return;
    g.setColour (withAlpha (juce::Colours::black, 0xC7));
    g.fillRoundedRectangle (9.0f, boxY, 190.0f, 46.0f, 6.0f);
    g.setColour (borderColour());
    g.drawRoundedRectangle (9.5f, boxY + 0.5f, 189.0f, 45.0f, 6.0f, 1.0f);

    const float baseline = boxY + 41.0f;
    constexpr float kFullHeight = 27.0f, kBarWidth = 10.125f;
    // Bands 0..15 are drawn in the kick colour and bands 16..31 in the bass-in colour. Both sets
    // are scaled by the one shared peak, so their heights stay comparable.
    for (size_t j = 0; j < 16; ++j)
    {
        // An 11.125-pixel pitch with 10.125-pixel bars leaves a 1-pixel gap; the 16 bars span x =
        // 15 to 193.
        const float x = 15.0f + 11.125f * static_cast<float> (j);
        const float kick = kFullHeight * std::min (bands[j] / peak, 1.0f);
        const float bass = kFullHeight * std::min (bands[16 + j] / peak, 1.0f);
        g.setColour (withAlpha (Colors::sidechainLaneKick, 0x61));
        g.fillRect (x, baseline - kick, kBarWidth, kick);
        g.setColour (withAlpha (Colors::sidechainLaneIn, 0x61));
        g.fillRect (x, baseline - bass, kBarWidth, bass);
        // The overlap is the height both bars reach; it is painted over them in its own colour.
        const float overlap = std::min (kick, bass);
        if (overlap > 0.5f)
        {
            g.setColour (juce::Colour (0xD9FF5C5Cu));
            g.fillRect (x, baseline - overlap, kBarWidth, overlap);
        }
    }
    g.setColour (Colors::textMuted);
    g.setFont (collisionFont);
    g.drawText ("COLLISION  30-500 Hz", juce::Rectangle<float> (15.0f, boxY + 2.0f, 178.0f, 42.0f), juce::Justification::topLeft, false);
}

void ShapeViewPainter::paintOverlay (juce::Graphics& g, const Frame& frame) const
{
    const auto& geometry = frame.geometry;
    g.setColour (greyOf (Colors::overlayBackground, 0.75f));
    // The overlay covers the whole plot area, hiding the layers drawn before it.
    g.fillRoundedRectangle (geometry.area(), 8.0f);

    const juce::Point<float> centre (1.0f + geometry.width / 2.0f, 1.0f + geometry.height / 2.0f - 10.0f);
    constexpr float kRadius = 28.0f;
    juce::Path ring;
    ring.addEllipse (centre.x - kRadius, centre.y - kRadius, 2.0f * kRadius, 2.0f * kRadius);
    g.setColour (withAlpha (Colors::overlayText, 0x14));
    g.strokePath (ring, juce::PathStrokeType (3.5f));

    const float angle = finiteOr (frame.spinnerAngle, 0.0f);
    juce::Path arc;
    // The arc starts at spinnerAngle and spans a fixed angle, so advancing the angle between
    // frames turns it.
    arc.addCentredArc (centre.x, centre.y, kRadius, kRadius, 0.0f, angle, angle + 3.7699f, true);
    g.setColour (withAlpha (Colors::sidechainAccent, 0x26));
    g.strokePath (arc, roundStroke (7.5f));
    g.setColour (Colors::sidechainAccent);
    g.strokePath (arc, roundStroke (3.5f));

    g.setColour (Colors::overlayText);
    g.setFont (overlayTitleFont);
    // The title sits below the ring, with the frame's message under it.
    g.drawText ("ANALYZING", juce::Rectangle<float> (1.0f, 1.0f + geometry.height / 2.0f + 26.0f, geometry.width, 20.0f),
                juce::Justification::centredTop, false);
    g.setColour (withAlpha (Colors::overlayText, 0x66));
    g.setFont (overlayMessageFont);
    g.drawText (frame.overlayMessage, juce::Rectangle<float> (1.0f, 1.0f + geometry.height / 2.0f + 46.0f, geometry.width, 18.0f),
                juce::Justification::centredTop, false);
}
