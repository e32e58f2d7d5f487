#include "analysis/CorrelationKernels.h"

#include "dsp/AllPassDesign.h"
#include "dsp/CpuFeatures.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if LUMETTA_X86_KERNELS
 #include <immintrin.h>
#endif

namespace lumetta::phasesearch
{
AllPassCoefficients allPassCoefficients (float freqHz, float q, double sampleRate) noexcept
{
    const auto design = lumetta::dsp::designAllPass (freqHz, q, sampleRate);
    return { static_cast<float> (design.a1), static_cast<float> (design.a2) };
}

namespace
{
// The i with both x[i] and y[i + lag] inside the buffers.
struct PairRange
{
    int begin = 0, end = 0;
};

PairRange pairRange (int count, int lag) noexcept
{
    const std::int64_t n = std::max (count, 0);
    const auto begin = std::clamp<std::int64_t> (-static_cast<std::int64_t> (lag), 0, n);
    const auto end = std::clamp<std::int64_t> (n - lag, begin, n);
    return { static_cast<int> (begin), static_cast<int> (end) };
}

// The same operations in the same order as AllPassFilter::processSample, so every vector lane
// below reproduces this scalar result exactly.
inline float allPassStep (AllPassCoefficients c, float x, float x1, float x2, float y1, float y2) noexcept
{
    return c.a2 * x + c.a1 * x1 + x2 - c.a1 * y1 - c.a2 * y2;
}

inline void accumulate (CorrelationSums& s, float x, float y) noexcept
{
    if (std::abs (x) < kQuietPairLevel && std::abs (y) < kQuietPairLevel)
        return;
    const double dx = x, dy = y;
    ++s.pairs;
    s.xy += dx * dy;
    s.xx += dx * dx;
    s.yy += dy * dy;
}

inline void countSign (SignCounts& c, float x, float y) noexcept
{
    if (! (std::abs (x) > kSignLevel && std::abs (y) > kSignLevel))
        return;
    ++c.pairs;
    c.sameSign += (x > 0.0f) == (y > 0.0f) ? 1 : 0;
}
} // namespace

void applyAllPass (const float* in, float* out, int count, AllPassCoefficients c) noexcept
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float x = in[i];
        const float y = allPassStep (c, x, x1, x2, y1, y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
}

namespace
{

//==============================================================================
CorrelationSums correlatePortable (const float* x, const float* y, int count, int lag) noexcept
{
    CorrelationSums s;
    const auto r = pairRange (count, lag);
    for (int i = r.begin; i < r.end; ++i)
        accumulate (s, x[i], y[i + lag]);
    return s;
}

void correlateAllPassedPortable (const float* x, const float* y, int count, int lag, const AllPassCoefficients* filters,
                                 int numFilters, CorrelationSums* sums) noexcept
{
    const auto r = pairRange (count, lag);
    for (int k = 0; k < numFilters; ++k)
    {
        CorrelationSums s;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        for (int i = 0; i < r.end; ++i)
        {
            const float out = allPassStep (filters[k], x[i], x1, x2, y1, y2);
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = out;
            if (i >= r.begin)
                accumulate (s, out, y[i + lag]);
        }
        sums[k] = s;
    }
}

SignCounts countSignsPortable (const float* x, const float* y, int count, int lag) noexcept
{
    SignCounts c;
    const auto r = pairRange (count, lag);
    for (int i = r.begin; i < r.end; ++i)
        countSign (c, x[i], y[i + lag]);
    return c;
}

#if LUMETTA_X86_KERNELS
//==============================================================================
// The vector sets: each kernel written once on the compiler's vector types and compiled for AVX2,
// eight floats a register, and for AVX-512, sixteen. Products and sums run in double precision,
// a register of floats widening into two of doubles.
//
// A fused multiply-add would round once where the scalar filter rounds twice. GCC fuses across
// statements wherever the target has one (AVX-512 always does), so contraction is off in the
// targeted functions; Clang fuses within one expression, so it is off for the rest of this file.
//
// The kernels are flattened: a step compiled for one target alone is a function of its own (see
// Avx512Lanes), and inlined early the sums it updates stay in registers.
 #if defined(__clang__)
  #pragma clang fp contract(off)
  #define LUMETTA_SEARCH_KERNEL(isa) __attribute__ ((target (isa), flatten))
 #else
  #define LUMETTA_SEARCH_KERNEL(isa) __attribute__ ((target (isa), optimize ("fp-contract=off"), flatten))
 #endif

// Lane by lane from the first, as the AVX-512 set has always added them.
template <typename V>
LUMETTA_KERNEL_INLINE double sumInOrder (const V& v) noexcept
{
    double total = 0.0;
    for (std::size_t k = 0; k < sizeof (V) / sizeof (double); ++k)
        total += v[k];
    return total;
}

// The upper half onto the lower until one lane is left, as the AVX2 set has always added them.
template <typename V>
LUMETTA_KERNEL_INLINE double sumByHalves (const V& v) noexcept
{
    constexpr std::size_t lanes = sizeof (V) / sizeof (double);
    double t[lanes];
    std::memcpy (t, &v, sizeof (V));
    for (std::size_t width = lanes / 2; width > 0; width /= 2)
        for (std::size_t k = 0; k < width; ++k)
            t[k] += t[k + width];
    return t[0];
}

template <typename V>
LUMETTA_KERNEL_INLINE std::int64_t sumCounts (const V& v) noexcept
{
    std::int64_t total = 0;
    for (std::size_t k = 0; k < sizeof (V) / sizeof (v[0]); ++k)
        total += v[k];
    return total;
}

// The registers of an instruction level N floats wide, and the steps every level takes alike.
// Comparisons give lane masks (-1 where true), which select with ?: and count by subtraction; a
// condition on two lanes is brought down to one comparison (see dsp/VectorLanes.h).
template <int N>
struct SearchRegisters
{
    static constexpr int kFloats = N, kDoubles = N / 2;
    using Floats = typename dsp::VectorLanes<kFloats>::Floats;
    using Ints = typename dsp::VectorLanes<kFloats>::Ints;
    using Doubles = typename dsp::VectorLanes<kDoubles>::Doubles;
    using Longs = typename dsp::VectorLanes<kDoubles>::Longs;

