/*
 * Builds test pairs for FOLLOW: a kick track and a bass line at one tempo, as mono vectors of
 * exactly length samples. The bass is rendered as sines or through fluidsynth and scaled to a
 * peak. It is then aligned to the kick by a search over delay, polarity and all-pass settings
 * scored by PhaseEfficiencyMeter, and finally inverted, delayed, rotated or left as it is. Kick
 * tracks and raw basses are cached per tempo, and rendered files go to a temporary folder removed
 * with the object.
 */
#include "common/FollowMaterial.h"

#include "analysis/PhaseEfficiencyMeter.h"
#include "common/WavFiles.h"
#include "dsp/AllPassFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lumetta::tools
{
namespace
{
const juce::File kSoundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
const juce::File kKickSample ("/usr/share/hydrogen/data/drumkits/ForzeeStereo/Kick-3.wav");
constexpr const char* kFluidSynth = "/usr/bin/fluidsynth";

constexpr int kFingeredBassProgram = 33; // General MIDI "Electric Bass (finger)", counted from 0
constexpr int kBarsInLine = 2;
constexpr double kBeatsInLine = 4.0 * kBarsInLine;
constexpr float kBassPeak = 0.5f, kKickPeak = 0.8f;

// The bass line: the root on every kick, a passing note between some of them, and a rest after
// every note.
struct Note
{
    double beat, beats;
    int midiNote;
};
// Beats count from the line's start; each note is shorter than the gap to the next, which leaves
// the rests.
constexpr Note kLine[] {
    { 0.0, 0.75, 28 }, { 1.0, 0.5, 28 }, { 1.5, 0.25, 31 }, { 2.0, 0.75, 28 }, { 3.0, 0.5, 28 }, { 3.5, 0.25, 33 },
    { 4.0, 0.75, 28 }, { 5.0, 0.5, 28 }, { 5.5, 0.25, 35 }, { 6.0, 0.75, 28 }, { 7.0, 0.25, 28 }, { 7.5, 0.25, 31 },
};

double noteHz (int midiNote)
{
    // Equal temperament from note 69 at 440 Hz: note 28 is 41 semitones lower, about 41.2 Hz.
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

int beatToSample (double beat, double bpm)
{
    // Beat 1 at 120 bpm is 0.5 s, which is 24000 samples at 48 kHz.
    return static_cast<int> (std::lround (beat * 60.0 / bpm * FollowMaterial::kSampleRate));
}

void scaleToPeak (std::vector<float>& v, float peak)
{
    float largest = 0.0f;
    for (const float x : v)
        largest = std::max (largest, std::abs (x));
    // A silent vector is left as it is.
    if (largest > 0.0f)
        for (auto& x : v)
            x *= peak / largest;
}

std::vector<float> monoOf (const juce::AudioBuffer<float>& b, int length)
{
    // Zero-padded when the buffer is shorter than length and cut when it is longer; the channels
    // are averaged, so each channel of a stereo file counts half.
    std::vector<float> mono (static_cast<size_t> (length), 0.0f);
    const int n = std::min (length, b.getNumSamples());
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            mono[static_cast<size_t> (i)] += b.getSample (ch, i) / static_cast<float> (b.getNumChannels());
    return mono;
}

std::vector<float> readMono (const juce::File& file, int length)
{
    juce::String error;
    const auto audio = readWav (file, error);
    if (! audio)
        throw std::runtime_error (error.toStdString());
    if (! juce::exactlyEqual (audio->sampleRate, FollowMaterial::kSampleRate))
        throw std::runtime_error (file.getFullPathName().toStdString() + " is not at 48 kHz");
    // A negative length keeps the whole file, as the kick sample read does.
    return monoOf (audio->samples, length < 0 ? audio->samples.getNumSamples() : length);
}

// The bass moved by a delay (samples, either way) and turned by a polarity and an all-pass, as
// the alignment stage would play it.
std::vector<float> turned (const std::vector<float>& bass, int delay, bool flip, float hz, float q, bool allPassOn)
{
    AllPassFilter f (FollowMaterial::kSampleRate, hz, q, allPassOn);
    const auto n = static_cast<std::int64_t> (bass.size());
    std::vector<float> out (bass.size());
    for (std::int64_t i = 0; i < n; ++i)
    {
        // A positive delay moves the bass later: with delay 12, bass[0] lands at out[12]. Samples
        // shifted past either end are lost and the gap reads as zeros.
        const auto from = i - delay;
        const float x = from >= 0 && from < n ? bass[static_cast<size_t> (from)] : 0.0f;
        out[static_cast<size_t> (i)] = f.processSample (flip ? -x : x);
    }
    return out;
}

// Where a careful engineer would leave the bass: the delay (within 3 ms), polarity and all-pass
// rotation that read best on the low-end meter over the line's two bars; the delay first, then
// the rotation on ANALYZE's grid, refined in 3 Hz steps.
std::vector<float> aligned (const std::vector<float>& bass, const std::vector<float>& kick, double bpm)
{
    // Scored over the first two bars, or over the whole bass when it is shorter.
    const int span = std::min (static_cast<int> (bass.size()), beatToSample (kBeatsInLine, bpm));
    struct Choice
    {
        int delay = 0;
        float hz = 100.0f, q = 0.707f;
        bool on = false, flip = false;
        float percent = -1.0f;
    } best;
    const auto consider = [&] (int delay, float hz, float q, bool on)
    {
        const auto b = turned (bass, delay, false, hz, q, on);
        // Each candidate is measured once, without inversion; the flipped score is derived from
        // that reading.
        const auto r = PhaseEfficiencyMeter::evaluateBuffer (b.data(), kick.data(), span, FollowMaterial::kSampleRate);
        // Inverting the bass mirrors the reading about 50 %.
        for (const bool flip : { false, true })
            if (const float p = flip ? 100.0f - r.percent : r.percent; p > best.percent)
                best = { delay, hz, q, on, flip, p };
    };
    // 0.25 ms is 12 samples at 48 kHz, so the sweep takes 25 delays from -144 to +144 samples.
    const int step = static_cast<int> (0.00025 * FollowMaterial::kSampleRate);
    for (int delay = -12 * step; delay <= 12 * step; delay += step)
        consider (delay, 100.0f, 0.707f, false);
    // The delay is fixed from the sweep, which ran with the all-pass off, before any rotation is
    // tried; the flip is still chosen again for each candidate.
    const int delay = best.delay;
    for (const float hz : { 30.0f, 50.0f, 70.0f, 90.0f, 100.0f, 120.0f, 140.0f, 160.0f, 180.0f, 200.0f, 250.0f, 300.0f, 400.0f, 500.0f })
        for (const float q : { 0.5f, 0.707f, 1.0f, 1.5f })
            consider (delay, hz, q, true);
    // Refined only when an all-pass setting beat every plain delay. It keeps the q and steps 3 Hz
    // from 20 below to 20 above, never below 20 Hz: around 30 Hz it tries 20, 23, up to 50.
    if (best.on)
    {
        const auto around = best;
        for (float hz = std::max (around.hz - 20.0f, 20.0f); hz <= around.hz + 20.0f; hz += 3.0f)
            consider (delay, hz, around.q, true);
    }
    // consider keeps only the settings and score, so the winning settings are applied once more to
    // get the bass itself.
    return turned (bass, best.delay, best.flip, best.hz, best.q, best.on);
}
} // namespace

juce::String FollowMaterial::Case::name() const
{
    static const char* const variants[] { "aligned", "inverted", "late", "rotated" };
    // A fingered case at 120 bpm with the late variant is named fingered-120-late. variants is
    // indexed by the enum value, so its names must follow Variant's declared order.
    return juce::String (bass == Bass::fingered ? "fingered" : "sine") + "-" + juce::String (juce::roundToInt (bpm)) + "-"
           + variants[static_cast<int> (variant)];
}

// At 10 seconds, length is 480000 samples; the work folder is only named here and is created when
// a fingered bass is rendered.
FollowMaterial::FollowMaterial (double seconds)
    : length (static_cast<int> (std::lround (seconds * kSampleRate))),
      workFolder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumetta-material", ""))
{
}

FollowMaterial::~FollowMaterial()
{
    workFolder.deleteRecursively();
}

std::optional<juce::String> FollowMaterial::missingSource()
{
    // Checked in this order, and only the first missing source is reported.
    if (! juce::File (kFluidSynth).existsAsFile())
        return juce::String ("fluidsynth is not installed (Debian package fluidsynth)");
    if (! kSoundFont.existsAsFile())
        return "the General MIDI sound font " + kSoundFont.getFullPathName() + " is missing (Debian package fluid-soundfont-gm)";
    if (! kKickSample.existsAsFile())
        return "the kick sample " + kKickSample.getFullPathName() + " is missing (Debian package hydrogen-drumkits)";
    return std::nullopt;
}

std::vector<FollowMaterial::Case> FollowMaterial::allCases()
{
    std::vector<Case> cases;
    // Two basses × each tempo × four variants, with the bass as the outer loop.
    for (const auto bass : { Bass::fingered, Bass::sine })
        for (const double bpm : kTempos)
            for (const auto variant : { Variant::aligned, Variant::inverted, Variant::late, Variant::rotated })
                cases.push_back ({ bass, bpm, variant });
    return cases;
}

FollowMaterial::Pair FollowMaterial::make (const Case& c)
{
    // Checked on every call, so a missing source stops even a sine case before anything is
    // rendered.
    if (const auto missing = missingSource())
        throw std::runtime_error (missing->toStdString());

    const auto& kick = kickTrack (c.bpm);
    // The cached raw bass is left unaligned; aligned returns a new vector, so each variant starts
    // from the same render.
    auto bass = aligned (rawBass (c.bass, c.bpm), kick, c.bpm);
    switch (c.variant)
    {
        case Variant::aligned: break;
        // Inversion and rotation are applied to the aligned bass with no added delay.
        case Variant::inverted: bass = turned (bass, 0, true, 100.0f, 0.707f, false); break;
        case Variant::rotated: bass = turned (bass, 0, false, kRotationHz, kRotationQ, true); break;
        case Variant::late:
        {
            // Zeros are pushed in front and the tail is cut back, so the late bass still has
            // exactly length samples.
            const auto lag = static_cast<size_t> (std::lround (kLateMs * 0.001 * kSampleRate));
            bass.insert (bass.begin(), lag, 0.0f);
            bass.resize (static_cast<size_t> (length));
            break;
        }
    }

    // Both vectors are length samples here, so each copy fills its one-channel buffer exactly.
    Pair p { juce::AudioBuffer<float> (1, length), juce::AudioBuffer<float> (1, length) };
    std::copy (bass.begin(), bass.end(), p.bass.getWritePointer (0));
    std::copy (kick.begin(), kick.end(), p.kick.getWritePointer (0));
    return p;
}

const std::vector<float>& FollowMaterial::kickTrack (double bpm)
{
    // Keyed by the exact bpm value: the first request at a tempo builds and stores the track, and
    // later requests return the stored one.
    if (const auto found = kicks.find (bpm); found != kicks.end())
        return found->second;
    if (kickSample.empty())
    {
        // Read once, scaled so its peak is kKickPeak, and then shared by every tempo.
        kickSample = readMono (kKickSample, -1);
        scaleToPeak (kickSample, kKickPeak);
    }
    // One hit a beat, each cut off with a short fade where the next begins, as a drum machine's
    // choke would.
    std::vector<float> track (static_cast<size_t> (length), 0.0f);
    // 480 samples: the last 480 samples of each hit ramp down linearly, with gain 1/480 on the
    // final one.
    const int fade = static_cast<int> (0.01 * kSampleRate);
    for (int beat = 0;; ++beat)
    {
        const int at = beatToSample (beat, bpm);
        if (at >= length)
            break;
        // A hit lasts until the next beat, the track's end or the sample's end, whichever comes
        // first; at 120 bpm a beat is 24000 samples, so a longer sample is cut and faded there.
        const int span = std::min ({ beatToSample (beat + 1, bpm) - at, length - at, static_cast<int> (kickSample.size()) });
        for (int i = 0; i < span; ++i)
        {
            const float g = std::min (1.0f, static_cast<float> (span - i) / static_cast<float> (fade));
            track[static_cast<size_t> (at + i)] = kickSample[static_cast<size_t> (i)] * g;
        }
    }
    return kicks.emplace (bpm, std::move (track)).first->second;
}

const std::vector<float>& FollowMaterial::rawBass (Bass bass, double bpm)
{
    // The bass kind is part of the key, so sine and fingered renders at one tempo are cached
    // apart.
    const auto key = std::make_pair (static_cast<int> (bass), bpm);
    if (const auto found = basses.find (key); found != basses.end())
        return found->second;
    auto v = bass == Bass::fingered ? renderFingered (bpm) : renderSine (bpm);
    scaleToPeak (v, kBassPeak);
    return basses.emplace (key, std::move (v)).first->second;
}

std::vector<float> FollowMaterial::renderSine (double bpm) const
{
    // Each note starts from zero phase with a 4 ms attack and ends with a 25 ms release.
    constexpr double attack = 0.004, release = 0.025;
    std::vector<float> v (static_cast<size_t> (length), 0.0f);
    // The line repeats while a repeat's start falls before length; notes running past the end are
    // cut by the inner loop's bound.
    for (int repeat = 0; beatToSample (repeat * kBeatsInLine, bpm) < length; ++repeat)
        for (const auto& note : kLine)
        {
            const int at = beatToSample (repeat * kBeatsInLine + note.beat, bpm);
            const double held = note.beats * 60.0 / bpm;
            const double hz = noteHz (note.midiNote);
            for (int i = 0; at + i < length; ++i)
            {
                const double t = i / kSampleRate;
                if (t >= held + release)
                    break;
                // At t = 2 ms the attack gain is 0.5. After held, the gain falls linearly to 0 at
                // held + 25 ms, where the loop stops. Notes are added, so a release that runs into
                // the next note sums with it.
                const double env = std::min (1.0, t / attack) * (t <= held ? 1.0 : 1.0 - (t - held) / release);
                v[static_cast<size_t> (at + i)] += static_cast<float> (env * std::sin (2.0 * std::numbers::pi * hz * t));
            }
        }
    return v;
}

std::vector<float> FollowMaterial::renderFingered (double bpm) const
{
    // The line as a MIDI file, played by fluidsynth without its reverb and chorus.
    constexpr int ticksPerBeat = 960;
    juce::MidiMessageSequence track;
    // Microseconds per beat: 120 bpm gives 500000.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)), 0.0);
    // JUCE counts MIDI channels from 1, while the program number is sent counted from 0.
    track.addEvent (juce::MidiMessage::programChange (1, kFingeredBassProgram), 0.0);
    double lastTick = 0.0;
    for (int repeat = 0; beatToSample (repeat * kBeatsInLine, bpm) < length; ++repeat)
        for (const auto& note : kLine)
        {
            // Repeat 1's note at beat 1.5 starts at (8 + 1.5) × 960 = 9120 ticks.
            const double on = (repeat * kBeatsInLine + note.beat) * ticksPerBeat;
            lastTick = on + note.beats * ticksPerBeat;
            track.addEvent (juce::MidiMessage::noteOn (1, note.midiNote, static_cast<juce::uint8> (100)), on);
            track.addEvent (juce::MidiMessage::noteOff (1, note.midiNote), lastTick);
        }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (track);

    workFolder.createDirectory();
    // Three decimals keep each tempo's files apart: 120 bpm gives fingered-120.000.
    const auto stem = "fingered-" + juce::String (bpm, 3);
    const auto midiFile = workFolder.getChildFile (stem + ".mid"), wavFile = workFolder.getChildFile (stem + ".wav");
    {
        juce::FileOutputStream out (midiFile);
        if (! out.openedOk() || ! midi.writeTo (out))
            throw std::runtime_error ("cannot write " + midiFile.getFullPathName().toStdString());
    }
    juce::ChildProcess fluidsynth;
    // No MIDI input or shell, quiet, reverb and chorus off, gain 0.5, written as a 48 kHz float
    // WAV to wavFile.
    const juce::StringArray command { kFluidSynth, "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000", "-O", "float",
                                      "-T", "wav", "-F", wavFile.getFullPathName(), kSoundFont.getFullPathName(), midiFile.getFullPathName() };
    if (! fluidsynth.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        throw std::runtime_error ("cannot start fluidsynth");
    // Reading all of the output also waits for the process to end, so the exit code and the WAV
    // file can be checked next.
    const auto said = fluidsynth.readAllProcessOutput();
    if (fluidsynth.getExitCode() != 0 || ! wavFile.existsAsFile())
        throw std::runtime_error ("fluidsynth failed: " + said.toStdString());
    // Averaged to mono and cut or padded to length, like every other track.
    return readMono (wavFile, length);
}
} // namespace lumetta::tools
