/*
 * Implements the audio processor. It owns the parameter tree, the transport reader and the stages
 * (phase chain, dowsen chain, signal taps, sidechain tracker and latency control), and drives them
 * each block. processBlock counts itself as in flight and returns silence while latency is being
 * reconfigured. Otherwise it reads the transport, routes the bass and kick channels and gives
 * every stage its block settings. It then runs the samples in chunks no longer than the prepared
 * block before finishing meters, display and transport. prepareToPlay, releaseResources and the
 * timer's signal-path clear share the preparation mutex. The destructor waits on the timer mutex
 * until no callback is running.
 */
#include "processor/PluginProcessor.h"

#include "processor/Latency.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
namespace p = lumetta::param;
// Resolved from the table while compiling, so these slot indices follow the rows of kSpecs.
constexpr int kDelayMs = p::indexOf (p::delayMs);
constexpr int kAllPassFreq = p::indexOf (p::allPassFreq);
constexpr int kPhaseFollow = p::indexOf (p::phaseFollow);
constexpr int kPhaseFollowLookahead = p::indexOf (p::phaseFollowLookahead);
constexpr int kScLpXover = p::indexOf (p::scLpXover);
constexpr int kScXoverHz = p::indexOf (p::scXoverHz);
constexpr int kDowsenOn = p::indexOf (p::dowsenOn);
constexpr int kDuckDepth = p::indexOf (p::duckDepth);
constexpr int kDuckAttack = p::indexOf (p::duckAttack);
constexpr int kDuckRelease = p::indexOf (p::duckRelease);
constexpr int kDetHp = p::indexOf (p::detHp);
constexpr int kDetSens = p::indexOf (p::detSens);
constexpr int kScTrigger = p::indexOf (p::scTrigger);
constexpr int kScRate = p::indexOf (p::scRate);
constexpr int kScOffsetMs = p::indexOf (p::scOffsetMs);
constexpr int kScLowOnly = p::indexOf (p::scLowOnly);
constexpr int kScHpHz = p::indexOf (p::scHpHz);
constexpr int kScMonoHz = p::indexOf (p::scMonoHz);
constexpr int kScMonoLow = p::indexOf (p::scMonoLow);
constexpr int kScAutoGain = p::indexOf (p::scAutoGain);
constexpr int kScAutoTargetDb = p::indexOf (p::scAutoTargetDb);
constexpr int kScLive = p::indexOf (p::scLive);
constexpr int kScLiveTiming = p::indexOf (p::scLiveTiming);
constexpr int kScLiveHoldMs = p::indexOf (p::scLiveHoldMs);
constexpr int kScLiveRelMs = p::indexOf (p::scLiveRelMs);
constexpr int kScTimedHoldMs = p::indexOf (p::scTimedHoldMs);
constexpr int kScTimedReleaseMs = p::indexOf (p::scTimedReleaseMs);
constexpr int kScTimedAttackMs = p::indexOf (p::scTimedAttackMs);
constexpr int kScTimedShape = p::indexOf (p::scTimedShape);
constexpr int kScTimedEighth = p::indexOf (p::scTimedEighth);

// How long destruction on another thread waits for the message thread to stand still.
constexpr std::chrono::milliseconds kTeardownWait { 2000 };

// JUCE knows Ardour by its executable's name; Ardour's headless session tool runs as
// "luasession" from Ardour's own folder.
bool hostIsArdour()
{
    return juce::PluginHostType().isArdour()
           || juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName().containsIgnoreCase ("ardour");
}
} // namespace

LumettaAudioProcessor::LumettaAudioProcessor (EditorFactory makeEditor)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Main", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      editorFactory (makeEditor)
{
    // values[i] points at the raw value of kAll[i], so value(kX) and isOn(kX) read the parameter
    // in row kX.
    for (size_t i = 0; i < p::kAll.size(); ++i)
    {
        values[i] = parameters.getRawParameterValue (p::kAll[i]);
        jassert (values[i] != nullptr);
    }
    // The tree's raw values start from the defaults converted through the normalised range without
    // snapping, which leaves some a hair off their step (179.99998 for 180 Hz). Announcing each
    // value once puts the raw value on its step, so a fresh instance and a restored one hold, and
    // save, the same values.
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners (param->getValue());

    // JUCE's LV2 client only reports a position on cycles in which the host sent one.
    transport.setExtrapolatesMissingPositions (wrapperType == wrapperType_LV2);
    setArdourConventions (hostIsArdour());
    // Starts with the sidechain state released, the same as after releaseResources.
    sidechain.release();

    // Every 33 ms, about 30 times a second, timerCallback steps the latency towards its target.
    startTimer (33);
    // Loads the curve history's shape into the engine's table before the first block.
    sampleShapeTable();
}

