// Hover help in the editor: the 2-second rest, the footer's fades, and which text each control
// shows, driven by mouse events as the canvas's listeners hear them and by the timers' callbacks.

#include "editor/HelpBar.h"
#include "editor/HelpTexts.h"
#include "helpers/EditorFixture.h"
#include "helpers/SyntheticMouse.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace p = lumetta::param;

namespace
{
HelpBar& helpBar (EditorFixture& f)
{
    return dynamic_cast<HelpBar&> (f.child ("helpBar"));
}

juce::Point<int> centreOf (EditorFixture& f, juce::Component& c)
{
    return f.content().getLocalArea (c.getParentComponent(), c.getBounds()).getCentre();
}

// The mouse moving to a point of the canvas: the event goes to the component that takes the mouse
// there, as JUCE delivers it, and so reaches the canvas's listeners.
void moveTo (EditorFixture& f, juce::Point<int> canvasPoint)
{
    auto& content = f.content();
    auto* under = content.getComponentAt (canvasPoint);
    if (under == nullptr)
        under = &content;
    content.getHelpHover().mouseMove (mouseEventAt (*under, under->getLocalPoint (&content, canvasPoint).toFloat()));
}

void moveTo (EditorFixture& f, const char* name)
{
    moveTo (f, centreOf (f, f.child (name)));
}

const juce::Point<int> kEmptyCanvas { 660, 790 };

// The controls of each module as the user sees them: every named child of the canvas and of its
// module panels (which have no name of their own), shown.
std::set<juce::String> shownControls (EditorFixture& f)
{
    std::set<juce::String> names;
    for (auto* c : f.content().getChildren())
    {
        if (! c->isVisible())
            continue;
        if (c->getName().isNotEmpty())
            names.insert (c->getName());
        else
            for (auto* inner : c->getChildren())
                if (inner->isVisible() && inner->getName().isNotEmpty())
                    names.insert (inner->getName());
    }
    return names;
}
} // namespace

TEST (HelpHover, RestingTwoSecondsFadesTheTextInAndLeavingFadesTheMarkBack)
{
    EditorFixture f;
    auto& hover = f.content().getHelpHover();
    auto& bar = helpBar (f);

    moveTo (f, "analyzeButton");
    EXPECT_EQ (hover.getHoveredComponent(), &f.child ("analyzeButton"));
    EXPECT_TRUE (hover.isTimerRunning());
    EXPECT_EQ (hover.getTimerInterval(), 2000);
    EXPECT_TRUE (bar.getText().isEmpty());

    hover.timerCallback(); // the 2 seconds are up
    EXPECT_FALSE (hover.isTimerRunning());
    EXPECT_EQ (bar.getText(), lumetta::help::hoverText (f.child ("analyzeButton")));
    EXPECT_EQ (bar.getTimerInterval(), 33);
    for (const float alpha : { 0.21f, 0.42f, 0.63f, 0.84f, 1.0f })
    {
        bar.timerCallback();
        EXPECT_NEAR (bar.getAlpha(), alpha, 1.0e-6f);
    }
    bar.timerCallback();
    EXPECT_FALSE (bar.isTimerRunning());

    moveTo (f, kEmptyCanvas);
    EXPECT_EQ (hover.getHoveredComponent(), nullptr);
    for (const float alpha : { 0.79f, 0.58f, 0.37f, 0.16f, 0.0f })
    {
        bar.timerCallback();
        EXPECT_NEAR (bar.getAlpha(), alpha, 1.0e-6f);
    }
    EXPECT_FALSE (bar.getText().isEmpty()); // still fading out when the last tick painted
    bar.timerCallback();
    EXPECT_TRUE (bar.getText().isEmpty());
    EXPECT_FALSE (bar.isTimerRunning());
}

TEST (HelpHover, AQuickPassShowsNothingAndAControlsInsideCountsAsTheControl)
{
    EditorFixture f;
    auto& hover = f.content().getHelpHover();
    auto& bar = helpBar (f);

    // Across several controls, each left before its 2 seconds: the timer only ever restarts.
    for (const char* name : { "flipButton", "allPassButton", "delayKnob", "delayCaption", "oscilloscope" })
    {
        moveTo (f, name);
        EXPECT_EQ (hover.getHoveredComponent(), &f.child (name)) << name;
        EXPECT_TRUE (hover.isTimerRunning()) << name;
    }
    moveTo (f, kEmptyCanvas);
    EXPECT_FALSE (hover.isTimerRunning());
    while (bar.isTimerRunning())
        bar.timerCallback();
    EXPECT_TRUE (bar.getText().isEmpty());
    EXPECT_EQ (bar.getAlpha(), 0.0f);

    // The DELAY knob's value box is the knob's: resting there shows the knob's text, and moving
    // on to the knob itself neither restarts nor hides it.
    auto& knob = f.child ("delayKnob");
    juce::Component* valueBox = nullptr;
    for (auto* c : knob.getChildren())
        if (dynamic_cast<juce::Label*> (c) != nullptr)
            valueBox = c;
    ASSERT_NE (valueBox, nullptr);
    moveTo (f, centreOf (f, *valueBox));
    EXPECT_EQ (hover.getHoveredComponent(), &knob);
    hover.timerCallback();
    EXPECT_EQ (bar.getText(), lumetta::help::hoverText (knob));
    moveTo (f, "delayKnob");
    EXPECT_FALSE (hover.isTimerRunning());
    bar.timerCallback();
    EXPECT_GT (bar.getAlpha(), 0.0f);

    // Straight on to another control: the old text fades at once, the new one comes after its own
    // 2 seconds.
    moveTo (f, "flipButton");
    EXPECT_TRUE (hover.isTimerRunning());
    const auto before = bar.getAlpha();
    bar.timerCallback();
    EXPECT_LT (bar.getAlpha(), before);
    hover.timerCallback();
    EXPECT_EQ (bar.getText(), lumetta::help::hoverText (f.child ("flipButton")));
}

