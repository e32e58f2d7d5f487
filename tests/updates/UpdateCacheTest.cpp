// The update cache file shared by every process of the user: when a check is due, what survives
// a rewrite, what counts as empty.

#include "updates/PublishedBuild.h"
#include "updates/UpdateCheckRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace lumetta::updates;
using namespace lumetta::updates::testing;

constexpr juce::int64 kHourMs = 3'600'000;

juce::String cacheText (const juce::String& members)
{
    return "{" + members + "}";
}

juce::String cachedManifest (int build)
{
    return "\"manifest\": " + juce::JSON::toString (manifestText (build));
}

// Long enough for a check the worker decided on to reach the server.
void allowAFetchToStart()
{
    juce::Thread::sleep (300);
}
} // namespace

TEST (UpdateCache, TwoProcessesStartingTogetherFetchOnceBetweenThem)
{
    ManifestServer server;
    CacheFolder cache;
    juce::ChildProcess first, second;
    const juce::StringArray probe { LUMETTA_UPDATE_PROBE, server.url ("/valid"), cache.file().getFullPathName() };
    ASSERT_TRUE (first.start (probe));
    ASSERT_TRUE (second.start (probe));
    const auto outputs = first.readAllProcessOutput() + second.readAllProcessOutput();

    EXPECT_EQ (server.requests(), juce::StringArray ("/valid")) << outputs;
    EXPECT_TRUE (outputs.contains ("status 3")) << outputs;
    EXPECT_EQ (publishedBuild (cache.read()["manifest"].toString().toStdString(), "linux"), 74);
}

struct DueCase
{
    const char* name;
    bool hasLastAttempt;
    juce::int64 lastAttemptFromNowMs;
    bool fetches;
};

