/*
 * Builds and runs the editor's canvas. The constructor adds the shared header, both module panels,
 * the SYNC column and the footer. It then reads stored values from the processor, installs the
 * look-and-feel and starts a 100 ms timer whose ticks call refreshStatus. A tab change goes
 * through tabChanged, which runs updateTabVisibility, refreshLiveModeUI and resized, so panel
 * visibility, the look-and-feel's theme colours and the SYNC column's position all follow
 * isSidechainTab. refreshLiveModeUI is also polled on every tick, and it repaints or re-lays out
 * only when the theme or the LIVE state has changed. Ctrl or Cmd with Z goes to the SIDECHAIN
 * panel's curve undo.
 */
#include "editor/EditorContent.h"

#include "editor/ControlHelpers.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "style/Colors.h"
#include "style/HardwarePanel.h"
#include "style/Skin.h"

#include <cmath>

namespace p = lumetta::param;
using namespace lumetta::editor;
using tonveldaudio::a3::LookAndFeel;

namespace
{
// The SIDECHAIN theme's light accent; refreshLiveModeUI uses it where the PHASE theme uses
// Skin::purpleLight.
const juce::Colour kSidechainAccentLight { 0xFFFBC078 };

// One caption above a control group: its horizontal span in canvas pixels and its text for each
// module. paint picks the text for the current tab and draws it at y 140.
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

// Children are added in z order: the header first, then the two whole-canvas panels, then the
// shared SYNC column and help controls, so the shared controls draw above the panels.
LumettaEditorContent::LumettaEditorContent (LumettaAudioProcessor& owner)
    : processor (owner), phasePanel (owner), sidechainPanel (owner)
{
    addAndMakeVisible (tabBar);
    tabBar.setName ("tabBar");
    // The tab index passed in is ignored; tabChanged reads the current tab back through
    // isSidechainTab.
    tabBar.onChange = [this] (int) { tabChanged(); };

    addButton (*this, feedbackButton, "feedbackButton", "SEND FEEDBACK", false);
    feedbackButton.setComponentID ("betaFeedback");
    feedbackButton.setTooltip ("Share your experience in a short web form. Your beta version, operating system, "
                               "plugin format and host are filled in for you.");
    addButton (*this, updatesButton, "updatesButton", "UPDATES", false);

    // Header.
    addButton (*this, blendButton, "blendButton", "BLEND", false);
    blendButton.setComponentID ("primary");
    setColours (blendButton, Colors::accent, Colors::accent, juce::Colours::white, juce::Colours::white);
    addLabel (*this, gridCaption, "gridCaption", "GRID", LookAndFeel::systemFont (11.0f, 700),
              juce::Justification::centred, Colors::textMuted);
    addComboBox (*this, gridDivisionSelector, "gridDivisionSelector", { "1/4", "1/8", "1/16", "1/2", "1 Bar" },
                 Colors::dropdownBorder, Colors::textSecondary);
    addLabel (*this, bpmLabel, "bpmLabel", {}, LookAndFeel::systemFont (25.0f, 750),
              juce::Justification::centredRight, Skin::purpleLight);
    addLabel (*this, transportLabel, "transportLabel", {}, LookAndFeel::systemFont (10.0f, 700).withExtraKerningFactor (0.12f),
              juce::Justification::centredRight, Skin::textMid);

    // The modules, between the header and the controls they share, which draw above them.
    addAndMakeVisible (phasePanel);
    addAndMakeVisible (sidechainPanel);

    // Both modules.
    addButton (*this, syncButton, "syncButton", "SYNC", true);
    setSidechainColours (syncButton);
    // The knob is bound to scOffsetMs, the same parameter showStoredValues reads to decide whether
    // SYNC is lit.
    addKnob (*this, processor.parameters, syncKnob, "syncKnob", "a3Sync", p::scOffsetMs, " ms", Colors::sidechainAccent,
             Colors::sidechainAccent);
    // A double-click returns the offset to 0 ms, which is below the 0.05 threshold, so the next
    // showStoredValues shows SYNC off.
    syncKnob.setDoubleClickReturnValue (true, 0.0);

    addButton (*this, helpButton, "helpButton", "?", false);
    setColours (helpButton, Colors::dropdownBackground, Colors::dropdownBackground, Colors::textSecondary, Colors::textSecondary);
    helpButton.onClick = [this]
    {
        // The first press creates the overlay and the next closes it. The new overlay goes to the
        // front, so SEND FEEDBACK is raised again above it.
        HelpOverlay::toggle (*this, helpOverlay);
        feedbackButton.toFront (false);
    };
    addAndMakeVisible (helpBar);

    showStoredValues();

    // The look-and-feel is a member, so the destructor detaches it while the member still exists.
    setLookAndFeel (&lookAndFeel);
    LookAndFeel::configureKnob (syncKnob, true);

    setWantsKeyboardFocus (true);
    // Applies the initial tab's theme and layout. setSize then lays the children out again at the
    // fixed canvas size.
    tabChanged();
    setSize (kWidth, kHeight);
    // The timer starts last, so its first tick finds every child set up.
    infoTimer.startTimer (100);
}

LumettaEditorContent::~LumettaEditorContent()
{
    // Polling stops first, so no tick reaches refreshStatus while the content is torn down.
    infoTimer.stopTimer();
    setLookAndFeel (nullptr);
}

void LumettaEditorContent::showStoredValues()
{
    // SYNC shows as on whenever the offset is away from zero. For example, 0.03 ms gives off and
    // -1.2 ms gives on, since |-1.2| > 0.05.
    syncButton.setToggleState (std::abs (parameterValue (processor.parameters, p::scOffsetMs)) > 0.05f,
                               juce::dontSendNotification);
    // ComboBox ids cannot be 0, so the stored zero-based division is shifted by one: a stored 2
    // selects id 3.
    gridDivisionSelector.setSelectedId (processor.displayDivision.load() + 1, juce::dontSendNotification);
}

//==============================================================================
void LumettaEditorContent::paint (juce::Graphics& g)
{
    const bool sc = isSidechainTab();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // A vertical gradient for each module over the full height. The hardware panel then sits inset
    // 14 px on every side, hence the width of w - 28.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (sc ? 0xFF202020 : 0xFF16162A), 0.0f,
                                                       juce::Colour (sc ? 0xFF141414 : 0xFF0F0F1A), h));
    g.fillAll();

    tonveldaudio::a3::HardwarePanel::draw (g, { 14.0f, 14.0f, w - 28.0f, h - 28.0f }, 16.0f, sc);

    paintTitle (g);

    // A short accent tick to the left of the module's subtitle.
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
    // The light run is measured, plus one pixel, so the heavy run starts just after it in the same
    // area.
    const auto leadWidth = juce::GlyphArrangement::getStringWidth (light, lead) + 1.0f;

    g.setFont (light);
    g.setColour (juce::Colour (0xFFB8BCCB));
    g.drawText (lead, area.withWidth (leadWidth), juce::Justification::centredLeft, false);

    const auto restArea = area.withTrimmedLeft (leadWidth);
    // The sheen spans the title area from top to bottom, and its lower colour follows the module.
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
    gridCaption.setBounds (1016, 45, 88, 16);
    gridDivisionSelector.setBounds (1016, 66, 88, 32);
    bpmLabel.setBounds (1132, 49, 114, 34);
    transportLabel.setBounds (1132, 86, 114, 18);

    // Each module lays its controls out in canvas pixels, over the whole canvas.
    phasePanel.setBounds (getLocalBounds());
    sidechainPanel.setBounds (getLocalBounds());

    // The SYNC column sits in GRID SYNC on PHASE, and in TIMING on SIDECHAIN, closer in when LIVE
    // has no rate selector beside it.
    const int syncX = ! sc ? 1024 : (parameterOn (processor.parameters, p::scLive) ? 725 : 801);
    syncButton.setBounds (syncX, 156, 196, 24);
    syncKnob.setBounds (syncX, 183, 196, 154);

    helpBar.setBounds (44, 778, 1192, 42);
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
    phasePanel.setModuleShown (phase);
    sidechainPanel.setModuleShown (! phase);

    // Resets to the PHASE colour; refreshLiveModeUI, run next, sets the current module's accent.
    bpmLabel.setColour (juce::Label::textColourId, Skin::purpleLight);

    refreshLiveModeUI();
    // resized re-places the SYNC column for the new module, and repaint redraws the background,
    // title and captions, which all depend on the tab.
    resized();
    repaint();
}

