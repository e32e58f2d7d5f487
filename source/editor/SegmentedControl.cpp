/*
 * Draws and drives a segmented choice control. paint lays equal-width segments inside a sunken
 * rounded box and marks the selected one with an accent-tinted pill. mouseUp maps the release
 * position through indexAt, which uses the same segment arithmetic as the drawing, and reports a
 * changed selection through onChange. All of them read items, selected, accent and font, which the
 * owner writes directly.
 */
#include "editor/SegmentedControl.h"

#include "style/Skin.h"

#include <algorithm>

namespace
{
// The segments sit inside a 3-pixel border of the sunken background.
constexpr float kInset = 3.0f;
} // namespace

int SegmentedControl::indexAt (float x) const noexcept
{
    const int count = items.size();

    if (count == 0)
        return -1;

    // The same segment edges the drawing uses, so a release always picks the segment under the
    // pointer; the border and everything beyond it belong to the end segments.
    const auto segmentWidth = std::max (((float) getWidth() - 2.0f * kInset) / (float) count, 0.0f);
    const auto offset = x - kInset;

    // The negated test also catches a NaN offset, which then picks the first segment, like a
    // release left of the border.
    if (! (offset >= 0.0f))
        return 0;

    // Past the right border the last segment is picked. This also covers a control too narrow for
    // its border, where segmentWidth is 0, so the division below never divides by zero.
    if (offset >= segmentWidth * (float) count)
        return count - 1;

    // For example, width 306 with three items gives segments 100 wide, and x = 150 gives offset
    // 147 and index 1. The min keeps float rounding at the last edge in range.
    return std::min ((int) (offset / segmentWidth), count - 1);
}

void SegmentedControl::mouseUp (const juce::MouseEvent& e)
{
    // When there are items, indexAt never returns -1, so a release always leaves selected in
    // range.
    if (items.isEmpty() || ! isEnabled())
        return;

    const int index = indexAt (e.position.x);

    // A release on the already selected segment changes nothing and fires no callback.
    if (index == selected)
        return;

    selected = index;
    repaint();

    if (onChange)
        onChange (index);
}

void SegmentedControl::paint (juce::Graphics& g)
{
    const int count = items.size();

    if (count == 0)
        return;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The corner radius follows the height, so the control keeps its shape at any size.
    const auto radius = 0.32f * height;

    g.setColour (Skin::sunken);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, radius);
    g.setColour (juce::Colours::white.withAlpha (juce::uint8 { 0x0F }));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), radius,
                            1.0f);

    const auto segmentWidth = std::max ((width - 2.0f * kInset) / (float) count, 0.0f);
    const auto innerHeight = std::max (height - 2.0f * kInset, 0.0f);

    // An out-of-range selected draws no pill, and every label then takes the unselected colour.
    if (juce::isPositiveAndBelow (selected, count))
    {
        // The pill sits one pixel inside its segment on every side.
        const juce::Rectangle<float> pill (kInset + (float) selected * segmentWidth + 1.0f, kInset + 1.0f,
                                           std::max (segmentWidth - 2.0f, 0.0f),
                                           std::max (innerHeight - 2.0f, 0.0f));
        juce::Path pillPath;
        pillPath.addRoundedRectangle (pill, std::max (radius - 2.0f, 4.0f));

        // The shadow is drawn before the fill, so the accent glow shows only around the pill.
        juce::DropShadow (accent.withAlpha (juce::uint8 { 0x40 }), 10, {}).drawForPath (g, pillPath);
        g.setColour (Skin::segActive);
        g.fillPath (pillPath);
        g.setColour (accent.withAlpha (juce::uint8 { 0x59 }));
        g.strokePath (pillPath, juce::PathStrokeType (1.0f));
    }

    const bool enabled = isEnabled();
    g.setFont (font);

    for (int i = 0; i < count; ++i)
    {
        // A disabled control dims every label, the selected one too.
        const auto colour = ! enabled ? Skin::textDim : (i == selected ? Skin::textPrimary : Skin::textMid);
        // Label boxes are rounded from the same float edges as the pill, so each label centres
        // over its own segment.
        const juce::Rectangle<int> area (juce::roundToInt (kInset + (float) i * segmentWidth), (int) kInset,
                                         juce::roundToInt (segmentWidth), juce::roundToInt (innerHeight));
        g.setColour (colour);
        g.drawText (items[i], area, juce::Justification::centred, true);
    }
}
