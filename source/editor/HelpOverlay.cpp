/*
 * Shows the help screen: a dimmed overlay over the whole canvas with a centred panel. The panel's
 * header is painted directly, and its lists sit in a viewport over a ContentComponent. toggle
 * creates the overlay and adds it to the parent on the first call, and closes it on the next. The
 * close button, a click outside the panel, and toggle all end in close, which detaches the overlay
 * and defers its deletion to the message queue, so it is not destroyed inside its own click
 * handler. Every resize lays the lists out again across the viewport's width and sizes the content
 * to their height, so the viewport scrolls vertically.
 */
#include "editor/HelpOverlay.h"

#include "editor/BuildVersion.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

#include <cmath>

using tonveldaudio::a3::LookAndFeel;

namespace
{
const juce::Colour kDim { 0xEE0D0D1A };
// The scroll bar's thickness; it is also taken out of the width the content lays itself out in.
constexpr int kScrollBarThickness = 8;

juce::Colour ruleColour()
{
    return Colors::panelBorder.withAlpha (juce::uint8 { 0x80 });
}

juce::Font regular (float height)
{
    return LookAndFeel::systemFont (height, 400);
}

juce::Font bold (float height)
{
    return LookAndFeel::systemFont (height, 700);
}
} // namespace

//==============================================================================
// The lists, drawn one under the other. A text too long for its row wraps, and the rows below move
// down: no description is ever cut short, however narrow the panel.
class HelpOverlay::ContentComponent : public juce::Component
{
public:
    // The overlay owns this component through its content pointer, so the reference outlives every
    // use here.
    explicit ContentComponent (const HelpOverlay& o) : overlay (o) {}

    // Lays the lists out across `width`; returns the height they take.
    int layOut (int width)
    {
        // Items are rebuilt from scratch, so repeated resizes do not pile them up.
        items.clear();
        const auto u = static_cast<float> (width);

        add ("GETTING STARTED", bold (11.0f), Colors::accent, { 4.0f, 0.0f, u - 8.0f, 16.0f }, true);
        float y = 20.0f;
        const auto stepFont = regular (10.5f);
        for (size_t k = 0; k < overlay.steps.size(); ++k)
        {
            const auto number = juce::String (k + 1) + ".  ";
            // The number is measured so that wrapped lines of a step align under the step's text,
            // not under its number.
            const auto indent = juce::GlyphArrangement::getStringWidth (stepFont, number);
            add (number, stepFont, Colors::textSecondary, { 8.0f, y, indent, 14.0f }, true);
            const auto lines = add (overlay.steps[k], stepFont, Colors::textSecondary,
                                    { 8.0f + indent, y, u - 12.0f - indent, 14.0f }, true);
            // Each step advances 16 px plus one font height for each extra line: three lines at
            // 10.5 give 16 + 21 = 37.
            y += 16.0f + static_cast<float> (lines - 1) * stepFont.getHeight();
        }
        addRule (y + 6.0f, u);
        add ("CONTROLS", bold (11.0f), Colors::accent, { 4.0f, y + 12.0f, u - 8.0f, 16.0f }, true);
        y += 32.0f;

        const auto entryFont = regular (10.5f);
        for (const auto& entry : overlay.entries)
        {
            add (entry.title, bold (10.5f), Colors::accent, { 4.0f, y, 130.0f, 38.0f }, false);
            const auto lines = add (entry.text, entryFont, Colors::textSecondary, { 138.0f, y, u - 142.0f, 38.0f }, false);
            // An entry's 38 px row holds three lines, so only the fourth and later lines add
            // height: five lines give 38 + 2 × 10.5 = 59.
            y += 38.0f + static_cast<float> (std::max (0, lines - 3)) * entryFont.getHeight();
        }

        const auto tipFont = regular (10.0f);
        const auto tipLines = add ("Tip: Hover over any control for 2 seconds to see its description in the footer bar.",
                                   tipFont, Colors::textMuted.withAlpha (juce::uint8 { 0xB2 }),
                                   { 4.0f, y + 4.0f, u - 8.0f, 16.0f }, true);
        // Only lines after the tip's first push the rule and the ABOUT heading down.
        y += static_cast<float> (tipLines - 1) * tipFont.getHeight();
        addRule (y + 26.0f, u);
        add ("ABOUT", bold (12.0f), Colors::accent, { 4.0f, y + 36.0f, u - 8.0f, 16.0f }, false);
        y += 56.0f;

        const auto aboutFont = regular (10.5f);
        for (const auto& line : overlay.aboutLines)
        {
            // An empty line stands for a 6 px gap.
            if (line.isEmpty())
            {
                y += 6.0f;
                continue;
            }
            // A leading # marks a heading: it is stripped and the line drawn bold in the primary
            // colour.
            const bool heading = line.startsWith ("#");
            const auto lines = add (heading ? line.substring (1) : line, heading ? bold (10.5f) : aboutFont,
                                    heading ? Colors::textPrimary : Colors::textSecondary,
                                    { 4.0f, y, u - 8.0f, 26.0f }, false);
            // A 26 px row holds two lines; each further line adds one font height.
            y += 26.0f + static_cast<float> (std::max (0, lines - 2)) * aboutFont.getHeight();
        }
        // 36 px of bottom margin, rounded up to a whole pixel.
        return static_cast<int> (std::ceil (y + 36.0f));
    }

