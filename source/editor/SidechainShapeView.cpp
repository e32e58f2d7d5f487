/*
 * Edits the processor's duck curve with the mouse and shows it over the captured waveform lanes,
 * handing each frame to ShapeViewPainter. A 33 ms timer copies parameter values, capture readings
 * and the curve into the snapshots `shown`, `shownCurve` and `shownLanes`, then repaints only the
 * regions that differ from the previous tick. paint() and hit tests read those snapshots, not live
 * values. Each read or write of processor.curve is made under processor.curveLock. An edit pushes
 * an undo state, writes the curve, calls curveEdited() and copies the points into shownCurve. A
 * drag records in gestureCurve the curve it last wrote, and stops once the processor's curve no
 * longer matches it.
 */
#include "editor/SidechainShapeView.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace id = lumetta::param;

// 33 ms gives about 30 ticks a second.
constexpr int kRepaintMs = 33;
// In radians per tick: a full turn takes about 79 ticks, roughly 2.6 seconds.
constexpr float kSpinnerStep = 0.08f;
// The second press of the double-click that added a point must not delete it again.
constexpr juce::uint32 kAddedPointGraceMs = 450;
// Keeps a dragged point from reaching its neighbour's phase and gives a segment's width a floor
// above zero.
constexpr float kMinPhaseGap = 0.0001f;

std::atomic<float>* rawValue (LumettaAudioProcessor& p, const char* parameterId)
{
    // JUCE returns null for an unknown parameter ID; parameterValue then falls back to its
    // `missing` value.
    return p.parameters.getRawParameterValue (parameterId);
}
} // namespace

SidechainShapeView::SidechainShapeView (LumettaAudioProcessor& p)
    : processor (p),
      snapValue (rawValue (p, id::scSnap)),
      rateValue (rawValue (p, id::scRate)),
      laneShownValues { rawValue (p, id::scShowKick), rawValue (p, id::scShowIn), rawValue (p, id::scShowOut) },
      autoTarget (dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id::scAutoTargetDb)))
{
    // The view does not promise to fill every pixel, so JUCE paints whatever lies behind it first.
    setOpaque (false);
    // Fills the snapshots before the first paint; the returned repaint region is not needed here.
    refreshDisplay();
    startTimer (kRepaintMs);
}

SidechainShapeView::~SidechainShapeView()
{
    stopTimer();
}

float SidechainShapeView::parameterValue (const std::atomic<float>* value, float missing) const noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : missing;
}

ShapeViewGeometry SidechainShapeView::geometry() const
{
    // Built from the snapshot the last refresh took, so hit tests line up with what was last
    // drawn, not with newer parameter values.
    return ShapeViewGeometry::forView (getWidth(), getHeight(), shown.gridDivision, shown.rateIndex, shown.windowOffset);
}

void SidechainShapeView::setCurveBypassed (bool bypassed)
{
    // Returns early when nothing changes, so it can be called every tick.
    if (bypassed == curveBypassed)
        return;
    curveBypassed = bypassed;
    // Switching bypass drops any drag in progress along with the hover marks.
    endGesture();
    highlight = {};
    repaint();
}

void SidechainShapeView::setOverlayMessage (const juce::String& message)
{
    if (message == overlayMessage)
        return;
    overlayMessage = message;
    repaint();
}

//==============================================================================
float SidechainShapeView::phaseAt (float x) const
{
    return geometry().phaseAt (x);
}

float SidechainShapeView::snapPhase (float phase, bool fine) const
{
    // Snapping needs SNAP on and no Shift. It rounds to sixteenths: a phase of 0.30 gives
    // round(4.8) = 5, so 0.3125.
    if (fine || parameterValue (snapValue, 0.0f) <= 0.5f)
        return phase;
    return std::clamp (std::round (16.0f * phase) / 16.0f, 0.0f, 1.0f);
}

int SidechainShapeView::findPointNear (juce::Point<float> position) const
{
    // The geometry is taken before locking, so the lock covers only the hit test.
    const auto g = geometry();
    const juce::ScopedLock lock (processor.curveLock);
    return g.findPointNear (processor.curve, position);
}

