#pragma once

#include "curve/CurveModel.h"

#include <juce_graphics/juce_graphics.h>

// Where the duck curve sits in the shape view, and what lies under the mouse. The plot area is the
// view less a 1-pixel frame; the display window shows `cycles` duck cycles, the first of them
// entered `startPhase` of the way through. A gain keeps an 8-pixel margin at the top and bottom.
// Every value is derived from the view's size and the processor's display values of the moment,
// so an instance lives for one paint or one mouse event.
struct ShapeViewGeometry
{
    float width = 0.0f, height = 0.0f; // of the plot area
    float cycles = 1.0f;               // duck cycles across the display window
    float startPhase = 0.0f;           // duck phase at the window's left edge, 0..1
    float cycleWidth = 0.0f;           // pixels

    // `gridDivision` as the display grid stores it (0 1/4, 1 1/8, 2 1/16, 3 1/2, 4 bar); `rateIndex`
    // the duck rate's choice (0 1/16 … 4 bar). A non-finite or out-of-range window offset counts as 0.
    static ShapeViewGeometry forView (int viewWidth, int viewHeight, int gridDivision, int rateIndex, float windowOffset);
    static float cyclesPerWindow (int gridDivision, int rateIndex);

    bool hasArea() const noexcept { return width > 0.0f && height > 0.0f; }
    juce::Rectangle<float> area() const noexcept { return { 1.0f, 1.0f, width, height }; }
    bool contains (juce::Point<float> p) const noexcept;

    float yForGain (float gain) const noexcept { return 9.0f + (1.0f - gain) * (height - 16.0f); }
    // 0..1; 0 where the area is too low to hold the margins.
    float gainAt (float y) const noexcept;

    // The duck phase under x, 0..1; a cycle's right edge is 1, not the next cycle's 0.
    float phaseAt (float x) const noexcept;
    // The cycle (0 is the one the window starts in) whose copy of `phase` lies nearest x.
    int cycleNearest (float x, float phase) const noexcept;
    // The phase under x counted from the start of `cycle`, limited to 0..1: a drag stays in the
    // cycle it began in instead of jumping to the next one's start.
    float phaseInCycle (float x, int cycle) const noexcept;
    float xFor (float phase, int cycle) const noexcept { return phase * cycleWidth + (static_cast<float> (cycle) - startPhase) * cycleWidth + 1.0f; }
    // Cycles the window shows, counting the partly shown ones at either end.
    int cycleCount() const noexcept;

    // Hit tests against a curve; -1 when nothing is hit.
    int findPointNear (const dowsen::CurveModel& curve, juce::Point<float> p) const;
    int findHandleNear (const dowsen::CurveModel& curve, juce::Point<float> p) const;
    int findSegmentLineNear (const dowsen::CurveModel& curve, juce::Point<float> p) const;

    // A bend handle sits at the middle of every segment that rises or falls and is wide enough to
    // grab.
    bool hasHandle (const dowsen::CurveModel& curve, int segment) const noexcept;
    float handlePhase (const dowsen::CurveModel& curve, int segment) const noexcept;

    static constexpr float kEndPointRadius = 16.0f;
    static constexpr float kPointRadius = 10.0f;
    static constexpr float kHandleRadius = 8.0f;
    static constexpr float kLineTolerance = 7.0f;
    static constexpr float kMinHandleSegmentWidth = 24.0f;
    static constexpr float kMinHandleGainStep = 0.001f;

private:
    // x folded into one cycle, in pixels from the cycle's start.
    float foldedX (float x) const noexcept;
};
