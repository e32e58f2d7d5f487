#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace lumetta::updates
{
// One download of the manifest. The update worker connects and reads; any other thread may
// cancel, which ends a connect or read in progress as a failure. Redirects are never followed:
// the manifest address is the maker's own, and a server that points elsewhere gets no request.
class ManifestStream
{
public:
    virtual ~ManifestStream() = default;

    // Connects within `timeoutMs`, sends the request and reads the response head. False on any
    // failure or a cancel.
    virtual bool connect (int timeoutMs) = 0;
    virtual int getStatusCode() = 0;
    // The body length the server announced, -1 when it announced none.
    virtual juce::int64 getTotalLength() = 0;
    // Bytes read into `dest` (0 at the end of the body), or -1 on failure or a cancel.
    virtual int read (char* dest, int maxBytes) = 0;
    virtual bool isExhausted() = 0;
    virtual bool isError() = 0;
    // Callable from any thread while the stream exists.
    virtual void cancel() = 0;

    // Plain http:// addresses get a client of Lumetta's own whose every wait a cancel ends;
    // https:// goes through JUCE's web stream and the system's TLS (on Linux, JUCE is built
    // without curl and has none, so such an address fails at once without any traffic).
    static std::unique_ptr<ManifestStream> create (const juce::String& url);
};
} // namespace lumetta::updates
