/*
 * Checks the A3 look-and-feel by drawing knobs, buttons, combo boxes, labels, linear sliders and
 * group captions into software images at four times their design size, then reading pixel colours
 * back at chosen design coordinates. The helpers turn design points into image pixels (sample),
 * find the strongest ink in an area (ink) and switch a LookAndFeel between the phase and sidechain
 * themes (apply) before each render. Fixtures keep one LookAndFeel, a Holder parent that installs
 * it, and the control under test, so a loop can re-theme and re-render the same control. State set
 * in one iteration, such as the parent's enabled flag or the button's toggle, carries into the
 * next unless the test resets it. Scale text, neutral colours and Inter weight bands are checked
 * directly, without rendering.
 */
#include "common/ComponentSnapshot.h"
#include "helpers/ColourMatch.h"
#include "style/A3LookAndFeel.h"

#if ! JUCE_MAC
 #include "style/InterTypefaces.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tonveldaudio::a3::LookAndFeel;
namespace Palette = tonveldaudio::a3::Palette;

namespace
{
// Renders are made at four times the design size, so that thin strokes cover whole pixels and a
// sample taken on a stroke's centre line reads the stroke's own colour, free of edge blending.
constexpr float kScale = 4.0f;

// The image is cleared to transparent, so anything not drawn reads as alpha 0. Sizes are rounded
// after scaling: a 120 × 32 design becomes 480 × 128 pixels.
juce::Image blankImage (int width, int height, float scale = kScale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale),
                        juce::roundToInt (static_cast<float> (height) * scale), true, juce::SoftwareImageType());
}

// Pairs with sample and ink, which assume the same kScale: design coordinates are passed to the
// drawing code unchanged, and the transform maps them onto the larger image.
template <typename Draw>
juce::Image draw (int width, int height, Draw&& drawing)
{
    auto image = blankImage (width, height);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (kScale));
    drawing (g);
    return image;
}

// The colour at a point given in design coordinates.
juce::Colour sample (const juce::Image& image, float x, float y)
{
    // Each design unit covers four pixels, and flooring picks the pixel whose top-left corner lies
    // at or before the point. (0.1, 16) reads pixel (0, 64), and (12.5, 16) reads pixel (50, 64).
    return image.getPixelAt (static_cast<int> (std::floor (x * kScale)), static_cast<int> (std::floor (y * kScale)));
}


// The most opaque pixel of an area drawn over nothing: the colour text was drawn in.
juce::Colour ink (const juce::Image& image, juce::Rectangle<float> designArea)
{
    // The area is scaled to pixels, grown to whole pixels and clipped to the image, so a design
    // area that reaches past the edge is still allowed.
    const auto area = (designArea * kScale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    // A default Colour has alpha 0, so an area with nothing drawn returns alpha 0. Tests use this
    // to check that a region is empty.
    juce::Colour strongest;
    // Only a strictly higher alpha replaces the current pick, so among equally opaque pixels the
    // first one in row order wins.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > strongest.getAlpha())
                strongest = c;
    return strongest;
}

// One test theme: whether the sidechain look is on, plus the two accent colours that the rendered
// output is expected to show.
struct Theme
{
    bool sidechain;
    juce::Colour accent, accentLight;
};

const Theme kPhase { false, juce::Colour (0xFF8B5CF6), juce::Colour (0xFFA78BFA) };
const Theme kSidechain { true, juce::Colour (0xFFF0A93A), juce::Colour (0xFFFBC078) };

// Sets all three theme fields together. Fixtures reuse one LookAndFeel across loop iterations, so
// each iteration must call this before rendering.
void apply (LookAndFeel& lnf, const Theme& theme)
{
    lnf.sidechainTheme = theme.sidechain;
    lnf.accent = theme.accent;
    lnf.accentLight = theme.accentLight;
}

// A parent drawn by the look-and-feel, as the editor content is.
struct Holder : juce::Component
{
    // Children take their look-and-feel from this parent, and disabling the parent disables them
    // too. This is how the knob and label tests grey out their controls.
    explicit Holder (LookAndFeel& lnf) { setLookAndFeel (&lnf); }
    // Clears the look-and-feel pointer before the component goes away, so it holds no pointer to
    // the LookAndFeel after destruction.
    ~Holder() override { setLookAndFeel (nullptr); }
};
} // namespace

