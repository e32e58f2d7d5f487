#include "updates/BetaUpdateService.h"

#include "updates/PublishedBuild.h"
#include "updates/RunningBuild.h"
#include "updates/UpdateCache.h"

#include <maker/MakerAddresses.h>

#include <mutex>

namespace lumetta::updates
{
namespace
{
constexpr int kConnectTimeoutMs = 3000;
constexpr double kStallMs = 5000.0;
constexpr int kReadChunkBytes = 512;
constexpr juce::int64 kDayMs = 86'400'000;
constexpr int kIdleWaitMs = 60'000;
// An automatic check waits until an editor has stayed open this long. JUCE's LV2 build step
// (which writes the description of the editor) and hosts scanning plug-ins open an editor for a
// moment; they must neither reach the network nor use up the user's check of the day.
constexpr int kFirstCheckDelayMs = 500;
constexpr int kLockRetryMs = 250;
// When closing with a setting still to save: how long another process may keep the cache locked
// before the setting is given up rather than the closing held up.
constexpr int kLastLockTryMs = 40;

UpdateStatus statusForBuild (int build)
{
    if (build == 0)
        return UpdateStatus::failed;
    return build > kRunningBuild ? UpdateStatus::newerPublished : UpdateStatus::latest;
}

juce::int64 lastAttempt (const juce::var& cache)
{
    const auto& v = cache["lastAttempt"];
    return v.isInt() || v.isInt64() ? static_cast<juce::int64> (v) : 0;
}

// The body of a 200 response of at most 4096 bytes, announced or not, read to its end without error.
std::optional<std::string> readManifest (ManifestStream& s)
{
    if (! s.connect (kConnectTimeoutMs) || s.getStatusCode() != 200 || s.getTotalLength() > kMaxManifestBytes)
        return {};

    std::string text;
    char chunk[kReadChunkBytes];
    while (! s.isExhausted())
    {
        const int n = s.read (chunk, kReadChunkBytes);
        if (n < 0 || s.isError())
            return {};
        text.append (chunk, static_cast<std::size_t> (n));
        if (text.size() > static_cast<std::size_t> (kMaxManifestBytes))
            return {};
    }
    if (s.isError())
        return {};
    return text;
}
} // namespace

BetaUpdateService::Settings BetaUpdateService::shippedSettings()
{
    const auto data = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    const auto base = data.getChildFile ("Application Support");
    const char* platform = "macos";
#elif JUCE_WINDOWS
    const auto base = data;
    const char* platform = "windows";
#else
    const auto base = data;
    const char* platform = "linux";
#endif
    return { maker::kBetaManifestUrl, base.getChildFile ("Tonveld Audio/LumettaBeta2/update-check.json"), platform };
}

std::shared_ptr<BetaUpdateService> BetaUpdateService::getShared (const Settings& settingsIfNew)
{
    static std::mutex mutex;
    static std::weak_ptr<BetaUpdateService> shared;
    const std::lock_guard<std::mutex> lock (mutex);
    auto service = shared.lock();
    if (service == nullptr)
    {
        service = std::make_shared<BetaUpdateService> (settingsIfNew);
        shared = service;
    }
    return service;
}

BetaUpdateService::BetaUpdateService (Settings s) : juce::Thread ("Lumetta beta update check"), settings (std::move (s))
{
    startThread (juce::Thread::Priority::background);
    startTimer (100);
}

BetaUpdateService::~BetaUpdateService()
{
    stopTimer();
    signalThreadShouldExit();
    cancelStream();
    for (;;)
    {
        wake.signal();
        if (waitForThreadToExit (25))
            break;
        cancelStream();
    }
    const juce::ScopedLock sl (streamLock);
    stream.reset();
}

void BetaUpdateService::requestCheckNow()
{
    if (status.load() == UpdateStatus::checking)
        return;
    checkNow = true;
    wake.signal();
}

void BetaUpdateService::toggleAutomatic()
{
    {
        const juce::ScopedLock sl (settingsLock);
        automatic = ! automatic.load();
        settingsChanged = true;
    }
    wake.signal();
}

void BetaUpdateService::cancelStalledDownload()
{
    const double started = downloadStartedMs.load();
    if (started > 0.0 && juce::Time::getMillisecondCounterHiRes() - started >= kStallMs)
        cancelStream();
}

void BetaUpdateService::cancelStream()
{
    const juce::ScopedLock sl (streamLock);
    if (stream != nullptr)
        stream->cancel();
}

void BetaUpdateService::showBuild (int build)
{
    publishedBuild = build;
    status = statusForBuild (build);
}

bool BetaUpdateService::enterFileLock()
{
    for (;;)
    {
        if (threadShouldExit())
            return fileLock.enter (kLastLockTryMs);
        if (fileLock.enter (0))
            return true;
        wake.wait (kLockRetryMs);
    }
}

std::optional<std::string> BetaUpdateService::download()
{
    status = UpdateStatus::checking;
    ManifestStream* current = nullptr;
    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return {};
        stream = ManifestStream::create (settings.manifestUrl);
        current = stream.get();
        downloadStartedMs = juce::Time::getMillisecondCounterHiRes();
    }

