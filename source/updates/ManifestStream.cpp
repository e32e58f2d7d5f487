#include "updates/ManifestStream.h"

#include "updates/FrameworkWebStream.h"

#if ! JUCE_WINDOWS
 #include "updates/PlainHttpStream.h"
#endif

namespace lumetta::updates
{
std::unique_ptr<ManifestStream> ManifestStream::create (const juce::String& url)
{
#if ! JUCE_WINDOWS
    if (url.startsWithIgnoreCase ("http://"))
        return std::make_unique<PlainHttpStream> (url);
#endif
    return std::make_unique<FrameworkWebStream> (url);
}
} // namespace lumetta::updates
