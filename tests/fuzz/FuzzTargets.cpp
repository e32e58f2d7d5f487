/*
 * Feeds arbitrary bytes to the plugin's state restore, curve text parser, preset library reader
 * and update manifest reader, then checks invariants on whatever each accepts. Every check goes
 * through require, which prints the broken invariant to stderr and aborts, so both a libFuzzer run
 * and the replay test see a crash. Three of the targets also check a round trip: what was read is
 * saved or written, read again and compared with the first reading.
 */
#include "fuzz/FuzzTargets.h"

#include "curve/CurveModel.h"
#include "curve/PresetLibraryFile.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "updates/BoundedJson.h"
#include "updates/PublishedBuild.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lumetta::fuzz
{
namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

void require (bool ok, const char* what)
{
    if (! ok)
        fail (what);
}

juce::MemoryBlock save (LumettaAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

void savedState (const std::uint8_t* data, std::size_t size)
{
    LumettaAudioProcessor p;
    // Input over 1 << 24 bytes (16 MiB) is cut to that length so the size fits the int the restore
    // call takes.
    p.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, 1u << 24)));

    for (const char* id : lumetta::param::kAll)
    {
        const float v = p.parameters.getParameter (id)->getValue();
        require (std::isfinite (v) && v >= 0.0f && v <= 1.0f, id);
    }
    require (std::isfinite (p.getCurrentDelayMs()) && std::abs (p.getCurrentDelayMs()) <= 10.0f, "current delay");
    require (std::isfinite (p.allPassFreqHz.load()), "all-pass frequency");
    require (std::isfinite (p.allPassQ.load()), "all-pass Q");
    require (p.activeTile.load() >= -1 && p.activeTile.load() <= 7, "active tile");
    for (const float v : p.getShapeTables().acquire())
        require (std::isfinite (v), "shape table");

    // Whatever was restored is saved and restored again without change.
    const auto first = save (p);
    // A fresh processor restores the saved block, so nothing the fuzzed input left behind in p can
    // make the comparison pass.
    LumettaAudioProcessor q;
    q.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    require (save (q) == first, "state round trip");
}

void curveText (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    dowsen::CurveModel curve;
    // A rejected parse must leave the curve equal to a default-constructed one: a failed load
    // changes nothing.
    if (! curve.fromString (text))
    {
        require (curve == dowsen::CurveModel(), "a failed parse changed the curve");
        return;
    }
    require (curve.points.size() >= 2, "fewer than two points accepted");
    dowsen::CurveModel again;
    require (again.fromString (curve.toString()), "accepted curve does not survive its text form");
    require (again.points.size() == curve.points.size(), "point count changed");
    for (std::size_t i = 0; i < curve.points.size(); ++i)
    {
        require (std::abs (again.points[i].phase - curve.points[i].phase) <= 1.0e-6f, "phase changed");
        require (std::abs (again.points[i].gain - curve.points[i].gain) <= 1.0e-6f, "gain changed");
        require (std::abs (again.points[i].bend - curve.points[i].bend) <= 1.0e-6f, "bend changed");
    }
    // 65 samples run from phase 0/64 = 0 to 64/64 = 1, so both ends of the cycle are evaluated.
    for (int i = 0; i <= 64; ++i)
        require (std::isfinite (curve.evaluate (static_cast<float> (i) / 64.0f)), "evaluate");
}

void presetLibrary (const std::uint8_t* data, std::size_t size)
{
    using Kind = dowsen::LibraryReading::Kind;
    const auto reading = dowsen::readLibrary (data, size);
    // The bytes are already in memory, so unreadable must never be reported; a damaged reading
    // must then carry no presets and no slots.
    require (reading.kind != Kind::unreadable, "bytes in memory called unreadable");
    if (reading.kind == Kind::damaged)
    {
        require (reading.presets.empty() && ! reading.hasSlots, "a damaged file gave presets");
        return;
    }
    for (const auto& preset : reading.presets)
    {
        require (preset.curve.points.size() >= 2, "a curve of fewer than two points accepted");
        dowsen::CurveModel again;
        require (again.fromString (preset.curve.toString()) && again == preset.curve, "an accepted curve does not load again");
    }

    // Writing and then rereading must give the library kind without the slot form, even when the
    // input had slots, and keep every name, curve and star in order.
    juce::MemoryOutputStream written;
    dowsen::writeLibrary (reading.presets, written);
    const auto reread = dowsen::readLibrary (written.getData(), written.getDataSize());
    require (reread.kind == Kind::library && ! reread.hasSlots, "the written library does not read as one");
    require (reread.presets.size() == reading.presets.size(), "the preset count changed");
    for (std::size_t i = 0; i < reread.presets.size(); ++i)
    {
        require (reread.presets[i].name == reading.presets[i].name, "a name changed");
        require (reread.presets[i].curve == reading.presets[i].curve, "a curve changed");
        require (reread.presets[i].starred == reading.presets[i].starred, "a star changed");
    }
    // A second write of the reread presets must match the first write byte for byte.
    juce::MemoryOutputStream rewritten;
    dowsen::writeLibrary (reread.presets, rewritten);
    require (rewritten.getDataSize() == written.getDataSize()
                 && std::memcmp (rewritten.getData(), written.getData(), written.getDataSize()) == 0,
             "writing what was written changes it");
}

void updateManifest (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    // A build of 0 passes unchecked; any other must lie in 1 to 1,000,000 and come only from text
    // no longer than kMaxManifestBytes.
    const int build = updates::publishedBuild (text, "linux");
    require (build == 0 || (build >= 1 && build <= 1'000'000), "build out of range");
    require (build == 0 || size <= static_cast<std::size_t> (updates::kMaxManifestBytes), "oversized manifest accepted");
    require (build == updates::publishedBuild (text, "linux"), "not the same answer twice");
    if (build != 0)
        require (static_cast<int> (updates::parseBoundedJson (text, 8)["build"]) == build, "build read from elsewhere");

    // The cache file's reading: any text, up to its own larger bounds.
    updates::parseBoundedJson (text, 16);
}
} // namespace lumetta::fuzz
