#pragma once

#include "editor/HelpTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The full help over the whole editor: the window dimmed, and on it a centred panel with a
// scrolling list (getting started, every control, the hover tip, about) and CLOSE. CLOSE or a
// click outside the panel closes it. It exists only while open, so it always opens at the top.
class HelpOverlay : public juce::Component
{
public:
    using HelpEntry = lumetta::help::Entry;

    HelpOverlay();
    ~HelpOverlay() override;

    // Called after the overlay has hidden itself, from inside its own click; set by the owner.
    std::function<void()> onClose;

    // Opens the help over `parent`, covering it whole, into `overlay`; or, when it is open, closes
    // it. A closing overlay leaves `parent` at once and is deleted once the event that closed it
    // has returned, since that event may be the overlay's own.
    static void toggle (juce::Component& parent, std::unique_ptr<HelpOverlay>& overlay);

    // The panel for an overlay of w × h: up to 720 × 620, 20 pixels inside a smaller overlay.
    static juce::Rectangle<int> panelBounds (int w, int h) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Outside the panel: closes.
    void mouseDown (const juce::MouseEvent& e) override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

private:
    class ContentComponent;

    static void close (juce::Component& parent, std::unique_ptr<HelpOverlay>& overlay);
    void hideAndNotify();

    std::vector<HelpEntry> entries;
    std::vector<juce::String> steps, aboutLines;
    juce::Viewport viewport;
    std::unique_ptr<ContentComponent> content;
    juce::TextButton closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};
