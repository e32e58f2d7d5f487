/*
 * Probes the processor once, in a function-local static, so every later call reads cached flags;
 * in builds without the x86 kernels every flag stays false.
 */
#include "dsp/CpuFeatures.h"

namespace lumetta::dsp
{
const CpuFeatures& cpuFeatures() noexcept
{
    static const CpuFeatures features = []
    {
        CpuFeatures f;
       #if LUMETTA_X86_KERNELS
        __builtin_cpu_init();
        f.avx2 = __builtin_cpu_supports ("avx2");
        f.fma = __builtin_cpu_supports ("fma");
        f.avx512f = __builtin_cpu_supports ("avx512f");
       #endif
        return f;
    }();
    return features;
}
} // namespace lumetta::dsp
