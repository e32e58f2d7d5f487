#pragma once

#include "updates/ManifestStream.h"

#include <atomic>
#include <string>

namespace lumetta::updates
{
// A GET over plain HTTP/1.0 on POSIX sockets. JUCE's own socket client on Linux blocks in
// connect() past its time-out, closes the socket from the cancelling thread while the reader may
// still be using it, and sends without MSG_NOSIGNAL (a peer that resets the connection raises
// SIGPIPE in the host). This one waits only in poll(), on the socket and on a wake pipe that
// cancel() writes to, so a cancel from another thread ends any wait at once, and only the worker
// ever touches the socket. HTTP/1.0 keeps the body's framing to an announced length or the
// connection's end (no chunked encoding).
class PlainHttpStream final : public ManifestStream
{
public:
    explicit PlainHttpStream (juce::String url);
    ~PlainHttpStream() override;

    bool connect (int timeoutMs) override;
    int getStatusCode() override { return statusCode; }
    juce::int64 getTotalLength() override { return announcedLength; }
    int read (char* dest, int maxBytes) override;
    bool isExhausted() override { return exhausted; }
    bool isError() override { return failed; }
    void cancel() override;

private:
    enum class Wait
    {
        ready,
        stopped, // cancelled, timed out or a poll error
    };

    // Waits for `events` on the socket, for at most `timeoutMs` (-1: until cancelled).
    Wait waitFor (short events, int timeoutMs);
    bool openSocket (const juce::String& host, int port, int timeoutMs);
    bool sendRequest (const std::string& request);
    bool readHead();
    int fail();

    const juce::String url;
    int socketFd = -1;
    int wakeRead = -1, wakeWrite = -1;
    std::atomic<bool> cancelled { false };

    int statusCode = 0;
    juce::int64 announcedLength = -1;
    juce::int64 bodyReceived = 0;
    std::string bodyStart; // body bytes that arrived with the head
    std::size_t bodyStartRead = 0;
    bool exhausted = false, failed = false;
};
} // namespace lumetta::updates
