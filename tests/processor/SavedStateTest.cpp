/*
 * Tests the processor's saved state as raw bytes: its size and field offsets, round trips,
 * restores of older, truncated, out-of-range and damaged data, and committed fixture files that
 * must keep loading. The helpers turn getStateInformation and setStateInformation into byte
 * vectors, read and write little-endian ints and floats at byte offsets, and set parameters in
 * plain units. customise moves saved values away from their defaults. differences names the saved
 * values on which two instances disagree, and Layout places the offsets that follow the
 * variable-length curve text. Tests build a state, edit its bytes, load it into a new or pre-set
 * processor and compare what comes back.
 */
#include "helpers/ProcessorHarness.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

namespace
{
using Bytes = std::vector<unsigned char>;

// Copies the state out of the MemoryBlock so tests can index, edit and compare it byte by byte.
Bytes save (LumettaAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

void load (LumettaAudioProcessor& p, const Bytes& bytes)
{
    // The size narrows to int because setStateInformation takes an int; the largest state here is
    // 3 MiB.
    p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}

// Reads the parameter's plain value, not the 0..1 value the host sees.
float param (LumettaAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

void setParam (LumettaAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    // Converts a plain value such as 230 Hz to the normalised 0..1 form, then sets it the way a
    // host edit would.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Writes v little-endian at b[at..at+3], with byte i taking bits 8i to 8i+7. For example, 1320
// becomes 0x28, 0x05, 0x00, 0x00. The caller must keep at + 4 within b.
void putInt (Bytes& b, size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t> (i)] = static_cast<unsigned char> ((static_cast<std::uint32_t> (v) >> (8 * i)) & 0xff);
}

// Copies the float's bits into an int with memcpy, then writes them in putInt's byte order.
void putFloat (Bytes& b, size_t at, float v)
{
    std::int32_t bits;
    std::memcpy (&bits, &v, 4);
    putInt (b, at, bits);
}

// Reassembles four little-endian bytes in an unsigned accumulator; the final cast gives negative
// values back.
std::int32_t getInt (const Bytes& b, size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t> (b[at + static_cast<size_t> (i)]) << (8 * i);
    return static_cast<std::int32_t> (v);
}

float getFloat (const Bytes& b, size_t at)
{
    const auto bits = getInt (b, at);
    float f;
    std::memcpy (&f, &bits, 4);
    return f;
}

// An instance with every saved parameter and setting away from its default.
void customise (LumettaAudioProcessor& p)
{
    namespace id = lumetta::param;
    // These settings are atomics outside the parameter tree, so they are set directly.
    p.displayDivision = 3;
    p.scopeViewMode = 2;
    p.polarityFlip = true;
    p.allPassOn = true;
    p.allPassQ = 2.5f;
    p.legacyInt = 7;
    p.editorWidth = 1500;
    p.editorHeight = 987;
    p.scopePost = false;
    p.showGrReadout = true;
    p.showCollisionMeter = true;
    // The curve takes factory preset 4, whose text length moves every offset after the head.
    p.applyPresetCurve (dowsen::CurveModel::makeFactoryPreset (4), 4);
    // Plain values, each converted by setParam; switch and choice parameters take whole numbers.
    const std::pair<const char*, float> values[] {
        { id::delayMs, -4.5f }, { id::allPassFreq, 230.0f }, { id::dowsenOn, 1 }, { id::duckMode, 1 }, { id::duckDepth, 73 },
        { id::duckAttack, 12.5f }, { id::duckRelease, 321 }, { id::detHp, 77 }, { id::detSens, 6.5f }, { id::scTrigger, 1 },
        { id::scSnap, 0 }, { id::scRate, 3 }, { id::scLive, 1 }, { id::scLowOnly, 1 }, { id::scXoverHz, 150 },
        { id::scLiveHoldMs, 40 }, { id::scLiveRelMs, 200 }, { id::scHpHz, 35 }, { id::scMonoHz, 120 }, { id::scOffsetMs, -12.5f },
        { id::scLpXover, 1 }, { id::scMonoLow, 1 }, { id::scAutoGain, 1 }, { id::scAutoTargetDb, -3.5f }, { id::scShowKick, 0 },
        { id::scShowIn, 0 }, { id::scShowOut, 0 }, { id::scLiveTiming, 0 }, { id::scTimedHoldMs, 25 }, { id::scTimedReleaseMs, 400 },
        { id::scTimedAttackMs, 6.5f }, { id::scTimedShape, 30 }, { id::scTimedEighth, 1 }, { id::phaseFollow, 1 },
        { id::phaseFollowLookahead, 0 },
    };
    for (const auto& [name, v] : values)
        setParam (p, name, v);
    // The all-pass frequency is also held in a field beside its parameter, and both are set to 230
    // Hz so they agree.
    p.allPassFreqHz = 230.0f;
}

// The names of the saved values in which two instances differ.
std::set<std::string> differences (LumettaAudioProcessor& a, LumettaAudioProcessor& b)
{
    std::set<std::string> names;
    // The lambda is generic, so one comparison serves floats, ints, bools and the curve's text.
    // juce::exactlyEqual allows no tolerance, so any drift counts as a difference.
    const auto compare = [&names] (const char* name, auto x, auto y)
    {
        if (! juce::exactlyEqual (x, y))
            names.insert (name);
    };
    // Parameters are compared first by id, then the settings held outside the parameter tree under
    // their own names.
    for (const char* id : lumetta::param::kAll)
        compare (id, param (a, id), param (b, id));
    compare ("displayDivision", a.displayDivision.load(), b.displayDivision.load());
    compare ("scopeViewMode", a.scopeViewMode.load(), b.scopeViewMode.load());
    compare ("polarityFlip", a.polarityFlip.load(), b.polarityFlip.load());
    // The delay in use is compared separately from the delayMs parameter, since a restore must set
    // both.
    compare ("currentDelayMs", a.getCurrentDelayMs(), b.getCurrentDelayMs());
    compare ("allPassOn", a.allPassOn.load(), b.allPassOn.load());
    compare ("allPassFreqHz", a.allPassFreqHz.load(), b.allPassFreqHz.load());
    compare ("allPassQ", a.allPassQ.load(), b.allPassQ.load());
    compare ("legacyInt", a.legacyInt.load(), b.legacyInt.load());
    compare ("editorWidth", a.editorWidth.load(), b.editorWidth.load());
    compare ("editorHeight", a.editorHeight.load(), b.editorHeight.load());
    compare ("scopePost", a.scopePost.load(), b.scopePost.load());
    compare ("showGrReadout", a.showGrReadout.load(), b.showGrReadout.load());
    compare ("showCollisionMeter", a.showCollisionMeter.load(), b.showCollisionMeter.load());
    compare ("activeTile", a.activeTile.load(), b.activeTile.load());
    // Both curve locks are held while the curves are turned to text.
    const juce::ScopedLock la (a.curveLock), lb (b.curveLock);
    compare ("curve", a.curve.toString(), b.curve.toString());
    return names;
}

// Comparing against an empty set makes a failure print the names that differ.
void expectSameState (LumettaAudioProcessor& a, LumettaAudioProcessor& b) { EXPECT_EQ (differences (a, b), std::set<std::string> {}); }

Bytes readFixture (const char* name)
{
    juce::MemoryBlock block;
    // LUMETTA_STATES_DIR names the directory of state files. A missing file fails this check, but
    // the test goes on with an empty vector.
    EXPECT_TRUE (juce::File (LUMETTA_STATES_DIR).getChildFile (name).loadFileAsData (block)) << name;
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// Checks the ranges a restored state must land in, whatever the bytes: normalised parameters in
// 0..1, the delay within ±10 ms, the all-pass at 20 to 500 Hz with Q 0.1 to 5, display division 0
// to 4, scope view 0 to 2, active tile -1 to 7, and shape-table values in 0..1.
void expectEverythingFinite (LumettaAudioProcessor& p)
{
    for (const char* id : lumetta::param::kAll)
    {
        auto* param = p.parameters.getParameter (id);
        const float v = param->getValue();
        // ASSERT stops at the first bad value, but in this void helper it returns only from the
        // helper, so the caller's loop goes on.
        ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << id << " = " << v;
    }
    ASSERT_TRUE (std::isfinite (p.getCurrentDelayMs()) && std::abs (p.getCurrentDelayMs()) <= 10.0f);
    ASSERT_TRUE (std::isfinite (p.allPassFreqHz.load()) && p.allPassFreqHz.load() >= 20.0f && p.allPassFreqHz.load() <= 500.0f);
    ASSERT_TRUE (std::isfinite (p.allPassQ.load()) && p.allPassQ.load() >= 0.1f && p.allPassQ.load() <= 5.0f);
    ASSERT_TRUE (p.displayDivision.load() >= 0 && p.displayDivision.load() <= 4);
    ASSERT_TRUE (p.scopeViewMode.load() >= 0 && p.scopeViewMode.load() <= 2);
    ASSERT_TRUE (p.activeTile.load() >= -1 && p.activeTile.load() <= 7);
    // The shape table is checked entry by entry.
    const auto& table = p.getShapeTables().acquire();
    for (const float v : table)
        ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
}

// Offsets of the fields in a state whose curve text is `n` bytes long.
struct Layout
{
    // The curve text's length, without its terminating zero.
    size_t n;
    // The fixed head takes bytes 0 to 64, then comes the text from 65 and its zero byte, so the
    // tail starts at 65 + n + 1.
    size_t tail() const { return 65 + n + 1; }
    size_t timing() const { return tail() + 47; }
    // The tail is 47 bytes and the timing block 25, then the 6-byte follow block, which brings the
    // total to 65 + 1 + 47 + 25 + 6 = 144 plus n.
    size_t follow() const { return timing() + 25; }
};
} // namespace

TEST (SavedState, FreshInstanceIs144BytesPlusTheCurveTextLaidOutAsDocumented)
{
    LumettaAudioProcessor p;
    const auto bytes = save (p);
    const std::string text = dowsen::CurveModel::makeFactoryPreset (0).toString();
    // 144 fixed bytes, including the text's zero byte, plus the factory preset 0 text that a fresh
    // instance saves.
    ASSERT_EQ (bytes.size(), 144 + text.size());
    const Layout at { text.size() };

    EXPECT_EQ (getInt (bytes, 0), 0);                  // display division
    EXPECT_EQ (getInt (bytes, 4), 1);                  // scope view
    EXPECT_FLOAT_EQ (getFloat (bytes, 18), 0.707f);    // all-pass Q
    EXPECT_EQ (getInt (bytes, 27), 1320);              // editor width
    EXPECT_EQ (getInt (bytes, 31), 840);               // editor height
    EXPECT_EQ (getFloat (bytes, 40), 100.0f);          // duck depth
    EXPECT_EQ (bytes[64], 1);                          // snap
    // The text is read as a C string from offset 65, so the match also shows the zero byte sits
    // right after it.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (&bytes[65])), text);
    EXPECT_EQ (getFloat (bytes, at.tail()), 2.0f);     // duck rate 1/4
    EXPECT_EQ (getInt (bytes, at.tail() + 7), 0);      // active tile
    EXPECT_EQ (getFloat (bytes, at.tail() + 43), -2.0f); // auto level target
    // The timing and follow blocks open with these four-byte tags, which the restore checks before
    // reading either block.
    const unsigned char timingMagic[] { 0x39, 0x54, 0x4D, 0x4C }, followMagic[] { 0x31, 0x46, 0x4D, 0x4C };
    EXPECT_EQ (std::memcmp (&bytes[at.timing()], timingMagic, 4), 0);
    EXPECT_EQ (getFloat (bytes, at.timing() + 4), 1.0f); // "Timed"
    EXPECT_FLOAT_EQ (getFloat (bytes, at.timing() + 12), 150.0f);
    EXPECT_EQ (std::memcmp (&bytes[at.follow()], followMagic, 4), 0);
    // Follow byte 4 is FOLLOW off and byte 5 its lookahead on, the same values a state without the
    // follow block restores to.
    EXPECT_EQ (bytes[at.follow() + 4], 0);
    EXPECT_EQ (bytes[at.follow() + 5], 1);
}

TEST (SavedState, EverySavedParameterAndSettingSurvivesSaveAndRestore)
{
    ProcessorHarness source;
    auto& original = source.processor();
    customise (original);
    source.runSilence (512); // the block loop takes the new delay into use
    const auto bytes = save (original);

    ProcessorHarness target;
    auto& restored = target.processor();
    // The state is restored into a second harness, as a host loads a session.
    load (restored, bytes);
    expectSameState (original, restored);
    // Saving the restored instance must give the same bytes back, so nothing is lost or reordered.
    EXPECT_EQ (save (restored), bytes);

    // And the restored instance plays what it says: the curve's table and the delay.
    const auto& table = restored.getShapeTables().acquire();
    // Entry 512 must equal preset 4 evaluated at 512/1023, which shows the shape table was rebuilt
    // from the loaded curve.
    EXPECT_EQ (table[512], dowsen::CurveModel::makeFactoryPreset (4).evaluate (512.0f / 1023.0f));
    EXPECT_EQ (restored.getCurrentDelaySamples(), -216); // -4.5 ms at 48 kHz
}

TEST (SavedState, WhatTheHostSetIsSavedBeforeAnyBlockTakesItIn)
{
    // A stopped or freshly loaded session saves without processing: the state must still hold
    // the settings the host has just made, and restore them.
    for (const bool processedBefore : { false, true })
    {
        SCOPED_TRACE (processedBefore ? "after a block" : "before any block");
        ProcessorHarness source;
        if (processedBefore)
            source.runSilence (512);
        // Set through the host path only; when processedBefore is false, no block has run to take
        // them in.
        setParam (source.processor(), lumetta::param::delayMs, -3.4f);
        setParam (source.processor(), lumetta::param::allPassFreq, 230.0f);
        const auto bytes = save (source.processor());
        // Offset 9 holds the delay and offset 14 the all-pass frequency, read straight from the
        // bytes.
        EXPECT_FLOAT_EQ (getFloat (bytes, 9), -3.4f);
        EXPECT_EQ (getFloat (bytes, 14), 230.0f);

        ProcessorHarness target;
        load (target.processor(), bytes);
        EXPECT_FLOAT_EQ (param (target.processor(), lumetta::param::delayMs), -3.4f);
        EXPECT_EQ (target.processor().allPassFreqHz.load(), 230.0f);
        // -3.4 x 48 = -163.2 samples, which comes back as -163.
        EXPECT_EQ (target.processor().getCurrentDelaySamples(), -163); // -3.4 ms at 48 kHz
    }
}

TEST (SavedState, OlderAndOutOfRangeStatesRestoreAsDocumented)
{
    LumettaAudioProcessor reference;
    const auto fresh = save (reference);
    // n is the length of the fresh curve text, so these offsets fit the fresh bytes that each case
    // edits.
    const Layout freshAt { fresh.size() - 144 };

    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> edit;
        std::function<void (LumettaAudioProcessor&)> check;
    };
    // Out-of-range values clamp to their limits: 15 ms to 10, 600 Hz to 500, Q 8 to 5, tile 12 to
    // 7. An editor size of 600 x 400 is ignored while 1000 x 700 is kept, and a display division
    // of 7 leaves the pre-set 2. A NaN release or an unknown timing tag falls back to 150 ms or to
    // legacy timing.
    const std::vector<Case> cases {
        { "duck depth stored as -6 dB", [] (Bytes& b) { putFloat (b, 40, -6.0f); },
          // (1 - 10^(-6/20)) x 100 = 49.88 %, which the parameter's 1 % step holds as 50.
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (param (p, "duckDepth"), 50.0f); } },
        { "delay of 15 ms", [] (Bytes& b) { putFloat (b, 9, 15.0f); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.getCurrentDelayMs(), 10.0f); EXPECT_FLOAT_EQ (param (p, "delayMs"), 10.0f); } },
        { "all-pass at 600 Hz", [] (Bytes& b) { putFloat (b, 14, 600.0f); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.allPassFreqHz.load(), 500.0f); EXPECT_EQ (param (p, "allPassFreq"), 500.0f); } },
        { "all-pass Q of 8", [] (Bytes& b) { putFloat (b, 18, 8.0f); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.allPassQ.load(), 5.0f); } },
        { "editor 600 x 400", [] (Bytes& b) { putInt (b, 27, 600); putInt (b, 31, 400); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 1111); EXPECT_EQ (p.editorHeight.load(), 777); } },
        { "editor 1000 x 700", [] (Bytes& b) { putInt (b, 27, 1000); putInt (b, 31, 700); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 1000); EXPECT_EQ (p.editorHeight.load(), 700); } },
        { "display division 7", [] (Bytes& b) { putInt (b, 0, 7); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.displayDivision.load(), 2); } },
        { "exactly 64 bytes", [] (Bytes& b) { putFloat (b, 60, 1.0f); b[64] = 0; b.resize (64); },
          [] (LumettaAudioProcessor& p)
          {
              // In the 64-byte state the float at offset 60 sets the trigger. The byte at 64 is
              // cut off, so snap, rate and the curve keep their pre-set values.
              EXPECT_EQ (param (p, "scTrigger"), 1.0f);
              EXPECT_EQ (param (p, "scSnap"), 0.0f); // untouched: the pre-set value stays
              EXPECT_EQ (param (p, "scRate"), 4.0f);
              const juce::ScopedLock lock (p.curveLock);
              EXPECT_EQ (p.curve, dowsen::CurveModel::makeFactoryPreset (6));
          } },
        { "no timing block", [freshAt] (Bytes& b) { b.resize (freshAt.timing()); },
          [] (LumettaAudioProcessor& p)
          {
              // Without the timing block, timing drops to legacy with a 150 ms release and 0 ms
              // hold. FOLLOW goes to off with lookahead on, overriding the pre-set FOLLOW on.
              EXPECT_EQ (param (p, "scLiveTiming"), 0.0f); // "Legacy"
              EXPECT_FLOAT_EQ (param (p, "scTimedReleaseMs"), 150.0f);
              EXPECT_EQ (param (p, "scTimedHoldMs"), 0.0f);
              EXPECT_EQ (param (p, "phaseFollow"), 0.0f);
              EXPECT_EQ (param (p, "phaseFollowLookahead"), 1.0f);
          } },
        { "no follow block", [freshAt] (Bytes& b) { b.resize (freshAt.follow()); },
          [] (LumettaAudioProcessor& p)
          {
              // With only the follow block missing, FOLLOW is reset to off with lookahead on,
              // while the intact timing block still gives live timing 1.
              EXPECT_EQ (param (p, "phaseFollow"), 0.0f);
              EXPECT_EQ (param (p, "phaseFollowLookahead"), 1.0f);
              EXPECT_EQ (param (p, "scLiveTiming"), 1.0f);
          } },
        { "NaN timed release", [freshAt] (Bytes& b) { putFloat (b, freshAt.timing() + 12, std::nanf ("")); },
          [] (LumettaAudioProcessor& p) { EXPECT_FLOAT_EQ (param (p, "scTimedReleaseMs"), 150.0f); } },
        { "unknown timing magic", [freshAt] (Bytes& b) { putInt (b, freshAt.timing(), 0x12345678); putFloat (b, freshAt.timing() + 4, 1.0f); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (param (p, "scLiveTiming"), 0.0f); } },
        { "unparsable curve", [] (Bytes& b) { b[66] = 'x'; },
          [] (LumettaAudioProcessor& p) { const juce::ScopedLock lock (p.curveLock); EXPECT_EQ (p.curve, dowsen::CurveModel::makeFactoryPreset (6)); } },
        { "active tile 12", [freshAt] (Bytes& b) { putInt (b, freshAt.tail() + 7, 12); },
          [] (LumettaAudioProcessor& p) { EXPECT_EQ (p.activeTile.load(), 7); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumettaAudioProcessor p;
        // Settings the state must either overwrite or leave alone, distinguishable from defaults.
        p.editorWidth = 1111;
        p.editorHeight = 777;
        p.displayDivision = 2;
        setParam (p, "scSnap", 0.0f);
        setParam (p, "scRate", 4.0f);
        setParam (p, "phaseFollow", 1.0f);
        p.applyPresetCurve (dowsen::CurveModel::makeFactoryPreset (6), 6);
        // Each case edits its own copy of the unedited fresh state.
        auto bytes = fresh;
        c.edit (bytes);
        load (p, bytes);
        c.check (p);
    }
}

