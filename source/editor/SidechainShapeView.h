#pragma once

#include "editor/ShapeViewGeometry.h"
#include "editor/ShapeViewPainter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class LumettaAudioProcessor;

// The curve editor of the SIDECHAIN module: the duck curve repeated across the display window,
// over the kick and bass lanes, the gain the duck applied and the playhead. The mouse adds, drags,
// bends, straightens and deletes points; each edit goes straight into the processor's curve and
// the table the audio thread plays, one undo step per gesture. A secondary click off the points
// opens the display menu.
//
// Message thread only. The curve is read and written under the processor's curve lock; the lanes
// are copied under the display lock in one block. Every 33 ms the view takes in what the
// processor shows and repaints the parts that changed: the stretch the lanes moved on, the
// playhead, the readouts; all of it when the curve or the display window changed.
class SidechainShapeView : public juce::Component, public juce::Timer
{
public:
    explicit SidechainShapeView (LumettaAudioProcessor& processor);
    ~SidechainShapeView() override;

    // The editor's switches. A bypassed curve (LIVE mode follows the kick instead) is not drawn
    // and cannot be edited; the menu still opens. A non-empty message covers the view with the
    // analysis overlay and shows the message under "ANALYZING".
    void setCurveBypassed (bool bypassed);
    bool isCurveBypassed() const noexcept { return curveBypassed; }
    void setOverlayMessage (const juce::String& message);
    const juce::String& getOverlayMessage() const noexcept { return overlayMessage; }
    float getSpinnerAngle() const noexcept { return spinnerAngle; }

    // Where the curve's cycles lie at the view's size and the processor's display window now.
    ShapeViewGeometry geometry() const;
    // What lies under a position in view coordinates, as the mouse handlers see it.
    float phaseAt (float x) const;
    // Snaps to sixteenths of the cycle while SNAP is on, unless `fine` (Shift held).
    float snapPhase (float phase, bool fine) const;
    int findPointNear (juce::Point<float> position) const;
    int findHandleNear (juce::Point<float> position) const;
    int findSegmentLineNear (juce::Point<float> position) const;
    const CurveHighlight& getHighlight() const noexcept { return highlight; }

    // The AUTO level targets the display menu offers, in dB below the kick.
    struct Target
    {
        float db;
        const char* text;
    };
    static constexpr std::array<Target, 6> kTargets { {
        { 0.0f, "0 dB  (psy - equal punch)" },
        { -1.0f, "-1 dB" },
        { -2.0f, "-2 dB  (trance default)" },
        { -3.0f, "-3 dB" },
        { -4.0f, "-4 dB" },
        { -6.0f, "-6 dB" },
    } };
    static constexpr int kGrReadoutItem = 1;
    static constexpr int kCollisionMeterItem = 2;
    static constexpr int kFirstTargetItem = 10;

    // The display menu as it stands, and what choosing one of its items does.
    juce::PopupMenu createDisplayMenu() const;
    void applyDisplayMenuChoice (int itemId);

    // Takes in the curve and display values the processor holds now and returns the parts of the
    // view that look different for it (the timer repaints them).
    juce::RectangleList<int> refreshDisplay();

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void timerCallback() override;

protected:
    // Opens the display menu asynchronously at the view; its choice comes back through
    // applyDisplayMenuChoice, unless the view has gone by then.
    virtual void showDisplayMenu();

private:
    float parameterValue (const std::atomic<float>* value, float missing) const noexcept;

    // A gesture that changes the curve starts with one undo entry and remembers the curve it
    // leaves; a drag event that finds another curve there (an undo, a preset, a restored project
    // came in between) ends the gesture instead of editing that curve.
    void beginGesture();
    void endGesture() noexcept;
    void addPointAt (juce::Point<float> position, bool fine, const ShapeViewGeometry& g);
    void deletePoint (int index);
    void straightenSegment (int segment);
    void updateHover (juce::Point<float> position);
    void takeInCurve();
    juce::Rectangle<int> grReadoutBounds() const;
    juce::Rectangle<int> collisionMeterBounds() const;
    juce::Rectangle<int> spinnerBounds() const;

    LumettaAudioProcessor& processor;
    std::atomic<float>* const snapValue;
    std::atomic<float>* const rateValue;
    std::array<std::atomic<float>*, 3> laneShownValues; // by ShapeViewPainter::LaneShown
    juce::RangedAudioParameter* const autoTarget;

    bool curveBypassed = false;
    float grSmoothed = 0.0f;
    juce::String overlayMessage;
    float spinnerAngle = 0.0f;
    CurveHighlight highlight;
    juce::uint32 lastAddMs = 0;

    dowsen::CurveModel gestureCurve;
    int dragCycle = 0; // the copy of the curve a point or segment drag began on

    // What the view shows, as last taken in: paint draws exactly this.
    struct Shown
    {
        int gridDivision = 0;
        int rateIndex = 2;
        float windowOffset = 0.0f;
        std::array<bool, 3> lanesShown {};
        bool grReadout = false, collisionMeter = false;
        float playhead = 0.0f, autoGainDb = 0.0f;
        std::array<float, 32> bandLevels {};
    };
    Shown shown;
    dowsen::CurveModel shownCurve, incomingCurve;
    ShapeViewCapture::Lanes shownLanes {}, incomingLanes {};

    ShapeViewPainter painter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainShapeView)
};
