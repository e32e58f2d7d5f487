// lumetta-render: renders audio through Lumetta's processor as a host would, block by block.

#include "analysis/AnalysisPresentation.h"
#include "common/HostPlayback.h"
#include "common/ToolMain.h"
#include "common/WavFiles.h"
#include "lumetta-render/RenderOptions.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <optional>
#include <iostream>

namespace
{
using namespace lumetta::tools;

// Sets a parameter from text in its own units; booleans also take on/off, choices their item text.
void setParameter (LumettaAudioProcessor& processor, const ParameterSetting& s)
{
    // An unknown ID stops the render with a Failure instead of being skipped.
    auto* param = processor.parameters.getParameter (s.id);
    if (param == nullptr)
        throw Failure { "unknown parameter ID \"" + s.id + "\"" };

    double v = 0.0;
    const auto text = s.value.toLowerCase();
    // The words on, off, true and false count only for a bool parameter. Other text falls through
    // to the number parser, so a bool also accepts "1" or "0".
    if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr && (text == "on" || text == "true" || text == "off" || text == "false"))
        v = (text == "on" || text == "true") ? 1.0 : 0.0;
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param); choice != nullptr && choice->choices.contains (s.value, true))
        v = choice->choices.indexOf (s.value, true);
    else
    {
        // strtod must use up the whole text. "3x" fails the *end check, "" fails isEmpty, and
        // "inf" or "nan" fail isfinite.
        char* end = nullptr;
        const auto* start = s.value.toRawUTF8();
        v = std::strtod (start, &end);
        if (s.value.isEmpty() || end == start || *end != '\0' || ! std::isfinite (v))
            throw Failure { "--set " + s.id + " needs a number, not \"" + s.value + "\"" };
    }

    // The range check is done in the parameter's own units, before the value is converted to 0..1.
    const auto& range = param->getNormalisableRange();
    if (v < range.start || v > range.end)
        throw Failure { "--set " + s.id + "=" + s.value + " is out of range (" + juce::String (range.start) + " to "
                        + juce::String (range.end) + ")" };
    // The value is normalised through the parameter's own range before it is set, so the number
    // given is the same one a host would show.
    param->setValueNotifyingHost (param->convertTo0to1 (static_cast<float> (v)));
}

// A factory shape by name (any case), else a curve in its text form.
void loadShape (LumettaAudioProcessor& processor, const juce::String& shape)
{
    // Factory names are checked first, so a name that matches wins over curve text. Its index is
    // passed along, while a custom curve gets -1.
    for (int i = 0; i < dowsen::CurveModel::numFactoryPresets(); ++i)
        if (shape.equalsIgnoreCase (dowsen::CurveModel::factoryPresetName (i)))
        {
            processor.applyPresetCurve (dowsen::CurveModel::makeFactoryPreset (i), i);
            return;
        }
    dowsen::CurveModel curve;
    if (! curve.fromString (shape.toStdString()))
        throw Failure { "--shape \"" + shape + "\" is neither a factory shape nor a valid curve text" };
    processor.applyPresetCurve (curve, -1);
}

struct Levels
{
    float peak = 0.0f;
    double rms = 0.0;
};

// The peak covers every channel. The RMS is taken over all samples of all channels together. An
// empty buffer gives peak 0 and RMS 0.
Levels levelsOf (const juce::AudioBuffer<float>& b)
{
    Levels l;
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (ch, i);
            l.peak = std::max (l.peak, std::abs (x));
            sum += static_cast<double> (x) * x;
        }
    const auto n = static_cast<double> (b.getNumChannels()) * b.getNumSamples();
    l.rms = n > 0 ? std::sqrt (sum / n) : 0.0;
    return l;
}

juce::String dbfs (double level)
{
    // The level is floored at 1e-4, so silence prints as -80.0 dBFS instead of minus infinity.
    return juce::String (20.0 * std::log10 (std::max (level, 1.0e-4)), 1) + " dBFS";
}

void writeOrFail (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::String error;
    if (! writeWav (file, audio, rate, error))
        throw Failure { error };
}

// FOLLOW's story of a render: a line whenever the status words or the played correction change.
struct FollowTimeline
{
    juce::String status;
    std::optional<PhaseFollowSettings> correction;

    // Prints only changes: a status line when the text differs from the last call, and a
    // correction line on the first call and then whenever the correction changes.
    void note (const LumettaAudioProcessor& p, double seconds)
    {
        const auto now = p.getPhaseFollowStatusText();
        const auto playing = p.getPlayingFollowCorrection();
        const auto at = juce::String (seconds, 3) + " s  ";
        if (now != status)
            std::cout << at << "status " << now << "\n";
        // Frequency and Q are compared exactly, and only while all-pass is on, so changes to them
        // while it is off print nothing.
        if (! correction || playing.flip != correction->flip || playing.allPassOn != correction->allPassOn
            || (playing.allPassOn && (! juce::exactlyEqual (playing.allPassFreqHz, correction->allPassFreqHz)
                                      || ! juce::exactlyEqual (playing.allPassQ, correction->allPassQ))))
        {
            std::cout << at << "plays polarity " << (playing.flip ? "inverted" : "normal") << ", all-pass ";
            if (playing.allPassOn)
                std::cout << juce::String (playing.allPassFreqHz, 1) << " Hz Q " << juce::String (playing.allPassQ, 3) << "\n";
            else
                std::cout << "off\n";
        }
        // The new values are stored after the comparison, so the next call compares against this
        // block.
        status = now;
        correction = playing;
    }
};

struct Rendered
{
    juce::AudioBuffer<float> audio;
    // The low-end phase meters as the render left them (released resources reset them).
    PhaseMeterReading pre, post;
};

