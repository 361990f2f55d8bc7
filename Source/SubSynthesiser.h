#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser with a voice-stealing choice of its own. The choice is
// the framework's, but the framework's search empties a working list with
// Array::clear, which frees it, so every steal allocated on the audio thread. This
// one takes the oldest voice of each kind in one pass over the voices and keeps
// nothing between calls.
class SubSynthesiser final : public juce::Synthesiser
{
public:
    // In order of preference: the oldest voice already playing this note; the
    // oldest voice in its release; the oldest voice whose key is up; the oldest
    // voice. The lowest and the highest of the notes not in release are spared
    // by the last three; when only they remain, the highest goes first.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;

protected:
    // The SubVoices render as one group (VoiceGroup); any other voice renders alone.
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;
};