int SidechainShapeView::findHandleNear (juce::Point<float> position) const
{
    const auto g = geometry();
    const juce::ScopedLock lock (processor.curveLock);
    return g.findHandleNear (processor.curve, position);
}

int SidechainShapeView::findSegmentLineNear (juce::Point<float> position) const
{
    // Only the segment lookup checks bypass itself; callers of the point and handle lookups check
    // it first.
    if (curveBypassed)
        return -1;
    const auto g = geometry();
    const juce::ScopedLock lock (processor.curveLock);
    return g.findSegmentLineNear (processor.curve, position);
}

//==============================================================================
void SidechainShapeView::updateHover (juce::Point<float> position)
{
    // Priority is point, then handle, then segment: a handle is looked up only when no point is
    // near, a segment only when neither is. The drag marks carry over unchanged.
    CurveHighlight next = highlight;
    next.hoverPoint = next.hoverHandle = next.hoverSegment = -1;
    if (! curveBypassed)
    {
        next.hoverPoint = findPointNear (position);
        if (next.hoverPoint < 0)
            next.hoverHandle = findHandleNear (position);
        if (next.hoverPoint < 0 && next.hoverHandle < 0)
            next.hoverSegment = findSegmentLineNear (position);
    }
    // Repaints only when one of the three hover indices changed, not on every mouse move.
    if (next.hoverPoint != highlight.hoverPoint || next.hoverHandle != highlight.hoverHandle
        || next.hoverSegment != highlight.hoverSegment)
    {
        highlight = next;
        repaint();
    }
}

void SidechainShapeView::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
    // The cursor follows the same priority; the crosshair marks empty plot area, where a click
    // adds a point.
    if (curveBypassed)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else if (highlight.hoverPoint >= 0)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (highlight.hoverHandle >= 0 || highlight.hoverSegment >= 0)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (geometry().contains (e.position) ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
}

void SidechainShapeView::mouseExit (const juce::MouseEvent&)
{
    // Repaints only if something was hovered.
    if (highlight.hoverPoint >= 0 || highlight.hoverHandle >= 0 || highlight.hoverSegment >= 0)
    {
        highlight.hoverPoint = highlight.hoverHandle = highlight.hoverSegment = -1;
        repaint();
    }
}

void SidechainShapeView::beginGesture()
{
    // One undo state per gesture: the later drag steps push none.
    processor.pushCurveUndoState();
    const juce::ScopedLock lock (processor.curveLock);
    // The curve as the gesture starts; mouseDrag compares against it to detect edits made
    // elsewhere.
    gestureCurve = processor.curve;
}

void SidechainShapeView::endGesture() noexcept
{
    // Clears only the drag marks; any undo state already pushed stays.
    highlight.dragPoint = highlight.dragHandle = highlight.dragSegment = -1;
}

namespace
{
// The secondary button, or a Ctrl-click wherever the platform does not already count it as one.
bool isSecondaryClick (const juce::ModifierKeys& mods) noexcept
{
    // isPopupMenu covers the right button, and Ctrl-click where JUCE already counts it as a popup
    // click; the second test adds Ctrl with the left button elsewhere.
    return mods.isPopupMenu() || (mods.isCtrlDown() && mods.isLeftButtonDown());
}
} // namespace

void SidechainShapeView::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.position;
    const bool secondary = isSecondaryClick (e.mods);
    const int point = findPointNear (position);
    // A secondary click opens the menu on empty space or while bypassed, and deletes when it lands
    // on a point.
    if (secondary && (curveBypassed || point < 0))
    {
        showDisplayMenu();
        return;
    }
    if (curveBypassed)
        return;
    if (secondary)
    {
        deletePoint (point);
        return;
    }

    // Clears any drag marks left over before choosing what this press grabs.
    endGesture();
    const auto g = geometry();
    if (point >= 0)
    {
        beginGesture();
        highlight.dragPoint = point;
        // Records which drawn cycle the point was grabbed in, so later drags place the phase
        // within that cycle.
        dragCycle = g.cycleNearest (position.x, gestureCurve.points[static_cast<size_t> (point)].phase);
    }
    else if (const int handle = findHandleNear (position); handle >= 0)
    {
        beginGesture();
        highlight.dragHandle = handle;
    }
    else if (const int segment = findSegmentLineNear (position); segment >= 0)
    {
        beginGesture();
        highlight.dragSegment = segment;
        dragCycle = g.cycleNearest (position.x, g.phaseAt (position.x));
    }
    else if (g.contains (position))
    {
        // A click on empty plot area adds a point; Shift skips snapping.
        addPointAt (position, e.mods.isShiftDown(), g);
    }
    repaint();
}