TEST (SavedState, DamagedStatesNeverCrashNorLeaveNonFiniteValues)
{
    ProcessorHarness h;
    customise (h.processor());
    h.runSilence (512);
    // The state comes from a customised instance after a block, so its curve text and values
    // differ from the defaults.
    const auto full = save (h.processor());

    // Cut at every length.
    for (size_t n = 0; n <= full.size(); ++n)
    {
        // A new processor per cut, from 0 bytes up to the whole state, so no earlier load can hide
        // a failure.
        LumettaAudioProcessor p;
        load (p, Bytes (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (n)));
        expectEverythingFinite (p);
    }

    // NaN and infinity at every position a float could start.
    for (const float bad : { std::nanf (""), INFINITY, -INFINITY })
        for (size_t at = 0; at + 4 <= full.size(); ++at)
        {
            // Each byte offset where four bytes fit, aligned or not, takes the bad float, so head
            // fields, the curve text and the blocks are all hit.
            auto bytes = full;
            putFloat (bytes, at, bad);
            LumettaAudioProcessor p;
            load (p, bytes);
            expectEverythingFinite (p);
        }

    // Garbage of many lengths, a curve text without its zero byte, and megabytes.
    std::mt19937 rng (99);
    for (int round = 0; round < 300; ++round)
    {
        // 0 to 399 random bytes, from seed 99 so runs repeat.
        Bytes bytes (static_cast<size_t> (rng() % 400));
        for (auto& b : bytes)
            b = static_cast<unsigned char> (rng());
        LumettaAudioProcessor p;
        load (p, bytes);
        expectEverythingFinite (p);
    }
    // 3 MiB (3 << 20 = 3,145,728 bytes) of 'a' after the 65 head bytes: a curve text with no
    // terminating zero.
    Bytes huge (3u << 20, 'a');
    std::copy (full.begin(), full.begin() + 65, huge.begin());
    LumettaAudioProcessor p;
    load (p, huge);
    expectEverythingFinite (p);
    // A null pointer with a nonzero size, then a negative size, must both leave the values from
    // the previous load in range.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (full.data(), -5);
    expectEverythingFinite (p);
}

