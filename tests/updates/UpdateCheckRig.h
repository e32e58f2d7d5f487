#pragma once

#include "updates/BetaUpdateService.h"

#include <juce_core/juce_core.h>

#include <functional>

// What the update check's tests share: the local manifest server, a cache folder of their own,
// and waiting for the worker while playing the message thread's part (the stall watchdog).
namespace lumetta::updates::testing
{
// tests/updates/manifest-server.py on 127.0.0.1, started for one test and killed after it. Its
// answers, by path, are listed in the script.
class ManifestServer
{
public:
    ManifestServer();
    ~ManifestServer();

    juce::String url (const juce::String& path) const;
    // The paths requested so far, in order.
    juce::StringArray requests() const;

private:
    juce::TemporaryFile portFile, logFile;
    juce::ChildProcess process;
    int port = 0;
};

// A cache file in a fresh temporary folder, removed afterwards.
class CacheFolder
{
public:
    CacheFolder();
    ~CacheFolder();

    BetaUpdateService::Settings settings (const juce::String& manifestUrl) const;
    juce::File file() const { return folder.getChildFile ("update-check.json"); }
    void write (const juce::String& text) const;
    // The file's object, or a void var when it is missing or not JSON.
    juce::var read() const;

private:
    juce::File folder;
};

// Polls `done` every 10 ms for up to `timeoutMs`, calling the service's stall watchdog every 100 ms
// as its timer would. True when `done` became true.
bool waitFor (BetaUpdateService& service, const std::function<bool()>& done, int timeoutMs = 10000);

// A manifest with the given build for every platform.
juce::String manifestText (int build);
// The first port on 127.0.0.1 that refuses connections, as found just now.
int closedPort();
} // namespace lumetta::updates::testing