    // A float's bits with the sign cleared order as its magnitude does, with NaN above infinity.
    static constexpr std::int32_t kMagnitudeBits = 0x7fffffff;

    // Converted at full width and then split, which GCC turns into one conversion per half.
    template <typename Wide, typename V, typename Half>
    static LUMETTA_KERNEL_INLINE void widen (const V& v, Half& low, Half& high) noexcept
    {
        const auto all = __builtin_convertvector (v, Wide);
        std::memcpy (&low, &all, sizeof (Half));
        std::memcpy (&high, reinterpret_cast<const char*> (&all) + sizeof (Half), sizeof (Half));
    }

    static LUMETTA_KERNEL_INLINE void widen (const Floats& v, Doubles& low, Doubles& high) noexcept
    {
        widen<typename dsp::VectorLanes<kFloats>::Doubles> (v, low, high);
    }

    // The sums of one register of filters, their products in two registers of doubles each.
    struct GroupSums
    {
        // The pairs counted while the kick was quiet; those with a loud kick count for every lane.
        Ints loudOutputs {};
        Doubles xyLo {}, xyHi {}, xxLo {}, xxHi {}, yyLo {}, yyHi {};

        // With a loud kick no pair is quiet.
        LUMETTA_KERNEL_INLINE void add (const Floats& out, double kick, double kickSquared) noexcept
        {
            Doubles lo, hi;
            widen (out, lo, hi);
            xyLo += lo * kick;
            xyHi += hi * kick;
            xxLo += lo * lo;
            xxHi += hi * hi;
            yyLo += kickSquared;
            yyHi += kickSquared;
        }
    };

    // With a quiet kick, a lane whose output is quiet too skips the pair: its output is zeroed,
    // which adds nothing to xy and xx, and its kick is left out of yy. The magnitude is compared
    // as bits, so that a NaN output is loud.
    static LUMETTA_KERNEL_INLINE void addUnlessQuiet (GroupSums& s, const Floats& out, double kick, double kickSquared) noexcept
    {
        const Ints loud = ((Ints) out & kMagnitudeBits) >= std::bit_cast<std::int32_t> (kQuietPairLevel);
        s.loudOutputs -= loud;
        Doubles lo, hi;
        widen (loud ? out : Floats {}, lo, hi);
        s.xyLo += lo * kick;
        s.xyHi += hi * kick;
        s.xxLo += lo * lo;
        s.xxHi += hi * hi;
        // The kick's square in the loud lanes, zero (no bits) in the others.
        Longs loudLo, loudHi;
        widen<typename dsp::VectorLanes<kFloats>::Longs> (loud, loudLo, loudHi);
        const auto kk = (Longs) (Doubles {} + kickSquared);
        s.yyLo += (Doubles) (loudLo & kk);
        s.yyHi += (Doubles) (loudHi & kk);
    }
};

// Each level's register width and the order in which it adds a register's lanes into one sum:
// each set keeps the order it has always used, so that no set's scores move.
struct Avx2Lanes : SearchRegisters<8>
{
    template <typename V>
    static LUMETTA_KERNEL_INLINE double sum (const V& v) noexcept
    {
        return sumByHalves (v);
    }
};

struct Avx512Lanes : SearchRegisters<16>
{
    template <typename V>
    static LUMETTA_KERNEL_INLINE double sum (const V& v) noexcept
    {
        return sumInOrder (v);
    }

