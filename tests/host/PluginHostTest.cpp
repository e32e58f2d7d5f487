// The built plug-in binaries, loaded the way a host loads them (JUCE's VST3 and LV2 hosting).

#include "common/SimulatedTransport.h"
#include "common/WavFiles.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Display names of the processor's 35 parameters, in the order the VST3 host must list them; the
// hosted tests also use these strings to look parameters up by name.
const char* const kParameterNames[] {
    "Delay", "Phase Frequency", "Dowsen On", "Duck Mode", "Duck Mix", "Duck Attack", "Duck Release",
    "Detector HP", "Detector Sensitivity", "Trigger", "Snap to Grid", "Duck Rate", "Duck Live Ringmod",
    "Duck Low Band Only", "Duck Crossover", "Live Hold", "Live Release", "Duck Band HP", "Mono Below",
    "Duck Sync Offset", "Linear Phase Low", "Mono Low", "Auto Makeup Gain", "Auto Level Target",
    "Show Kick Lane", "Show Bass In Lane", "Show Bass Out Lane", "Live Timing", "Timed Hold",
    "Timed Release", "Timed Attack", "Kick Shape", "Full Bass By Eighth", "Phase Follow",
    "Phase Follow Lookahead"
};

// The parameters in the order the bundle's plug-in description lists them as writable.
juce::StringArray declaredLv2ParameterOrder()
{
    // The bundle's description is read again on each call. The macro's value is used only as a
    // directory.
    const auto ttl = juce::File (LUMETTA_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    // Takes the text after the first "patch:writable" up to the next ";". For example,
    // "patch:writable plug:a , plug:b ;" leaves " plug:a , plug:b ".
    const auto list = ttl.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);
    juce::StringArray ids;
    // Splits on spaces, commas, tabs and newlines. Only tokens with the "plug:" prefix are kept,
    // with the prefix removed, so the example above gives ["a", "b"].
    for (auto token : juce::StringArray::fromTokens (list, " ,\t\n", ""))
        if (token.startsWith ("plug:"))
            ids.add (token.fromFirstOccurrenceOf ("plug:", false, false));
    return ids;
}

// One parameter's numbers as the bundle's description declares them.
struct DeclaredRange
{
    // True only when the parameter's block was found in the description. When it is false, the
    // three numbers below stay 0.
    bool found = false;
    double defaultValue = 0, minimum = 0, maximum = 0;
};

// Finds the parameter's Turtle block and reads the three numbers from it. A key missing from the
// block reads as 0.
DeclaredRange declaredLv2Range (const juce::String& id)
{
    const auto ttl = juce::File (LUMETTA_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    // The block runs from the parameter's "a lv2:Parameter" line up to the first " .\n" that ends
    // the statement. If the heading is not present, the result is empty.
    const auto block = ttl.fromFirstOccurrenceOf ("plug:" + id + "\n\ta lv2:Parameter", false, false)
                           .upToFirstOccurrenceOf (" .\n", false, false);
    // Reads the text after the key up to the next ";", trimmed and parsed. For example,
    // "lv2:default 0.5 ;" gives 0.5.
    const auto number = [&block] (const char* key)
    { return block.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (";", false, false).trim().getDoubleValue(); };
    DeclaredRange r;
    // Only an empty block counts as not found.
    r.found = block.isNotEmpty();
    r.defaultValue = number ("lv2:default");
    r.minimum = number ("lv2:minimum");
    r.maximum = number ("lv2:maximum");
    return r;
}

// Plug-in format a parameterised test instance loads.
enum class Format { vst3, lv2 };

// Lets googletest print the parameter as a format name in failure messages.
void PrintTo (Format f, std::ostream* os) { *os << (f == Format::vst3 ? "VST3" : "LV2"); }

// Gives the instantiated tests the suffixes "VST3" and "LV2" in place of index numbers.
std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst3 ? "VST3" : "LV2"; }

