/*
 * Builds the SIDECHAIN module's controls, loads their stored states from the processor's
 * parameters, and places them at fixed pixel positions. The constructor adds every control before
 * showStoredValues() reads the parameters into them. refresh() runs each info-timer tick: it
 * derives visibility and lit states from the LIVE, trigger and LOW parameters, and calls resized()
 * only when the LIVE-shown or LOW state differs from the previous tick. UNDO forwards to the
 * processor's curve undo and repaints the shape view.
 */
#include "editor/SidechainPanel.h"

#include "editor/ControlHelpers.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"
#include "style/Skin.h"

#include <initializer_list>
#include <iterator>
#include <utility>

namespace p = lumetta::param;
using namespace lumetta::editor;
using tonveldaudio::a3::LookAndFeel;

namespace
{
// Buttons drawn as one row: each joined to its neighbours.
void joinAsRow (std::initializer_list<juce::Button*> row)
{
    // The row must hold at least one button. With three buttons the first joins only on its right,
    // the middle one on both sides and the last only on its left; a single button gets neither
    // edge.
    const auto* first = *row.begin();
    const auto* last = *std::prev (row.end());
    for (auto* b : row)
        b->setConnectedEdges ((b != first ? juce::Button::ConnectedOnLeft : 0) | (b != last ? juce::Button::ConnectedOnRight : 0));
}
} // namespace

SidechainPanel::SidechainPanel (LumettaAudioProcessor& owner)
    : processor (owner),
      shapeView (owner)
{
    addAndMakeVisible (shapeView);
    addButton (*this, onButton, "onButton", "ON", true);
    addButton (*this, gridTriggerButton, "gridTriggerButton", "GRID", false);
    addButton (*this, audioTriggerButton, "audioTriggerButton", "AUDIO", false);
    addButton (*this, liveTriggerButton, "liveTriggerButton", "LIVE", false);
    // Which of GRID, AUDIO and LIVE is lit is not left to the buttons: refresh() sets it from the
    // parameters each tick.
    joinAsRow ({ &gridTriggerButton, &audioTriggerButton, &liveTriggerButton });
    addButton (*this, shapeButton, "shapeButton", "SHAPE", false);
    addButton (*this, autoButton, "autoButton", "AUTO", true);
    for (auto* b : { &onButton, &gridTriggerButton, &audioTriggerButton, &liveTriggerButton, &shapeButton, &autoButton })
        setSidechainColours (*b);

    addButton (*this, learnButton, "learnButton", "LEARN KICK", false);
    learnButton.setComponentID ("primary");
    setColours (learnButton, Colors::sidechainAccent, Colors::sidechainAccent, Skin::darkOnOrange, Skin::darkOnOrange);

    addLabel (*this, mixCaption, "mixCaption", "MIX", knobCaptionFont(), juce::Justification::centred, Skin::textMid);
    addKnob (*this, processor.parameters, mixKnob, "mixKnob", "a3Mix", p::duckDepth, " %", Colors::sidechainAccent,
             Colors::sidechainAccent);
    mixKnob.setColour (juce::Slider::textBoxHighlightColourId, Colors::sidechainAccentDim);
    addLabel (*this, rateCaption, "rateCaption", "RATE", knobCaptionFont(), juce::Justification::centred, Skin::textMid);
    addComboBox (*this, rateSelector, "rateSelector", { "1/16", "1/8", "1/4", "1/2", "Bar" },
                 Colors::sidechainAccentDim, Colors::sidechainAccent);

    addButton (*this, kickLaneButton, "kickLaneButton", "KICK", true);
    addButton (*this, inLaneButton, "inLaneButton", "IN", true);
    addButton (*this, outLaneButton, "outLaneButton", "OUT", true);
    joinAsRow ({ &kickLaneButton, &inLaneButton, &outLaneButton });
    styleLaneButton (kickLaneButton, Colors::sidechainLaneKick);
    styleLaneButton (inLaneButton, Colors::sidechainLaneIn);
    styleLaneButton (outLaneButton, Colors::sidechainLaneOut);

    addButton (*this, lowButton, "lowButton", "LOW", true);
    addButton (*this, lowSettingsButton, "lowSettingsButton", "LOW SETTINGS", false);
    lowSettingsButton.setComponentID ("lowSettingsButton");
    addButton (*this, snapButton, "snapButton", "SNAP", true);
    for (auto* b : { &lowButton, &snapButton })
        setSidechainColours (*b);
    addButton (*this, undoButton, "undoButton", "UNDO", false);
    setColours (undoButton, Colors::dropdownBackground, Colors::dropdownBackground, Colors::textSecondary, Colors::textSecondary);
    undoButton.onClick = [this] { undoCurveEdit(); };

    // Runs after every control exists, so each one can take its stored state.
    showStoredValues();

    LookAndFeel::configureKnob (mixKnob, false);
}

