/*
 * Renders a group of synth voices into an audio buffer, batch by batch, and runs matching filters
 * in SIMD lanes. Voices that report themselves sounding go through runs of at most
 * SubVoice::renderChunkSize samples. In a run each voice's sources are rendered first, then the
 * filters work in place on the voices' run buffers, then the results are added to the output. The
 * filter step groups neighbouring voices of equal slope and output type, fills AVX2 or SSE2
 * vectors from each group, and leaves the remainder to the voices' own filterRun. Filter state
 * lives in the voices, so it carries over between runs.
 */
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
    // Filter input on entry and filter output on return: the lanes overwrite it in place, sample
    // by sample.
    double* signal;
    // One coefficient per sample, used by both stages of the 24 dB slope.
    const double* g;
    // Points into the voice, so the lanes can load the state before a run and write it back after
    // it.
    SvfState* stage1;
    // Loaded and stored for both slopes, but advanced only for the 24 dB one; the 12 dB slope
    // writes it back unchanged.
    SvfState* stage2;
    // The first stage's k, constant over the run. The second stage uses secondStageDamping
    // instead.
    double damping;
    bool saturate;
};

// Number of filter stages in series: one for twelve, two for twentyFour.
enum class Slope
{
    twelve,
    twentyFour
};

// Voices whose filters can share lanes share a layout: the same slope and the same
// output. The 6 dB slope, whose one-pole filter is cheap, stays with each voice.
constexpr int ownFilter = -1;

// Packs slope and output type into one number that filterSideBySide unpacks again: 0 to 3 for one
// stage, 4 to 7 for two. Slope 2 with type 3 gives 7, which decodes as twentyFour (7 is not below
// 4) and output 7 % 4 = 3.
int layoutOf (int slope, int type) noexcept
{
    if (slope == 0)
        return ownFilter;

    // An unknown type counts as 0, the low-pass that isOutput returns by default, so the packed
    // value stays within its group of four.
    const auto output = type >= 0 && type <= 3 ? type : 0;
    return (slope == 1 ? 0 : 4) + output;
}

#if MOSSGLEN_USE_LIBMVEC
// Vector forms of exp from glibc's libmvec, two and four doubles wide, so the build has to link
// that library. Their last bits may differ from std::exp.
extern "C" __m128d _ZGVbN2v_exp (__m128d) noexcept;
extern "C" __attribute__ ((target ("avx2"))) __m256d _ZGVdN4v_exp (__m256d) noexcept;

// With a knee of 0.7 and a range of 0.3, a bent state tops out at 0.7 + 0.3 = 1.0. Both values
// have to follow processSvf, or a voice would sound different depending on whether it got a lane.
constexpr auto knee = svfSaturationKnee;
constexpr auto kneeRange = 1.0 - svfSaturationKnee;

// Picks the response from one tick: 1 is high-pass, 2 band-pass, 3 notch, anything else low-pass.
// k has to be the damping of the stage that produced band. With x = 1, low = 0.25, band = 0.5 and
// k = 1, the high-pass is 0.25 and the notch 0.5, which is low plus high.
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

