#pragma once

#include <cstdint>
#include <cstring>

// The compiler's vector types, so that a kernel is written once and compiled per instruction
// level: inlined into a function targeted at AVX-512 a 64-byte vector is one register, at AVX2 a
// 32-byte one.
//
// A generic kernel is shaped for the x86-64 baseline before it is inlined into its targeted
// function. Arithmetic, a comparison used on its own and a select by one comparison carry over to
// the target; two comparisons' masks combined (GCC scalarises those at AVX-512), masked additions
// and conversions between register widths do not come out as the target's instructions, so a
// kernel brings a condition down to one comparison and converts at full width.
//
// The helpers are always inlined and hand vectors over by reference: a vector passed by value to
// a function compiled without the wider registers would travel by another ABI.
#if defined(__GNUC__)
 #define LUMETTA_KERNEL_INLINE __attribute__ ((always_inline)) inline
#else
 #define LUMETTA_KERNEL_INLINE inline
#endif

namespace lumetta::dsp
{
#if defined(__GNUC__)
// N lanes of each element type.
template <int N>
struct VectorLanes
{
    typedef float Floats __attribute__ ((vector_size (4 * N)));
    typedef double Doubles __attribute__ ((vector_size (8 * N)));
    typedef std::int32_t Ints __attribute__ ((vector_size (4 * N)));
    typedef std::int64_t Longs __attribute__ ((vector_size (8 * N)));
};
#endif

// Also for a plain value standing in for a vector where the compiler has none.
template <typename V, typename T>
LUMETTA_KERNEL_INLINE void loadLanes (V& v, const T* p) noexcept
{
    std::memcpy (&v, p, sizeof (V));
}

template <typename T, typename V>
LUMETTA_KERNEL_INLINE void storeLanes (T* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof (V));
}
} // namespace lumetta::dsp
