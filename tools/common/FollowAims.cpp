/*
 * classify sorts a pair by its meter reading without FOLLOW. The two met functions then apply that
 * category's test to the reading with FOLLOW, and both use the same rule for the other category.
 */
#include "common/FollowAims.h"

namespace lumetta::tools
{
namespace
{
// The meter shows whole percents: lower means a lower number on the ring.
bool noLower (const FollowTrial::Outcome& before, const FollowTrial::Outcome& after) noexcept
{
    // Half a point of slack: 90.6 after 91.0 passes because 90.6 > 90.5, while 90.4 fails.
    return after.end.percent > before.end.percent - 0.5f;
}

bool atMostOneLower (const FollowTrial::Outcome& before, const FollowTrial::Outcome& after) noexcept
{
    return after.end.percent >= before.end.percent - FollowAims::kAllowedLoss;
}
} // namespace

FollowAims::Pair FollowAims::classify (float beforePercent) noexcept
{
    // The cancelling test comes first, so a reading of exactly 20 is cancelling; 95 or more is
    // aligned.
    if (beforePercent <= kCancellingAtMost)
        return Pair::cancelling;
    return beforePercent >= kAlignedAtLeast ? Pair::aligned : Pair::other;
}

const char* FollowAims::name (Pair p) noexcept
{
    switch (p)
    {
        case Pair::cancelling: return "cancel";
        case Pair::aligned: return "aligned";
        case Pair::other: break;
    }
    return "other";
}

bool FollowAims::metWithoutLookahead (const FollowTrial::Outcome& before, const FollowTrial::Outcome& after) noexcept
{
    switch (classify (before.end.percent))
    {
        case Pair::cancelling: return after.end.percent >= before.end.percent + kGainWithoutLookahead;
        case Pair::aligned: return after.corrections == 0 && noLower (before, after);
        case Pair::other: break;
    }
    return atMostOneLower (before, after);
}

bool FollowAims::metWithLookahead (const FollowTrial::Outcome& before, const FollowTrial::Outcome& after) noexcept
{
    switch (classify (before.end.percent))
    {
        case Pair::cancelling: return after.end.percent >= kEndWithLookahead;
        // Corrections may reach the bar count: 8 over 8 bars meets it, 9 does not.
        case Pair::aligned: return after.corrections <= after.bars && noLower (before, after);
        case Pair::other: break;
    }
    return atMostOneLower (before, after);
}
} // namespace lumetta::tools
