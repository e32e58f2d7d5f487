// The update service against a real HTTP server on 127.0.0.1, one case per way a server can answer.

#include "updates/PublishedBuild.h"
#include "updates/UpdateCheckRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace lumetta::updates;
using namespace lumetta::updates::testing;

struct ServerCase
{
    const char* name;
    const char* path; // nullptr: a port that refuses the connection
    UpdateStatus status;
    int build;
    // How long the check may take: the two stalls run until the 5 s watchdog ends them.
    double minSeconds, maxSeconds;
};

void PrintTo (const ServerCase& c, std::ostream* os)
{
    *os << c.name;
}

const ServerCase kServerCases[] {
    { "Valid", "/valid", UpdateStatus::newerPublished, 74, 0.0, 3.0 },
    { "ValidThisBuild", "/latest", UpdateStatus::latest, 73, 0.0, 3.0 },
    { "Exactly4096BytesUnannounced", "/valid-4096-unannounced", UpdateStatus::newerPublished, 74, 0.0, 3.0 },
    { "NotFound", "/not-found", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "Announced4097Bytes", "/announced-4097", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "Unannounced4097Bytes", "/unannounced-4097", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "EndlessBody", "/endless", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "AcceptsAndNeverAnswers", "/stall", UpdateStatus::failed, 0, 4.9, 7.0 },
    { "StallsInTheBody", "/stall-body", UpdateStatus::failed, 0, 4.9, 7.0 },
    { "ConnectionRefused", nullptr, UpdateStatus::failed, 0, 0.0, 3.0 },
    { "NineLevelsDeep", "/deep", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "BuildAsString", "/wrong-types", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "Redirect", "/redirect", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "HeadOver8KiB", "/huge-head", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "ChunkedBody", "/chunked", UpdateStatus::failed, 0, 0.0, 3.0 },
    { "BodyShorterThanAnnounced", "/cut-short", UpdateStatus::failed, 0, 0.0, 3.0 },
};

class ServerAnswers : public ::testing::TestWithParam<ServerCase>
{
protected:
    juce::String address() const
    {
        const auto& c = GetParam();
        return c.path != nullptr ? server.url (c.path) : "http://127.0.0.1:" + juce::String (closedPort()) + "/valid";
    }

    ManifestServer server;
    CacheFolder cache;
};

bool settled (const CacheFolder& cache, const BetaUpdateService& service)
{
    const auto s = service.getStatus();
    return (s == UpdateStatus::latest || s == UpdateStatus::newerPublished || s == UpdateStatus::failed)
           && cache.read()["manifest"].isString();
}
} // namespace

// Every answer ends in its status, with the fetch's time and its manifest (or "" for none) in
// the cache; the first check runs at once since an empty cache makes it due.
TEST_P (ServerAnswers, EndInTheirStatusWithTheCacheToMatch)
{
    const auto& c = GetParam();
    const auto before = juce::Time::currentTimeMillis();
    BetaUpdateService service (cache.settings (address()));

    ASSERT_TRUE (waitFor (service, [&] { return settled (cache, service); }));
    const double seconds = static_cast<double> (juce::Time::currentTimeMillis() - before) / 1000.0;

    EXPECT_EQ (service.getStatus(), c.status);
    EXPECT_EQ (service.getPublishedBuild(), c.build);
    EXPECT_GE (seconds, c.minSeconds);
    EXPECT_LE (seconds, c.maxSeconds);

    const auto file = cache.read();
    const auto manifest = file["manifest"].toString();
    if (c.build > 0)
    {
        EXPECT_EQ (publishedBuild (manifest.toStdString(), "linux"), c.build);
    }
    else
    {
        EXPECT_EQ (manifest, "");
    }
    EXPECT_GE (static_cast<juce::int64> (file["lastAttempt"]), before);
    EXPECT_TRUE (file["automatic"].isBool() && static_cast<bool> (file["automatic"]));

    // One request: a redirect is not followed.
    if (c.path != nullptr)
    {
        EXPECT_EQ (server.requests(), juce::StringArray (c.path));
    }
}

// Closing the last editor destroys the service; whatever the server does, that takes less than
// 100 ms, and a check cut short that way leaves no failure in the cache for the other processes.
TEST_P (ServerAnswers, DestructionDuringTheCheckTakesUnder100Ms)
{
    auto service = std::make_unique<BetaUpdateService> (cache.settings (address()));
    waitFor (*service, [&] { return service->getStatus() != UpdateStatus::unknown; }, 3000);
    // The stalls are caught while the worker waits on them.
    if (GetParam().minSeconds > 0.0)
        juce::Thread::sleep (300);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
    if (GetParam().minSeconds > 0.0)
    {
        EXPECT_FALSE (cache.read()["manifest"].isString());
    }
}

INSTANTIATE_TEST_SUITE_P (UpdateService, ServerAnswers, ::testing::ValuesIn (kServerCases),
                          [] (const auto& test) { return std::string (test.param.name); });
