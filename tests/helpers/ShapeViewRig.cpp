/*
 * Drives the view as a user would, calling its mouse handlers with synthetic events at positions
 * taken from the view's own geometry, and reads back the processor's curve, copied under its curve
 * lock, and the shape table the audio thread plays.
 */
#include "helpers/ShapeViewRig.h"

#include "helpers/SyntheticMouse.h"

#include <gtest/gtest.h>

ShapeViewRig::ShapeViewRig (LumettaAudioProcessor& p, int width, int height) : processor (p), view (p)
{
    view.setSize (width, height);
    view.setVisible (true);
}

juce::Point<float> ShapeViewRig::at (float phase, float gain, int cycle) const
{
    const auto g = view.geometry();
    return { g.xFor (phase, cycle), g.yForGain (gain) };
}

juce::Point<float> ShapeViewRig::atPoint (const dowsen::CurvePoint& point, int cycle) const
{
    // So phase 1.0 is grabbed one pixel left of where it is drawn, while phase 0.5 is not moved.
    return at (point.phase, point.gain, cycle) - juce::Point<float> (point.phase >= 1.0f ? 1.0f : 0.0f, 0.0f);
}

void ShapeViewRig::press (juce::Point<float> p, juce::ModifierKeys mods, int clicks)
{
    view.mouseDown (mouseEventAt (view, p, mods, clicks));
}

void ShapeViewRig::dragTo (juce::Point<float> p, juce::ModifierKeys mods)
{
    view.mouseDrag (mouseEventAt (view, p, mods));
}

void ShapeViewRig::release (juce::Point<float> p, int clicks)
{
    // JUCE reports the buttons as they were before the release.
    view.mouseUp (mouseEventAt (view, p, juce::ModifierKeys::leftButtonModifier, clicks));
}

void ShapeViewRig::click (juce::Point<float> p, juce::ModifierKeys mods)
{
    press (p, mods);
    release (p);
}

void ShapeViewRig::secondaryClick (juce::Point<float> p)
{
    click (p, juce::ModifierKeys::rightButtonModifier);
}

void ShapeViewRig::doubleClick (juce::Point<float> p)
{
    click (p);
    // The second press carries a click count of 2, as JUCE reports it.
    press (p, juce::ModifierKeys::leftButtonModifier, 2);
    release (p, 2);
    view.mouseDoubleClick (mouseEventAt (view, p, juce::ModifierKeys::leftButtonModifier, 2));
}

dowsen::CurveModel ShapeViewRig::curve() const
{
    const juce::ScopedLock lock (processor.curveLock);
    return processor.curve;
}

void ShapeViewRig::expectCurve (const dowsen::CurveModel& expected) const
{
    EXPECT_EQ (curve().toString(), expected.toString());
    const auto& table = processor.getShapeTables().acquire();
    // Entry i stands for phase i/1023, so entries 0 and 1023 of a 1024-entry table are phases 0
    // and 1; only every 11th entry (0, 11, 22, ...) is compared.
    for (size_t i = 0; i < table.size(); i += 11)
        ASSERT_NEAR (table[i], expected.evaluate (static_cast<float> (i) / 1023.0f), 1.0e-5f) << "table entry " << i;
}