TEST (SavedState, RestoreAdvancesTheFollowEpoch)
{
    LumettaAudioProcessor p;
    const auto before = p.followEpoch.load();
    p.setStateInformation (nullptr, 0);
    // Even an empty restore from a null pointer advances the epoch by exactly one.
    EXPECT_EQ (p.followEpoch.load(), before + 1);
}

TEST (SavedState, StatesWrittenByTheFirstBetaLoadForever)
{
    // Bytes written by Lumetta Beta 2 and committed as they are: a fresh instance and one with
    // every saved value away from its default. Hosts hand these back years later, so they must
    // keep restoring every value, into an instance in any state, and save back unchanged.
    ProcessorHarness freshReference, customisedReference;
    // The customised fixture is compared with an instance that customise sets up now, so the
    // fixture must keep matching what customise sets.
    customise (customisedReference.processor());
    customisedReference.runSilence (512); // the reference's block loop takes the delay into use

    struct Case
    {
        const char* file;
        LumettaAudioProcessor& expected;
        bool loadIntoCustomised;
    };
    // The fresh fixture loads into a customised target, which shows the restore overwrites those
    // values instead of leaving them; the customised fixture loads into a default target.
    for (const auto& c : { Case { "beta2-fresh.state", freshReference.processor(), true },
                           Case { "beta2-customised.state", customisedReference.processor(), false } })
    {
        SCOPED_TRACE (c.file);
        const auto bytes = readFixture (c.file);
        // More than 144 bytes means the fixture holds at least one character of curve text.
        ASSERT_GT (bytes.size(), 144u);
        ProcessorHarness target;
        if (c.loadIntoCustomised)
            customise (target.processor());
        load (target.processor(), bytes);
        expectSameState (c.expected, target.processor());
        // Re-saving must reproduce the committed bytes exactly.
        EXPECT_EQ (save (target.processor()), bytes);
    }
}

