#pragma once

#include "analysis/PhaseAnalyzer.h"
#include "curve/CurveHistory.h"
#include "dsp/SafeSample.h"
#include "processor/DowsenChain.h"
#include "processor/HostTransport.h"
#include "processor/LatencyControl.h"
#include "processor/ParameterIds.h"
#include "processor/PhaseChain.h"
#include "processor/SidechainMonitor.h"
#include "processor/SignalTaps.h"
#include "processor/TeardownLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

class LumettaAudioProcessor : public juce::AudioProcessor, public juce::Timer
{
public:
    // The editor lives outside the core: the plug-in binary (and any test that opens a window)
    // hands in the function that builds it. Without one the processor has no editor, which is
    // what the headless tools and benchmarks want.
    using EditorFactory = juce::AudioProcessorEditor* (*) (LumettaAudioProcessor&);

    explicit LumettaAudioProcessor (EditorFactory makeEditor = nullptr);
    ~LumettaAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return editorFactory != nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Keeps the applied latency equal to its target, changing it only while nothing plays.
    void timerCallback() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    // Declared first so that it is destroyed last: taken at the start of destruction, it keeps
    // the message thread's timers off every member until the last one is gone.
    TeardownLock teardown;

public:
    juce::AudioProcessorValueTreeState parameters;

    // Shared with the editor (message thread); see the block loop for who writes what.
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostHasTempo { false };
    std::atomic<bool> sidechainPresent { false };
    std::atomic<bool> sidechainActive { false };

    // Manual alignment settings that are not automatable; the saved baseline of phase follow.
    std::atomic<bool> polarityFlip { false };
    std::atomic<bool> allPassOn { false };
    std::atomic<float> allPassFreqHz { 100.0f };
    std::atomic<float> allPassQ { 0.707f };

    // View settings the editor keeps here so that they survive closing it; saved with the project.
    std::atomic<int> displayDivision { 0 }; // grid division: 0 1/4, 1 1/8, 2 1/16, 3 1/2, 4 bar
    std::atomic<int> scopeViewMode { 1 };   // 0 combined, 1 separate, 2 phase delta
    std::atomic<bool> scopePost { true };
    std::atomic<int> legacyInt { 0 };       // kept for states written by older versions
    std::atomic<int> editorWidth { 1320 };
    std::atomic<int> editorHeight { 840 };
    std::atomic<bool> showGrReadout { false };
    std::atomic<bool> showCollisionMeter { false };

    // Advanced whenever phase follow work in flight must be dropped (a state restore, for one);
    // the audio thread starts phase follow over, back on the manual settings, at its next block.
    std::atomic<std::uint64_t> followEpoch { 0 };
    void invalidatePhaseFollow() noexcept { ++followEpoch; }

    // FOLLOW for the editor: the status words, and the correction playing (all-pass frequency,
    // all-pass on, flip).
    juce::String getPhaseFollowStatusText() const;
    PhaseFollowSettings getPlayingFollowCorrection() const noexcept
    {
        const auto& follow = phase.getFollowRuntime();
        auto s = PhaseFollowRuntime::decodeCorrection (follow.getPublishedCorrection());
        s.allPassQ = follow.getPublishedQ();
        return s;
    }

    float getCurrentDelayMs() const noexcept { return phase.getCurrentDelayMs(); }
    int getCurrentDelaySamples() const noexcept { return phase.getCurrentDelaySamples(); }

    // Ardour's ways, taken up at construction when Ardour is the host: it reports the transport
    // at the plug-in's output, in ticks, and delivers the sidechain on that same timeline, the
    // plug-in's latency after the bass. Tools and tests set them to play Ardour.
    void setArdourConventions (bool on) noexcept;

