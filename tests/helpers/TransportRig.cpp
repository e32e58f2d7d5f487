/*
 * Runs the harness's processor block by block, filling main channels with the bass signal and
 * sidechain channels with the kick, each sampled at an absolute index that carries on across
 * calls. After each block the simulated transport, when present, advances by the block length, so
 * the next block sees the moved position.
 */
#include "helpers/TransportRig.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TransportRig::TransportRig (lumetta::tools::TransportSettings t, HarnessConfig config) : harness (config)
{
    setTransport (t);
}

TransportRig::~TransportRig()
{
    // Handing back the harness's own play head keeps the processor from pointing at the transport
    // this rig is about to free.
    processor().setPlayHead (&harness.playHead);
}

void TransportRig::setTransport (const lumetta::tools::TransportSettings& s)
{
    transport = std::make_unique<lumetta::tools::SimulatedTransport> (s, harness.config().rate);
    processor().setPlayHead (transport.get());
}

void TransportRig::removeTransport()
{
    processor().setPlayHead (nullptr);
    transport.reset();
}

void TransportRig::run (int numSamples, const Signal& bass, const Signal& kick, std::vector<float>* output)
{
    if (output != nullptr)
        output->resize (static_cast<size_t> (numSamples));
    const auto& cfg = harness.config();
    const int channels = cfg.mainChannels + cfg.sideChannels;
    juce::AudioBuffer<float> block (channels, cfg.maxBlock);
    for (int done = 0; done < numSamples;)
    {
        const int len = std::min (cfg.maxBlock, numSamples - done);
        // Resizing with avoidReallocating reuses the buffer's storage, so 1000 samples run as 512
        // then 488 allocate nothing new.
        block.setSize (channels, len, false, false, true);
        for (int i = 0; i < len; ++i)
        {
            const auto n = position + i;
            // A missing signal gives silence on its channels.
            const float b = bass ? bass (n) : 0.0f;
            const float k = kick ? kick (n) : 0.0f;
            for (int ch = 0; ch < cfg.mainChannels; ++ch)
                block.setSample (ch, i, b);
            for (int ch = cfg.mainChannels; ch < channels; ++ch)
                block.setSample (ch, i, k);
        }
        harness.processBlock (block);
        if (output != nullptr)
            std::copy_n (block.getReadPointer (0), len, output->data() + done);
        if (transport != nullptr)
            transport->advance (len);
        position += len;
        done += len;
    }
}

namespace signals
{
TransportRig::Signal sineAt (double hz, float amplitude, double phaseRadians, double rate)
{
    return [=] (std::int64_t n)
    { return amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * static_cast<double> (n) / rate + phaseRadians)); };
}
} // namespace signals