// Every state is set with dontSendNotification, so loading a value does not fire the controls'
// change handlers.
void SidechainPanel::showStoredValues()
{
    // The MIX knob took its value as it was added, since its printed scale needs the parameter's range.
    const std::pair<juce::Button*, const char*> parameterToggles[] {
        { &onButton, p::dowsenOn },         { &autoButton, p::scAutoGain }, { &kickLaneButton, p::scShowKick },
        { &inLaneButton, p::scShowIn },     { &outLaneButton, p::scShowOut }, { &lowButton, p::scLowOnly },
        { &snapButton, p::scSnap },
    };
    for (const auto& [button, id] : parameterToggles)
        button->setToggleState (parameterOn (processor.parameters, id), juce::dontSendNotification);

    // JUCE combo boxes treat ID 0 as no selection, so the stored index is shifted by one: an index
    // of 2 selects ID 3.
    rateSelector.setSelectedId (juce::roundToInt (parameterValue (processor.parameters, p::scRate)) + 1,
                                juce::dontSendNotification);
}

void SidechainPanel::resized()
{
    // Fixed coordinates in the panel's own pixel space; nothing here scales with the panel's size.
    kickLaneButton.setBounds (692, 60, 92, 34);
    inLaneButton.setBounds (785, 60, 84, 34);
    outLaneButton.setBounds (870, 60, 88, 34);

    onButton.setBounds (163, 178, 132, 32);
    gridTriggerButton.setBounds (77, 241, 73, 34);
    audioTriggerButton.setBounds (154, 241, 73, 34);
    liveTriggerButton.setBounds (231, 241, 73, 34);
    shapeButton.setBounds (308, 241, 73, 34);
    autoButton.setBounds (90, 295, 92, 32);
    learnButton.setBounds (196, 295, 172, 32);
    mixCaption.setBounds (436, 159, 196, 18);
    mixKnob.setBounds (436, 183, 196, 154);
    rateCaption.setBounds (690, 176, 104, 18);
    rateSelector.setBounds (690, 239, 104, 38);
    lowButton.setBounds (1043, 237, 158, 42);
    lowSettingsButton.setBounds (1043, 292, 158, 30);
    snapButton.setBounds (1080, 344, 72, 26);
    undoButton.setBounds (1164, 344, 80, 26);
    // The display area less the gap above the footer; the preset bar and the docked panels will
    // take their rows from its bottom.
    shapeView.setBounds (44, 377, 1232, 379);
}

// LOW SETTINGS, SHAPE and UNDO are not in this list; refresh(shown) sets their visibility from the
// parameters and the same flag.
void SidechainPanel::setModuleShown (bool shown)
{
    for (auto* c : std::initializer_list<juce::Component*> {
             &onButton, &gridTriggerButton, &audioTriggerButton, &liveTriggerButton, &rateCaption, &rateSelector,
             &mixCaption, &mixKnob, &snapButton, &autoButton, &learnButton, &kickLaneButton, &inLaneButton,
             &outLaneButton, &lowButton, &shapeView })
        c->setVisible (shown);
}

void SidechainPanel::refresh (bool shown)
{
    const bool live = parameterOn (processor.parameters, p::scLive);
    const bool trigger = parameterOn (processor.parameters, p::scTrigger);
    const bool lowOnly = parameterOn (processor.parameters, p::scLowOnly);

    // Hiding the module counts as leaving LIVE, so the first refresh after the tab returns sees a
    // change.
    const bool liveShown = shown && live;
    // Relayout happens only when one of these two flags flips, which keeps a per-tick refresh
    // cheap when nothing moved.
    const bool relayout = liveShown != lastLiveShown || lowOnly != lastLowOnly;
    lastLiveShown = liveShown;
    lastLowOnly = lowOnly;
    // Turning LOW off also closes its settings, so they do not reappear the next time LOW comes
    // on.
    if (! lowOnly)
        lowSettingsOpen = false;

    lowSettingsButton.setVisible (shown && lowOnly);
    lowSettingsButton.setToggleState (lowSettingsOpen, juce::dontSendNotification);

    // SNAP, UNDO and RATE belong to the drawn curve, so they are shown only outside LIVE.
    const bool shapeMode = shown && ! live;
    for (auto* c : std::initializer_list<juce::Component*> { &snapButton, &undoButton, &rateSelector, &rateCaption })
        c->setVisible (shapeMode);
    undoButton.setEnabled (processor.hasCurveUndo());

    shapeButton.setVisible (liveShown);
    // setCurveBypassed returns at once when the value is unchanged, so calling it every tick costs
    // little.
    shapeView.setCurveBypassed (liveShown);
    shapeButton.setToggleState (liveTimingOpen, juce::dontSendNotification);

    // LIVE outranks AUDIO: with LIVE on, only LIVE is lit; with LIVE off and the trigger on, AUDIO
    // is lit; with both off, GRID is lit.
    gridTriggerButton.setToggleState (! (live || trigger), juce::dontSendNotification);
    audioTriggerButton.setToggleState (trigger && ! live, juce::dontSendNotification);
    liveTriggerButton.setToggleState (live, juce::dontSendNotification);

    if (relayout)
        resized();
}

void SidechainPanel::undoCurveEdit()
{
    // A false result means nothing was undone, and the button and view are left as they are.
    if (! processor.undoCurveEdit())
        return;
    undoButton.setEnabled (processor.hasCurveUndo());
    // The view's timer would also see the changed curve on its next tick; this repaint shows it at
    // once.
    shapeView.repaint();
}