void LumettaEditorContent::refreshLiveModeUI()
{
    const bool sc = isSidechainTab();

    const auto accent = sc ? Colors::sidechainAccent : Colors::accent;
    const auto accentLight = sc ? kSidechainAccentLight : Skin::purpleLight;
    // The field colour is neutralised on SIDECHAIN and used as is on PHASE; popups, tooltips and
    // text editors share it.
    const auto field = sc ? tonveldaudio::a3::toNeutral (tonveldaudio::a3::Palette::fieldBottom)
                          : tonveldaudio::a3::Palette::fieldBottom;
    // The old theme is compared before it is overwritten, so the full repaint below happens only
    // on an actual change, not on every 100 ms tick.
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
    // Every child, the panels' included, is drawn by this look-and-feel, so a theme change
    // repaints them all.
    if (themeChanged)
        repaint();

    bpmLabel.setColour (juce::Label::textColourId, accentLight);
    helpBar.setSidechainTheme (sc);

    syncButton.setColour (juce::TextButton::buttonOnColourId, accent);
    syncButton.setColour (juce::TextButton::textColourOnId, sc ? Colors::sidechainAccentText : Colors::textPrimary);
    syncKnob.setColour (juce::Slider::trackColourId, accent);
    syncKnob.setColour (juce::Slider::thumbColourId, accent);
    // SYNC is enabled on both modules.
    syncButton.setEnabled (true);
    syncKnob.setEnabled (true);

    // Each panel is told whether it is the active one.
    phasePanel.refresh (! sc);
    sidechainPanel.refresh (sc);

    // LIVE moves the SYNC column.
    const bool liveShown = sc && parameterOn (processor.parameters, p::scLive);
    const bool relayout = liveShown != lastLiveShown;
    lastLiveShown = liveShown;
    if (relayout)
        resized();
}

