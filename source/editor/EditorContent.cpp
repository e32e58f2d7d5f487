#include "editor/EditorContent.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "style/Colors.h"
#include "style/HardwarePanel.h"
#include "style/Skin.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace p = lumetta::param;
using tonveldaudio::a3::LookAndFeel;

namespace
{
const juce::Colour kSidechainAccentLight { 0xFFFBC078 };
const juce::Colour kAllPassGreen { 0xFF00C896 };
const juce::Colour kLaneOn { 0xFF40405F };

// The lane toggles print their label in a lighter form of the lane colour.
juce::Colour brightenedLane (juce::Colour c)
{
    const auto lift = [] (juce::uint8 channel)
    { return static_cast<juce::uint8> (255.0 - (255.0 - channel) / 1.35); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

void setColours (juce::TextButton& b, juce::Colour off, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
{
    b.setColour (juce::TextButton::buttonColourId, off);
    b.setColour (juce::TextButton::buttonOnColourId, on);
    b.setColour (juce::TextButton::textColourOffId, textOff);
    b.setColour (juce::TextButton::textColourOnId, textOn);
}

// Buttons drawn as one row: each joined to its neighbours.
void joinAsRow (std::initializer_list<juce::Button*> row)
{
    const auto* first = *row.begin();
    const auto* last = *std::prev (row.end());
    for (auto* b : row)
        b->setConnectedEdges ((b != first ? juce::Button::ConnectedOnLeft : 0) | (b != last ? juce::Button::ConnectedOnRight : 0));
}

void setSidechainColours (juce::TextButton& b)
{
    setColours (b, Colors::dropdownBackground, Colors::sidechainAccent, Colors::textSecondary, Colors::sidechainAccentText);
}

// The view selector lists Separate first, while the stored mode numbers Combined first.
int scopeViewIndex (int storedMode) noexcept
{
    constexpr int kIndexOfMode[] { 1, 0, 2 };
    return juce::isPositiveAndBelow (storedMode, 3) ? kIndexOfMode[storedMode] : 0;
}

struct GroupCaption
{
    float x, width;
    const char* phase;
    const char* sidechain;
};

constexpr GroupCaption kGroupCaptions[] {
    { 64.0f, 330.0f, "ALIGNMENT", "TRIGGER" },
    { 428.0f, 212.0f, "TIME", "MIX" },
    { 680.0f, 286.0f, "PHASE ROTATION", "TIMING" },
    { 998.0f, 248.0f, "GRID SYNC", "LOW BAND" },
};
} // namespace

LumettaEditorContent::LumettaEditorContent (LumettaAudioProcessor& owner)
    : processor (owner)
{
    addAndMakeVisible (tabBar);
    tabBar.setName ("tabBar");
    tabBar.onChange = [this] (int) { tabChanged(); };

    addButton (feedbackButton, "feedbackButton", "SEND FEEDBACK", false);
    feedbackButton.setComponentID ("betaFeedback");
    feedbackButton.setTooltip ("Share your experience in a short web form. Your beta version, operating system, "
                               "plugin format and host are filled in for you.");
    addButton (updatesButton, "updatesButton", "UPDATES", false);

    addAndMakeVisible (scopeViewSelector);
    scopeViewSelector.setName ("scopeViewSelector");
    scopeViewSelector.items = { "Separate", "Combined", "Phase Delta" };
    scopeViewSelector.font = LookAndFeel::systemFont (11.5f, 700);
    scopeViewSelector.accent = Skin::purple;

    // Header.
    addButton (blendButton, "blendButton", "BLEND", false);
    blendButton.setComponentID ("primary");
    setColours (blendButton, Colors::accent, Colors::accent, juce::Colours::white, juce::Colours::white);
    addLabel (gridCaption, "gridCaption", "GRID", LookAndFeel::systemFont (11.0f, 700),
              juce::Justification::centred, Colors::textMuted);
    addComboBox (gridDivisionSelector, "gridDivisionSelector", { "1/4", "1/8", "1/16", "1/2", "1 Bar" },
                 Colors::dropdownBorder, Colors::textSecondary);
    addLabel (bpmLabel, "bpmLabel", {}, LookAndFeel::systemFont (25.0f, 750),
              juce::Justification::centredRight, Skin::purpleLight);
    addLabel (transportLabel, "transportLabel", {}, LookAndFeel::systemFont (10.0f, 700).withExtraKerningFactor (0.12f),
              juce::Justification::centredRight, Skin::textMid);

    // PHASE.
    addLabel (sidechainStatusLabel, "sidechainStatusLabel", {}, LookAndFeel::systemFont (11.0f, 700),
              juce::Justification::centredLeft, Skin::textMid);
    addLabel (meterCaptionLabel, "meterCaptionLabel", {}, LookAndFeel::systemFont (10.0f, 700),
              juce::Justification::centredLeft, Skin::textDim);
    addButton (analyzeButton, "analyzeButton", "ANALYZE", false);
    analyzeButton.setComponentID ("primary");
    setColours (analyzeButton, Colors::analyzeButton, Colors::analyzeButton, juce::Colours::white, juce::Colours::white);

    addButton (followButton, "followButton", "FOLLOW", true);
    followButton.setComponentID ("phaseFollow");
    followButton.setTitle ("Continuous phase follow");
    followButton.setDescription ("Continuously measures kick and bass and updates phase correction when a reliable "
                                 "improvement is available.");
    followButton.setTooltip ("Continuously measure and update phase correction. AUTO controls show the correction "
                             "currently playing. Switch off to safely return to your saved manual settings.");
    addLabel (followStatusLabel, "followStatusLabel", {}, LookAndFeel::systemFont (10.0f, 650),
              juce::Justification::centredLeft, Skin::textMid);
    followStatusLabel.setComponentID ("phaseFollowStatus");
    followStatusLabel.setTitle ("Phase follow status");

    addButton (preButton, "preButton", "PRE", false);
    addButton (postButton, "postButton", "POST", false);
    for (auto* b : { &preButton, &postButton })
        setColours (*b, Colors::dropdownBackground, Colors::accent, Colors::textSecondary, juce::Colours::white);

    addButton (lookaheadButton, "lookaheadButton", "LOOKAHEAD", true);
    lookaheadButton.setComponentID ("phaseFollowLookahead");
    lookaheadButton.setTitle ("Buffered phase follow");
    lookaheadButton.setDescription ("Buffers audio to measure changing bass notes before they are played. Adds "
                                    "latency while FOLLOW is active.");
    lookaheadButton.setTooltip ("Extra lookahead for changing or free-running bass. Adds latency while FOLLOW is "
                                "active. Changes wait for stopped playback and silence. Off uses conservative "
                                "low-latency tracking.");

    const auto knobCaptionFont = LookAndFeel::systemFont (10.0f, 650).withExtraKerningFactor (0.18f);
    addLabel (delayCaption, "delayCaption", "DELAY", knobCaptionFont, juce::Justification::centred, Skin::textMid);
    addKnob (delayKnob, "delayKnob", "a3Delay", p::delayMs, " ms", Colors::accent.withAlpha (juce::uint8 { 0x4C }),
             Colors::accent);
    delayKnob.setRange (-10.0, 10.0, 0.1);
    addLabel (phaseCaption, "phaseCaption", "PHASE", knobCaptionFont, juce::Justification::centred, Skin::textMid);
    addKnob (allPassKnob, "allPassKnob", "a3Phase", p::allPassFreq, " Hz", kAllPassGreen.withAlpha (juce::uint8 { 0x4C }),
             kAllPassGreen);
    allPassKnob.setDoubleClickReturnValue (true, 100.0);

    addButton (flipButton, "flipButton", juce::String::fromUTF8 ("\xc3\x98 FLIP"), true);
    flipButton.setComponentID ("a3Polarity");
    setColours (flipButton, Colors::dropdownBackground, Colors::accent, Colors::textSecondary, Colors::textPrimary);
    addButton (allPassButton, "allPassButton", juce::String::fromUTF8 ("\xcf\x86 ALL PASS"), true);
    allPassButton.setComponentID ("a3AllPass");
    setColours (allPassButton, Colors::dropdownBackground, kAllPassGreen, Colors::textSecondary, Colors::textPrimary);
    addLabel (scopeViewCaption, "scopeViewCaption", {}, LookAndFeel::systemFont (12.0f, 600),
              juce::Justification::centredLeft, Colors::textSecondary);

    // SIDECHAIN.
    addButton (onButton, "onButton", "ON", true);
    addButton (gridTriggerButton, "gridTriggerButton", "GRID", false);
    addButton (audioTriggerButton, "audioTriggerButton", "AUDIO", false);
    addButton (liveTriggerButton, "liveTriggerButton", "LIVE", false);
    joinAsRow ({ &gridTriggerButton, &audioTriggerButton, &liveTriggerButton });
    addButton (shapeButton, "shapeButton", "SHAPE", false);
    addButton (autoButton, "autoButton", "AUTO", true);
    for (auto* b : { &onButton, &gridTriggerButton, &audioTriggerButton, &liveTriggerButton, &shapeButton, &autoButton })
        setSidechainColours (*b);

    addButton (learnButton, "learnButton", "LEARN KICK", false);
    learnButton.setComponentID ("primary");
    setColours (learnButton, Colors::sidechainAccent, Colors::sidechainAccent, Skin::darkOnOrange, Skin::darkOnOrange);

    addLabel (mixCaption, "mixCaption", "MIX", knobCaptionFont, juce::Justification::centred, Skin::textMid);
    addKnob (mixKnob, "mixKnob", "a3Mix", p::duckDepth, " %", Colors::sidechainAccent, Colors::sidechainAccent);
    mixKnob.setColour (juce::Slider::textBoxHighlightColourId, Colors::sidechainAccentDim);
    addLabel (rateCaption, "rateCaption", "RATE", knobCaptionFont, juce::Justification::centred, Skin::textMid);
    addComboBox (rateSelector, "rateSelector", { "1/16", "1/8", "1/4", "1/2", "Bar" },
                 Colors::sidechainAccentDim, Colors::sidechainAccent);

    addButton (kickLaneButton, "kickLaneButton", "KICK", true);
    addButton (inLaneButton, "inLaneButton", "IN", true);
    addButton (outLaneButton, "outLaneButton", "OUT", true);
    joinAsRow ({ &kickLaneButton, &inLaneButton, &outLaneButton });
    styleLaneButton (kickLaneButton, Colors::sidechainLaneKick);
    styleLaneButton (inLaneButton, Colors::sidechainLaneIn);
    styleLaneButton (outLaneButton, Colors::sidechainLaneOut);

    addButton (lowButton, "lowButton", "LOW", true);
    addButton (lowSettingsButton, "lowSettingsButton", "LOW SETTINGS", false);
    lowSettingsButton.setComponentID ("lowSettingsButton");
    addButton (snapButton, "snapButton", "SNAP", true);
    for (auto* b : { &lowButton, &snapButton })
        setSidechainColours (*b);
    addButton (undoButton, "undoButton", "UNDO", false);
    setColours (undoButton, Colors::dropdownBackground, Colors::dropdownBackground, Colors::textSecondary, Colors::textSecondary);
    undoButton.onClick = [this] { undoCurveEdit(); };

    // Both modules.
    addButton (syncButton, "syncButton", "SYNC", true);
    setSidechainColours (syncButton);
    addKnob (syncKnob, "syncKnob", "a3Sync", p::scOffsetMs, " ms", Colors::sidechainAccent, Colors::sidechainAccent);
    syncKnob.setDoubleClickReturnValue (true, 0.0);

    addButton (helpButton, "helpButton", "?", false);
    setColours (helpButton, Colors::dropdownBackground, Colors::dropdownBackground, Colors::textSecondary, Colors::textSecondary);

    showStoredValues();

    setLookAndFeel (&lookAndFeel);
    LookAndFeel::configureKnob (delayKnob, true);
    LookAndFeel::configureKnob (allPassKnob, false);
    LookAndFeel::configureKnob (syncKnob, true);
    LookAndFeel::configureKnob (mixKnob, false);

    setWantsKeyboardFocus (true);
    tabChanged();
    setSize (kWidth, kHeight);
    infoTimer.startTimer (100);
}

LumettaEditorContent::~LumettaEditorContent()
{
    infoTimer.stopTimer();
    setLookAndFeel (nullptr);
}

void LumettaEditorContent::showStoredValues()
{
    // Toggles, selectors and knobs open on what the processor holds (the knobs did as they were
    // added, since their printed scales need the parameter's range).
    const std::pair<juce::Button*, const char*> parameterToggles[] {
        { &followButton, p::phaseFollow }, { &lookaheadButton, p::phaseFollowLookahead },
        { &onButton, p::dowsenOn },        { &autoButton, p::scAutoGain },
        { &kickLaneButton, p::scShowKick }, { &inLaneButton, p::scShowIn },
        { &outLaneButton, p::scShowOut },  { &lowButton, p::scLowOnly },
        { &snapButton, p::scSnap },
    };
    for (const auto& [button, id] : parameterToggles)
        button->setToggleState (parameterOn (id), juce::dontSendNotification);

    flipButton.setToggleState (processor.polarityFlip.load(), juce::dontSendNotification);
    allPassButton.setToggleState (processor.allPassOn.load(), juce::dontSendNotification);
    postButton.setToggleState (processor.scopePost.load(), juce::dontSendNotification);
    preButton.setToggleState (! processor.scopePost.load(), juce::dontSendNotification);
    syncButton.setToggleState (std::abs (parameterValue (p::scOffsetMs)) > 0.05f, juce::dontSendNotification);

    gridDivisionSelector.setSelectedId (processor.displayDivision.load() + 1, juce::dontSendNotification);
    rateSelector.setSelectedId (juce::roundToInt (parameterValue (p::scRate)) + 1, juce::dontSendNotification);
    scopeViewSelector.selected = scopeViewIndex (processor.scopeViewMode.load());
}

float LumettaEditorContent::parameterValue (const char* id) const
{
    // A state from another version may lack a parameter: it reads as off.
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void LumettaEditorContent::addButton (juce::TextButton& button, const char* name, const juce::String& text, bool toggle)
{
    button.setName (name);
    button.setButtonText (text);
    button.setClickingTogglesState (toggle);
    addAndMakeVisible (button);
}

void LumettaEditorContent::addLabel (juce::Label& label, const char* name, const juce::String& text, juce::Font font,
                                     juce::Justification justification, juce::Colour colour)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void LumettaEditorContent::addKnob (juce::Slider& knob, const char* name, const char* componentId, const char* parameterId,
                                    const juce::String& suffix, juce::Colour track, juce::Colour thumb)
{
    knob.setName (name);
    knob.setComponentID (componentId);
    // The scale around the knob prints values, so the range is the parameter's from the start.
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (parameterId)))
    {
        const auto& range = parameter->getNormalisableRange();
        knob.setNormalisableRange ({ range.start, range.end, range.interval, range.skew });
        knob.setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
    }
    knob.setTextValueSuffix (suffix);
    knob.setColour (juce::Slider::trackColourId, track);
    knob.setColour (juce::Slider::thumbColourId, thumb);
    knob.setColour (juce::Slider::backgroundColourId, Colors::panelBorder);
    addAndMakeVisible (knob);
}

void LumettaEditorContent::addComboBox (juce::ComboBox& box, const char* name, const juce::StringArray& items,
                                        juce::Colour outline, juce::Colour arrow)
{
    box.setName (name);
    box.addItemList (items, 1);
    box.setColour (juce::ComboBox::backgroundColourId, Colors::dropdownBackground);
    box.setColour (juce::ComboBox::textColourId, Colors::dropdownText);
    box.setColour (juce::ComboBox::outlineColourId, outline);
    box.setColour (juce::ComboBox::arrowColourId, arrow);
    addAndMakeVisible (box);
}

void LumettaEditorContent::styleLaneButton (juce::TextButton& button, juce::Colour lane)
{
    setColours (button, Colors::dropdownBackground, kLaneOn, Colors::textMuted, brightenedLane (lane));
    button.getProperties().set ("dotColour", static_cast<int> (lane.getARGB()));
}

//==============================================================================
void LumettaEditorContent::paint (juce::Graphics& g)
{
    const bool sc = isSidechainTab();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (sc ? 0xFF202020 : 0xFF16162A), 0.0f,
                                                       juce::Colour (sc ? 0xFF141414 : 0xFF0F0F1A), h));
    g.fillAll();

