/*
 * Checks the two-pill module tab bar: where a point lands, when a press switches tabs and reports
 * through onChange, the cursor over pills and gap, the sidechain dot's change reports, and the
 * pixels painted for each tab. Each test uses the fixture's bar, sized 224 by 32 with onChange
 * recording every reported tab, or builds its own. Hit-testing, presses and the cursor all resolve
 * through the same fixed pill areas, so a wider bar changes none of them.
 */
#include "common/ComponentSnapshot.h"
#include "editor/ModuleTabBar.h"
#include "helpers/ColourMatch.h"
#include "helpers/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Brightest of the red, green and blue channels, ignoring alpha, so that a label's pixels can be
// compared against a single ceiling.
int maxChannel (juce::Colour c)
{
    return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
}

// The brightest channel anywhere in a label's rectangle, away from the pill's outline.
int brightestLabelChannel (const juce::Image& image, int tabX)
{
    // Scans rows 8 to 23 and x from tabX + 28 up to tabX + 99; for tabX 114 that is columns 142 to
    // 213 of the second pill.
    int brightest = 0;
    for (int y = 8; y < 24; ++y)
        for (int x = tabX + 28; x < tabX + 100; ++x)
            brightest = std::max (brightest, maxChannel (image.getPixelAt (x, y)));
    return brightest;
}

class ModuleTabBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // 224 is exactly the two 110-pixel pills plus the 4-pixel gap between them, as the hit
        // test's cases show.
        bar.setSize (224, 32);
        // Records every reported tab in order, so a test can tell a switch that reported from one
        // that did not.
        bar.onChange = [this] (int tab) { changes.push_back (tab); };
    }

    ModuleTabBar bar;
    std::vector<int> changes;
};
} // namespace

TEST_F (ModuleTabBarTest, HitTestUsesTheFixedPillsAndNotTheWidth)
{
    // At 400 wide, 176 pixels lie past the second pill, and points there must still find no tab.
    bar.setSize (400, 32);
    struct Case
    {
        float x, y;
        int tab;
    };
    // Tab 0 spans x from 0 up to 110, the gap 110 up to 114, and tab 1 114 up to 224, all for y
    // from 0 up to 32. A fractional x such as 109.5 still counts as tab 0, while x -0.5 and y 32
    // fall outside.
    for (const auto c : { Case { 0.0f, 0.0f, 0 }, Case { 109.0f, 31.0f, 0 }, Case { 109.5f, 16.0f, 0 },
                          Case { 110.0f, 16.0f, -1 }, Case { 112.0f, 16.0f, -1 }, Case { 113.9f, 16.0f, -1 },
                          Case { 114.0f, 16.0f, 1 }, Case { 223.0f, 16.0f, 1 }, Case { 224.0f, 16.0f, -1 },
                          Case { 300.0f, 16.0f, -1 }, Case { -0.5f, 16.0f, -1 }, Case { 50.0f, -0.5f, -1 },
                          Case { 50.0f, 32.0f, -1 } })
        EXPECT_EQ (bar.tabAt ({ c.x, c.y }), c.tab) << c.x << ", " << c.y;
}

TEST_F (ModuleTabBarTest, OnlyAPressOnTheOtherTabSwitchesAndReports)
{
    bar.mouseDown (mouseEventAt (bar, { 112.0f, 16.0f })); // the gap
    bar.mouseDown (mouseEventAt (bar, { 40.0f, 16.0f }));  // already current
    EXPECT_EQ (bar.getCurrentTab(), 0);
    EXPECT_TRUE (changes.empty());

    // Two presses on tab 1: only the first switches and reports, so changes ends as {1, 0} once
    // the press at x 5 goes back to tab 0.
    bar.mouseDown (mouseEventAt (bar, { 150.0f, 10.0f }));
    bar.mouseDown (mouseEventAt (bar, { 200.0f, 20.0f }));
    EXPECT_EQ (bar.getCurrentTab(), 1);
    bar.mouseDown (mouseEventAt (bar, { 5.0f, 5.0f }));
    EXPECT_EQ (bar.getCurrentTab(), 0);
    EXPECT_EQ (changes, (std::vector<int> { 1, 0 }));

    bar.onChange = nullptr; // an owner without a callback still gets the switch
    bar.mouseDown (mouseEventAt (bar, { 150.0f, 10.0f }));
    EXPECT_EQ (bar.getCurrentTab(), 1);
}

