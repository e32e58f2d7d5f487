#pragma once

#include "processor/AlignmentStage.h"
#include "processor/AutoLevel.h"
#include "processor/DuckBand.h"
#include "processor/DuckEngine.h"
#include "processor/LinearPhaseCompensation.h"
#include "processor/ShapeViewCapture.h"

#include <juce_core/juce_core.h>

#include <vector>

// The SIDECHAIN module's signal path: the duck gain (GRID, AUDIO or LIVE), its application with
// the low band split, mono below, AUTO level and the shape view's lanes; and the linear-phase
// low split, whose latency compensation every later stage hears whether the module is on or not.
class DowsenChain
{
public:
    struct BlockSettings
    {
        bool on = false;
        dowsen::DuckEngine::BlockSettings engine;
        DuckBand::Settings band;
        bool autoOn = false;
        float autoTargetDb = 0.0f;
        bool transportStarted = false; // AUTO level starts over with playback
    };

    void prepare (double rate, int maxBlock, double bpm, int rateIndex, bool splitOn, float crossoverHz, juce::SpinLock& displayLock);
    // The linear-phase split's switch and crossover, taken first in the block: true when the
    // switch changed, so the processor reports the new latency at once.
    bool intakeSplit (bool splitOn, float crossoverHz) noexcept { return linearPhase.intake (splitOn, crossoverHz); }
    int splitLatency() const noexcept { return linearPhase.latency(); }
    void intake (const BlockSettings& s) noexcept;

    bool isOn() const noexcept { return moduleOn; }
    // The duck of the low band needs the splitter's low band of a whole chunk before the first
    // sample is ducked.
    bool needsChunkPass() const noexcept { return linearLowBand; }

    // Locks the grid to the host's beats at a chunk's first sample.
    void startChunk (bool synced, double chunkStartBeats) noexcept
    {
        if (synced)
            engine.startGridPhase (chunkStartBeats);
    }
    float nextGridPhase() noexcept { return engine.nextGridPhase(); }
    double getOffsetBeats() const noexcept { return engine.getOffsetBeats(); }

    // Sample k of the chunk, right after the alignment: the split's latency compensation. A kick
    // the host delivers later than the applied latency (Ardour, with the split on) has already
    // waited out the split's latency too.
    AlignedFrame compensate (const AlignedFrame& aligned, int k, bool kickWaitedForTheSplit) noexcept
    {
        auto compensated = linearPhase.process (aligned, k);
        if (kickWaitedForTheSplit)
            compensated.kick = aligned.kick;
        return compensated;
    }
    // Between the passes of a chunk that needs them.
    void computeLowBand (int count) noexcept { linearPhase.lowBand (lowLeft.data(), lowRight.data(), count); }

    // Ducks sample k of the chunk in place; the duck gain it applied.
    float duck (float rawKick, const AlignedFrame& aligned, float phase, int k, float& left, float& right) noexcept
    {
        const float gain = engine.step (rawKick, aligned.kick, phase);
        if (linearLowBand)
            duckBand.duckLinearPhase (left, right, gain, lowLeft[static_cast<size_t> (k)], lowRight[static_cast<size_t> (k)]);
        else
            duckBand.duck (left, right, gain);
        duckBand.monoBelow (left, right);
        autoLevel.process (aligned.kick, left, right, phase);
        return gain;
    }
    void recordLanes (const ShapeViewCapture::Sample& s, bool drawLanes, bool synced, double divisionStartBeats) noexcept
    {
        shapeView.record (s, drawLanes, synced, divisionStartBeats);
    }

    void finishChunk (int count) noexcept { linearPhase.finishChunk (count); }
    void finishBlock (bool movePlayhead, bool playing, juce::SpinLock& displayLock) noexcept;
    // Every state back to rest for a latency change; the settings stay.
    void reset() noexcept;

    dowsen::DuckEngine& getEngine() noexcept { return engine; }
    const dowsen::DuckEngine& getEngine() const noexcept { return engine; }
    const ShapeViewCapture& getShapeView() const noexcept { return shapeView; }

private:
    dowsen::DuckEngine engine;
    DuckBand duckBand;
    LinearPhaseCompensation linearPhase;
    AutoLevel autoLevel;
    ShapeViewCapture shapeView;
    std::vector<float> lowLeft, lowRight; // one chunk of the split's low band
    double sampleRate = 44100.0;
    bool moduleOn = false, linearLowBand = false;
};
