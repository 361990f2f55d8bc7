/*
 * Computes base-2 exponentials, tangents and divisions in place over runs of doubles, with vector
 * instructions where the build and the processor allow. Each public run function reads the shared
 * atomic path once, then hands the whole run to the four-wide, two-wide or scalar form. The vector
 * forms first pad the run with zeros so that their loops need no separate tail. The path is set
 * during static initialisation from a processor check and changes afterwards only through
 * selectPath, which refuses unavailable paths.
 */
#include "VoiceMaths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#if MOSSGLEN_USE_LIBMVEC
 #include <immintrin.h>
#endif

namespace VoiceMaths
{
namespace
{
void scalarExp2 (double* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = std::exp2 (values[i]);
}

void scalarTan (double* values, int count) noexcept
{
    // tan() is dear one at a time: a cutoff that holds still reuses the last result.
    auto lastArgument = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to everything, so the first value is computed and this 0.0 is never
    // written out. For 0.1, 0.1, 0.2 tan runs twice.
    auto lastResult = 0.0;

    for (int i = 0; i < count; ++i)
    {
        if (! juce::exactlyEqual (values[i], lastArgument))
        {
            lastArgument = values[i];
            lastResult = std::tan (values[i]);
        }

        values[i] = lastResult;
    }
}

#if MOSSGLEN_USE_LIBMVEC
extern "C" __m128d _ZGVbN2v_exp2 (__m128d) noexcept;
extern "C" __m128d _ZGVbN2v_tan (__m128d) noexcept;
extern "C" __m256d _ZGVdN4v_exp2 (__m256d) noexcept;
extern "C" __m256d _ZGVdN4v_tan (__m256d) noexcept;

// The run is padded to a whole number of vectors; the padding is computed and ignored.
int padForVectors (double* values, int count) noexcept
{
    // Rounds up to a multiple of 4, which suits both widths: 5 becomes 8, 4 stays 4 and 0 stays 0.
    const auto padded = (count + 3) & ~3;
    std::fill (values + count, values + padded, 0.0);
    return padded;
}

template <__m128d (*function) (__m128d) noexcept>
void applyTwoWide (double* values, int count) noexcept
{
    const auto padded = padForVectors (values, count);

    for (int i = 0; i < padded; i += 2)
        _mm_storeu_pd (values + i, function (_mm_loadu_pd (values + i)));
}

// The target attribute lets this function use AVX2 while the rest of the file keeps the build's
// baseline, so it may be reached only when cpuHasAvx2 is true.
template <__m256d (*function) (__m256d) noexcept>
__attribute__ ((target ("avx2"))) void applyFourWide (double* values, int count) noexcept
{
    const auto padded = padForVectors (values, count);

    for (int i = 0; i < padded; i += 4)
        _mm256_storeu_pd (values + i, function (_mm256_loadu_pd (values + i)));
}

void divideTwoWide (double* values, int count, double divisor) noexcept
{
    const auto padded = padForVectors (values, count);
    const auto d = _mm_set1_pd (divisor);

    for (int i = 0; i < padded; i += 2)
        _mm_storeu_pd (values + i, _mm_div_pd (_mm_loadu_pd (values + i), d));
}

__attribute__ ((target ("avx2"))) void divideFourWide (double* values, int count, double divisor) noexcept
{
    const auto padded = padForVectors (values, count);
    const auto d = _mm256_set1_pd (divisor);

    for (int i = 0; i < padded; i += 4)
        _mm256_storeu_pd (values + i, _mm256_div_pd (_mm256_loadu_pd (values + i), d));
}

// The four-wide forms need AVX2, which a plug-in cannot assume of its host machine.
const bool cpuHasAvx2 = []
{
    // Static initialisation may run this before the compiler's runtime has gathered the processor
    // data that the next line reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

Path fastestPath() noexcept
{
    return cpuHasAvx2 ? Path::avx2 : Path::sse2;
}
#else
Path fastestPath() noexcept
{
    return Path::scalar;
}
#endif

// Must stay below cpuHasAvx2: initialisation follows definition order, and fastestPath would
// otherwise read a flag that is still false.
std::atomic<Path> path { fastestPath() };
} // namespace

bool isAvailable (Path p) noexcept
{
#if MOSSGLEN_USE_LIBMVEC
    return p != Path::avx2 || cpuHasAvx2;
#else
    return p == Path::scalar;
#endif
}

bool selectPath (Path p) noexcept
{
    if (! isAvailable (p))
        return false;

    // Relaxed order is enough, since no other data is published with the path.
    path.store (p, std::memory_order_relaxed);
    return true;
}

Path selectedPath() noexcept
{
    return path.load (std::memory_order_relaxed);
}

void exp2OfRun (double* values, int count) noexcept
{
#if MOSSGLEN_USE_LIBMVEC
    switch (selectedPath())
    {
        case Path::avx2: applyFourWide<_ZGVdN4v_exp2> (values, count); return;
        case Path::sse2: applyTwoWide<_ZGVbN2v_exp2> (values, count); return;
        case Path::scalar: break;
    }
#endif

    // Reached by the scalar case's break, and directly in builds without the vector library.
    scalarExp2 (values, count);
}

void tanOfRun (double* values, int count) noexcept
{
#if MOSSGLEN_USE_LIBMVEC
    switch (selectedPath())
    {
        case Path::avx2: applyFourWide<_ZGVdN4v_tan> (values, count); return;
        case Path::sse2: applyTwoWide<_ZGVbN2v_tan> (values, count); return;
        case Path::scalar: break;
    }
#endif

    scalarTan (values, count);
}

void divideRun (double* values, int count, double divisor) noexcept
{
#if MOSSGLEN_USE_LIBMVEC
    switch (selectedPath())
    {
        case Path::avx2: divideFourWide (values, count, divisor); return;
        case Path::sse2: divideTwoWide (values, count, divisor); return;
        case Path::scalar: break;
    }
#endif

    for (int i = 0; i < count; ++i)
        values[i] /= divisor;
}
} // namespace VoiceMaths
