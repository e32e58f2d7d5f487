/*
 * Entry point that lets libFuzzer drive the update manifest target.
 */
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    lumetta::fuzz::updateManifest (data, size);
    return 0;
}
