/*
 * Finds the control with help under the mouse and times the rest on it. Every enter, move or exit
 * over the canvas or its children runs follow. follow hit-tests the canvas by position, fades the
 * bar out when the control changes and restarts the 2 s timer for the new one. The timer fires
 * once, checks that the control is still shown, and hands its text to the bar.
 */
#include "editor/HelpHoverTimer.h"

#include "editor/HelpBar.h"
#include "editor/HelpTexts.h"

namespace
{
bool hasHelp (const juce::Component& c)
{
    return lumetta::help::hoverText (c).isNotEmpty();
}

// The front-most component under a point (in parent's coordinates) that either takes the mouse
// itself or has a help text, searching children before their parents.
juce::Component* componentAt (juce::Component& parent, juce::Point<int> position)
{
    // Children are tried from the last, which is the front-most, back to the first.
    for (int i = parent.getNumChildComponents(); --i >= 0;)
    {
        auto& child = *parent.getChildComponent (i);
        const auto local = child.getLocalPoint (&parent, position);
        if (! child.isVisible() || ! child.getLocalBounds().contains (local))
            continue;

        bool clickable = false, childrenClickable = false;
        child.getInterceptsMouseClicks (clickable, childrenClickable);
        // The search goes into a child only if the child lets its children take clicks, and a hit
        // found inside wins over the child itself.
        if (childrenClickable)
            if (auto* inner = componentAt (child, local))
                return inner;
        // A child that takes no clicks and has no help is passed over, so the search moves on to
        // what lies behind it.
        if (clickable || hasHelp (child))
            return &child;
    }
    return nullptr;
}
} // namespace

HelpHoverTimer::HelpHoverTimer (juce::Component& c, HelpBar& b) : canvas (c), bar (b)
{
    canvas.addMouseListener (this, true);
}

HelpHoverTimer::~HelpHoverTimer()
{
    canvas.removeMouseListener (this);
}

juce::Component* HelpHoverTimer::controlAt (juce::Point<int> position)
{
    if (! canvas.getLocalBounds().contains (position))
        return nullptr;
    // The search climbs from the hit to the first ancestor with help, stopping short of the
    // canvas, so a knob's value box resolves to the knob.
    for (auto* c = componentAt (canvas, position); c != nullptr && c != &canvas; c = c->getParentComponent())
        if (hasHelp (*c))
            return c;
    return nullptr;
}

void HelpHoverTimer::follow (const juce::MouseEvent& e)
{
    auto* control = controlAt (e.getEventRelativeTo (&canvas).getPosition());
    // Moving within the same control, or over no control at all, leaves the timer running.
    if (control == hovered.getComponent())
        return;

    if (hovered != nullptr)
    {
        hovered = nullptr;
        stopTimer();
        bar.fadeOut();
    }
    if (control != nullptr)
    {
        hovered = control;
        startTimer (kRestMs);
    }
}

bool HelpHoverTimer::isOnCanvas (const juce::Component& c) const
{
    // A null parent before reaching the canvas means the component has been removed; a hidden
    // ancestor means it is not shown.
    for (auto* p = &c; p != &canvas; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    return true;
}

void HelpHoverTimer::timerCallback()
{
    // The timer fires once for each rest.
    stopTimer();
    // The control may have been hidden (a module switch) or removed while the mouse rested.
    if (hovered == nullptr || ! isOnCanvas (*hovered))
        return;
    if (const auto text = lumetta::help::hoverText (*hovered); text.isNotEmpty())
        bar.show (text);
}
