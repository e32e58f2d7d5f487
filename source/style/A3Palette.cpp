#include "style/A3Palette.h"

namespace tonveldaudio::a3
{
juce::Colour toNeutral (juce::Colour colour) noexcept
{
    // 0.75 × the strongest channel in integers, so halves round to even exactly and the same
    // colour always turns into the same grey.
    const auto strongest = juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue());
    const int threeQuarters = 3 * strongest;
    int level = threeQuarters / 4;
    const int remainder = threeQuarters % 4;
    if (remainder > 2 || (remainder == 2 && (level & 1) != 0))
        ++level;

    const auto grey = static_cast<juce::uint8> (level);
    return juce::Colour (grey, grey, grey, colour.getAlpha());
}
} // namespace tonveldaudio::a3
