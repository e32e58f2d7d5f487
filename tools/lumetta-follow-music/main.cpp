// lumetta-follow-music: FOLLOW tried on real-sounding material, as a user would try it. Makes the
// bass and kick pairs of FollowMaterial (from Debian's fluidsynth, fluid-soundfont-gm and
// hydrogen-drumkits), writes them as WAV files, or renders each through the processor with FOLLOW
// off, on without lookahead and on with it, and prints the table of what FOLLOW achieved against
// what it should.

#include "common/FollowAims.h"
#include "common/FollowMaterial.h"
#include "common/FollowTrial.h"
#include "common/ToolMain.h"
#include "common/WavFiles.h"
#include "processor/PluginProcessor.h"

#include <iomanip>
#include <iostream>
#include <sstream>

namespace
{
using namespace lumetta::tools;

// The case names and the numbers listed here match FollowMaterial's constants and allCases.
const char* const kUsage = R"(Usage: lumetta-follow-music (--write DIR | --report) [options]

Makes bass and kick pairs for trying FOLLOW on real-sounding music: a two-bar bass line of notes
and rests, played by the General MIDI fingered bass (fluidsynth, fluid-soundfont-gm) or as a sine
with note envelopes, against a kick sample of Hydrogen's ForzeeStereo kit (hydrogen-drumkits) on
every beat, at 100, 120 and 128 BPM; each as aligned (the polarity and all-pass that read best on
the low-end meter), inverted, 2.5 ms late, and turned by a 90 Hz all-pass. 48 kHz, mono.

  --write DIR      write every pair as DIR/<case>-bass.wav and DIR/<case>-kick.wav
                   (try one with: lumetta-render --bass ... --kick ... --tempo BPM
                    --set phaseFollow=on --offline --follow-timeline)
  --report         render every pair offline with FOLLOW off, on without lookahead and on with
                   it, and print the low-end meter (POST) at the end, the corrections played and
                   whether FOLLOW met its aims
  --seconds S      length of each pair (default 12)
  --case TEXT      only the cases whose name contains TEXT (repeatable), e.g. sine-120
  --help           this text
)";

struct Options
{
    juce::File writeTo;
    bool report = false, help = false;
    double seconds = 12.0;
    juce::StringArray filters;
};

Options parse (const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Consumes the next argument as this option's value, or throws when the option comes last.
        const auto value = [&]
        {
            if (i + 1 >= args.size())
                throw Failure { a + " needs a value" };
            return args[++i];
        };
        if (a == "--help")
            o.help = true;
        else if (a == "--report")
            o.report = true;
        else if (a == "--write")
            o.writeTo = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (a == "--case")
            o.filters.add (value());
        else if (a == "--seconds")
        {
            // Text that is not a number reads as 0 and is rejected by the range test below, as is
            // NaN.
            o.seconds = value().getDoubleValue();
            if (! (o.seconds >= 1.0 && o.seconds <= 120.0))
                throw Failure { "--seconds takes 1 to 120" };
        }
        else
            throw Failure { "unknown option " + a + " (see --help)" };
    }
    // Unless --help is given, exactly one of --write and --report is required; both together or
    // neither throw.
    if (! o.help && o.report == (o.writeTo != juce::File()))
        throw Failure { "give either --write DIR or --report (see --help)" };
    return o;
}

std::vector<FollowMaterial::Case> chosenCases (const Options& o)
{
    std::vector<FollowMaterial::Case> cases;
    for (const auto& c : FollowMaterial::allCases())
    {
        // With no filters every case is kept. Several filters are OR-ed, so a case is kept when
        // its name contains any one of them.
        bool wanted = o.filters.isEmpty();
        for (const auto& f : o.filters)
            wanted = wanted || c.name().contains (f);
        if (wanted)
            cases.push_back (c);
    }
    if (cases.empty())
        throw Failure { "no case matches --case" };
    return cases;
}

void write (FollowMaterial& material, const std::vector<FollowMaterial::Case>& cases, const juce::File& folder)
{
    if (! folder.createDirectory())
        throw Failure { "cannot create " + folder.getFullPathName() };
    for (const auto& c : cases)
    {
        const auto pair = material.make (c);
        juce::String error;
        // Each suffix is paired with a pointer to the buffer it names, so both files are written
        // by one loop.
        for (const auto& [suffix, audio] : { std::pair { "-bass.wav", &pair.bass }, std::pair { "-kick.wav", &pair.kick } })
            if (! writeWav (folder.getChildFile (c.name() + suffix), *audio, FollowMaterial::kSampleRate, error))
                throw Failure { error };
        // Prints a shell-style brace pattern that stands for both files of the case.
        std::cout << folder.getChildFile (c.name()).getFullPathName() << "-{bass,kick}.wav  (" << c.bpm << " BPM)\n";
    }
}