//==============================================================================
TEST (A3ScaleText, FormatsOneDecimalAtMostAndThousandsAsK)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The cases cover rounding to one decimal, with 0.25 shown as 0.3 and −0.04 shown as 0. They
    // also cover the switch to a "k" suffix at 1000, where 999.96 rounds up to "1000" but stays
    // below the threshold.
    for (const auto c : { Case { 0.0, "0" }, Case { 2.5, "2.5" }, Case { -10.0, "-10" }, Case { 999.96, "1000" },
                          Case { 1000.0, "1k" }, Case { 1500.0, "1.5k" }, Case { 20000.0, "20k" }, Case { -2500.0, "-2.5k" },
                          Case { 0.25, "0.3" }, Case { -0.25, "-0.3" }, Case { -0.04, "0" } })
        EXPECT_EQ (LookAndFeel::scaleText (c.value), juce::String (c.text)) << c.value;
}

TEST (A3Palette, ToNeutralIsThreeQuartersOfTheStrongestChannelTiesToEven)
{
    struct Case
    {
        juce::uint32 colour, neutral;
    };
    for (const auto c : { Case { 0xFF1F1F3A, 0xFF2C2C2C },  // fieldTop: 43.5 rounds up to even 44
                          Case { 0xFF17172B, 0xFF202020 },  // fieldBottom: 32.25
                          Case { 0xFF0D0D1A, 0xFF141414 },  // 19.5 rounds up to even 20
                          Case { 0xFF060000, 0xFF040404 },  // 4.5 rounds down to even 4
                          Case { 0x59FFFFFF, 0x59BFBFBF },  // alpha kept
                          Case { 0x00000000, 0x00000000 } })
        EXPECT_EQ (tonveldaudio::a3::toNeutral (juce::Colour (c.colour)).getARGB(), c.neutral)
            << juce::String::toHexString (static_cast<juce::int64> (c.colour));
}

#if ! JUCE_MAC
// The weights lie on both sides of each band edge (350/351, 499/500, 599/600, 749/750). A moved
// boundary therefore fails on the exact weight that changed face.
TEST (A3SystemFont, WeightBandsPickTheirInterFace)
{
    const auto& inter = tonveldaudio::a3::InterTypefaces::get();
    struct Case
    {
        int weight;
        juce::Typeface* face;
        const char* style;
    };
    for (const auto c : { Case { 100, inter.light.get(), "Light" }, Case { 350, inter.light.get(), "Light" },
                          Case { 351, inter.regular.get(), "Regular" }, Case { 499, inter.regular.get(), "Regular" },
                          Case { 500, inter.medium.get(), "Medium" }, Case { 599, inter.medium.get(), "Medium" },
                          Case { 600, inter.semiBold.get(), "Semi Bold" }, Case { 749, inter.semiBold.get(), "Semi Bold" },
                          Case { 750, inter.extraBold.get(), "Extra Bold" }, Case { 900, inter.extraBold.get(), "Extra Bold" } })
    {
        const auto font = LookAndFeel::systemFont (13.0f, c.weight);
        // Compares typeface pointers, not just names, so the font must use the exact face object
        // held by the Inter singleton.
        EXPECT_EQ (font.getTypefacePtr().get(), c.face) << c.weight;
        EXPECT_EQ (font.getTypefacePtr()->getName(), "Inter") << c.weight;
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), c.style) << c.weight;
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    }
}