// A failed read is recorded as a non-fatal failure carrying the reader's error text, and an empty
// buffer is returned. The calling test carries on, and its later size checks fail.
juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::String error;
    auto audio = lumetta::tools::readWav (f, error);
    EXPECT_TRUE (audio.has_value()) << error;
    return audio ? std::move (audio->samples) : juce::AudioBuffer<float> {};
}

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    // Loads the built binary of the current format and creates one instance at the given rate and
    // block size. It returns null, after recording a failure, when no plug-in description is
    // found.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::String identifier;
        // A VST3 plug-in is found from its bundle path.
        if (GetParam() == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            identifier = LUMETTA_VST3_BUNDLE;
        }
        else
        {
            format = std::make_unique<juce::LV2PluginFormat>();
            // An LV2 plug-in is identified by URI, so the folder holding the bundle is searched
            // first. Without this search, findAllTypesForFile has nothing to match the URI
            // against.
            const auto found = format->searchPathsForPlugins (
                juce::FileSearchPath (juce::File (LUMETTA_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);
            // On a miss, the message lists every URI the search did find.
            EXPECT_TRUE (found.contains (LUMETTA_LV2_URI)) << found.joinIntoString (", ");
            identifier = LUMETTA_LV2_URI;
        }
        format->findAllTypesForFile (types, identifier);
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no plug-in found at " << identifier;
            return nullptr;
        }
        // The binary must describe exactly one plug-in with the expected name.
        EXPECT_EQ (types.size(), 1);
        EXPECT_EQ (types[0]->name, "Lumetta Beta 2");

        juce::String error;
        // Creation can fail even with a description; the error text is then shown by the check
        // below.
        auto instance = format->createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Main and sidechain stereo in, stereo out, then prepared as a host prepares.
    static void prepare (juce::AudioPluginInstance& p, double rate, int block)
    {
        // Two stereo inputs (main, then sidechain) and one stereo output. This is why every buffer
        // handed to processBlock in these tests has four channels, with the output written in
        // place into channels 0 and 1.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        // A layout the plug-in refuses is recorded as a failure, but preparation still goes ahead.
        EXPECT_TRUE (p.setBusesLayout (layout));
        // Rate and block size are set before prepareToPlay, in the same order loadFormat uses.
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    // Held by the fixture so the format object lives as long as the test. Each call to load
    // replaces it.
    std::unique_ptr<juce::AudioPluginFormat> format;
};
} // namespace

TEST_P (HostedPlugin, HasMainAndSidechainBusesAndTheThirtyFiveParametersInOrder)
{
    // Loaded but not prepared; bus and parameter layout are read straight from the instance.
    auto p = load (48000.0, 512);
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getDefaultLayout().size(), 2);
    EXPECT_EQ (p->getBus (true, 1)->getDefaultLayout().size(), 2);
    EXPECT_EQ (p->getBus (false, 0)->getDefaultLayout().size(), 2);
    if (GetParam() == Format::vst3)
    {
        // Bus names are checked only for VST3.
        EXPECT_EQ (p->getBus (true, 0)->getName(), "Main");
        EXPECT_EQ (p->getBus (true, 1)->getName(), "Sidechain");
        EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    }

    // The format's own bypass switch comes on top of our 35.
    const auto& params = p->getParameters();
    juce::StringArray names;
    // Names are read at up to 100 characters. Any parameter whose name contains "bypass", in any
    // case, is left out of the count.
    for (auto* param : params)
        if (! param->getName (100).containsIgnoreCase ("bypass"))
            names.add (param->getName (100));
    ASSERT_EQ (names.size(), 35) << names.joinIntoString (", ");

    if (GetParam() == Format::vst3)
    {
        // Under VST3 the host's order must match the list exactly, index by index.
        for (int i = 0; i < 35; ++i)
            EXPECT_EQ (names[i], kParameterNames[i]) << "parameter " << i;
    }
    else
    {
        // LV2 hosts see the parameters as an RDF set (JUCE's host sorts them by URI), so their
        // order is the one the bundle declares.
        for (const char* name : kParameterNames)
            EXPECT_TRUE (names.contains (name)) << name;
        // Under LV2, presence is checked by name, and order is checked on the bundle's side
        // instead. Its writable list must equal the processor's ID list in kAll.
        EXPECT_EQ (declaredLv2ParameterOrder(), juce::StringArray (lumetta::param::kAll.data(), static_cast<int> (lumetta::param::kAll.size())));
    }
}