// The same steps as processSvf, in the same order, four voices to a vector. The
// recursion of one vector is a long chain of dependent steps (the saturation's exp
// and divisions among them), so several vectors step through each sample together
// and their chains overlap.
template <int vectors> __attribute__ ((target ("avx2"))) void filterLanes (const Lane* lanes, int count, Slope slope, int output) noexcept
{
    // lanes must hold at least 4 * vectors entries, all of the given slope and output. The target
    // attribute lets this compile without AVX2 enabled for the whole build, so callers must take
    // this path only where the CPU has AVX2.
    constexpr auto numVectors = (size_t) vectors;
    constexpr auto numLanes = 4 * numVectors;
    const auto one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), zero = _mm256_setzero_pd();
    // -0.0 has just the sign bit set, so andnot with it yields the absolute value.
    const auto signBit = _mm256_set1_pd (-0.0), allSet = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
    const auto kneeV = _mm256_set1_pd (knee), rangeV = _mm256_set1_pd (kneeRange);
    const auto k2 = _mm256_set1_pd (secondStageDamping);

    // One row per quantity, one column per lane, which turns the per-voice structs into rows that
    // load straight into vectors. The aligned loads and stores below depend on the alignas.
    alignas (32) double gather[6][numLanes];

    for (size_t lane = 0; lane < numLanes; ++lane)
    {
        gather[0][lane] = lanes[lane].damping;
        // A negative number stands for true; the comparison with zero below widens it to an
        // all-ones mask.
        gather[1][lane] = lanes[lane].saturate ? -1.0 : 0.0;
        gather[2][lane] = lanes[lane].stage1->ic1eq;
        gather[3][lane] = lanes[lane].stage1->ic2eq;
        gather[4][lane] = lanes[lane].stage2->ic1eq;
        gather[5][lane] = lanes[lane].stage2->ic2eq;
    }

    __m256d k1[numVectors], saturating[numVectors], s1a[numVectors], s1b[numVectors], s2a[numVectors], s2b[numVectors];

    for (int v = 0; v < vectors; ++v)
    {
        k1[v] = _mm256_load_pd (gather[0] + 4 * v);
        saturating[v] = _mm256_cmp_pd (_mm256_load_pd (gather[1] + 4 * v), zero, _CMP_LT_OQ);
        s1a[v] = _mm256_load_pd (gather[2] + 4 * v);
        s1b[v] = _mm256_load_pd (gather[3] + 4 * v);
        s2a[v] = _mm256_load_pd (gather[4] + 4 * v);
        s2b[v] = _mm256_load_pd (gather[5] + 4 * v);
    }

    for (int i = 0; i < count; ++i)
    {
        __m256d x[numVectors], g[numVectors], low[numVectors], band[numVectors], over[numVectors];
        int anyOver = 0;

        for (int v = 0; v < vectors; ++v)
        {
            const auto* l = lanes + 4 * v;
            x[v] = _mm256_setr_pd (l[0].signal[i], l[1].signal[i], l[2].signal[i], l[3].signal[i]);
            g[v] = _mm256_setr_pd (l[0].g[i], l[1].g[i], l[2].g[i], l[3].g[i]);

            // The coefficients are recomputed for each sample because g moves with the cutoff.
            // With g = 1, k = 1, x = 3 and empty states, a1, a2 and a3 are all 1/3, band and low
            // both come to 1, and both states become 2.
            const auto a1 = _mm256_div_pd (one, _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (g[v], k1[v]), g[v]), one));
            const auto a2 = _mm256_mul_pd (a1, g[v]);
            const auto a3 = _mm256_mul_pd (a2, g[v]);
            const auto d = _mm256_sub_pd (x[v], s1b[v]);
            band[v] = _mm256_add_pd (_mm256_mul_pd (a1, s1a[v]), _mm256_mul_pd (a2, d));
            low[v] = _mm256_add_pd (_mm256_mul_pd (a3, d), _mm256_add_pd (_mm256_mul_pd (a2, s1a[v]), s1b[v]));
            // Both states are replaced only now, since band and low above need the old ones.
            s1a[v] = _mm256_sub_pd (_mm256_mul_pd (two, band[v]), s1a[v]);
            s1b[v] = _mm256_sub_pd (_mm256_mul_pd (two, low[v]), s1b[v]);

            // The ordered comparison is false for NaN, so such a state skips the bend and is
            // cleared further down. An infinite state does pass, and bends to plus or minus 1.
            over[v] = _mm256_and_pd (_mm256_cmp_pd (_mm256_andnot_pd (signBit, s1a[v]), kneeV, _CMP_GT_OQ), saturating[v]);
            anyOver |= _mm256_movemask_pd (over[v]);
        }

        // The exp and the divisions are skipped for samples where no saturating lane is above the
        // knee.
        if (anyOver != 0)
        {
            for (int v = 0; v < vectors; ++v)
            {
                const auto magnitude = _mm256_andnot_pd (signBit, s1a[v]);
                // A state of 1.0 gives y = 1 and bent = tanh (1), about 0.762, so it ends at 0.762
                // * 0.3 + 0.7, about 0.928.
                const auto y = _mm256_div_pd (_mm256_sub_pd (magnitude, kneeV), rangeV);
                const auto bent = _mm256_sub_pd (one, _mm256_div_pd (two, _mm256_add_pd (_ZGVdN4v_exp (_mm256_mul_pd (two, y)), one)));
                const auto sign = _mm256_blendv_pd (one, _mm256_set1_pd (-1.0), _mm256_cmp_pd (s1a[v], zero, _CMP_LT_OQ));
                // The bend is worked out for the whole vector, but over keeps the other lanes'
                // states as they were.
                s1a[v] = _mm256_blendv_pd (s1a[v], _mm256_mul_pd (sign, _mm256_add_pd (_mm256_mul_pd (bent, rangeV), kneeV)), over[v]);
            }
        }

        for (int v = 0; v < vectors; ++v)
        {
            // A state that is not finite becomes 0, in the saturating lanes only: s - s is
            // 0 exactly when s is finite.
            const auto notSaturating = _mm256_andnot_pd (saturating[v], allSet);
            s1a[v] = _mm256_and_pd (s1a[v], _mm256_or_pd (_mm256_cmp_pd (_mm256_sub_pd (s1a[v], s1a[v]), zero, _CMP_EQ_OQ), notSaturating));
            s1b[v] = _mm256_and_pd (s1b[v], _mm256_or_pd (_mm256_cmp_pd (_mm256_sub_pd (s1b[v], s1b[v]), zero, _CMP_EQ_OQ), notSaturating));

            // Uses band and low from before the bend, as processSvf does: saturation affects this
            // sample's output not at all, just the state for the next.
            auto y = isOutput (x[v], low[v], band[v], k1[v], output);

            if (slope == Slope::twentyFour)
            {
                // The first stage's chosen output feeds a second stage that takes the same
                // response again, with the same g but fixed damping k2 and no saturation.
                const auto x2 = y;
                const auto a1 = _mm256_div_pd (one, _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (g[v], k2), g[v]), one));
                const auto a2 = _mm256_mul_pd (a1, g[v]);
                const auto a3 = _mm256_mul_pd (a2, g[v]);
                const auto d = _mm256_sub_pd (x2, s2b[v]);
                const auto band2 = _mm256_add_pd (_mm256_mul_pd (a1, s2a[v]), _mm256_mul_pd (a2, d));
                const auto low2 = _mm256_add_pd (_mm256_mul_pd (a3, d), _mm256_add_pd (_mm256_mul_pd (a2, s2a[v]), s2b[v]));
                s2a[v] = _mm256_sub_pd (_mm256_mul_pd (two, band2), s2a[v]);
                s2b[v] = _mm256_sub_pd (_mm256_mul_pd (two, low2), s2b[v]);
                y = isOutput (x2, low2, band2, k2, output);
            }

            // The four voices' signals lie in separate buffers, so the vector has to be split up
            // to be written back.
            alignas (32) double out[4];
            _mm256_store_pd (out, y);
            const auto* l = lanes + 4 * v;

            for (int lane = 0; lane < 4; ++lane)
                l[lane].signal[i] = out[lane];
        }
    }

    for (int v = 0; v < vectors; ++v)
    {
        _mm256_store_pd (gather[2] + 4 * v, s1a[v]);
        _mm256_store_pd (gather[3] + 4 * v, s1b[v]);
        _mm256_store_pd (gather[4] + 4 * v, s2a[v]);
        _mm256_store_pd (gather[5] + 4 * v, s2b[v]);
    }

    // Hands the states back to the voices, so the next run continues where this one stopped,
    // whether in lanes or in filterRun.
    for (size_t lane = 0; lane < numLanes; ++lane)
    {
        *lanes[lane].stage1 = { gather[2][lane], gather[3][lane] };
        *lanes[lane].stage2 = { gather[4][lane], gather[5][lane] };
    }
}

