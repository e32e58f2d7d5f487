#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumetta::tools
{
// A component and its children drawn by JUCE's software renderer, without any display: the
// image is the component's own size times `scale`, drawn in its local coordinates.
juce::Image snapshot (juce::Component& component, float scale = 1.0f);
} // namespace lumetta::tools
