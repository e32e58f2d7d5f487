/*
 * Measures how bass and kick line up in phase across several frequency bands, and reports a
 * percentage, a stability and an interaction in dB. Each band rotates both signals down by its
 * centre frequency with a phasor, smooths them with three cascaded one-pole low-passes, and
 * accumulates their cross product and energies over a division. pushBlock feeds samples through
 * pushRun into the filter kernel chosen for the CPU, closes divisions at the caller's count and
 * renormalises the phasors periodically. endDivision folds each active division into exponentially
 * smoothed history and publishes a reading through relaxed atomics for getReading. evaluateBuffer
 * runs a fresh meter over one buffer as a single division.
 */
#include "analysis/PhaseEfficiencyMeter.h"

#include "dsp/CpuFeatures.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

// One body for every path, written on the compiler's vector types: compiled inside a function
// targeted at AVX-512 a register holds all eight bands, at AVX2 four, at the x86-64 baseline two.
#if defined(__GNUC__)
using PortableLanes = lumetta::dsp::VectorLanes<2>::Doubles;
#else
using PortableLanes = double;
#endif

#if LUMETTA_X86_KERNELS
using Avx2Lanes = lumetta::dsp::VectorLanes<4>::Doubles;
using Avx512Lanes = lumetta::dsp::VectorLanes<8>::Doubles;
#endif

// Gathers the filter bodies and the CPU-based choice between them. Every function is static and
// the struct holds no state.
struct PhaseMeterKernels
{
    using Bands = PhaseEfficiencyMeter::Bands;
    using Kernel = PhaseEfficiencyMeter::Kernel;
    static constexpr int kBands = PhaseEfficiencyMeter::kBands;

