#pragma once

#include "SubVoice.h"

// Renders Poly voices together. Each voice's filter recursion is a chain of dependent
// steps that one voice alone cannot keep the processor busy with; voices are
// independent, so their filters run side by side, one voice per vector lane, on the
// maths path that VoiceMaths has selected (four lanes with AVX2, two with SSE2, one
// at a time on the scalar path). The output is what each voice's own renderNextBlock
// would add, voice after voice.
class VoiceGroup
{
public:
    static void render (SubVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

private:
    static constexpr int maxVoices = 16;

    static void renderBatch (SubVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer, int startSample,
                             int numSamples) noexcept;
    static void filterSideBySide (SubVoice* const* voices, int numVoices, int count) noexcept;
};