    tonveldaudio::a3::HardwarePanel::draw (g, { 14.0f, 14.0f, w - 28.0f, h - 28.0f }, 16.0f, sc);

    paintTitle (g);

    g.setColour (sc ? Colors::sidechainAccent : Skin::purpleLight);
    g.fillRect (44, 97, 14, 1);

    g.setColour (Skin::textDim);
    g.setFont (LookAndFeel::systemFont (9.5f, 600).withExtraKerningFactor (0.26f));
    g.drawText (sc ? "SIDECHAIN SHAPING" : "PHASE ALIGNMENT", juce::Rectangle<float> (66.0f, 89.0f, 235.0f, 16.0f),
                juce::Justification::centredLeft, false);

    for (const auto& caption : kGroupCaptions)
        tonveldaudio::a3::drawGroupCaption (g, sc ? caption.sidechain : caption.phase, caption.x, 140.0f, caption.width, sc);
}

void LumettaEditorContent::paintTitle (juce::Graphics& g) const
{
    // The product name in two runs: a light "Lu", then the rest heavy with a soft vertical sheen.
    const juce::Rectangle<float> area (44.0f, 47.0f, 220.0f, 40.0f);
    const juce::String name ("Lumetta");
    const auto lead = name.substring (0, 2);
    const auto rest = name.substring (2);

    const auto light = LookAndFeel::systemFont (31.0f, 300).withExtraKerningFactor (-0.025f);
    const auto heavy = LookAndFeel::systemFont (31.0f, 750).withExtraKerningFactor (-0.025f);
    const auto leadWidth = juce::GlyphArrangement::getStringWidth (light, lead) + 1.0f;

    g.setFont (light);
    g.setColour (juce::Colour (0xFFB8BCCB));
    g.drawText (lead, area.withWidth (leadWidth), juce::Justification::centredLeft, false);

    const auto restArea = area.withTrimmedLeft (leadWidth);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white, area.getY(),
                                                       juce::Colour (isSidechainTab() ? 0xFFFFE0B2 : 0xFFD4C6FF),
                                                       area.getBottom()));
    g.setFont (heavy);
    g.drawText (rest, restArea, juce::Justification::centredLeft, false);
}

