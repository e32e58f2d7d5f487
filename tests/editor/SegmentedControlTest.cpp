/*
 * Checks a three-item segmented selector in two ways: by calling its mouseUp directly with
 * synthetic events, and by rendering it to an image. SetUp gives every test the same 326 × 34
 * control with a bold 20-point face. It also routes onChange into `changes`, so a test can see
 * whether the callback ran, how often and with which index. Every pixel position below comes from
 * a 3 px border around a 320 px track split into thirds, so a new size or item count means
 * recomputing them.
 */
#include "common/ComponentSnapshot.h"
#include "editor/SegmentedControl.h"
#include "helpers/SyntheticMouse.h"

#include "style/Skin.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Sums the red, green and blue channels (0 to 765) and ignores alpha; it only ranks pixels, and a
// default colour scores 0.
int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

// The editor's scope view selector, with a large bold face so that glyph stems cover whole pixels
// and show their colour unblended.
class SegmentedControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        control.items = { "Separate", "Combined", "Phase Delta" };
        control.accent = Skin::purple;
        control.font = juce::Font (juce::FontOptions (20.0f, juce::Font::bold));
        control.setSize (326, 34);
        control.onChange = [this] (int index) { changes.push_back (index); };
    }

    // The brightest pixel of segment i's text area, which is a fully covered glyph pixel.
    static juce::Colour brightestIn (const juce::Image& image, int segment)
    {
        // Integer thirds of the 320 px track: segment 1 starts at x 109 and segment 2 at x 216,
        // within a pixel of the drawn boundaries.
        const int left = 3 + segment * 320 / 3;
        juce::Colour best;
        // Rows 6 to 27 and columns 3 to 103 px into the segment stay inside its pill, clear of the
        // pill's edges.
        for (int y = 6; y < 28; ++y)
            for (int x = left + 3; x < left + 104; ++x)
                if (brightness (image.getPixelAt (x, y)) > brightness (best))
                    best = image.getPixelAt (x, y);
        return best;
    }

    SegmentedControl control;
    std::vector<int> changes;
};
} // namespace

// 108 lies left of 109.67 and gives 0, 110 gives 1, and 216 falls just short of 216.33 and gives
// 1; x 1 in the border, -40, 325 and 500 clamp to the nearest end.
TEST_F (SegmentedControlTest, ReleasePicksTheSegmentAsDrawnAndClampsBeyondTheEnds)
{
    struct Case
    {
        float x;
        int index;
    };
    // The segments are drawn from 3 px in: boundaries at 109.67 and 216.33.
    for (const auto c : { Case { 217.0f, 2 }, Case { 108.0f, 0 }, Case { 110.0f, 1 }, Case { 216.0f, 1 },
                          Case { 1.0f, 0 }, Case { 325.0f, 2 }, Case { 500.0f, 2 }, Case { -40.0f, 0 } })
    {
        changes.clear();
        // (index + 1) % 3 always differs from the expected index, so each case must fire onChange
        // exactly once; expecting 2 starts from 0.
        control.selected = (c.index + 1) % 3;
        control.mouseUp (mouseEventAt (control, { c.x, 17.0f }));
        EXPECT_EQ (control.selected, c.index) << c.x;
        EXPECT_EQ (changes, (std::vector<int> { c.index })) << c.x;
    }
}

TEST_F (SegmentedControlTest, ReleaseOnTheSelectedSegmentCallsNothing)
{
    control.selected = 1;
    // x 160 lies in segment 1, which is already selected.
    control.mouseUp (mouseEventAt (control, { 160.0f, 17.0f }));
    EXPECT_EQ (control.selected, 1);
    EXPECT_TRUE (changes.empty());
}

TEST_F (SegmentedControlTest, DisabledEmptyOrBorderOnlyControlsHandleReleasesSafely)
{
    juce::Component parent;
    parent.addChildComponent (control);
    parent.setEnabled (false); // disabled through an ancestor
    control.mouseUp (mouseEventAt (control, { 300.0f, 17.0f }));
    parent.setEnabled (true);
    control.setEnabled (false);
    control.mouseUp (mouseEventAt (control, { 300.0f, 17.0f }));
    // x 300 lies in segment 2, yet neither disabled release moves the selection from 0.
    EXPECT_EQ (control.selected, 0);

    control.setEnabled (true);
    control.items.clear();
    control.mouseUp (mouseEventAt (control, { 300.0f, 17.0f }));
    EXPECT_EQ (control.selected, 0);
    EXPECT_TRUE (changes.empty());

    // No room for segments inside the border: no division by a zero width, the ends still clamp.
    control.items = { "A", "B" };
    control.setSize (5, 34);
    // With a two-item list, x 1 clamps to the first item and x 4 to the last.
    EXPECT_EQ (control.indexAt (1.0f), 0);
    EXPECT_EQ (control.indexAt (4.0f), 1);
}

TEST_F (SegmentedControlTest, DrawsTheSunkenTrackTheSelectedPillAndLabelColours)
{
    control.selected = 1;
    const auto image = lumetta::tools::snapshot (control);

    EXPECT_EQ (image.getPixelAt (20, 2), Skin::sunken);
    EXPECT_EQ (image.getPixelAt (300, 2), Skin::sunken);
    // Row 6 is inside the pill and above the text.
    EXPECT_EQ (image.getPixelAt (3 + 320 / 3 + 12, 6), Skin::segActive);
    EXPECT_EQ (image.getPixelAt (3 + 2 * 320 / 3 + 50, 6), Skin::sunken);
    EXPECT_EQ (image.getPixelAt (50, 6), Skin::sunken);

    // Only the selected label uses the primary text colour.
    EXPECT_EQ (brightestIn (image, 0), Skin::textMid);
    EXPECT_EQ (brightestIn (image, 1), Skin::textPrimary);
    EXPECT_EQ (brightestIn (image, 2), Skin::textMid);
}

TEST_F (SegmentedControlTest, DisabledControlDimsEveryLabelButKeepsThePill)
{
    control.selected = 2;
    control.setEnabled (false);
    const auto image = lumetta::tools::snapshot (control);

    // x 228 is 12 px into segment 2: the pill keeps its active colour while every label, the
    // selected one included, drops to dim.
    EXPECT_EQ (image.getPixelAt (3 + 2 * 320 / 3 + 12, 6), Skin::segActive);
    for (int segment = 0; segment < 3; ++segment)
        EXPECT_EQ (brightestIn (image, segment), Skin::textDim) << segment;
}

TEST_F (SegmentedControlTest, EmptyItemsDrawNothing)
{
    control.items.clear();
    const auto image = lumetta::tools::snapshot (control);
    // Not even the track is drawn: every pixel keeps zero alpha.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}