TEST_F (ModuleTabBarTest, CursorIsAPointingHandOverTheTabsOnly)
{
    bar.mouseMove (mouseEventAt (bar, { 60.0f, 16.0f }));
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    // x 112 lies in the 4-pixel gap, which is no tab, so the normal cursor comes back.
    bar.mouseMove (mouseEventAt (bar, { 112.0f, 16.0f }));
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::NormalCursor);
    bar.mouseMove (mouseEventAt (bar, { 223.0f, 16.0f }));
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}

TEST_F (ModuleTabBarTest, SidechainDotReportsOnlyChanges)
{
    // The dot starts unlit, so asking for unlit again reports no change.
    EXPECT_FALSE (bar.setSidechainDotLit (false));
    EXPECT_TRUE (bar.setSidechainDotLit (true));
    EXPECT_TRUE (bar.isSidechainDotLit());
    EXPECT_FALSE (bar.setSidechainDotLit (true));
    EXPECT_TRUE (bar.setSidechainDotLit (false));
}

TEST_F (ModuleTabBarTest, PillsDotsAndLabelsFollowTheCurrentTabAndTheme)
{
    struct Case
    {
        int tab;
        bool dotLit;
        juce::Colour activeTop, activeBottom, inactiveFill;
    };
    for (const auto c : { Case { 0, false, juce::Colour { 0xFF25213C }, juce::Colour { 0xFF1A1A2E }, juce::Colour { 0xFF141414 } },
                          Case { 1, true, juce::Colour { 0xFF2D2D2D }, juce::Colour { 0xFF222222 }, juce::Colour { 0xFF0D0D1A } } })
    {
        SCOPED_TRACE (c.tab);
        ModuleTabBar tabs;
        tabs.setSize (224, 32);
        if (c.tab == 1)
            tabs.mouseDown (mouseEventAt (tabs, { 150.0f, 16.0f }));
        tabs.setSidechainDotLit (c.dotLit);
        const auto image = lumetta::tools::snapshot (tabs);

        // 55 and 169 are the pills' centres: 110 / 2, and 114 + 55.
        const int activeX = c.tab == 0 ? 55 : 169;
        const int inactiveX = c.tab == 0 ? 169 : 55;
        // Rows 6 and 25 lie inside the pill, clear of its outline and the label.
        EXPECT_TRUE (closeTo (image.getPixelAt (activeX, 6), c.activeTop, 2));
        EXPECT_TRUE (closeTo (image.getPixelAt (activeX, 25), c.activeBottom, 2));
        // Inactive fill in the other theme's colour is what a theme mix-up would draw.
        const juce::Colour phaseThemeInactive { 0xFF0D0D1A }, sidechainThemeInactive { 0xFF141414 };
        EXPECT_EQ (image.getPixelAt (inactiveX, 6), c.tab == 0 ? phaseThemeInactive : sidechainThemeInactive);
        EXPECT_EQ (image.getPixelAt (inactiveX, 25), c.tab == 0 ? phaseThemeInactive : sidechainThemeInactive);

        EXPECT_EQ (image.getPixelAt (16, 15), ModuleTabBar::kPhaseAccent); // the PHASE dot is always lit
        // 130 sits the same 16 pixels into the second pill as x 16 sits into the first.
        EXPECT_EQ (image.getPixelAt (130, 15), c.dotLit ? ModuleTabBar::kSidechainAccent : ModuleTabBar::kDotDim);

        // The active label is near-white; the inactive one can never exceed kInactiveLabel.
        EXPECT_GE (brightestLabelChannel (image, c.tab == 0 ? 0 : 114), 0xC8);
        EXPECT_LE (brightestLabelChannel (image, c.tab == 0 ? 114 : 0), maxChannel (ModuleTabBar::kInactiveLabel));
    }
}

TEST_F (ModuleTabBarTest, PaintsNoBackgroundBeyondThePills)
{
    bar.setSize (400, 32);
    const auto image = lumetta::tools::snapshot (bar);
    // Alpha 0 at x 350, in the middle row and the top one, shows that nothing is filled past x
    // 224.
    EXPECT_EQ (image.getPixelAt (350, 16).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (350, 0).getAlpha(), 0);
}