LumettaAudioProcessor::~LumettaAudioProcessor()
{
    teardown.acquire (kTeardownWait);
    // Set before stopTimer, so a callback that starts late returns at once. The lock that follows
    // waits out one already running.
    tearingDown = true;
    stopTimer();
    const std::lock_guard<std::mutex> callbackDone (timerCallbackRunning);
}

void LumettaAudioProcessor::setArdourConventions (bool on) noexcept
{
    ardourConventions = on;
    transport.setArdourConventions (on);
}

const juce::String LumettaAudioProcessor::getName() const
{
    return "Lumetta Beta 2";
}

int LumettaAudioProcessor::getTargetLatency() const noexcept
{
    // The lookahead latency is the target only when both Phase Follow and Phase Follow Lookahead
    // are on; otherwise it is the base latency.
    return latency.targetLatency (isOn (kPhaseFollow) && isOn (kPhaseFollowLookahead));
}

void LumettaAudioProcessor::prepareToPlay (double newRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard<std::mutex> lock (preparation);
    // A zero or negative rate falls back to 44.1 kHz. The block size is clamped to 1 to kMaxBlock,
    // so no buffer is sized to zero.
    sampleRate = newRate > 0.0 ? newRate : 44100.0;
    maxBlock = std::clamp (maximumExpectedSamplesPerBlock, 1, lumetta::latency::kMaxBlock);
    transport.reset();

    // The order matters: the dowsen chain first, because latency.prepare takes its split latency;
    // then latency, because the phase chain needs the delay line length and both latencies.
    dowsenChain.prepare (sampleRate, maxBlock, hostBpm.load(), static_cast<int> (value (kScRate)), isOn (kScLpXover),
                         value (kScXoverHz), taps.getDisplayLock());
    latency.prepare (sampleRate, maxBlock, dowsenChain.splitLatency(), isOn (kPhaseFollow) && isOn (kPhaseFollowLookahead));
    phase.prepare (sampleRate, maxBlock, latency.delayLineLength(), latency.getBaseLatency(), latency.getLookaheadLatency(),
                   alignmentSettingsForBlock());
    taps.prepare (sampleRate, maxBlock);
    phaseAnalyzer.prepare (sampleRate);
    // Holds one aligned sample per chunk position for processChunk's two-pass path, up to
    // maxBlock.
    chunk.assign (static_cast<size_t> (maxBlock), {});
    sampleShapeTable();

    // The reported latency is the applied latency plus the split's latency.
    setLatencySamples (latency.reportedLatency());
}

void LumettaAudioProcessor::releaseResources()
{
    const std::lock_guard<std::mutex> lock (preparation);
    // Holding the preparation lock keeps the timer's clear from running in the middle of the
    // release.
    phase.release();
    taps.resetMeters();
    sidechain.release();
    sidechainActive = false;
}

double LumettaAudioProcessor::getTailLengthSeconds() const
{
    // Takes the larger of the host's current latency and the computed one, adds 30 ms and keeps at
    // least 50 ms. For example, 4800 samples at 48 kHz gives 0.1 + 0.03 = 0.13 s.
    const int samples = std::max (getLatencySamples(), latency.reportedLatency());
    return std::max (samples / std::max (sampleRate, 1.0) + 0.03, 0.05);
}

bool LumettaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // The main input must be mono or stereo, and the output must match it. A second input bus is
    // accepted when disabled, mono or stereo.
    if (! isMonoOrStereo (mainIn) || layouts.getMainOutputChannelSet() != mainIn)
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);
        return side.isDisabled() || isMonoOrStereo (side);
    }
    return true;
}

