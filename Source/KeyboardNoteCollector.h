#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

// The on-screen keyboard's notes on their way from the message thread to the next block. Like
// the framework's MidiMessageCollector it places them in the block by their time stamps, but it
// keeps every one: that collector thins out the notes that waited longer than 32 blocks and drops
// those that lie a second before a newer one, so a block that came late (a busy machine, a host
// that held its audio back) could lose a note-off and leave its note sounding.
class KeyboardNoteCollector
{
public:
    // Empties the queue and starts its time base now.
    void reset (double newSampleRate)
    {
        const juce::ScopedLock sl (lock);
        sampleRate = newSampleRate;
        queued.clear();
        lastBlockMs = juce::Time::getMillisecondCounterHiRes();
    }

    // The message's time stamp is in seconds of Time::getMillisecondCounterHiRes.
    void addMessageToQueue (const juce::MidiMessage& message)
    {
        const juce::ScopedLock sl (lock);
        queued.addEvent (message, samplesSinceLastBlock (message.getTimeStamp() * 1000.0));
    }

    // Moves every queued note into the block, in the order they came. Notes that came within one
    // block's time keep their distances and end where the block ends; a longer wait is squeezed
    // into the block.
    void removeNextBlockOfMessages (juce::MidiBuffer& block, int numSamples)
    {
        const juce::ScopedLock sl (lock);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! queued.isEmpty())
        {
            const auto span = (juce::int64) std::max (samplesSinceLastBlock (now), queued.getLastEventTime() + 1);

            for (const auto event : queued)
            {
                const auto position =
                    span <= numSamples ? event.samplePosition + numSamples - span : event.samplePosition * (juce::int64) numSamples / span;
                block.addEvent (event.data, event.numBytes, (int) std::clamp<juce::int64> (position, 0, numSamples - 1));
            }

            queued.clear();
        }

        lastBlockMs = now;
    }

private:
    int samplesSinceLastBlock (double timeMs) const
    {
        const auto samples = (timeMs - lastBlockMs) * 0.001 * sampleRate;
        return (int) std::clamp (samples, 0.0, (double) std::numeric_limits<int>::max() / 2);
    }

    juce::CriticalSection lock;
    juce::MidiBuffer queued; // each note at its distance in samples from the moment the last block took the queue
    double sampleRate = 44100.0;
    double lastBlockMs = juce::Time::getMillisecondCounterHiRes();
};
