#pragma once

#include "editor/FineSlider.h"
#include "editor/ModulePanel.h"
#include "editor/OscilloscopeDisplay.h"
#include "editor/SegmentedControl.h"

class LumettaAudioProcessor;

// The PHASE module's controls: the scope's view selector in the header, the alignment column
// (ANALYZE, FOLLOW, the scope's PRE and POST, LOOKAHEAD), the DELAY and PHASE knobs with
// FLIP and ALL PASS, and the oscilloscope.
class PhasePanel : public ModulePanel
{
public:
    explicit PhasePanel (LumettaAudioProcessor& processor);

    void resized() override;

    // Shows the module's controls while its tab is chosen, and hides them all otherwise.
    void setModuleShown (bool shown);
    // The finer visibility that follows the parameters: PRE and POST only with the ducking module
    // there to be before or after. Cheap when nothing changed: the info timer runs it every tick.
    void refresh (bool shown);

    OscilloscopeDisplay& getScope() noexcept { return scope; }

private:
    // What the controls show when the editor opens, read from the processor.
    void showStoredValues();

    LumettaAudioProcessor& processor;

    SegmentedControl scopeViewSelector;
    juce::Label sidechainStatusLabel, meterCaptionLabel;
    juce::TextButton analyzeButton, followButton;
    juce::Label followStatusLabel;
    juce::TextButton preButton, postButton, lookaheadButton;
    juce::Label delayCaption;
    DelaySlider delayKnob;
    juce::Label phaseCaption;
    FineSlider allPassKnob;
    juce::TextButton flipButton, allPassButton;
    juce::Label scopeViewCaption;
    OscilloscopeDisplay scope;

    bool lastPrePostShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhasePanel)
};