void PrintTo (const DueCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckDue : public ::testing::TestWithParam<DueCase>
{
};

// The cache holds this build as the latest; the server publishes a newer one.
TEST_P (CheckDue, FetchesOnlyWhenTheLastAttemptIsADayOldOrInTheFuture)
{
    const auto& c = GetParam();
    ManifestServer server;
    CacheFolder cache;
    const auto last = juce::Time::currentTimeMillis() + c.lastAttemptFromNowMs;
    cache.write (cacheText (cachedManifest (73) + (c.hasLastAttempt ? ", \"lastAttempt\": " + juce::String (last) : juce::String())));

    BetaUpdateService service (cache.settings (server.url ("/valid")));
    if (c.fetches)
    {
        ASSERT_TRUE (waitFor (service, [&] { return cache.read()["manifest"].toString().contains ("74"); }));
        EXPECT_EQ (service.getStatus(), UpdateStatus::newerPublished);
        EXPECT_EQ (server.requests().size(), 1);
        EXPECT_GE (static_cast<juce::int64> (cache.read()["lastAttempt"]), juce::Time::currentTimeMillis() - kHourMs);
    }
    else
    {
        ASSERT_TRUE (waitFor (service, [&] { return service.getStatus() == UpdateStatus::latest; }));
        allowAFetchToStart();
        EXPECT_EQ (service.getStatus(), UpdateStatus::latest);
        EXPECT_TRUE (server.requests().isEmpty());
        EXPECT_EQ (static_cast<juce::int64> (cache.read()["lastAttempt"]), last);
    }
}

const DueCase kDueCases[] {
    { "NeverChecked", false, 0, true },
    { "AnHourAgo", true, -kHourMs, false },
    { "AMinuteShortOfADay", true, -(24 * kHourMs - 60'000), false },
    { "ADayAndAMinuteAgo", true, -(24 * kHourMs + 60'000), true },
    { "ClockSetBackAnHour", true, kHourMs, true },
};

INSTANTIATE_TEST_SUITE_P (UpdateCache, CheckDue, ::testing::ValuesIn (kDueCases),
                          [] (const auto& test) { return std::string (test.param.name); });

// The plug-in's build (JUCE's LV2 description step) and hosts scanning plug-ins open an editor
// for a moment: that reaches no server and writes no file.
TEST (UpdateCache, AnEditorOpenForAMomentChecksNothing)
{
    ManifestServer server;
    CacheFolder cache;
    {
        BetaUpdateService service (cache.settings (server.url ("/valid")));
        juce::Thread::sleep (100);
    }
    allowAFetchToStart();
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_FALSE (cache.file().exists());
}

TEST (UpdateCache, AutomaticChecksOffFetchNothingButShowTheCachedAnswerUntilAsked)
{
    ManifestServer server;
    CacheFolder cache;
    cache.write (cacheText ("\"automatic\": false, " + cachedManifest (74)));

    BetaUpdateService service (cache.settings (server.url ("/latest")));
    ASSERT_TRUE (waitFor (service, [&] { return service.getStatus() == UpdateStatus::newerPublished; }));
    allowAFetchToStart();
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_FALSE (service.isAutomatic());
    EXPECT_EQ (service.getPublishedBuild(), 74);

    service.requestCheckNow();
    ASSERT_TRUE (waitFor (service, [&] { return service.getStatus() == UpdateStatus::latest; }));
    EXPECT_EQ (server.requests(), juce::StringArray ("/latest"));
}

// The user's choice is saved for every process, and is not overwritten by the file's old value.
TEST (UpdateCache, TurningAutomaticChecksOffIsWrittenToTheFile)
{
    CacheFolder cache;
    cache.write (cacheText ("\"automatic\": true, \"lastAttempt\": " + juce::String (juce::Time::currentTimeMillis())));
    BetaUpdateService service (cache.settings ("http://127.0.0.1:" + juce::String (closedPort()) + "/"));

    service.toggleAutomatic();
    ASSERT_TRUE (waitFor (service, [&] { return cache.read()["automatic"] == juce::var (false); }));
    EXPECT_FALSE (service.isAutomatic());
}

TEST (UpdateCache, MembersItDoesNotKnowSurviveARewrite)
{
    ManifestServer server;
    CacheFolder cache;
    const juce::String future = R"({"nested": [1, "two", true, {"x": null}], "n": 2.5})";
    cache.write (cacheText ("\"future\": " + future + ", \"note\": \"kept\""));

    BetaUpdateService service (cache.settings (server.url ("/valid")));
    ASSERT_TRUE (waitFor (service, [&] { return cache.read()["manifest"].toString().isNotEmpty(); }));

    const auto file = cache.read();
    EXPECT_EQ (juce::JSON::toString (file["future"], true), juce::JSON::toString (juce::JSON::parse (future), true));
    EXPECT_EQ (file["note"].toString(), "kept");
}

struct DamagedCase
{
    const char* name;
    std::string bytes;
};

void PrintTo (const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedCache : public ::testing::TestWithParam<DamagedCase>
{
};

// Whatever is in the file, it counts as empty: its "automatic": false is not taken, a check is
// due at once, and the file is rewritten whole. Deep nesting and long digit runs would otherwise
// overflow JUCE's parser.
TEST_P (DamagedCache, CountsAsEmpty)
{
    ManifestServer server;
    CacheFolder cache;
    ASSERT_TRUE (cache.file().replaceWithData (GetParam().bytes.data(), GetParam().bytes.size()));

    BetaUpdateService service (cache.settings (server.url ("/valid")));
    // The file is only read here once the fetch shows that it was rewritten: the test's own
    // JSON reading has no bounds.
    ASSERT_TRUE (waitFor (service, [&] { return service.getStatus() == UpdateStatus::newerPublished; }));
    EXPECT_TRUE (service.isAutomatic());
    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_TRUE (waitFor (service, [&] { return cache.read()["manifest"].toString().isNotEmpty(); }));
}

const DamagedCase kDamagedCases[] {
    { "CutShort", R"({"automatic": false, "lastAttempt": )" },
    { "Array", R"([{"automatic": false}])" },
    { "String", R"("automatic")" },
    { "DeepNesting", std::string (100000, '[') },
    { "LongNumber", R"({"automatic": false, "big": 12345678901234567890123})" },
    { "Oversized", std::string (70 * 1024, ' ') + R"({"automatic": false})" },
    { "NotUtf8", "{\"automatic\": false, \"x\": \"\xff\xfe\"}" },
};

INSTANTIATE_TEST_SUITE_P (UpdateCache, DamagedCache, ::testing::ValuesIn (kDamagedCases),
                          [] (const auto& test) { return std::string (test.param.name); });

// A cache that cannot be written would let every process check on every start: no fetch then.
TEST (UpdateCache, ACacheThatCannotBeWrittenPreventsTheFetch)
{
    ManifestServer server;
    CacheFolder cache;
    const auto blocked = cache.file().getParentDirectory().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocked.replaceWithText ("a file where the cache's folder should be"));

    BetaUpdateService service ({ server.url ("/valid"), blocked.getChildFile ("update-check.json"), "linux" });
    ASSERT_TRUE (waitFor (service, [&] { return service.getStatus() == UpdateStatus::failed; }));
    allowAFetchToStart();
    EXPECT_TRUE (server.requests().isEmpty());
}
