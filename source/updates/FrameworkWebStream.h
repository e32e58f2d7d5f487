/*
 * Forwards every ManifestStream call to one juce::WebInputStream, so status, length, end and error
 * come straight from JUCE, and cancel() reaches that stream from whichever thread calls it.
 */
#pragma once

#include "updates/ManifestStream.h"

namespace lumetta::updates
{
// The manifest through JUCE's web stream, for https:// addresses.
class FrameworkWebStream final : public ManifestStream
{
public:
    explicit FrameworkWebStream (const juce::String& url);

    bool connect (int timeoutMs) override;
    int getStatusCode() override { return stream.getStatusCode(); }
    juce::int64 getTotalLength() override { return stream.getTotalLength(); }
    int read (char* dest, int maxBytes) override;
    bool isExhausted() override { return stream.isExhausted(); }
    bool isError() override { return stream.isError(); }
    void cancel() override { stream.cancel(); }

private:
    // Built in the constructor; connect() only configures and opens it.
    juce::WebInputStream stream;
};
} // namespace lumetta::updates
