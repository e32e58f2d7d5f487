// The editor canvas: every child's place on each module, what each module shows, the colour
// theme, and the undo shortcut.

#include "helpers/ColourMatch.h"
#include "helpers/EditorFixture.h"
#include "processor/ParameterIds.h"
#include "style/Colors.h"
#include "style/Skin.h"

#include <gtest/gtest.h>

#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace p = lumetta::param;

namespace
{
// One expected child: its name as looked up by EditorFixture::child, and its bounds in canvas
// coordinates, checked for exact equality.
struct Placement
{
    const char* child;
    juce::Rectangle<int> bounds;
};

// Shown on both modules, in the same place.
const Placement kShared[] {
    { "tabBar", { 318, 60, 224, 32 } },
    { "blendButton", { 554, 60, 80, 32 } },
    { "gridCaption", { 1016, 45, 88, 16 } },
    { "gridDivisionSelector", { 1016, 66, 88, 32 } },
    { "bpmLabel", { 1132, 49, 114, 34 } },
    { "transportLabel", { 1132, 86, 114, 18 } },
    { "helpButton", { 1246, 786, 26, 26 } },
    { "feedbackButton", { 44, 840, 132, 26 } },
    { "updatesButton", { 188, 840, 132, 26 } },
};

// These are shown only on PHASE, module 0. delayCaption and delayKnob take the same bounds as
// SIDECHAIN's mixCaption and mixKnob. syncButton and syncKnob appear in both module tables at
// different x, which is why expectHidden skips them.
const Placement kPhaseOnly[] {
    { "scopeViewSelector", { 660, 60, 326, 34 } },
    { "sidechainStatusLabel", { 72, 284, 140, 18 } },
    { "meterCaptionLabel", { 72, 306, 140, 18 } },
    { "analyzeButton", { 218, 202, 144, 42 } },
    { "followButton", { 218, 250, 76, 26 } },
    { "followStatusLabel", { 296, 254, 82, 18 } },
    { "lookaheadButton", { 218, 314, 144, 22 } },
    { "delayCaption", { 436, 159, 196, 18 } },
    { "delayKnob", { 436, 183, 196, 154 } },
    { "phaseCaption", { 684, 159, 196, 18 } },
    { "allPassKnob", { 684, 183, 196, 154 } },
    { "flipButton", { 886, 220, 82, 32 } },
    { "allPassButton", { 886, 264, 82, 32 } },
    { "scopeViewCaption", { 64, 344, 230, 18 } },
    { "syncButton", { 1024, 156, 196, 24 } },
    { "syncKnob", { 1024, 183, 196, 154 } },
};

// SIDECHAIN outside LIVE, with LOW off.
const Placement kSidechainOnly[] {
    { "kickLaneButton", { 692, 60, 92, 34 } },
    { "inLaneButton", { 785, 60, 84, 34 } },
    { "outLaneButton", { 870, 60, 88, 34 } },
    { "onButton", { 163, 178, 132, 32 } },
    { "gridTriggerButton", { 77, 241, 73, 34 } },
    { "audioTriggerButton", { 154, 241, 73, 34 } },
    { "liveTriggerButton", { 231, 241, 73, 34 } },
    { "autoButton", { 90, 295, 92, 32 } },
    { "learnButton", { 196, 295, 172, 32 } },
    { "mixCaption", { 436, 159, 196, 18 } },
    { "mixKnob", { 436, 183, 196, 154 } },
    { "rateCaption", { 690, 176, 104, 18 } },
    { "rateSelector", { 690, 239, 104, 38 } },
    { "lowButton", { 1043, 237, 158, 42 } },
    { "snapButton", { 1080, 344, 72, 26 } },
    { "undoButton", { 1164, 344, 80, 26 } },
    { "syncButton", { 801, 156, 196, 24 } },
    { "syncKnob", { 801, 183, 196, 154 } },
};

// Fails, naming the child, unless it is visible and its bounds match exactly; a hidden child in
// the right place still fails.
void expectShownAt (EditorFixture& f, const Placement& placement)
{
    auto& c = f.child (placement.child);
    EXPECT_TRUE (c.isVisible()) << placement.child;
    EXPECT_EQ (c.getBounds(), placement.bounds) << placement.child;
}

// The other module's controls, but for the SYNC column, which both show in different places.
template <typename Table>
void expectHidden (EditorFixture& f, const Table& table)
{
    // Without this skip, the SYNC column, which is visible on both modules, would fail every
    // hidden check.
    const juce::StringArray shared { "syncButton", "syncKnob" };
    for (const auto& placement : table)
    {
        if (! shared.contains (placement.child))
        {
            EXPECT_FALSE (f.child (placement.child).isVisible()) << placement.child;
        }
    }
}
} // namespace

