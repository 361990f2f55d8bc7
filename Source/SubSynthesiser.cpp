/*
 * Decides which sounding voice gives way to a new note, and mixes the voices into the buffer in
 * batches. The choice takes two passes over the voices: the first finds the outer notes to
 * protect, the second collects one candidate per kind around them. Nothing carries over between
 * calls.
 */
#include "SubSynthesiser.h"
#include "VoiceGroup.h"

juce::SynthesiserVoice* SubSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    using Voice = juce::SynthesiserVoice;

    const auto oldest = [] (Voice* best, Voice* candidate)
    { return best == nullptr || candidate->wasStartedBefore (*best) ? candidate : best; };

    Voice* lowest = nullptr;
    Voice* highest = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay) || voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();

        if (lowest == nullptr || note < lowest->getCurrentlyPlayingNote())
            lowest = voice;

        if (highest == nullptr || note > highest->getCurrentlyPlayingNote())
            highest = voice;
    }

    // A single held note is the lowest one, and is spared as that.
    if (highest == lowest)
        highest = nullptr;

    Voice* samePitch = nullptr;
    Voice* released = nullptr;
    Voice* keyUp = nullptr;
    Voice* anyOther = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        // Tested before the outer notes are skipped, so a repeated note can retake even the lowest
        // or highest voice.
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            samePitch = oldest (samePitch, voice);

        if (voice == lowest || voice == highest)
            continue;

        if (voice->isPlayingButReleased())
            released = oldest (released, voice);

        if (! voice->isKeyDown())
            keyUp = oldest (keyUp, voice);

        // With 40, 52 and 64 held by key and 70 arriving, only 52 gets this far and is taken.
        anyOther = oldest (anyOther, voice);
    }

    for (auto* choice : { samePitch, released, keyUp, anyOther, highest })
        if (choice != nullptr)
            return choice;

    // Null only when no voice can play the sound.
    return lowest;
}

void SubSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    constexpr int batch = 16;
    std::array<SubVoice*, batch> group;
    int grouped = 0;

    for (auto* voice : voices)
    {
        if (auto* subVoice = dynamic_cast<SubVoice*> (voice))
        {
            group[(size_t) grouped++] = subVoice;

            // Emptying the full array here keeps the next index below the batch size.
            if (grouped == batch)
            {
                VoiceGroup::render (group.data(), grouped, buffer, startSample, numSamples);
                grouped = 0;
            }
        }
        else
        {
            voice->renderNextBlock (buffer, startSample, numSamples);
        }
    }

    // Renders the remainder: of 20 SubVoices, 16 went in the loop and 4 go here.
    VoiceGroup::render (group.data(), grouped, buffer, startSample, numSamples);
}
