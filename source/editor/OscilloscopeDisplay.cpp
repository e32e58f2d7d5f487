/*
 * Paints the scope every frame, in order: the background and grid, then the trace through one of
 * three renderers chosen by the processor's view mode, then the peak markers and distance label,
 * then any overlay. The timer drives the repaints and turns the spinner. paintOverlay lays out the
 * buttons it draws into applyBounds and dismissBounds, and mouseDown tests presses against those
 * rectangles. A press can therefore only hit buttons that have already been painted, and
 * setOverlayMode clears the rectangles so the old mode's buttons stop answering.
 */
#include "editor/OscilloscopeDisplay.h"

#include "processor/PluginProcessor.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

#include <cmath>
#include <numbers>

namespace
{
using Trace = WaveformRenderer::Trace;
// Each trace is read at index 2 * column, the first of each column's points, so a Trace must hold
// at least 2 * kColumns values.
constexpr int kColumns = WaveformRenderer::kColumns;
constexpr float kInset = 8.0f; // from the bounds to the trace area

juce::Font font (float height, int weight)
{
    return tonveldaudio::a3::LookAndFeel::systemFont (height, weight);
}

struct Peak
{
    // Starting at -1 lets column 0 become the peak even when every deviation is 0.
    int column = 0;
    int deviation = -1; // whole trace units off the centre line
};

// The column whose first point lies furthest from the centre; the earliest of equals.
Peak strongestPeak (const Trace& t)
{
    Peak peak;
    for (int c = 0; c < kColumns; ++c)
    {
        // yOf maps the sample to trace units, and the distance from kCentre is truncated to a
        // whole unit.
        const auto d = static_cast<int> (std::abs (WaveformRenderer::yOf (t[static_cast<size_t> (2 * c)]) - WaveformRenderer::kCentre));
        // The strict > keeps the earliest of equal deviations. Deviations 5, 12, 12 give column 1.
        if (d > peak.deviation)
            peak = { c, d };
    }
    return peak;
}

float columnX (const juce::Rectangle<float>& area, float column)
{
    // Accepts fractional columns, such as the midpoint between two peaks. Column kColumns / 2
    // lands at the centre of the area.
    return area.getX() + column * area.getWidth() / static_cast<float> (kColumns);
}

void paintMarker (juce::Graphics& g, const juce::Rectangle<float>& area, int column, juce::Colour colour)
{
    const float x = columnX (area, static_cast<float> (column));
    g.setColour (colour.withAlpha (juce::uint8 { 0xCC }));
    // The 1 px line is truncated to a whole pixel so it stays crisp. The 8 px wide downward
    // triangle on top of it stays centred on the exact x.
    g.fillRect (juce::Rectangle<float> (std::trunc (x), area.getY(), 1.0f, area.getHeight()));
    juce::Path triangle;
    triangle.addTriangle (x - 4.0f, area.getY(), x + 4.0f, area.getY(), x, area.getY() + 8.0f);
    g.fillPath (triangle);
}

void paintButton (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, const char* caption, float textHeight)
{
    g.setColour (fill);
    g.fillRoundedRectangle (bounds.toFloat(), 8.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font (textHeight, 700));
    g.drawText (caption, bounds, juce::Justification::centred, false);
}
} // namespace

OscilloscopeDisplay::OscilloscopeDisplay (LumettaAudioProcessor& p) : processor (p)
{
    // The component name is the key the help looks up for the footer's hover text.
    setName ("oscilloscope");
    // About 30 repaints per second.
    startTimer (33);
}

void OscilloscopeDisplay::setOverlayMode (int mode)
{
    // Only a real change of mode clears the button rectangles and restarts the spinner. The
    // repaint happens either way.
    if (mode != overlayMode)
    {
        overlayMode = mode;
        applyBounds = dismissBounds = {};
        spinnerAngle = 0.0f;
    }
    repaint();
}

void OscilloscopeDisplay::setResultText (const juce::String& text)
{
    resultText = text;
    repaint();
}

void OscilloscopeDisplay::timerCallback()
{
    // While hidden, the spinner neither turns nor repaints.
    if (! isShowing())
        return;
    // Kept within one turn, so that a long analysis does not wear the angle's precision down.
    if (overlayMode == analysing)
        spinnerAngle = std::fmod (spinnerAngle + 0.08f, 2.0f * std::numbers::pi_v<float>);
    repaint();
}