float LumettaAudioProcessor::manualAllPassFreqHz() const noexcept
{
    // An automated Phase Frequency becomes the manual all-pass frequency at the next block.
    const float freqParam = value (kAllPassFreq);
    // The parameter takes over only when it differs from the stored value and is finite. For
    // example, automation at 250 while 100 is stored returns 250, while NaN keeps 100.
    if (! juce::exactlyEqual (freqParam, allPassFreqHz.load()) && std::isfinite (freqParam))
        return std::clamp (freqParam, 20.0f, 500.0f);
    return allPassFreqHz.load();
}

AlignmentSettings LumettaAudioProcessor::alignmentSettingsForBlock() noexcept
{
    // Stores the result, so the next block compares the parameter against it.
    allPassFreqHz = manualAllPassFreqHz();
    return { value (kDelayMs), polarityFlip.load(), allPassOn.load(), allPassFreqHz.load(), allPassQ.load() };
}

void LumettaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Counted before the reconfiguring check, so tick's wait sees this block on every way out.
    const LatencyControl::BlockInFlight inFlight (latency);
    if (latency.isReconfiguring())
    {
        // While reconfiguring, no stage runs and the transport is not advanced.
        buffer.clear();
        midi.clear();
        return;
    }
    const juce::ScopedNoDenormals noDenormals;

    // The transport is read with the latency currently reported to the host.
    const auto& t = transport.read (getPlayHead(), sampleRate, getLatencySamples());
    hostBpm = t.bpm;
    hostHasTempo = t.hasTempo;
    hostPlaying = t.playing;

    const auto io = routeChannels (buffer);
    sidechainPresent = io.sidechainPresent;
    intakeStages (t, io);
    midi.clear();

    // Without a main channel, the stages have still taken this block's settings, but no samples
    // run and the output is cleared.
    if (io.left == nullptr)
    {
        buffer.clear();
        return;
    }
    const auto kick = processSamples (io, t);
    finishBlock (buffer, io, kick);
}

LumettaAudioProcessor::BlockChannels LumettaAudioProcessor::routeChannels (juce::AudioBuffer<float>& buffer) const noexcept
{
    // Bass in channels 0 (and 1); the kick in the one or two channels after the main bus.
    BlockChannels io;
    io.numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // For example, a stereo main bus with a mono sidechain and three buffer channels gives left 0,
    // right 1, kickLeft 2, and no kickRight.
    const int mainChannels = std::min (getMainBusNumInputChannels(), numChannels);
    const auto* sideBus = getBus (true, 1);
    const int sideChannels = sideBus != nullptr && sideBus->isEnabled() ? sideBus->getNumberOfChannels() : 0;
    io.sidechainPresent = sideChannels > 0 && numChannels > mainChannels;

    if (mainChannels > 0)
        io.left = buffer.getWritePointer (0);
    if (mainChannels > 1)
        io.right = buffer.getWritePointer (1);
    if (io.sidechainPresent)
        io.kickLeft = buffer.getReadPointer (mainChannels);
    if (io.sidechainPresent && sideChannels > 1 && numChannels > mainChannels + 1)
        io.kickRight = buffer.getReadPointer (mainChannels + 1);
    return io;
}

