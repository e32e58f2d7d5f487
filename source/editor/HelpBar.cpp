/*
 * Draws the footer bar and runs its fades. show and fadeOut only set targetAlpha and start the
 * timer. Each 33 ms tick moves alpha by 0.21 toward the target and repaints; once alpha arrives,
 * the timer stops, and the text is cleared if it has faded out. paint draws the version at the
 * left, then the maker's mark at opacity 1 - alpha and the help text at alpha, so the two
 * cross-fade. paintText splits the text at the help separator into a bold title and a body. The
 * body sits beside the title, below it, or wraps onto a second row, depending on the room left.
 */
#include "editor/HelpBar.h"

#include "editor/BuildVersion.h"
#include "editor/HelpTexts.h"
#include "style/A3LookAndFeel.h"
#include "style/Colors.h"

#include <cmath>

using tonveldaudio::a3::LookAndFeel;

namespace
{
// The height of one text row. A single row is centred on the bar's middle, and two rows straddle
// it.
constexpr float kRowHeight = 15.0f;

// An opacity as the 8-bit alpha it paints with.
juce::uint8 alphaOf (float opacity) noexcept
{
    // Clamps first, then rounds: 0.6 gives lround(153.0) = 153, and 0.21 gives lround(53.55) = 54.
    if (opacity <= 0.0f)
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (std::lround (255.0f * opacity));
}

juce::Colour at (juce::Colour colour, float opacity)
{
    return colour.withAlpha (alphaOf (opacity));
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

juce::Font versionFont()
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
}

// How much of a description fits on the first row: the cut falls at the last space among the 20
// characters before the first character that does not fit, or there when none is found.
int wrapPoint (const juce::String& body, const juce::Font& font, float available)
{
    // Adds each character's width, rounded up, until the running sum passes the width. fitting is
    // then the index of the first character that overflows, or the length if all fit.
    int fitting = 0;
    float sum = 0.0f;
    for (; fitting < body.length(); ++fitting)
    {
        sum += std::ceil (widthOf (font, juce::String::charToString (body[fitting])));
        if (sum > available)
            break;
    }
    // The search for a space runs backwards from fitting, or from the last index if everything
    // fits, and stops above fitting - 20 and above index 0. For example, with 6 px characters and
    // 100 px available, the 17th character brings the sum to 102, so fitting is 16; a space at
    // index 12 makes the cut 12, and that space starts the second row, where it is trimmed.
    for (int p = std::min (fitting, body.length() - 1); p > std::max (0, fitting - 20); --p)
        if (body[p] == ' ')
            return p;
    return fitting;
}
} // namespace

HelpBar::HelpBar()
{
    setName ("helpBar");
    setInterceptsMouseClicks (false, false);
}

void HelpBar::show (const juce::String& helpText)
{
    // The same text does not restart the fade.
    if (helpText == text)
        return;
    text = helpText;
    targetAlpha = 1.0f;
    // A running timer keeps its phase; it only has to see the new target.
    if (! isTimerRunning())
        startTimer (kFadeIntervalMs);
}

void HelpBar::fadeOut()
{
    targetAlpha = 0.0f;
    if (! isTimerRunning())
        startTimer (kFadeIntervalMs);
}

void HelpBar::setSidechainTheme (bool sidechain)
{
    if (sidechain == sidechainTheme)
        return;
    sidechainTheme = sidechain;
    repaint();
}

void HelpBar::timerCallback()
{
    // Fading in from 0 goes 0.21, 0.42, 0.63, 0.84, 1.0, which is five ticks. The sixth tick finds
    // alpha equal to the target and stops.
    if (alpha < targetAlpha)
        alpha = std::min (targetAlpha, alpha + kFadeStep);
    else if (alpha > targetAlpha)
        alpha = std::max (targetAlpha, alpha - kFadeStep);
    else
    {
        stopTimer();
        // Once the text is faded out it is cleared, so paint skips it and the next show of the
        // same text is not swallowed by the equality check.
        if (alpha < 0.01f)
            text.clear();
        return;
    }
    repaint();
}

//==============================================================================
void HelpBar::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w > 0)
    {
        // A one-pixel hairline along the top edge.
        g.setColour (juce::Colours::white.withAlpha (juce::uint8 { 0x0F }));
        g.fillRect (0, 0, w, 1);
    }

    const auto font = versionFont();
    const juce::String version (lumetta::kVersionText);
    g.setFont (font);
    g.setColour (Colors::textMuted);
    // The version is inset 4 px inside the bar. The extents are clamped at zero so a bar with no
    // size gives an empty rectangle.
    g.drawText (version, juce::Rectangle<int> (4, 4, std::max (0, w - 8), std::max (0, h - 8)),
                juce::Justification::centredLeft, false);

    // The mark and the text each go undrawn once their opacity falls to 0.01 or below.
    if (1.0f - alpha > 0.01f)
        paintMark (g, 1.0f - alpha);
    if (alpha > 0.01f && text.isNotEmpty())
        paintText (g, widthOf (font, version));
}

