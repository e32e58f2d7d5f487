// One process of the user running the update check: update-check-probe MANIFEST_URL CACHE_FILE.
// Runs the service until it has an answer or 1.5 s have passed and prints "status N".

#include "updates/BetaUpdateService.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const juce::ScopedJuceInitialiser_GUI juce;
    using lumetta::updates::UpdateStatus;
    lumetta::updates::BetaUpdateService service ({ argv[1], juce::File (argv[2]), "linux" });
    for (int i = 0; i < 150; ++i)
    {
        const auto status = service.getStatus();
        if (status == UpdateStatus::latest || status == UpdateStatus::newerPublished || status == UpdateStatus::failed)
            break;
        juce::Thread::sleep (10);
    }
    std::cout << "status " << static_cast<int> (service.getStatus()) << std::endl;
    return 0;
}