    // The generic step in AVX-512's own masked additions, which GCC does not make of generic
    // code (see dsp/VectorLanes.h): its selects and widened masks run a bank with a quiet kick
    // at up to half the speed.
    LUMETTA_SEARCH_KERNEL ("avx512f")
    static void addUnlessQuiet (GroupSums& s, const Floats& out, double kick, double kickSquared) noexcept
    {
        const __mmask16 loud = _mm512_cmp_ps_mask (_mm512_abs_ps (out), _mm512_set1_ps (kQuietPairLevel), _CMP_NLT_UQ);
        const auto loudLo = static_cast<__mmask8> (loud), loudHi = static_cast<__mmask8> (loud >> 8);
        s.loudOutputs = (Ints) _mm512_mask_sub_epi32 ((__m512i) s.loudOutputs, loud, (__m512i) s.loudOutputs, _mm512_set1_epi32 (-1));
        const __m512d lo = _mm512_cvtps_pd (_mm512_castps512_ps256 (out));
        const __m512d hi = _mm512_cvtps_pd (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (out), 1)));
        const __m512d k = _mm512_set1_pd (kick), kk = _mm512_set1_pd (kickSquared);
        s.xyLo = _mm512_mask_add_pd (s.xyLo, loudLo, s.xyLo, _mm512_mul_pd (lo, k));
        s.xyHi = _mm512_mask_add_pd (s.xyHi, loudHi, s.xyHi, _mm512_mul_pd (hi, k));
        s.xxLo = _mm512_mask_add_pd (s.xxLo, loudLo, s.xxLo, _mm512_mul_pd (lo, lo));
        s.xxHi = _mm512_mask_add_pd (s.xxHi, loudHi, s.xxHi, _mm512_mul_pd (hi, hi));
        s.yyLo = _mm512_mask_add_pd (s.yyLo, loudLo, s.yyLo, kk);
        s.yyHi = _mm512_mask_add_pd (s.yyHi, loudHi, s.yyHi, kk);
    }
};

template <typename Target>
struct SearchLanes
{
    static constexpr int kFloats = Target::kFloats;
    using Floats = typename Target::Floats;
    using Ints = typename Target::Ints;
    using Doubles = typename Target::Doubles;
    using GroupSums = typename Target::GroupSums;
    static constexpr auto kMagnitudeBits = Target::kMagnitudeBits;

    // A pair is quiet when its louder side is: the larger magnitude, compared as bits so that a
    // NaN on either side makes the pair loud. Quiet pairs are zeroed rather than skipped, which
    // adds nothing to the sums.
    static LUMETTA_KERNEL_INLINE CorrelationSums correlate (const float* x, const float* y, int count, int lag) noexcept
    {
        constexpr auto level = std::bit_cast<std::int32_t> (kQuietPairLevel);
        const auto r = pairRange (count, lag);
        Doubles xyLo {}, xyHi {}, xxLo {}, xxHi {}, yyLo {}, yyHi {};
        Ints quietPairs {};

        int i = r.begin;
        for (; i + kFloats <= r.end; i += kFloats)
        {
            Floats vx, vy;
            dsp::loadLanes (vx, x + i);
            dsp::loadLanes (vy, y + i + lag);
            const Ints mx = (Ints) vx & kMagnitudeBits, my = (Ints) vy & kMagnitudeBits;
            const Ints quiet = (mx > my ? mx : my) < level;
            quietPairs -= quiet;
            Doubles xl, xh, yl, yh;
            Target::widen (quiet ? Floats {} : vx, xl, xh);
            Target::widen (quiet ? Floats {} : vy, yl, yh);
            xyLo += xl * yl;
            xyHi += xh * yh;
            xxLo += xl * xl;
            xxHi += xh * xh;
            yyLo += yl * yl;
            yyHi += yh * yh;
        }

        CorrelationSums s { (i - r.begin) - sumCounts (quietPairs), Target::sum (xyLo + xyHi), Target::sum (xxLo + xxHi),
                            Target::sum (yyLo + yyHi) };
        for (; i < r.end; ++i)
            accumulate (s, x[i], y[i + lag]);
        return s;
    }

