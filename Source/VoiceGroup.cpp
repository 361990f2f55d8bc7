#include "VoiceGroup.h"
#include "VoiceMaths.h"

#include <algorithm>

#if MOSSGLEN_USE_LIBMVEC
#include <immintrin.h>
#endif

namespace
{
// What the lanes need of one voice for a run.
struct Lane
{
    double* signal;
    const double* g;
    SvfState* stage1;
    SvfState* stage2;
    double damping;
    bool saturate;
};

enum class Slope
{
    twelve,
    twentyFour
};

// Voices whose filters can share lanes share a layout: the same slope and the same
// output. The 6 dB slope, whose one-pole filter is cheap, stays with each voice.
constexpr int ownFilter = -1;

int layoutOf (int slope, int type) noexcept
{
    if (slope == 0)
        return ownFilter;

    const auto output = type >= 0 && type <= 3 ? type : 0;
    return (slope == 1 ? 0 : 4) + output;
}

#if MOSSGLEN_USE_LIBMVEC
extern "C" __m128d _ZGVbN2v_exp (__m128d) noexcept;
extern "C" __m256d _ZGVdN4v_exp (__m256d) noexcept;

constexpr auto knee = svfSaturationKnee;
constexpr auto kneeRange = 1.0 - svfSaturationKnee;

// The same steps as processSvf, in the same order, four voices at a time.
struct FourLanes
{
    __m256d ic1, ic2;
};

__attribute__ ((target ("avx2"))) inline __m256d isOutput (__m256d x, __m256d low, __m256d band, __m256d k, int output) noexcept
{
    switch (output)
    {
        case 1:
            return _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (band, k)), low);
        case 2:
            return band;
        case 3:
            return _mm256_sub_pd (x, _mm256_mul_pd (k, band));
        default:
            return low;
    }
}

