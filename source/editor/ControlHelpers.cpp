/*
 * Shared setup for the editor's controls. Each add function names a component, applies its text,
 * range or colours and makes it a visible child of the parent, so the caller only has to position
 * it. The colour helpers set the four TextButton colour ids in one call. Lane buttons share one
 * on-fill, while each lights its label in its own lane colour.
 */
#include "editor/ControlHelpers.h"

#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

namespace lumetta::editor
{
namespace
{
const juce::Colour kLaneOn { 0xFF40405F };

// The lane toggles print their label in a lighter form of the lane colour.
juce::Colour brightenedLane (juce::Colour c)
{
    // Shrinks each channel's distance from 255 by a factor of 1.35, so the hue holds and the
    // colour moves toward white: a channel of 120 becomes 255 − 135 / 1.35 = 155, and 255 stays
    // 255. Alpha is kept.
    const auto lift = [] (juce::uint8 channel)
    { return static_cast<juce::uint8> (255.0 - (255.0 - channel) / 1.35); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
} // namespace

void addButton (juce::Component& parent, juce::TextButton& button, const char* name, const juce::String& text, bool toggle)
{
    button.setName (name);
    button.setButtonText (text);
    button.setClickingTogglesState (toggle);
    parent.addAndMakeVisible (button);
}

void addLabel (juce::Component& parent, juce::Label& label, const char* name, const juce::String& text, juce::Font font,
               juce::Justification justification, juce::Colour colour)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    // An empty border lets the text use the label's whole bounds, and ignoring clicks lets them
    // reach whatever lies beneath it.
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
    parent.addAndMakeVisible (label);
}

void addKnob (juce::Component& parent, juce::AudioProcessorValueTreeState& parameters, juce::Slider& knob,
              const char* name, const char* componentId, const char* parameterId, const juce::String& suffix,
              juce::Colour track, juce::Colour thumb)
{
    knob.setName (name);
    knob.setComponentID (componentId);
    // The scale around the knob prints values, so the range is the parameter's from the start.
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (parameterId)))
    {
        // Copies start, end, interval and skew. The knob's value then takes the parameter's
        // current plain value, silently, so no slider listener fires. A parameter that is missing
        // or not ranged leaves the knob with its own range.
        const auto& range = parameter->getNormalisableRange();
        knob.setNormalisableRange ({ range.start, range.end, range.interval, range.skew });
        knob.setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
    }
    knob.setTextValueSuffix (suffix);
    knob.setColour (juce::Slider::trackColourId, track);
    knob.setColour (juce::Slider::thumbColourId, thumb);
    knob.setColour (juce::Slider::backgroundColourId, Colors::panelBorder);
    parent.addAndMakeVisible (knob);
}

void addComboBox (juce::Component& parent, juce::ComboBox& box, const char* name, const juce::StringArray& items,
                  juce::Colour outline, juce::Colour arrow)
{
    box.setName (name);
    // IDs start at 1 because JUCE's ComboBox reserves 0 for no selection: the first item gets ID
    // 1, the second 2.
    box.addItemList (items, 1);
    box.setColour (juce::ComboBox::backgroundColourId, Colors::dropdownBackground);
    box.setColour (juce::ComboBox::textColourId, Colors::dropdownText);
    box.setColour (juce::ComboBox::outlineColourId, outline);
    box.setColour (juce::ComboBox::arrowColourId, arrow);
    parent.addAndMakeVisible (box);
}

void setColours (juce::TextButton& button, juce::Colour off, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
{
    button.setColour (juce::TextButton::buttonColourId, off);
    button.setColour (juce::TextButton::buttonOnColourId, on);
    button.setColour (juce::TextButton::textColourOffId, textOff);
    button.setColour (juce::TextButton::textColourOnId, textOn);
}

void setSidechainColours (juce::TextButton& button)
{
    setColours (button, Colors::dropdownBackground, Colors::sidechainAccent, Colors::textSecondary, Colors::sidechainAccentText);
}

void styleLaneButton (juce::TextButton& button, juce::Colour lane)
{
    setColours (button, Colors::dropdownBackground, kLaneOn, Colors::textMuted, brightenedLane (lane));
    // The lane colour is also kept in the button's properties under "dotColour", its ARGB value
    // packed into an int.
    button.getProperties().set ("dotColour", static_cast<int> (lane.getARGB()));
}

juce::Font knobCaptionFont()
{
    return tonveldaudio::a3::LookAndFeel::systemFont (10.0f, 650).withExtraKerningFactor (0.18f);
}

float parameterValue (const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    // A state from another version may lack a parameter: it reads as off.
    const auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}
} // namespace lumetta::editor
