#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The PHASE and SIDECHAIN tabs of the header. Fixed geometry: two 110-pixel pills with a 4-pixel
// gap, whatever the component's width.
class ModuleTabBar : public juce::Component
{
public:
    static const juce::Colour kPhaseAccent;
    static const juce::Colour kSidechainAccent;
    static const juce::Colour kInactiveLabel;
    static const juce::Colour kDotDim;

    int getCurrentTab() const noexcept { return currentTab; }
    // For the owner, when it opens on a module by itself; calls no onChange, like any setter.
    void setCurrentTab (int tab)
    {
        if (tab != currentTab)
        {
            currentTab = tab;
            repaint();
        }
    }

    // The SIDECHAIN tab's dot shows whether the ducking module is on. Repaints only on a change;
    // returns whether it changed.
    bool setSidechainDotLit (bool lit);
    bool isSidechainDotLit() const noexcept { return sidechainDotLit; }

    std::function<void (int)> onChange;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // The tab under a point, or -1 in the gap and outside.
    int tabAt (juce::Point<float> position) const noexcept;

private:
    void drawTab (juce::Graphics& g, float x, float width, const juce::String& text, bool active,
                  juce::Colour tabAccent, bool dotLit, bool sidechainTheme) const;

    int currentTab = 0;
    bool sidechainDotLit = false;
};
