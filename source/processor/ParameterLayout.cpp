/*
 * Builds the host's parameter layout by walking kSpecs in order and adding one JUCE parameter per
 * row: a float with a normalisable range, a bool, or a choice with the row's items. The layout's
 * order is therefore the table's order, and every parameter gets version 1 of its ID.
 */
#include "processor/PluginProcessor.h"

#include "processor/ParameterIds.h"

juce::AudioProcessorValueTreeState::ParameterLayout LumettaAudioProcessor::createParameterLayout()
{
    namespace p = lumetta::param;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : p::kSpecs)
    {
        const juce::ParameterID id { spec.id, 1 };
        switch (spec.kind)
        {
            case p::Kind::floating:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name, juce::NormalisableRange<float> (spec.min, spec.max, spec.step, spec.skew), spec.defaultValue));
                break;
            case p::Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f));
                break;
            case p::Kind::choice:
            {
                juce::StringArray items;
                // Empty slots are nullptr and are skipped. Duck Mode, for example, ends up with
                // two items.
                for (const char* item : spec.choices)
                    if (item != nullptr)
                        items.add (item);
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, spec.name, items, static_cast<int> (spec.defaultValue)));
                break;
            }
        }
    }
    return layout;
}