    int getBaseLatency() const noexcept { return latency.getBaseLatency(); }
    int getLookaheadLatency() const noexcept { return latency.getLookaheadLatency(); }
    int getAppliedLatency() const noexcept { return latency.getAppliedLatency(); }
    int getTargetLatency() const noexcept;
    ReconfigurationFade::State getFadeState() const noexcept { return latency.getFadeState(); }
    bool isReconfiguring() const noexcept { return latency.isReconfiguring(); }
    bool isQuiet() const noexcept { return latency.isQuiet(); }
    bool isSilent() const noexcept { return latency.isSilent(); }

private:
    dowsen::CurveHistory curveHistory;

public:
    // The duck curve. Read and written only under curveLock, never on the audio thread, which
    // hears it through the shape table.
    dowsen::CurveModel& curve { curveHistory.curve };
    juce::CriticalSection& curveLock { curveHistory.lock };
    // The quick tile whose shape was last loaded, or -1 once the curve was changed otherwise.
    std::atomic<int>& activeTile { curveHistory.activeTile };

    // Every curve change goes through these; each ends by resampling the shape table.
    void pushCurveUndoState() { curveHistory.push(); }
    bool undoCurveEdit();
    void applyPresetCurve (const dowsen::CurveModel& shape, int index);
    void curveEdited();
    bool hasCurveUndo() const { return curveHistory.canUndo(); }

    static constexpr size_t kMaxCurveUndo = dowsen::CurveHistory::kMaxUndo;

    // The sampled curve on its way to the audio thread.
    dowsen::ShapeTableExchange& getShapeTables() noexcept { return dowsenChain.getEngine().shapeTables(); }

    // LEARN KICK: the editor asks, the audio thread records one grid cycle of the kick's envelope,
    // and the editor takes it (up to kLearnTransferSize values) once it is ready.
    void requestLearn() noexcept { dowsenChain.getEngine().requestLearn(); }
    bool isLearnReady() const noexcept { return dowsenChain.getEngine().isLearnReady(); }
    int takeLearnCapture (float* dest, int maxCount) noexcept { return dowsenChain.getEngine().takeLearnCapture (dest, maxCount); }
    static constexpr int kLearnTransferSize = 32768;

    float getDuckGain() const noexcept { return dowsenChain.getEngine().getGain(); }

    // The transport of the last block (audio thread; for the stages and for tests).
    const TransportSnapshot& getTransport() const noexcept { return transport.current(); }

    // Display data (message thread). The traces and lanes are copied under the display lock,
    // which the audio thread only tries; everything else is a single atomic.
    void copyScopeTraces (ScopeCapture::Trace& bass, ScopeCapture::Trace& kick) const { taps.copyScopeTraces (bass, kick); }
    void copyShapeLanes (ShapeViewCapture::Lanes& lanes) const { dowsenChain.getShapeView().copySnapshot (lanes, taps.getDisplayLock()); }
    const ShapeViewCapture& getShapeViewCapture() const noexcept { return dowsenChain.getShapeView(); }

    // The low-end phase meters: PRE hears the aligned bass before the duck, POST the output.
    PhaseMeterReading getPreMeterReading() const noexcept { return taps.getPreReading(); }
    PhaseMeterReading getPostMeterReading() const noexcept { return taps.getPostReading(); }
    // The one the ring shows: POST, unless the PRE view is chosen with the Dowsen module on.
    PhaseMeterReading getDisplayedMeterReading() const noexcept;

    // ANALYZE: the capture and search run in the analyzer; ManualAnalysisSession drives it for
    // the editor. APPLY writes a proposal into the parameters and the manual alignment.
    PhaseAnalyzer& getPhaseAnalyzer() noexcept { return phaseAnalyzer; }
    void applyAnalysis (const ManualAnalysisResult& result);

private:
    const EditorFactory editorFactory;

    // Parameters are read only through the raw value pointers, on any thread.
    float value (int index) const noexcept { return values[static_cast<size_t> (index)]->load (std::memory_order_relaxed); }
    bool isOn (int index) const noexcept { return value (index) > 0.5f; }

    // One host block's channels: bass in place, the kick read-only.
    struct BlockChannels
    {
        float* left = nullptr;
        float* right = nullptr; // null for a mono main bus
        const float* kickLeft = nullptr;
        const float* kickRight = nullptr;
        int numSamples = 0;
        bool sidechainPresent = false;

