#pragma once

#include "updates/ManifestStream.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace lumetta::updates
{
enum class UpdateStatus : int
{
    unknown = 0,
    checking = 1,
    latest = 2,         // this build is the latest published
    newerPublished = 3,
    failed = 4,
};

// Finds out, at most once a day and on demand, whether a newer beta build is published. One per
// process, shared by every open editor; its worker thread is the plug-in's only network code and
// never meets the audio thread. What it knows is kept in a small cache file shared by every
// process of the user, so several hosts running the plug-in check once a day between them.
//
// The editor only reads the atomics and sets requests; the worker takes the inter-process lock
// only to read or write the cache, never during a download. A download that stalls for 5 s is
// cancelled by a 100 ms timer on the message thread, and destruction cancels whatever runs, so
// no server can hold up an editor's closing.
class BetaUpdateService : private juce::Thread, private juce::Timer
{
public:
    struct Settings
    {
        juce::String manifestUrl;
        juce::File cacheFile;
        juce::String platform; // the manifest's key for this system: "linux", "windows", "macos"
    };

    // The maker's manifest address, the user's cache file and this system's key, as shipped.
    static Settings shippedSettings();

    // The process's service: the one that exists, else a new one made from `settingsIfNew`. The
    // plug-in always passes the shipped settings; a test process makes it first with its own.
    // The last holder to let go destroys it.
    static std::shared_ptr<BetaUpdateService> getShared (const Settings& settingsIfNew = shippedSettings());

    // Starts the worker at once: its first pass shows the cached answer; a check that is due
    // starts half a second later, unless the service is gone by then.
    explicit BetaUpdateService (Settings settings);
    ~BetaUpdateService() override;

    // Ignored while a check runs.
    void requestCheckNow();
    void toggleAutomatic();

    UpdateStatus getStatus() const noexcept { return status.load(); }
    int getPublishedBuild() const noexcept { return publishedBuild.load(); }
    bool isAutomatic() const noexcept { return automatic.load(); }

    // The stall watchdog: cancels a download running for 5 s or more. The service's own timer
    // calls it every 100 ms on the message thread; a process without a running message loop
    // calls it itself.
    void cancelStalledDownload();

private:
    void run() override;
    void timerCallback() override { cancelStalledDownload(); }

    // Tries the inter-process lock until it is held; false when the thread is told to exit
    // first (after one short last try, so that a pending setting can still be saved).
    bool enterFileLock();
    std::optional<std::string> download();
    void showBuild (int build);
    void cancelStream();

    const Settings settings;
    juce::InterProcessLock fileLock { "LumettaBeta2UpdateCheck" };

    std::atomic<bool> automatic { true };
    std::atomic<bool> checkNow { false };
    std::atomic<bool> settingsChanged { false };
    std::atomic<UpdateStatus> status { UpdateStatus::unknown };
    std::atomic<int> publishedBuild { 0 };
    std::atomic<double> downloadStartedMs { 0.0 };

    juce::CriticalSection settingsLock;
    juce::CriticalSection streamLock;
    std::unique_ptr<ManifestStream> stream;
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetaUpdateService)
};
} // namespace lumetta::updates
