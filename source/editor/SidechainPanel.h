#pragma once

#include "editor/FineSlider.h"
#include "editor/ModulePanel.h"
#include "editor/SidechainShapeView.h"

class LumettaAudioProcessor;

// The SIDECHAIN module's controls: the display's lane toggles in the header, ON and the trigger
// row (GRID, AUDIO, LIVE, and SHAPE in LIVE), AUTO and LEARN KICK, the MIX knob, the RATE
// selector, the LOW band with its settings, the curve's SNAP and UNDO, and the shape view.
class SidechainPanel : public ModulePanel
{
public:
    explicit SidechainPanel (LumettaAudioProcessor& processor);

    void resized() override;

    // Shows the module's controls while its tab is chosen, and hides them all otherwise.
    void setModuleShown (bool shown);
    // The finer visibility and states that follow the parameters: LIVE's controls in place of the
    // curve's, LOW's settings, the trigger row, whether there is an edit to undo. Cheap when
    // nothing changed: the info timer runs it every tick.
    void refresh (bool shown);

    // Undo belongs to the curve: it is offered only where its UNDO button is.
    bool isUndoOffered() const noexcept { return undoButton.isVisible(); }
    void undoCurveEdit();

    SidechainShapeView& getShapeView() noexcept { return shapeView; }

private:
    // What the controls show when the editor opens, read from the processor.
    void showStoredValues();

    LumettaAudioProcessor& processor;

    juce::TextButton kickLaneButton, inLaneButton, outLaneButton;
    juce::TextButton onButton, gridTriggerButton, audioTriggerButton, liveTriggerButton, shapeButton;
    juce::TextButton autoButton, learnButton;
    juce::Label mixCaption;
    FineSlider mixKnob;
    juce::Label rateCaption;
    juce::ComboBox rateSelector;
    juce::TextButton lowButton, lowSettingsButton, snapButton, undoButton;
    SidechainShapeView shapeView;

    bool liveTimingOpen = true;
    bool lowSettingsOpen = false;
    bool lastLowOnly = false;
    bool lastLiveShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainPanel)
};
