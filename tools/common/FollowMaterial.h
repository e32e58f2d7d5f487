#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

namespace lumetta::tools
{
// Real-sounding bass and kick pairs for trying FOLLOW as a user would, made at run time from
// Debian's packages so that nothing large is kept in the repository:
//  - the kick: a sample of Hydrogen's "ForzeeStereo" kit (hydrogen-drumkits) on every beat;
//  - the bass: a two-bar line of notes and rests, either played by the General MIDI fingered
//    electric bass of fluid-soundfont-gm through fluidsynth, or a plain sine with note envelopes;
//  - the pair as a careful engineer would leave it ("aligned": the polarity and all-pass
//    rotation that read best on the low-end meter), and that bass inverted, 2.5 ms late, or
//    turned by a 90 Hz all-pass.
// Everything is at 48 kHz, mono, and the same on every run.
class FollowMaterial
{
public:
    enum class Bass { fingered, sine };
    enum class Variant { aligned, inverted, late, rotated };

    struct Case
    {
        Bass bass = Bass::sine;
        double bpm = 120.0;
        Variant variant = Variant::aligned;

        // e.g. "sine-120-inverted"
        juce::String name() const;
    };

    struct Pair
    {
        juce::AudioBuffer<float> bass, kick;
    };

    // `seconds` of material per pair; fluidsynth's intermediate files go to a private temporary
    // folder that lives as long as this object.
    explicit FollowMaterial (double seconds);
    ~FollowMaterial();

    // What is missing to make the material (a package not installed), or nothing.
    static std::optional<juce::String> missingSource();

    // Throws std::runtime_error when a source is missing or fluidsynth fails.
    Pair make (const Case& c);

    // Every combination of bass, tempo and variant, in a fixed order.
    static std::vector<Case> allCases();

    static constexpr double kSampleRate = 48000.0;
    static constexpr double kTempos[] { 100.0, 120.0, 128.0 };
    static constexpr double kLateMs = 2.5;
    static constexpr float kRotationHz = 90.0f, kRotationQ = 0.707f;

private:
    const std::vector<float>& rawBass (Bass bass, double bpm);
    const std::vector<float>& kickTrack (double bpm);
    std::vector<float> renderFingered (double bpm) const;
    std::vector<float> renderSine (double bpm) const;

    int length;
    juce::File workFolder;
    std::map<std::pair<int, double>, std::vector<float>> basses;
    std::map<double, std::vector<float>> kicks;
    std::vector<float> kickSample;
};
} // namespace lumetta::tools
