/*
 * Draws the plug-in's controls in its own style: buttons (plain and with a lane dot), combo boxes,
 * labels, horizontal sliders and a rotary knob built up in layers from scale ticks, ring, value
 * arc, body, knurled plate, cap, pointer and printed scale values. Colours come through the themed
 * and toNeutral helpers, chosen by the sidechainTheme flag, and every font comes from systemFont,
 * which maps a numeric weight to one of five faces: macOS system faces on Mac, Inter typefaces
 * elsewhere. configureKnob tags a slider with the "a3Knob" and "a3Bipolar" properties, which
 * getSliderLayout and drawRotarySlider read back, so a knob must be configured before it is laid
 * out and painted. drawGroupCaption is a free helper that draws a bracket line with a centred
 * caption.
 */
#include "style/A3LookAndFeel.h"

#if ! JUCE_MAC
 #include "style/InterTypefaces.h"
#endif

#include <cmath>

namespace tonveldaudio::a3
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
// The knob runs from −135° (straight up minus three eighths of a turn) through a 270° sweep to
// +135°, measured clockwise from straight up like polar below.
constexpr float kKnobStart = -0.75f * kPi;
constexpr float kKnobSweep = 1.5f * kPi;

// The knob is a base design enlarged by this factor. The radii and widths below include it; the
// pointer line's are scaled once more, so that it reaches into the pointer dot.
constexpr float kKnobScale = 1.12f;

// The enumerator order is used as an index into both five-entry face arrays in systemFont, so the
// two must keep the same order.
enum class WeightBand
{
    light,
    regular,
    medium,
    semiBold,
    heavy
};

// Examples from the callers: 550 gives medium, 600, 650 and 700 give semiBold, 350 gives light and
// 750 or more gives heavy.
WeightBand weightBand (int weight) noexcept
{
    if (weight < 351)
        return WeightBand::light;
    if (weight < 500)
        return WeightBand::regular;
    if (weight < 600)
        return WeightBand::medium;
    if (weight < 750)
        return WeightBand::semiBold;
    return WeightBand::heavy;
}

// A button whose component ID is "primary" draws as on even when its toggle state is off, so it
// always gets the accent fill and text.
bool isOn (const juce::Button& button)
{
    return button.getToggleState() || button.getComponentID() == "primary";
}

// A point on the knob: angles clockwise from straight up.
juce::Point<float> polar (float cx, float cy, float radius, float angle) noexcept
{
    // Sine for x and minus cosine for y because screen y grows downward: angle 0 gives (cx, cy −
    // r) and π/2 gives (cx + r, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    // JUCE's arc angles are also clockwise from twelve o'clock, so arcs here share angles with
    // polar and kKnobStart.
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path disc (float cx, float cy, float radius)
{
    juce::Path p;
    p.addEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

void strokeCircle (juce::Graphics& g, float cx, float cy, float radius, float thickness)
{
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, thickness);
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float angle, float inner, float outer, float thickness)
{
    g.drawLine ({ polar (cx, cy, inner, angle), polar (cx, cy, outer, angle) }, thickness);
}

// The glow under a stroked shape: its outline blurred in the glow colour.
void drawGlow (juce::Graphics& g, const juce::Path& filledShape, juce::Colour colour, int radius)
{
    // An empty offset keeps the blur centred on the shape, so it reads as a glow rather than a
    // cast shadow.
    juce::DropShadow (colour, radius, {}).drawForPath (g, filledShape);
}

// The five scale labels: where each sits for a proportion along the scale. The ends lie at radius
// 62.5 and the quarters and middle at 61, so the text follows the printed scale.
struct ScaleLabel
{
    float proportion;
    float dx, dy, height;
    enum class Anchor
    {
        right,
        centre,
        left
    } anchor;
};

// dx and dy are relative to the knob centre and give the label box's anchor edge and top;
// subtracting half the box height (6 for 12, 6.5 for 13) centres the text on the printed radius.
// The middle label's 13-high box at −74 ends at radius 61. A right anchor makes dx the box's right
// edge, a left anchor its left edge.
constexpr ScaleLabel kScaleLabels[] {
    { 0.0f, -44.19417f, 44.19417f - 6.0f, 12.0f, ScaleLabel::Anchor::right },
    { 0.25f, -56.35665f, -23.343689f - 6.5f, 13.0f, ScaleLabel::Anchor::right },
    { 0.5f, 0.0f, -74.0f, 13.0f, ScaleLabel::Anchor::centre },
    { 0.75f, 56.35665f, -23.343689f - 6.5f, 13.0f, ScaleLabel::Anchor::left },
    { 1.0f, 44.19417f, 44.19417f - 6.0f, 12.0f, ScaleLabel::Anchor::left },
};
} // namespace