    // Non-finite input would stay in the filters for good; it counts as silence instead.
    static LUMETTA_KERNEL_INLINE double finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? static_cast<double> (x) : 0.0;
    }

    // Each sample moves state a fraction alpha toward input: with alpha 0.1, a state of 0 and an
    // input of 1 become 0.1.
    template <typename V>
    static LUMETTA_KERNEL_INLINE void onePole (V& state, const V& input, const V& alpha) noexcept
    {
        state += (input - state) * alpha;
    }

    // A group of bands at a time, its whole state held in registers across the run. Every state is
    // a named variable rather than an array element so that none of it goes through the stack.
    template <typename V>
    static LUMETTA_KERNEL_INLINE void filterBands (Bands& b, const float* bass, const float* kick, int count) noexcept
    {
        // lanes is the number of bands filtered together: 1 for a plain double, otherwise the
        // vector's width in doubles.
        constexpr int lanes = static_cast<int> (sizeof (V) / sizeof (double));
        static_assert (kBands % lanes == 0);

        for (int g = 0; g < kBands; g += lanes)
        {
            V stepRe, stepIm, alpha, phasorRe, phasorIm, crossRe, crossIm, bassEnergy, kickEnergy;
            V bass1Re, bass1Im, bass2Re, bass2Im, bass3Re, bass3Im, kick1Re, kick1Im, kick2Re, kick2Im, kick3Re, kick3Im;
            // Loading the group's state into locals and storing it back after the loop keeps the
            // whole run in registers. The step and alpha coefficients are only read.
            lumetta::dsp::loadLanes (stepRe, b.stepRe + g);
            lumetta::dsp::loadLanes (stepIm, b.stepIm + g);
            lumetta::dsp::loadLanes (alpha, b.alpha + g);
            lumetta::dsp::loadLanes (phasorRe, b.phasorRe + g);
            lumetta::dsp::loadLanes (phasorIm, b.phasorIm + g);
            lumetta::dsp::loadLanes (crossRe, b.crossRe + g);
            lumetta::dsp::loadLanes (crossIm, b.crossIm + g);
            lumetta::dsp::loadLanes (bassEnergy, b.bassEnergy + g);
            lumetta::dsp::loadLanes (kickEnergy, b.kickEnergy + g);
            lumetta::dsp::loadLanes (bass1Re, b.bassRe[0] + g);
            lumetta::dsp::loadLanes (bass1Im, b.bassIm[0] + g);
            lumetta::dsp::loadLanes (bass2Re, b.bassRe[1] + g);
            lumetta::dsp::loadLanes (bass2Im, b.bassIm[1] + g);
            lumetta::dsp::loadLanes (bass3Re, b.bassRe[2] + g);
            lumetta::dsp::loadLanes (bass3Im, b.bassIm[2] + g);
            lumetta::dsp::loadLanes (kick1Re, b.kickRe[0] + g);
            lumetta::dsp::loadLanes (kick1Im, b.kickIm[0] + g);
            lumetta::dsp::loadLanes (kick2Re, b.kickRe[1] + g);
            lumetta::dsp::loadLanes (kick2Im, b.kickIm[1] + g);
            lumetta::dsp::loadLanes (kick3Re, b.kickRe[2] + g);
            lumetta::dsp::loadLanes (kick3Im, b.kickIm[2] + g);

            for (int i = 0; i < count; ++i)
            {
                const double x = finiteOrZero (bass[i]), y = finiteOrZero (kick[i]);

                // Multiplying by the phasor moves each band's centre to 0 Hz. The three one-pole
                // stages then low-pass the result at the corner set in prepare.
                onePole (bass1Re, phasorRe * x, alpha);
                onePole (bass1Im, phasorIm * x, alpha);
                onePole (kick1Re, phasorRe * y, alpha);
                onePole (kick1Im, phasorIm * y, alpha);
                onePole (bass2Re, bass1Re, alpha);
                onePole (bass2Im, bass1Im, alpha);
                onePole (kick2Re, kick1Re, alpha);
                onePole (kick2Im, kick1Im, alpha);
                onePole (bass3Re, bass2Re, alpha);
                onePole (bass3Im, bass2Im, alpha);
                onePole (kick3Re, kick2Re, alpha);
                onePole (kick3Im, kick2Im, alpha);

                // bass · conj (kick)
                crossRe += bass3Re * kick3Re + bass3Im * kick3Im;
                crossIm += bass3Im * kick3Re - bass3Re * kick3Im;
                // The filtered signals' energies are summed over the division alongside the cross
                // product.
                bassEnergy += bass3Re * bass3Re + bass3Im * bass3Im;
                kickEnergy += kick3Re * kick3Re + kick3Im * kick3Im;

                // Advances the phasor by one step with a complex multiply. nextRe holds the new
                // real part so that the imaginary update still reads the old one.
                const V nextRe = phasorRe * stepRe - phasorIm * stepIm;
                phasorIm = phasorRe * stepIm + phasorIm * stepRe;
                phasorRe = nextRe;
            }

            // Only state that changes during the run is written back; step and alpha stay as
            // prepare set them.
            lumetta::dsp::storeLanes (b.phasorRe + g, phasorRe);
            lumetta::dsp::storeLanes (b.phasorIm + g, phasorIm);
            lumetta::dsp::storeLanes (b.crossRe + g, crossRe);
            lumetta::dsp::storeLanes (b.crossIm + g, crossIm);
            lumetta::dsp::storeLanes (b.bassEnergy + g, bassEnergy);
            lumetta::dsp::storeLanes (b.kickEnergy + g, kickEnergy);
            lumetta::dsp::storeLanes (b.bassRe[0] + g, bass1Re);
            lumetta::dsp::storeLanes (b.bassIm[0] + g, bass1Im);
            lumetta::dsp::storeLanes (b.bassRe[1] + g, bass2Re);
            lumetta::dsp::storeLanes (b.bassIm[1] + g, bass2Im);
            lumetta::dsp::storeLanes (b.bassRe[2] + g, bass3Re);
            lumetta::dsp::storeLanes (b.bassIm[2] + g, bass3Im);
            lumetta::dsp::storeLanes (b.kickRe[0] + g, kick1Re);
            lumetta::dsp::storeLanes (b.kickIm[0] + g, kick1Im);
            lumetta::dsp::storeLanes (b.kickRe[1] + g, kick2Re);
            lumetta::dsp::storeLanes (b.kickIm[1] + g, kick2Im);
            lumetta::dsp::storeLanes (b.kickRe[2] + g, kick3Re);
            lumetta::dsp::storeLanes (b.kickIm[2] + g, kick3Im);
        }
    }

    static void filterPortable (Bands& b, const float* bass, const float* kick, int count) noexcept
    {
        filterBands<PortableLanes> (b, bass, kick, count);
    }

