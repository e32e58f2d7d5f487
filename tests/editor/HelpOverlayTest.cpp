// The help overlay: its panel at the editor's size and in a smaller window, drawn headless with
// the colours of its parts, and how it opens and closes in the editor. Closing happens inside the
// overlay's own click, so it must outlive that click; the sanitizer build checks that it does.

#include "common/ComponentSnapshot.h"
#include "editor/HelpOverlay.h"
#include "helpers/ColourMatch.h"
#include "helpers/EditorFixture.h"
#include "helpers/Screenshot.h"
#include "helpers/SyntheticMouse.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

#include <gtest/gtest.h>

// What JUCE's Linux message loop runs: one message at a time.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
HelpOverlay* openOverlay (EditorFixture& f)
{
    for (auto* c : f.content().getChildren())
        if (auto* overlay = dynamic_cast<HelpOverlay*> (c))
            return overlay;
    return nullptr;
}

void click (juce::Component& c, juce::Point<float> position)
{
    c.mouseDown (mouseEventAt (c, position));
    c.mouseUp (mouseEventAt (c, position));
}

void pressHelp (EditorFixture& f)
{
    auto& button = f.child ("helpButton");
    click (button, button.getLocalBounds().getCentre().toFloat());
}

// Runs the message loop until `overlay` is gone, or a generous number of messages later.
bool deletedSoon (const juce::Component::SafePointer<HelpOverlay>& overlay)
{
    for (int i = 0; i < 1000 && overlay != nullptr; ++i)
        juce::detail::dispatchNextMessageOnSystemQueue (true);
    return overlay == nullptr;
}

// Panel colours at points of a render whose panel is `panel`.
void expectPanelColours (const juce::Image& image, juce::Rectangle<int> panel, const juce::String& label)
{
    const auto x0 = panel.getX(), y0 = panel.getY();
    EXPECT_EQ (image.getPixelAt (x0 + 10, panel.getBottom() - 20), Colors::panelBackground) << label; // beside CLOSE
    EXPECT_EQ (image.getPixelAt (x0, panel.getCentreY()), Colors::panelBorder) << label;
    EXPECT_EQ (image.getPixelAt (panel.getRight() - 1, panel.getCentreY()), Colors::panelBorder) << label;
    EXPECT_EQ (image.getPixelAt (panel.getCentreX(), y0 + 1), Colors::accent) << label; // the accent strip
    EXPECT_EQ (image.getPixelAt (panel.getCentreX(), y0 + 3), Colors::panelBackground) << label;
    EXPECT_TRUE (closeTo (image.getPixelAt (x0 + 200, y0 + 62),
                          Colors::panelBackground.overlaidWith (Colors::panelBorder.withAlpha (juce::uint8 { 0x80 }))))
        << label;
}
} // namespace

