// What the SIDECHAIN shape view costs the message thread while music plays, per frame of its
// 33 ms timer: taking in the display values and repainting what changed, as JUCE's peer repaints
// its dirty region with the software renderer. The view alone at its canvas size (1232 x 379),
// at scale 1 and 2; also one whole repaint, as after an edit or at a new display window.
// At 30 frames a second, 1 ms per frame is 3 % of one core.

#include "common/DemoSignal.h"
#include "common/SimulatedTransport.h"
#include "editor/SidechainShapeView.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksPerFrame = 3; // 32 ms of audio between two frames

// The demo through the processor with the transport playing, looped, so that the lanes, the
// gain trace and both readouts have something to show.
class PlayingDemo
{
public:
    explicit PlayingDemo (LumettaAudioProcessor& p) : processor (p), transport ({}, kRate), demo (lumetta::tools::makeDemoSignal (kRate))
    {
        if (auto* on = processor.parameters.getParameter ("dowsenOn"))
            on->setValueNotifyingHost (1.0f);
        processor.setPlayHead (&transport);
        processor.prepareToPlay (kRate, kBlock);
    }
    ~PlayingDemo() { processor.setPlayHead (nullptr); }

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            if (position + kBlock > demo.bass.getNumSamples())
                position = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                buffer.copyFrom (ch, 0, demo.bass, ch, position, kBlock);
                buffer.copyFrom (2 + ch, 0, demo.kick, 0, position, kBlock);
            }
            processor.processBlock (buffer, midi);
            transport.advance (kBlock);
            position += kBlock;
        }
    }

private:
    LumettaAudioProcessor& processor;
    lumetta::tools::SimulatedTransport transport;
    lumetta::tools::DemoSignal demo;
    juce::AudioBuffer<float> buffer { 4, kBlock };
    juce::MidiBuffer midi;
    int position = 0;
};

void shapeViewFrame (benchmark::State& state, float scale, int gridDivision, bool whole)
{
    LumettaAudioProcessor processor;
    processor.displayDivision = gridDivision;
    processor.showGrReadout = true;
    processor.showCollisionMeter = true;
    PlayingDemo demo (processor);
    demo.play (400);

    SidechainShapeView view (processor);
    view.setSize (1232, 379);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1232 * scale), juce::roundToInt (379 * scale), true,
                       juce::SoftwareImageType());
    for (auto _ : state)
    {
        state.PauseTiming();
        demo.play (kBlocksPerFrame);
        state.ResumeTiming();
        auto changed = view.refreshDisplay();
        if (whole)
            changed = juce::RectangleList<int> (view.getLocalBounds());
        // As the peer does: the dirty region in physical pixels is the renderer's clip, the
        // scale the graphics' transform.
        juce::RectangleList<int> physical;
        for (const auto& r : changed)
            physical.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, physical);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
    }
}
} // namespace

// The grid division sets how far the lanes move on per frame: a beat (the default) or a bar.
BENCHMARK_CAPTURE (shapeViewFrame, beatScale1, 1.0f, 0, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (shapeViewFrame, beatScale2, 2.0f, 0, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (shapeViewFrame, barScale1, 1.0f, 4, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (shapeViewFrame, barScale2, 2.0f, 4, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (shapeViewFrame, wholeScale1, 1.0f, 0, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (shapeViewFrame, wholeScale2, 2.0f, 0, true)->Unit (benchmark::kMillisecond);