TEST (Lv2Description, DeclaresEachParameterWithTheProcessorsDefaultAndRange)
{
    // A processor built directly, not hosted, is the reference the bundle's numbers must agree
    // with.
    const LumettaAudioProcessor reference;
    for (auto* param : reference.getParameters())
    {
        // Every parameter must be a ranged one, because its range and ID are needed below.
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        const auto declared = declaredLv2Range (id);
        ASSERT_TRUE (declared.found) << id;
        const auto& range = ranged->getNormalisableRange();
        // The tolerance scales with the span but is never below 1e-5. For example, a range of -20
        // to 20 gives 1e-5 × 40 = 4e-4.
        const double tolerance = 1.0e-5 * std::max (1.0f, std::abs (range.end - range.start));
        // The default is held normalised, so it is converted to the real value before comparing
        // with the declared one.
        EXPECT_NEAR (declared.defaultValue, ranged->convertFrom0to1 (ranged->getDefaultValue()), tolerance) << id;
        EXPECT_NEAR (declared.minimum, range.start, tolerance) << id;
        EXPECT_NEAR (declared.maximum, range.end, tolerance) << id;
    }
}

TEST_P (HostedPlugin, ReportsTwentyMillisecondsOfLatency)
{
    // 20 ms at each rate: 48000 × 0.02 = 960 and 44100 × 0.02 = 882 samples.
    for (const auto& [rate, latency] : { std::pair { 48000.0, 960 }, std::pair { 44100.0, 882 } })
    {
        auto p = load (rate, 512);
        ASSERT_NE (p, nullptr);
        prepare (*p, rate, 512);
        // One silent block is processed before the latency is read.
        juce::AudioBuffer<float> buffer (4, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->getLatencySamples(), latency) << rate << " Hz";
        // A fresh instance is loaded for each rate.
        p->releaseResources();
    }
}

TEST_P (HostedPlugin, HighRatesWithRandomBlockSizesProcessEveryBlock)
{
    // At the defaults the output is the bass delayed by the reported latency, and a NaN in the
    // input never reaches the output. One instance, loaded at 48 kHz and prepared again for each
    // rate, as a host does when the session's rate changes.
    std::mt19937 random (7);
    // Loaded at 48 kHz, then prepared at other rates inside the loop.
    auto p = load (48000.0, 512);
    ASSERT_NE (p, nullptr);
    // Going back to 96 kHz checks preparation after running at a higher rate.
    for (const double rate : { 96000.0, 192000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // length is 24576 samples. The NaN comes well after the impulse, so the delayed impulse is
        // checked before any possible effect of the NaN.
        constexpr int maxBlock = 2048, length = 3 * 8192, impulseAt = 1000, nanAt = 9000;
        prepare (*p, rate, maxBlock);
        // Expected latency per rate: 1920 samples at 96 kHz and 3840 at 192 kHz.
        const int latency = static_cast<int> (rate * 0.02);

        juce::AudioBuffer<float> out (2, length);
        out.clear();
        juce::AudioBuffer<float> block (4, maxBlock);
        juce::MidiBuffer midi;
        for (int start = 0; start < length;)
        {
            // Block sizes are 1 to 2048 (random() % 2048 + 1), capped by what is left. Fixed seed
            // 7 makes the sequence repeat from run to run.
            const int n = std::min (length - start, 1 + static_cast<int> (random() % maxBlock));
            // Setting avoidReallocating keeps the 2048-sample allocation, since n never exceeds
            // it.
            block.setSize (4, n, false, false, true);
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
            {
                // The impulse, and the NaN below, go only into the block that covers their
                // absolute position, at the offset inside that block.
                if (impulseAt >= start && impulseAt < start + n)
                    block.setSample (ch, impulseAt - start, 0.5f);
                if (nanAt >= start && nanAt < start + n)
                    block.setSample (ch, nanAt - start, std::numeric_limits<float>::quiet_NaN());
            }
            p->processBlock (block, midi);
            // Latency is checked after every block, not just once per rate.
            EXPECT_EQ (p->getLatencySamples(), latency);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, n);
            start += n;
        }
        p->releaseResources();

        // Every output sample is counted, so a NaN or infinity anywhere fails the test.
        int nonFinite = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                nonFinite += std::isfinite (out.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Exact zero at the impulse position means nothing leaks through undelayed.
            EXPECT_EQ (out.getSample (ch, impulseAt), 0.0f) << "channel " << ch << " passed the input straight through";
            // The full 0.5 arriving exactly one latency later means unity gain and a delay equal
            // to the reported latency. At 96 kHz that is sample 2920.
            EXPECT_EQ (out.getSample (ch, impulseAt + latency), 0.5f) << "channel " << ch;
        }
    }
}

