/*
 * Fixtures for the update check's tests: ManifestServer runs the Python manifest script as a child
 * process, reads its port from a file the script writes and its request log from another.
 * CacheFolder gives each test a private folder and Settings pointing at the cache file inside it.
 * waitFor polls a condition while calling the service's stall watchdog, and manifestText and
 * closedPort supply a manifest body and a port with no listener.
 */
#include "updates/UpdateCheckRig.h"

#include <gtest/gtest.h>

namespace lumetta::updates::testing
{
ManifestServer::ManifestServer()
{
    // Cleared so the loop below reads a port only once the script writes one; until then the text
    // is empty, getIntValue gives 0 and the loop keeps waiting.
    portFile.getFile().deleteFile();
    const bool started = process.start (juce::StringArray { "python3", LUMETTA_MANIFEST_SERVER,
                                                            portFile.getFile().getFullPathName(),
                                                            logFile.getFile().getFullPathName() },
                                        0);
    EXPECT_TRUE (started) << "python3 could not be started";
    // Up to 500 × 10 ms, about 5 s; skipped when the start failed, which leaves port at 0.
    for (int i = 0; started && i < 500 && port == 0; ++i)
    {
        juce::Thread::sleep (10);
        port = portFile.getFile().loadFileAsString().getIntValue();
    }
    EXPECT_NE (port, 0) << "the manifest server did not start";
}

ManifestServer::~ManifestServer()
{
    process.kill();
}

juce::String ManifestServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

juce::StringArray ManifestServer::requests() const
{
    juce::StringArray lines;
    // Blank lines are dropped, so a missing or empty log gives an empty array.
    lines.addLines (logFile.getFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// Tests run side by side in separate processes: the random part keeps two of them from taking
// the same free name at once.
CacheFolder::CacheFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("lumetta-update-check-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), ""))
{
    folder.createDirectory();
}

CacheFolder::~CacheFolder()
{
    folder.deleteRecursively();
}

BetaUpdateService::Settings CacheFolder::settings (const juce::String& manifestUrl) const
{
    return { manifestUrl, file(), "linux" };
}

void CacheFolder::write (const juce::String& text) const
{
    // In a void helper, a failed ASSERT_TRUE returns from this function only, not from the calling
    // test.
    ASSERT_TRUE (file().replaceWithText (text));
}

juce::var CacheFolder::read() const
{
    return juce::JSON::parse (file().loadFileAsString());
}

bool waitFor (BetaUpdateService& service, const std::function<bool()>& done, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0;; ++i)
    {
        if (done())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() - start > timeoutMs)
            return false;
        // i starts at 0, so the watchdog runs on the first pass and then after every tenth 10 ms
        // sleep.
        if (i % 10 == 0)
            service.cancelStalledDownload();
        juce::Thread::sleep (10);
    }
}

juce::String manifestText (int build)
{
    return R"({"schema": 1, "product": "lumetta-beta2", "channel": "beta", "build": )" + juce::String (build)
           + R"(, "platforms": {"linux": true, "macos": true, "windows": true}})";
}

int closedPort()
{
    juce::StreamingSocket probe;
    // Bound and closed again: nothing listens there now.
    probe.createListener (0, "127.0.0.1");
    // Port 0 asked the system for any free port; it is read back before the socket closes.
    const int port = probe.getBoundPort();
    probe.close();
    return port;
}
} // namespace lumetta::updates::testing
