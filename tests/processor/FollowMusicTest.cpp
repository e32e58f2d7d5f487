// FOLLOW on real-sounding music: a bass line of notes and rests (the General MIDI fingered bass
// through fluidsynth, or a sine with note envelopes) against a drum-kit kick, made at test time by
// FollowMaterial from Debian's packages (scripts/bootstrap --tests installs them). Each pair is
// rendered offline for 12 s with FOLLOW off, on without lookahead and on with it, and judged by
// the low-end meter (POST) at the end, as a user would judge it. lumetta-follow-music --report
// prints the same for every pair of the material.

#include "common/FollowMaterial.h"
#include "common/FollowTrial.h"
#include "helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using lumetta::tools::FollowMaterial;
using lumetta::tools::FollowTrial;
using Bass = FollowMaterial::Bass;
using Variant = FollowMaterial::Variant;

constexpr double kSeconds = 12.0;

FollowTrial::Outcome trial (const FollowMaterial::Pair& pair, double bpm, FollowTrial::Mode mode)
{
    ProcessorHarness h ({ FollowMaterial::kSampleRate, FollowTrial::kBlockSize, 1, 1 });
    // Every block under the harness's guard: no allocation on the audio thread.
    return FollowTrial::run (h.processor(), pair, bpm, mode,
                             [&h] (LumettaAudioProcessor&, juce::AudioBuffer<float>& b, juce::MidiBuffer& m) { h.processBlock (b, m); });
}
} // namespace

TEST (FollowMusic, CorrectsACancellingBassInBothModesAndLeavesAnAlignedOneAlone)
{
    if (const auto missing = FollowMaterial::missingSource())
        FAIL() << "cannot make the follow material: " << *missing << "; scripts/bootstrap --tests installs it";

    enum class Pair { cancelling, aligned, other };
    struct Case
    {
        FollowMaterial::Case material;
        Pair pair;
        // Only a polarity change undoes this pair's rotation, and the lookahead keeps the polarity
        // (it cannot crossfade to the inverse): with it, the pair is held to the aim without it.
        bool lookaheadKeepsPolarity = false;
    };
    const Case cases[] {
        { { Bass::sine, 120.0, Variant::inverted }, Pair::cancelling },
        { { Bass::fingered, 120.0, Variant::inverted }, Pair::cancelling },
        // At 100 BPM the analysis windows straddle the kicks. The best rotation in the lookahead's
        // reach, a 30 Hz all-pass at Q 0.5, reads 58 % here; the inverted polarity reads 82 %.
        { { Bass::fingered, 100.0, Variant::rotated }, Pair::cancelling, true },
        { { Bass::sine, 120.0, Variant::aligned }, Pair::aligned },
        // A passing note once sent the lookahead's all-pass away and back a hop later, every
        // other bar.
        { { Bass::sine, 100.0, Variant::aligned }, Pair::aligned },
        { { Bass::fingered, 120.0, Variant::late }, Pair::other },
        { { Bass::sine, 128.0, Variant::rotated }, Pair::other },
    };

    FollowMaterial material (kSeconds);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.material.name().toStdString());
        const auto pair = material.make (c.material);
        const auto off = trial (pair, c.material.bpm, FollowTrial::Mode::off);
        const auto plain = trial (pair, c.material.bpm, FollowTrial::Mode::withoutLookahead);
        const auto ahead = trial (pair, c.material.bpm, FollowTrial::Mode::withLookahead);
        const float before = off.end.percent;
        ASSERT_EQ (off.end.state, PhaseMeterState::Valid);
        ASSERT_EQ (off.corrections, 0);

        switch (c.pair)
        {
            case Pair::cancelling:
                ASSERT_LE (before, 20.0f);
                EXPECT_GE (plain.end.percent, before + 30.0f) << plain.corrections << " corrections";
                EXPECT_GE (ahead.end.percent, c.lookaheadKeepsPolarity ? before + 30.0f : 80.0f) << ahead.corrections << " corrections";
                break;
            case Pair::aligned:
                ASSERT_GE (before, 95.0f);
                EXPECT_EQ (plain.corrections, 0);
                EXPECT_LE (ahead.corrections, ahead.bars);
                // Never lower on the meter, which shows whole percents.
                EXPECT_GT (plain.end.percent, before - 0.5f);
                EXPECT_GT (ahead.end.percent, before - 0.5f);
                break;
            case Pair::other:
                ASSERT_GT (before, 20.0f);
                ASSERT_LT (before, 95.0f);
                EXPECT_GE (plain.end.percent, before - 1.0f) << plain.corrections << " corrections";
                EXPECT_GE (ahead.end.percent, before - 1.0f) << ahead.corrections << " corrections";
                break;
        }
    }
}
