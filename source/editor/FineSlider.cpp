#include "editor/FineSlider.h"

namespace
{
// The typographic minus: the same width as "+", so the readout does not shift when the sign flips.
const juce::String kMinusSign = juce::String::charToString (juce::juce_wchar { 0x2212 });
} // namespace

FineSlider::FineSlider()
{
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
}

juce::String DelaySlider::getTextFromValue (double value)
{
    return (value >= 0.0 ? "+" : kMinusSign) + juce::String (std::abs (value), 1) + " ms";
}

double DelaySlider::getValueFromText (const juce::String& text)
{
    return text.replace (kMinusSign, "-").retainCharacters ("0123456789+-.").getDoubleValue();
}

void DelaySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        setValue (0.0, juce::sendNotificationSync);
}
