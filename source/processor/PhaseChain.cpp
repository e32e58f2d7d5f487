/*
 * Implements the phase chain's preparation, its per-block intake and its lookahead rendering.
 * prepare stores the rate, block size and both latencies, prepares the alignment stage and the
 * follow runtime, and rebuilds the lookahead stream. reset does the same for runtime state while
 * the manual settings stay. Each block, intake decides whether the lookahead stream renders; if
 * not, the low-latency follow runtime gets the block's settings. When the stream renders,
 * intakeLookahead keeps a manual renderer in step with the manual settings and starts a new stream
 * epoch on any change. renderLookahead runs per sample, and finishBlock drains the stream only
 * offline.
 */
#include "processor/PhaseChain.h"

#include <algorithm>
#include <functional>

void PhaseChain::prepare (double rate, int newMaxBlock, int delayLineLength, int newBaseLatency, int newLookaheadLatency,
                          const AlignmentSettings& manual)
{
    sampleRate = rate;
    maxBlock = newMaxBlock;
    baseLatency = newBaseLatency;
    lookaheadLatency = newLookaheadLatency;
    alignment.prepare (rate, delayLineLength, manual);
    followRuntime.prepare (rate);
    prepareTrajectoryRuntime();
}

void PhaseChain::prepareTrajectoryRuntime()
{
    // The stream covers only the extra latency beyond the base. For example, at 48 kHz with
    // lookahead 4800 and base 480 samples, (4800 − 480) × 1000 / 48000 = 90 ms.
    const double streamMs = (lookaheadLatency - baseLatency) * 1000.0 / sampleRate;
    lookaheadStream.prepare (sampleRate, PhaseFollowTrajectoryStream::runtimeOptions (sampleRate, maxBlock, streamMs));
    streamFrame = 0;
    // Default settings and a renderer built from them. The first lookahead intake compares against
    // these and rebuilds the renderer if the block's settings differ.
    manualRendererSettings = {};
    manualRenderer = PhaseFollowTrajectoryPlanner::makeState (manualRendererSettings, sampleRate, false);
}

void PhaseChain::reset()
{
    alignment.reset();
    followRuntime.reset();
    prepareTrajectoryRuntime();
}

void PhaseChain::intake (const BlockSettings& s) noexcept
{
    // With the lookahead latency applied the stream delays the bass by all of it but the base
    // latency, which the alignment stage keeps so that DELAY can still move the bass earlier.
    lookaheadRendering = lookaheadStream.isPrepared() && s.appliedLatency == s.lookaheadLatency && s.lookaheadLatency > s.baseLatency;
    // The alignment stage gets the applied latency and the delay it must keep itself: the base
    // while the stream renders, all of the applied latency otherwise.
    alignment.intake (s.manual, s.appliedLatency, lookaheadRendering ? s.baseLatency : s.appliedLatency, s.sidechainLag);
    followOn = s.followOn;
    if (lookaheadRendering)
    {
        intakeLookahead (s);
        return;
    }
    PhaseFollowRuntime::BlockSettings f;
    f.followOn = s.followOn;
    f.sidechainPresent = s.sidechainPresent;
    f.offline = s.offline;
    // The runtime sees the alignment stage's current delay, which may still be moving, rather than
    // the raw parameter.
    f.manual = { alignment.getCurrentDelayMs(), s.manual.allPassFreqHz, s.manual.allPassQ, s.manual.polarityFlip, s.manual.allPassOn };
    f.manualDelaySamples = alignment.getCurrentDelaySamples();
    f.restoreCount = s.restoreCount;
    followRuntime.beginBlock (f);
}