//==============================================================================
LookAndFeel::LookAndFeel()
{
    // Popup highlights use the accent at alpha 0x33, so the menu text stays readable on them.
    setColour (juce::ResizableWindow::backgroundColourId, Palette::windowBase);
    setColour (juce::PopupMenu::backgroundColourId, Palette::fieldBottom);
    setColour (juce::PopupMenu::textColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (juce::uint8 { 0x33 }));
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, Palette::textPrimary);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::fieldBottom);
    setColour (juce::TooltipWindow::textColourId, Palette::textPrimary);
}

juce::Font LookAndFeel::systemFont (float height, int weight)
{
    const auto band = static_cast<size_t> (weightBand (weight));
#if JUCE_MAC
    static constexpr const char* kFaces[] { ".AppleSystemUIFontLight", ".AppleSystemUIFont",
                                            ".AppleSystemUIFontMedium", ".AppleSystemUIFontDemi",
                                            ".AppleSystemUIFontHeavy" };
    // The face name alone picks the weight; the style stays "Regular".
    return juce::Font (juce::FontOptions (kFaces[band], "Regular", height));
#else
    const auto& inter = InterTypefaces::get();
    // The heavy band uses the extra-bold Inter face.
    const juce::Typeface::Ptr faces[] { inter.light, inter.regular, inter.medium, inter.semiBold, inter.extraBold };
    return juce::Font (juce::FontOptions (faces[band]).withHeight (height));
#endif
}

void LookAndFeel::configureKnob (juce::Slider& slider, bool bipolar)
{
    // These properties are read back by getSliderLayout and drawRotarySlider; a slider without
    // "a3Knob" keeps the default layout.
    slider.getProperties().set ("a3Knob", true);
    slider.getProperties().set ("a3Bipolar", bipolar);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The framework wants the angles positive: −135° to +135° from straight up, one turn on.
    slider.setRotaryParameters (2.0f * kPi + kKnobStart, 2.0f * kPi + kKnobStart + kKnobSweep, true);
    // The 78 × 24 text box must match the one placed in getSliderLayout.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 78, 24);
    slider.setMouseDragSensitivity (200);
    slider.setWantsKeyboardFocus (true);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xFF0D0D1A));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFF232340));
}