Rendered render (LumettaAudioProcessor& processor, const PlaybackInput& input, const RenderOptions& o)
{
    const double rate = input.sampleRate;
    // The transport is always created, because playThrough needs it. It becomes the processor's
    // play head only when o.withTransport is set.
    SimulatedTransport transport (o.transport, rate);
    processor.setPlayHead (o.withTransport ? &transport : nullptr);
    processor.setNonRealtime (o.offline);
    // The play head and the offline flag are set before prepareToPlay, so preparation already sees
    // them.
    processor.prepareToPlay (rate, o.blockSize);

    const int mainChannels = input.bass.getNumChannels();
    // The output takes the channel count and length of the bass input. The sidechain is played but
    // never copied into it.
    Rendered rendered { juce::AudioBuffer<float> (mainChannels, input.bass.getNumSamples()), {}, {} };
    FollowTimeline timeline;
    playThrough (processor, input, o.blockSize, transport, [&] (const juce::AudioBuffer<float>& block, int start)
    {
        const int n = block.getNumSamples();
        for (int ch = 0; ch < mainChannels; ++ch)
            rendered.audio.copyFrom (ch, start, block, ch, 0, n);
        if (o.followTimeline)
            timeline.note (processor, (start + n) / rate);
    });
    // The meters are read before releaseResources, because releasing resets them.
    rendered.pre = processor.getPreMeterReading();
    rendered.post = processor.getPostMeterReading();
    processor.releaseResources();
    // The transport is local to this function, so it is detached before it goes out of scope.
    processor.setPlayHead (nullptr);
    return rendered;
}

int run (const juce::StringArray& args)
{
    RenderOptions o;
    if (auto error = parseRenderOptions (args, o))
        throw Failure { *error };
    if (o.showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }

    // 48000 Hz is the rate passed when --rate is absent.
    const auto input = loadPlaybackInput (o.bassFile, o.kickFile, o.sampleRate.value_or (48000.0));
    // For file input, an explicit --rate must exactly equal the file's own rate; the demo input
    // skips this check.
    if (! o.isDemo() && o.sampleRate && ! juce::exactlyEqual (*o.sampleRate, input.sampleRate))
        throw Failure { "--rate " + juce::String (*o.sampleRate) + " does not match the input's "
                        + juce::String (input.sampleRate) + " Hz" };
    const double rate = input.sampleRate;

    LumettaAudioProcessor processor;
    matchBuses (processor, input);

    // A restored state is applied first. --set, --shape and the flags after it then override it,
    // because the last write to a setting wins.
    if (o.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! o.stateIn.existsAsFile() || ! o.stateIn.loadFileAsData (state))
            throw Failure { "cannot read the state file " + o.stateIn.getFullPathName() };
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    for (const auto& s : o.parameters)
        setParameter (processor, s);
    if (o.shape.isNotEmpty())
        loadShape (processor, o.shape);
    // Only what the command line asks for: a restored state keeps its own settings otherwise.
    if (o.polarityFlip)
        processor.polarityFlip = true;
    if (o.allPassOn)
    {
        processor.allPassOn = true;
        processor.allPassFreqHz = o.allPassFreqHz;
        processor.allPassQ = o.allPassQ;
        // The frequency also goes through the allPassFreq parameter, so a value outside its range
        // stops the render with a Failure.
        setParameter (processor, { "allPassFreq", juce::String (o.allPassFreqHz) });
    }

    const auto rendered = render (processor, input, o);
    const auto& out = rendered.audio;

    // The stem is the output path without its extension: out/mix.wav gives out/mix-bass.wav and
    // out/mix-kick.wav for the demo input.
    const auto stem = o.outFile.getParentDirectory().getChildFile (o.outFile.getFileNameWithoutExtension());
    if (o.isDemo())
    {
        writeOrFail (stem.getSiblingFile (stem.getFileName() + "-bass.wav"), input.bass, rate);
        writeOrFail (stem.getSiblingFile (stem.getFileName() + "-kick.wav"), input.kick, rate);
    }
    writeOrFail (o.outFile, out, rate);
    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // The state is written to a temporary file first and then moved over the target, so a
        // failed write leaves any existing state file as it was.
        juce::TemporaryFile temp (o.stateOut);
        if (! temp.getFile().replaceWithData (state.getData(), state.getSize()) || ! temp.overwriteTargetFileWithTemporary())
            throw Failure { "cannot write the state file " + o.stateOut.getFullPathName() };
    }

    // The levels compare the bass input with the processed output; the kick is not measured.
    const auto in = levelsOf (input.bass), result = levelsOf (out);
    // For example, 256 samples at 48000 Hz prints as 5.33 ms.
    std::cout << "latency: " << processor.getLatencySamples() << " samples ("
              << juce::String (1000.0 * processor.getLatencySamples() / rate, 2) << " ms at " << rate << " Hz)\n"
              << "in:  peak " << dbfs (in.peak) << ", RMS " << dbfs (in.rms) << "\n"
              << "out: peak " << dbfs (result.peak) << ", RMS " << dbfs (result.rms) << "\n";
    // The alignment readout appears only when a kick was played on the sidechain.
    if (input.hasKick())
        std::cout << "low-end alignment at the end: PRE " << phaseMeterText (rendered.pre) << ", POST "
                  << phaseMeterText (rendered.post) << "\n";
    if (o.isDemo())
        std::cout << "demo input: " << stem.getFullPathName() << "-bass.wav, " << stem.getFullPathName() << "-kick.wav\n";
    std::cout << "output: " << o.outFile.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    return lumetta::tools::toolMain ("lumetta-render", argc, argv, 2, run);
}
