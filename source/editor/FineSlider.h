#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider that drags normally and switches to fine, velocity-based dragging while Shift is held.
class FineSlider : public juce::Slider
{
public:
    FineSlider();
};

// The DELAY knob: a signed value with one decimal in milliseconds, reset to zero by a double-click.
class DelaySlider : public FineSlider
{
public:
    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
};