void LumettaEditorContent::resized()
{
    const bool sc = isSidechainTab();

    tabBar.setBounds (318, 60, 224, 32);
    blendButton.setBounds (554, 60, 80, 32);
    scopeViewSelector.setBounds (660, 60, 326, 34);
    kickLaneButton.setBounds (692, 60, 92, 34);
    inLaneButton.setBounds (785, 60, 84, 34);
    outLaneButton.setBounds (870, 60, 88, 34);
    gridCaption.setBounds (1016, 45, 88, 16);
    gridDivisionSelector.setBounds (1016, 66, 88, 32);
    bpmLabel.setBounds (1132, 49, 114, 34);
    transportLabel.setBounds (1132, 86, 114, 18);

    sidechainStatusLabel.setBounds (72, 284, 140, 18);
    meterCaptionLabel.setBounds (72, 306, 140, 18);
    analyzeButton.setBounds (218, 202, 144, 42);
    followButton.setBounds (218, 250, 76, 26);
    followStatusLabel.setBounds (296, 254, 82, 18);
    preButton.setBounds (218, 282, 70, 26);
    postButton.setBounds (289, 282, 70, 26);
    lookaheadButton.setBounds (218, 314, 144, 22);
    delayCaption.setBounds (436, 159, 196, 18);
    delayKnob.setBounds (436, 183, 196, 154);
    phaseCaption.setBounds (684, 159, 196, 18);
    allPassKnob.setBounds (684, 183, 196, 154);
    flipButton.setBounds (886, 220, 82, 32);
    allPassButton.setBounds (886, 264, 82, 32);
    scopeViewCaption.setBounds (64, 344, 230, 18);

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

    // The SYNC column sits in GRID SYNC on PHASE, and in TIMING on SIDECHAIN, closer in when LIVE
    // has no rate selector beside it.
    const int syncX = ! sc ? 1024 : (parameterOn (p::scLive) ? 725 : 801);
    syncButton.setBounds (syncX, 156, 196, 24);
    syncKnob.setBounds (syncX, 183, 196, 154);

    helpButton.setBounds (1246, 786, 26, 26);
    feedbackButton.setBounds (44, 840, 132, 26);
    updatesButton.setBounds (188, 840, 132, 26);

    // SEND FEEDBACK stays reachable above everything, overlays included.
    feedbackButton.toFront (false);
}

