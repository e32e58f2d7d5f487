/*
 * Adapts juce::WebInputStream to ManifestStream: a GET, since the stream is built with POST off,
 * that never follows redirects and reports a read as -1 once the stream is in error.
 */
#include "updates/FrameworkWebStream.h"

namespace lumetta::updates
{
FrameworkWebStream::FrameworkWebStream (const juce::String& url) : stream (juce::URL (url), false)
{
}

bool FrameworkWebStream::connect (int timeoutMs)
{
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
    return stream.connect (nullptr);
}

int FrameworkWebStream::read (char* dest, int maxBytes)
{
    const int n = stream.read (dest, maxBytes);
    return stream.isError() ? -1 : n;
}
} // namespace lumetta::updates
