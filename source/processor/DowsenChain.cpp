/*
 * Runs the sidechain duck chain block by block. prepare sizes the low-band buffers to maxBlock.
 * intake applies the block's settings before any sample is ducked. finishBlock passes the applied
 * AUTO gain to the shape view only while the module is on.
 */
#include "processor/DowsenChain.h"

void DowsenChain::prepare (double rate, int maxBlock, double bpm, int rateIndex, bool splitOn, float crossoverHz,
                           juce::SpinLock& displayLock)
{
    sampleRate = rate;
    autoLevel.reset();
    engine.prepare (rate, bpm, rateIndex);
    duckBand.prepare (rate);
    linearPhase.prepare (rate, maxBlock, splitOn, crossoverHz);
    lowLeft.assign (static_cast<size_t> (maxBlock), 0.0f);
    lowRight.assign (static_cast<size_t> (maxBlock), 0.0f);
    shapeView.prepare (rate, displayLock);
}

void DowsenChain::intake (const BlockSettings& s) noexcept
{
    moduleOn = s.on;
    // The linear-phase low-band duck needs the module, the low-only band and the split all on;
    // otherwise duck uses the plain band duck.
    linearLowBand = s.on && s.band.lowOnly && linearPhase.isOn();
    engine.configure (s.engine);
    duckBand.setSettings (s.band);
    autoLevel.setUp (sampleRate, s.autoOn, s.autoTargetDb);
    if (s.transportStarted)
        autoLevel.reset();
    shapeView.beginBlock (dowsen::DuckEngine::beatsForRate (s.engine.rateIndex));
}

void DowsenChain::finishBlock (bool movePlayhead, bool playing, juce::SpinLock& displayLock) noexcept
{
    if (moduleOn)
        shapeView.endBlock (movePlayhead, playing, autoLevel.getAppliedGain(), displayLock);
}

void DowsenChain::reset() noexcept
{
    linearPhase.reset();
    engine.reset();
    duckBand.reset();
    autoLevel.reset();
    shapeView.resetBands();
}