    // allPassStep in every lane, the same operations in the same order, so that each lane
    // reproduces the scalar filter exactly. The input history is the same in every lane.
    static LUMETTA_KERNEL_INLINE void allPassStep (Floats& y1, Floats& y2, const Floats& a1, const Floats& a2, float x, float x1,
                                                   float x2) noexcept
    {
        const Floats out = a2 * x + a1 * x1 + x2 - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = out;
    }

    // One register of filters a group, Groups registers side by side so that the recursions of
    // the groups overlap in the pipeline.
    template <std::size_t Groups>
    static LUMETTA_KERNEL_INLINE void allPassGroups (const float* x, const float* y, int count, int lag,
                                                     const AllPassCoefficients* filters, int numFilters, CorrelationSums* sums) noexcept
    {
        constexpr auto width = static_cast<std::size_t> (kFloats), half = width / 2;
        float a1s[width * Groups] = {}, a2s[width * Groups] = {};
        const auto used = static_cast<std::size_t> (numFilters);
        for (std::size_t k = 0; k < used; ++k)
        {
            a1s[k] = filters[k].a1;
            a2s[k] = filters[k].a2;
        }

        Floats a1[Groups], a2[Groups], y1[Groups], y2[Groups];
        GroupSums groups[Groups];
        for (std::size_t g = 0; g < Groups; ++g)
        {
            dsp::loadLanes (a1[g], a1s + width * g);
            dsp::loadLanes (a2[g], a2s + width * g);
            y1[g] = y2[g] = Floats {};
        }

        const auto r = pairRange (count, lag);
        float x1 = 0.0f, x2 = 0.0f;

        // Before the first pair the filters only run.
        for (int i = 0; i < r.begin; ++i)
        {
            for (std::size_t g = 0; g < Groups; ++g)
                allPassStep (y1[g], y2[g], a1[g], a2[g], x[i], x1, x2);
            x2 = x1;
            x1 = x[i];
        }

        // Only a quiet kick can make a pair quiet, so a loud one needs no masks.
        std::int64_t loudKicks = 0;
        for (int i = r.begin; i < r.end; ++i)
        {
            const float kick = y[i + lag];
            const double kickSquared = static_cast<double> (kick) * kick;
            const bool quietKick = std::abs (kick) < kQuietPairLevel;
            loudKicks += quietKick ? 0 : 1;
            for (std::size_t g = 0; g < Groups; ++g)
            {
                allPassStep (y1[g], y2[g], a1[g], a2[g], x[i], x1, x2);
                if (quietKick)
                    Target::addUnlessQuiet (groups[g], y1[g], kick, kickSquared);
                else
                    groups[g].add (y1[g], kick, kickSquared);
            }
            x2 = x1;
            x1 = x[i];
        }

        for (std::size_t g = 0; g < Groups; ++g)
        {
            std::int32_t loudOutputs[width];
            double xy[width], xx[width], yy[width];
            const auto& s = groups[g];
            dsp::storeLanes (loudOutputs, s.loudOutputs);
            dsp::storeLanes (xy, s.xyLo);
            dsp::storeLanes (xy + half, s.xyHi);
            dsp::storeLanes (xx, s.xxLo);
            dsp::storeLanes (xx + half, s.xxHi);
            dsp::storeLanes (yy, s.yyLo);
            dsp::storeLanes (yy + half, s.yyHi);
            for (std::size_t j = 0; j < width && width * g + j < used; ++j)
                sums[width * g + j] = { loudKicks + loudOutputs[j], xy[j], xx[j], yy[j] };
        }
    }

    static LUMETTA_KERNEL_INLINE void correlateAllPassed (const float* x, const float* y, int count, int lag,
                                                          const AllPassCoefficients* filters, int numFilters, CorrelationSums* sums) noexcept
    {
        for (int k = 0; k < numFilters; k += 2 * kFloats)
        {
            const int n = std::min (2 * kFloats, numFilters - k);
            if (n > kFloats)
                allPassGroups<2> (x, y, count, lag, filters + k, n, sums + k);
            else
                allPassGroups<1> (x, y, count, lag, filters + k, n, sums + k);
        }
    }

