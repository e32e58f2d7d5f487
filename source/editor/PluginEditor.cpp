#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "style/Skin.h"

namespace
{
constexpr int kMinWidth = 990, kMinHeight = 651;
constexpr int kMaxWidth = 1980, kMaxHeight = 1302;
} // namespace

juce::Rectangle<int> LumettaAudioProcessorEditor::initialSize (int savedWidth) noexcept
{
    // An old or damaged state may hold any width: the window opens inside the limits regardless.
    const auto w = juce::jlimit (kMinWidth, kMaxWidth, savedWidth);

    // Height from the canvas's aspect ratio, rounded to nearest with ties to even, in integers
    // so that the rounding never depends on floating-point state.
    const auto scaled = w * LumettaEditorContent::kHeight;
    auto h = scaled / LumettaEditorContent::kWidth;
    const auto twiceRemainder = 2 * (scaled % LumettaEditorContent::kWidth);
    if (twiceRemainder > LumettaEditorContent::kWidth || (twiceRemainder == LumettaEditorContent::kWidth && (h % 2) != 0))
        ++h;
    return { w, h };
}

LumettaAudioProcessorEditor::LumettaAudioProcessorEditor (LumettaAudioProcessor& p)
    : juce::AudioProcessorEditor (p), lumettaProcessor (p), content (p)
{
    // Read before anything resizes the window: every resize stores its size back.
    const auto size = initialSize (lumettaProcessor.editorWidth.load());
    addAndMakeVisible (content);

    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (LumettaEditorContent::kWidth)
                                           / static_cast<double> (LumettaEditorContent::kHeight));
    setSize (size.getWidth(), size.getHeight());
}

void LumettaAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Skin::windowBase);
}

void LumettaAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    const auto fw = static_cast<float> (w);
    const auto fh = static_cast<float> (h);
    const auto canvasW = static_cast<float> (LumettaEditorContent::kWidth);
    const auto canvasH = static_cast<float> (LumettaEditorContent::kHeight);

    // One scale for both axes keeps the drawing undistorted when a host ignores the aspect
    // ratio; the canvas is then centred between equal bands of window colour.
    const auto s = std::min (fw / canvasW, fh / canvasH);
    content.setTransform (juce::AffineTransform::scale (s).translated ((fw - canvasW * s) * 0.5f,
                                                                       (fh - canvasH * s) * 0.5f));

    // The height is stored without the 28-pixel frame margin, as states have always held it.
    lumettaProcessor.editorWidth.store (w);
    lumettaProcessor.editorHeight.store (h - 28);
}

bool LumettaAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return content.keyPressed (key);
}

juce::AudioProcessorEditor* createLumettaEditor (LumettaAudioProcessor& processor)
{
    return new LumettaAudioProcessorEditor (processor);
}
