// The shape view's mouse gestures on a real processor: each edit lands in the curve and in the
// table the audio thread plays, one undo step per gesture, and nothing else changes the curve.

#include "helpers/ShapeViewRig.h"
#include "helpers/SyntheticMouse.h"
#include "helpers/TransportRig.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using dowsen::CurveModel;
using dowsen::CurvePoint;

namespace
{
// The left button alone, and the left button with Shift so that points are placed off the
// sixteenth-of-a-cycle grid.
const auto kLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto kShiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Builds a curve from points given as phase, gain and a third value; every other field keeps its
// default.
CurveModel curveOf (std::vector<CurvePoint> points)
{
    CurveModel c;
    c.points = std::move (points);
    return c;
}

// The tests use kClassic as two points and kPunch as three, with kPunch's middle point at phase
// 0.45 and gain 1.
const CurveModel kClassic = CurveModel::makeFactoryPreset (0);
const CurveModel kPunch = CurveModel::makeFactoryPreset (2);
// Not periodic on purpose: a delete at either end shows which gain the new end point takes.
const CurveModel kThreeGains = curveOf ({ { 0.0f, 0.2f, 0.0f }, { 0.5f, 0.9f, 0.0f }, { 1.0f, 0.6f, 0.0f } });

void setParameter (LumettaAudioProcessor& p, const char* id, float plainValue)
{
    // The cast fails for an id that is not a ranged parameter; ASSERT then returns from this
    // helper only, while the calling test is still marked failed.
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    ASSERT_NE (param, nullptr) << id;
    // The plain value is mapped to 0..1 through the parameter's own range before the host is
    // notified.
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

float parameter (LumettaAudioProcessor& p, const char* id)
{
    // Reads the stored plain value, not the normalised one.
    return p.parameters.getRawParameterValue (id)->load();
}

// The gain the view reads at the height it draws `gain`: exact to a float's last bit.
float gainAtDrawnHeight (const ShapeViewRig& rig, float gain)
{
    // Expected curves are compared exactly, so gains come from the same yForGain and gainAt round
    // trip the view makes, not from the literal.
    const auto g = rig.view.geometry();
    return g.gainAt (g.yForGain (gain));
}
} // namespace

TEST (ShapeViewMouse, AClickAddsAPointThatFollowsTheDragAndOneUndoTakesItAway)
{
    // When snapped, 0.37 rounds to 0.375 (6/16) and 0.6 to 0.625 (10/16); with Shift both stay
    // where they were pressed.
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        float addedPhase, draggedPhase;
    };
    // SNAP is on by default: a click lands on the nearest sixteenth of the cycle, unless Shift.
    for (const auto& c : { Case { "snapped", kLeft, 0.375f, 0.625f }, Case { "Shift", kShiftLeft, 0.37f, 0.6f } })
    {
        SCOPED_TRACE (c.name);
        LumettaAudioProcessor p;
        ShapeViewRig rig (p);
        rig.press (rig.at (0.37f, 0.8f), c.mods);
        // The new point falls between kClassic's two points, so it is index 1, the one the drag
        // then moves.
        EXPECT_EQ (rig.view.getHighlight().dragPoint, 1);
        rig.expectCurve (curveOf ({ kClassic.points[0], { c.addedPhase, gainAtDrawnHeight (rig, 0.8f), 0.0f }, kClassic.points[1] }));
        // Adding a point is an edit, so no preset tile stays active.
        EXPECT_EQ (p.activeTile.load(), -1);

        rig.dragTo (rig.at (0.6f, 0.6f), c.mods);
        rig.release (rig.at (0.6f, 0.6f));
        rig.expectCurve (curveOf ({ kClassic.points[0], { c.draggedPhase, gainAtDrawnHeight (rig, 0.6f), 0.0f }, kClassic.points[1] }));
        EXPECT_EQ (rig.view.getHighlight().dragPoint, -1);

        // Press, drag and release make one undo step, and a fresh processor has nothing below it.
        ASSERT_TRUE (p.undoCurveEdit());
        rig.expectCurve (kClassic);
        EXPECT_FALSE (p.hasCurveUndo());
    }
}