__attribute__ ((target ("avx2"))) void filterFour (const Lane* lanes, int count, Slope slope, int output) noexcept
{
    const auto one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), zero = _mm256_setzero_pd();
    const auto signBit = _mm256_set1_pd (-0.0);
    const auto kneeV = _mm256_set1_pd (knee), rangeV = _mm256_set1_pd (kneeRange);
    const auto k1 = _mm256_setr_pd (lanes[0].damping, lanes[1].damping, lanes[2].damping, lanes[3].damping);
    const auto k2 = _mm256_set1_pd (secondStageDamping);
    const auto saturating = _mm256_castsi256_pd (_mm256_setr_epi64x (lanes[0].saturate ? -1 : 0, lanes[1].saturate ? -1 : 0,
                                                                     lanes[2].saturate ? -1 : 0, lanes[3].saturate ? -1 : 0));

    FourLanes s1{ _mm256_setr_pd (lanes[0].stage1->ic1eq, lanes[1].stage1->ic1eq, lanes[2].stage1->ic1eq, lanes[3].stage1->ic1eq),
                  _mm256_setr_pd (lanes[0].stage1->ic2eq, lanes[1].stage1->ic2eq, lanes[2].stage1->ic2eq, lanes[3].stage1->ic2eq) };
    FourLanes s2{ _mm256_setr_pd (lanes[0].stage2->ic1eq, lanes[1].stage2->ic1eq, lanes[2].stage2->ic1eq, lanes[3].stage2->ic1eq),
                  _mm256_setr_pd (lanes[0].stage2->ic2eq, lanes[1].stage2->ic2eq, lanes[2].stage2->ic2eq, lanes[3].stage2->ic2eq) };

    double* const signal[]{ lanes[0].signal, lanes[1].signal, lanes[2].signal, lanes[3].signal };
    const double* const coefficient[]{ lanes[0].g, lanes[1].g, lanes[2].g, lanes[3].g };

    for (int i = 0; i < count; ++i)
    {
        const auto x = _mm256_setr_pd (signal[0][i], signal[1][i], signal[2][i], signal[3][i]);
        const auto g = _mm256_setr_pd (coefficient[0][i], coefficient[1][i], coefficient[2][i], coefficient[3][i]);

        // Stage 1.
        auto a1 = _mm256_div_pd (one, _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (g, k1), g), one));
        auto a2 = _mm256_mul_pd (a1, g);
        auto a3 = _mm256_mul_pd (a2, g);
        auto d = _mm256_sub_pd (x, s1.ic2);
        auto band = _mm256_add_pd (_mm256_mul_pd (a1, s1.ic1), _mm256_mul_pd (a2, d));
        auto low = _mm256_add_pd (_mm256_mul_pd (a3, d), _mm256_add_pd (_mm256_mul_pd (a2, s1.ic1), s1.ic2));
        s1.ic1 = _mm256_sub_pd (_mm256_mul_pd (two, band), s1.ic1);
        s1.ic2 = _mm256_sub_pd (_mm256_mul_pd (two, low), s1.ic2);

        const auto magnitude = _mm256_andnot_pd (signBit, s1.ic1);
        const auto over = _mm256_and_pd (_mm256_cmp_pd (magnitude, kneeV, _CMP_GT_OQ), saturating);

        if (_mm256_movemask_pd (over) != 0)
        {
            const auto y = _mm256_div_pd (_mm256_sub_pd (magnitude, kneeV), rangeV);
            const auto bent = _mm256_sub_pd (one, _mm256_div_pd (two, _mm256_add_pd (_ZGVdN4v_exp (_mm256_mul_pd (two, y)), one)));
            const auto sign = _mm256_blendv_pd (one, _mm256_set1_pd (-1.0), _mm256_cmp_pd (s1.ic1, zero, _CMP_LT_OQ));
            s1.ic1 = _mm256_blendv_pd (s1.ic1, _mm256_mul_pd (sign, _mm256_add_pd (_mm256_mul_pd (bent, rangeV), kneeV)), over);
        }

        // A state that is not finite becomes 0, in the saturating lanes only: v - v is 0
        // exactly when v is finite.
        const auto keep1 = _mm256_or_pd (_mm256_cmp_pd (_mm256_sub_pd (s1.ic1, s1.ic1), zero, _CMP_EQ_OQ),
                                         _mm256_andnot_pd (saturating, _mm256_castsi256_pd (_mm256_set1_epi64x (-1))));
        const auto keep2 = _mm256_or_pd (_mm256_cmp_pd (_mm256_sub_pd (s1.ic2, s1.ic2), zero, _CMP_EQ_OQ),
                                         _mm256_andnot_pd (saturating, _mm256_castsi256_pd (_mm256_set1_epi64x (-1))));
        s1.ic1 = _mm256_and_pd (s1.ic1, keep1);
        s1.ic2 = _mm256_and_pd (s1.ic2, keep2);

        auto y = isOutput (x, low, band, k1, output);

        if (slope == Slope::twentyFour)
        {
            const auto x2 = y;
            a1 = _mm256_div_pd (one, _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (g, k2), g), one));
            a2 = _mm256_mul_pd (a1, g);
            a3 = _mm256_mul_pd (a2, g);
            d = _mm256_sub_pd (x2, s2.ic2);
            band = _mm256_add_pd (_mm256_mul_pd (a1, s2.ic1), _mm256_mul_pd (a2, d));
            low = _mm256_add_pd (_mm256_mul_pd (a3, d), _mm256_add_pd (_mm256_mul_pd (a2, s2.ic1), s2.ic2));
            s2.ic1 = _mm256_sub_pd (_mm256_mul_pd (two, band), s2.ic1);
            s2.ic2 = _mm256_sub_pd (_mm256_mul_pd (two, low), s2.ic2);
            y = isOutput (x2, low, band, k2, output);
        }

        alignas (32) double out[4];
        _mm256_store_pd (out, y);

        for (int lane = 0; lane < 4; ++lane)
            signal[lane][i] = out[lane];
    }

    alignas (32) double states[4][4];
    _mm256_store_pd (states[0], s1.ic1);
    _mm256_store_pd (states[1], s1.ic2);
    _mm256_store_pd (states[2], s2.ic1);
    _mm256_store_pd (states[3], s2.ic2);

    for (int lane = 0; lane < 4; ++lane)
    {
        *lanes[lane].stage1 = { states[0][lane], states[1][lane] };
        *lanes[lane].stage2 = { states[2][lane], states[3][lane] };
    }
}
#endif
} // namespace

