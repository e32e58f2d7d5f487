#pragma once

#include "updates/BetaUpdateService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The footer's UPDATES button: its text follows the process's update service on every info tick,
// and a click opens the menu of what the service knows, the requests it takes and the downloads
// page.
class UpdatesButtonController
{
public:
    enum MenuItem
    {
        checkNowItem = 1,
        automaticItem = 2,
        downloadsItem = 3,
    };

    UpdatesButtonController (juce::TextButton& button, std::shared_ptr<lumetta::updates::BetaUpdateService> service);
    ~UpdatesButtonController();

    // One info tick: "CHECKING..." while a check runs, "UPDATE AVAILABLE" when a newer build is
    // published, else "UPDATES"; set only when it changes.
    void refresh();

    juce::PopupMenu buildMenu() const;
    void handleMenuResult (int itemId);

    // Opens the downloads page; the default browser unless the owner says otherwise.
    std::function<void (const juce::URL&)> openPage = [] (const juce::URL& page) { page.launchInDefaultBrowser(); };

private:
    juce::TextButton& button;
    std::shared_ptr<lumetta::updates::BetaUpdateService> service;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdatesButtonController)
    JUCE_DECLARE_NON_COPYABLE (UpdatesButtonController)
};
