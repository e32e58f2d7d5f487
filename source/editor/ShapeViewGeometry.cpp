/*
 * Maps between pixels in the shape view and the duck curve's phase and gain, and hit-tests a
 * curve's points, bend handles and line. forView builds the mapping once from the view size, grid
 * division, duck rate and window offset, and every other method only reads the resulting fields.
 * The window can begin part way into a cycle and show several cycles. The phase methods therefore
 * add startPhase and divide by cycleWidth, and the point and handle tests fold x into one cycle
 * before comparing it with curve phases.
 */
#include "editor/ShapeViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// Length of the display window in beats for each stored grid division; an unknown value falls back
// to one beat.
double divisionBeats (int gridDivision) noexcept
{
    switch (gridDivision)
    {
        case 1: return 0.5;
        case 2: return 0.25;
        case 3: return 2.0;
        case 4: return 4.0;
        default: return 1.0;
    }
}

// Length of one duck cycle in beats for each rate choice; an unknown index counts as one beat.
double rateBeats (int rateIndex) noexcept
{
    switch (rateIndex)
    {
        case 0: return 0.25;
        case 1: return 0.5;
        case 2: return 1.0;
        case 3: return 2.0;
        case 4: return 4.0;
        default: return 1.0;
    }
}
} // namespace

float ShapeViewGeometry::cyclesPerWindow (int gridDivision, int rateIndex)
{
    // Both lengths are always positive, so cycles is too. For example, grid 3 (2 beats) with rate
    // 1 (half a beat) gives 2 / 0.5 = 4 cycles across the window.
    return static_cast<float> (divisionBeats (gridDivision) / rateBeats (rateIndex));
}

ShapeViewGeometry ShapeViewGeometry::forView (int viewWidth, int viewHeight, int gridDivision, int rateIndex, float windowOffset)
{
    ShapeViewGeometry g;
    // Two pixels come off each size for the frame on both sides, never going below zero.
    g.width = static_cast<float> (std::max (0, viewWidth - 2));
    g.height = static_cast<float> (std::max (0, viewHeight - 2));
    g.cycles = cyclesPerWindow (gridDivision, rateIndex);
    // For example, a 400-pixel plot showing 4 cycles gives cycleWidth 100.
    g.cycleWidth = std::max (0.0f, g.width / g.cycles);
    g.startPhase = std::isfinite (windowOffset) ? clamp01 (windowOffset) : 0.0f;
    return g;
}

bool ShapeViewGeometry::contains (juce::Point<float> p) const noexcept
{
    // The test is half-open, so the pixel just past the right or bottom edge is outside.
    return p.x >= 1.0f && p.y >= 1.0f && p.x < 1.0f + width && p.y < 1.0f + height;
}

float ShapeViewGeometry::gainAt (float y) const noexcept
{
    // This inverts yForGain: y = 9 reads as gain 1 and y = height - 7 as gain 0. For example,
    // height 216 gives span 200, so y = 109 reads as 0.5.
    const float span = height - 16.0f;
    return span > 0.0f ? clamp01 (1.0f - (y - 9.0f) / span) : 0.0f;
}

float ShapeViewGeometry::phaseAt (float x) const noexcept
{
    if (width <= 0.0f)
        return 0.0f;
    // An x left of the plot counts as the window's left edge.
    const float u = std::max (0.0f, (x - 1.0f) / width) * cycles;
    const float p = startPhase + u;
    const float fraction = std::fmod (p, 1.0f);
    // For example, startPhase 0 with 2 cycles puts x at mid-plot at u = 1; fmod gives 0, but u >
    // 0, so the result is 1.
    return fraction < 0.00001f && u > 0.0f ? 1.0f : fraction;
}

int ShapeViewGeometry::cycleNearest (float x, float phase) const noexcept
{
    if (cycleWidth <= 0.0f)
        return 0;
    // For example, startPhase 0.5, cycleWidth 100, x = 151 and phase 0.2 give 0.5 + 1.5 - 0.2 =
    // 1.8, so cycle 2. Its copy of 0.2 sits at x = 171, nearer than cycle 1's copy at x = 71.
    return static_cast<int> (std::lround (startPhase + (x - 1.0f) / cycleWidth - phase));
}

float ShapeViewGeometry::phaseInCycle (float x, int cycle) const noexcept
{
    if (cycleWidth <= 0.0f)
        return 0.0f;
    return clamp01 (startPhase + (x - 1.0f) / cycleWidth - static_cast<float> (cycle));
}