void LumettaEditorContent::tabChanged()
{
    updateTabVisibility();
    // The dot on the SIDECHAIN tab is lit while dowsenOn reads above 0.5.
    tabBar.setSidechainDotLit (parameterOn (processor.parameters, p::dowsenOn));
    resized();
}

void LumettaEditorContent::showModule (int tab)
{
    // Choosing the tab already shown does nothing, so no relayout or repaint follows.
    if (tab == tabBar.getCurrentTab())
        return;
    tabBar.setCurrentTab (tab);
    tabChanged();
}

void LumettaEditorContent::refreshStatus()
{
    // The tick polls the updates button, the SIDECHAIN tab's dot, and the theme and LIVE state.
    updatesController.refresh();
    tabBar.setSidechainDotLit (parameterOn (processor.parameters, p::dowsenOn));
    refreshLiveModeUI();
}

//==============================================================================
bool LumettaEditorContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Z is matched by its text character or its key code in either case, because a modifier can
    // change what the text character reports.
    const bool z = juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) == 'z'
                   || key.getKeyCode() == 'Z' || key.getKeyCode() == 'z';
    // Returning false leaves the key for other handlers.
    if (! z || ! (mods.isCommandDown() || mods.isCtrlDown()))
        return false;

    // Undo is taken only while the SIDECHAIN panel offers it; otherwise the key passes on.
    if (! sidechainPanel.isUndoOffered())
        return false;

    sidechainPanel.undoCurveEdit();
    return true;
}