void OscilloscopeDisplay::paintBackground (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Colors::phaseDisplayBackground);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (Colors::displayBorder);
    g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

    // 16 columns whatever the grid division, and the quarters with the centre line stronger.
    const float w = bounds.getWidth() - 2.0f * kInset, h = bounds.getHeight() - 2.0f * kInset;
    g.setColour (Colors::grid);
    // Each guard skips a set of lines when the area has no height or no width, so no rectangle of
    // negative size is drawn.
    if (h > 0.0f)
        for (int i = 1; i < 16; ++i)
            g.fillRect (juce::Rectangle<float> (std::trunc (kInset + static_cast<float> (i) * w / 16.0f), kInset, 1.0f, h));
    if (w > 0.0f)
    {
        for (int k = 1; k < 4; ++k)
            g.fillRect (juce::Rectangle<float> (kInset, std::trunc (kInset + static_cast<float> (k) * h / 4.0f), w, 1.0f));
        g.setColour (Colors::gridCenter);
        // k = 2 above draws the same y, kInset + h / 2, so this line paints over the middle
        // quarter line in the stronger colour.
        g.fillRect (juce::Rectangle<float> (kInset, std::trunc (kInset + h / 2.0f), w, 1.0f));
    }
}

void OscilloscopeDisplay::paint (juce::Graphics& g)
{
    paintBackground (g);

    // Without room for a trace area there is nothing to draw on, and no button to press.
    if (getWidth() <= 2 * static_cast<int> (kInset) || getHeight() <= 2 * static_cast<int> (kInset))
        return;
    const auto area = getLocalBounds().toFloat().reduced (kInset);

    Trace bass, kick;
    const int view = processor.scopeViewMode.load();
    const bool kickPresent = processor.sidechainPresent.load();
    // The traces are copied into locals, so the renderers and the marker code all draw from one
    // consistent snapshot.
    processor.copyScopeTraces (bass, kick);

    const WaveformRenderer* const renderers[] { &combined, &separate, &phaseDelta };
    // The array order matches the stored view numbers. An out-of-range view draws no trace, but
    // the markers below are still drawn.
    if (juce::isPositiveAndBelow (view, 3))
        renderers[view]->render (g, bass, kick, kickPresent, area);

    paintMarkersAndDistance (g, bass, kick, kickPresent, area);

    // A faint accent ring just outside the background; within the bounds only its corners show.
    g.setColour (Colors::accent.withAlpha (juce::uint8 { 0x1A }));
    g.drawRoundedRectangle (getLocalBounds().toFloat().expanded (1.0f), 9.0f, 2.0f);

    if (overlayMode != noOverlay)
        paintOverlay (g);
}

void OscilloscopeDisplay::paintMarkersAndDistance (juce::Graphics& g, const Trace& bass, const Trace& kick, bool kickPresent,
                                                   const juce::Rectangle<float>& area) const
{
    const auto bassPeak = strongestPeak (bass);
    // Kept so the kick's label is only drawn when both peaks are marked.
    const bool bassMarked = bassPeak.deviation >= kMarkerThreshold;
    if (bassMarked)
        paintMarker (g, area, bassPeak.column, Colors::mainWaveform);

    // The kick counts only while a sidechain is present; otherwise only the bass marker can
    // appear.
    if (! kickPresent)
        return;
    const auto kickPeak = strongestPeak (kick);
    if (kickPeak.deviation < kMarkerThreshold)
        return;
    paintMarker (g, area, kickPeak.column, Colors::sidechainWaveform);
    if (! bassMarked)
        return;

    // Under the markers' midpoint, but kept inside the trace area: with the kick on the beat the
    // peaks often sit at the very left, where a centred label would be cut in half.
    constexpr int labelWidth = 60;
    // The left edge a 60 px label would need to be centred under the markers' midpoint.
    const auto middle = static_cast<int> (columnX (area, 0.5f * static_cast<float> (bassPeak.column + kickPeak.column)) - labelWidth / 2.0f);
    // When the area is narrower than the label, right falls below left. The std::max in the clamp
    // below keeps its lower bound at or under its upper one, as std::clamp requires.
    const auto left = static_cast<int> (area.getX()), right = static_cast<int> (area.getRight()) - labelWidth;
    g.setColour (Colors::textPrimary);
    g.setFont (font (11.0f, 700));
    g.drawText (distanceText (bassPeak.column, kickPeak.column, processor.hostBpm.load(), processor.displayDivision.load()),
                juce::Rectangle<int> (std::clamp (middle, left, std::max (left, right)), static_cast<int> (area.getBottom() - 25.0f), labelWidth, 20),
                juce::Justification::centred, true);
}

juce::String OscilloscopeDisplay::distanceText (int bassColumn, int kickColumn, double bpm, int displayDivision)
{
    // 60000 / bpm is one beat in milliseconds, and the division's beat count scales it to the
    // whole window. At 120 bpm a beat is 500 ms.
    const double windowMs = 60000.0 / bpm * ScopeCapture::divisionBeatsFor (displayDivision);
    // A column gap is that fraction of kColumns times the window, with the sign dropped. A gap of
    // one tenth of kColumns in a 500 ms window gives 50.0 ms, printed to one decimal place.
    const double ms = std::abs (static_cast<double> (bassColumn - kickColumn) / kColumns * windowMs);
    return juce::String (juce::CharPointer_UTF8 ("\xce\x94 ")) + juce::String (ms, 1) + " ms";
}