#if LUMETTA_X86_KERNELS
    // These bodies are compiled for AVX2 with FMA and for AVX-512, and may only run after
    // isAvailable has confirmed the CPU supports them.
    __attribute__ ((target ("avx2,fma"))) static void filterAvx2 (Bands& b, const float* bass, const float* kick, int count) noexcept
    {
        filterBands<Avx2Lanes> (b, bass, kick, count);
    }

    __attribute__ ((target ("avx512f"))) static void filterAvx512 (Bands& b, const float* bass, const float* kick, int count) noexcept
    {
        filterBands<Avx512Lanes> (b, bass, kick, count);
    }
#endif

    static bool isAvailable (Kernel k) noexcept
    {
        switch (k)
        {
            case Kernel::Portable:
                return true;
            case Kernel::Avx2:
               #if LUMETTA_X86_KERNELS
                return lumetta::dsp::cpuFeatures().avx2 && lumetta::dsp::cpuFeatures().fma;
               #else
                return false;
               #endif
            case Kernel::Avx512:
               #if LUMETTA_X86_KERNELS
                return lumetta::dsp::cpuFeatures().avx512f;
               #else
                return false;
               #endif
        }
        // Reached only for a value outside the enumerators.
        return false;
    }

    // Any other kernel, including Avx512 and Avx2 on builds without the x86 kernels, falls back to
    // the portable body.
    static PhaseEfficiencyMeter::FilterKernel filterFor (Kernel k) noexcept
    {
        switch (k)
        {
           #if LUMETTA_X86_KERNELS
            case Kernel::Avx512:
                return filterAvx512;
            case Kernel::Avx2:
                return filterAvx2;
           #else
            case Kernel::Avx512:
            case Kernel::Avx2:
           #endif
            case Kernel::Portable:
                break;
        }
        return filterPortable;
    }

    // Prefers the widest available kernel: AVX-512, then AVX2, then portable.
    static Kernel fastest() noexcept
    {
        for (const auto k : { Kernel::Avx512, Kernel::Avx2 })
            if (isAvailable (k))
                return k;
        return Kernel::Portable;
    }
};

namespace
{
// Chosen once at load time, so constructing a meter needs no CPU query. Portable is the zero value,
// so a meter built by another file's static initialiser before this one runs is still correct.
const PhaseEfficiencyMeter::Kernel fastestKernel = PhaseMeterKernels::fastest();

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Each band's low-pass corner, relative to its centre.
constexpr double kCornerRatio = 0.225;
constexpr double kDefaultRate = 44100.0;

// Published when either signal is too quiet: a neutral 50 percent with zero stability and zero
// interaction.
constexpr PhaseMeterReading kNoLowEnd { PhaseMeterState::NoLowEnd, 50.0f, 0.0f, 0.0f };
} // namespace

// Takes the kernel chosen at load and prepares at 44.1 kHz, so a meter works before the caller
// prepares it.
PhaseEfficiencyMeter::PhaseEfficiencyMeter()
    : kernel (fastestKernel),
      filter (PhaseMeterKernels::filterFor (fastestKernel))
{
    prepare (kDefaultRate);
}

void PhaseEfficiencyMeter::prepare (double rate)
{
    // A non-finite or non-positive rate falls back to 44.1 kHz.
    sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : kDefaultRate;

    for (int k = 0; k < kBands; ++k)
    {
        // The negative angle makes each step rotate by minus the band's centre, mixing that
        // frequency down to 0 Hz. alpha places the one-pole corner at 0.225 of the centre, so a
        // band centred at 100 Hz has its corner at 22.5 Hz.
        const double w = -kTwoPi * kBandCentres[k] / sampleRate;
        bands.stepRe[k] = std::cos (w);
        bands.stepIm[k] = std::sin (w);
        bands.alpha[k] = 1.0 - std::exp (-kTwoPi * kCornerRatio * kBandCentres[k] / sampleRate);
    }

    // The smallest count endDivision accepts, so pushBlock can skip the calls that would be refused.
    // The cap only keeps an absurd rate from overflowing the conversion.
    auto n = static_cast<std::int64_t> (std::min (std::ceil (kMinimumDivisionSeconds * sampleRate), 1.0e15));
    // The ceiling can land one off through rounding. The two loops settle on the smallest n with n
    // / rate ≥ the minimum, using the same comparison as endDivision.
    while (n > 1 && static_cast<double> (n - 1) / sampleRate >= kMinimumDivisionSeconds)
        --n;
    while (static_cast<double> (n) / sampleRate < kMinimumDivisionSeconds)
        ++n;
    minimumDivisionCount = n;

    reset();
}

