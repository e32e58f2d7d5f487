// Where the shape view puts the duck cycles, and what it takes to be under the mouse.

#include "editor/ShapeViewGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using dowsen::CurveModel;

namespace
{
// A plot area of 1024 × 266 pixels.
ShapeViewGeometry area (int gridDivision, int rateIndex, float windowOffset)
{
    // The tests treat the plot as starting at x 1: with one cycle and offset 0.25, x 1 reads phase
    // 0.25, and x 769 = 1 + 768 is that cycle's end.
    return ShapeViewGeometry::forView (1026, 268, gridDivision, rateIndex, windowOffset);
}
} // namespace

TEST (ShapeViewGeometry, TheWindowHoldsGridOverRateCyclesStartingAtTheWindowOffset)
{
    struct Case
    {
        int division, rate;
        float offset;
        float cycles;
        int drawn;
    };
    // An offset adds a partly shown cycle: 0.25 turns one cycle into two drawn, and 0.5 turns 16
    // into 17. Division and rate 9 fall back to one cycle, and a NaN offset draws like 0.
    for (const auto& c : { Case { 0, 2, 0.0f, 1.0f, 1 }, Case { 0, 2, 0.25f, 1.0f, 2 }, Case { 4, 0, 0.0f, 16.0f, 16 },
                           Case { 4, 0, 0.5f, 16.0f, 17 }, Case { 2, 4, 0.0f, 1.0f / 16.0f, 1 }, Case { 3, 1, 0.0f, 4.0f, 4 },
                           Case { 9, 9, 0.0f, 1.0f, 1 }, Case { 0, 2, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1 } })
    {
        const auto g = area (c.division, c.rate, c.offset);
        EXPECT_FLOAT_EQ (g.cycles, c.cycles) << c.division << " " << c.rate;
        EXPECT_EQ (g.cycleCount(), c.drawn) << c.division << " " << c.rate << " " << c.offset;
        // Width is the 1024 px plot over the cycle count, e.g. 64 px at sixteen cycles.
        EXPECT_FLOAT_EQ (g.cycleWidth, 1024.0f / c.cycles);
    }
}

TEST (ShapeViewGeometry, PhaseAndGainUnderTheMouse)
{
    const auto quarterIn = area (0, 2, 0.25f);
    const auto sixteen = area (4, 0, 0.0f);
    struct Case
    {
        const ShapeViewGeometry& g;
        float x, phase;
    };
    // x 385 = 1 + 384 gives 0.25 + 384/1024 = 0.625; with sixteen 64 px cycles, x 65 ends the
    // first cycle and x 97 is halfway through the second.
    for (const auto& c : { Case { quarterIn, 1.0f, 0.25f }, Case { quarterIn, 385.0f, 0.625f }, Case { quarterIn, 0.0f, 0.25f },
                           Case { quarterIn, 769.0f, 1.0f }, // a cycle's right edge is its end, not the next one's start
                           Case { quarterIn, 770.0f, 1.0f / 1024.0f }, Case { sixteen, 65.0f, 1.0f }, Case { sixteen, 97.0f, 0.5f } })
        EXPECT_NEAR (c.g.phaseAt (c.x), c.phase, 1.0e-6f) << c.x;
    // A 2 px wide view leaves no plot width, and phaseAt returns 0 instead of dividing by it.
    EXPECT_EQ (ShapeViewGeometry::forView (2, 268, 0, 2, 0.5f).phaseAt (1.0f), 0.0f);

    // Gain runs from 1 at y 9 to 0 at y 259, so y 134 reads half; heights outside that span clamp.
    for (const auto& [y, gain] : { std::pair { 9.0f, 1.0f }, { 259.0f, 0.0f }, { 134.0f, 0.5f }, { 0.0f, 1.0f }, { 300.0f, 0.0f } })
        EXPECT_FLOAT_EQ (quarterIn.gainAt (y), gain) << y;
    // At height 18 the margins leave no span, and the gain reads 0.
    EXPECT_EQ (ShapeViewGeometry::forView (1026, 18, 0, 2, 0.0f).gainAt (2.0f), 0.0f);
}

TEST (ShapeViewGeometry, HandlesAndLinesBelongToSegmentsThatRiseOrFallBetweenPoints)
{
    const auto g = area (0, 2, 0.0f);
    CurveModel rise;
    rise.points = { { 0.2f, 0.0f, 0.0f }, { 0.8f, 1.0f, 0.0f }, { 0.82f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } };
    EXPECT_TRUE (g.hasHandle (rise, 0));
    EXPECT_FALSE (g.hasHandle (rise, 1)); // 20 pixels wide
    EXPECT_FALSE (g.hasHandle (rise, 2)); // flat
    // The handle sits at segment 0's midpoint, phase 0.5 and gain 0.5; a press 7 px below it grabs
    // it, one 9 px below does not.
    EXPECT_EQ (g.findHandleNear (rise, { g.xFor (0.5f, 0), g.yForGain (0.5f) + 7.0f }), 0);
    EXPECT_EQ (g.findHandleNear (rise, { g.xFor (0.5f, 0), g.yForGain (0.5f) + 9.0f }), -1);

    // A press 7 px above the line at phase 0.35 grabs it, one 8 px above does not; the flat
    // segment 2 at gain 0 still counts as a line.
    EXPECT_EQ (g.findSegmentLineNear (rise, { g.xFor (0.35f, 0), g.yForGain (0.25f) - 7.0f }), 0);
    EXPECT_EQ (g.findSegmentLineNear (rise, { g.xFor (0.35f, 0), g.yForGain (0.25f) - 8.0f }), -1);
    EXPECT_EQ (g.findSegmentLineNear (rise, { g.xFor (0.9f, 0), g.yForGain (0.0f) }), 2);
    // The hold before the first point is no segment: grabbing it must not bend the last one.
    EXPECT_EQ (g.findSegmentLineNear (rise, { g.xFor (0.1f, 0), g.yForGain (0.0f) }), -1);
}