void LumettaAudioProcessor::intakeStages (const TransportSnapshot& t, const BlockChannels& io) noexcept
{
    taps.intake (displayDivision.load(), t, io.sidechainPresent, io.numSamples, sampleRate);

    PhaseChain::BlockSettings ph;
    ph.manual = alignmentSettingsForBlock();
    ph.appliedLatency = latency.getAppliedLatency();
    ph.baseLatency = latency.getBaseLatency();
    ph.lookaheadLatency = latency.getLookaheadLatency();
    ph.sidechainLag = sidechainLag();
    ph.followOn = isOn (kPhaseFollow);
    ph.sidechainPresent = io.sidechainPresent;
    ph.offline = isNonRealtime();
    ph.restoreCount = followEpoch.load();
    phase.intake (ph);

    // intakeSplit returns true only when the Linear Phase Low switch changed this block.
    if (dowsenChain.intakeSplit (isOn (kScLpXover), value (kScXoverHz)))
    {
        // The split's latency is reported at once; the crossfade inside keeps the audio whole.
        latency.setSplitLatency (dowsenChain.splitLatency());
        setLatencySamples (latency.reportedLatency());
    }

    DowsenChain::BlockSettings d;
    d.on = isOn (kDowsenOn);
    auto& e = d.engine;
    e.audioTrigger = isOn (kScTrigger);
    e.depthPercent = value (kDuckDepth);
    e.attackMs = value (kDuckAttack);
    e.releaseMs = value (kDuckRelease);
    e.detectorHpHz = value (kDetHp);
    e.detectorGainDb = value (kDetSens);
    e.rateIndex = static_cast<int> (value (kScRate));
    e.offsetMs = value (kScOffsetMs);
    e.bpm = t.bpm;
    e.appliedLatency = latency.getAppliedLatency();
    e.baseLatency = latency.getBaseLatency();
    e.linearPhaseLatency = latency.getSplitLatency();
    e.sidechainLag = sidechainLag();
    e.live = isOn (kScLive);
    e.timedTiming = isOn (kScLiveTiming);
    e.liveHoldMs = value (kScLiveHoldMs);
    e.liveReleaseMs = value (kScLiveRelMs);
    e.timedHoldMs = value (kScTimedHoldMs);
    e.timedReleaseMs = value (kScTimedReleaseMs);
    e.timedAttackMs = value (kScTimedAttackMs);
    e.timedShapePercent = value (kScTimedShape);
    e.timedEighth = isOn (kScTimedEighth);
    d.band = { isOn (kScLowOnly), value (kScXoverHz), value (kScHpHz), value (kScMonoHz), isOn (kScMonoLow) };
    d.autoOn = isOn (kScAutoGain);
    d.autoTargetDb = value (kScAutoTargetDb);
    d.transportStarted = t.startedPlaying;
    dowsenChain.intake (d);

    // ANALYZE measures against what actually plays, which is phase follow's correction while
    // that is on.
    phaseAnalyzer.refreshContext (phase.analysisContext (scopePost.load() && isOn (kDowsenOn)));
}

juce::String LumettaAudioProcessor::getPhaseFollowStatusText() const
{
    // A pending latency change takes precedence and names what tick waits for: playback to stop
    // first, then silence.
    if (getTargetLatency() != latency.getAppliedLatency())
        return hostPlaying.load() ? "Stop playback" : "Waiting for silence";
    switch (phase.getFollowRuntime().getStatus())
    {
        case PhaseFollowRuntime::Status::acquiring: return "Acquiring";
        case PhaseFollowRuntime::Status::following: return "Following";
        case PhaseFollowRuntime::Status::holding: return "Holding";
        case PhaseFollowRuntime::Status::restoring: return "Restoring";
        case PhaseFollowRuntime::Status::off: break;
    }
    return "Off";
}

LumettaAudioProcessor::KickStats LumettaAudioProcessor::processSamples (const BlockChannels& io, const TransportSnapshot& t) noexcept
{
    // Blocks longer than prepared (some hosts send them) are taken in prepared-size chunks.
    KickStats kickStats;
    latency.beginBlock();
    // For example, with maxBlock 512, a 1200-sample block runs as chunks of 512, 512 and 176.
    for (int start = 0; start < io.numSamples; start += maxBlock)
        processChunk (io, t, start, std::min (maxBlock, io.numSamples - start), kickStats);
    latency.endBlock();
    return kickStats;
}

LumettaAudioProcessor::ChunkPlan LumettaAudioProcessor::planChunk (const BlockChannels& io, const TransportSnapshot& t, int start) noexcept
{
    ChunkPlan plan;
    plan.dowsenOn = dowsenChain.isOn();
    plan.synced = t.playing && t.hasPosition;
    plan.playing = t.playing;
    plan.drawLanes = t.playing || ! t.hasPosition;
    plan.scopeShowsPost = scopePost.load();
    plan.capturePost = plan.dowsenOn && plan.scopeShowsPost;
    // Analysis capture happens only for blocks no longer than the analysis block.
    plan.captureForAnalysis = io.numSamples <= SignalTaps::kAnalysisBlock;
    plan.kickVisible = sidechain.getLevel() > 0.001f;
    // True when the host delivers the kick later than the applied latency covers; the dowsen
    // chain's compensation takes this into account.
    plan.kickWaitedForTheSplit = sidechainLag() > latency.getAppliedLatency();

    // Beats at the chunk's first sample: ppq + start × bpm / (60 × rate). At 120 bpm and 48 kHz,
    // start 512 adds 61440 / 2880000 ≈ 0.0213 beats.
    const double chunkStartBeats = t.ppq + start * t.bpm / (60.0 * sampleRate);
    dowsenChain.startChunk (plan.synced, chunkStartBeats);
    taps.startChunk (plan.synced, chunkStartBeats + dowsenChain.getOffsetBeats());
    phase.startChunk();
    return plan;
}

