#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>

// A processor with its editor open, as a host shows it, for headless editor tests.
class EditorFixture
{
public:
    // `beforeOpening` sets the processor up as a saved project would have left it.
    explicit EditorFixture (const std::function<void (LumettaAudioProcessor&)>& beforeOpening = {});
    ~EditorFixture();

    LumettaAudioProcessor& processor() { return *proc; }
    LumettaAudioProcessorEditor& editor() { return *window; }
    LumettaEditorContent& content() { return window->getContent(); }

    // A control on the canvas, the canvas's own or one of its module panels', by its component
    // name; fails the test (and returns the canvas) when there is none.
    juce::Component& child (const char* name);

    void setParameter (const char* id, float plainValue);
    // What the editor's info timer does every 100 ms.
    void tick() { content().refreshStatus(); }

    juce::Image renderCanvas (float scale = 1.0f);
    juce::Image renderWindow();

private:
    std::unique_ptr<LumettaAudioProcessor> proc;
    std::unique_ptr<LumettaAudioProcessorEditor> window;
};