    void paint (juce::Graphics& g) override
    {
        for (const auto& item : items)
        {
            // An item whose layout has no lines is drawn as a rule filling its area.
            if (item.text.getNumLines() == 0)
            {
                g.setColour (ruleColour());
                g.fillRect (item.area);
            }
            else
                item.text.draw (g, item.area);
        }
    }

private:
    struct Item
    {
        juce::TextLayout text; // no lines: a rule across `area`
        juce::Rectangle<float> area;
    };

    // A text wrapped across the row's width, its first line placed in `row` (centred in it, or at
    // its top); returns the number of lines.
    int add (const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<float> row, bool centred)
    {
        juce::AttributedString s;
        s.setWordWrap (juce::AttributedString::byWord);
        s.setJustification (juce::Justification::topLeft);
        s.append (text, font, colour);
        Item item;
        // The width is kept at least 1 so the layout always gets a positive width, even when the
        // overlay is narrower than the margins.
        item.text.createLayout (s, std::max (1.0f, row.getWidth()));
        // Centring puts the first line's font height in the middle of the row: a 16 px row with an
        // 11 px font starts 2.5 px down.
        const auto top = centred ? row.getY() + (row.getHeight() - font.getHeight()) / 2.0f : row.getY();
        item.area = { row.getX(), top, row.getWidth(), item.text.getHeight() };
        const auto lines = item.text.getNumLines();
        items.push_back (std::move (item));
        // At least 1, so the callers' lines - 1 never goes negative.
        return std::max (1, lines);
    }

    void addRule (float y, float width)
    {
        // No rule is added when the width leaves nothing after the 4 px margins.
        if (width > 8.0f)
            items.push_back ({ {}, { 4.0f, y, width - 8.0f, 1.0f } });
    }

    const HelpOverlay& overlay;
    std::vector<Item> items;
};

//==============================================================================
HelpOverlay::HelpOverlay()
    : entries (lumetta::help::controlEntries()),
      steps (lumetta::help::gettingStartedSteps()),
      aboutLines (lumetta::help::aboutLines()),
      content (std::make_unique<ContentComponent> (*this))
{
    // Taking clicks keeps them from the controls behind the overlay; mouseDown closes it on a
    // click outside the panel.
    setInterceptsMouseClicks (true, true);

    // With false the viewport does not delete the content; the content pointer does, after the
    // destructor has detached it.
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (kScrollBarThickness);
    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, Colors::accent.withAlpha (juce::uint8 { 0x66 }));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (viewport);

    closeButton.setColour (juce::TextButton::buttonColourId, Colors::accent);
    closeButton.setColour (juce::TextButton::textColourOffId, Colors::textPrimary);
    closeButton.onClick = [this] { hideAndNotify(); };
    addAndMakeVisible (closeButton);
}

HelpOverlay::~HelpOverlay()
{
    viewport.setViewedComponent (nullptr, false);
}

juce::Rectangle<int> HelpOverlay::panelBounds (int w, int h) noexcept
{
    const auto pw = std::min (w, 760);
    const auto ph = std::min (h, 660);
    // The panel is at most 760 × 660, centred and inset 20 px on each side. On the 1320 × 868
    // canvas that gives 720 × 620 at (300, 124).
    return { (w - pw + 40) / 2, (h - ph + 40) / 2, pw - 40, ph - 40 };
}