void PhaseEfficiencyMeter::reset() noexcept
{
    for (int k = 0; k < kBands; ++k)
    {
        // Phasors restart at 1 + 0i and all filter stages start from rest.
        bands.phasorRe[k] = 1.0;
        bands.phasorIm[k] = 0.0;
        for (int s = 0; s < 3; ++s)
            bands.bassRe[s][k] = bands.bassIm[s][k] = bands.kickRe[s][k] = bands.kickIm[s][k] = 0.0;
    }
    renormaliseCounter = 0;
    clearDivision();
    clearHistory();
    silentSeconds = 0.0;
    // Publishes a default-constructed reading.
    publish ({});
}

void PhaseEfficiencyMeter::push (float bass, float kick) noexcept
{
    // The close count is one no division reaches, so push never ends a division itself.
    pushBlock (&bass, &kick, 1, std::numeric_limits<std::int64_t>::max());
}

void PhaseEfficiencyMeter::pushBlock (const float* bass, const float* kick, int count, std::int64_t closeAtCount) noexcept
{
    // The kernel runs uninterrupted up to the next division end or renormalisation. A division
    // holding fewer samples than endDivision accepts would not close anyway, so the run goes on
    // to that count.
    const std::int64_t closingCount = std::max (closeAtCount, minimumDivisionCount);

    for (int done = 0; done < count;)
    {
        // Each run stops at the next renormalisation and, while the division is below
        // closingCount, at that count. A division already at or past closingCount is fed one
        // sample at a time, so endDivision is tried after each.
        std::int64_t run = std::min<std::int64_t> (count - done, kRenormaliseInterval - renormaliseCounter);
        run = divisionCount < closingCount ? std::min (run, closingCount - divisionCount) : 1;

        pushRun (bass + done, kick + done, static_cast<int> (run));
        done += static_cast<int> (run);

        // Closing is tested after every run, so a division ends at exactly closeAtCount samples
        // when that count is at least the minimum.
        if (divisionCount >= closeAtCount)
            endDivision();
    }
}

void PhaseEfficiencyMeter::pushRun (const float* bass, const float* kick, int count) noexcept
{
    // The kernel chosen at construction or by useKernel updates the band state for the whole run.
    filter (bands, bass, kick, count);
    divisionCount += count;
    renormaliseCounter += count;
    // Renormalisation happens once kRenormaliseInterval samples have been filtered. pushBlock
    // splits its runs so the counter lands on the interval.
    if (renormaliseCounter >= kRenormaliseInterval)
    {
        renormalisePhasors();
        renormaliseCounter = 0;
    }
}

void PhaseEfficiencyMeter::renormalisePhasors() noexcept
{
    // The rotations' rounding slowly changes the phasors' length.
    for (int k = 0; k < kBands; ++k)
    {
        const double magnitude = std::sqrt (bands.phasorRe[k] * bands.phasorRe[k] + bands.phasorIm[k] * bands.phasorIm[k]);
        bands.phasorRe[k] /= magnitude;
        bands.phasorIm[k] /= magnitude;
    }
}

