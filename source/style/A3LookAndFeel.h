#pragma once

#include "style/A3Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonveldaudio::a3
{
// The hardware look of the plug-in window: dark fields with thin outlines, rounded buttons, a
// machined rotary knob with a printed scale and slim sliders. Two themes share every geometry;
// the editor switches between them by setting the three public members.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // The UI face for a CSS-like weight (300 light … 800 heavy). On macOS the system faces; on
    // other systems the Inter family compiled into the binary, so nothing needs installing.
    static juce::Font systemFont (float height, int weight);

    // Turns a slider into one of the window's rotary knobs with its value box below.
    static void configureKnob (juce::Slider& slider, bool bipolar);

    // The knob scale's label for a value: one decimal at most, thousands as "k".
    static juce::String scaleText (double value);

    bool sidechainTheme = false;
    juce::Colour accent = Palette::purple;
    juce::Colour accentLight = Palette::purpleLight;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

// The caption over a group of controls: the text centred on a thin line with end ticks.
void drawGroupCaption (juce::Graphics& g, const juce::String& text, float x, float y, float width,
                       bool sidechainTheme);
} // namespace tonveldaudio::a3