// Values of magnitude 1000 or more are shown in thousands with a "k". Examples: 1500 gives "1.5k",
// 2000 gives "2k", −0.04 rounds to −0, which the added 0 turns into "0", and 999.96 stays below
// the threshold and gives "1000".
juce::String LookAndFeel::scaleText (double value)
{
    const bool thousands = std::abs (value) >= 1000.0;
    const auto scaled = thousands ? value / 1000.0 : value;
    // std::round takes halves away from zero; adding 0 turns a rounded −0 into 0.
    const auto rounded = std::round (scaled * 10.0) / 10.0 + 0.0;

    // Always one decimal place, and a trailing ".0" is then dropped, so whole numbers show without
    // decimals.
    auto text = juce::String (rounded, 1);
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);
    return thousands ? text + "k" : text;
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    // Inset by half a pixel so the 1-pixel outline falls on pixel centres; jmax keeps a zero-sized
    // button from producing a negative rectangle.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    const bool on = isOn (button);

    // Tinted for the on state first, then brightened for hover and darkened for press, so the
    // states combine.
    auto fill = themed (sidechainTheme, 0xFF0D0D1A, 0xFF141414);
    if (on)
        fill = fill.interpolatedWith (accent, 0.18f);
    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.12f);
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.15f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, 7.0f);

    // Only the outline is dimmed when the button is disabled; the fill keeps its state colours.
    auto outline = on ? accentLight.withAlpha (juce::uint8 { 0x80 }) : themed (sidechainTheme, 0xFF2F2F52, 0xFF3E3E3E);
    if (! button.isEnabled())
        outline = outline.withMultipliedAlpha (0.4f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 7.0f, 1.0f);

    // A faint reflection along the top edge, as on a machined face.
    g.setColour (juce::Colours::white.withAlpha (juce::uint8 { 0x0A }));
    // Inset by the 7-pixel corner radius plus half a pixel so the line stays inside the rounded
    // corners.
    g.drawLine (7.5f, 1.5f, w - 7.5f, 1.5f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return systemFont (10.0f, 650).withExtraKerningFactor (0.12f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const bool enabled = button.isEnabled();
    g.setFont (getTextButtonFont (button, h));

    // A button with a "dotColour" property is drawn as a lane button; the property holds an ARGB
    // value, converted through int64 to uint32.
    const auto& dot = button.getProperties()["dotColour"];
    if (dot.isVoid())
    {
        auto text = isOn (button) ? accentLight : Palette::textMid;
        g.setColour (enabled ? text : text.withMultipliedAlpha (0.4f));
        g.drawFittedText (button.getButtonText(), 0, 0, w, h, juce::Justification::centred, 1);
        return;
    }

    // A lane button: the dot carries the lane's colour and its state, the text stays neutral.
    auto dotColour = juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (dot)));
    // The dot follows the toggle state alone; the text colour depends only on whether the button
    // is enabled.
    if (! button.getToggleState())
        dotColour = dotColour.withMultipliedAlpha (0.4f);
    g.setColour (dotColour);
    g.fillEllipse (10.0f, static_cast<float> (h) / 2.0f - 2.5f, 5.0f, 5.0f);

    g.setColour (enabled ? Palette::textMid : Palette::textMid.withMultipliedAlpha (0.4f));
    // The text starts right of the dot (x 10 to 15); jmin keeps the text width from going negative
    // on buttons narrower than 14 pixels.
    const int textX = juce::jmin (w, 14);
    g.drawFittedText (button.getButtonText(), textX, 0, w - textX, h, juce::Justification::centred, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return systemFont (13.0f, 550);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    // The corner is at most half the height, so short boxes become pills.
    const auto corner = juce::jmin (9.0f, (h - 1.0f) / 2.0f);

    const auto top = sidechainTheme ? toNeutral (Palette::fieldTop) : Palette::fieldTop;
    const auto bottom = sidechainTheme ? toNeutral (Palette::fieldBottom) : Palette::fieldBottom;
    g.setGradientFill (juce::ColourGradient (top, 0.5f, 0.5f, bottom, 0.5f, h - 0.5f, false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha (juce::uint8 { 0x12 }));
    g.drawRoundedRectangle (r, corner, 1.0f);

    // The chevron is centred 13 pixels in from the right edge, inside the area that
    // positionComboBoxText leaves free.
    const auto cx = w - 13.0f;
    const auto cy = h / 2.0f - 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.5f, cy - 1.8f);
    chevron.lineTo (cx, cy + 2.2f);
    chevron.lineTo (cx + 3.5f, cy - 1.8f);
    g.setColour (box.isEnabled() ? Palette::textMid : Palette::textDim);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return systemFont (13.0f, 650);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The right 16 pixels beyond the text belong to the chevron.
    label.setBounds (10, 0, juce::jmax (0, box.getWidth() - 26), box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, Palette::textPrimary);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour (juce::Label::backgroundColourId);
    g.setColour (sidechainTheme ? toNeutral (background) : background);
    // The background is filled even while editing; only the text is skipped then, since the editor
    // draws its own.
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), 6.0f);

    if (label.isBeingEdited())
        return;

    const auto text = label.findColour (juce::Label::textColourId);
    g.setColour (text.withAlpha (label.isEnabled() ? juce::uint8 { 0xFF } : juce::uint8 { 0x59 }));
    g.setFont (getLabelFont (label));
    // A horizontal scale down to 0.72 lets long text squeeze onto its single line before it is
    // cut.
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      label.getJustificationType(), 1, 0.72f);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Each label keeps the font set on it rather than a themed one.
    return label.getFont();
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // Only the horizontal style is custom; every other linear style is drawn by the base look.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const bool enabled = slider.isEnabled();
    const auto left = static_cast<float> (x);
    const auto w = static_cast<float> (width);
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    const juce::Rectangle<float> track (left, cy - 3.0f, w, 6.0f);
    g.setColour (themed (sidechainTheme, 0xFF0D0D1A, 0xFF141414));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (themed (sidechainTheme, 0xFF252540, 0xFF303030));
    g.drawRoundedRectangle (track, 3.0f, 1.0f);

    g.setColour (enabled ? accent : themed (sidechainTheme, 0xFF3F3F5A, 0xFF444444));
    // The filled part runs from the track's left end to the thumb, clamped to 0 to w so a thumb
    // outside the track never overfills it.
    g.fillRoundedRectangle (track.withWidth (juce::jlimit (0.0f, w, sliderPos - left)), 3.0f);

    // The 12-pixel thumb is centred on sliderPos.
    const juce::Rectangle<float> thumb (sliderPos - 6.0f, cy - 6.0f, 12.0f, 12.0f);
    g.setColour (themed (sidechainTheme, 0xFF3C3C6A, 0xFF505050));
    g.fillEllipse (thumb);
    g.setColour (enabled ? accentLight : accentLight.withMultipliedAlpha (0.4f));
    g.drawEllipse (thumb, 1.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float, float,
                                    juce::Slider& slider)
{
    const bool sc = sidechainTheme;
    const bool enabled = slider.isEnabled();
    const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    // The centre sits 12 pixels below the middle of the bounds, giving more room above, where the
    // middle label's box reaches 74 pixels up.
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f + 12.0f;
    const auto angleAt = [] (float proportion) { return kKnobStart + proportion * kKnobSweep; };

    // A bipolar knob's value grows from 0 both ways; a range without 0 grows from its nearer end.
    const bool bipolar = slider.getProperties()["a3Bipolar"];
    // Zero clamped into the range: for 20 to 200 it becomes 20, proportion 0; for −10 to −2 it
    // becomes −2, proportion 1, so the value grows down from the top end. A knob that is not
    // bipolar always grows from proportion 0.
    const auto zero = juce::jlimit (slider.getMinimum(), slider.getMaximum(), 0.0);
    const auto p0 = bipolar ? static_cast<float> (slider.valueToProportionOfLength (zero)) : 0.0f;
    const auto pointerAngle = angleAt (pos);
    const auto zeroAngle = angleAt (p0);
    const auto value = enabled ? accentLight : themed (sc, 0xFF3F3F5A, 0xFF444444);

    // Scale: every fourth tick long and heavy.
    const auto litFrom = juce::jmin (pos, p0) - 0.0001f;
    const auto litTo = juce::jmax (pos, p0) + 0.0001f;
    const auto dim = themed (sc, 0xFF33335A, 0xFF444444);
    // 41 ticks at steps of 1/40; every fourth is major, giving 11 major ticks at 0, 0.1, … 1.0.
    for (int i = 0; i <= 40; ++i)
    {
        const auto t = static_cast<float> (i) / 40.0f;
        const bool major = i % 4 == 0;
        g.setColour (t >= litFrom && t <= litTo ? value : dim);
        drawRadialLine (g, cx, cy, angleAt (t), major ? 49.84f : 52.08f, 55.44f, major ? 1.344f : 0.896f);
    }

    const auto ringRadius = 45.92f;
    g.setColour (themed (sc, 0xFF212140, 0xFF303030));
    g.strokePath (arc (cx, cy, ringRadius, kKnobStart, kKnobStart + kKnobSweep),
                  juce::PathStrokeType (2.464f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Value arc; at the centre of a bipolar knob it has no length and nothing is drawn.
    const auto arcFrom = juce::jmin (pointerAngle, zeroAngle);
    const auto arcTo = juce::jmax (pointerAngle, zeroAngle);
    // Also skips the near-zero arc left when pos and p0 differ only by rounding.
    if (arcTo - arcFrom > 1.0e-4f)
    {
        juce::Path valueArc;
        // The arc is turned into a filled outline so that the glow and the fill use the same
        // shape.
        juce::PathStrokeType (2.688f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (valueArc, arc (cx, cy, ringRadius, arcFrom, arcTo));
        if (enabled)
            drawGlow (g, valueArc, accent.withAlpha (juce::uint8 { 0x73 }), 4);
        g.setColour (enabled ? accent : value);
        g.fillPath (valueArc);
    }

    // Body.
    const auto bodyRadius = 44.8f;
    // A radial gradient (the last argument true) from just below the centre out to a point near
    // the body's top edge.
    g.setGradientFill (juce::ColourGradient (themed (sc, 0xFF0B0B17, 0xFF111111), cx, cy + 11.2f,
                                             themed (sc, 0xFF13132B, 0xFF202020), cx, cy - 42.56f, true));
    g.fillPath (disc (cx, cy, bodyRadius));
    g.setColour (themed (sc, 0xFF080811, 0xFF0D0D0D));
    strokeCircle (g, cx, cy, bodyRadius, 2.24f);

    // Knurled plate.
    const auto plateRadius = 38.08f;
    g.setColour (themed (sc, 0xFF1F1F3B, 0xFF2C2C2C));
    g.fillPath (disc (cx, cy, plateRadius));
    juce::Path knurling;
    // 80 spokes spaced π/40 (4.5°) apart go once around the full circle, from radius 24.64 to
    // 36.96 inside the 38.08 plate.
    for (int k = 0; k < 80; ++k)
    {
        const auto angle = static_cast<float> (k) * kPi / 40.0f;
        knurling.startNewSubPath (polar (cx, cy, 24.64f, angle));
        knurling.lineTo (polar (cx, cy, 36.96f, angle));
    }
    g.setColour (themed (sc, 0xFF30305A, 0xFF444444));
    g.strokePath (knurling, juce::PathStrokeType (1.232f));
    g.setColour (themed (sc, 0xFF3A3A62, 0xFF4A4A4A));
    strokeCircle (g, cx, cy, plateRadius, 1.12f);

    // Cap, lit from the upper left, with fine turning rings.
    const auto capRadius = 26.656f;
    const auto cap = disc (cx, cy, capRadius);
    // The shadow is offset 2 pixels down with a 4-pixel blur, lifting the cap off the plate.
    juce::DropShadow (juce::Colours::black.withAlpha (juce::uint8 { 0x80 }), 4, { 0, 2 }).drawForPath (g, cap);
    g.setGradientFill (juce::ColourGradient (themed (sc, 0xFF3C3C6A, 0xFF505050), cx - 3.36f, cy - 11.2f,
                                             themed (sc, 0xFF1A1A33, 0xFF262626), cx + 19.04f, cy + 22.4f, true));
    g.fillPath (cap);
    g.setColour (juce::Colours::white.withAlpha (juce::uint8 { 0x08 }));
    // Nine rings at radii 2.912 to 26.208, all inside the 26.656 cap.
    for (int k = 1; k <= 9; ++k)
        strokeCircle (g, cx, cy, 2.912f * static_cast<float> (k), 1.12f);
    g.setColour (themed (sc, 0xFF15152C, 0xFF212121));
    strokeCircle (g, cx, cy, capRadius, 1.12f);

    // Pointer.
    const auto dotCentre = polar (cx, cy, 34.72f, pointerAngle);
    const auto dot = disc (dotCentre.x, dotCentre.y, 2.8f);
    if (enabled)
        drawGlow (g, dot, value.withAlpha (juce::uint8 { 0x99 }), 6);
    g.setColour (value);
    g.fillPath (dot);

    juce::Path pointer;
    // With the extra scale the line runs from radius about 12.95 to 33.51, ending inside the dot,
    // which spans radii 31.92 to 37.52 along the pointer.
    pointer.startNewSubPath (polar (cx, cy, 11.56f * kKnobScale, pointerAngle));
    pointer.lineTo (polar (cx, cy, 29.92f * kKnobScale, pointerAngle));
    g.setColour (enabled ? themed (sc, 0xFFF4F2FF, 0xFFBFBFBF) : value);
    g.strokePath (pointer, juce::PathStrokeType (2.688f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Printed scale values.
    const auto labelFont = systemFont (8.5f, 600);
    g.setFont (labelFont);
    g.setColour (Palette::textDim);
    for (const auto& label : kScaleLabels)
    {
        // proportionOfLengthToValue applies the slider's own skew, so each label shows the value
        // actually found at that position on the scale.
        const auto text = scaleText (slider.proportionOfLengthToValue (label.proportion));
        // The measured width is rounded up with 2 pixels spare, so drawText does not squeeze or
        // cut the label.
        const auto w = std::ceil (juce::GlyphArrangement::getStringWidth (labelFont, text)) + 2.0f;
        // Right-anchored labels end at dx, left-anchored ones start at dx, and the centred one is
        // centred on the knob's axis.
        const auto left = label.anchor == ScaleLabel::Anchor::right  ? cx + label.dx - w
                          : label.anchor == ScaleLabel::Anchor::left ? cx + label.dx
                                                                     : cx - w / 2.0f;
        g.drawText (text, juce::Rectangle<float> (left, cy + label.dy, w, label.height), juce::Justification::centred,
                    false);
    }

    // "FINE" appears in the top-right corner only while the knob is dragged with Shift held.
    if (slider.isMouseButtonDown() && juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        g.setFont (systemFont (8.0f, 700));
        g.setColour (accentLight);
        g.drawText ("FINE", 0, 0, slider.getWidth(), juce::jmin (12, slider.getHeight()),
                    juce::Justification::centredRight, false);
    }
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label; only its font and centring are replaced.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (systemFont (13.0f, 550));
    box->setJustificationType (juce::Justification::centred);
    return box;
}

juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    if (! static_cast<bool> (slider.getProperties()["a3Knob"]))
        return juce::LookAndFeel_V4::getSliderLayout (slider);

    const int w = slider.getWidth();
    const int h = slider.getHeight();
    juce::Slider::SliderLayout layout;
    // The knob area leaves 27 pixels at the bottom: the 24-pixel text box plus a 3-pixel gap. The
    // 78-pixel box is centred and starts left of 0 on sliders narrower than 78.
    layout.sliderBounds = { 0, 0, w, juce::jmax (0, h - 27) };
    layout.textBoxBounds = { (w - 78) / 2, h - 24, 78, 24 };
    return layout;
}

//==============================================================================
void drawGroupCaption (juce::Graphics& g, const juce::String& text, float x, float y, float width, bool sidechainTheme)
{
    const auto font = LookAndFeel::systemFont (8.5f, 650).withExtraKerningFactor (0.24f);
    const auto textWidth = juce::GlyphArrangement::getStringWidth (font, text);
    const auto mx = x + width / 2.0f;
    const auto right = x + width;

    g.setColour (themed (sidechainTheme, 0xFF2F2F52, 0xFF3E3E3E));
    // The top line is broken around the text with 12 pixels of space on each side.
    g.drawLine (x, y, mx - textWidth / 2.0f - 12.0f, y, 1.0f);
    g.drawLine (mx + textWidth / 2.0f + 12.0f, y, right, y, 1.0f);
    // Short 4-pixel drops at both ends turn the line into a bracket opening downward.
    g.drawLine (x, y, x, y + 4.0f, 1.0f);
    g.drawLine (right, y, right, y + 4.0f, 1.0f);

    g.setFont (font);
    g.setColour (Palette::textDim);
    // The 18-pixel text box starts 10 pixels above y, so the text is centred 1 pixel above the
    // line and sits in its gap.
    g.drawText (text, juce::Rectangle<float> (x, y - 10.0f, width, 18.0f), juce::Justification::centred, false);
}
} // namespace tonveldaudio::a3
