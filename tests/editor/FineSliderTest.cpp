/*
 * Checks the editor's sliders: a shift-drag switches to velocity mode while plain and ctrl drags
 * jump to the pointer. It also checks the delay knob's signed millisecond text, how that text is
 * read back, and its double-click reset.
 */
#include "editor/FineSlider.h"
#include "helpers/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// U+2212, the typographic minus, which the delay slider writes for negative values and accepts
// when reading.
const juce::String kMinus = juce::String::charToString (juce::juce_wchar { 0x2212 });

} // namespace

TEST (FineSlider, ShiftSwapsAPlainDragForAVelocityDrag)
{
    FineSlider slider;
    EXPECT_FALSE (slider.getVelocityBasedMode());
    // Velocity mode is off by default, with sensitivity 1, threshold 1 and offset 0, and a
    // modifier can swap it in.
    EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), 1.0);
    EXPECT_EQ (slider.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), 0.0);
    EXPECT_TRUE (slider.getVelocityModeIsSwappable());

    // On a plain linear slider an absolute drag jumps to the pressed position; a velocity drag
    // only moves once the mouse does.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0);
    slider.setSize (200, 20);
    struct Case
    {
        juce::ModifierKeys mods;
        bool jumps;
    };
    // Ctrl keeps the absolute jump; only shift swaps to velocity mode.
    for (const auto c : { Case { juce::ModifierKeys::leftButtonModifier, true },
                          Case { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, true },
                          Case { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier, false } })
    {
        slider.setValue (0.0, juce::dontSendNotification);
        // A press and release at x 150 of the 200-pixel track, with no movement: an absolute drag
        // lands above 0.5, while a velocity drag stays at 0.
        slider.mouseDown (mouseEventAt (slider, { 150.0f, 10.0f }, c.mods));
        slider.mouseUp (mouseEventAt (slider, { 150.0f, 10.0f }, c.mods));
        EXPECT_EQ (slider.getValue() > 0.5, c.jumps) << c.mods.getRawFlags() << ": " << slider.getValue();
    }
}

TEST (DelaySlider, ShowsASignedValueWithOneDecimal)
{
    DelaySlider slider;
    struct Case
    {
        double value;
        juce::String text;
    };
    // Values show one decimal, rounded (3.26 gives +3.3), a plus sign even at zero, the
    // typographic minus for negatives, and a space and ms after.
    for (const auto& c : { Case { 0.0, "+0.0 ms" }, Case { -2.5, kMinus + "2.5 ms" }, Case { 3.26, "+3.3 ms" },
                           Case { -10.0, kMinus + "10.0 ms" }, Case { 10.0, "+10.0 ms" } })
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
}

TEST (DelaySlider, ReadsTypedTextWithEitherMinusAndIgnoresLetters)
{
    DelaySlider slider;
    struct Case
    {
        juce::String text;
        double value;
    };
    // Both the hyphen and the typographic minus read as negative, the unit and leading space are
    // ignored, and text with no number gives 0.
    for (const auto& c : { Case { kMinus + "3.2", -3.2 }, Case { kMinus + "3.2 ms", -3.2 }, Case { "-0.7", -0.7 },
                           Case { "+1.5 ms", 1.5 }, Case { " 4 ms", 4.0 }, Case { "delay", 0.0 }, Case { "", 0.0 },
                           Case { "ms", 0.0 } })
        EXPECT_DOUBLE_EQ (slider.getValueFromText (c.text), c.value) << c.text;

    // Every value of the knob's 0.1 ms grid survives a trip through its own text.
    for (int i = -100; i <= 100; ++i)
    {
        // Values run from -10.0 to 10.0 in 0.1 steps, and each must read back within 1e-9.
        const double value = i / 10.0;
        EXPECT_NEAR (slider.getValueFromText (slider.getTextFromValue (value)), value, 1.0e-9) << value;
    }
}

TEST (DelaySlider, DoubleClickResetsToZeroWithNotificationWhenEnabled)
{
    DelaySlider slider;
    slider.setRange (-10.0, 10.0, 0.1);
    slider.setValue (4.2, juce::dontSendNotification);
    int notifications = 0;
    slider.onValueChange = [&] { ++notifications; };

    // A double-click at (10, 10) with click count 2 resets the value from 4.2 to 0.
    slider.mouseDoubleClick (mouseEventAt (slider, { 10.0f, 10.0f }, {}, 2));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (notifications, 1); // synchronously, so an attached parameter follows at once

    slider.setValue (-3.0, juce::dontSendNotification);
    // Disabled, the slider ignores the double-click: the value stays at -3.0 and no notification
    // fires.
    slider.setEnabled (false);
    slider.mouseDoubleClick (mouseEventAt (slider, { 10.0f, 10.0f }, {}, 2));
    EXPECT_DOUBLE_EQ (slider.getValue(), -3.0);
    EXPECT_EQ (notifications, 1);
}