// A new editor opens on PHASE at the canvas size 1320 × 868, before any showModule call.
TEST (EditorLayout, PhaseShowsItsControlsInTheirPlaces)
{
    EditorFixture f;
    EXPECT_EQ (f.content().getBounds(), juce::Rectangle<int> (0, 0, 1320, 868));
    EXPECT_FALSE (f.content().isSidechainTab());
    for (const auto& placement : kShared)
        expectShownAt (f, placement);
    for (const auto& placement : kPhaseOnly)
        expectShownAt (f, placement);
    expectHidden (f, kSidechainOnly);
    // These two are in no table: they appear only in the LIVE and LOW cases tested below.
    for (const char* name : { "shapeButton", "lowSettingsButton" })
        EXPECT_FALSE (f.child (name).isVisible()) << name;
}

TEST (EditorLayout, SidechainShowsItsControlsInTheirPlaces)
{
    EditorFixture f;
    // Module index 1 selects SIDECHAIN. The assert stops the test if the switch did not take,
    // since every later check would fail with it.
    f.content().showModule (1);
    ASSERT_TRUE (f.content().isSidechainTab());
    for (const auto& placement : kShared)
        expectShownAt (f, placement);
    for (const auto& placement : kSidechainOnly)
        expectShownAt (f, placement);
    expectHidden (f, kPhaseOnly);
    // PRE and POST stay hidden here, even though PHASE can show them.
    for (const char* name : { "shapeButton", "lowSettingsButton", "preButton", "postButton" })
        EXPECT_FALSE (f.child (name).isVisible()) << name;
}

TEST (EditorLayout, LiveSwapsTheShapeControlsAndMovesTheSyncColumn)
{
    EditorFixture f;
    f.content().showModule (1);
    // Parameter changes reach the editor only on tick(), so every setParameter below is followed
    // by one.
    f.setParameter (p::scLive, 1.0f);
    f.tick();

    for (const char* name : { "snapButton", "undoButton", "rateSelector", "rateCaption" })
        EXPECT_FALSE (f.child (name).isVisible()) << name;
    // Under LIVE the shape button takes the slot right of the LIVE trigger (231 + 73 plus a
    // 4-pixel gap = 308), replacing the rate selector, SNAP and UNDO.
    expectShownAt (f, { "shapeButton", { 308, 241, 73, 34 } });
    EXPECT_TRUE (dynamic_cast<juce::Button&> (f.child ("shapeButton")).getToggleState()); // LIVE timing wanted
    // With the rate column gone, the SYNC column moves left from x 801 to 725, keeping its y and
    // size.
    expectShownAt (f, { "syncButton", { 725, 156, 196, 24 } });
    expectShownAt (f, { "syncKnob", { 725, 183, 196, 154 } });

    // Turning LIVE off must undo every change: SYNC goes back to 801, the shape button hides, and
    // SNAP shows again.
    f.setParameter (p::scLive, 0.0f);
    f.tick();
    expectShownAt (f, { "syncButton", { 801, 156, 196, 24 } });
    EXPECT_FALSE (f.child ("shapeButton").isVisible());
    EXPECT_TRUE (f.child ("snapButton").isVisible());
}

TEST (EditorLayout, VisibilityFollowsTheModuleSwitches)
{
    EditorFixture f;
    // PRE and POST only matter when the ducking module is there to be before or after.
    EXPECT_FALSE (f.child ("preButton").isVisible());
    // Turning the ducking module on shows PRE and POST side by side between FOLLOW (ending at y
    // 276) and LOOKAHEAD (starting at 314). Each is 70 pixels wide, with POST starting one pixel
    // after PRE ends.
    f.setParameter (p::dowsenOn, 1.0f);
    f.tick();
    expectShownAt (f, { "preButton", { 218, 282, 70, 26 } });
    expectShownAt (f, { "postButton", { 289, 282, 70, 26 } });

    // Leaving PHASE hides PRE even though the ducking module is still on.
    f.content().showModule (1);
    EXPECT_FALSE (f.child ("preButton").isVisible());
    EXPECT_FALSE (f.child ("lowSettingsButton").isVisible());
    // LOW settings appears under the LOW button (which ends at y 279) only once scLowOnly is set,
    // and it starts untoggled.
    f.setParameter (p::scLowOnly, 1.0f);
    f.tick();
    expectShownAt (f, { "lowSettingsButton", { 1043, 292, 158, 30 } });
    EXPECT_FALSE (dynamic_cast<juce::Button&> (f.child ("lowSettingsButton")).getToggleState());

    // Back on PHASE, the LOW settings button hides though scLowOnly is still set, so its
    // visibility depends on the module as well as the parameter.
    f.content().showModule (0);
    EXPECT_FALSE (f.child ("lowSettingsButton").isVisible());
}

