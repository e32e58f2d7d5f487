/*
 * Draws the header's two pill tabs and turns presses into tab changes. tabAt maps a point to a tab
 * by fixed horizontal spans. mouseDown uses it to change currentTab and then tell the owner
 * through onChange. paint hands each pill to drawTab, passing the theme of the tab that is
 * current. The only state is currentTab and sidechainDotLit, and both repaint when they change.
 */
#include "editor/ModuleTabBar.h"

#include <algorithm>

const juce::Colour ModuleTabBar::kPhaseAccent { 0xFFA78BFA };
const juce::Colour ModuleTabBar::kSidechainAccent { 0xFFF0A93A };
const juce::Colour ModuleTabBar::kInactiveLabel { 0xFF8A8AA0 };
const juce::Colour ModuleTabBar::kDotDim { 0xFF3A3A48 };

namespace
{
// With the second tab starting at 114, the first tab ends at 110 and the 4 px between them, 110 to
// 114, belong to neither tab.
constexpr float kTabWidth = 110.0f;
constexpr float kSidechainTabX = 114.0f;
// Top and bottom inset of each pill. On a 30 px bar the pill is 24 px high, and its ends are 12 px
// radius half-circles.
constexpr float kPillInset = 3.0f;
constexpr float kDotSize = 7.0f;
constexpr float kDotIndent = 12.0f;
constexpr float kLabelIndentFromDot = 15.0f;

const juce::Colour kActiveLabel { 0xFFE9EDF7 };
} // namespace

bool ModuleTabBar::setSidechainDotLit (bool lit)
{
    // A repeated value returns false and skips the repaint.
    if (lit == sidechainDotLit)
        return false;

    sidechainDotLit = lit;
    repaint();
    return true;
}

int ModuleTabBar::tabAt (juce::Point<float> position) const noexcept
{
    // Half-open spans so that a fractional position (scaled displays) inside the last pixel
    // column of a tab still belongs to it.
    if (! (position.y >= 0.0f && position.y < (float) getHeight()))
        return -1;

    if (position.x >= 0.0f && position.x < kTabWidth)
        return 0;

    // Example: x = 113.9 gives -1, x = 114 gives 1, x = 223.99 gives 1 and x = 224 gives -1.
    if (position.x >= kSidechainTabX && position.x < kSidechainTabX + kTabWidth)
        return 1;

    return -1;
}

void ModuleTabBar::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (tabAt (e.position) >= 0 ? juce::MouseCursor::PointingHandCursor
                                            : juce::MouseCursor::NormalCursor);
}

void ModuleTabBar::mouseDown (const juce::MouseEvent& e)
{
    const int tab = tabAt (e.position);

    // A press in the gap or on the tab already shown changes nothing and calls no onChange. For a
    // new tab, currentTab is set first, so a handler that reads getCurrentTab sees the new tab.
    if (tab < 0 || tab == currentTab)
        return;

    setCurrentTab (tab);

    if (onChange)
        onChange (tab);
}

void ModuleTabBar::paint (juce::Graphics& g)
{
    // The current module sets the theme of both pills, so the inactive one matches its
    // surroundings.
    const bool sidechainTheme = currentTab == 1;

    // The PHASE dot is always drawn lit. Only the SIDECHAIN dot follows sidechainDotLit.
    drawTab (g, 0.0f, kTabWidth, "PHASE", currentTab == 0, kPhaseAccent, true, sidechainTheme);
    drawTab (g, kSidechainTabX, kTabWidth, "SIDECHAIN", currentTab == 1, kSidechainAccent, sidechainDotLit,
             sidechainTheme);
}

void ModuleTabBar::drawTab (juce::Graphics& g, float x, float width, const juce::String& text, bool active,
                            juce::Colour tabAccent, bool dotLit, bool sidechainTheme) const
{
    const auto height = (float) getHeight();
    // The pill sits 1 px in from each side of its span, so it is 108 px wide. The max calls keep
    // both sizes from going negative on a very small bar.
    const juce::Rectangle<float> pill (x + 1.0f, kPillInset, std::max (width - 2.0f, 0.0f),
                                       std::max (height - 2.0f * kPillInset, 0.0f));

    juce::Path pillPath;
    pillPath.addRoundedRectangle (pill, pill.getHeight() * 0.5f);

    if (active)
    {
        // Active pill: an accent glow, a gradient chosen by the theme, and an accent outline.
        juce::DropShadow (tabAccent.withAlpha (juce::uint8 { 0x4C }), 12, {}).drawForPath (g, pillPath);

        const juce::Colour top { sidechainTheme ? 0xFF2D2D2Du : 0xFF25213Cu };
        const juce::Colour bottom { sidechainTheme ? 0xFF222222u : 0xFF1A1A2Eu };
        g.setGradientFill (juce::ColourGradient::vertical (top, pill.getY(), bottom, pill.getBottom()));
        g.fillPath (pillPath);

        g.setColour (tabAccent.withAlpha (juce::uint8 { 0x8C }));
        g.strokePath (pillPath, juce::PathStrokeType (1.2f));
    }
    else
    {
        // Inactive pill: a flat fill chosen by the theme with a faint white outline.
        g.setColour (juce::Colour { sidechainTheme ? 0xFF141414u : 0xFF0D0D1Au });
        g.fillPath (pillPath);

        g.setColour (juce::Colours::white.withAlpha (juce::uint8 { 0x0F }));
        g.strokePath (pillPath, juce::PathStrokeType (1.0f));
    }

    // The dot is centred vertically, 12 px in from the pill's left edge. For PHASE, pill x = 1
    // puts the dot at x 13 to 20.
    const juce::Rectangle<float> dot (pill.getX() + kDotIndent, pill.getCentreY() - kDotSize * 0.5f, kDotSize,
                                      kDotSize);

    if (dotLit)
    {
        juce::Path dotPath;
        dotPath.addEllipse (dot);
        juce::DropShadow (tabAccent.withAlpha (juce::uint8 { 0x99 }), 6, {}).drawForPath (g, dotPath);
        g.setColour (tabAccent);
    }
    else
    {
        g.setColour (kDotDim);
    }

    g.fillEllipse (dot);

    // Rounded to a whole pixel so the text starts sharp. For PHASE this is 13 + 15 = 28, and the
    // label runs to the pill's right edge, with an ellipsis if the text overflows.
    const auto labelX = (float) juce::roundToInt (dot.getX() + kLabelIndentFromDot);
    const juce::Rectangle<float> labelArea (labelX, kPillInset, std::max (pill.getRight() - labelX, 0.0f),
                                            pill.getHeight());

    g.setFont (juce::Font (juce::FontOptions (11.0f, juce::Font::bold)).withExtraKerningFactor (0.08f));
    g.setColour (active ? kActiveLabel : kInactiveLabel);
    g.drawText (text, labelArea, juce::Justification::centredLeft, true);
}
