/*
 * Keeps the footer button in step with the update service. refresh rewrites the label from the
 * service's status. A click builds a menu from that same status and shows it asynchronously, and
 * handleMenuResult turns the chosen item into a service request or a call to openPage. The click
 * handler captures the controller, and the menu callback reaches it only through a weak reference.
 */
#include "editor/UpdatesButtonController.h"

#include "updates/RunningBuild.h"

#include <maker/MakerAddresses.h>

using lumetta::updates::UpdateStatus;

UpdatesButtonController::UpdatesButtonController (juce::TextButton& b,
                                                  std::shared_ptr<lumetta::updates::BetaUpdateService> s)
    : button (b), service (std::move (s))
{
    button.onClick = [this]
    {
        // The menu shows asynchronously; a choice that arrives after the editor closed is dropped.
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                   [self = juce::WeakReference<UpdatesButtonController> (this)] (int result)
                                   {
                                       // A dismissed menu reports 0, which matches no item, so
                                       // nothing happens.
                                       if (auto* controller = self.get())
                                           controller->handleMenuResult (result);
                                   });
    };
}

UpdatesButtonController::~UpdatesButtonController()
{
    // The click handler captures this, so it is cleared here to keep the button from calling into
    // a destroyed controller.
    button.onClick = nullptr;
}

void UpdatesButtonController::refresh()
{
    const auto status = service->getStatus();
    // Latest, failed and any other status show the plain "UPDATES" label.
    const juce::String text = status == UpdateStatus::checking         ? "CHECKING..."
                              : status == UpdateStatus::newerPublished ? "UPDATE AVAILABLE"
                                                                       : "UPDATES";
    // Comparing first skips setting the same text again on every tick.
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

juce::PopupMenu UpdatesButtonController::buildMenu() const
{
    const auto status = service->getStatus();
    juce::PopupMenu menu;
    menu.addSectionHeader (lumetta::updates::runningVersionText());
    // A checking status adds no header, so the menu shows only the version line.
    if (status == UpdateStatus::latest)
        menu.addSectionHeader ("You have the latest published beta");
    else if (status == UpdateStatus::newerPublished)
        menu.addSectionHeader ("beta." + juce::String (service->getPublishedBuild()) + " is available");
    else if (status == UpdateStatus::failed)
        menu.addSectionHeader ("Could not check. Try again later.");

    // Disabled while a check runs, so the menu cannot queue a second check.
    menu.addItem (checkNowItem, "Check for updates now", status != UpdateStatus::checking);
    // The tick shows the service's current setting; choosing the item toggles it.
    menu.addItem (automaticItem, "Automatic checks (once a day)", true, service->isAutomatic());
    menu.addSeparator();
    menu.addItem (downloadsItem, "Open beta downloads and instructions");
    return menu;
}

void UpdatesButtonController::handleMenuResult (int itemId)
{
    if (itemId == checkNowItem)
        service->requestCheckNow();
    else if (itemId == automaticItem)
        service->toggleAutomatic();
    else if (itemId == downloadsItem)
        openPage (juce::URL (lumetta::maker::kBetaDownloadsUrl));
}
