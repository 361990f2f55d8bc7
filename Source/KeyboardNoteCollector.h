#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

// The on-screen keyboard's notes on their way from the message thread to the next block. Like the
// framework's MidiMessageCollector it places them in the block by their time stamps, but it keeps
// every one: that collector thins out the notes that waited longer than 32 blocks and drops those
// that lie a second before a newer one, so a block that came late (a busy machine, a host that held
// its audio back) could lose a note-off and leave its note sounding.
//
// One thread adds notes (the message thread) and one takes them (the audio thread), through a
// lock-free queue of fixed size: the audio thread neither waits nor allocates here.
class KeyboardNoteCollector
{
public:
    // Drops the notes queued so far and takes the new sample rate; from any thread while no block
    // is being taken (a host activating the plug-in).
    void reset (double newSampleRate)
    {
        sampleRate.store (newSampleRate);
        droppedUpTo.store (added.load());
    }

    // The message's time stamp is in seconds of Time::getMillisecondCounterHiRes. Message thread
    // only. With the queue full (a thousand notes and no block for them), the note is dropped.
    void addMessageToQueue (const juce::MidiMessage& message)
    {
        const auto size = message.getRawDataSize();

        if (size > Note::maxBytes)
            return;

        const auto write = fifo.write (1);

        if (write.blockSize1 == 0)
            return;

        auto& note = notes[(size_t) write.startIndex1];
        std::copy_n (message.getRawData(), size, note.bytes.begin());
        note.size = size;
        note.timeMs = message.getTimeStamp() * 1000.0;
        note.number = added.load() + 1;
        added.store (note.number);
    }

    // Moves every queued note into the block, in the order they came. Notes that came within one
    // block's time keep their distances and end where the block ends; a longer wait is squeezed
    // into the block. Audio thread only.
    void removeNextBlockOfMessages (juce::MidiBuffer& block, int numSamples)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto dropped = droppedUpTo.load();
        const auto rate = sampleRate.load();
        const auto samplesAfterLastBlock = [&] (double timeMs)
        { return (juce::int64) std::clamp ((timeMs - lastBlockMs) * 0.001 * rate, 0.0, (double) std::numeric_limits<int>::max()); };

        const auto read = fifo.read (fifo.getNumReady());
        auto span = samplesAfterLastBlock (now);

        read.forEach ([&] (int index) { span = std::max (span, samplesAfterLastBlock (notes[(size_t) index].timeMs) + 1); });

        read.forEach (
            [&] (int index)
            {
                const auto& note = notes[(size_t) index];

                if (note.number <= dropped)
                    return;

                const auto offset = samplesAfterLastBlock (note.timeMs);
                const auto position = span <= numSamples ? offset + numSamples - span : offset * numSamples / span;
                block.addEvent (note.bytes.data(), note.size, (int) std::clamp<juce::int64> (position, 0, numSamples - 1));
            });

        lastBlockMs = now;
    }

private:
    struct Note
    {
        static constexpr int maxBytes = 3;
        std::array<juce::uint8, maxBytes> bytes{};
        int size = 0;
        double timeMs = 0.0;
        juce::uint64 number = 0; // counts the notes added since the collector was made
    };

    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo{ capacity };
    std::array<Note, capacity> notes;
    std::atomic<double> sampleRate{ 44100.0 };
    std::atomic<juce::uint64> added{ 0 }, droppedUpTo{ 0 };
    double lastBlockMs = juce::Time::getMillisecondCounterHiRes();
};
