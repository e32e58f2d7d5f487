/*
 * Hands the host a new processor that can open the editor.
 */
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of this heap-allocated processor.
    return new LumettaAudioProcessor (&createLumettaEditor);
}