    // A pair is loud when y is loud in the lanes where x is: y's magnitude where x's exceeds the
    // level, zero elsewhere, compared once more. A NaN on either side fails a comparison.
    static LUMETTA_KERNEL_INLINE SignCounts countSigns (const float* x, const float* y, int count, int lag) noexcept
    {
        const auto r = pairRange (count, lag);
        Ints pairs {}, differ {};

        int i = r.begin;
        for (; i + kFloats <= r.end; i += kFloats)
        {
            Floats vx, vy;
            dsp::loadLanes (vx, x + i);
            dsp::loadLanes (vy, y + i + lag);
            const Floats mx = (Floats) ((Ints) vx & kMagnitudeBits), my = (Floats) ((Ints) vy & kMagnitudeBits);
            const Ints loud = (mx > kSignLevel ? my : Floats {}) > kSignLevel;
            // The sign bit of x ^ y, spread over the lane, is set where the signs differ.
            const Ints signsDiffer = ((Ints) vx ^ (Ints) vy) >> 31;
            pairs -= loud;
            differ -= loud & signsDiffer;
        }

        const auto loudPairs = sumCounts (pairs);
        SignCounts c { loudPairs, loudPairs - sumCounts (differ) };
        for (; i < r.end; ++i)
            countSign (c, x[i], y[i + lag]);
        return c;
    }
};

LUMETTA_SEARCH_KERNEL ("avx2") CorrelationSums correlateAvx2 (const float* x, const float* y, int count, int lag) noexcept
{
    return SearchLanes<Avx2Lanes>::correlate (x, y, count, lag);
}

LUMETTA_SEARCH_KERNEL ("avx2") void correlateAllPassedAvx2 (const float* x, const float* y, int count, int lag,
                                                            const AllPassCoefficients* filters, int numFilters,
                                                            CorrelationSums* sums) noexcept
{
    SearchLanes<Avx2Lanes>::correlateAllPassed (x, y, count, lag, filters, numFilters, sums);
}

LUMETTA_SEARCH_KERNEL ("avx2") SignCounts countSignsAvx2 (const float* x, const float* y, int count, int lag) noexcept
{
    return SearchLanes<Avx2Lanes>::countSigns (x, y, count, lag);
}

LUMETTA_SEARCH_KERNEL ("avx512f") CorrelationSums correlateAvx512 (const float* x, const float* y, int count, int lag) noexcept
{
    return SearchLanes<Avx512Lanes>::correlate (x, y, count, lag);
}

LUMETTA_SEARCH_KERNEL ("avx512f") void correlateAllPassedAvx512 (const float* x, const float* y, int count, int lag,
                                                                 const AllPassCoefficients* filters, int numFilters,
                                                                 CorrelationSums* sums) noexcept
{
    SearchLanes<Avx512Lanes>::correlateAllPassed (x, y, count, lag, filters, numFilters, sums);
}

LUMETTA_SEARCH_KERNEL ("avx512f") SignCounts countSignsAvx512 (const float* x, const float* y, int count, int lag) noexcept
{
    return SearchLanes<Avx512Lanes>::countSigns (x, y, count, lag);
}
#endif

//==============================================================================
constexpr SearchKernels portableKernels { "portable", correlatePortable, correlateAllPassedPortable, countSignsPortable };
#if LUMETTA_X86_KERNELS
constexpr SearchKernels avx2Kernels { "avx2", correlateAvx2, correlateAllPassedAvx2, countSignsAvx2 };
constexpr SearchKernels avx512Kernels { "avx512", correlateAvx512, correlateAllPassedAvx512, countSignsAvx512 };
#endif

std::vector<const SearchKernels*> findSupportedKernels()
{
    std::vector<const SearchKernels*> sets { &portableKernels };
   #if LUMETTA_X86_KERNELS
    if (dsp::cpuFeatures().avx2)
        sets.push_back (&avx2Kernels);
    if (dsp::cpuFeatures().avx512f)
        sets.push_back (&avx512Kernels);
   #endif
    return sets;
}

const SearchKernels& chooseKernels() noexcept
{
   #if LUMETTA_X86_KERNELS
    if (dsp::cpuFeatures().avx512f)
        return avx512Kernels;
    if (dsp::cpuFeatures().avx2)
        return avx2Kernels;
   #endif
    return portableKernels;
}

const SearchKernels& fastest = chooseKernels();
} // namespace

const SearchKernels& searchKernels() noexcept
{
    return fastest;
}

std::vector<const SearchKernels*> supportedSearchKernels()
{
    return findSupportedKernels();
}
} // namespace lumetta::phasesearch
