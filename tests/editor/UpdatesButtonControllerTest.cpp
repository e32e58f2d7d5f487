// The UPDATES button's text and menu for each answer of the update service. Each service starts
// from a cache file with automatic checks off, so nothing is fetched unless the menu asks.

#include "editor/UpdatesButtonController.h"

#include <maker/MakerAddresses.h>

#include <gtest/gtest.h>

namespace
{
using lumetta::updates::BetaUpdateService;
using lumetta::updates::UpdateStatus;

// Builds the manifest the cache stores, with `build` spliced in as a number; in the cases below,
// 73 reads as the latest beta and 74 as a newer one. The raw strings spare escaping the quotes,
// and the platform entry matches the "linux" the service is given in start.
juce::String manifest (int build)
{
    return R"({"schema": 1, "product": "lumetta-beta2", "channel": "beta", "build": )" + juce::String (build)
           + R"(, "platforms": {"linux": true}})";
}

// The menu as lines: section headers, items with their id and state, separators.
std::string describe (const juce::PopupMenu& menu)
{
    // Flattens the menu into one string so that a whole menu, headers, separators and item states
    // included, is compared in a single expectation against menuWith's output.
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headers and separators carry no id worth showing, so only plain items get the "id text"
        // form, with " (disabled)" before " (ticked)" when both apply.
        if (item.isSectionHeader)
            lines.add ("# " + item.text);
        else if (item.isSeparator)
            lines.add ("---");
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (disabled)")
                       + (item.isTicked ? " (ticked)" : ""));
    }
    return lines.joinIntoString (" | ").toStdString();
}

// Each call to start replaces the service and controller, so a test may start several times, as
// ShowsTheCachedAnswer does once per case, over the same cache file.
class UpdatesButton : public ::testing::Test
{
protected:
    // A service whose cache holds `members` besides automatic checks off.
    void start (const juce::String& members, const juce::String& manifestUrl = "http://127.0.0.1:1/")
    {
        // The members are spliced in after `false`, so a non-empty `members` must begin with a
        // comma, e.g. `, "manifest": "..."`.
        cacheFile.getFile().replaceWithText ("{\"automatic\": false" + members + "}");
        service = std::make_shared<BetaUpdateService> (BetaUpdateService::Settings { manifestUrl, cacheFile.getFile(), "linux" });
        controller = std::make_unique<UpdatesButtonController> (button, service);
        // Pages are recorded rather than opened, so the downloads item can be checked without
        // leaving the test.
        controller->openPage = [this] (const juce::URL& page) { opened.add (page.toString (true)); };
        // The worker's first pass takes the setting from the file.
        for (int i = 0; i < 300 && service->isAutomatic(); ++i)
            juce::Thread::sleep (10);
        // Up to 300 waits of 10 ms, about 3 s, for the worker to read the file; as a fatal
        // assertion inside a helper it ends only start, not the calling test.
        ASSERT_FALSE (service->isAutomatic());
    }

    // Polls for about 3 s at most, then refreshes the controller whether or not the status
    // arrived, so the button text always matches the status that is returned.
    bool waitForStatus (UpdateStatus wanted)
    {
        for (int i = 0; i < 300 && service->getStatus() != wanted; ++i)
            juce::Thread::sleep (10);
        controller->refresh();
        return service->getStatus() == wanted;
    }

    // Declared first and so destroyed last: the controller goes before the service and the button
    // it was given, and the cache file outlives them all.
    juce::TemporaryFile cacheFile { ".json" };
    juce::TextButton button { "UPDATES" };
    std::shared_ptr<BetaUpdateService> service;
    std::unique_ptr<UpdatesButtonController> controller;
    juce::StringArray opened;
};

// The menu's fixed items in describe's form, all enabled and none ticked, as with automatic checks
// off.
const juce::StringArray kItems { "1 Check for updates now", "2 Automatic checks (once a day)", "---",
                                 "3 Open beta downloads and instructions" };

std::string menuWith (const juce::StringArray& headers, const juce::StringArray& items = kItems)
{
    auto lines = headers;
    lines.addArray (items);
    return lines.joinIntoString (" | ").toStdString();
}
} // namespace

TEST_F (UpdatesButton, ShowsTheCachedAnswer)
{
    struct Case
    {
        const char* cached;
        UpdateStatus status;
        const char* text;
        juce::StringArray headers;
    };
    const Case cases[] {
        { "", UpdateStatus::unknown, "UPDATES", { "# v2.0.0-beta.73" } },
        { "73", UpdateStatus::latest, "UPDATES", { "# v2.0.0-beta.73", "# You have the latest published beta" } },
        { "74", UpdateStatus::newerPublished, "UPDATE AVAILABLE", { "# v2.0.0-beta.73", "# beta.74 is available" } },
        { "failed", UpdateStatus::failed, "UPDATES", { "# v2.0.0-beta.73", "# Could not check. Try again later." } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cached);
        const juce::String cached (c.cached);
        // The manifest is kept as a JSON string inside the cache, so toString quotes and escapes
        // it; an empty string there stands for a failed check.
        start (cached.isEmpty()           ? juce::String()
               : cached == "failed" ? juce::String (", \"manifest\": \"\"")
                                    : ", \"manifest\": " + juce::JSON::toString (manifest (cached.getIntValue())));
        // An unknown status may hold before the worker has read the cache at all, so waiting for
        // it would prove nothing.
        if (c.status != UpdateStatus::unknown)
        {
            ASSERT_TRUE (waitForStatus (c.status));
        }
        controller->refresh();
        EXPECT_EQ (button.getButtonText(), c.text);
        EXPECT_EQ (describe (controller->buildMenu()), menuWith (c.headers));
    }
}

// A check on a server that accepts and never answers: the button says so, the menu cannot start
// another, and the service still goes at once.
TEST_F (UpdatesButton, ShowsARunningCheckAndOffersNoSecond)
{
    juce::StreamingSocket silentServer;
    // Port 0 lets the system pick a free port; the listener never accepts or answers, so the check
    // stays in `checking`.
    ASSERT_TRUE (silentServer.createListener (0, "127.0.0.1"));
    start ({}, "http://127.0.0.1:" + juce::String (silentServer.getBoundPort()) + "/manifest.json");

    controller->handleMenuResult (UpdatesButtonController::checkNowItem);
    ASSERT_TRUE (waitForStatus (UpdateStatus::checking));
    EXPECT_EQ (button.getButtonText(), "CHECKING...");
    EXPECT_EQ (describe (controller->buildMenu()),
               menuWith ({ "# v2.0.0-beta.73" }, { "1 Check for updates now (disabled)", "2 Automatic checks (once a day)",
                                                  "---", "3 Open beta downloads and instructions" }));

    // Even with the request still hanging, tearing down the controller and then the service must
    // finish within 100 ms.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    controller.reset();
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
}

TEST_F (UpdatesButton, MenuTogglesAutomaticChecksAndOpensTheDownloadsPage)
{
    start ({});
    controller->handleMenuResult (UpdatesButtonController::automaticItem);
    EXPECT_TRUE (service->isAutomatic());
    EXPECT_NE (describe (controller->buildMenu()).find ("2 Automatic checks (once a day) (ticked)"), std::string::npos);

    controller->handleMenuResult (UpdatesButtonController::downloadsItem);
    controller->handleMenuResult (0); // dismissed
    // A one-entry array shows that the downloads item opened exactly that page and the dismissal
    // (result 0) opened nothing.
    EXPECT_EQ (opened, juce::StringArray (lumetta::maker::kBetaDownloadsUrl));
}
