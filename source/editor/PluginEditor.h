#pragma once

#include "editor/EditorContent.h"

class LumettaAudioProcessor;

// The plug-in window: it scales the fixed canvas uniformly into whatever size the host gives and
// keeps that size in the processor, so the next window opens the same.
class LumettaAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumettaAudioProcessorEditor (LumettaAudioProcessor& processor);

    // The window size an `editorWidth` from the saved state opens at: limited to the size range,
    // the height following the fixed aspect ratio.
    static juce::Rectangle<int> initialSize (int savedWidth) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    LumettaEditorContent& getContent() noexcept { return content; }

private:
    LumettaAudioProcessor& lumettaProcessor;
    LumettaEditorContent content;
};

// The factory the plug-in binary hands the processor.
juce::AudioProcessorEditor* createLumettaEditor (LumettaAudioProcessor& processor);