        // Mono of the kick; silence without a sidechain.
        float kick (int i) const noexcept
        {
            if (kickLeft == nullptr)
                return 0.0f;
            const float l = lumetta::safeSample (kickLeft[i]);
            return kickRight != nullptr ? 0.5f * (l + lumetta::safeSample (kickRight[i])) : l;
        }
    };

    // The raw kick of a block, for the sidechain's activity and level.
    struct KickStats
    {
        bool sawSignal = false;
        double sumOfSquares = 0.0;
        void add (float k) noexcept
        {
            sawSignal = sawSignal || std::abs (k) > SidechainMonitor::kSignalThreshold;
            sumOfSquares += static_cast<double> (k) * k;
        }
    };

    // One sample on its way through a chunk: the input as read, and the bass and kick as the
    // phase chain and the split's compensation leave them.
    struct SampleInFlight
    {
        float inLeft = 0.0f, inRight = 0.0f, kick = 0.0f;
        AlignedFrame aligned;
    };

    // What holds for every sample of a chunk.
    struct ChunkPlan
    {
        bool dowsenOn = false;
        bool synced = false;     // the grid follows the host's beats
        bool playing = false;
        bool drawLanes = false;
        bool capturePost = false; // ANALYZE hears the output (POST with the module on)
        bool scopeShowsPost = false;
        bool captureForAnalysis = false;
        bool kickVisible = false;
        bool kickWaitedForTheSplit = false;
    };

    BlockChannels routeChannels (juce::AudioBuffer<float>& buffer) const noexcept;
    void intakeStages (const TransportSnapshot& t, const BlockChannels& io) noexcept;
    KickStats processSamples (const BlockChannels& io, const TransportSnapshot& t) noexcept;
    void processChunk (const BlockChannels& io, const TransportSnapshot& t, int start, int count, KickStats& kick) noexcept;
    ChunkPlan planChunk (const BlockChannels& io, const TransportSnapshot& t, int start) noexcept;
    SampleInFlight alignSample (const BlockChannels& io, int i, int k, const ChunkPlan& plan, KickStats& kick) noexcept;
    void finishSample (const BlockChannels& io, int i, int k, const SampleInFlight& s, const ChunkPlan& plan) noexcept;
    void finishBlock (juce::AudioBuffer<float>& buffer, const BlockChannels& io, const KickStats& kick) noexcept;

    void sampleShapeTable();

    AlignmentSettings alignmentSettingsForBlock() noexcept;
    // The all-pass frequency the next block plays: an automated parameter value wins.
    float manualAllPassFreqHz() const noexcept;
    void clearSignalPath();

    PhaseChain phase;
    DowsenChain dowsenChain;
    SignalTaps taps;
    LatencyControl latency;
    PhaseAnalyzer phaseAnalyzer;

    std::mutex shapeTableWriter; // the engine's table exchange takes one writer at a time
    // prepareToPlay and the timer's reconfiguration both rebuild audio-thread state, and some
    // wrappers (JUCE's LV2 client) run the timer on a thread of their own: one at a time. The
    // audio thread never takes it.
    std::mutex preparation;

    HostTransport transport;
    bool ardourConventions = false;
    // How much later than the bass the host delivers the kick.
    int sidechainLag() const noexcept { return ardourConventions ? std::max (0, getLatencySamples()) : 0; }
    SidechainMonitor sidechain;

    double sampleRate = 44100.0;
    int maxBlock = 512;
    // One chunk of samples between the passes, when a stage needs the whole chunk first.
    std::vector<SampleInFlight> chunk;

    std::array<std::atomic<float>*, lumetta::param::kSpecs.size()> values {};

    // The timer's callback runs under this; destruction takes it after stopping the timer, so a
    // callback already under way finishes before anything it touches goes.
    std::mutex timerCallbackRunning;
    std::atomic<bool> tearingDown { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumettaAudioProcessor)
};