// The two-lane counterpart of the AVX2 overload; the type numbers have to mean the same in both.
inline __m128d isOutput (__m128d x, __m128d low, __m128d band, __m128d k, int output) noexcept
{
    switch (output)
    {
        case 1:
            return _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (band, k)), low);
        case 2:
            return band;
        case 3:
            return _mm_sub_pd (x, _mm_mul_pd (k, band));
        default:
            return low;
    }
}

// A blend built from bitwise operations, since SSE2 has no blend instruction. Each lane of mask
// must be all ones or all zeros, as the comparisons produce.
inline __m128d select (__m128d mask, __m128d ifSet, __m128d ifClear) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifSet), _mm_andnot_pd (mask, ifClear));
}

// filterLanes with SSE2 alone: two voices to a vector, two vectors at a time.
void filterLanesSse2 (const Lane* lanes, int count, Slope slope, int output) noexcept
{
    // Takes exactly four lanes, which is why filterSideBySide calls it for full groups of four.
    constexpr size_t numVectors = 2, numLanes = 4;
    const auto one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), zero = _mm_setzero_pd();
    const auto signBit = _mm_set1_pd (-0.0), allSet = _mm_castsi128_pd (_mm_set1_epi64x (-1));
    const auto kneeV = _mm_set1_pd (knee), rangeV = _mm_set1_pd (kneeRange);
    const auto k2 = _mm_set1_pd (secondStageDamping);

    alignas (16) double gather[6][numLanes];

    for (size_t lane = 0; lane < numLanes; ++lane)
    {
        gather[0][lane] = lanes[lane].damping;
        gather[1][lane] = lanes[lane].saturate ? -1.0 : 0.0;
        gather[2][lane] = lanes[lane].stage1->ic1eq;
        gather[3][lane] = lanes[lane].stage1->ic2eq;
        gather[4][lane] = lanes[lane].stage2->ic1eq;
        gather[5][lane] = lanes[lane].stage2->ic2eq;
    }

    __m128d k1[numVectors], saturating[numVectors], s1a[numVectors], s1b[numVectors], s2a[numVectors], s2b[numVectors];

    for (size_t v = 0; v < numVectors; ++v)
    {
        k1[v] = _mm_load_pd (gather[0] + 2 * v);
        saturating[v] = _mm_cmplt_pd (_mm_load_pd (gather[1] + 2 * v), zero);
        s1a[v] = _mm_load_pd (gather[2] + 2 * v);
        s1b[v] = _mm_load_pd (gather[3] + 2 * v);
        s2a[v] = _mm_load_pd (gather[4] + 2 * v);
        s2b[v] = _mm_load_pd (gather[5] + 2 * v);
    }

    for (int i = 0; i < count; ++i)
    {
        __m128d x[numVectors], g[numVectors], low[numVectors], band[numVectors], over[numVectors];
        int anyOver = 0;

        for (size_t v = 0; v < numVectors; ++v)
        {
            // Vector 0 carries lanes 0 and 1, vector 1 lanes 2 and 3.
            const auto* l = lanes + 2 * v;
            x[v] = _mm_setr_pd (l[0].signal[i], l[1].signal[i]);
            g[v] = _mm_setr_pd (l[0].g[i], l[1].g[i]);

            const auto a1 = _mm_div_pd (one, _mm_add_pd (_mm_mul_pd (_mm_add_pd (g[v], k1[v]), g[v]), one));
            const auto a2 = _mm_mul_pd (a1, g[v]);
            const auto a3 = _mm_mul_pd (a2, g[v]);
            const auto d = _mm_sub_pd (x[v], s1b[v]);
            band[v] = _mm_add_pd (_mm_mul_pd (a1, s1a[v]), _mm_mul_pd (a2, d));
            low[v] = _mm_add_pd (_mm_mul_pd (a3, d), _mm_add_pd (_mm_mul_pd (a2, s1a[v]), s1b[v]));
            s1a[v] = _mm_sub_pd (_mm_mul_pd (two, band[v]), s1a[v]);
            s1b[v] = _mm_sub_pd (_mm_mul_pd (two, low[v]), s1b[v]);

            over[v] = _mm_and_pd (_mm_cmpgt_pd (_mm_andnot_pd (signBit, s1a[v]), kneeV), saturating[v]);
            anyOver |= _mm_movemask_pd (over[v]);
        }

        if (anyOver != 0)
        {
            for (size_t v = 0; v < numVectors; ++v)
            {
                const auto magnitude = _mm_andnot_pd (signBit, s1a[v]);
                const auto y = _mm_div_pd (_mm_sub_pd (magnitude, kneeV), rangeV);
                const auto bent = _mm_sub_pd (one, _mm_div_pd (two, _mm_add_pd (_ZGVbN2v_exp (_mm_mul_pd (two, y)), one)));
                const auto sign = select (_mm_cmplt_pd (s1a[v], zero), _mm_set1_pd (-1.0), one);
                s1a[v] = select (over[v], _mm_mul_pd (sign, _mm_add_pd (_mm_mul_pd (bent, rangeV), kneeV)), s1a[v]);
            }
        }

        for (size_t v = 0; v < numVectors; ++v)
        {
            // Clears non-finite states in the saturating lanes; the others pass through because
            // notSaturating is all ones there.
            const auto notSaturating = _mm_andnot_pd (saturating[v], allSet);
            s1a[v] = _mm_and_pd (s1a[v], _mm_or_pd (_mm_cmpeq_pd (_mm_sub_pd (s1a[v], s1a[v]), zero), notSaturating));
            s1b[v] = _mm_and_pd (s1b[v], _mm_or_pd (_mm_cmpeq_pd (_mm_sub_pd (s1b[v], s1b[v]), zero), notSaturating));

            auto y = isOutput (x[v], low[v], band[v], k1[v], output);

            if (slope == Slope::twentyFour)
            {
                const auto x2 = y;
                const auto a1 = _mm_div_pd (one, _mm_add_pd (_mm_mul_pd (_mm_add_pd (g[v], k2), g[v]), one));
                const auto a2 = _mm_mul_pd (a1, g[v]);
                const auto a3 = _mm_mul_pd (a2, g[v]);
                const auto d = _mm_sub_pd (x2, s2b[v]);
                const auto band2 = _mm_add_pd (_mm_mul_pd (a1, s2a[v]), _mm_mul_pd (a2, d));
                const auto low2 = _mm_add_pd (_mm_mul_pd (a3, d), _mm_add_pd (_mm_mul_pd (a2, s2a[v]), s2b[v]));
                s2a[v] = _mm_sub_pd (_mm_mul_pd (two, band2), s2a[v]);
                s2b[v] = _mm_sub_pd (_mm_mul_pd (two, low2), s2b[v]);
                y = isOutput (x2, low2, band2, k2, output);
            }

            const auto* l = lanes + 2 * v;
            // The low half belongs to the first voice of the pair and the high half to the second,
            // matching the order given to _mm_setr_pd.
            _mm_storel_pd (l[0].signal + i, y);
            _mm_storeh_pd (l[1].signal + i, y);
        }
    }

    for (size_t v = 0; v < numVectors; ++v)
    {
        _mm_store_pd (gather[2] + 2 * v, s1a[v]);
        _mm_store_pd (gather[3] + 2 * v, s1b[v]);
        _mm_store_pd (gather[4] + 2 * v, s2a[v]);
        _mm_store_pd (gather[5] + 2 * v, s2b[v]);
    }

    for (size_t lane = 0; lane < numLanes; ++lane)
    {
        *lanes[lane].stage1 = { gather[2][lane], gather[3][lane] };
        *lanes[lane].stage2 = { gather[4][lane], gather[5][lane] };
    }
}
#endif
} // namespace