TEST (EditorLayout, ClicksReachEveryShownControlAndTheCanvasBetweenThem)
{
    // Each module's controls sit on a layer over the whole canvas: it must pass on every click
    // that misses its own controls, to the other controls and to the canvas beneath.
    EditorFixture f;
    // Pairs each module index with its own table; the spans let tables of different lengths share
    // one loop.
    for (const auto& [tab, moduleOnly] : { std::pair { 0, std::span<const Placement> (kPhaseOnly) },
                                           std::pair { 1, std::span<const Placement> (kSidechainOnly) } })
    {
        f.content().showModule (tab);
        // Every control that should be visible on this module: the shared ones plus the module's
        // own.
        std::vector<Placement> shown (std::begin (kShared), std::end (kShared));
        shown.insert (shown.end(), moduleOnly.begin(), moduleOnly.end());
        for (const auto& placement : shown)
        {
            auto& c = f.child (placement.child);
            bool clickable = false, childrenClickable = false;
            // Only the first flag is used: a control that takes no clicks itself is skipped.
            c.getInterceptsMouseClicks (clickable, childrenClickable);
            if (! clickable)
                continue; // captions and readouts let clicks through by design
            // The hit at a control's centre must be the control or something inside it; a layer or
            // a neighbour catching it fails.
            auto* hit = f.content().getComponentAt (placement.bounds.getCentre());
            EXPECT_TRUE (hit == &c || c.isParentOf (hit)) << placement.child << " on tab " << tab;
        }
        // A point with no control under it must land on the canvas itself, so neither module's
        // layer may keep the click.
        EXPECT_EQ (f.content().getComponentAt (juce::Point<int> (660, 790)), &f.content()) << tab; // below the displays
    }
}

// The cases cover every combination of the two parameters. LIVE on wins over the trigger; with
// LIVE off, trigger 0 lights GRID and 1 lights AUDIO, so exactly one button is lit each time.
TEST (EditorLayout, TriggerButtonsFollowTheParameters)
{
    EditorFixture f;
    f.content().showModule (1);
    struct Case
    {
        float live, trigger;
        bool grid, audio, liveOn;
    };
    for (const auto& c : { Case { 0, 0, true, false, false }, Case { 0, 1, false, true, false },
                           Case { 1, 0, false, false, true }, Case { 1, 1, false, false, true } })
    {
        f.setParameter (p::scLive, c.live);
        f.setParameter (p::scTrigger, c.trigger);
        f.tick();
        // dynamic_cast on a reference throws if the child is not a Button, which fails the test
        // instead of reading the wrong type.
        const auto state = [&f] (const char* name) { return dynamic_cast<juce::Button&> (f.child (name)).getToggleState(); };
        EXPECT_EQ (state ("gridTriggerButton"), c.grid) << c.live << " " << c.trigger;
        EXPECT_EQ (state ("audioTriggerButton"), c.audio) << c.live << " " << c.trigger;
        EXPECT_EQ (state ("liveTriggerButton"), c.liveOn) << c.live << " " << c.trigger;
    }
}

// The dot on the SIDECHAIN tab lights from dowsenOn while PHASE is still shown.
TEST (EditorLayout, SidechainDotFollowsTheModule)
{
    EditorFixture f;
    EXPECT_FALSE (f.content().getTabBar().isSidechainDotLit());
    f.setParameter (p::dowsenOn, 1.0f);
    f.tick();
    EXPECT_TRUE (f.content().getTabBar().isSidechainDotLit());
}

