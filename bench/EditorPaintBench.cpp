#include "common/ComponentSnapshot.h"
#include "common/HostPlayback.h"
#include "editor/OscilloscopeDisplay.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// One full repaint of the 1320 x 868 canvas by the software renderer, as a host's window at its
// default size asks for after a theme change: the panel, the knobs with their glows and scales,
// every button and caption.
void editorCanvasRepaint (benchmark::State& state, int tab)
{
    LumettaAudioProcessor processor (&createLumettaEditor);
    LumettaAudioProcessorEditor editor (processor);
    editor.getContent().showModule (tab);
    for (auto _ : state)
        benchmark::DoNotOptimize (lumetta::tools::snapshot (editor.getContent()));
}
} // namespace

BENCHMARK_CAPTURE (editorCanvasRepaint, phase, 0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorCanvasRepaint, sidechain, 1)->Unit (benchmark::kMillisecond);

namespace
{
// One frame of the oscilloscope as its 33 ms timer asks for it while music plays: the demo's
// traces in a view, at the canvas's display size, drawn by the software renderer at a window
// scale. The canvas behind it is not part of this.
void oscilloscopeFrame (benchmark::State& state, int view, float scale)
{
    using namespace lumetta::tools;
    const auto input = loadPlaybackInput ({}, {}, 48000.0);
    LumettaAudioProcessor processor;
    matchBuses (processor, input);
    SimulatedTransport transport ({}, input.sampleRate);
    processor.setPlayHead (&transport);
    processor.prepareToPlay (input.sampleRate, 512);
    playThrough (processor, input, 512, transport);
    processor.scopeViewMode = view;

    OscilloscopeDisplay display (processor);
    display.setSize (1232, 383);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1232 * scale), juce::roundToInt (383 * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    for (auto _ : state)
        display.paintEntireComponent (g, true);
    processor.setPlayHead (nullptr);
}
} // namespace

BENCHMARK_CAPTURE (oscilloscopeFrame, combined_x1, 0, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (oscilloscopeFrame, separate_x1, 1, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (oscilloscopeFrame, phase_delta_x1, 2, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (oscilloscopeFrame, separate_x2, 1, 2.0f)->Unit (benchmark::kMillisecond);
