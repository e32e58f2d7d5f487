/*
 * Opens the editor the way a host asks for one, after an optional setup callback, and tears
 * everything down in host order. Tests then find controls by component name, set parameters in
 * plain units and render the canvas or the whole window through the snapshot tool.
 */
#include "helpers/EditorFixture.h"

#include "common/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
// The canvas's own children come first, then those of its module panels.
juce::Component* findByName (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    for (auto* c : parent.getChildren())
        if (auto* found = findByName (*c, name))
            return found;
    return nullptr;
}
} // namespace

EditorFixture::EditorFixture (const std::function<void (LumettaAudioProcessor&)>& beforeOpening)
    : proc (std::make_unique<LumettaAudioProcessor> (&createLumettaEditor))
{
    if (beforeOpening)
        beforeOpening (*proc);
    window.reset (dynamic_cast<LumettaAudioProcessorEditor*> (proc->createEditorIfNeeded()));
}

EditorFixture::~EditorFixture()
{
    // The host's order: the processor hears that its editor goes, then the editor goes, then the
    // processor.
    proc->editorBeingDeleted (window.get());
    window.reset();
    proc.reset();
}

juce::Component& EditorFixture::child (const char* name)
{
    if (auto* c = findByName (content(), name))
        return *c;
    ADD_FAILURE() << "no child named " << name;
    // Returning the canvas lets the calling test carry on after the recorded failure.
    return content();
}

void EditorFixture::setParameter (const char* id, float plainValue)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (proc->parameters.getParameter (id));
    // ASSERT_NE in this void helper returns only from the helper on failure, so the calling test
    // keeps running.
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

juce::Image EditorFixture::renderCanvas (float scale)
{
    return lumetta::tools::snapshot (content(), scale);
}

juce::Image EditorFixture::renderWindow()
{
    return lumetta::tools::snapshot (*window);
}