// Splits the voices so that the fixed-size arrays in renderBatch suffice: with a maxVoices of 16,
// 20 voices go as 16 and then 4.
void VoiceGroup::render (SubVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    for (int first = 0; first < numVoices; first += maxVoices)
        renderBatch (voices + first, std::min (maxVoices, numVoices - first), buffer, startSample, numSamples);
}

void VoiceGroup::renderBatch (SubVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer, int startSample,
                              int numSamples) noexcept
{
    // Only the first numSounding entries are filled. Voices whose beginRender returns false are
    // left out of all later steps, endRender included.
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

    // The strict comparison keeps voices of equal layout in their order: layouts 6, -1, 0, 6
    // become -1, 0, 6, 6. Sorting once is enough as long as slope and type stay fixed during the
    // call.
    for (int i = 1; i < numSounding; ++i)
        for (int j = i; j > 0 && layout (byLayout[(size_t) j]) < layout (byLayout[(size_t) j - 1]); --j)
            std::swap (byLayout[(size_t) j], byLayout[(size_t) j - 1]);

    auto* const* channels = buffer.getArrayOfWritePointers();

    // 150 samples in chunks of 64 run as 64, 64 and 22.
    for (int done = 0; done < numSamples; done += SubVoice::renderChunkSize)
    {
        const auto count = std::min (SubVoice::renderChunkSize, numSamples - done);

        // The first sounding voice's modulation serves every voice that shares it. The others use
        // own, a scratch space overwritten per voice, so that shared stays intact for voices later
        // in the loop.
        SubVoice::Modulation shared, own;
        sounding[0]->modulate (startSample + done, count, shared);

        for (int v = 0; v < numSounding; ++v)
        {
            auto* voice = sounding[(size_t) v];

            if (voice->sharesModulationWith (*sounding[0]))
            {
                voice->renderSources (count, shared);
            }
            else
            {
                voice->modulate (startSample + done, count, own);
                voice->renderSources (count, own);
            }
        }

        // Has to come after all sources are rendered and before any run is added, as the run
        // buffers hold filter input until here. The changed voice order is harmless, since each
        // lane works on its own voice's data.
        filterSideBySide (byLayout.data(), numSounding, count);

        // Added in the voices' own order, so that every sum is formed as it would be
        // voice after voice.
        for (int v = 0; v < numSounding; ++v)
            sounding[(size_t) v]->addRun (channels, buffer.getNumChannels(), startSample + done, count);
    }

    // Gets the length of the whole call, not that of the last run.
    for (int v = 0; v < numSounding; ++v)
        sounding[(size_t) v]->endRender (numSamples);
}

