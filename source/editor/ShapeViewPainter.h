#pragma once

#include "editor/ShapeViewGeometry.h"
#include "processor/ShapeViewCapture.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The marks the mouse leaves on the curve: what it hovers and what it drags (-1 for none).
struct CurveHighlight
{
    int hoverPoint = -1, dragPoint = -1;
    int hoverHandle = -1, dragHandle = -1; // by segment index
    int hoverSegment = -1, dragSegment = -1;
};

// Draws one frame of the shape view: the panel and grid, the waveform lanes, the curve with its
// handles and points, the gain trace, the playhead, the lane legend, the two optional readouts and
// the analysis overlay. It keeps its paths and sample buffers between frames, so a frame at 30 Hz
// costs the renderer's own work and next to no allocation.
class ShapeViewPainter
{
public:
    enum LaneShown
    {
        kickLane, bassInLane, bassOutLane
    };

    // Everything one frame shows. Values straight from the audio thread may be anything: the
    // painter clamps them, and a non-finite one counts as silence (no reduction, no level).
    struct Frame
    {
        int viewWidth = 0, viewHeight = 0;
        ShapeViewGeometry geometry;
        bool curveBypassed = false;
        const dowsen::CurveModel* curve = nullptr;
        CurveHighlight highlight;
        std::array<bool, 3> lanesShown {}; // by LaneShown
        const ShapeViewCapture::Lanes* lanes = nullptr;
        float playhead = 0.0f;
        bool showGrReadout = false;
        float grSmoothedDb = 0.0f;
        float autoGainDb = 0.0f;
        bool showCollisionMeter = false;
        std::array<float, 32> bandLevels {}; // the kick's 16 bands, then the bass's
        juce::String overlayMessage;
        float spinnerAngle = 0.0f;
    };

    ShapeViewPainter();

    void paint (juce::Graphics& g, const Frame& frame);

    // The grey of the frame around the panel.
    static juce::Colour borderColour();
    // The GR readout's words: the reduction, and the AUTO level's gain when it does anything.
    static juce::String grReadoutText (float reductionDb, float autoGainDb);

private:
    // `strip` is the stretch of x the clip leaves, in whole pixels.
    void paintStrip (juce::Graphics& g, const Frame& frame, juce::Range<int> strip);
    void paintGrid (juce::Graphics& g, const ShapeViewGeometry& geometry) const;
    void paintLanes (juce::Graphics& g, const Frame& frame, juce::Range<float> strip);
    void paintCurve (juce::Graphics& g, const Frame& frame, juce::Range<float> strip);
    void addCycleToCurveLine (const ShapeViewGeometry& geometry, juce::Range<float> strip, int cycle, int samples);
    void paintHandlesAndPoints (juce::Graphics& g, const Frame& frame, juce::Range<float> strip, int cycle) const;
    void paintGainTrace (juce::Graphics& g, const Frame& frame, juce::Range<float> strip);
    void paintPlayhead (juce::Graphics& g, const Frame& frame);
    void paintLegend (juce::Graphics& g, const Frame& frame) const;
    void paintGrReadout (juce::Graphics& g, const Frame& frame) const;
    void paintCollisionMeter (juce::Graphics& g, const Frame& frame) const;
    void paintOverlay (juce::Graphics& g, const Frame& frame) const;

    // The points of a polyline spaced `spacing` apart from x = 1 that a strip's pixels can see.
    static juce::Range<int> pointsReaching (juce::Range<float> strip, float spacing, int count);
    // Samples of the curve at evenly spaced phases: one cycle's serve every cycle drawn.
    static void sampleCurve (const dowsen::CurveModel& curve, float fromPhase, float toPhase, int samples, std::vector<float>& out);

    juce::Font legendFont, grFont, collisionFont, overlayTitleFont, overlayMessageFont;
    std::array<float, 3> legendTextWidths {};

    juce::Path lane, laneFill, curveLine, highlightLine, trace, marker;
    dowsen::CurveModel sampledCurve; // what curveSamples were taken from
    std::vector<float> curveSamples, highlightSamples;
};
