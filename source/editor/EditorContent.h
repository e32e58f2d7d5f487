#pragma once

#include "editor/FineSlider.h"
#include "editor/HelpBar.h"
#include "editor/HelpHoverTimer.h"
#include "editor/HelpOverlay.h"
#include "editor/ModuleTabBar.h"
#include "editor/PhasePanel.h"
#include "editor/SidechainPanel.h"
#include "editor/UpdatesButtonController.h"
#include "style/A3LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class LumettaAudioProcessor;

// The editor's fixed 1320 × 868 canvas. The window scales it as a whole, so every position here
// is in canvas pixels. The canvas holds what both modules share (the header, the SYNC column,
// the footer) and one panel per module over its whole area; the tab bar decides which module's
// controls are shown and which colour theme the look-and-feel draws for all of them.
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
    HelpHoverTimer& getHelpHover() noexcept { return helpHover; }

private:
    struct InfoUpdateTimer : juce::Timer
    {
        explicit InfoUpdateTimer (LumettaEditorContent& c) : content (c) {}
        void timerCallback() override { content.refreshStatus(); }
        LumettaEditorContent& content;
    };

    // What the canvas's own controls show when the editor opens, read from the processor.
    void showStoredValues();
    void tabChanged();

    void paintTitle (juce::Graphics& g) const;

    LumettaAudioProcessor& processor;
    tonveldaudio::a3::LookAndFeel lookAndFeel;

    ModuleTabBar tabBar;
    juce::TextButton feedbackButton, updatesButton;
    UpdatesButtonController updatesController { updatesButton, lumetta::updates::BetaUpdateService::getShared() };

    // Header, both modules.
    juce::TextButton blendButton;
    juce::Label gridCaption;
    juce::ComboBox gridDivisionSelector;
    juce::Label bpmLabel, transportLabel;

    PhasePanel phasePanel;
    SidechainPanel sidechainPanel;

    // Both modules: the SYNC column moves with the module and with LIVE.
    juce::TextButton syncButton;
    FineSlider syncKnob;
    juce::TextButton helpButton;
    HelpBar helpBar;
    HelpHoverTimer helpHover { *this, helpBar };
    std::unique_ptr<HelpOverlay> helpOverlay;

    bool lastLiveShown = false;

    InfoUpdateTimer infoTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumettaEditorContent)
};
