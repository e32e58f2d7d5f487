#pragma once

#include "editor/SidechainShapeView.h"
#include "processor/PluginProcessor.h"

// A shape view bound to a processor and driven by synthetic mouse events, as a user at the editor
// would. The default size gives a plot area of 1024 × 266 pixels: one cycle spans 1024 pixels at
// one cycle per window and a gain step of 1/250 is one pixel.
class ShapeViewRig
{
public:
    // The view with the display menu recorded instead of shown: tests run without a display.
    struct View : SidechainShapeView
    {
        using SidechainShapeView::SidechainShapeView;
        void showDisplayMenu() override { ++menusShown; }
        int menusShown = 0;
    };

    static constexpr int kWidth = 1026, kHeight = 268;

    explicit ShapeViewRig (LumettaAudioProcessor& p, int width = kWidth, int height = kHeight);

    LumettaAudioProcessor& processor;
    View view;

    // Where the view draws a curve value in the given copy of the cycle.
    juce::Point<float> at (float phase, float gain, int cycle = 0) const;
    // Where the mouse grabs a point: where it is drawn, but a point on a cycle's right edge from
    // a pixel inside that cycle (the edge itself belongs to the next one).
    juce::Point<float> atPoint (const dowsen::CurvePoint& point, int cycle = 0) const;

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1);
    void dragTo (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void release (juce::Point<float> p, int clicks = 1);
    void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void secondaryClick (juce::Point<float> p);
    // Two clicks and the double-click JUCE sends after the second release.
    void doubleClick (juce::Point<float> p);

    dowsen::CurveModel curve() const;
    // The processor's curve and the table the audio thread plays both hold `expected` (the points
    // to the six decimals a project saves, the table within 1e-5).
    void expectCurve (const dowsen::CurveModel& expected) const;
};