// Only built when not on macOS, like the Inter include above.
TEST (A3SystemFont, InterRendersWithoutADisplayAndTheWeightsDiffer)
{
    // Without a display there is no system font to fall back on: the text only shows if the
    // embedded faces really load.
    const juce::String text ("PHASE ALIGNMENT");
    // Counts pixels more than half opaque in white text drawn over a transparent 200 × 30 image.
    // The count stands in for how much ink a weight lays down.
    const auto inkedPixels = [&] (int weight)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (LookAndFeel::systemFont (16.0f, weight));
            g.drawText (text, image.getBounds(), juce::Justification::centredLeft, false);
        }
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return count;
    };
    const auto light = inkedPixels (300);
    const auto heavy = inkedPixels (750);
    EXPECT_GT (light, 100);
    // The heavy weight must cover more than one and a half times the light weight's pixels. With
    // integer division, a light count of 101 requires heavy to exceed 151.
    EXPECT_GT (heavy, light * 3 / 2);
    // Width is checked as well as ink, since heavier Inter faces are also wider.
    EXPECT_GT (juce::GlyphArrangement::getStringWidth (LookAndFeel::systemFont (16.0f, 750), text),
               juce::GlyphArrangement::getStringWidth (LookAndFeel::systemFont (16.0f, 300), text));
}
#endif

//==============================================================================
// A knob as the editor lays one out: 196 × 154, drawn by the panel look.
class A3Knob : public testing::Test
{
protected:
    // Holder and slider both get the full 196 × 154 bounds, so slider coordinates equal holder
    // coordinates in the samples below.
    A3Knob()
    {
        holder.addAndMakeVisible (slider);
        holder.setBounds (0, 0, 196, 154);
        slider.setBounds (0, 0, 196, 154);
    }

    // The 0.1 interval is set with the range, and the value is set without notifications.
    // configureKnob runs last, so it sees the final range and value.
    void configure (bool bipolar, double minimum, double maximum, double value)
    {
        slider.setRange (minimum, maximum, 0.1);
        slider.setValue (value, juce::dontSendNotification);
        LookAndFeel::configureKnob (slider, bipolar);
    }

    // The knob area is the slider less the 27-pixel value box strip; its centre sits 12 below
    // the middle of that area.
    static constexpr float kCx = 98.0f;
    // 154 − 27 leaves a 127-pixel knob area; its middle is at 63.5, and 12 below that gives 75.5.
    static constexpr float kCy = 127.0f / 2.0f + 12.0f;

    // Maps a proportion of the range onto a 270° sweep, from −135° at the lower left, through
    // straight up at 0.5, to +135° at the lower right. The y offset is subtracted because screen y
    // grows downward. Proportion 0.5 at radius 53.76 gives (98, 21.74).
    static juce::Point<float> at (float radius, float proportion)
    {
        const auto angle = -0.75f * juce::MathConstants<float>::pi + proportion * 1.5f * juce::MathConstants<float>::pi;
        return { kCx + radius * std::sin (angle), kCy - radius * std::cos (angle) };
    }

    static juce::Colour sampleAt (const juce::Image& image, float radius, float proportion)
    {
        const auto p = at (radius, proportion);
        return sample (image, p.x, p.y);
    }

    // Both tick lengths cover this radius.
    static juce::Colour tick (const juce::Image& image, int i)
    {
        // Tick i of 41 sits at proportion i/40, so tick 20 is straight up, tick 0 is at the start
        // of the sweep and tick 40 is at its end.
        return sampleAt (image, 53.76f, static_cast<float> (i) / 40.0f);
    }

    // The LookAndFeel is declared before holder, so it is built first and destroyed last. The
    // holder's destructor can therefore still clear its pointer to a live object.
    LookAndFeel lnf;
    Holder holder { lnf };
    juce::Slider slider;
};

