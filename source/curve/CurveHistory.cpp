/*
 * Keeps the live curve and a bounded undo stack under one lock, and records the quick tile the
 * curve last came from; apply pushes the old curve before replacing it, undo restores the newest
 * copy.
 */
#include "curve/CurveHistory.h"

#include <algorithm>

namespace dowsen
{
CurveHistory::CurveHistory() : curve (CurveModel::makeFactoryPreset (0)) {}

void CurveHistory::push()
{
    const juce::ScopedLock held (lock);
    undoStack.push_back (curve);
    // Dropping the front keeps at most kMaxUndo (64) copies.
    if (undoStack.size() > kMaxUndo)
        undoStack.erase (undoStack.begin());
}

bool CurveHistory::undo()
{
    {
        const juce::ScopedLock held (lock);
        if (undoStack.empty())
            return false;
        curve = std::move (undoStack.back());
        undoStack.pop_back();
    }
    // The restored curve matches no tile.
    activeTile = -1;
    return true;
}

void CurveHistory::apply (const CurveModel& shape, int index)
{
    push();
    {
        const juce::ScopedLock held (lock);
        curve = shape;
    }
    activeTile = std::min (index, CurveModel::numFactoryPresets() - 1);
}

bool CurveHistory::canUndo() const
{
    const juce::ScopedLock held (lock);
    return ! undoStack.empty();
}

void CurveHistory::sample (float* table, int count) const
{
    const juce::ScopedLock held (lock);
    for (int i = 0; i < count; ++i)
        table[i] = curve.evaluate (static_cast<float> (i) / static_cast<float> (count - 1));
}
} // namespace dowsen
