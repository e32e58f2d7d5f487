/*
 * Builds the PHASE module's controls, places them at fixed canvas positions, and switches their
 * visibility. The constructor adds each control through the editor's helper calls, gives them
 * names and IDs, and loads their states from the processor through showStoredValues.
 * setModuleShown shows or hides every control together. refresh, run afterwards, then narrows PRE
 * and POST to when the ducking parameter is on, and re-runs the layout only when that pair's
 * visibility flips.
 */
#include "editor/PhasePanel.h"

#include "editor/ControlHelpers.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"
#include "style/Skin.h"

#include <initializer_list>

namespace p = lumetta::param;
using namespace lumetta::editor;
using tonveldaudio::a3::LookAndFeel;

namespace
{
// The green used for the PHASE knob's arc and the ALL PASS button.
const juce::Colour kAllPassGreen { 0xFF00C896 };

// The view selector lists Separate first, while the stored mode numbers Combined first.
int scopeViewIndex (int storedMode) noexcept
{
    // Stored mode 0 (Combined) maps to index 1, mode 1 (Separate) to index 0, and mode 2 (Phase
    // Delta) to index 2. Any other mode falls back to index 0, Separate.
    constexpr int kIndexOfMode[] { 1, 0, 2 };
    return juce::isPositiveAndBelow (storedMode, 3) ? kIndexOfMode[storedMode] : 0;
}
} // namespace

PhasePanel::PhasePanel (LumettaAudioProcessor& owner)
    : processor (owner),
      scope (owner)
{
    addAndMakeVisible (scope);
    addAndMakeVisible (scopeViewSelector);
    // Each control's name is the key the help looks up for its hover text.
    scopeViewSelector.setName ("scopeViewSelector");
    scopeViewSelector.items = { "Separate", "Combined", "Phase Delta" };
    scopeViewSelector.font = LookAndFeel::systemFont (11.5f, 700);
    scopeViewSelector.accent = Skin::purple;

    addLabel (*this, sidechainStatusLabel, "sidechainStatusLabel", {}, LookAndFeel::systemFont (11.0f, 700),
              juce::Justification::centredLeft, Skin::textMid);
    addLabel (*this, meterCaptionLabel, "meterCaptionLabel", {}, LookAndFeel::systemFont (10.0f, 700),
              juce::Justification::centredLeft, Skin::textDim);
    addButton (*this, analyzeButton, "analyzeButton", "ANALYZE", false);
    // hoverText falls back on the component ID when the name finds no entry.
    analyzeButton.setComponentID ("primary");
    setColours (analyzeButton, Colors::analyzeButton, Colors::analyzeButton, juce::Colours::white, juce::Colours::white);

    addButton (*this, followButton, "followButton", "FOLLOW", true);
    followButton.setComponentID ("phaseFollow");
    followButton.setTitle ("Continuous phase follow");
    followButton.setDescription ("Continuously measures kick and bass and updates phase correction when a reliable "
                                 "improvement is available.");
    followButton.setTooltip ("Continuously measure and update phase correction. AUTO controls show the correction "
                             "currently playing. Switch off to safely return to your saved manual settings.");
    addLabel (*this, followStatusLabel, "followStatusLabel", {}, LookAndFeel::systemFont (10.0f, 650),
              juce::Justification::centredLeft, Skin::textMid);
    followStatusLabel.setComponentID ("phaseFollowStatus");
    followStatusLabel.setTitle ("Phase follow status");

    addButton (*this, preButton, "preButton", "PRE", false);
    addButton (*this, postButton, "postButton", "POST", false);
    // PRE and POST share one colour scheme, because they act as a pair.
    for (auto* b : { &preButton, &postButton })
        setColours (*b, Colors::dropdownBackground, Colors::accent, Colors::textSecondary, juce::Colours::white);

    addButton (*this, lookaheadButton, "lookaheadButton", "LOOKAHEAD", true);
    lookaheadButton.setComponentID ("phaseFollowLookahead");
    lookaheadButton.setTitle ("Buffered phase follow");
    lookaheadButton.setDescription ("Buffers audio to measure changing bass notes before they are played. Adds "
                                    "latency while FOLLOW is active.");
    lookaheadButton.setTooltip ("Extra lookahead for changing or free-running bass. Adds latency while FOLLOW is "
                                "active. Changes wait for stopped playback and silence. Off uses conservative "
                                "low-latency tracking.");

    addLabel (*this, delayCaption, "delayCaption", "DELAY", knobCaptionFont(), juce::Justification::centred, Skin::textMid);
    addKnob (*this, processor.parameters, delayKnob, "delayKnob", "a3Delay", p::delayMs, " ms",
             Colors::accent.withAlpha (juce::uint8 { 0x4C }), Colors::accent);
    // The range is set after addKnob: -10 to 10 in 0.1 steps.
    delayKnob.setRange (-10.0, 10.0, 0.1);
    addLabel (*this, phaseCaption, "phaseCaption", "PHASE", knobCaptionFont(), juce::Justification::centred, Skin::textMid);
    addKnob (*this, processor.parameters, allPassKnob, "allPassKnob", "a3Phase", p::allPassFreq, " Hz",
             kAllPassGreen.withAlpha (juce::uint8 { 0x4C }), kAllPassGreen);
    // A double click returns the frequency to 100.
    allPassKnob.setDoubleClickReturnValue (true, 100.0);

    addButton (*this, flipButton, "flipButton", juce::String::fromUTF8 ("\xc3\x98 FLIP"), true);
    flipButton.setComponentID ("a3Polarity");
    setColours (flipButton, Colors::dropdownBackground, Colors::accent, Colors::textSecondary, Colors::textPrimary);
    addButton (*this, allPassButton, "allPassButton", juce::String::fromUTF8 ("\xcf\x86 ALL PASS"), true);
    allPassButton.setComponentID ("a3AllPass");
    setColours (allPassButton, Colors::dropdownBackground, kAllPassGreen, Colors::textSecondary, Colors::textPrimary);
    addLabel (*this, scopeViewCaption, "scopeViewCaption", {}, LookAndFeel::systemFont (12.0f, 600),
              juce::Justification::centredLeft, Colors::textSecondary);

    showStoredValues();

    LookAndFeel::configureKnob (delayKnob, true);
    LookAndFeel::configureKnob (allPassKnob, false);
}