void VoiceGroup::render (SubVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    for (int first = 0; first < numVoices; first += maxVoices)
        renderBatch (voices + first, std::min (maxVoices, numVoices - first), buffer, startSample, numSamples);
}

void VoiceGroup::renderBatch (SubVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer, int startSample,
                              int numSamples) noexcept
{
    std::array<SubVoice*, maxVoices> sounding;
    int numSounding = 0;

    for (int i = 0; i < numVoices; ++i)
        if (voices[i]->beginRender())
            sounding[(size_t) numSounding++] = voices[i];

    if (numSounding == 0)
        return;

    // Voices that share a filter layout side by side, so that they can share lanes. An
    // insertion sort: std::stable_sort may allocate, and there are at most 16 voices.
    auto byLayout = sounding;
    const auto layout = [] (const SubVoice* v) { return layoutOf (v->filterSlope, v->filterType); };

    for (int i = 1; i < numSounding; ++i)
        for (int j = i; j > 0 && layout (byLayout[(size_t) j]) < layout (byLayout[(size_t) j - 1]); --j)
            std::swap (byLayout[(size_t) j], byLayout[(size_t) j - 1]);

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int done = 0; done < numSamples; done += SubVoice::renderChunkSize)
    {
        const auto count = std::min (SubVoice::renderChunkSize, numSamples - done);

        for (int v = 0; v < numSounding; ++v)
            sounding[(size_t) v]->renderSources (startSample + done, count);

        filterSideBySide (byLayout.data(), numSounding, count);

        // Added in the voices' own order, so that every sum is formed as it would be
        // voice after voice.
        for (int v = 0; v < numSounding; ++v)
            sounding[(size_t) v]->addRun (channels, buffer.getNumChannels(), startSample + done, count);
    }

    for (int v = 0; v < numSounding; ++v)
        sounding[(size_t) v]->endRender (numSamples);
}

void VoiceGroup::filterSideBySide (SubVoice* const* voices, int numVoices, int count) noexcept
{
#if MOSSGLEN_USE_LIBMVEC
    const auto path = VoiceMaths::selectedPath();
    const auto width = path == VoiceMaths::Path::avx2 ? 4 : path == VoiceMaths::Path::sse2 ? 2 : 1;

    const auto laneOf = [] (SubVoice* v)
    { return Lane{ v->runSignal.data(), v->runCoefficient.data(), &v->svf1State, &v->svf2State, v->damping, v->filterSaturates() }; };

    int i = 0;

    while (i < numVoices)
    {
        const auto layout = layoutOf (voices[i]->filterSlope, voices[i]->filterType);
        int end = i + 1;

        while (end < numVoices && layoutOf (voices[end]->filterSlope, voices[end]->filterType) == layout)
            ++end;

        if (layout != ownFilter)
        {
            const auto slope = layout < 4 ? Slope::twelve : Slope::twentyFour;
            const auto output = layout % 4;

            for (; width == 4 && end - i >= 4; i += 4)
            {
                const Lane lanes[]{ laneOf (voices[i]), laneOf (voices[i + 1]), laneOf (voices[i + 2]), laneOf (voices[i + 3]) };
                filterFour (lanes, count, slope, output);
            }
        }

        for (; i < end; ++i)
            voices[i]->filterRun (count);
    }
#else
    for (int i = 0; i < numVoices; ++i)
        voices[i]->filterRun (count);
#endif
}
