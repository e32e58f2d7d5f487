#pragma once

#include "analysis/PhaseAnalyzer.h"
#include "analysis/PhaseFollowRuntime.h"
#include "analysis/PhaseFollowTrajectoryStream.h"
#include "processor/AlignmentStage.h"

#include <cstdint>

// The PHASE module's signal path: the alignment stage (delay, polarity, all-pass) and, in its
// place while FOLLOW plays, phase follow's rendering: the low-latency runtime, or the lookahead
// stream when the lookahead latency is applied.
class PhaseChain
{
public:
    struct BlockSettings
    {
        AlignmentSettings manual;
        int appliedLatency = 0, baseLatency = 0, lookaheadLatency = 0;
        int sidechainLag = 0; // how much later than the bass the host delivers the kick
        bool followOn = false, sidechainPresent = false, offline = false;
        std::uint64_t restoreCount = 0; // the processor's follow epoch
    };

    // Message thread: sizes the delay line and restarts phase follow's workers.
    void prepare (double rate, int maxBlock, int delayLineLength, int baseLatency, int lookaheadLatency,
                  const AlignmentSettings& manual);
    void intake (const BlockSettings& s) noexcept;
    // Whether phase follow renders this chunk: while on, and after it is switched off until the
    // manual settings play again.
    void startChunk() noexcept { followEngaged = followOn || followRuntime.isFollowRenderingActive(); }

    AlignedFrame process (float left, float right, float kick) noexcept
    {
        auto aligned = alignment.process (left, right, kick);
        if (lookaheadRendering)
            renderLookahead (aligned);
        else if (followEngaged)
            followRuntime.process ({ alignment.getBassInStepLeft(), alignment.getBassInStepRight(), kick, alignment.getDelayedLeft(),
                                     alignment.getDelayedRight(), aligned.left, aligned.right, aligned.kick },
                                   alignment, aligned.left, aligned.right);
        return aligned;
    }
    // The bass that came in with the last sample's kick, as the analyses compare them.
    float bassInStepMono() const noexcept { return 0.5f * (alignment.getBassInStepLeft() + alignment.getBassInStepRight()); }

    // Offline, the lookahead plans are made at the end of each block, so a bounce comes out the
    // same every time.
    void finishBlock (bool offline) noexcept;
    // Audio-thread state back to rest for a latency change: the line, the follow state and the
    // lookahead runtime. The manual settings stay.
    void reset();
    // Stops phase follow's work in flight (the host released its resources).
    void release() noexcept { followRuntime.reset(); }

    float getCurrentDelayMs() const noexcept { return alignment.getCurrentDelayMs(); }
    int getCurrentDelaySamples() const noexcept { return alignment.getCurrentDelaySamples(); }
    void setCurrentDelayMs (float ms) noexcept { alignment.setCurrentDelayMs (ms); }
    const PhaseFollowRuntime& getFollowRuntime() const noexcept { return followRuntime; }
    // What ANALYZE measures against: the correction that actually plays.
    AnalysisContext analysisContext (bool postMode) const noexcept;

private:
    void intakeLookahead (const BlockSettings& s) noexcept;
    void renderLookahead (AlignedFrame& frame) noexcept;
    void prepareTrajectoryRuntime();

    AlignmentStage alignment;
    PhaseFollowRuntime followRuntime;
    // FOLLOW with lookahead: the stream plays the bass (manual or followed) while the lookahead
    // latency is applied; the manual rendering it starts from and returns to is rendered here.
    PhaseFollowTrajectoryStream lookaheadStream;
    PhaseFollowTrajectoryPlanner::RendererState manualRenderer;
    PhaseFollowTrajectoryPlanner::Settings manualRendererSettings;
    std::uint64_t streamFrame = 0;
    bool lookaheadRendering = false; // this block goes through the stream
    // A change of the manual settings or a state restore hands back to the manual rendering
    // before following may start over.
    bool lookaheadRestarting = false;
    AlignmentSettings lookaheadManual;
    std::uint64_t lookaheadRestoreCount = 0;
    bool followOn = false, followEngaged = false;

    double sampleRate = 44100.0;
    int maxBlock = 512;
    int baseLatency = 0, lookaheadLatency = 0;
};