void PhasePanel::showStoredValues()
{
    // The knobs took theirs as they were added, since their printed scales need the parameter's range.
    followButton.setToggleState (parameterOn (processor.parameters, p::phaseFollow), juce::dontSendNotification);
    lookaheadButton.setToggleState (parameterOn (processor.parameters, p::phaseFollowLookahead), juce::dontSendNotification);
    flipButton.setToggleState (processor.polarityFlip.load(), juce::dontSendNotification);
    allPassButton.setToggleState (processor.allPassOn.load(), juce::dontSendNotification);
    postButton.setToggleState (processor.scopePost.load(), juce::dontSendNotification);
    // PRE and POST are two faces of one flag, so exactly one of them is lit.
    preButton.setToggleState (! processor.scopePost.load(), juce::dontSendNotification);
    // The stored mode goes through the reordering table, because the selector lists its views in a
    // different order.
    scopeViewSelector.selected = scopeViewIndex (processor.scopeViewMode.load());
}

void PhasePanel::resized()
{
    // The panel spans the whole canvas, so every rectangle here is in canvas coordinates, whatever
    // the panel's size.
    scopeViewSelector.setBounds (660, 60, 326, 34);

    sidechainStatusLabel.setBounds (72, 284, 140, 18);
    meterCaptionLabel.setBounds (72, 306, 140, 18);
    analyzeButton.setBounds (218, 202, 144, 42);
    followButton.setBounds (218, 250, 76, 26);
    followStatusLabel.setBounds (296, 254, 82, 18);
    preButton.setBounds (218, 282, 70, 26);
    // POST starts 1 px after PRE ends, at 288.
    postButton.setBounds (289, 282, 70, 26);
    lookaheadButton.setBounds (218, 314, 144, 22);
    delayCaption.setBounds (436, 159, 196, 18);
    delayKnob.setBounds (436, 183, 196, 154);
    phaseCaption.setBounds (684, 159, 196, 18);
    allPassKnob.setBounds (684, 183, 196, 154);
    flipButton.setBounds (886, 220, 82, 32);
    allPassButton.setBounds (886, 264, 82, 32);
    scopeViewCaption.setBounds (64, 344, 230, 18);
    scope.setBounds (44, 377, 1232, 383);
}

void PhasePanel::setModuleShown (bool shown)
{
    // The list must name every control of the module, or that control stays visible under the
    // other tab.
    for (auto* c : std::initializer_list<juce::Component*> {
             &sidechainStatusLabel, &meterCaptionLabel, &analyzeButton, &flipButton, &delayCaption, &delayKnob,
             &allPassButton, &phaseCaption, &allPassKnob, &scopeViewSelector, &preButton, &postButton,
             &followButton, &lookaheadButton, &followStatusLabel, &scopeViewCaption, &scope })
        c->setVisible (shown);
}

void PhasePanel::refresh (bool shown)
{
    // False whenever the module is hidden, so refresh (false) also hides PRE and POST.
    const bool prePostShown = shown && parameterOn (processor.parameters, p::dowsenOn);
    // Remembers the previous result, so a tick where nothing changed costs one parameter read and
    // two setVisible calls.
    const bool relayout = prePostShown != lastPrePostShown;
    lastPrePostShown = prePostShown;

    preButton.setVisible (prePostShown);
    postButton.setVisible (prePostShown);

    // The layout is re-run only when PRE and POST have just appeared or disappeared.
    if (relayout)
        resized();
}
