#include "processor/TeardownLock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

void TeardownLock::acquire (std::chrono::milliseconds limit)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return;

    lock = std::make_unique<juce::MessageManager::Lock>();

    // tryEnter waits until the message thread lets go or abort() is called: the watchdog calls
    // it once the limit has passed.
    std::mutex m;
    std::condition_variable answered;
    bool done = false;
    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> l (m);
        if (! answered.wait_for (l, limit, [&] { return done; }))
            lock->abort();
    });
    held = lock->tryEnter();
    {
        const std::lock_guard<std::mutex> l (m);
        done = true;
    }
    answered.notify_one();
    watchdog.join();
}

TeardownLock::~TeardownLock()
{
    if (held)
        lock->exit();
}