TEST (HelpHover, EveryShownControlOnBothModulesShowsItsOwnText)
{
    // Which title each control shows; controls not listed here have no help text.
    const std::map<juce::String, juce::String> titles {
        { "tabBar", "MODULE TABS" },
        { "blendButton", "BLEND" },
        { "gridCaption", "GRID" },
        { "gridDivisionSelector", "GRID" },
        { "bpmLabel", "BPM" },
        { "syncButton", "SYNC" },
        { "syncKnob", "SYNC" },
        { "helpButton", "HELP" },
        { "scopeViewSelector", "VIEW" },
        { "scopeViewCaption", "VIEW" },
        { "sidechainStatusLabel", "SIDECHAIN" },
        { "meterCaptionLabel", "LOW-END ALIGNMENT" },
        { "analyzeButton", "ANALYZE" },
        { "followButton", "FOLLOW" },
        { "followStatusLabel", "FOLLOW STATUS" },
        { "preButton", "PRE" },
        { "postButton", "POST" },
        { "lookaheadButton", "FOLLOW LOOKAHEAD" },
        { "delayCaption", "DELAY" },
        { "delayKnob", "DELAY" },
        { "phaseCaption", "PHASE FREQUENCY" },
        { "allPassKnob", "PHASE FREQUENCY" },
        { "flipButton", "POLARITY FLIP" },
        { "allPassButton", "PHASE ROTATION" },
        { "oscilloscope", "OSCILLOSCOPE" },
        { "kickLaneButton", "KICK" },
        { "inLaneButton", "IN" },
        { "outLaneButton", "OUT" },
        { "onButton", "SIDECHAIN" },
        { "gridTriggerButton", "GRID" },
        { "audioTriggerButton", "AUDIO" },
        { "liveTriggerButton", "LIVE" },
        { "shapeButton", "SHAPE" },
        { "autoButton", "AUTO" },
        { "learnButton", "LEARN KICK" },
        { "mixCaption", "MIX" },
        { "mixKnob", "MIX" },
        { "rateCaption", "RATE" },
        { "rateSelector", "RATE" },
        { "lowButton", "LOW" },
        { "snapButton", "SNAP" },
        { "undoButton", "UNDO" },
    };
    const std::set<juce::String> withoutHelp { "transportLabel", "feedbackButton", "updatesButton", "lowSettingsButton",
                                               "helpBar" };

    EditorFixture f;
    auto& hover = f.content().getHelpHover();
    auto& bar = helpBar (f);
    std::set<juce::String> seen;
    struct Module
    {
        int tab;
        bool live;
    };
    // PRE and POST show with the ducking module on, LOW SETTINGS with LOW, SHAPE in LIVE.
    f.setParameter (p::dowsenOn, 1.0f);
    f.setParameter (p::scLowOnly, 1.0f);
    for (const auto module : { Module { 0, false }, Module { 1, false }, Module { 1, true } })
    {
        f.content().showModule (module.tab);
        f.setParameter (p::scLive, module.live ? 1.0f : 0.0f);
        f.tick();
        for (const auto& name : shownControls (f))
        {
            seen.insert (name);
            const auto label = name + " on tab " + juce::String (module.tab);
            auto& control = f.child (name.toRawUTF8());
            moveTo (f, centreOf (f, control));
            if (withoutHelp.count (name) > 0)
            {
                EXPECT_EQ (hover.getHoveredComponent(), nullptr) << label;
                continue;
            }
            ASSERT_EQ (titles.count (name), 1u) << label << " has no expected title";
            EXPECT_EQ (hover.getHoveredComponent(), &control) << label;
            hover.timerCallback();
            EXPECT_EQ (bar.getText(), lumetta::help::hoverText (control)) << label;
            EXPECT_TRUE (bar.getText().startsWith (titles.at (name) + lumetta::help::separator())) << label;
            moveTo (f, kEmptyCanvas);
        }
    }
    for (const auto& [name, title] : titles)
        EXPECT_EQ (seen.count (name), 1u) << name << " was never shown";
}