// The per-sample steps are inlined into both loops of processChunk: as calls they cost a tenth
// more than the loop they came from.
forcedinline LumettaAudioProcessor::SampleInFlight LumettaAudioProcessor::alignSample (const BlockChannels& io, int i, int k, const ChunkPlan& plan,
                                                                          KickStats& kickStats) noexcept
{
    SampleInFlight s;
    s.inLeft = lumetta::safeSample (io.left[i]);
    // A mono input feeds its one channel to both sides.
    s.inRight = io.right != nullptr ? lumetta::safeSample (io.right[i]) : s.inLeft;
    s.kick = io.kick (i);
    kickStats.add (s.kick);
    const auto aligned = phase.process (s.inLeft, s.inRight, s.kick);
    // ANALYZE compares the kick with the bass that came in with it, unless it listens to POST.
    if (plan.captureForAnalysis && ! plan.capturePost)
        taps.captureForAnalysis (i, phase.bassInStepMono(), s.kick);
    s.aligned = dowsenChain.compensate (aligned, k, plan.kickWaitedForTheSplit);
    return s;
}

forcedinline void LumettaAudioProcessor::finishSample (const BlockChannels& io, int i, int k, const SampleInFlight& s, const ChunkPlan& plan) noexcept
{
    float l = s.aligned.left, r = s.aligned.right;
    const float alignedMono = 0.5f * (l + r);

    // The grid phase follows the host's beats, or the free-running display sweep.
    const float phaseNow = plan.synced ? dowsenChain.nextGridPhase() : taps.freeGridPhase();
    float duckGain = 1.0f;
    // With dowsen off, the gain stays 1 and l and r pass unchanged.
    if (plan.dowsenOn)
        duckGain = dowsenChain.duck (s.kick, s.aligned, phaseNow, k, l, r);
    const float finalMono = 0.5f * (l + r);
    if (plan.dowsenOn)
        dowsenChain.recordLanes ({ plan.synced ? taps.divisionPhase() : phaseNow, alignedMono, finalMono, s.aligned.kick, duckGain },
                                 plan.drawLanes, plan.synced, taps.divisionStartBeats());

    // The latency control's reconfiguration fade, driven by playback and the input peak, scales
    // the final output.
    const float gain = latency.fadeGain (plan.playing, std::max (std::abs (s.inLeft), std::abs (s.inRight)));
    const float outL = l * gain;
    const float outR = r * gain;
    io.left[i] = outL;
    if (io.right != nullptr)
        io.right[i] = outR;
    const float outMono = finalMono * gain;

    taps.tap (k, plan.scopeShowsPost ? finalMono : alignedMono, alignedMono, outMono, s.aligned.kick, plan.kickVisible);
    // The quiet detector sees both input and output; with a mono output, the left is passed for
    // both sides.
    latency.observe (s.inLeft, s.inRight, outL, io.right != nullptr ? outR : outL);
    if (plan.captureForAnalysis && plan.capturePost)
        taps.captureForAnalysis (i, outMono, s.aligned.kick);
}

void LumettaAudioProcessor::processChunk (const BlockChannels& io, const TransportSnapshot& t, int start, int count,
                                          KickStats& kickStats) noexcept
{
    const auto plan = planChunk (io, t, start);
    // In the two-pass path, the chunk vector holds each aligned sample between the passes; the
    // one-pass path needs no storage.
    if (dowsenChain.needsChunkPass())
    {
        // The linear-phase low band does not depend on the duck gain: the whole chunk is aligned
        // first, its low band computed at once, then ducked.
        for (int k = 0; k < count; ++k)
            chunk[static_cast<size_t> (k)] = alignSample (io, start + k, k, plan, kickStats);
        dowsenChain.computeLowBand (count);
        for (int k = 0; k < count; ++k)
            finishSample (io, start + k, k, chunk[static_cast<size_t> (k)], plan);
    }
    else
    {
        for (int k = 0; k < count; ++k)
            finishSample (io, start + k, k, alignSample (io, start + k, k, plan, kickStats), plan);
    }
    // Runs once after both passes, so per-chunk state moves on by exactly count samples.
    dowsenChain.finishChunk (count);
    if (io.sidechainPresent)
        taps.feedMeters (count);
}