TEST_F (A3Knob, ScaleLightsTheTicksBetweenZeroAndTheValue)
{
    struct Case
    {
        const Theme& theme;
        bool bipolar;
        double minimum, maximum, value;
        std::vector<int> lit, dim;
    };
    // Unlit ticks have one colour per theme, independent of the accents.
    const juce::Colour phaseDim (0xFF33335A), sidechainDim (0xFF444444);
    // In the first three cases zero sits at tick 20 of a −10..10 range. The value 0 lights only
    // tick 20; −5 is at proportion 0.25, so ticks 10 to 20 light. The unipolar range 20..500 at
    // 260 is at (260 − 20) / 480 = 0.5, so ticks 0 to 20 light from the start.
    const Case cases[] {
        { kPhase, true, -10.0, 10.0, 0.0, { 20 }, { 19, 21, 0, 40 } },
        { kPhase, true, -10.0, 10.0, 10.0, { 20, 21, 32, 40 }, { 19, 0 } },
        { kPhase, true, -10.0, 10.0, -5.0, { 10, 15, 20 }, { 9, 21 } },
        { kPhase, false, 20.0, 500.0, 260.0, { 0, 7, 20 }, { 21, 40 } },
        { kSidechain, true, -10.0, 10.0, 5.0, { 20, 30 }, { 19, 31 } },
    };
    for (const auto& c : cases)
    {
        apply (lnf, c.theme);
        configure (c.bipolar, c.minimum, c.maximum, c.value);
        // The slider is rendered through its parent's look-and-feel at kScale, so the tick and
        // sampleAt helpers read it with the same scale.
        const auto image = lumetta::tools::snapshot (slider, kScale);
        const auto dim = c.theme.sidechain ? sidechainDim : phaseDim;
        for (const auto i : c.lit)
            EXPECT_TRUE (closeTo (tick (image, i), c.theme.accentLight)) << "tick " << i << " at " << c.value;
        for (const auto i : c.dim)
            EXPECT_TRUE (closeTo (tick (image, i), dim)) << "tick " << i << " at " << c.value;
    }
}

TEST_F (A3Knob, PointerValueArcAndValueBoxFollowTheTheme)
{
    struct Case
    {
        const Theme& theme;
        juce::Colour pointerLine, valueBox;
    };
    for (const auto& c : { Case { kPhase, juce::Colour (0xFFF4F2FF), juce::Colour (0xFF0D0D1A) },
                           Case { kSidechain, juce::Colour (0xFFBFBFBF), juce::Colour (0xFF141414) } })
    {
        apply (lnf, c.theme);
        configure (true, -10.0, 10.0, 5.0);
        const auto image = lumetta::tools::snapshot (slider, kScale);
        // A value of 5 in −10..10 sits three quarters along the sweep.
        const float pos = 0.75f;
        EXPECT_TRUE (closeTo (sampleAt (image, 36.2f, pos), c.theme.accentLight)); // pointer dot, beyond the line's end
        EXPECT_TRUE (closeTo (sampleAt (image, 22.0f, pos), c.pointerLine));
        // The value arc's outer half shows beyond the body's rim; its glow lies beyond that.
        EXPECT_TRUE (closeTo (sampleAt (image, 46.6f, 0.6f), c.theme.accent));
        // At 0.6, between zero (0.5) and the value (0.75), the glow lies beyond the arc and is
        // only partly opaque.
        EXPECT_GT (sampleAt (image, 48.6f, 0.6f).getAlpha(), 0);
        EXPECT_EQ (sampleAt (image, 48.6f, 0.4f).getAlpha(), 0); // no arc on the other side of 0
        // Per the box bounds checked in ValueBoxSitsCentredBelowTheKnob (x 59..137, y 130..154),
        // (63, 142) lies inside the box, near its left edge.
        EXPECT_TRUE (closeTo (sample (image, 63.0f, 142.0f), c.valueBox)); // left of the centred text
        // The middle scale label prints the value at the centre of the range.
        EXPECT_TRUE (closeTo (ink (image, { kCx - 12.0f, 1.5f, 24.0f, 13.0f }), Palette::textDim, 2));
    }
}

