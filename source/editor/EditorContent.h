#pragma once

#include "editor/FineSlider.h"
#include "editor/ModuleTabBar.h"
#include "editor/SegmentedControl.h"
#include "style/A3LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class LumettaAudioProcessor;

// The editor's fixed 1320 × 868 canvas. The window scales it as a whole, so every position here
// is in canvas pixels. Both modules' controls are children of this one component; the tab bar
// decides which of them are shown and which colour theme the look-and-feel draws.
class LumettaEditorContent : public juce::Component
{
public:
    static constexpr int kWidth = 1320;
    static constexpr int kHeight = 868;

    explicit LumettaEditorContent (LumettaAudioProcessor& processor);
    ~LumettaEditorContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Which controls each module shows; run after every tab change.
    void updateTabVisibility();
    // The finer visibility that follows the parameters (LIVE, LOW, the ducking module) and the
    // module's colour theme. Cheap when nothing changed: the info timer runs it every tick.
    void refreshLiveModeUI();

    // One tick of the 100 ms info timer: everything the editor polls from the processor.
    void refreshStatus();

    bool isSidechainTab() const noexcept { return tabBar.getCurrentTab() == 1; }
    // Shows a module as a press on its tab would (0 PHASE, 1 SIDECHAIN).
    void showModule (int tab);
    ModuleTabBar& getTabBar() noexcept { return tabBar; }
    tonveldaudio::a3::LookAndFeel& getPanelLookAndFeel() noexcept { return lookAndFeel; }

private:
    struct InfoUpdateTimer : juce::Timer
    {
        explicit InfoUpdateTimer (LumettaEditorContent& c) : content (c) {}
        void timerCallback() override { content.refreshStatus(); }
        LumettaEditorContent& content;
    };

    float parameterValue (const char* id) const;
    bool parameterOn (const char* id) const { return parameterValue (id) > 0.5f; }

    // What the controls show when the editor opens, read from the processor.
    void showStoredValues();
    void tabChanged();
    void undoCurveEdit();

    void paintTitle (juce::Graphics& g) const;

    // Construction helpers: each sets a child up with its text, look and name, and adds it.
    void addButton (juce::TextButton& button, const char* name, const juce::String& text, bool toggle);
    void addLabel (juce::Label& label, const char* name, const juce::String& text, juce::Font font,
                   juce::Justification justification, juce::Colour colour);
    void addKnob (juce::Slider& knob, const char* name, const char* componentId, const char* parameterId,
                  const juce::String& suffix, juce::Colour track, juce::Colour thumb);
    void addComboBox (juce::ComboBox& box, const char* name, const juce::StringArray& items,
                      juce::Colour outline, juce::Colour arrow);
    void styleLaneButton (juce::TextButton& button, juce::Colour lane);

    LumettaAudioProcessor& processor;
    tonveldaudio::a3::LookAndFeel lookAndFeel;

    ModuleTabBar tabBar;
    juce::TextButton feedbackButton, updatesButton;
    SegmentedControl scopeViewSelector;

    // Header, both modules.
    juce::TextButton blendButton;
    juce::Label gridCaption;
    juce::ComboBox gridDivisionSelector;
    juce::Label bpmLabel, transportLabel;

    // PHASE.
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

    // SIDECHAIN.
    juce::TextButton onButton, gridTriggerButton, audioTriggerButton, liveTriggerButton, shapeButton;
    juce::TextButton autoButton, learnButton;
    juce::Label mixCaption;
    FineSlider mixKnob;
    juce::Label rateCaption;
    juce::ComboBox rateSelector;
    juce::TextButton kickLaneButton, inLaneButton, outLaneButton;
    juce::TextButton lowButton, lowSettingsButton, snapButton, undoButton;

    // Both modules.
    juce::TextButton syncButton;
    FineSlider syncKnob;
    juce::TextButton helpButton;

    bool liveTimingOpen = true;
    bool lowSettingsOpen = false;
    bool lastLowOnly = false;
    bool lastLiveShown = false;
    bool lastPrePostShown = false;

    InfoUpdateTimer infoTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumettaEditorContent)
};
