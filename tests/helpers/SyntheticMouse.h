#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event at a position in a component's own coordinates, as JUCE would deliver it to that
// component: for calling its mouse handlers directly in headless tests.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys modifiers = {}, int clicks = 1);
