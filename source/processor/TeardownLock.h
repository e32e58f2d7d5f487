#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

// Keeps JUCE's message thread still while a plug-in instance is torn down on another thread.
//
// Hosts destroy plug-ins on whatever thread they like. JUCE's Linux wrappers meanwhile go on
// servicing timers on a message thread of their own: the processor's reconfiguration timer and
// the parameter tree's, whose callbacks would run on members already destroyed and write into
// freed memory. While this lock is held no message, and so no timer callback, runs.
//
// A message thread that does not answer within the limit (blocked, or driven by a host that has
// stopped driving it) is not waited for forever: the teardown then goes on without the lock.
class TeardownLock
{
public:
    TeardownLock() = default;
    ~TeardownLock();

    // Returns at once on the message thread itself, or when there is no message manager.
    void acquire (std::chrono::milliseconds limit);

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (TeardownLock)
};
