#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The layer of the canvas that holds one module's controls. It covers the whole canvas, so its
// controls keep their canvas positions, and it is no thing of its own to the user: it draws
// nothing, a click between its controls goes on to whatever lies beneath, and a screen reader
// meets its controls without a group around them.
class ModulePanel : public juce::Component
{
public:
    ModulePanel() { setInterceptsMouseClicks (false, true); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }
};
