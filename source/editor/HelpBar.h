#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The footer under the display area: the build's version at its left and, centred, the maker's
// mark, which cross-fades with the description of the control the mouse rests on. The fades run
// on the bar's own 33 ms timer, 0.21 of full opacity a tick, so a whole fade takes five ticks.
// It takes no clicks: the canvas beneath it gets them. Message thread only.
class HelpBar : public juce::Component, public juce::Timer
{
public:
    static constexpr int kFadeIntervalMs = 33;
    static constexpr float kFadeStep = 0.21f;

    HelpBar();

    // Fades `helpText` ("TITLE — description") in; nothing changes when it is already the text.
    void show (const juce::String& helpText);
    // Fades the text out, and the maker's mark back in.
    void fadeOut();

    // The SIDECHAIN module's accent colours instead of the PHASE module's.
    void setSidechainTheme (bool sidechain);

    const juce::String& getText() const noexcept { return text; }
    float getAlpha() const noexcept { return alpha; }

    void paint (juce::Graphics& g) override;
    // One step of the fade.
    void timerCallback() override;

private:
    void paintMark (juce::Graphics& g, float opacity) const;
    void paintText (juce::Graphics& g, float versionWidth) const;

    bool sidechainTheme = false;
    juce::String text;
    float alpha = 0.0f, targetAlpha = 0.0f;
};
