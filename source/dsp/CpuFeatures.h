#pragma once

// Vector kernels are compiled per target where the compiler can (x86-64 with GCC or Clang) and
// chosen at run time from what the processor offers.
#if defined(__x86_64__) && defined(__GNUC__)
 #define LUMETTA_X86_KERNELS 1
#else
 #define LUMETTA_X86_KERNELS 0
#endif

namespace lumetta::dsp
{
struct CpuFeatures
{
    bool avx2 = false, fma = false, avx512f = false;
};

// What this processor offers, read once (at the first call); every kernel choice goes through it.
const CpuFeatures& cpuFeatures() noexcept;
} // namespace lumetta::dsp
