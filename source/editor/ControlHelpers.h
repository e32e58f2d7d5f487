#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How the canvas and its module panels set their children up and read the parameters they show:
// one place, so that every control of the editor is named, coloured and added the same way.
namespace lumetta::editor
{
// Each sets a child up with its text, look and name, and adds it to `parent`, shown.
void addButton (juce::Component& parent, juce::TextButton& button, const char* name, const juce::String& text, bool toggle);
void addLabel (juce::Component& parent, juce::Label& label, const char* name, const juce::String& text, juce::Font font,
               juce::Justification justification, juce::Colour colour);
void addKnob (juce::Component& parent, juce::AudioProcessorValueTreeState& parameters, juce::Slider& knob,
              const char* name, const char* componentId, const char* parameterId, const juce::String& suffix,
              juce::Colour track, juce::Colour thumb);
void addComboBox (juce::Component& parent, juce::ComboBox& box, const char* name, const juce::StringArray& items,
                  juce::Colour outline, juce::Colour arrow);

void setColours (juce::TextButton& button, juce::Colour off, juce::Colour on, juce::Colour textOff, juce::Colour textOn);
// The SIDECHAIN module's toggles: dark when off, orange when on.
void setSidechainColours (juce::TextButton& button);
// A toggle for one lane of the SIDECHAIN display, marked with the lane's colour.
void styleLaneButton (juce::TextButton& button, juce::Colour lane);

// The caption above each of the large knobs.
juce::Font knobCaptionFont();

float parameterValue (const juce::AudioProcessorValueTreeState& parameters, const char* id);
inline bool parameterOn (const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return parameterValue (parameters, id) > 0.5f;
}
} // namespace lumetta::editor