    // Only this thread replaces or deletes the stream, so it is read here without the lock,
    // which the watchdog and the destructor need free to cancel it.
    auto text = readManifest (*current);

    downloadStartedMs = 0.0;
    const juce::ScopedLock sl (streamLock);
    stream.reset();
    return text;
}

void BetaUpdateService::run()
{
    const auto platform = settings.platform.toStdString();
    for (bool firstPass = true;; firstPass = false)
    {
        if (! enterFileLock())
            return;
        auto cache = cache::read (settings.cacheFile);

        bool changed = false;
        {
            // The file is the shared truth unless the user has just changed the setting here.
            const juce::ScopedLock sl (settingsLock);
            changed = settingsChanged.exchange (false);
            if (! changed && cache["automatic"].isBool())
                automatic = static_cast<bool> (cache["automatic"]);
        }

        const auto now = juce::Time::currentTimeMillis();
        const auto last = lastAttempt (cache);
        // A clock set back before the last attempt makes a check due rather than postponing it.
        const bool due = automatic && (last < 1 || now - last >= kDayMs || now < last);
        const bool asked = checkNow.exchange (false);
        const bool fetch = ! threadShouldExit() && (asked || (due && ! firstPass));

        // The cached answer shows at once, before a due fetch completes.
        const auto& cached = cache["manifest"];
        if ((firstPass || ! fetch) && cached.isString())
            showBuild (updates::publishedBuild (cached.toString().toStdString(), platform));

        bool written = true;
        if (changed || fetch)
        {
            auto* object = cache.getDynamicObject();
            object->setProperty ("automatic", automatic.load());
            if (fetch)
                object->setProperty ("lastAttempt", now);
            written = cache::write (settings.cacheFile, cache);
        }
        fileLock.exit();

        if (fetch && ! written)
            showBuild (0);
        else if (fetch)
        {
            const auto text = download();
            // A download cut short by the closing of the last editor is no answer: the cache keeps
            // the previous one rather than a failure nobody saw.
            if (text.has_value() || ! threadShouldExit())
            {
                const int build = text.has_value() ? updates::publishedBuild (*text, platform) : 0;
                showBuild (build);
                if (enterFileLock())
                {
                    const auto manifest = build >= 1 ? juce::String::fromUTF8 (text->data(), static_cast<int> (text->size()))
                                                     : juce::String();
                    auto again = cache::read (settings.cacheFile);
                    again.getDynamicObject()->setProperty ("manifest", manifest);
                    cache::write (settings.cacheFile, again);
                    fileLock.exit();
                }
            }
        }

        if (threadShouldExit() && ! settingsChanged)
            return;
        wake.wait (threadShouldExit() ? 1 : (firstPass ? kFirstCheckDelayMs : kIdleWaitMs));
    }
}
} // namespace lumetta::updates
