#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Every word of the help: the one-line description of each control that the footer shows on
// hover, and the lists of the help overlay. Kept together so that a control whose behaviour
// changes is described anew in one place.
namespace lumetta::help
{
// Between a hover text's title and its description: " — ".
juce::String separator();

// The footer's text for a control, its title, the separator and its description, found by the
// control's component name or, failing that, its component ID. Empty for a control without one.
juce::String hoverText (const juce::Component& control);

struct Entry
{
    juce::String title, text;
};

// The help overlay's lists, in the order they are shown.
std::vector<juce::String> gettingStartedSteps();
std::vector<Entry> controlEntries();
// A line starting with "#" is a heading; an empty line is a small gap.
std::vector<juce::String> aboutLines();
} // namespace lumetta::help
