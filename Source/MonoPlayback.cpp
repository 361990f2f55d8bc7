/*
 * Renders a block for the single-voice modes by alternating between sound and events: the voice
 * renders up to an event, the event changes it, and the last stretch follows. The heldNotes stack
 * decides which key sounds after a release.
 */
#include "PluginProcessor.h"

namespace
{
constexpr int monoVoiceMode = 1;
constexpr int controllerAllSoundOff = 120;
constexpr int controllerAllNotesOff = 123;
} // namespace

// Mono and Legato play voice 0 alone with last-note priority. Each event takes
// effect at its own sample position; no lock is held while the voice renders.
void MossglenAudioProcessor::renderMonoBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages,
                                              int numSamples, int voiceMode)
{
    auto* voice = dynamic_cast<SubVoice*> (synth.getVoice (0));

    if (voice == nullptr)
        return;

    int rendered = 0;

    for (const auto metadata : midiMessages)
    {
        const auto position = juce::jlimit (0, numSamples, metadata.samplePosition);

        // Events at 0, 100 and 100 in a 512-sample block give renders of 100 and 412 samples, none
        // of them empty.
        if (position > rendered)
        {
            voice->renderNextBlock (buffer, rendered, position - rendered);
            rendered = position;
        }

        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            // Read before the push, after which the stack is never empty.
            const auto wasHeld = ! heldNotes.isEmpty();
            heldNotes.push (message.getNoteNumber());
            voice->startMonoNote (message.getNoteNumber(), message.getFloatVelocity(),
                                  voiceMode == monoVoiceMode || ! wasHeld);
        }
        else if (message.isNoteOff())
        {
            heldNotes.remove (message.getNoteNumber());

            // With 60 and 64 held, releasing 64 glides to 60. newest() needs a non-empty stack.
            if (heldNotes.isEmpty())
                voice->stopNote (0.0f, true);
            else
                voice->glideToNote (heldNotes.newest());
        }
        else if (message.isControllerOfType (controllerAllNotesOff) || message.isControllerOfType (controllerAllSoundOff))
        {
            // Forgotten keys can't sound again on a later note-off.
            heldNotes.clear();
            voice->stopNote (0.0f, false);
        }
        else if (message.isPitchWheel())
        {
            voice->pitchWheelMoved (message.getPitchWheelValue());
        }
    }

    if (rendered < numSamples)
        voice->renderNextBlock (buffer, rendered, numSamples - rendered);
}