int ShapeViewGeometry::cycleCount() const noexcept
{
    // For example, startPhase 0.5 with 2 cycles spans 2.5 cycles of the curve, so three cycles are
    // at least partly visible.
    return std::max (0, static_cast<int> (std::ceil (cycles + startPhase)));
}

float ShapeViewGeometry::foldedX (float x) const noexcept
{
    // Adding startPhase * cycleWidth counts x from the start of cycle 0 rather than from the
    // window edge. Callers make sure cycleWidth is positive before the fmod.
    return std::fmod (std::max (startPhase * cycleWidth + (x - 1.0f), 0.0f), cycleWidth);
}

int ShapeViewGeometry::findPointNear (const dowsen::CurveModel& curve, juce::Point<float> p) const
{
    // With no cycle width, x cannot be folded into a cycle, so nothing is hit.
    if (cycleWidth <= 0.0f)
        return -1;
    const float t = foldedX (p.x);
    const int last = static_cast<int> (curve.points.size()) - 1;
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i <= last; ++i)
    {
        const auto& point = curve.points[static_cast<size_t> (i)];
        const float d = std::hypot (point.phase * cycleWidth - t, yForGain (point.gain) - p.y);
        // The first and last points get the larger radius, which makes them easier to grab.
        const float radius = i == 0 || i == last ? kEndPointRadius : kPointRadius;
        // The nearest point within its radius wins; on an exact tie the lower index is kept.
        if (d <= radius && (best < 0 || d < bestDistance))
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool ShapeViewGeometry::hasHandle (const dowsen::CurveModel& curve, int segment) const noexcept
{
    if (segment < 0 || segment + 1 >= static_cast<int> (curve.points.size()))
        return false;
    const auto& a = curve.points[static_cast<size_t> (segment)];
    const auto& b = curve.points[static_cast<size_t> (segment) + 1];
    // For example, at cycleWidth 100 a segment from phase 0.1 to 0.3 spans 20 pixels. That is
    // under the 24-pixel minimum, so it gets no handle however far its gain moves.
    return std::abs (b.gain - a.gain) >= kMinHandleGainStep && (b.phase - a.phase) * cycleWidth >= kMinHandleSegmentWidth;
}

float ShapeViewGeometry::handlePhase (const dowsen::CurveModel& curve, int segment) const noexcept
{
    // Expects a segment that hasHandle accepted, since both end points are read without a range
    // check.
    return 0.5f * (curve.points[static_cast<size_t> (segment)].phase + curve.points[static_cast<size_t> (segment) + 1].phase);
}

int ShapeViewGeometry::findHandleNear (const dowsen::CurveModel& curve, juce::Point<float> p) const
{
    if (cycleWidth <= 0.0f)
        return -1;
    const float t = foldedX (p.x);
    for (int i = 0; i + 1 < static_cast<int> (curve.points.size()); ++i)
    {
        if (! hasHandle (curve, i))
            continue;
        const float m = handlePhase (curve, i);
        // The handle's height comes from the curve's value at the mid phase, so it sits on a bent
        // segment. The first handle in range is returned, not the nearest one.
        if (std::hypot (m * cycleWidth - t, yForGain (clamp01 (curve.evaluate (m))) - p.y) <= kHandleRadius)
            return i;
    }
    return -1;
}

int ShapeViewGeometry::findSegmentLineNear (const dowsen::CurveModel& curve, juce::Point<float> p) const
{
    const auto& points = curve.points;
    // With fewer than two points there is no segment to hit.
    if (points.size() < 2 || width <= 0.0f || ! contains (p))
        return -1;
    const float phase = phaseAt (p.x);
    // The flat holds before the first point and after the last are no segment of the curve.
    if (phase <= 0.0f || phase >= 1.0f || phase < points.front().phase || phase > points.back().phase)
        return -1;
    // Only the vertical distance to the curve at that phase is tested.
    if (std::abs (p.y - yForGain (clamp01 (curve.evaluate (phase)))) > kLineTolerance)
        return -1;
    // A phase exactly on a shared point belongs to the earlier segment.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].phase <= phase && phase <= points[i + 1].phase)
            return static_cast<int> (i);
    // Reached only if float edges leave the phase in no segment; it falls back to the last
    // segment.
    return static_cast<int> (points.size()) - 2;
}
