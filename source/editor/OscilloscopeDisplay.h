#pragma once

#include "editor/WaveformRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LumettaAudioProcessor;

// The PHASE module's beat-synced oscilloscope: one display window of the bass and the kick as the
// processor publishes them, in the view `scopeViewMode` chooses, with the strongest peak of each
// signal marked and, when both are, their distance in milliseconds: the quantity DELAY aligns.
// Over it ANALYZE's overlay: a spinner while the search runs, then the suggestion with APPLY and
// CANCEL, or a message with OK.
//
// On the editor's canvas it takes the display area (44, 377, 1232, 383); every position is derived
// from its bounds while painting, so any size works, and at 16 px or less in either direction it
// draws its background only. It repaints itself every 33 ms while it is showing, reading the
// processor's published traces under the display lock, and `scopeViewMode`, `sidechainPresent`,
// `displayDivision` and `hostBpm`. Message thread only.
class OscilloscopeDisplay : public juce::Component, public juce::Timer
{
public:
    // What the overlay shows; set by the editor.
    enum OverlayMode
    {
        noOverlay = 0,
        analysing = 1,
        suggestion = 2, // the result text with APPLY and CANCEL
        message = 3     // the result text with OK
    };

    // APPLY in a suggestion; CANCEL in a suggestion and OK under a message. Set by the editor.
    std::function<void()> onApply, onCancel;

    explicit OscilloscopeDisplay (LumettaAudioProcessor& processor);

    // Repaints. A new mode's buttons exist only once it has been painted, so a press that comes
    // before cannot hit a button of the mode before; the spinner starts over with every mode.
    void setOverlayMode (int mode);
    // The suggestion or the message; set it before switching to the mode that shows it.
    void setResultText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    // Every 33 ms: turns the spinner while analysing and repaints, unless hidden.
    void timerCallback() override;

    // A peak marker shows where a column's first point is at least this many trace units off the
    // centre line.
    static constexpr int kMarkerThreshold = 11;

    // The label between the two markers: their distance in milliseconds, "Δ 3.2 ms", at a tempo and
    // grid division (displayDivision); the distance alone, whichever signal leads.
    static juce::String distanceText (int bassColumn, int kickColumn, double bpm, int displayDivision);

private:
    // The background and the grid. Drawn afresh each frame: filling them costs less than
    // compositing a cached image of them would.
    void paintBackground (juce::Graphics& g) const;
    void paintMarkersAndDistance (juce::Graphics& g, const WaveformRenderer::Trace& bass,
                                  const WaveformRenderer::Trace& kick, bool kickPresent,
                                  const juce::Rectangle<float>& area) const;
    void paintOverlay (juce::Graphics& g);

    LumettaAudioProcessor& processor;
    int overlayMode = noOverlay;
    juce::String resultText;
    float spinnerAngle = 0.0f; // radians
    juce::Rectangle<int> applyBounds, dismissBounds; // laid out by paint

    // In view order: 0 Combined, 1 Separate, 2 Phase Delta.
    CombinedRenderer combined;
    SeparateRenderer separate;
    PhaseDeltaRenderer phaseDelta;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeDisplay)
};