TEST (ShapeViewMouse, DraggedEndPointsCarryTheirGainToTheOtherEndAndNoPointPassesItsNeighbour)
{
    // The gain of a dragged end point is copied to the other end, and the third value stays with
    // the first point. A middle point stops a gap inside either end, and an end point stops a gap
    // short of the middle point.
    struct Case
    {
        const char* name;
        CurveModel curve;
        int point;
        float toPhase, toGain;
        CurveModel expected;
    };
    // The phase distance the expected curves keep between a dragged point and the neighbour or
    // window end it stops at.
    constexpr float gap = 0.0001f;
    const Case cases[] {
        { "first point up", kClassic, 0, 0.0f, 0.7f, curveOf ({ { 0.0f, 0.7f, 0.45f }, { 1.0f, 0.7f, 0.0f } }) },
        { "last point down", kClassic, 1, 1.0f, 0.3f, curveOf ({ { 0.0f, 0.3f, 0.45f }, { 1.0f, 0.3f, 0.0f } }) },
        { "first point in", kClassic, 0, 0.25f, 0.0f, curveOf ({ { 0.25f, 0.0f, 0.45f }, { 1.0f, 0.0f, 0.0f } }) },
        { "middle past the end", kPunch, 1, 1.5f, 1.0f, curveOf ({ { 0.0f, 0.0f, 0.55f }, { 1.0f - gap, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }) },
        { "middle past the start", kPunch, 1, -0.5f, 1.0f, curveOf ({ { 0.0f, 0.0f, 0.55f }, { gap, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }) },
        { "first past the middle", kPunch, 0, 0.8f, 0.0f, curveOf ({ { 0.45f - gap, 0.0f, 0.55f }, { 0.45f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }) },
        { "last past the middle", kPunch, 2, 0.2f, 1.0f, curveOf ({ { 0.0f, 1.0f, 0.55f }, { 0.45f, 1.0f, 0.0f }, { 0.45f + gap, 1.0f, 0.0f } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumettaAudioProcessor p;
        // The second argument is the tile index that activeTile reports afterwards.
        p.applyPresetCurve (c.curve, -1);
        ShapeViewRig rig (p);
        // Shift keeps the drag off the grid, so the expected phases are exact.
        rig.press (rig.atPoint (c.curve.points[static_cast<size_t> (c.point)]), kShiftLeft);
        // Asserted because a press that missed the point would add a new one instead of dragging
        // it.
        ASSERT_EQ (rig.view.getHighlight().dragPoint, c.point);
        rig.dragTo (rig.at (c.toPhase, c.toGain), kShiftLeft);
        rig.release (rig.at (c.toPhase, c.toGain));
        rig.expectCurve (c.expected);
    }
}

TEST (ShapeViewMouse, DoubleClicksDeleteOldPointsKeepNewOnesAndStraightenHandles)
{
    // Phase 0.5 is on the sixteenth grid, so snapping leaves the added point where it was clicked.
    // A double-click on kClassic's curve at 0.5 sets the first point's third value from 0.45 to 0.
    struct Case
    {
        const char* name;
        CurveModel curve;
        float phase, gain;
        CurveModel expected;
    };
    const Case cases[] {
        // The double-click's first click adds the point; its second must not take it away again.
        { "on empty space", kClassic, 0.5f, 0.9f, curveOf ({ kClassic.points[0], { 0.5f, 0.9f, 0.0f }, kClassic.points[1] }) },
        { "on a point", kPunch, 0.45f, 1.0f, curveOf ({ kPunch.points[0], kPunch.points[2] }) },
        { "on a handle", kClassic, 0.5f, kClassic.evaluate (0.5f), curveOf ({ { 0.0f, 0.0f, 0.0f }, kClassic.points[1] }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumettaAudioProcessor p;
        p.applyPresetCurve (c.curve, -1);
        ShapeViewRig rig (p);
        rig.doubleClick (rig.at (c.phase, c.gain));
        rig.expectCurve (c.expected);
    }
}

TEST (ShapeViewMouse, ASecondaryClickDeletesAPointButNeverBelowTwoAndOpensTheMenuElsewhere)
{
    // Deleting an end point makes its neighbour the new end, and that point takes the other end's
    // gain: removing the first gives {0.5, 0.6}, removing the last gives {0.5, 0.2}. A two-point
    // curve refuses the delete.
    struct Case
    {
        const char* name;
        CurveModel curve;
        int point; // -1: empty space
        CurveModel expected;
        int menus;
    };
    const Case cases[] {
        { "two-point curve", kClassic, 0, kClassic, 0 },
        { "middle point", kThreeGains, 1, curveOf ({ kThreeGains.points[0], kThreeGains.points[2] }), 0 },
        { "first point", kThreeGains, 0, curveOf ({ { 0.5f, 0.6f, 0.0f }, kThreeGains.points[2] }), 0 },
        { "last point", kThreeGains, 2, curveOf ({ kThreeGains.points[0], { 0.5f, 0.2f, 0.0f } }), 0 },
        { "empty space", kThreeGains, -1, kThreeGains, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumettaAudioProcessor p;
        // Tile 3 is marked active so that the check below shows whether the click counted as an
        // edit.
        p.applyPresetCurve (c.curve, 3);
        ShapeViewRig rig (p);
        // A case removes a point exactly when its expected curve differs from the one it starts
        // with.
        const bool removes = ! (c.expected == c.curve);
        // {0.25, 0.95} serves as empty space, away from every kThreeGains point and its line.
        rig.secondaryClick (rig.atPoint (c.point >= 0 ? c.curve.points[static_cast<size_t> (c.point)] : CurvePoint { 0.25f, 0.95f, 0.0f }));
        rig.expectCurve (c.expected);
        EXPECT_EQ (rig.view.menusShown, c.menus);
        // Only a delete that removed something is an edit: undoable, and no longer the tile's
        // shape. Below it lies the preset load.
        EXPECT_EQ (p.activeTile.load(), removes ? -1 : 3);
        ASSERT_TRUE (p.undoCurveEdit());
        // Without a removal, the only undo step is the preset load, and undoing it restores
        // kClassic, the curve a new processor starts with.
        rig.expectCurve (removes ? c.curve : kClassic);
        EXPECT_EQ (p.hasCurveUndo(), removes);
    }
}

TEST (ShapeViewMouse, AtSixteenCyclesPerWindowEveryCopyOfTheCurveCanBeEdited)
{
    LumettaAudioProcessor p;
    // Division 4 with rate 1/16 gives sixteen cycles of 64 px each.
    p.displayDivision = 4; // one bar
    setParameter (p, lumetta::param::scRate, 0.0f); // 1/16
    ShapeViewRig rig (p);
    ASSERT_EQ (rig.view.geometry().cycleCount(), 16);
    for (int k = 0; k < 16; ++k)
    {
        SCOPED_TRACE (k);
        // The third argument of at picks copy k; every copy edits the one shared curve.
        rig.press (rig.at (0.5f, 0.9f, k));
        rig.dragTo (rig.at (0.75f, 0.6f, k));
        rig.release (rig.at (0.75f, 0.6f, k));
        rig.expectCurve (curveOf ({ kClassic.points[0], { 0.75f, gainAtDrawnHeight (rig, 0.6f), 0.0f }, kClassic.points[1] }));
        ASSERT_TRUE (p.undoCurveEdit());

        // The end points keep their wider grip in every copy, on either side of a cycle boundary.
        for (const int point : { 0, 1 })
        {
            // Presses 12 px inside copy k from its left and right ends, next to the boundaries it
            // shares with copies k - 1 and k + 1.
            rig.press (rig.at (kClassic.points[static_cast<size_t> (point)].phase, kClassic.points[static_cast<size_t> (point)].gain, k)
                       + juce::Point<float> (point == 0 ? 12.0f : -12.0f, 0.0f));
            EXPECT_EQ (rig.view.getHighlight().dragPoint, point);
            rig.release ({});
        }
        // Each end-point press leaves one undo step even though nothing moved, so two undos bring
        // back kClassic.
        ASSERT_TRUE (p.undoCurveEdit());
        ASSERT_TRUE (p.undoCurveEdit());
        rig.expectCurve (kClassic);
    }
}

TEST (ShapeViewMouse, WithTheCurveBypassedOnlyTheMenuOpens)
{
    LumettaAudioProcessor p;
    p.applyPresetCurve (kPunch, 2);
    ShapeViewRig rig (p);
    rig.view.setCurveBypassed (true);
    const auto point = rig.at (0.45f, 1.0f);
    const auto empty = rig.at (0.7f, 0.3f);
    // Phase 0.225 is the middle of kPunch's first segment, where its handle sits.
    const auto handle = rig.at (0.225f, kPunch.evaluate (0.225f));

    rig.view.mouseMove (mouseEventAt (rig.view, point));
    EXPECT_EQ (rig.view.getHighlight().hoverPoint, -1);
    rig.click (empty);
    rig.press (point);
    rig.dragTo (empty);
    rig.release (empty);
    rig.doubleClick (point);
    rig.doubleClick (handle);
    // While bypassed, primary clicks, drags and double-clicks neither edit nor open the menu;
    // secondary clicks on a point and on empty space each open it.
    EXPECT_EQ (rig.view.menusShown, 0);
    rig.secondaryClick (point);
    rig.secondaryClick (empty);
    EXPECT_EQ (rig.view.menusShown, 2);

    rig.expectCurve (kPunch);
    // The tile from the preset load stays active because no edit happened.
    EXPECT_EQ (p.activeTile.load(), 2);
    EXPECT_TRUE (p.undoCurveEdit()); // the preset load, nothing after it
    EXPECT_FALSE (p.hasCurveUndo());
}

TEST (ShapeViewMouse, TheDisplayMenuTogglesTheReadoutsThatTheProjectKeepsAndSetsTheAutoTarget)
{
    LumettaAudioProcessor p;
    ShapeViewRig rig (p);
    // Maps each menu item id to its tick state, skipping id 0, which entries without an id carry.
    const auto ticked = [&rig]
    {
        std::map<int, bool> ticks;
        const auto menu = rig.view.createDisplayMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID != 0)
                ticks[it.getItem().itemID] = it.getItem().isTicked;
        return ticks;
    };
    // By default neither readout (1, 2) is ticked, and target item 12 is.
    EXPECT_EQ (ticked(), (std::map<int, bool> { { 1, false }, { 2, false }, { 10, false }, { 11, false }, { 12, true }, { 13, false }, { 14, false }, { 15, false } }));

    // Each target choice writes its dB value to scAutoTargetDb and leaves exactly that item ticked
    // among 10 to 15.
    for (size_t k = 0; k < SidechainShapeView::kTargets.size(); ++k)
    {
        const int item = SidechainShapeView::kFirstTargetItem + static_cast<int> (k);
        rig.view.applyDisplayMenuChoice (item);
        EXPECT_NEAR (parameter (p, lumetta::param::scAutoTargetDb), SidechainShapeView::kTargets[k].db, 1.0e-4f) << item;
        const auto ticks = ticked();
        for (int other = 10; other <= 15; ++other)
            EXPECT_EQ (ticks.at (other), other == item) << item << " " << other;
    }

    // The readout items toggle flags kept on the processor, one flag per item.
    rig.view.applyDisplayMenuChoice (SidechainShapeView::kGrReadoutItem);
    EXPECT_TRUE (p.showGrReadout.load());
    EXPECT_FALSE (p.showCollisionMeter.load());
    rig.view.applyDisplayMenuChoice (SidechainShapeView::kCollisionMeterItem);
    EXPECT_TRUE (ticked().at (1) && ticked().at (2));

    // Saving and restoring into a new processor keeps both flags, so the project stores them.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    LumettaAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (restored.showGrReadout.load());
    EXPECT_TRUE (restored.showCollisionMeter.load());

    // Choosing the item again turns the readout back off.
    rig.view.applyDisplayMenuChoice (SidechainShapeView::kGrReadoutItem);
    EXPECT_FALSE (p.showGrReadout.load());
}

TEST (ShapeViewMouse, AnAreaTooLowForTheMarginsGivesEveryMouseGainZero)
{
    for (const int height : { 17, 18 }) // plot heights 15 and 16
        for (const float y : { 1.0f, 9.0f, 15.0f })
        {
            SCOPED_TRACE (juce::String (height) + " " + juce::String (y));
            LumettaAudioProcessor p;
            ShapeViewRig rig (p, ShapeViewRig::kWidth, height);
            // x 1020 is at the right end of the 1024 px plot, so the press grabs the last point,
            // index 1.
            rig.press ({ 1020.0f, 9.0f });
            ASSERT_EQ (rig.view.getHighlight().dragPoint, 1);
            rig.dragTo ({ 1020.0f, y });
            // Every y reads gain 0, so both the grabbed end and the first point end at gain 0.
            rig.expectCurve (curveOf ({ { 0.0f, 0.0f, 0.45f }, { 1.0f, 0.0f, 0.0f } }));
        }
}

TEST (ShapeViewMouse, ADragWhoseCurveWasReplacedMeanwhileChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (LumettaAudioProcessor&)> replace;
        CurveModel expected;
    };
    // A saved project whose curve has two points: the dragged index 1 is still a valid index there.
    juce::MemoryBlock twoPointProject;
    {
        LumettaAudioProcessor saved;
        saved.applyPresetCurve (CurveModel::makeFactoryPreset (6), 6);
        saved.getStateInformation (twoPointProject);
    }
    // Each replacement comes from outside the view: an undo, a preset load or a project restore.
    // Afterwards the curve must be exactly what that replacement set.
    const Case cases[] {
        { "undo", [] (LumettaAudioProcessor& p) { p.undoCurveEdit(); }, kPunch },
        { "preset", [] (LumettaAudioProcessor& p) { p.applyPresetCurve (CurveModel::makeFactoryPreset (5), 5); }, CurveModel::makeFactoryPreset (5) },
        { "project restore",
          [&twoPointProject] (LumettaAudioProcessor& p) { p.setStateInformation (twoPointProject.getData(), static_cast<int> (twoPointProject.getSize())); },
          CurveModel::makeFactoryPreset (6) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumettaAudioProcessor p;
        p.applyPresetCurve (kPunch, 2);
        ShapeViewRig rig (p);
        // The press lands on kPunch's middle point, so the drag holds index 1.
        rig.press (rig.at (0.45f, 1.0f));
        rig.dragTo (rig.at (0.5f, 0.5f));
        // The curve is replaced between two moves of the same drag; the later move and the release
        // must leave the replacement as it is.
        c.replace (p);
        rig.dragTo (rig.at (0.8f, 0.2f));
        rig.release (rig.at (0.8f, 0.2f));
        rig.expectCurve (c.expected);
    }
}

TEST (ShapeViewMouse, TheOutputFollowsADrawnCurveOverTheNextBeat)
{
    TransportRig rig; // 120 BPM, playing: one duck cycle per beat of 24000 samples
    rig.harness.setParameter (lumetta::param::dowsenOn, 1.0f);
    const auto linear = CurveModel::makeFactoryPreset (6);
    rig.processor().applyPresetCurve (linear, 6);
    ShapeViewRig view (rig.processor());

    // With the bass held at 0.5 the output is half the duck gain. Each cycle starts where a beat
    // leaves the processor, its 960-sample latency after the beat came in; the second of two
    // beats is measured, the first lets the gain settle.
    const auto expectGainOverOneBeat = [&rig] (const CurveModel& curve)
    {
        std::vector<float> out;
        // 48000 samples make two beats, with the bass input held at 0.5 throughout.
        rig.run (48000, [] (std::int64_t) { return 0.5f; }, {}, &out);
        for (int j = 1; j < 16; ++j)
        {
            const float phase = static_cast<float> (j) / 16.0f;
            // 1500 samples is a sixteenth of the 24000-sample beat: j = 4 reads sample 24000 + 960
            // + 6000 = 30960, at phase 0.25, and dividing by 0.5 gives the gain.
            EXPECT_NEAR (out[static_cast<size_t> (24000 + 960 + j * 1500)] / 0.5f, curve.evaluate (phase), 0.01f) << phase;
        }
    };
    expectGainOverOneBeat (linear);

    // The press adds a point snapped to 0.375, and the drag moves it to 0.25, which lies on the
    // grid, so the expected phase is exact.
    view.press (view.at (0.37f, 0.9f));
    view.dragTo (view.at (0.25f, 0.9f));
    view.release (view.at (0.25f, 0.9f));
    const auto drawn = curveOf ({ linear.points[0], { 0.25f, gainAtDrawnHeight (view, 0.9f), 0.0f }, linear.points[1] });
    view.expectCurve (drawn);
    // The same measurement now follows the drawn curve, showing that the mouse edit reached the
    // table used during processing.
    expectGainOverOneBeat (drawn);
}
