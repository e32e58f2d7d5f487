#pragma once

#include "curve/CurveModel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace dowsen
{
// The live duck curve with its undo stack and the quick tile it was last loaded from. Every
// change goes through here; the processor then hands the resampled curve to the audio thread,
// which never takes the lock.
class CurveHistory
{
public:
    CurveHistory();

    // Guarded by lock, which is recursive: the state restore changes the curve while holding it.
    CurveModel curve;
    juce::CriticalSection lock;
    // The quick tile whose shape was last loaded, or -1 once the curve was changed otherwise.
    std::atomic<int> activeTile { 0 };

    // A copy of the curve onto the stack before a change; the oldest goes beyond kMaxUndo.
    void push();
    // The newest copy back into the curve; false when there is none.
    bool undo();
    // A shape loaded from quick tile `index` (or -1 from elsewhere), undoable.
    void apply (const CurveModel& shape, int index);
    // After the curve was changed in place under the lock.
    void edited() noexcept { activeTile = -1; }
    bool canUndo() const;
    // The curve at `count` evenly spaced points from 0 to 1, evaluated under the lock.
    void sample (float* table, int count) const;

    static constexpr size_t kMaxUndo = 64;

private:
    std::vector<CurveModel> undoStack; // oldest first
};
} // namespace dowsen