std::string percent (const PhaseMeterReading& r)
{
    std::ostringstream s;
    // One decimal place. A trailing "*" marks a reading that is not Valid, whose number the meter
    // does not show.
    s << std::fixed << std::setprecision (1) << r.percent << (r.state == PhaseMeterState::Valid ? " " : "*");
    return s.str();
}

FollowTrial::Outcome trial (const FollowMaterial::Pair& pair, double bpm, FollowTrial::Mode mode)
{
    // A new processor for each trial, so no state from an earlier mode's render carries over.
    LumettaAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    // FollowTrial::run requires a mono bass with a mono sidechain.
    if (! processor.setBusesLayout (layout))
        throw Failure { "Lumetta does not take a mono bass with a mono sidechain" };
    return FollowTrial::run (processor, pair, bpm, mode);
}

int report (FollowMaterial& material, const std::vector<FollowMaterial::Case>& cases)
{
    std::cout << "FOLLOW on the follow material: low-end meter (POST) at the end of each render, in %\n"
              << "(* the meter shows no number there), corrections played, and the aim met or missed.\n\n"
              << std::left << std::setw (22) << "case" << std::setw (10) << "pair" << std::right << std::setw (8) << "before"
              << std::setw (10) << "no LA" << std::setw (6) << "corr" << std::setw (6) << "aim" << std::setw (10) << "LA"
              << std::setw (6) << "corr" << std::setw (6) << "aim" << "\n";
    int missed = 0;
    for (const auto& c : cases)
    {
        const auto pair = material.make (c);
        // The same pair is rendered three times; the off render is the "before" that both aims are
        // judged against.
        const auto before = trial (pair, c.bpm, FollowTrial::Mode::off);
        const auto plain = trial (pair, c.bpm, FollowTrial::Mode::withoutLookahead);
        const auto ahead = trial (pair, c.bpm, FollowTrial::Mode::withLookahead);
        // The pair's kind (cancelling, aligned or other) comes from the POST reading with FOLLOW
        // off.
        const auto kind = FollowAims::classify (before.end.percent);
        const bool plainMet = FollowAims::metWithoutLookahead (before, plain);
        const bool aheadMet = FollowAims::metWithLookahead (before, ahead);
        // Each case can miss up to two aims, one for each FOLLOW mode.
        missed += (plainMet ? 0 : 1) + (aheadMet ? 0 : 1);
        std::cout << std::left << std::setw (22) << c.name() << std::setw (10) << FollowAims::name (kind) << std::right
                  << std::setw (8) << percent (before.end) << std::setw (10) << percent (plain.end) << std::setw (6)
                  << plain.corrections << std::setw (6) << (plainMet ? "met" : "MISS") << std::setw (10) << percent (ahead.end)
                  << std::setw (6) << ahead.corrections << std::setw (6) << (aheadMet ? "met" : "MISS") << std::endl;
    }
    std::cout << "\nAims: cancelling (before <= 20 %): without lookahead >= 30 points above before, with it >= 80 %;\n"
              << "aligned (before >= 95 %): no correction without lookahead and at most one a bar with it, never lower;\n"
              << "anything else: never more than 1 point below before.\n"
              << (missed == 0 ? juce::String ("every aim met") : juce::String (missed) + " aims missed") << "\n";
    // Exit status 1 when any aim was missed, so a script can tell a regression from success.
    return missed == 0 ? 0 : 1;
}

int run (const juce::StringArray& args)
{
    const auto o = parse (args);
    if (o.help)
    {
        std::cout << kUsage;
        return 0;
    }
    // The packages are checked before any material is made, so a missing one is reported with the
    // command that installs it.
    if (const auto missing = FollowMaterial::missingSource())
        throw Failure { *missing + "; scripts/bootstrap --tests installs it" };
    FollowMaterial material (o.seconds);
    const auto cases = chosenCases (o);
    // The runtime_error that make throws becomes a Failure, so toolMain reports it to the user.
    try
    {
        if (o.report)
            return report (material, cases);
        write (material, cases, o.writeTo);
        return 0;
    }
    catch (const std::runtime_error& e)
    {
        throw Failure { e.what() };
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // 2 is the exit status toolMain is given for bad input.
    return toolMain ("lumetta-follow-music", argc, argv, 2, run);
}