void PhaseEfficiencyMeter::endDivision() noexcept
{
    const double duration = static_cast<double> (divisionCount) / sampleRate;
    // A division shorter than the minimum is left open and keeps accumulating.
    if (duration < kMinimumDivisionSeconds)
        return;

    double bassEnergy = 0.0, kickEnergy = 0.0;
    divisionEnergies (bassEnergy, kickEnergy);
    const auto n = static_cast<double> (divisionCount);
    // The division counts as active only if both levels, sqrt(2 · energy / n), reach
    // kMinimumLevel.
    const bool active = std::sqrt (2.0 * bassEnergy / n) >= kMinimumLevel && std::sqrt (2.0 * kickEnergy / n) >= kMinimumLevel;

    if (active)
    {
        silentSeconds = 0.0;
        // The first division after a clear replaces the history rather than fading into zeros.
        const double w = hasHistory ? 1.0 - std::exp (-duration / kSmoothingSeconds) : 1.0;
        for (int k = 0; k < kBands; ++k)
        {
            const std::complex<double> cross (bands.crossRe[k], bands.crossIm[k]);
            // The weight grows with the division's length: a division as long as kSmoothingSeconds
            // moves the history 1 − 1/e, about 63 %, of the way toward it.
            smoothedCross[k] += (cross - smoothedCross[k]) * w;
            // The mean magnitude is smoothed apart from the complex cross, so evaluate can compare
            // the two to judge how steady the phase stays across divisions.
            smoothedMagnitude[k] += (std::abs (cross) - smoothedMagnitude[k]) * w;
        }
        smoothedBassEnergy += (bassEnergy - smoothedBassEnergy) * w;
        smoothedKickEnergy += (kickEnergy - smoothedKickEnergy) * w;
        hasHistory = true;
        clearDivision();
        publish (evaluate (smoothedCross, smoothedMagnitude, smoothedBassEnergy, smoothedKickEnergy));
        return;
    }

    // Quiet time adds up over consecutive inactive divisions and resets on the next active one.
    silentSeconds += duration;
    clearDivision();
    // Long silence clears the history, so the next active division replaces it outright.
    if (silentSeconds >= kForgetQuietSeconds)
        clearHistory();
    // Short gaps between notes keep the last reading.
    if (silentSeconds >= kHoldQuietSeconds || ! hasHistory)
        publish (kNoLowEnd);
}

PhaseMeterReading PhaseEfficiencyMeter::getReading() const noexcept
{
    // Each field is loaded on its own, so a reading taken during a publish can mix fields from two
    // readings.
    return { static_cast<PhaseMeterState> (readingState.load (std::memory_order_relaxed)),
             readingPercent.load (std::memory_order_relaxed),
             readingStability.load (std::memory_order_relaxed),
             readingInteractionDb.load (std::memory_order_relaxed) };
}

PhaseMeterReading PhaseEfficiencyMeter::evaluate (const std::complex<double> cross[kBands], const double magnitude[kBands],
                                                  double bassEnergy, double kickEnergy) noexcept
{
    double sum = 0.0, sumReal = 0.0, sumMagnitude = 0.0;
    for (int k = 0; k < kBands; ++k)
    {
        sum += std::abs (cross[k]);
        sumReal += cross[k].real();
        sumMagnitude += magnitude[k];
    }

    // Capped so that two identical signals still give a finite interaction.
    const double energy = bassEnergy + kickEnergy;
    const double coupling = energy > 0.0 ? std::min (2.0 * sum / energy, kMaxCoupling) : 0.0;

    PhaseMeterReading r;
    // Example: a coupling of 0.5 gives 10 · log10(1.5 / 0.5) ≈ 4.77 dB, and zero coupling gives 0
    // dB.
    r.interactionDb = static_cast<float> (10.0 * std::log10 ((1.0 + coupling) / (1.0 - coupling)));
    // Compares the magnitude of the smoothed cross with the smoothed magnitudes. The ratio is 1
    // when the phase held still across divisions and falls as it wandered.
    r.stability = sumMagnitude > 0.0 ? static_cast<float> (sum / sumMagnitude) : 0.0f;

    // Interaction is tested first, so a pair that barely interacts is reported as such whatever
    // its stability.
    if (static_cast<double> (r.interactionDb) < 0.2)
        r.state = PhaseMeterState::LowInteraction;
    else if (static_cast<double> (r.stability) < 0.3)
        r.state = PhaseMeterState::VariesPerBeat;
    else
        r.state = PhaseMeterState::Valid;

    // The magnitude-weighted mean cosine of the bass-to-kick phase difference.
    const double meanCosine = sum > 0.0 ? sumReal / sum : 0.0;
    // A mean cosine of 1 gives 100, 0 gives 50 and −1 gives 0.
    r.percent = static_cast<float> ((std::clamp (meanCosine, -1.0, 1.0) + 1.0) * 50.0);
    return r;
}