TEST_F (A3Knob, BipolarRangeWithoutZeroGrowsFromItsNearerEnd)
{
    // The range 100..500 does not include zero. The value 300 is at proportion 0.5, and the test
    // expects the arc to start from the 100 end, at proportion 0.
    configure (true, 100.0, 500.0, 300.0);
    const auto image = lumetta::tools::snapshot (slider, kScale);
    // No theme is applied here, so a freshly built LookAndFeel is expected to draw in the phase
    // accent.
    EXPECT_TRUE (closeTo (sampleAt (image, 46.6f, 0.25f), kPhase.accent));
    EXPECT_EQ (sampleAt (image, 46.6f, -0.1f).getAlpha(), 0); // nothing below the scale's start
}

TEST_F (A3Knob, DisabledKnobIsGreyWithoutGlows)
{
    struct Case
    {
        const Theme& theme;
        juce::Colour grey;
    };
    for (const auto& c : { Case { kPhase, juce::Colour (0xFF3F3F5A) }, Case { kSidechain, juce::Colour (0xFF444444) } })
    {
        apply (lnf, c.theme);
        configure (true, -10.0, 10.0, 5.0);
        // The parent is re-enabled at the end of each iteration, so the next theme starts from an
        // enabled knob.
        holder.setEnabled (false); // disabled through its parent, as the editor does with groups
        const auto image = lumetta::tools::snapshot (slider, kScale);
        EXPECT_TRUE (closeTo (sampleAt (image, 36.2f, 0.75f), c.grey));
        EXPECT_TRUE (closeTo (sampleAt (image, 22.0f, 0.75f), c.grey));
        EXPECT_TRUE (closeTo (sampleAt (image, 46.6f, 0.6f), c.grey));
        EXPECT_TRUE (closeTo (tick (image, 25), c.grey));
        // The same radius as the glow check in the enabled test: here it must be empty.
        EXPECT_EQ (sampleAt (image, 48.6f, 0.6f).getAlpha(), 0);
        holder.setEnabled (true);
    }
}

TEST_F (A3Knob, ValueBoxSitsCentredBelowTheKnob)
{
    configure (false, 0.0, 100.0, 50.0);
    // Finds the first Label child of the slider, which is the value box the slider makes for its
    // text box. If there is none, the result is null.
    const auto* box = [&]() -> juce::Label*
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }();
    ASSERT_NE (box, nullptr);
    // 59 + 78 / 2 = 98 puts the box centre on kCx, and 130 + 24 = 154 puts its bottom on the
    // slider's bottom edge.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (59, 130, 78, 24));
    EXPECT_TRUE (box->isEditableOnDoubleClick() || box->isEditableOnSingleClick());
    EXPECT_EQ (box->getFont().getTypefacePtr(), LookAndFeel::systemFont (13.0f, 550).getTypefacePtr());
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (slider.getMouseDragSensitivity(), 200);
}

//==============================================================================
class A3Buttons : public testing::Test
{
protected:
    A3Buttons()
    {
        // The same 120 × 32 bounds as the images drawn below, so button coordinates equal design
        // coordinates.
        holder.setBounds (0, 0, 120, 32);
        holder.addAndMakeVisible (button);
        button.setBounds (0, 0, 120, 32);
        button.setButtonText ("ANALYZE");
    }

    juce::Image background (bool highlighted = false, bool down = false)
    {
        // Red is passed as the background colour, but the expected fills come from the theme. A
        // red pixel in the samples would show that the argument leaked through.
        return draw (120, 32, [&] (juce::Graphics& g)
                     { lnf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down); });
    }

    juce::Image text()
    {
        // Draws the text alone over nothing, so ink finds the text colour without the fill
        // blending in.
        return draw (120, 32, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
    }

    // Inside the fill, clear of the outline, the corner and the centred text.
    static juce::Colour fill (const juce::Image& image) { return sample (image, 4.0f, 16.0f); }
    // The outline's outer half, drawn over nothing.
    static juce::Colour outline (const juce::Image& image) { return sample (image, 0.1f, 16.0f); }

    LookAndFeel lnf;
    Holder holder { lnf };
    juce::TextButton button;
};

