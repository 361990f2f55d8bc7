#pragma once

#include <cmath>
#include <cstdint>

// The global LFO as seen by one audio block. Every voice and the display get the
// same copy, so they all agree on the waveform, including the sample-and-hold value.
struct SubLfo
{
    int32_t shape = 0;      // 0 Triangle, 1 Square, 2 Saw, 3 S&H
    double phase = 0.0;     // cycles, [0, 1), at sample 0 of the block
    double increment = 0.0; // cycles per sample
    uint32_t seed = 0;      // whole cycles completed before the block

    float valueAt (int sampleIndex) const noexcept
    {
        const auto p = (double) sampleIndex * increment + phase;
        const auto cycle = std::floor (p);
        const auto f = (float) (p - cycle);

        switch (shape)
        {
            case 0:
                if (f < 0.25f)
                    return 4.0f * f;
                if (f < 0.75f)
                    return 2.0f - 4.0f * f;
                return 4.0f * f - 4.0f;

            case 1:
                return f < 0.5f ? 1.0f : -1.0f;

            case 2:
                return 1.0f - 2.0f * f;

            case 3:
                return sampleAndHold (seed + (uint32_t) (int64_t) cycle);

            default:
                return 0.0f;
        }
    }

private:
    // An integer hash of the absolute cycle number: the held value depends only on
    // which cycle a sample falls in, never on which voice or block asks.
    static float sampleAndHold (uint32_t h) noexcept
    {
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        return (float) h * 4.656612873077393e-10f - 1.0f;
    }
};