// Correct for any order of voices, but lanes are filled only from neighbours with equal layout,
// hence the sorted list. At most maxVoices may be passed, because the lanes array has that size.
void VoiceGroup::filterSideBySide (SubVoice* const* voices, int numVoices, int count) noexcept
{
#if MOSSGLEN_USE_LIBMVEC
    const auto path = VoiceMaths::selectedPath();
    // A width of 1 means no lanes: each voice then goes through filterRun.
    const auto width = path == VoiceMaths::Path::avx2 ? 4 : path == VoiceMaths::Path::sse2 ? 2 : 1;

    // Holds pointers into the voice plus copies of damping and the saturation flag, so a Lane is
    // built afresh for each run.
    const auto laneOf = [] (SubVoice* v)
    { return Lane{ v->runSignal.data(), v->runCoefficient.data(), &v->svf1State, &v->svf2State, v->damping, v->filterSaturates() }; };

    int i = 0;

    while (i < numVoices)
    {
        const auto layout = layoutOf (voices[i]->filterSlope, voices[i]->filterType);
        int end = i + 1;

        // Extends the group to the first voice with a different layout; end is one past its last
        // member.
        while (end < numVoices && layoutOf (voices[end]->filterSlope, voices[end]->filterType) == layout)
            ++end;

        if (layout != ownFilter)
        {
            const auto slope = layout < 4 ? Slope::twelve : Slope::twentyFour;
            const auto output = layout % 4;

            if (width == 4)
            {
                std::array<Lane, maxVoices> lanes;

                for (int v = i; v < end; ++v)
                    lanes[(size_t) (v - i)] = laneOf (voices[v]);

                auto* lane = lanes.data();

                // Thirteen voices of one layout go as 8, then 4, leaving 1 for filterRun. i and
                // lane advance together, so lane keeps matching voices[i].
                for (; end - i >= 8; i += 8, lane += 8)
                    filterLanes<2> (lane, count, slope, output);

                for (; end - i >= 4; i += 4, lane += 4)
                    filterLanes<1> (lane, count, slope, output);
            }
            else if (width == 2)
            {
                // Seven voices go as one group of four, leaving three for filterRun.
                for (; end - i >= 4; i += 4)
                {
                    const Lane lanes[]{ laneOf (voices[i]), laneOf (voices[i + 1]), laneOf (voices[i + 2]), laneOf (voices[i + 3]) };
                    filterLanesSse2 (lanes, count, slope, output);
                }
            }
        }

        // Takes what the lanes left over, or the entire group for ownFilter and width 1. It ends
        // with i equal to end, which moves the outer loop on to the next group.
        for (; i < end; ++i)
            voices[i]->filterRun (count);
    }
#else
    for (int i = 0; i < numVoices; ++i)
        voices[i]->filterRun (count);
#endif
}