void OscilloscopeDisplay::paintOverlay (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Colors::overlayBackground);
    // The overlay covers the whole scope, including the trace and markers painted before it.
    g.fillRoundedRectangle (bounds, 8.0f);

    const float cx = bounds.getWidth() / 2.0f, cy = bounds.getHeight() / 2.0f;
    // Whole-pixel centre for the button rectangles.
    const int icx = static_cast<int> (cx), icy = static_cast<int> (cy);
    const auto textArea = [&] (float bottom)
    {
        // The text area is inset 12 px from the top, left and right, down to the given bottom. The
        // max calls keep it from inverting when the component is small.
        return juce::Rectangle<int>::leftTopRightBottom (12, 12, std::max (getWidth() - 12, 12),
                                                         std::max (juce::roundToInt (bottom), 12));
    };

    switch (overlayMode)
    {
        case analysing:
        {
            constexpr float radius = 28.0f;
            const float sy = cy - 10.0f;
            juce::Path ring;
            // A faint full ring behind the moving arc.
            ring.addCentredArc (cx, sy, radius, radius, 0.0f, 0.0f, 2.0f * std::numbers::pi_v<float>, true);
            g.setColour (Colors::overlayText.withAlpha (juce::uint8 { 0x14 }));
            g.strokePath (ring, juce::PathStrokeType (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

            juce::Path arc;
            // The arc starts at spinnerAngle, so each timer step turns it. It is stroked twice, a
            // wide faint stroke under a narrow solid one, to give it a glow.
            arc.addCentredArc (cx, sy, radius, radius, 0.0f, spinnerAngle, spinnerAngle + 3.7699f, true);
            g.setColour (Colors::analyzeActive.withAlpha (juce::uint8 { 0x26 }));
            g.strokePath (arc, juce::PathStrokeType (7.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (Colors::analyzeActive);
            g.strokePath (arc, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            g.setColour (Colors::overlayText);
            g.setFont (font (13.0f, 700));
            g.drawText ("ANALYZING", juce::Rectangle<float> (0.0f, cy + 26.0f, bounds.getWidth(), 20.0f),
                        juce::Justification::centredTop, false);
            g.setColour (Colors::overlayText.withAlpha (juce::uint8 { 0x66 }));
            g.setFont (font (11.0f, 400));
            g.drawText ("Finding optimal phase alignment...", juce::Rectangle<float> (0.0f, cy + 46.0f, bounds.getWidth(), 18.0f),
                        juce::Justification::centredTop, false);
            break;
        }
        case suggestion:
            g.setColour (Colors::overlayText);
            g.setFont (font (15.0f, 700));
            // Bottom-aligned just above the centre so the text sits over the buttons. It uses up
            // to 4 lines and shrinks to no less than 0.85 of its size.
            g.drawFittedText (resultText, textArea (cy - 10.0f), juce::Justification::centredBottom, 4, 0.85f);
            // APPLY spans cx − 98 to cx − 8 and CANCEL spans cx + 8 to cx + 98, leaving a 16 px
            // gap around the centre.
            applyBounds = { icx - 98, icy + 12, 90, 32 };
            dismissBounds = { icx + 8, icy + 12, 90, 32 };
            paintButton (g, applyBounds, Colors::overlayButtonBg, "APPLY", 14.0f);
            paintButton (g, dismissBounds, Colors::overlayButtonCancel, "CANCEL", 14.0f);
            break;
        case message:
            g.setColour (Colors::overlayText);
            g.setFont (font (14.0f, 700));
            g.drawFittedText (resultText, textArea (cy - 5.0f), juce::Justification::centredBottom, 4, 0.85f);
            // A message has no APPLY, so its rectangle is emptied and cannot be hit.
            applyBounds = {};
            dismissBounds = { icx - 35, icy + 14, 70, 30 };
            paintButton (g, dismissBounds, Colors::overlayButtonCancel, "OK", 13.0f);
            break;
        // noOverlay never reaches here, because paint only calls this for another mode.
        default:
            break;
    }
}

void OscilloscopeDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // APPLY is tested only in a suggestion, and the return keeps the same press from also reaching
    // the dismiss test.
    if (overlayMode == suggestion && applyBounds.contains (at))
    {
        if (onApply)
            onApply();
        return;
    }
    // With onCancel unset, the dismiss button does nothing.
    if ((overlayMode == suggestion || overlayMode == message) && dismissBounds.contains (at) && onCancel)
        onCancel();
}