// The third case goes back to PHASE after SIDECHAIN, so the PHASE theme must be restored, not only
// set at opening.
TEST (EditorTheme, EachModuleHasItsOwnColours)
{
    EditorFixture f;
    struct Case
    {
        int tab;
        juce::Colour accent, accentLight, gradientTop, popupBackground;
    };
    for (const auto& c : { Case { 0, Colors::accent, Skin::purpleLight, juce::Colour (0xFF16162A), juce::Colour (0xFF17172B) },
                           Case { 1, Colors::sidechainAccent, juce::Colour (0xFFFBC078), juce::Colour (0xFF202020),
                                  juce::Colour (0xFF202020) },
                           Case { 0, Colors::accent, Skin::purpleLight, juce::Colour (0xFF16162A), juce::Colour (0xFF17172B) } })
    {
        f.content().showModule (c.tab);
        auto& laf = f.content().getPanelLookAndFeel();
        // The look-and-feel flag is on only for module 1.
        EXPECT_EQ (laf.sidechainTheme, c.tab == 1);
        EXPECT_EQ (laf.accent, c.accent);
        EXPECT_EQ (laf.accentLight, c.accentLight);
        EXPECT_EQ (laf.findColour (juce::PopupMenu::backgroundColourId), c.popupBackground);
        // Menu highlights and text selection use the accent at alpha 0x33 and 0x4C, so they change
        // with the module.
        EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId), c.accent.withAlpha (juce::uint8 { 0x33 }));
        EXPECT_EQ (laf.findColour (juce::TextEditor::highlightColourId), c.accent.withAlpha (juce::uint8 { 0x4C }));
        // Children take their colours from the theme too: the BPM readout uses accentLight, and
        // SYNC's on state and knob thumb use the accent.
        EXPECT_EQ (f.child ("bpmLabel").findColour (juce::Label::textColourId), c.accentLight);
        EXPECT_EQ (f.child ("syncButton").findColour (juce::TextButton::buttonOnColourId), c.accent);
        EXPECT_EQ (f.child ("syncKnob").findColour (juce::Slider::thumbColourId), c.accent);

        // Row 97 holds the bar at x 44 and at 57, and row 98 differs, so the bar's bottom edge is
        // row 97. On PHASE it is purpleLight rather than the accent.
        const auto image = f.renderCanvas();
        // The accent bar beside the module heading, and the top of the background gradient
        // outside the panel.
        EXPECT_EQ (image.getPixelAt (44, 97), c.tab == 1 ? Colors::sidechainAccent : Skin::purpleLight);
        EXPECT_EQ (image.getPixelAt (57, 97), image.getPixelAt (44, 97));
        EXPECT_NE (image.getPixelAt (44, 98), image.getPixelAt (44, 97));
        EXPECT_TRUE (closeTo (image.getPixelAt (660, 0), c.gradientTop, 2));
    }
}

TEST (EditorTheme, LaneButtonsCarryTheirLaneColours)
{
    EditorFixture f;
    struct Case
    {
        const char* name;
        juce::Colour lane, textOn;
    };
    // The "on" text is the lane colour lifted towards white by 1.35.
    for (const auto& c : { Case { "kickLaneButton", Colors::sidechainLaneKick, juce::Colour (0xFFF3BF6D) },
                           Case { "inLaneButton", Colors::sidechainLaneIn, juce::Colour (0xFFE29B6B) },
                           Case { "outLaneButton", Colors::sidechainLaneOut, juce::Colour (0xFFFFE8C5) } })
    {
        auto& b = f.child (c.name);
        // The lane colour is kept as an int in the button's properties under dotColour; the cast
        // back to uint32 compares its ARGB bits.
        EXPECT_EQ (static_cast<juce::uint32> (static_cast<int> (b.getProperties()["dotColour"])), c.lane.getARGB()) << c.name;
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), c.textOn) << c.name;
        // The on fill is the same for all three lanes; only the dot and the on text differ.
        EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xFF40405F)) << c.name;
    }
}