TEST_P (HostedPlugin, OpensItsEditorWindowAtTheCanvasSize)
{
    // ctest runs this once more on a virtual display (HostedEditors.OpenUnderXvfb).
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "JUCE's LV2 host needs an X display to create an editor";
    // Skipped above when DISPLAY is unset.
    auto p = load (48000.0, 512);
    ASSERT_NE (p, nullptr);
    prepare (*p, 48000.0, 512);
    // Checked after prepare, as a host would.
    ASSERT_TRUE (p->hasEditor());
    // The host's window takes the size the plug-in's view asks for: a fresh instance opens at
    // the canvas's own 1320 × 868.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    // The unique_ptr owns the editor here; createEditorIfNeeded's result is not owned by the
    // instance in this test.
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1320);
    EXPECT_EQ (editor->getHeight(), 868);
    // The instance is told before its editor is destroyed, in the order a host uses.
    p->editorBeingDeleted (editor.get());
    editor.reset();
    p->releaseResources();
}

TEST_P (HostedPlugin, RendersWithSidechainAndPlayingTransportMatchLumettaRender)
{
    // Each case: what lumetta-render is told, and the same settings for the hosted plug-in as
    // (parameter name, normalised value) or, for the delay, its text.
    struct Case
    {
        // Shown in the trace for a failing case.
        const char* name;
        juce::StringArray renderArgs;
        // Each value is in 0 to 1, applied with setValueNotifyingHost.
        std::vector<std::pair<const char*, float>> normalised;
    };
    const std::vector<Case> cases {
        { "alignment", { "--set", "delayMs=-3.5" }, {} },
        { "grid duck", { "--set", "delayMs=-3.5", "--set", "dowsenOn=on" }, { { "Dowsen On", 1.0f } } },
        { "audio duck, low band, mono",
          { "--set", "delayMs=-3.5", "--set", "dowsenOn=on", "--set", "scTrigger=Audio", "--set", "scLowOnly=on", "--set", "scMonoLow=on" },
          { { "Dowsen On", 1.0f }, { "Trigger", 1.0f }, { "Duck Low Band Only", 1.0f }, { "Mono Low", 1.0f } } },
        { "live duck", { "--set", "delayMs=-3.5", "--set", "dowsenOn=on", "--set", "scLive=on" },
          { { "Dowsen On", 1.0f }, { "Duck Live Ringmod", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh temporary path, made into a directory, so each case gets its own folder for the
        // render's files.
        const auto dir = juce::File::createTempFile ("lumetta-host");
        ASSERT_TRUE (dir.createDirectory());
        const auto out = dir.getChildFile ("demo.wav");
        // The renderer takes its executable path first, then the output file, then the case's
        // --set pairs.
        juce::StringArray args { LUMETTA_RENDER_PATH, "--out", out.getFullPathName() };
        args.addArray (c.renderArgs);
        juce::ChildProcess render;
        ASSERT_TRUE (render.start (args));
        // The output is kept so a failing exit code can be reported with it.
        const auto log = render.readAllProcessOutput();
        // Waits up to 60 seconds.
        ASSERT_TRUE (render.waitForProcessToFinish (60000));
        ASSERT_EQ (render.getExitCode(), 0u) << log;

        const auto expected = readWav (out);
        // The bass and kick inputs are read from files in the same directory as the output.
        const auto bass = readWav (dir.getChildFile ("demo-bass.wav"));
        const auto kick = readWav (dir.getChildFile ("demo-kick.wav"));
        // The directory is removed once all three files are in memory.
        dir.deleteRecursively();
        // More than one second at 48 kHz.
        ASSERT_GT (expected.getNumSamples(), 48000);

        auto p = load (48000.0, 512);
        ASSERT_NE (p, nullptr);
        // Looks a parameter up by name (read at up to 100 characters); null when no name matches.
        const auto byName = [&p] (const char* name)
        {
            auto* const* found = std::find_if (p->getParameters().begin(), p->getParameters().end(),
                                               [name] (auto* param) { return param->getName (100) == name; });
            return found != p->getParameters().end() ? *found : nullptr;
        };
        auto* delay = byName ("Delay");
        ASSERT_NE (delay, nullptr);
        // The delay is set through its own text conversion, so "-3.5" lands on the same value the
        // renderer's delayMs=-3.5 gives.
        delay->setValueNotifyingHost (delay->getValueForText ("-3.5"));
        for (const auto& [name, v] : c.normalised)
        {
            auto* param = byName (name);
            ASSERT_NE (param, nullptr) << name;
            param->setValueNotifyingHost (v);
        }
        // Built with default settings at 48 kHz and advanced by hand after each block, so each
        // block sees the timeline move on.
        lumetta::tools::SimulatedTransport transport ({}, 48000.0);
        // The play head is attached before prepare, so the plug-in has a transport from the first
        // block.
        p->setPlayHead (&transport);
        prepare (*p, 48000.0, 512);

        juce::AudioBuffer<float> block (4, 512);
        juce::MidiBuffer midi;
        // The bass file's length sets how much is compared. Only whole 512-sample blocks are run,
        // so a trailing partial block is skipped.
        const int length = bass.getNumSamples();
        int mismatches = 0, firstMismatch = -1;
        for (int start = 0; start + 512 <= length; start += 512)
        {
            // Bass stereo goes to the main input.
            block.copyFrom (0, 0, bass, 0, start, 512);
            block.copyFrom (1, 0, bass, 1, start, 512);
            // The kick's first channel feeds both sidechain channels.
            block.copyFrom (2, 0, kick, 0, start, 512);
            block.copyFrom (3, 0, kick, 0, start, 512);
            p->processBlock (block, midi);
            transport.advance (512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    if (! juce::exactlyEqual (block.getSample (ch, i), expected.getSample (ch, start + i)))
                    {
                        // Only the first differing sample position is kept, for the message.
                        if (firstMismatch < 0)
                            firstMismatch = start + i;
                        ++mismatches;
                    }
        }
        p->releaseResources();
        // The transport is a local declared after the instance, so it is destroyed first.
        // Detaching prevents the instance from keeping a pointer to it.
        p->setPlayHead (nullptr);
        EXPECT_EQ (mismatches, 0) << "first at sample " << firstMismatch;
        // The reference must not be near-silent, or zero mismatches would prove little.
        EXPECT_GT (expected.getMagnitude (0, 0, length), 0.05f);
    }
}

TEST_P (HostedPlugin, StateSavedByTheHostRestoresIntoANewInstance)
{
    // On a miss it records a failure and returns the first parameter, so callers can always
    // dereference the result.
    const auto byName = [] (juce::AudioPluginInstance& p, const char* name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (100) == name)
                return param;
        ADD_FAILURE() << "no parameter " << name;
        return p.getParameters()[0];
    };

    auto a = load (48000.0, 512);
    ASSERT_NE (a, nullptr);
    prepare (*a, 48000.0, 512);
    // Each value is set through its parameter's text conversion, including the choice "Bar".
    for (const auto& [name, text] : { std::pair { "Delay", "-3.5" }, std::pair { "Dowsen On", "1" }, std::pair { "Duck Rate", "Bar" } })
    {
        auto* param = byName (*a, name);
        param->setValueNotifyingHost (param->getValueForText (text));
    }
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // One block is processed before saving (see saved below).
    a->processBlock (buffer, midi);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    a->releaseResources();
    // Only a lower bound on the saved size is checked here.
    ASSERT_GT (state.getSize(), 144u);

    auto b = load (48000.0, 512);
    ASSERT_NE (b, nullptr);
    prepare (*b, 48000.0, 512);
    // Restored into a second, freshly prepared instance, with one block processed before
    // comparing.
    b->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    b->processBlock (buffer, midi);
    // Compared as display text for all 35 parameters, at up to 100 characters.
    for (const char* name : kParameterNames)
        EXPECT_EQ (byName (*b, name)->getText (byName (*b, name)->getValue(), 100),
                   byName (*a, name)->getText (byName (*a, name)->getValue(), 100)) << name;
    // Also checked against the literal, so a restore that changed both instances alike would still
    // fail here.
    EXPECT_EQ (byName (*b, "Delay")->getText (byName (*b, "Delay")->getValue(), 100), "-3.5");
    b->releaseResources();
}

namespace
{
// Lumetta's own state bytes inside what each format's host saves. JUCE's VST3 host keeps the
// component state (our bytes, then JUCE's private block ending in "JUCEPrivateData") base64 in an
// XML element; JUCE's LV2 client stores our bytes base64 in the StateString property of the
// plug-in's LV2 state, which JUCE's LV2 host saves as Turtle.
struct Vst3State
{
    // The host's saved state parsed as XML; it stays null when parsing fails.
    std::unique_ptr<juce::XmlElement> xml;
    // The decoded bytes of the IComponent element's base64 text.
    juce::MemoryBlock chunk;
    // Length of the leading run of our own bytes. It stays 0 when the element or the trailing
    // marker is missing.
    size_t ours = 0;

    explicit Vst3State (const juce::MemoryBlock& hostState)
        : xml (juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
    {
        // Unparsed or unexpected data leaves ours at 0, so lumettaState returns an empty block.
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            return;
        chunk.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        constexpr size_t kMagic = 15; // "JUCEPrivateData"
        const auto* bytes = static_cast<const char*> (chunk.getData());
        // The chunk must be at least 31 bytes (15 marker bytes plus 16) and must end with the
        // marker.
        if (chunk.getSize() < kMagic + 16 || juce::String (bytes + chunk.getSize() - kMagic, kMagic) != "JUCEPrivateData")
            return;
        juce::int64 privateSize = 0;
        // The 8 bytes just before the marker are read as the private block's size, in the
        // machine's byte order.
        std::memcpy (&privateSize, bytes + chunk.getSize() - kMagic - 8, 8);
        // The private block and the 8 bytes before it are removed along with the size field and
        // the marker. For example, a 300-byte chunk with a private size of 100 leaves 300 − 15 − 8
        // − 100 − 8 = 169.
        ours = chunk.getSize() - kMagic - 8 - static_cast<size_t> (privateSize) - 8;
    }

    // A copy of the first ours bytes of the chunk.
    juce::MemoryBlock lumettaState() const { return { chunk.getData(), ours }; }

    juce::MemoryBlock withLumettaState (const juce::MemoryBlock& state) const
    {
        juce::MemoryBlock replaced (state);
        // The new bytes are followed by the original tail unchanged, so the tail's own size field
        // still matches it even when the new state's length differs.
        replaced.append (static_cast<const char*> (chunk.getData()) + ours, chunk.getSize() - ours);
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (replaced.toBase64Encoding());
        juce::MemoryBlock out;
        // The edited XML is written back in the binary form the host's state came in.
        juce::AudioProcessor::copyXmlToBinary (*xml, out);
        return out;
    }
};

struct Lv2State
{
    // The whole host state as UTF-8 Turtle text.
    juce::String turtle;
    int start = -1, end = -1; // the base64 literal's characters

    explicit Lv2State (const juce::MemoryBlock& hostState) : turtle (juce::String::fromUTF8 (static_cast<const char*> (hostState.getData()), static_cast<int> (hostState.getSize())))
    {
        // Only the first occurrence of "StateString" is used.
        const int property = turtle.indexOf ("StateString");
        // Set one past the first quote after the property name. A missing property gives -1.
        start = property < 0 ? -1 : turtle.indexOf (property, "\"") + 1;
        // Set at the closing quote of the literal.
        end = start <= 0 ? -1 : turtle.indexOf (start, "\"");
    }

    juce::MemoryBlock lumettaState() const
    {
        juce::MemoryBlock block;
        // An empty block results when no literal was found.
        if (end > start)
            block.fromBase64Encoding (turtle.substring (start, end));
        return block;
    }

    juce::MemoryBlock withLumettaState (const juce::MemoryBlock& state) const
    {
        // The literal's text is replaced by the new base64, and the Turtle on either side is kept
        // as it was.
        const auto text = turtle.substring (0, start) + state.toBase64Encoding() + turtle.substring (end);
        // The byte count excludes the terminating null.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
};

// Loads the first description the format finds at the identifier and prepares it at 48 kHz, 512
// samples. No bus layout is set here, unlike prepare. Returns null when nothing is found or
// creation fails.
std::unique_ptr<juce::AudioPluginInstance> loadFormat (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails (48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
    }
    return instance;
}

// Saves the instance's state after processing one silent four-channel block.
juce::MemoryBlock saved (juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi); // lets the plug-in take the parameters in
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Sets a handful of parameters away from their defaults by name; names not listed stay untouched.
void customise (juce::AudioPluginInstance& p)
{
    for (auto* param : p.getParameters())
    {
        const auto name = param->getName (100);
        if (name == "Delay")
            param->setValueNotifyingHost (param->getValueForText ("-6.2"));
        else if (name == "Dowsen On" || name == "Duck Low Band Only" || name == "Phase Follow")
            param->setValueNotifyingHost (1.0f);
        else if (name == "Duck Rate")
            param->setValueNotifyingHost (1.0f); // "Bar"
        else if (name == "Duck Crossover")
            param->setValueNotifyingHost (0.3f);
    }
}
} // namespace

TEST (CrossFormatState, AStateSavedThroughOneFormatRestoresIdenticallyThroughTheOther)
{
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    // The LV2 format must search the bundle's folder before loadFormat can find the URI.
    lv2.searchPathsForPlugins (juce::FileSearchPath (juce::File (LUMETTA_LV2_BUNDLE).getParentDirectory().getFullPathName()), true, false);

    // VST3 -> LV2.
    auto fromVst3 = loadFormat (vst3, LUMETTA_VST3_BUNDLE);
    ASSERT_NE (fromVst3, nullptr);
    customise (*fromVst3);
    // Only the inner plug-in bytes are compared across formats. The two hosts wrap them
    // differently.
    const Vst3State vst3Saved (saved (*fromVst3));
    const auto ours = vst3Saved.lumettaState();
    ASSERT_GT (ours.getSize(), 144u) << "no Lumetta state found in the VST3 host's data";

    auto lv2Template = loadFormat (lv2, LUMETTA_LV2_URI);
    ASSERT_NE (lv2Template, nullptr);
    // A fresh, uncustomised LV2 instance is saved to get Turtle in the shape this host writes,
    // which serves as the template for splicing.
    const Lv2State lv2Fresh (saved (*lv2Template));
    ASSERT_GT (lv2Fresh.lumettaState().getSize(), 144u) << "no Lumetta state found in the LV2 host's data";
    // The default state must differ from the customised one, or the round trip below would pass
    // trivially.
    ASSERT_NE (lv2Fresh.lumettaState(), ours) << "the customised settings did not reach the saved state";

    auto intoLv2 = loadFormat (lv2, LUMETTA_LV2_URI);
    ASSERT_NE (intoLv2, nullptr);
    const auto lv2Data = lv2Fresh.withLumettaState (ours);
    // Restored into a separate LV2 instance, then saved again, so the comparison reads what the
    // plug-in itself reports back.
    intoLv2->setStateInformation (lv2Data.getData(), static_cast<int> (lv2Data.getSize()));
    const Lv2State lv2Restored (saved (*intoLv2));
    EXPECT_EQ (lv2Restored.lumettaState(), ours);

    // LV2 -> VST3, with the LV2 instance's own save.
    auto intoVst3 = loadFormat (vst3, LUMETTA_VST3_BUNDLE);
    ASSERT_NE (intoVst3, nullptr);
    // The next direction starts from the bytes the LV2 instance saved, not from the original VST3
    // bytes.
    const auto fromLv2 = lv2Restored.lumettaState();
    const Vst3State vst3Fresh (saved (*intoVst3));
    // As above, the fresh VST3 state must differ before the restore is meaningful.
    ASSERT_NE (vst3Fresh.lumettaState(), fromLv2);
    const auto vst3Data = vst3Fresh.withLumettaState (fromLv2);
    intoVst3->setStateInformation (vst3Data.getData(), static_cast<int> (vst3Data.getSize()));
    EXPECT_EQ (Vst3State (saved (*intoVst3)).lumettaState(), fromLv2);

    // All four instances are released before they are destroyed at the end of the test.
    for (auto* p : { fromVst3.get(), lv2Template.get(), intoLv2.get(), intoVst3.get() })
        p->releaseResources();
}

// Runs each HostedPlugin test once per format.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);
