#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A row of equal-width text segments, exactly one selected. The owner sets the members directly
// and repaints; setting `selected` from code never calls onChange.
class SegmentedControl : public juce::Component
{
public:
    juce::StringArray items;
    int selected = 0;
    juce::Colour accent;
    juce::Font font { juce::FontOptions {} };
    std::function<void (int)> onChange;

    void paint (juce::Graphics& g) override;
    // The choice is made on release, so a press can still be dragged off to another segment.
    void mouseUp (const juce::MouseEvent& e) override;

    // The segment a release at x picks: the segments as drawn, inside the 3-pixel border; the
    // border and anything beyond the ends pick the end segments. -1 when there are no items.
    int indexAt (float x) const noexcept;
};
