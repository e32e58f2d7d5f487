#include "curve/PresetLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kPresets = 5000;

// A library as a heavy user might collect it: 5,000 presets of two to six points each, one in
// seven starred, in a file of its own that goes when the benchmark ends.
struct LargeLibrary
{
    LargeLibrary()
    {
        std::vector<dowsen::Preset> presets;
        juce::Random random (5000);
        for (int k = 0; k < kPresets; ++k)
        {
            dowsen::CurveModel curve;
            const int points = 2 + k % 5;
            curve.points.clear();
            for (int i = 0; i < points; ++i)
                curve.points.push_back ({ static_cast<float> (i) / static_cast<float> (points - 1),
                                          i == 0 || i == points - 1 ? 0.0f : random.nextFloat(), random.nextFloat() * 2.0f - 1.0f });
            presets.push_back ({ curve, "SHAPE " + juce::String (k + 1), k % 7 == 0 });
        }
        ok = dowsen::writeLibraryFile (file.getFile(), presets);
    }

    const juce::TemporaryFile file { ".xml" };
    bool ok = false;
};

// What opening the editor costs: the whole library read from its file.
void loadLibraryOfFiveThousand (benchmark::State& state)
{
    const LargeLibrary large;
    if (! large.ok)
    {
        state.SkipWithError ("cannot write the library");
        return;
    }
    for (auto _ : state)
    {
        dowsen::PresetLibrary library (large.file.getFile());
        library.loadLibrary();
        benchmark::DoNotOptimize (library.getPresets().data());
    }
    state.counters["bytes"] = static_cast<double> (large.file.getFile().getSize());
}

// What one star toggle costs at that size: the lock, the file read again, the change, the write
// through a temporary file and the rename.
void starToggleInLibraryOfFiveThousand (benchmark::State& state)
{
    const LargeLibrary large;
    dowsen::PresetLibrary library (large.file.getFile());
    library.loadLibrary();
    if (! large.ok || library.getPresets().size() != kPresets)
    {
        state.SkipWithError ("cannot write the library");
        return;
    }
    for (auto _ : state)
    {
        const auto seen = library.getPresets()[2500];
        if (library.setStarred (seen, 2500, ! seen.starred).outcome != dowsen::PresetLibrary::Outcome::saved)
            state.SkipWithError ("the change was not saved");
    }
}
} // namespace

BENCHMARK (loadLibraryOfFiveThousand)->Unit (benchmark::kMillisecond);
BENCHMARK (starToggleInLibraryOfFiveThousand)->Unit (benchmark::kMillisecond);
