/*
 * Compares two colours channel by channel, alpha included, and passes when every absolute
 * difference is at most the tolerance; otherwise the failure message shows both colours as hex
 * with alpha and the tolerance used.
 */
#include "helpers/ColourMatch.h"

#include <cstdlib>

testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)); };
    if (off (actual.getAlpha(), expected.getAlpha()) <= tolerance && off (actual.getRed(), expected.getRed()) <= tolerance
        && off (actual.getGreen(), expected.getGreen()) <= tolerance && off (actual.getBlue(), expected.getBlue()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not 0x"
                                       << expected.toDisplayString (true) << " within " << tolerance;
}