PhaseMeterReading LumettaAudioProcessor::getDisplayedMeterReading() const noexcept
{
    // The pre reading is shown only when the scope shows PRE and dowsen is on; otherwise the post
    // reading is shown.
    return ! scopePost.load() && isOn (kDowsenOn) ? taps.getPreReading() : taps.getPostReading();
}

void LumettaAudioProcessor::applyAnalysis (const ManualAnalysisResult& r)
{
    // Converts a plain value to the parameter's 0-to-1 range and notifies the host, so the change
    // is recorded like a user edit. An unknown ID does nothing.
    const auto setPlain = [this] (const char* id, float plainValue)
    {
        if (auto* param = parameters.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    };
    setPlain (p::delayMs, r.delayMs);
    polarityFlip = r.flip;
    // Frequency and Q change only when the analysis turns the all-pass on; otherwise the previous
    // values stay for a later switch back on.
    if (r.allPassOn)
    {
        setPlain (p::allPassFreq, r.allPassFreqHz);
        allPassFreqHz = std::clamp (r.allPassFreqHz, 20.0f, 500.0f);
        allPassQ = std::clamp (r.allPassQ, 0.1f, 5.0f);
    }
    allPassOn = r.allPassOn;
}

void LumettaAudioProcessor::finishBlock (juce::AudioBuffer<float>& buffer, const BlockChannels& io, const KickStats& kick) noexcept
{
    sidechain.endBlock (io.sidechainPresent, kick.sawSignal, kick.sumOfSquares, io.numSamples, sampleRate);
    sidechainActive = io.sidechainPresent && sidechain.isActive();

    phase.finishBlock (isNonRealtime());
    taps.finishBlock (io.numSamples, phaseAnalyzer);
    const auto& t = transport.current();
    // Lanes draw when playing or when there is no position, the same rule planChunk uses.
    dowsenChain.finishBlock (t.playing || ! t.hasPosition, t.playing, taps.getDisplayLock());
    // Advanced only after the stages have read this block's snapshot.
    transport.advance (io.numSamples, sampleRate);

    const int numChannels = buffer.getNumChannels();
    // Clears every channel past the main output, such as the sidechain's, so the kick does not
    // leave as output.
    for (int ch = std::min (getMainBusNumOutputChannels(), numChannels); ch < numChannels; ++ch)
        buffer.clear (ch, 0, io.numSamples);
}

void LumettaAudioProcessor::timerCallback()
{
    // Held for the whole callback, so the destructor's lock waits for it.
    const std::lock_guard<std::mutex> running (timerCallbackRunning);
    if (tearingDown.load())
        return;
    // Not across the latency report: a host may prepare again from inside it.
    latency.tick (getTargetLatency(), hostPlaying, *this, [this]
    {
        // Serialises the clear with prepareToPlay and releaseResources.
        const std::lock_guard<std::mutex> lock (preparation);
        clearSignalPath();
    });
}

void LumettaAudioProcessor::clearSignalPath()
{
    phase.reset();
    dowsenChain.reset();
    taps.reset();
}

void LumettaAudioProcessor::sampleShapeTable()
{
    dowsen::ShapeTableExchange::Table table;
    // Samples the curve outside the lock; only the write into the engine is guarded.
    curveHistory.sample (table.data(), dowsen::ShapeTableExchange::kSize);
    const std::lock_guard<std::mutex> writer (shapeTableWriter);
    dowsenChain.getEngine().setShapeLUT (table.data(), dowsen::ShapeTableExchange::kSize);
}

bool LumettaAudioProcessor::undoCurveEdit()
{
    // With nothing to undo, the table is left as it is.
    if (! curveHistory.undo())
        return false;
    sampleShapeTable();
    return true;
}

void LumettaAudioProcessor::applyPresetCurve (const dowsen::CurveModel& shape, int index)
{
    curveHistory.apply (shape, index);
    sampleShapeTable();
}

void LumettaAudioProcessor::curveEdited()
{
    curveHistory.edited();
    sampleShapeTable();
}

juce::AudioProcessorEditor* LumettaAudioProcessor::createEditor()
{
    // Without a factory, no editor is created.
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}