TEST (EditorShortcut, CtrlZUndoesCurveEditsOnlyWhereUndoIsOffered)
{
    EditorFixture f;
    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 'z');
    const juce::KeyPress ctrlShiftZ ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z');
    const juce::KeyPress plainZ ('z', juce::ModifierKeys::noModifiers, 'z');

    auto& proc = f.processor();
    const auto original = proc.curve.toString();
    // Applying factory preset 2 changes the curve and leaves an undo entry for the shortcut to
    // take.
    proc.applyPresetCurve (dowsen::CurveModel::makeFactoryPreset (2), 2);
    ASSERT_NE (proc.curve.toString(), original);

    // PHASE has no curve: the key goes on to the host.
    EXPECT_FALSE (f.content().keyPressed (ctrlZ));
    // On PHASE the key is returned unhandled and leaves the undo history untouched.
    EXPECT_TRUE (proc.hasCurveUndo());

    f.content().showModule (1);
    // Z alone is not the shortcut and is passed on.
    EXPECT_FALSE (f.content().keyPressed (plainZ));
    // Ctrl+Shift+Z also undoes here: the curve returns to its state before the preset.
    EXPECT_TRUE (f.content().keyPressed (ctrlShiftZ));
    EXPECT_EQ (proc.curve.toString(), original);

    // Empty history: still consumed, nothing changes, UNDO stays disabled.
    while (proc.hasCurveUndo())
        EXPECT_TRUE (f.content().keyPressed (ctrlZ));
    // This is the state once every undo entry is used; a further Ctrl+Z is still claimed but must
    // not alter it.
    const auto settled = proc.curve.toString();
    EXPECT_TRUE (f.content().keyPressed (ctrlZ));
    EXPECT_EQ (proc.curve.toString(), settled);
    // UNDO is disabled when there is no history.
    EXPECT_FALSE (f.child ("undoButton").isEnabled());

    // LIVE hides UNDO, and with it the shortcut.
    f.setParameter (p::scLive, 1.0f);
    f.tick();
    EXPECT_FALSE (f.content().keyPressed (ctrlZ));
}

TEST (EditorOpening, ControlsShowWhatTheProcessorHolds)
{
    // Opposite settings in turn: every control must follow its own source, so no default can
    // pass for a stored value.
    for (const bool stored : { false, true })
    {
        // The fixture passes the processor to this callback, which stores the settings the editor
        // opens on. Parameters go through setValueNotifyingHost as normalised values; plain
        // processor fields are set directly.
        EditorFixture f ([stored] (LumettaAudioProcessor& processor) {
            for (const char* id : { p::phaseFollow, p::phaseFollowLookahead, p::dowsenOn, p::scAutoGain, p::scShowKick,
                                    p::scShowIn, p::scShowOut, p::scLowOnly, p::scSnap })
                processor.parameters.getParameter (id)->setValueNotifyingHost (stored ? 1.0f : 0.0f);
            auto* offset = processor.parameters.getParameter (p::scOffsetMs);
            // The offset is given in milliseconds and converted, 12.5 or 0, into the parameter's
            // 0..1 range.
            offset->setValueNotifyingHost (offset->convertTo0to1 (stored ? 12.5f : 0.0f));
            // The rate parameter's normalised ends: 0 reads as 1/16 and 1 as Bar on the rate
            // selector.
            processor.parameters.getParameter (p::scRate)->setValueNotifyingHost (stored ? 1.0f : 0.0f);
            // These are processor fields, not parameters, so the editor must read them as well.
            processor.polarityFlip = stored;
            processor.allPassOn = stored;
            processor.scopePost = stored;
            processor.displayDivision = stored ? 4 : 0;
            processor.scopeViewMode = stored ? 2 : 0;
        });

        const auto toggled = [&f] (const char* name) { return dynamic_cast<juce::Button&> (f.child (name)).getToggleState(); };
        for (const char* name : { "followButton", "lookaheadButton", "onButton", "autoButton", "kickLaneButton",
                                  "inLaneButton", "outLaneButton", "lowButton", "snapButton", "flipButton",
                                  "allPassButton", "postButton", "syncButton" })
            EXPECT_EQ (toggled (name), stored) << name;
        // PRE shows the opposite of scopePost: stored true means POST on and PRE off.
        EXPECT_EQ (toggled ("preButton"), ! stored);

        const auto chosen = [&f] (const char* name) { return dynamic_cast<juce::ComboBox&> (f.child (name)).getText(); };
        // displayDivision 0 shows 1/4 and 4 shows 1 Bar.
        EXPECT_EQ (chosen ("gridDivisionSelector"), stored ? "1 Bar" : "1/4");
        EXPECT_EQ (chosen ("rateSelector"), stored ? "Bar" : "1/16");
        // The selector lists Separate, Combined, Phase Delta; the stored mode counts Combined as 0.
        EXPECT_EQ (dynamic_cast<SegmentedControl&> (f.child ("scopeViewSelector")).selected, stored ? 2 : 1);
    }
}
