#include "common/ComponentSnapshot.h"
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