TEST_F (A3Buttons, OnAndPrimaryButtonsAreTintedWithTheAccent)
{
    struct Case
    {
        const Theme& theme;
        bool primary, toggled;
        juce::uint32 base, offOutline;
    };
    // offOutline is only read when the button is neither primary nor toggled. Cases where it is 0
    // have on set, and expect the half-alpha accent outline instead.
    for (const auto& c : { Case { kPhase, false, false, 0xFF0D0D1A, 0xFF2F2F52 }, Case { kPhase, true, false, 0xFF0D0D1A, 0 },
                           Case { kPhase, false, true, 0xFF0D0D1A, 0 }, Case { kSidechain, false, false, 0xFF141414, 0xFF3E3E3E },
                           Case { kSidechain, true, false, 0xFF141414, 0 } })
    {
        apply (lnf, c.theme);
        // The component ID "primary" marks a primary button. The ID and toggle state are set on
        // every iteration because the button is reused.
        button.setComponentID (c.primary ? "primary" : "");
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const bool on = c.primary || c.toggled;

        const auto image = background();
        const auto base = juce::Colour (c.base);
        // When on, the fill is the theme's base moved 18% toward the accent.
        EXPECT_TRUE (closeTo (fill (image), on ? base.interpolatedWith (c.theme.accent, 0.18f) : base));
        // The outline straddles the rectangle's edge; half of it lies over nothing.
        const auto expectedOutline = on ? c.theme.accentLight.withAlpha (juce::uint8 { 0x80 }) : juce::Colour (c.offOutline);
        EXPECT_TRUE (closeTo (outline (image), expectedOutline, 2));
        EXPECT_TRUE (closeTo (ink (text(), { 0, 0, 120, 32 }), on ? c.theme.accentLight : Palette::textMid));
    }
}

TEST_F (A3Buttons, HoverBrightensPressDarkensAndDisabledFadesTheOutline)
{
    apply (lnf, kPhase);
    const juce::Colour base (0xFF0D0D1A);
    // Hover brightens the base by 0.12; pressing darkens it by 0.15.
    EXPECT_TRUE (closeTo (fill (background (true, false)), base.brighter (0.12f)));
    EXPECT_TRUE (closeTo (fill (background (false, true)), base.darker (0.15f)));

    holder.setEnabled (false);
    // 0.4 of the outline's own alpha, of which the outer half shows: premultiplied rounding at
    // such low alpha costs a few levels of colour.
    EXPECT_TRUE (closeTo (outline (background()), juce::Colour (0xFF2F2F52).withAlpha (juce::uint8 { 102 }), 4));
    EXPECT_TRUE (closeTo (ink (text(), { 0, 0, 120, 32 }), Palette::textMid.withMultipliedAlpha (0.4f), 4));
}

TEST_F (A3Buttons, LaneDotDimsWhenOffWhileItsTextStaysNeutral)
{
    apply (lnf, kSidechain);
    const juce::Colour lane (0xFFF0A93A);
    // The dot colour is stored as the ARGB value cast to int in the button's properties.
    button.getProperties().set ("dotColour", static_cast<int> (lane.getARGB()));
    for (const bool toggled : { true, false })
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = text();
        // (12.5, 16) is taken as the dot's centre. When off, the dot keeps its hue at 0.4 alpha
        // (102); the text colour stays textMid in both states.
        EXPECT_TRUE (closeTo (sample (image, 12.5f, 16.0f), toggled ? lane : lane.withAlpha (juce::uint8 { 102 }), 2));
        EXPECT_TRUE (closeTo (ink (image, { 14, 0, 106, 32 }), Palette::textMid)) << toggled;
        // Nothing may be inked in the first 9.5 design units, so the dot's left edge lies at or
        // after x = 9.5.
        EXPECT_EQ (ink (image, { 0, 0, 9.5f, 32 }).getAlpha(), 0); // the text starts right of the dot
    }
}