void SidechainShapeView::addPointAt (juce::Point<float> position, bool fine, const ShapeViewGeometry& g)
{
    // Sets gestureCurve to the curve with the new point, so the drag that follows passes its match
    // check and pushes no second undo state.
    processor.pushCurveUndoState();
    const float phase = snapPhase (g.phaseAt (position.x), fine);
    int index = -1;
    {
        const juce::ScopedLock lock (processor.curveLock);
        index = processor.curve.addPoint (phase, g.gainAt (position.y));
        gestureCurve = processor.curve;
    }
    processor.curveEdited();
    takeInCurve();
    // The new point is under the mouse and follows it until the button is released.
    highlight.dragPoint = highlight.hoverPoint = index;
    dragCycle = g.cycleNearest (position.x, phase);
    // Starts the grace period that mouseDoubleClick checks.
    lastAddMs = juce::Time::getMillisecondCounter();
}

void SidechainShapeView::mouseDrag (const juce::MouseEvent& e)
{
    auto& h = highlight;
    // Only a press that grabbed a point, handle or segment leads to a drag.
    if (curveBypassed || (h.dragPoint < 0 && h.dragHandle < 0 && h.dragSegment < 0))
        return;

    const auto g = geometry();
    const float x = e.position.x;
    const float gain = g.gainAt (e.position.y);
    {
        const juce::ScopedLock lock (processor.curveLock);
        auto& curve = processor.curve;
        // An undo, preset load or other edit replaced the curve mid-drag, so the drag stops
        // instead of writing over it.
        if (! (curve == gestureCurve))
        {
            endGesture();
            repaint();
            return;
        }
        auto& points = curve.points;
        if (h.dragPoint >= 0)
        {
            const auto i = static_cast<size_t> (h.dragPoint);
            const size_t last = points.size() - 1;
            // An end point may move in phase, never past its neighbour, and carries its gain over
            // to the other end so that one cycle still joins the next.
            const float lo = i == 0 ? 0.0f : points[i - 1].phase + kMinPhaseGap;
            const float hi = i == last ? 1.0f : points[i + 1].phase - kMinPhaseGap;
            // The std::max keeps the clamp range valid when the neighbours are closer than two
            // gaps. With neighbours at 0.5 and 0.50015, lo = 0.5001 and hi = 0.50005, so the point
            // sits at 0.5001.
            points[i].phase = std::clamp (snapPhase (g.phaseInCycle (x, dragCycle), e.mods.isShiftDown()), lo, std::max (lo, hi));
            points[i].gain = gain;
            // The first and last points share a gain, so moving either one carries its gain to the
            // other.
            if (i == 0)
                points[last].gain = gain;
            if (i == last)
                points[0].gain = gain;
        }
        else if (h.dragHandle >= 0)
        {
            // A handle bends its segment at the midpoint toward the mouse's gain.
            curve.bendSegment (h.dragHandle, 0.5f, gain);
        }
        else
        {
            const auto s = static_cast<size_t> (h.dragSegment);
            const float width = std::max (points[s + 1].phase - points[s].phase, kMinPhaseGap);
            // The clamp keeps the bend point off the segment's ends. For a segment from 0.2 to 0.6
            // and a mouse at phase 0.3, t = 0.1 / 0.4 = 0.25.
            const float t = std::clamp ((g.phaseInCycle (x, dragCycle) - points[s].phase) / width, 0.05f, 0.95f);
            curve.bendSegment (h.dragSegment, t, gain);
        }
        // Records this step's result, so the next step's match check passes.
        gestureCurve = curve;
    }
    processor.curveEdited();
    takeInCurve();
    repaint();
}

