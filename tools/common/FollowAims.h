#pragma once

#include "common/FollowTrial.h"

namespace lumetta::tools
{
// What FOLLOW should achieve on a pair, judged by the low-end meter (POST) at the end of a render
// with FOLLOW on against the same render with it off ("before").
struct FollowAims
{
    enum class Pair { cancelling, aligned, other };

    static Pair classify (float beforePercent) noexcept;
    static const char* name (Pair p) noexcept;

    // Cancelling: at least 30 points gained. Aligned: no correction played, and no lower.
    // Anything else: at most 1 point lost.
    static bool metWithoutLookahead (const FollowTrial::Outcome& before, const FollowTrial::Outcome& after) noexcept;
    // Cancelling: ends at 80 % or more. Aligned: at most one correction a bar on average, and no
    // lower. Anything else: at most 1 point lost.
    static bool metWithLookahead (const FollowTrial::Outcome& before, const FollowTrial::Outcome& after) noexcept;

    static constexpr float kCancellingAtMost = 20.0f, kAlignedAtLeast = 95.0f;
    static constexpr float kGainWithoutLookahead = 30.0f, kEndWithLookahead = 80.0f;
    static constexpr float kAllowedLoss = 1.0f;
};
} // namespace lumetta::tools