TEST (HelpOverlay, PanelIsCentredAtUpTo720By620WithItsColours)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> panel;
    };
    for (const auto& c : { Case { 1320, 868, { 300, 124, 720, 620 } }, Case { 700, 600, { 20, 20, 660, 560 } },
                           Case { 759, 659, { 20, 20, 719, 619 } } })
        EXPECT_EQ (HelpOverlay::panelBounds (c.w, c.h), c.panel) << c.w << "x" << c.h;

    // In the editor, over the whole canvas.
    EditorFixture f;
    const auto before = f.renderCanvas();
    pressHelp (f);
    auto* overlay = openOverlay (f);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), f.content().getLocalBounds());
    const auto canvas = f.renderCanvas();
    saveScreenshot (canvas, "lumetta-help-overlay.png");

    const juce::Rectangle<int> panel (300, 124, 720, 620);
    expectPanelColours (canvas, panel, "1320x868");
    EXPECT_TRUE (closeTo (canvas.getPixelAt (150, 400), before.getPixelAt (150, 400).overlaidWith (juce::Colour (0xEE0D0D1A))));
    EXPECT_EQ (overlay->getCloseButton().getBounds(), juce::Rectangle<int> (920, 699, 76, 30));
    auto& viewport = overlay->getViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (320, 190, 680, 504));
    EXPECT_EQ (viewport.getViewedComponent()->getWidth(), 680 - 8 - 4);
    EXPECT_GT (viewport.getViewedComponent()->getHeight(), 144 + 16 * 6 + 38 * 38); // every description whole
    // The scroll bar's thumb at the top of its track, in the accent.
    EXPECT_TRUE (closeTo (canvas.getPixelAt (1000 - 4, 200),
                          Colors::panelBackground.overlaidWith (Colors::accent.withAlpha (juce::uint8 { 0x66 })), 3));
    // The first heading, in the accent.
    int accentPixels = 0;
    for (int y = 190; y < 206; ++y)
        for (int x = 324; x < 480; ++x)
            accentPixels += closeTo (canvas.getPixelAt (x, y), Colors::accent, 8) ? 1 : 0;
    EXPECT_GT (accentPixels, 15);
    // SEND FEEDBACK stays reachable above it.
    EXPECT_EQ (f.content().getChildren().getLast(), &f.child ("feedbackButton"));

    // In a window smaller than 760 × 660 the panel shrinks with it, 20 pixels in.
    HelpOverlay small;
    tonveldaudio::a3::LookAndFeel lookAndFeel;
    small.setLookAndFeel (&lookAndFeel);
    small.setSize (700, 600);
    const auto image = lumetta::tools::snapshot (small);
    saveScreenshot (image, "lumetta-help-overlay-700x600.png");
    small.getViewport().setViewPosition (0, small.getViewport().getViewedComponent()->getHeight());
    saveScreenshot (lumetta::tools::snapshot (small), "lumetta-help-overlay-700x600-end.png");
    small.setLookAndFeel (nullptr);
    expectPanelColours (image, { 20, 20, 660, 560 }, "700x600");
    EXPECT_TRUE (closeTo (image.getPixelAt (5, 5), juce::Colour (0xEE0D0D1A), 2));
    EXPECT_EQ (small.getCloseButton().getBounds(), juce::Rectangle<int> (580, 535, 76, 30));
    EXPECT_EQ (small.getViewport().getBounds(), juce::Rectangle<int> (40, 86, 620, 444));
}

TEST (HelpOverlay, ClosesOnCloseOnAClickOutsideAndOnHelpAgainButNotOnThePanel)
{
    EditorFixture f;
    struct Case
    {
        const char* how;
        std::function<void (HelpOverlay&)> close;
        bool hides; // the overlay hides itself before it goes
    };
    for (const auto& c : { Case { "CLOSE", [] (HelpOverlay& o) { click (o.getCloseButton(), { 38.0f, 15.0f }); }, true },
                           Case { "outside", [] (HelpOverlay& o) { o.mouseDown (mouseEventAt (o, { 150.0f, 400.0f })); }, true },
                           Case { "help again", [&f] (HelpOverlay&) { pressHelp (f); }, false } })
    {
        pressHelp (f);
        juce::Component::SafePointer<HelpOverlay> overlay (openOverlay (f));
        ASSERT_NE (overlay, nullptr) << c.how;

        // Clicks on the panel, its empty space and its list, leave it open; the controls under it
        // have no hover help while it is there.
        overlay->mouseDown (mouseEventAt (*overlay, { 310.0f, 700.0f }));
        click (*overlay->getViewport().getViewedComponent(), { 300.0f, 100.0f });
        EXPECT_EQ (openOverlay (f), overlay.getComponent()) << c.how;
        auto& analyze = f.child ("analyzeButton");
        f.content().getHelpHover().mouseMove (mouseEventAt (*overlay, analyze.getBounds().getCentre().toFloat()));
        EXPECT_EQ (f.content().getHelpHover().getHoveredComponent(), nullptr) << c.how;

        c.close (*overlay);
        EXPECT_EQ (openOverlay (f), nullptr) << c.how;
        ASSERT_NE (overlay, nullptr) << c.how << ": deleted inside its own click";
        EXPECT_EQ (overlay->isVisible(), ! c.hides) << c.how;
        EXPECT_TRUE (deletedSoon (overlay)) << c.how;
    }

    // The editor closing with the help open, and right after it closed: a closed overlay goes
    // afterwards, on its own.
    pressHelp (f);
    ASSERT_NE (openOverlay (f), nullptr);
    juce::Component::SafePointer<HelpOverlay> closing;
    {
        EditorFixture g;
        pressHelp (g);
        closing = openOverlay (g);
        ASSERT_NE (closing, nullptr);
        click (closing->getCloseButton(), { 38.0f, 15.0f });
    }
    EXPECT_TRUE (deletedSoon (closing));
}
