#pragma once

// exp2 and tan over a run of samples, for the voice's filter coefficient. With
// glibc's vector maths library (x86-64 Linux) a run goes through its AVX2 or SSE2
// forms, the best one the processor has, chosen at run time; other platforms,
// Windows among them, take the scalar library calls. All three give the same
// values to within a few units in the last place.
namespace VoiceMaths
{
enum class Path
{
    scalar,
    sse2,
    avx2
};

bool isAvailable (Path) noexcept;

// The path every voice takes from its next run on. Starts as the best available
// one; tests select the others to run them on this machine. Returns false and
// changes nothing when this build or processor lacks the path.
bool selectPath (Path) noexcept;
Path selectedPath() noexcept;

// Whole vectors are computed in place, so both arrays need room for the count
// rounded up to a multiple of 4; what lies beyond the count is overwritten.
void exp2OfRun (double* values, int count) noexcept;
void tanOfRun (double* values, int count) noexcept;

// Every value divided by the same divisor. Division is exact to the last place on
// every path, so the paths differ only in how many they divide at once.
void divideRun (double* values, int count, double divisor) noexcept;
} // namespace VoiceMaths