//==============================================================================
TEST (A3ComboBox, FieldGradientRunsFromFieldTopToFieldBottomPerTheme)
{
    LookAndFeel lnf;
    juce::ComboBox box;
    box.setSize (104, 38);
    for (const bool sidechain : { false, true })
    {
        // The LookAndFeel's theme flag is flipped directly, without apply, because only the
        // neutral field colours depend on it.
        lnf.sidechainTheme = sidechain;
        const auto image = draw (104, 38, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 104, 38, false, 0, 0, 0, 0, box); });
        const auto top = sidechain ? juce::Colour (0xFF2C2C2C) : Palette::fieldTop;
        const auto bottom = sidechain ? juce::Colour (0xFF202020) : Palette::fieldBottom;
        // The gradient runs from y = 0.5 to h − 0.5; samples well inside the outline.
        for (const float y : { 3.0f, 19.0f, 35.0f })
        {
            // A sample at design y reads the pixel whose centre is y + 0.125, and the gradient
            // spans 37 units from 0.5 to 37.5. For y = 19 this gives t = 18.625 / 37 ≈ 0.503.
            const auto t = (y + 0.125f - 0.5f) / 37.0f; // the centre of the pixel sampled at four times
            EXPECT_TRUE (closeTo (sample (image, 40.0f, y), top.interpolatedWith (bottom, t), 2)) << sidechain << " " << y;
        }
        // Chevron tip at (w − 13, h/2 + 1.7).
        EXPECT_TRUE (closeTo (sample (image, 91.0f, 20.4f), Palette::textMid, 2));
    }
}

TEST (A3ComboBox, TextSitsLeftOfTheChevronInPrimaryText)
{
    LookAndFeel lnf;
    juce::ComboBox box;
    juce::Label label;
    box.setSize (104, 38);
    // Called with no rendering: only the label's bounds, justification, colour and font are
    // checked.
    lnf.positionComboBoxText (box, label);
    // 10 + 78 = 88 leaves 16 of the 104 width free at the right for the chevron.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 0, 78, 38));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), Palette::textPrimary);
    EXPECT_EQ (label.getFont().getTypefacePtr(), LookAndFeel::systemFont (13.0f, 650).getTypefacePtr());
}

TEST (A3Label, SidechainThemeNeutralisesTheBackgroundAndDisabledTextFades)
{
    LookAndFeel lnf;
    Holder holder (lnf);
    juce::Label label;
    holder.setBounds (0, 0, 80, 20);
    holder.addAndMakeVisible (label);
    label.setBounds (0, 0, 80, 20);
    label.setText ("128.0 BPM", juce::dontSendNotification);
    label.setFont (LookAndFeel::systemFont (13.0f, 600));
    // This colour is the fieldTop case from the toNeutral test, so the sidechain render should
    // show its neutral form, 0xFF2C2C2C.
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF1F1F3A));
    // The half-alpha text colour is there to show that the render overrides its alpha.
    label.setColour (juce::Label::textColourId, juce::Colour (0x80FFFFFF));

    for (const bool sidechain : { false, true })
    {
        lnf.sidechainTheme = sidechain;
        const auto image = lumetta::tools::snapshot (label, kScale);
        EXPECT_TRUE (closeTo (sample (image, 2.0f, 10.0f), juce::Colour (sidechain ? 0xFF2C2C2C : 0xFF1F1F3A)));
    }

    // Text over nothing: its alpha is forced to opaque, or to 0x59 when disabled.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    EXPECT_TRUE (closeTo (ink (lumetta::tools::snapshot (label, kScale), { 0, 0, 80, 20 }), juce::Colours::white));
    // The parent is left disabled, since the test ends here.
    holder.setEnabled (false);
    EXPECT_TRUE (closeTo (ink (lumetta::tools::snapshot (label, kScale), { 0, 0, 80, 20 }), juce::Colours::white.withAlpha (juce::uint8 { 0x59 }), 3));
}

