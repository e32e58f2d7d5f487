#pragma once

#include "updates/BetaUpdateService.h"

#include <memory>

namespace lumetta::tools
{
// The update service for a program that opens editors without being the plug-in (lumetta-shot,
// the test programs). Made before any editor, it is the one they share: it keeps its cache in a
// temporary file with automatic checks off, and its manifest address is a closed port on this
// machine, so those editors neither reach the network nor touch the user's own update cache.
class QuietUpdateService
{
public:
    QuietUpdateService();

private:
    juce::TemporaryFile cache { ".json" };
    std::shared_ptr<updates::BetaUpdateService> service;
};
} // namespace lumetta::tools
