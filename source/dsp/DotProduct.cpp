#include "dsp/DotProduct.h"

#include "dsp/CpuFeatures.h"
#include "dsp/VectorLanes.h"

#if LUMETTA_X86_KERNELS
 #include <immintrin.h>
#endif

namespace lumetta
{
namespace
{
void convolvePortable (const double* h, int taps, const double* x, float* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        double acc = 0.0;
        for (int j = 0; j < taps; ++j)
            acc += h[j] * x[i + j];
        out[i] = static_cast<float> (acc);
    }
}

#if LUMETTA_X86_KERNELS
using Avx2Doubles = dsp::VectorLanes<4>::Doubles;
using Avx512Doubles = dsp::VectorLanes<8>::Doubles;

// acc + t · v rounded once. A multiply and an add written out are fused only where the compiler
// chooses to, so the fused operation is asked for by name.
__attribute__ ((target ("avx2,fma"))) inline void multiplyAdd (Avx2Doubles& acc, double t, const Avx2Doubles& v) noexcept
{
    acc = _mm256_fmadd_pd (_mm256_set1_pd (t), v, acc);
}

__attribute__ ((target ("avx512f"))) inline void multiplyAdd (Avx512Doubles& acc, double t, const Avx512Doubles& v) noexcept
{
    acc = _mm512_fmadd_pd (_mm512_set1_pd (t), v, acc);
}

// 4·N outputs at a time: each tap is broadcast once and multiplied into four registers of N
// running sums each, against 4·N consecutive inputs. Returns how many outputs it wrote.
template <int N>
LUMETTA_KERNEL_INLINE int convolveLanes (const double* h, int taps, const double* x, float* out, int count) noexcept
{
    using Doubles = typename dsp::VectorLanes<N>::Doubles;
    using Floats = typename dsp::VectorLanes<N>::Floats;

    int i = 0;
    for (; i + 4 * N <= count; i += 4 * N)
    {
        Doubles a0 {}, a1 {}, a2 {}, a3 {};
        const double* xi = x + i;
        for (int j = 0; j < taps; ++j)
        {
            Doubles v0, v1, v2, v3;
            dsp::loadLanes (v0, xi + j);
            dsp::loadLanes (v1, xi + j + N);
            dsp::loadLanes (v2, xi + j + 2 * N);
            dsp::loadLanes (v3, xi + j + 3 * N);
            multiplyAdd (a0, h[j], v0);
            multiplyAdd (a1, h[j], v1);
            multiplyAdd (a2, h[j], v2);
            multiplyAdd (a3, h[j], v3);
        }
        dsp::storeLanes (out + i, __builtin_convertvector (a0, Floats));
        dsp::storeLanes (out + i + N, __builtin_convertvector (a1, Floats));
        dsp::storeLanes (out + i + 2 * N, __builtin_convertvector (a2, Floats));
        dsp::storeLanes (out + i + 3 * N, __builtin_convertvector (a3, Floats));
    }
    return i;
}

// Four doubles a register: sixteen outputs at a time.
__attribute__ ((target ("avx2,fma"))) void convolveAvx2 (const double* h, int taps, const double* x, float* out, int count) noexcept
{
    const int done = convolveLanes<4> (h, taps, x, out, count);
    convolvePortable (h, taps, x + done, out + done, count - done);
}

// Eight doubles a register: 32 outputs at a time.
__attribute__ ((target ("avx512f"))) void convolveAvx512 (const double* h, int taps, const double* x, float* out, int count) noexcept
{
    const int done = convolveLanes<8> (h, taps, x, out, count);
    convolveAvx2 (h, taps, x + done, out + done, count - done);
}
#endif

using Kernel = void (*) (const double*, int, const double*, float*, int) noexcept;

Kernel chooseKernel() noexcept
{
   #if LUMETTA_X86_KERNELS
    if (dsp::cpuFeatures().avx512f)
        return convolveAvx512;
    if (dsp::cpuFeatures().avx2 && dsp::cpuFeatures().fma)
        return convolveAvx2;
   #endif
    return convolvePortable;
}

// Chosen once at load time, so the audio thread never runs an initialisation guard.
const Kernel kernel = chooseKernel();
} // namespace

void convolve (const double* h, int taps, const double* x, float* out, int count) noexcept
{
    kernel (h, taps, x, out, count);
}
} // namespace lumetta