PhaseMeterReading PhaseEfficiencyMeter::evaluateBuffer (const float* bass, const float* kick, int count, double sampleRate)
{
    // A fresh meter carries no history or division over from live use. With the largest close
    // count, the whole buffer stays one division.
    PhaseEfficiencyMeter meter;
    meter.prepare (sampleRate);
    meter.pushBlock (bass, kick, count, std::numeric_limits<std::int64_t>::max());

    double bassEnergy = 0.0, kickEnergy = 0.0;
    meter.divisionEnergies (bassEnergy, kickEnergy);
    // Fewer than two samples divide by 1 rather than by the count, so an empty buffer never
    // divides by zero.
    const double n = count >= 2 ? static_cast<double> (count) : 1.0;
    if (std::sqrt (2.0 * bassEnergy / n) < kMinimumLevel || std::sqrt (2.0 * kickEnergy / n) < kMinimumLevel)
        return kNoLowEnd;

    std::complex<double> cross[kBands];
    double magnitude[kBands];
    for (int k = 0; k < kBands; ++k)
    {
        cross[k] = { meter.bands.crossRe[k], meter.bands.crossIm[k] };
        // Each band's magnitude is that of its own cross.
        magnitude[k] = std::abs (cross[k]);
    }

    // One division always agrees with itself; the stability carries no information here.
    auto r = evaluate (cross, magnitude, bassEnergy, kickEnergy);
    if (r.state == PhaseMeterState::VariesPerBeat)
        r.state = PhaseMeterState::Valid;
    return r;
}

bool PhaseEfficiencyMeter::isAvailable (Kernel k) noexcept
{
    return PhaseMeterKernels::isAvailable (k);
}

void PhaseEfficiencyMeter::useKernel (Kernel k) noexcept
{
    // A request for a kernel the CPU lacks is ignored, and the current kernel stays.
    if (! isAvailable (k))
        return;
    kernel = k;
    filter = PhaseMeterKernels::filterFor (k);
}

void PhaseEfficiencyMeter::divisionEnergies (double& bassEnergy, double& kickEnergy) const noexcept
{
    bassEnergy = kickEnergy = 0.0;
    for (int k = 0; k < kBands; ++k)
    {
        bassEnergy += bands.bassEnergy[k];
        kickEnergy += bands.kickEnergy[k];
    }
}

void PhaseEfficiencyMeter::clearDivision() noexcept
{
    // Only the division's sums are cleared. Filter states and phasors keep running, so the next
    // division continues the same signal.
    for (int k = 0; k < kBands; ++k)
        bands.crossRe[k] = bands.crossIm[k] = bands.bassEnergy[k] = bands.kickEnergy[k] = 0.0;
    divisionCount = 0;
}

void PhaseEfficiencyMeter::clearHistory() noexcept
{
    for (int k = 0; k < kBands; ++k)
    {
        smoothedCross[k] = {};
        smoothedMagnitude[k] = 0.0;
    }
    smoothedBassEnergy = smoothedKickEnergy = 0.0;
    // Without history, the next active division takes weight 1 in endDivision.
    hasHistory = false;
}

void PhaseEfficiencyMeter::publish (const PhaseMeterReading& r) noexcept
{
    readingState.store (static_cast<std::int32_t> (r.state), std::memory_order_relaxed);
    readingPercent.store (r.percent, std::memory_order_relaxed);
    readingStability.store (r.stability, std::memory_order_relaxed);
    readingInteractionDb.store (r.interactionDb, std::memory_order_relaxed);
}

void PhaseEfficiencyMeter::copyStateFrom (const PhaseEfficiencyMeter& other) noexcept
{
    // Copies the filter, division and history state but keeps this meter's own kernel and filter
    // pointer, then republishes the other meter's current reading.
    bands = other.bands;
    sampleRate = other.sampleRate;
    minimumDivisionCount = other.minimumDivisionCount;
    divisionCount = other.divisionCount;
    renormaliseCounter = other.renormaliseCounter;
    std::copy (std::begin (other.smoothedCross), std::end (other.smoothedCross), std::begin (smoothedCross));
    std::copy (std::begin (other.smoothedMagnitude), std::end (other.smoothedMagnitude), std::begin (smoothedMagnitude));
    smoothedBassEnergy = other.smoothedBassEnergy;
    smoothedKickEnergy = other.smoothedKickEnergy;
    hasHistory = other.hasHistory;
    silentSeconds = other.silentSeconds;
    publish (other.getReading());
}
