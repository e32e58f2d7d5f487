#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HelpBar;

// Hover help over the editor's canvas. It listens to the mouse over the canvas and everything on
// it; once the mouse has rested on a control with a help text for 2 seconds, the help bar fades
// that text in, and leaving the control fades it out. Moving straight to another control fades
// the old text out at once and shows the new one after its own 2 seconds.
//
// The control is found by where the mouse is, not by which component receives the event: captions
// and readouts let clicks through to the canvas, so they never receive mouse events of their
// own, yet they have help texts. A child of a control (a knob's value box) counts as the control,
// and whatever takes the mouse in front of the controls (the help overlay) hides them.
//
// Message thread only.
class HelpHoverTimer : public juce::Timer, public juce::MouseListener
{
public:
    static constexpr int kRestMs = 2000;

    HelpHoverTimer (juce::Component& canvas, HelpBar& bar);
    ~HelpHoverTimer() override;

    // The control with a help text that the mouse rests on, or null.
    juce::Component* getHoveredComponent() const noexcept { return hovered.getComponent(); }

    void mouseEnter (const juce::MouseEvent& e) override { follow (e); }
    void mouseMove (const juce::MouseEvent& e) override { follow (e); }
    void mouseExit (const juce::MouseEvent& e) override { follow (e); }

    // The 2 seconds are up: shows the rested-on control's text.
    void timerCallback() override;

private:
    void follow (const juce::MouseEvent& e);
    // The control with a help text under a point of the canvas, or null.
    juce::Component* controlAt (juce::Point<int> position);
    // Shown on the canvas, as far as the canvas can tell: it and its parents up to the canvas visible.
    bool isOnCanvas (const juce::Component& c) const;

    juce::Component& canvas;
    HelpBar& bar;
    juce::Component::SafePointer<juce::Component> hovered;

    JUCE_DECLARE_NON_COPYABLE (HelpHoverTimer)
};
