/*
 * On systems other than macOS, provides the five Inter typefaces from font data linked into the
 * binary. They are built on the first call and the same set is returned on every later call.
 */
#include "style/InterTypefaces.h"

#if ! JUCE_MAC

namespace lumetta::fonts
{
// Each array of font bytes is paired with its length, which createSystemTypefaceFor needs to know
// where the data ends.
extern const unsigned char interLight[];
extern const std::size_t interLightSize;
extern const unsigned char interRegular[];
extern const std::size_t interRegularSize;
extern const unsigned char interMedium[];
extern const std::size_t interMediumSize;
extern const unsigned char interSemiBold[];
extern const std::size_t interSemiBoldSize;
extern const unsigned char interExtraBold[];
extern const std::size_t interExtraBoldSize;
} // namespace lumetta::fonts

namespace tonveldaudio::a3
{
const InterTypefaces& InterTypefaces::get()
{
    namespace f = lumetta::fonts;
    // A function-local static: the first caller builds the faces, any concurrent caller waits.
    static const InterTypefaces faces {
        juce::Typeface::createSystemTypefaceFor (f::interLight, f::interLightSize),
        juce::Typeface::createSystemTypefaceFor (f::interRegular, f::interRegularSize),
        juce::Typeface::createSystemTypefaceFor (f::interMedium, f::interMediumSize),
        juce::Typeface::createSystemTypefaceFor (f::interSemiBold, f::interSemiBoldSize),
        juce::Typeface::createSystemTypefaceFor (f::interExtraBold, f::interExtraBoldSize),
    };
    // The static lives until the process ends, so the returned reference stays valid for every
    // caller.
    return faces;
}
} // namespace tonveldaudio::a3

#endif