void SidechainShapeView::mouseUp (const juce::MouseEvent&)
{
    // Ends the drag; its undo state was pushed when it began.
    endGesture();
    repaint();
}

void SidechainShapeView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double secondary click is two deletes or menus already, not a third action.
    if (curveBypassed || isSecondaryClick (e.mods))
        return;
    if (const int point = findPointNear (e.position); point >= 0)
    {
        // A double-click landing on a point added less than 450 ms earlier keeps it. The unsigned
        // subtraction still gives the right gap when the millisecond counter wraps.
        if (juce::Time::getMillisecondCounter() - lastAddMs >= kAddedPointGraceMs)
            deletePoint (point);
    }
    else if (const int handle = findHandleNear (e.position); handle >= 0)
    {
        straightenSegment (handle);
    }
}

void SidechainShapeView::deletePoint (int index)
{
    {
        const juce::ScopedLock lock (processor.curveLock);
        auto& points = processor.curve.points;
        // A duck curve keeps two points at least; a delete that removes nothing leaves no undo
        // step behind and keeps the preset tile lit.
        if (index < 0 || index >= static_cast<int> (points.size()) || points.size() < 3)
            return;
        processor.pushCurveUndoState();
        const bool wasFirst = index == 0;
        const bool wasLast = index == static_cast<int> (points.size()) - 1;
        points.erase (points.begin() + index);
        // The new ends take each other's gain. With four points, deleting index 0 makes the old
        // index 1 the first point, and it takes the last point's gain.
        if (wasFirst)
            points.front().gain = points.back().gain;
        if (wasLast)
            points.back().gain = points.front().gain;
    }
    processor.curveEdited();
    takeInCurve();
    // The erase shifts later indices, so the marks are cleared instead of pointing at a neighbour.
    highlight.hoverPoint = highlight.dragPoint = -1;
    repaint();
}

void SidechainShapeView::straightenSegment (int segment)
{
    processor.pushCurveUndoState();
    {
        const juce::ScopedLock lock (processor.curveLock);
        auto& points = processor.curve.points;
        // A segment needs a point after its start; the bend is stored on the start point.
        if (segment + 1 < static_cast<int> (points.size()))
            points[static_cast<size_t> (segment)].bend = 0.0f;
    }
    processor.curveEdited();
    takeInCurve();
    repaint();
}

//==============================================================================
juce::PopupMenu SidechainShapeView::createDisplayMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("DISPLAY");
    // The ticks show the processor's current flags.
    menu.addItem (kGrReadoutItem, "GR readout", true, processor.showGrReadout.load());
    menu.addItem (kCollisionMeterItem, "Collision meter", true, processor.showCollisionMeter.load());

    // The parameter's 0–1 value is turned back into dB; 0 when the parameter is missing.
    const float target = autoTarget != nullptr ? autoTarget->convertFrom0to1 (autoTarget->getValue()) : 0.0f;
    juce::PopupMenu targets;
    for (size_t k = 0; k < kTargets.size(); ++k)
        targets.addItem (kFirstTargetItem + static_cast<int> (k), kTargets[k].text, true, std::abs (target - kTargets[k].db) < 0.05f);
    menu.addSubMenu ("AUTO bass target (below kick)", targets);
    return menu;
}

void SidechainShapeView::applyDisplayMenuChoice (int itemId)
{
    // IDs below kFirstTargetItem give a negative index and fall through to the early return with
    // no repaint.
    const int target = itemId - kFirstTargetItem;
    if (itemId == kGrReadoutItem)
        processor.showGrReadout = ! processor.showGrReadout.load();
    else if (itemId == kCollisionMeterItem)
        processor.showCollisionMeter = ! processor.showCollisionMeter.load();
    else if (target >= 0 && target < static_cast<int> (kTargets.size()))
    {
        if (autoTarget != nullptr)
        {
            // The begin and end gesture calls wrap the change, so the host sees a single edit.
            autoTarget->beginChangeGesture();
            autoTarget->setValueNotifyingHost (autoTarget->convertTo0to1 (kTargets[static_cast<size_t> (target)].db));
            autoTarget->endChangeGesture();
        }
    }
    else
        return;
    repaint();
}