void HelpOverlay::toggle (juce::Component& parent, std::unique_ptr<HelpOverlay>& overlay)
{
    if (overlay != nullptr)
    {
        close (parent, overlay);
        return;
    }
    overlay = std::make_unique<HelpOverlay>();
    // The callback holds references to the parent and to the caller's pointer, so both must
    // outlive the overlay.
    overlay->onClose = [&parent, &overlay] { close (parent, overlay); };
    parent.addAndMakeVisible (*overlay);
    overlay->setBounds (parent.getLocalBounds());
    overlay->toFront (false);
}

void HelpOverlay::close (juce::Component& parent, std::unique_ptr<HelpOverlay>& overlay)
{
    if (overlay == nullptr)
        return;
    // Releasing clears the caller's pointer at once, so the next toggle creates a fresh overlay.
    parent.removeChildComponent (overlay.get());
    // The message owns it now: it goes when the message is delivered, or with the queue.
    juce::MessageManager::callAsync ([doomed = std::shared_ptr<HelpOverlay> (overlay.release())] {});
}

void HelpOverlay::hideAndNotify()
{
    // The overlay is hidden before the callback detaches it, so it disappears at once, whatever
    // the callback does.
    setVisible (false);
    if (onClose)
        onClose();
}

//==============================================================================
void HelpOverlay::paint (juce::Graphics& g)
{
    g.fillAll (kDim);

    const auto panel = panelBounds (getWidth(), getHeight());
    const auto x0 = panel.getX();
    const auto y0 = panel.getY();
    // pw is the panel's width before the 40 px inset, so the strip of pw - 42 starting at x0 + 1
    // spans the panel less a pixel at each side.
    const auto pw = panel.getWidth() + 40;

    juce::Path shape;
    shape.addRoundedRectangle (panel.toFloat(), 12.0f);
    g.setColour (Colors::panelBackground);
    g.fillPath (shape);
    g.setColour (Colors::panelBorder);
    g.drawRoundedRectangle (panel.toFloat().reduced (0.5f), 11.5f, 1.0f);

    {
        // The accent strip follows the panel's rounded top corners.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        g.setColour (Colors::accent);
        g.fillRect (x0 + 1, y0, pw - 42, 3);
    }

    g.setColour (Colors::textPrimary);
    g.setFont (bold (20.0f));
    g.drawText ("Lumetta Help", x0 + 24, y0 + 14, pw - 88, 28, juce::Justification::centredLeft, true);

    g.setColour (Colors::textMuted);
    g.setFont (regular (11.0f));
    g.drawText (lumetta::kVersionText, x0 + pw - 190, y0 + 18, 126, 20, juce::Justification::centredRight, true);
    g.drawText ("Beat-synced oscilloscope and phase alignment tool for kick/bass mixing.", x0 + 24, y0 + 40, pw - 88, 18,
                juce::Justification::centredLeft, true);

    if (pw - 88 > 0)
    {
        g.setColour (ruleColour());
        g.fillRect (x0 + 24, y0 + 62, pw - 88, 1);
    }
}

void HelpOverlay::resized()
{
    const auto panel = panelBounds (getWidth(), getHeight());
    const auto x0 = panel.getX();
    const auto y0 = panel.getY();
    const auto pw = panel.getWidth() + 40;
    const auto ph = panel.getHeight() + 40;

    // On the full canvas the viewport gets (320, 190, 680, 504), which leaves the header above it
    // and room for the close button, placed at (920, 699).
    viewport.setBounds (x0 + 20, y0 + 66, pw - 80, ph - 156);
    closeButton.setBounds (x0 + pw - 140, y0 + ph - 85, 76, 30);
    // The content width excludes the scroll bar and a 4 px gap: 680 - 8 - 4 = 668.
    const auto width = std::max (0, viewport.getWidth() - kScrollBarThickness - 4);
    content->setSize (width, content->layOut (width));
}

void HelpOverlay::mouseDown (const juce::MouseEvent& e)
{
    // A click inside the panel that no child takes lands here and leaves the overlay open.
    if (! panelBounds (getWidth(), getHeight()).contains (e.getPosition()))
        hideAndNotify();
}
