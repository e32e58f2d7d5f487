#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the fuzz targets, shared by the libFuzzer executables and by the replay test that
// runs the committed seed corpus in the ordinary test suite. Each aborts on a broken invariant.
namespace lumetta::fuzz
{
// Any bytes as a saved state: no crash, no out-of-bounds read, nothing non-finite left behind, and
// what is then saved restores to the same bytes. JUCE must be initialised by the caller.
void savedState (const std::uint8_t* data, std::size_t size);

// Any text as a curve: a curve the parser accepts survives its own text form.
void curveText (const std::uint8_t* data, std::size_t size);

// Any bytes as a preset library file: every preset read has a curve that loads again, and what
// was read is written and reads back the same.
void presetLibrary (const std::uint8_t* data, std::size_t size);

// Any bytes as a downloaded manifest and as the shared update cache: no crash, no deep recursion,
// and a build only from a manifest within its bounds.
void updateManifest (const std::uint8_t* data, std::size_t size);
} // namespace lumetta::fuzz
