#include "editor/WaveformRenderer.h"

#include "style/Colors.h"

namespace
{
using Trace = WaveformRenderer::Trace;
constexpr int kColumns = WaveformRenderer::kColumns;
constexpr float kCentre = WaveformRenderer::kCentre;

// Trace units and columns to the pixels of one area.
struct Mapping
{
    explicit Mapping (const juce::Rectangle<float>& a) noexcept
        : area (a), xs (a.getWidth() / static_cast<float> (kColumns)), ys (a.getHeight() / WaveformRenderer::kExtent)
    {
    }
    float x (int column) const noexcept { return area.getX() + static_cast<float> (column) * xs; }
    float y (float traceY) const noexcept { return area.getY() + traceY * ys; }

    juce::Rectangle<float> area;
    float xs, ys;
};

float sampleOf (float y) noexcept
{
    return (kCentre - y) / kCentre;
}

float yOfSample (float v) noexcept
{
    return kCentre - kCentre * v;
}

// One vertex per column, left to right.
template <typename ColumnY>
juce::Path columnPath (const Mapping& m, ColumnY&& yOfColumn)
{
    juce::Path p;
    p.preallocateSpace (3 * kColumns);
    p.startNewSubPath (m.x (0), m.y (yOfColumn (0)));
    for (int c = 1; c < kColumns; ++c)
        p.lineTo (m.x (c), m.y (yOfColumn (c)));
    return p;
}

// One signal: of each column's two extremes, the one further from the centre (the first on a tie).
juce::Path singleTrace (const Trace& t, const Mapping& m)
{
    return columnPath (m, [&t] (int c)
    {
        const float first = WaveformRenderer::yOf (t[static_cast<size_t> (2 * c)]);
        const float second = WaveformRenderer::yOf (t[static_cast<size_t> (2 * c + 1)]);
        return std::abs (second - kCentre) > std::abs (first - kCentre) ? second : first;
    });
}

// The sum of the two signals, point by point and limited to full scale; of each column's two sums
// the larger in magnitude (the first on a tie).
juce::Path buildCombinedTrace (const Trace& bass, const Trace& kick, const Mapping& m)
{
    return columnPath (m, [&bass, &kick] (int c)
    {
        const auto sum = [&] (size_t i)
        {
            return std::clamp (sampleOf (WaveformRenderer::yOf (bass[i])) + sampleOf (WaveformRenderer::yOf (kick[i])), -1.0f, 1.0f);
        };
        const float first = sum (static_cast<size_t> (2 * c)), second = sum (static_cast<size_t> (2 * c + 1));
        return yOfSample (std::abs (second) > std::abs (first) ? second : first);
    });
}

void stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The waveform filled against the centre line, under a soft glow and a thin line.
void paintFilled (juce::Graphics& g, const juce::Path& trace, const Mapping& m, juce::Colour fill, juce::Colour glow,
                  juce::Colour line)
{
    juce::Path shape (trace);
    const float centre = m.y (kCentre);
    shape.lineTo (m.x (kColumns - 1), centre);
    shape.lineTo (m.x (0), centre);
    shape.closeSubPath();
    g.setColour (fill);
    g.fillPath (shape);
    stroke (g, trace, glow, 4.0f);
    stroke (g, trace, line, 1.5f);
}

void paintOutline (juce::Graphics& g, const juce::Path& trace)
{
    stroke (g, trace, juce::Colours::white.withAlpha (juce::uint8 { 0x33 }), 3.0f);
    stroke (g, trace, juce::Colours::white, 1.5f);
}

// A column's bar from its two summed rows to the centre row, in whole pixels.
void paintBar (juce::Graphics& g, int x, int lo, int hi, int centre)
{
    if (lo < centre && centre <= hi)
    {
        g.fillRect (x, lo, 1, centre - lo);
        g.fillRect (x, centre, 1, std::max (hi - centre, 1));
        return;
    }
    const int top = std::min (lo, centre), bottom = std::max (hi, centre);
    g.fillRect (x, top, 1, std::max (bottom - top, 1));
}
} // namespace

void CombinedRenderer::render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                               const juce::Rectangle<float>& area) const
{
    if (area.isEmpty())
        return;
    const Mapping m (area);
    const auto trace = showKick ? buildCombinedTrace (bass, kick, m) : singleTrace (bass, m);
    paintFilled (g, trace, m, Colors::combinedWaveform.withAlpha (juce::uint8 { 0x24 }), Colors::accentGlow,
                 Colors::combinedWaveform);
}

void SeparateRenderer::render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                               const juce::Rectangle<float>& area) const
{
    if (area.isEmpty())
        return;
    const Mapping m (area);
    if (showKick)
        paintFilled (g, singleTrace (kick, m), m, Colors::sidechainWaveform.withAlpha (juce::uint8 { 0x1F }),
                     Colors::sidechainGlow, Colors::sidechainWaveform);
    paintFilled (g, singleTrace (bass, m), m, Colors::mainWaveform.withAlpha (juce::uint8 { 0x24 }), Colors::mainGlow,
                 Colors::mainWaveform);
}

void PhaseDeltaRenderer::render (juce::Graphics& g, const Trace& bass, const Trace& kick, bool showKick,
                                 const juce::Rectangle<float>& area) const
{
    if (area.isEmpty())
        return;
    const Mapping m (area);
    if (! showKick)
    {
        paintOutline (g, singleTrace (bass, m));
        return;
    }

    // Whole trace units and whole pixels, so that each bar starts and ends on a pixel edge.
    const auto wholeSample = [] (const ScopeCapture::Point& p) { return sampleOf (std::trunc (yOf (p))); };
    const auto row = [&m] (float sum)
    { return static_cast<int> (m.y (static_cast<float> (static_cast<int> (yOfSample (std::clamp (sum, -1.0f, 1.0f)))))); };
    const int centre = static_cast<int> (m.y (kCentre));

    // One bar per column but the last, which only the outline reaches.
    for (int c = 0; c < kColumns - 1; ++c)
    {
        const auto i = static_cast<size_t> (2 * c);
        const float b0 = wholeSample (bass[i]), b1 = wholeSample (bass[i + 1]);
        const float k0 = wholeSample (kick[i]), k1 = wholeSample (kick[i + 1]);
        const float bassAverage = 0.5f * (b0 + b1), kickAverage = 0.5f * (k0 + k1);
        if (! (std::abs (bassAverage) > 0.02f && std::abs (kickAverage) > 0.02f))
            continue;

        const int r0 = row (b0 + k0), r1 = row (b1 + k1);
        g.setColour ((bassAverage >= 0.0f) == (kickAverage >= 0.0f) ? Colors::phaseAligned : Colors::phaseMisaligned);
        paintBar (g, static_cast<int> (m.x (c)), std::min (r0, r1), std::max (r0, r1), centre);
    }
    paintOutline (g, buildCombinedTrace (bass, kick, m));
}