void SidechainShapeView::showDisplayMenu()
{
    // The menu is asynchronous: the SafePointer makes the callback do nothing if the view has
    // gone, and a result of 0 means the menu was dismissed.
    createDisplayMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                       [view = juce::Component::SafePointer<SidechainShapeView> (this)] (int result)
                                       {
                                           if (view != nullptr && result != 0)
                                               view->applyDisplayMenuChoice (result);
                                       });
}

//==============================================================================
void SidechainShapeView::timerCallback()
{
    // No snapshots are taken while the view is hidden.
    if (! isVisible())
        return;
    auto changed = refreshDisplay();
    if (overlayMessage.isNotEmpty())
    {
        // The spinner turns only while an overlay message shows, and only its square is repainted.
        spinnerAngle = std::fmod (spinnerAngle + kSpinnerStep, juce::MathConstants<float>::twoPi);
        changed.add (spinnerBounds());
    }
    for (const auto& r : changed)
        repaint (r);
}

void SidechainShapeView::takeInCurve()
{
    const juce::ScopedLock lock (processor.curveLock);
    // Only the points are copied.
    shownCurve.points = processor.curve.points;
}

juce::Rectangle<int> SidechainShapeView::grReadoutBounds() const
{
    return { getWidth() - 128, 5, 121, 19 };
}

juce::Rectangle<int> SidechainShapeView::collisionMeterBounds() const
{
    return { 8, getHeight() - 56, 192, 48 };
}

juce::Rectangle<int> SidechainShapeView::spinnerBounds() const
{
    const auto g = geometry();
    // A 72-pixel square centred 10 pixels above the middle of the plot area.
    const auto centre = juce::Point<float> (1.0f + g.width / 2.0f, 1.0f + g.height / 2.0f - 10.0f).toInt();
    return juce::Rectangle<int> (72, 72).withCentre (centre);
}