void HelpBar::paintMark (juce::Graphics& g, float opacity) const
{
    const auto font = LookAndFeel::systemFont (9.5f, 650).withExtraKerningFactor (0.3f);
    const juce::String mark ("TONVELD AUDIO");
    const auto markWidth = widthOf (font, mark);

    // A small diamond, then the name, centred together.
    const auto x0 = static_cast<float> (getWidth() - 8) / 2.0f + 4.0f - (19.0f + markWidth) / 2.0f;
    const auto cy = static_cast<float> (getHeight()) / 2.0f;

    juce::Path diamond;
    diamond.addRectangle (x0, cy - 2.5f, 5.0f, 5.0f);
    // The 5 px square is turned 45 degrees about its own centre to make the diamond.
    diamond.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, x0 + 2.5f, cy));

    const auto glow = sidechainTheme ? Colors::sidechainAccent : Colors::accent;
    // The glow is scaled by the same opacity as the mark, so it fades with it.
    juce::DropShadow (at (glow, 0.6f * opacity), 6, {}).drawForPath (g, diamond);
    const juce::Colour top (sidechainTheme ? 0xFFFBC078 : 0xFFA78BFA);
    const juce::Colour bottom (sidechainTheme ? 0xFFC97727 : 0xFF7C3AED);
    g.setGradientFill (juce::ColourGradient (at (top, opacity), x0, cy - 3.0f, at (bottom, opacity), x0 + 5.0f, cy + 3.0f,
                                             false));
    g.fillPath (diamond);

    g.setFont (font);
    g.setColour (at (Colors::textMuted, opacity));
    g.drawText (mark, juce::Rectangle<float> (x0 + 19.0f, cy - 10.0f, markWidth + 2.0f, 20.0f),
                juce::Justification::centredLeft, false);
}

void HelpBar::paintText (juce::Graphics& g, float versionWidth) const
{
    const auto titleFont = LookAndFeel::systemFont (11.0f, 700);
    const auto bodyFont = LookAndFeel::systemFont (11.0f, 400);
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // The middle of the inset height: a 42 px bar gives (34 / 2) + 4 = 21.
    const auto middle = (h - 8.0f) / 2.0f + 4.0f;

    // The title is what comes before the first separator; the body keeps the separator as its start.
    const auto cut = text.indexOf (lumetta::help::separator());
    const auto title = cut < 0 ? text : text.substring (0, cut);
    const auto body = cut < 0 ? juce::String() : text.substring (cut);

    // The text starts 14 px after the version's measured width.
    const auto x = 4.0f + versionWidth + 14.0f;
    const auto t = std::ceil (widthOf (titleFont, title));
    const auto draw = [&g] (const juce::String& s, const juce::Font& font, juce::Colour colour, float rx, float ry, float rw)
    {
        g.setFont (font);
        g.setColour (colour);
        // The draw area is truncated to whole pixels, and an overlong run ends in an ellipsis
        // rather than spilling.
        g.drawText (s, juce::Rectangle<int> (static_cast<int> (rx), static_cast<int> (ry), static_cast<int> (rw),
                                             static_cast<int> (kRowHeight)),
                    juce::Justification::centredLeft, true);
    };
    const auto titleColour = at (sidechainTheme ? Colors::sidechainAccent : Colors::accent, alpha);
    const auto bodyColour = at (Colors::textSecondary, alpha);

    if (body.isEmpty())
    {
        draw (title, titleFont, titleColour, x, middle - 7.5f, t + 4.0f);
        return;
    }

    // room is the width right of the version and its gap; available is what is left beside the
    // title after a 2 px gap. For example, w 1192, version 60 and title 80 give room 1110 and
    // available 1028.
    const auto room = std::max (0.0f, w - 8.0f) - (versionWidth + 14.0f);
    const auto available = room - t - 2.0f;
    // Two rows are used only when the space beside the title is wider than 50 px and the body does
    // not fit in it.
    const bool twoRows = available > 50.0f && std::ceil (widthOf (bodyFont, body)) > available;
    const auto y = middle - (twoRows ? kRowHeight : 7.5f);
    draw (title, titleFont, titleColour, x, y, t + 4.0f);

    if (available <= 50.0f)
    {
        // No room beside the title: the description goes on the row below it.
        draw (body, bodyFont, bodyColour, x, y + kRowHeight, room);
    }
    else if (! twoRows)
    {
        draw (body, bodyFont, bodyColour, x + t + 2.0f, y, available);
    }
    else
    {
        // The wrap is measured 10 px short of the space to leave slack. The second row starts at
        // the cut, minus its leading space.
        const auto wrap = wrapPoint (body, bodyFont, available - 10.0f);
        const auto second = body.substring (wrap).trimStart();
        draw (body.substring (0, wrap), bodyFont, bodyColour, x + t + 2.0f, y, available);
        if (second.isNotEmpty())
            draw (second, bodyFont, bodyColour, x + t + 2.0f, y + kRowHeight, available);
    }
}