TEST (A3LinearSlider, ValueFillsTheTrackInTheAccentUpToTheThumb)
{
    LookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (200, 20);
    // Loops over pointers because Theme is not copied; apply needs the const reference.
    for (const auto* theme : { &kPhase, &kSidechain })
    {
        apply (lnf, *theme);
        const auto image = draw (200, 20, [&] (juce::Graphics& g)
                                 { lnf.drawLinearSlider (g, 0, 0, 200, 20, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider); });
        // x = 50 lies on the filled part, left of the thumb; x = 150 lies on the unfilled track.
        EXPECT_TRUE (closeTo (sample (image, 50.0f, 10.0f), theme->accent));
        EXPECT_TRUE (closeTo (sample (image, 150.0f, 10.0f), juce::Colour (theme->sidechain ? 0xFF141414 : 0xFF0D0D1A)));
        EXPECT_TRUE (closeTo (sample (image, 100.0f, 10.0f), juce::Colour (theme->sidechain ? 0xFF505050 : 0xFF3C3C6A)));
        // 4.1 reads pixel row 16, which lies on the top of the thumb's outline stroke.
        EXPECT_TRUE (closeTo (sample (image, 100.0f, 4.1f), theme->accentLight, 2)); // thumb outline, top
    }
}

//==============================================================================
TEST (A3GroupCaption, LinesStopShortOfTheCentredTextAndEndInTicks)
{
    const juce::String text ("PHASE ROTATION");
    // This must be the same font the caption uses, including the 0.24 kerning. Otherwise
    // textWidth, and with it both gap edges, would miss where the caption actually leaves its gap.
    const auto font = LookAndFeel::systemFont (8.5f, 650).withExtraKerningFactor (0.24f);
    const auto textWidth = juce::GlyphArrangement::getStringWidth (font, text);
    const float x = 10.0f, y = 20.0f, width = 286.0f;
    // The lines stop 12 units short of the text on each side of the caption's centre, x + width /
    // 2 = 153.
    const auto gapLeft = x + width / 2.0f - textWidth / 2.0f - 12.0f;
    const auto gapRight = x + width / 2.0f + textWidth / 2.0f + 12.0f;

    for (const bool sidechain : { false, true })
    {
        const auto image = draw (306, 40, [&] (juce::Graphics& g)
                                 { tonveldaudio::a3::drawGroupCaption (g, text, x, y, width, sidechain); });
        const juce::Colour line (sidechain ? 0xFF3E3E3E : 0xFF2F2F52);
        // Samples one unit inside each end of the line, and one unit outside each end of the gap.
        for (const float lx : { x + 1.0f, gapLeft - 1.0f, gapRight + 1.0f, x + width - 1.0f })
            EXPECT_TRUE (closeTo (sample (image, lx, y), line)) << lx;
        EXPECT_EQ (sample (image, gapLeft + 1.0f, y).getAlpha(), 0);
        EXPECT_EQ (sample (image, gapRight - 1.0f, y).getAlpha(), 0);
        // The end ticks drop from the line: 3 units below it they are still inked, and 5 units
        // below they are gone.
        EXPECT_TRUE (closeTo (sample (image, x, y + 3.0f), line));
        EXPECT_TRUE (closeTo (sample (image, x + width - 0.25f, y + 3.0f), line));
        EXPECT_EQ (sample (image, x, y + 5.0f).getAlpha(), 0);
        EXPECT_TRUE (closeTo (ink (image, { gapLeft + 12.0f, y - 10.0f, textWidth, 18.0f }), Palette::textDim));
    }
}