juce::RectangleList<int> SidechainShapeView::refreshDisplay()
{
    const auto& capture = processor.getShapeViewCapture();
    // The previous snapshot and readout value are kept for the comparisons below.
    const auto before = shown;
    const float previousGr = grSmoothed;

    shown.gridDivision = processor.displayDivision.load();
    shown.rateIndex = static_cast<int> (parameterValue (rateValue, 2.0f));
    const float offset = capture.getWindowOffset();
    // An offset that is not finite becomes 0; any other is clamped to 0–1.
    shown.windowOffset = std::isfinite (offset) ? std::clamp (offset, 0.0f, 1.0f) : 0.0f;
    for (size_t l = 0; l < laneShownValues.size(); ++l)
        shown.lanesShown[l] = parameterValue (laneShownValues[l], 1.0f) > 0.5f;
    shown.grReadout = processor.showGrReadout.load();
    shown.collisionMeter = processor.showCollisionMeter.load();
    shown.playhead = capture.getPlayhead();
    shown.autoGainDb = capture.getAutoLevelDb();
    for (size_t b = 0; b < shown.bandLevels.size(); ++b)
        shown.bandLevels[b] = capture.getBandLevel (static_cast<int> (b));
    if (shown.grReadout)
    {
        // Rises at once and falls slowly, so a short duck stays readable.
        const float now = capture.getGainReductionDb();
        const float current = std::isfinite (now) ? std::max (0.0f, now) : 0.0f;
        // Example: at 6 dB with 0 dB arriving, the value falls to 5.4, then 4.86; an arrival of 8
        // dB replaces it at once. It updates only while the readout is shown.
        grSmoothed = current > grSmoothed ? current : 0.9f * grSmoothed + 0.1f * current;
    }
    {
        const juce::ScopedLock lock (processor.curveLock);
        // The lock is held only for the copy; the comparison and swap run outside it.
        incomingCurve.points = processor.curve.points;
    }
    const bool curveChanged = ! (incomingCurve == shownCurve);
    std::swap (shownCurve, incomingCurve);
    processor.copyShapeLanes (incomingLanes);
    // After the swaps, the incoming buffers hold the previous tick's values, which the column
    // comparison below reads.
    std::swap (shownLanes, incomingLanes);
    const auto& previousLanes = incomingLanes;

    // A change to the curve or to any of these settings repaints the whole view.
    const bool wholeView = curveChanged || shown.gridDivision != before.gridDivision || shown.rateIndex != before.rateIndex
                           || ! juce::exactlyEqual (shown.windowOffset, before.windowOffset) || shown.lanesShown != before.lanesShown
                           || shown.grReadout != before.grReadout || shown.collisionMeter != before.collisionMeter;
    if (wholeView)
        return juce::RectangleList<int> (getLocalBounds());

    juce::RectangleList<int> changed;
    const auto g = geometry();
    const int height = getHeight();
    // A column moves its lane points (632 across the width) and its gain-trace point (631 gaps
    // across); the lines to both neighbours and the strokes' width change with it.
    const auto columnX = [&g] (int i, float gaps) { return 1.0f + g.width * static_cast<float> (i) / gaps; };
    // Widens a run of changed columns by one column on each side under both spacings, then by 4 px
    // for the stroke. With width 1230 and first = 10, column 9 sits at about 18.5 px, so the
    // region starts at x = 14.
    const auto addColumns = [&] (int first, int last)
    {
        const float left = std::min (columnX (first - 1, 632.0f), columnX (first - 1, 631.0f)) - 4.0f;
        const float right = std::max (columnX (last + 1, 632.0f), columnX (last + 1, 631.0f)) + 4.0f;
        const int x = static_cast<int> (std::floor (left));
        changed.add ({ x, 0, static_cast<int> (std::ceil (right)) - x, height });
    };
    int runStart = -1;
    // The pass at i == kColumns compares nothing, so it closes a run that reaches the last column.
    for (int i = 0; i <= ShapeViewCapture::kColumns; ++i)
    {
        bool differs = false;
        for (size_t lane = 0; i < ShapeViewCapture::kColumns && lane < shownLanes.size() && ! differs; ++lane)
            differs = ! juce::exactlyEqual (shownLanes[lane][static_cast<size_t> (i)], previousLanes[lane][static_cast<size_t> (i)]);
        if (differs && runStart < 0)
            runStart = i;
        if (! differs && runStart >= 0)
        {
            addColumns (runStart, i - 1);
            runStart = -1;
        }
    }

    // Both the old and the new playhead x get a 13-px strip, so the old line is erased.
    if (! juce::exactlyEqual (shown.playhead, before.playhead))
        for (const float p : { before.playhead, shown.playhead })
        {
            const float x = 1.0f + (std::isfinite (p) ? std::clamp (p, 0.0f, 1.0f) : 0.0f) * g.width;
            changed.add ({ static_cast<int> (x) - 6, 0, 13, height });
        }
    // Repaints while the value is above 0.05 dB now or was on the previous tick, so the drop to
    // zero is drawn as well.
    if (shown.grReadout && (grSmoothed > 0.05f || previousGr > 0.05f))
        changed.add (grReadoutBounds());
    if (shown.collisionMeter && shown.bandLevels != before.bandLevels)
        changed.add (collisionMeterBounds());
    // Runs near the edges reach past the view, so the region is clipped to it.
    changed.clipTo (getLocalBounds());
    return changed;
}

void SidechainShapeView::paint (juce::Graphics& g)
{
    // The Frame holds pointers to shownCurve and shownLanes, which stay unchanged only until the
    // next refresh.
    ShapeViewPainter::Frame frame;
    frame.viewWidth = getWidth();
    frame.viewHeight = getHeight();
    frame.geometry = geometry();
    frame.curveBypassed = curveBypassed;
    frame.curve = &shownCurve;
    frame.highlight = highlight;
    frame.lanesShown = shown.lanesShown;
    frame.lanes = &shownLanes;
    frame.playhead = shown.playhead;
    frame.showGrReadout = shown.grReadout;
    frame.grSmoothedDb = grSmoothed;
    frame.autoGainDb = shown.autoGainDb;
    frame.showCollisionMeter = shown.collisionMeter;
    frame.bandLevels = shown.bandLevels;
    frame.overlayMessage = overlayMessage;
    frame.spinnerAngle = spinnerAngle;
    painter.paint (g, frame);
}