//==============================================================================
void LumettaEditorContent::updateTabVisibility()
{
    const bool phase = ! isSidechainTab();

    for (auto* c : std::initializer_list<juce::Component*> {
             &sidechainStatusLabel, &meterCaptionLabel, &analyzeButton, &flipButton, &delayCaption, &delayKnob,
             &allPassButton, &phaseCaption, &allPassKnob, &scopeViewSelector, &preButton, &postButton,
             &followButton, &lookaheadButton, &followStatusLabel, &scopeViewCaption })
        c->setVisible (phase);

    for (auto* c : std::initializer_list<juce::Component*> {
             &onButton, &gridTriggerButton, &audioTriggerButton, &liveTriggerButton, &rateCaption, &rateSelector,
             &mixCaption, &mixKnob, &snapButton, &autoButton, &learnButton, &kickLaneButton, &inLaneButton,
             &outLaneButton, &lowButton })
        c->setVisible (! phase);

    bpmLabel.setColour (juce::Label::textColourId, Skin::purpleLight);

    refreshLiveModeUI();
    resized();
    repaint();
}

void LumettaEditorContent::refreshLiveModeUI()
{
    const bool sc = isSidechainTab();
    const bool live = parameterOn (p::scLive);
    const bool trigger = parameterOn (p::scTrigger);
    const bool lowOnly = parameterOn (p::scLowOnly);
    const bool sidechainOn = parameterOn (p::dowsenOn);

    const bool liveShown = sc && live;
    const bool prePostShown = ! sc && sidechainOn;
    const bool relayout = liveShown != lastLiveShown || prePostShown != lastPrePostShown || lowOnly != lastLowOnly;
    lastLowOnly = lowOnly;
    if (! lowOnly)
        lowSettingsOpen = false;

    lowSettingsButton.setVisible (sc && lowOnly);
    lowSettingsButton.setToggleState (lowSettingsOpen, juce::dontSendNotification);

    const auto accent = sc ? Colors::sidechainAccent : Colors::accent;
    const auto accentLight = sc ? kSidechainAccentLight : Skin::purpleLight;
    const auto field = sc ? tonveldaudio::a3::toNeutral (tonveldaudio::a3::Palette::fieldBottom)
                          : tonveldaudio::a3::Palette::fieldBottom;
    const bool themeChanged = lookAndFeel.sidechainTheme != sc;
    lookAndFeel.sidechainTheme = sc;
    lookAndFeel.accent = accent;
    lookAndFeel.accentLight = accentLight;
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (juce::uint8 { 0x33 }));
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, field);
    lookAndFeel.setColour (juce::TooltipWindow::backgroundColourId, field);
    lookAndFeel.setColour (juce::TextEditor::backgroundColourId, field);
    lookAndFeel.setColour (juce::ToggleButton::tickColourId, accentLight);
    lookAndFeel.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (sc ? 0xFF444444 : 0xFF3F3F5A));
    lookAndFeel.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (juce::uint8 { 0x4C }));
    // Every child is drawn by this look-and-feel, so a theme change repaints them all.
    if (themeChanged)
        repaint();

    bpmLabel.setColour (juce::Label::textColourId, accentLight);

    lastLiveShown = liveShown;
    lastPrePostShown = prePostShown;

    syncButton.setColour (juce::TextButton::buttonOnColourId, accent);
    syncButton.setColour (juce::TextButton::textColourOnId, sc ? Colors::sidechainAccentText : Colors::textPrimary);
    syncKnob.setColour (juce::Slider::trackColourId, accent);
    syncKnob.setColour (juce::Slider::thumbColourId, accent);

    const bool shapeMode = sc && ! live;
    for (auto* c : std::initializer_list<juce::Component*> { &snapButton, &undoButton, &rateSelector, &rateCaption })
        c->setVisible (shapeMode);
    undoButton.setEnabled (processor.hasCurveUndo());

    preButton.setVisible (prePostShown);
    postButton.setVisible (prePostShown);

    shapeButton.setVisible (liveShown);
    shapeButton.setToggleState (liveTimingOpen, juce::dontSendNotification);

    gridTriggerButton.setToggleState (! (live || trigger), juce::dontSendNotification);
    audioTriggerButton.setToggleState (trigger && ! live, juce::dontSendNotification);
    liveTriggerButton.setToggleState (live, juce::dontSendNotification);

    syncButton.setEnabled (true);
    syncKnob.setEnabled (true);

    if (relayout)
        resized();
}

void LumettaEditorContent::tabChanged()
{
    updateTabVisibility();
    tabBar.setSidechainDotLit (parameterOn (p::dowsenOn));
    resized();
}

void LumettaEditorContent::showModule (int tab)
{
    if (tab == tabBar.getCurrentTab())
        return;
    tabBar.setCurrentTab (tab);
    tabChanged();
}

void LumettaEditorContent::refreshStatus()
{
    tabBar.setSidechainDotLit (parameterOn (p::dowsenOn));
    refreshLiveModeUI();
}

//==============================================================================
void LumettaEditorContent::undoCurveEdit()
{
    if (processor.undoCurveEdit())
        undoButton.setEnabled (processor.hasCurveUndo());
}

bool LumettaEditorContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool z = juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) == 'z'
                   || key.getKeyCode() == 'Z' || key.getKeyCode() == 'z';
    if (! z || ! (mods.isCommandDown() || mods.isCtrlDown()))
        return false;

    // Undo belongs to the curve: only where its UNDO button is offered.
    if (! undoButton.isVisible())
        return false;

    undoCurveEdit();
    return true;
}