void PhaseChain::intakeLookahead (const BlockSettings& b) noexcept
{
    PhaseFollowTrajectoryPlanner::Settings s;
    // The same ranges the processor clamps to (20 to 500 Hz, Q 0.1 to 5), so the renderer state is
    // built only from in-range values.
    s.allPassFreqHz = std::clamp (b.manual.allPassFreqHz, 20.0f, 500.0f);
    s.allPassQ = std::clamp (b.manual.allPassQ, 0.1f, 5.0f);
    s.allPassOn = b.manual.allPassOn;
    s.flip = b.manual.polarityFlip;
    // makeState runs only when a setting really changed, so a steady block keeps the renderer's
    // running state.
    if (! juce::exactlyEqual (s.allPassFreqHz, manualRendererSettings.allPassFreqHz)
        || ! juce::exactlyEqual (s.allPassQ, manualRendererSettings.allPassQ) || s.allPassOn != manualRendererSettings.allPassOn
        || s.flip != manualRendererSettings.flip)
    {
        manualRendererSettings = s;
        manualRenderer = PhaseFollowTrajectoryPlanner::makeState (s, sampleRate, false);
    }

    const AlignmentSettings manual { alignment.getCurrentDelayMs(), s.flip, s.allPassOn, s.allPassFreqHz, s.allPassQ };
    const std::equal_to<float> same;
    // Any exact change of the manual settings, or a higher restore count after a state restore,
    // starts a new stream epoch and marks a restart.
    if (! same (manual.delayParamMs, lookaheadManual.delayParamMs) || manual.polarityFlip != lookaheadManual.polarityFlip
        || manual.allPassOn != lookaheadManual.allPassOn || ! same (manual.allPassFreqHz, lookaheadManual.allPassFreqHz)
        || ! same (manual.allPassQ, lookaheadManual.allPassQ) || b.restoreCount != lookaheadRestoreCount)
    {
        lookaheadManual = manual;
        lookaheadRestoreCount = b.restoreCount;
        lookaheadRestarting = true;
        lookaheadStream.newEpoch();
    }

    const bool following = lookaheadStream.isFollowActive();
    // The restart flag stays set until the stream has stopped following, so following cannot
    // resume partway through handing back to the manual rendering.
    if (lookaheadRestarting && ! following)
        lookaheadRestarting = false;
    lookaheadStream.setFollowing (b.followOn && ! lookaheadRestarting);

    using Status = PhaseFollowRuntime::Status;
    // Following and allowed gives following; following but switched off or restarting gives
    // restoring. Not following gives acquiring if FOLLOW is on, and off otherwise.
    const auto status = following ? (b.followOn && ! lookaheadRestarting ? Status::following : Status::restoring)
                                  : (b.followOn ? Status::acquiring : Status::off);
    followRuntime.showLookahead (status, following ? lookaheadStream.getPlayingState() : manualRenderer);
}

void PhaseChain::renderLookahead (AlignedFrame& frame) noexcept
{
    // The stream wants the manual renderer as it stood before this frame.
    const auto before = manualRenderer;
    const float bassL = alignment.getDelayedLeft(), bassR = alignment.getDelayedRight();
    float manualL = bassL, manualR = bassR;
    PhaseFollowTrajectoryPlanner::process (manualRenderer, manualL, manualR);
    const float k = alignment.getKickAtBassLatency();
    // streamFrame counts samples since the last prepare or reset and gives the stream a running
    // frame index.
    const auto out = lookaheadStream.processFrame (streamFrame++, bassL, bassR, k, k, { manualL, manualR, &before });
    frame.left = out.left;
    frame.right = out.right;
}

void PhaseChain::finishBlock (bool offline) noexcept
{
    // In realtime, blocks skip the drain.
    if (lookaheadRendering && offline)
        lookaheadStream.drain();
}

AnalysisContext PhaseChain::analysisContext (bool postMode) const noexcept
{
    const auto& playing = followRuntime.getFollowSettings();
    AnalysisContext c;
    c.postMode = postMode;
    c.flip = playing.flip;
    c.allPassOn = playing.allPassOn;
    c.delayMs = alignment.getCurrentDelayMs();
    c.allPassFreqHz = playing.allPassFreqHz;
    c.allPassQ = playing.allPassQ;
    return c;
}
