/*
 * Gives every automatable parameter a string ID and builds all parameter lists from one constexpr
 * table, kSpecs. Each row holds a parameter's ID, display name, kind, range, step, skew, default
 * and choice items. kAll is computed from the table at compile time, and indexOf searches kAll. A
 * parameter's row, its index in kAll and its value slot in the processor are therefore the same
 * number. Because indexOf is constexpr, the processor turns IDs into constant slot indices while
 * compiling.
 */
#pragma once

#include <array>
#include <string_view>

// The automatable parameters: their IDs, and the table every other list of them is made from, in
// the order the host lists them. Saved host projects and automation refer to these strings:
// never rename or reorder them.
namespace lumetta::param
{
inline constexpr const char* delayMs = "delayMs";
inline constexpr const char* allPassFreq = "allPassFreq";
inline constexpr const char* dowsenOn = "dowsenOn";
inline constexpr const char* duckMode = "duckMode";
inline constexpr const char* duckDepth = "duckDepth";
inline constexpr const char* duckAttack = "duckAttack";
inline constexpr const char* duckRelease = "duckRelease";
inline constexpr const char* detHp = "detHp";
inline constexpr const char* detSens = "detSens";
inline constexpr const char* scTrigger = "scTrigger";
inline constexpr const char* scSnap = "scSnap";
inline constexpr const char* scRate = "scRate";
inline constexpr const char* scLive = "scLive";
inline constexpr const char* scLowOnly = "scLowOnly";
inline constexpr const char* scXoverHz = "scXoverHz";
inline constexpr const char* scLiveHoldMs = "scLiveHoldMs";
inline constexpr const char* scLiveRelMs = "scLiveRelMs";
inline constexpr const char* scHpHz = "scHpHz";
inline constexpr const char* scMonoHz = "scMonoHz";
inline constexpr const char* scOffsetMs = "scOffsetMs";
inline constexpr const char* scLpXover = "scLpXover";
inline constexpr const char* scMonoLow = "scMonoLow";
inline constexpr const char* scAutoGain = "scAutoGain";
inline constexpr const char* scAutoTargetDb = "scAutoTargetDb";
inline constexpr const char* scShowKick = "scShowKick";
inline constexpr const char* scShowIn = "scShowIn";
inline constexpr const char* scShowOut = "scShowOut";
inline constexpr const char* scLiveTiming = "scLiveTiming";
inline constexpr const char* scTimedHoldMs = "scTimedHoldMs";
inline constexpr const char* scTimedReleaseMs = "scTimedReleaseMs";
inline constexpr const char* scTimedAttackMs = "scTimedAttackMs";
inline constexpr const char* scTimedShape = "scTimedShape";
inline constexpr const char* scTimedEighth = "scTimedEighth";
inline constexpr const char* phaseFollow = "phaseFollow";
inline constexpr const char* phaseFollowLookahead = "phaseFollowLookahead";

// The one table of parameters: the host's list, the processor's layout and value slots and the
// ID list are all made from it. A parameter's index is its row.
enum class Kind
{
    // A continuous value. The layout uses min, max, step and skew as its range.
    floating,
    // On or off. Only defaultValue matters: it is stored as 0 or 1.
    toggle,
    // One item of choices. defaultValue holds the default item's index.
    choice
};

struct Spec
{
    // One of the ID constants above. kAll copies this pointer, and indexOf compares its text.
    const char* id = nullptr;
    const char* name = nullptr;
    Kind kind = Kind::floating;
    // For a toggle, min and max are 0 and 1. For a choice, both are 0 and the layout builder
    // ignores them in favour of the items.
    float min = 0.0f, max = 1.0f, step = 0.0f, skew = 1.0f, defaultValue = 0.0f;
    // At most five items. A shorter list leaves trailing nullptr slots, which the layout builder
    // skips.
    std::array<const char*, 5> choices {}; // a choice's items, then empty slots
};

// Arguments follow the table's order: min, max, step, skew, default. A skew below 1 gives the low
// end more of the control's travel, as with the 0.25 used for the crossover frequencies.
constexpr Spec floating (const char* id, const char* name, float min, float max, float step, float skew, float def)
{
    return { id, name, Kind::floating, min, max, step, skew, def, {} };
}

constexpr Spec toggle (const char* id, const char* name, bool def)
{
    // The bool default becomes 1.0 or 0.0. The layout turns it back into a bool with defaultValue
    // > 0.5.
    return { id, name, Kind::toggle, 0.0f, 1.0f, 0.0f, 1.0f, def ? 1.0f : 0.0f, {} };
}

constexpr Spec choice (const char* id, const char* name, std::array<const char*, 5> items, int def)
{
    // The default index is stored as a float. For example, Duck Rate's 2 selects "1/4" from its
    // five items.
    return { id, name, Kind::choice, 0.0f, 0.0f, 0.0f, 1.0f, static_cast<float> (def), items };
}

// std::array deduces its length from the rows, so adding a row grows kAll with no other size to
// change.
inline constexpr std::array kSpecs {
    floating (delayMs, "Delay", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f),
    floating (allPassFreq, "Phase Frequency", 20.0f, 500.0f, 1.0f, 1.0f, 100.0f),
    toggle (dowsenOn, "Dowsen On", false),
    choice (duckMode, "Duck Mode", { "Follow", "Learn" }, 0),
    floating (duckDepth, "Duck Mix", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f),
    floating (duckAttack, "Duck Attack", 0.0f, 100.0f, 0.1f, 1.0f, 4.0f),
    floating (duckRelease, "Duck Release", 1.0f, 1000.0f, 1.0f, 1.0f, 90.0f),
    floating (detHp, "Detector HP", 20.0f, 500.0f, 1.0f, 1.0f, 30.0f),
    floating (detSens, "Detector Sensitivity", -12.0f, 24.0f, 0.1f, 1.0f, 0.0f),
    choice (scTrigger, "Trigger", { "Grid", "Audio" }, 0),
    toggle (scSnap, "Snap to Grid", true),
    choice (scRate, "Duck Rate", { "1/16", "1/8", "1/4", "1/2", "Bar" }, 2),
    toggle (scLive, "Duck Live Ringmod", false),
    toggle (scLowOnly, "Duck Low Band Only", false),
    floating (scXoverHz, "Duck Crossover", 20.0f, 20000.0f, 1.0f, 0.25f, 180.0f),
    floating (scLiveHoldMs, "Live Hold", 0.0f, 500.0f, 1.0f, 1.0f, 15.0f),
    floating (scLiveRelMs, "Live Release", 10.0f, 1000.0f, 1.0f, 0.5f, 90.0f),
    floating (scHpHz, "Duck Band HP", 20.0f, 20000.0f, 1.0f, 0.25f, 20.0f),
    floating (scMonoHz, "Mono Below", 20.0f, 20000.0f, 1.0f, 0.25f, 180.0f),
    floating (scOffsetMs, "Duck Sync Offset", -200.0f, 200.0f, 0.1f, 1.0f, 0.0f),
    toggle (scLpXover, "Linear Phase Low", false),
    toggle (scMonoLow, "Mono Low", false),
    toggle (scAutoGain, "Auto Makeup Gain", false),
    floating (scAutoTargetDb, "Auto Level Target", -6.0f, 0.0f, 0.1f, 1.0f, -2.0f),
    toggle (scShowKick, "Show Kick Lane", true),
    toggle (scShowIn, "Show Bass In Lane", true),
    toggle (scShowOut, "Show Bass Out Lane", true),
    choice (scLiveTiming, "Live Timing", { "Legacy", "Timed" }, 1),
    floating (scTimedHoldMs, "Timed Hold", 0.0f, 500.0f, 1.0f, 1.0f, 0.0f),
    floating (scTimedReleaseMs, "Timed Release", 0.0f, 1000.0f, 1.0f, 0.5f, 150.0f),
    floating (scTimedAttackMs, "Timed Attack", 0.0f, 15.0f, 0.1f, 1.0f, 2.0f),
    floating (scTimedShape, "Kick Shape", 0.0f, 100.0f, 1.0f, 1.0f, 55.0f),
    toggle (scTimedEighth, "Full Bass By Eighth", false),
    toggle (phaseFollow, "Phase Follow", false),
    toggle (phaseFollowLookahead, "Phase Follow Lookahead", true),
};

// The IDs in declaration order; an ID's index is its slot in the processor's value pointers.
inline constexpr auto kAll = []
{
    // Sized from kSpecs, so the table and the ID list always have the same length.
    std::array<const char*, kSpecs.size()> ids {};
    for (size_t i = 0; i < kSpecs.size(); ++i)
        ids[i] = kSpecs[i].id;
    return ids;
}();

// Compares text through string_view, not pointers. For example, indexOf("duckMode") walks delayMs,
// allPassFreq and dowsenOn and returns 3.
constexpr int indexOf (std::string_view id)
{
    for (int i = 0; i < static_cast<int> (kAll.size()); ++i)
        if (id == kAll[static_cast<size_t> (i)])
            return i;
    // No row has this ID.
    return -1;
}
} // namespace lumetta::param
