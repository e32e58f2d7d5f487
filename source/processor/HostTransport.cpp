/*
 * Turns the play head into one TransportSnapshot per block. read runs at the block's start and
 * advance after it, so a position the host leaves empty can be carried forward by the samples
 * processed. read also flags the first playing block after one that did not play.
 */
#include "processor/HostTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

void HostTransport::reset() noexcept
{
    snapshot = {};
    wasPlaying = false;
    known = false;
}

const TransportSnapshot& HostTransport::read (juce::AudioPlayHead* playHead, double sampleRate, int latencySamples) noexcept
{
    const auto position = playHead != nullptr ? playHead->getPosition() : std::nullopt;

    if (position.hasValue())
    {
        TransportSnapshot s;
        if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        {
            s.bpm = *bpm;
            s.hasTempo = true;
        }
        s.playing = position->getIsPlaying();
        const bool hasRate = sampleRate > 0.0 && std::isfinite (sampleRate);
        const auto samples = position->getTimeInSamples();
        // Beats at the current tempo from the start of the timeline.
        const bool hasSampleBeats = samples.hasValue() && s.hasTempo && hasRate;
        // Example: 96000 samples at 48000 Hz and 120 bpm give 4 beats.
        const double sampleBeats = hasSampleBeats ? static_cast<double> (*samples) / sampleRate * s.bpm / 60.0 : 0.0;
        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
        {
            s.hasPosition = true;
            // A tick is 1/1920 beat, about 0.00052. Example: ppq 10.0 against sample beats 10.0003
            // takes 10.0003.
            s.ppq = ardour && hasSampleBeats && std::abs (sampleBeats - *ppq) <= 1.0 / kArdourTicksPerBeat ? sampleBeats : *ppq;
        }
        else if (hasSampleBeats)
        {
            s.hasPosition = true;
            s.ppq = sampleBeats;
        }
        if (s.hasPosition && ardour && hasRate)
            s.ppq += std::max (latencySamples, 0) / sampleRate * s.bpm / 60.0;
        if (position->getIsLooping())
        {
            if (const auto loop = position->getLoopPoints(); loop.hasValue()
                && std::isfinite (loop->ppqStart) && std::isfinite (loop->ppqEnd) && loop->ppqStart < loop->ppqEnd)
            {
                s.looping = true;
                s.loopStartPpq = loop->ppqStart;
                s.loopEndPpq = loop->ppqEnd;
            }
        }
        snapshot = s;
        known = true;
    }
    else if (! (extrapolate && known && snapshot.playing))
    {
        snapshot = {};
        known = false;
    }
    // else: keep the last known transport, its position already advanced by advance().

    snapshot.startedPlaying = snapshot.playing && ! wasPlaying;
    wasPlaying = snapshot.playing;
    return snapshot;
}

void HostTransport::advance (int numSamples, double sampleRate) noexcept
{
    if (! (snapshot.playing && snapshot.hasPosition && sampleRate > 0.0))
        return;
    snapshot.ppq += static_cast<double> (numSamples) * snapshot.bpm / 60.0 / sampleRate;
    // Wraps back into the loop: loop 4 to 8 and ppq 8.5 give 4 + fmod(4.5, 4) = 4.5.
    if (snapshot.looping && snapshot.ppq >= snapshot.loopEndPpq)
        snapshot.ppq = snapshot.loopStartPpq + std::fmod (snapshot.ppq - snapshot.loopStartPpq,
                                                          snapshot.loopEndPpq - snapshot.loopStartPpq);
}