TEST (SavedState, AStateCutShortRestoresWhatItHoldsAsEarlierVersionsWrote)
{
    // Every cut of the customised beta state, against the shortest cut that restores each value
    // away from a fresh instance's. A head field needs all of its bytes. A tail field is read from
    // the bytes there are, the missing ones as zero: most such values already differ from the
    // default at the field's first byte, the few that land on it only at its last. A tagged block
    // needs its tag and every field but the follow block's last, which is taken while data is left.
    // A state without the timing block means the legacy live timing, even an empty one. (A curve
    // text cut short may parse as another curve, which the curve's own tests cover.)
    namespace id = lumetta::param;
    const auto full = readFixture ("beta2-customised.state");
    const Layout at { full.size() - 144 };
    // Each entry pairs a length with the values that first differ from a fresh instance once a cut
    // reaches it. For example, the head's delay fills bytes 9 to 12, so it comes back only from a
    // length of 13.
    const std::vector<std::pair<size_t, std::vector<std::string>>> restoredFrom {
        { 0, { id::scLiveTiming } },
        { 4, { "displayDivision" } },
        { 8, { "scopeViewMode" } },
        { 9, { "polarityFlip" } },
        { 13, { id::delayMs, "currentDelayMs" } },
        { 14, { "allPassOn" } },
        { 18, { id::allPassFreq, "allPassFreqHz" } },
        { 22, { "allPassQ" } },
        { 27, { "legacyInt" } },
        { 35, { "editorWidth", "editorHeight" } },
        { 36, { id::dowsenOn } },
        { 40, { id::duckMode } },
        { 44, { id::duckDepth } },
        { 48, { id::duckAttack } },
        { 52, { id::duckRelease } },
        { 56, { id::detHp } },
        { 60, { id::detSens } },
        { 64, { id::scTrigger } },
        { 65, { id::scSnap } },
        { at.tail() + 1, { id::scRate } },
        { at.tail() + 5, { id::scShowKick } },
        { at.tail() + 6, { id::scShowIn } },
        { at.tail() + 7, { id::scShowOut } },
        { at.tail() + 8, { "activeTile" } },
        { at.tail() + 15, { id::scOffsetMs } },
        { at.tail() + 16, { "scopePost" } },
        { at.tail() + 17, { id::scLive } },
        { at.tail() + 18, { id::scLowOnly } },
        { at.tail() + 19, { id::scXoverHz } },
        { at.tail() + 23, { id::scLpXover } },
        { at.tail() + 24, { id::scMonoLow } },
        { at.tail() + 25, { id::scAutoGain } },
        { at.tail() + 26, { "showGrReadout" } },
        { at.tail() + 27, { "showCollisionMeter" } },
        { at.tail() + 28, { id::scMonoHz } },
        { at.tail() + 35, { id::scHpHz } },
        { at.tail() + 36, { id::scLiveHoldMs } },
        { at.tail() + 40, { id::scLiveRelMs } },
        { at.tail() + 44, { id::scAutoTargetDb } },
        { at.timing() + 25, { id::scTimedHoldMs, id::scTimedReleaseMs, id::scTimedAttackMs, id::scTimedShape, id::scTimedEighth } },
        { at.follow() + 5, { id::phaseFollow } },
        { at.follow() + 6, { id::phaseFollowLookahead } },
    };
    // The lookahead's entry equals the full length, so the follow block's last field is also the
    // state's last byte.
    ASSERT_EQ (at.follow() + 6, full.size());

    LumettaAudioProcessor fresh;
    for (size_t n = 0; n <= full.size(); ++n)
    {
        // Each cut loads into a new processor and is compared against the one fresh instance.
        LumettaAudioProcessor p;
        load (p, Bytes (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (n)));
        std::set<std::string> expected;
        // Names from each entry the cut has reached are expected; all other values must still
        // equal the fresh instance's.
        for (const auto& [cut, names] : restoredFrom)
            if (n >= cut)
                expected.insert (names.begin(), names.end());
        auto restored = differences (fresh, p);
        restored.erase ("curve");
        EXPECT_EQ (restored, expected) << "cut at " << n;
    }
}
