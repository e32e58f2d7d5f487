#pragma once

#include "processor/ScopeCapture.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

// How the oscilloscope draws its two traces, one strategy per view. Renderers hold nothing between
// calls, so the display may switch views between two paints and hand any area to any of them.
//
// A trace is the processor's published format: column c owns points 2c and 2c + 1, the column's
// two extremes; y = 138 - 138 v for a sample value v, so 138 is the centre line and the trace
// spans 277 units. Within `area`, column c lies at x = area.x + c * area.w / 632 and y at
// area.y + y * area.h / 277.
class WaveformRenderer
{
public:
    using Trace = ScopeCapture::Trace;

    static constexpr int kColumns = ScopeCapture::kColumns;
    static constexpr float kCentre = ScopeCapture::kCentre;
    static constexpr float kFullScale = 2.0f * kCentre; // y of a sample at -1
    static constexpr float kExtent = kFullScale + 1.0f;

    virtual ~WaveformRenderer() = default;

    // `kick` is read only when `showKick` is set, that is when a sidechain is connected.
    virtual void render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                         const juce::Rectangle<float>& area) const = 0;

    // A point's y as drawn: limited to the trace's range, and the centre line when it is not a
    // number at all, so nothing non-finite ever reaches a path or a marker.
    static float yOf (const ScopeCapture::Point& p) noexcept
    {
        return std::isnan (p.y) ? kCentre : std::clamp (p.y, 0.0f, kFullScale);
    }
};

// The sum of bass and kick as one filled waveform; the bass alone without a sidechain.
class CombinedRenderer : public WaveformRenderer
{
public:
    void render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                 const juce::Rectangle<float>& area) const override;
};

// The kick, then the bass over it, each filled in its own colour.
class SeparateRenderer : public WaveformRenderer
{
public:
    void render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                 const juce::Rectangle<float>& area) const override;
};

// Column by column, whether bass and kick push the same way (green) or against each other (red),
// under a white outline of their sum; without a sidechain only the bass outline.
class PhaseDeltaRenderer : public WaveformRenderer
{
public:
    void render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                 const juce::Rectangle<float>& area) const override;
};
