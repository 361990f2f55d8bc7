/*
 * Drives a processor from a test and reads back what it did. Parameters are set in plain units,
 * timed MIDI events are collected into a block, and the rendered samples are then checked for
 * silence, pitch or sounding voices. The note and controller helpers build events on MIDI channel
 * 1, which renderBlock puts into one buffer for a single processBlock call. The processor holds
 * all state between calls, so consecutive renders continue the same notes.
 */
#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

// Helpers for driving a whole MossglenAudioProcessor the way a host does:
// parameters through the parameter tree, audio through processBlock.
namespace ProcessorTestUtils
{
namespace ids = Mossglen::ParamIDs;

enum VoiceModeIndex
{
    poly = 0,
    mono = 1,
    legato = 2
};

inline void setParameter (MossglenAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    // A failed ASSERT returns from this helper only; the calling test goes on with the parameter
    // unchanged.
    ASSERT_NE (parameter, nullptr) << id;
    // The host interface takes normalised values, so the plain value is converted through the
    // parameter's own range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float rawParameter (MossglenAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline SubVoice& voiceAt (MossglenAudioProcessor& processor, int index)
{
    auto* voice = dynamic_cast<SubVoice*> (processor.getSynth().getVoice (index));
    EXPECT_NE (voice, nullptr);
    return *voice;
}

inline int countSoundingVoices (MossglenAudioProcessor& processor)
{
    int sounding = 0;

    for (int i = 0; i < processor.getSynth().getNumVoices(); ++i)
        sounding += voiceAt (processor, i).isActive() ? 1 : 0;

    return sounding;
}

// A tone that is at full level from its first sample and whose cutoff stays put,
// so that output samples can be compared one by one.
inline void setSteadyTone (MossglenAudioProcessor& processor)
{
    setParameter (processor, ids::ampAttack, 0.0f);
    setParameter (processor, ids::ampDecay, 0.0f);
    setParameter (processor, ids::ampSustain, 1.0f);
    setParameter (processor, ids::filterEnvAmount, 0.0f);
}

struct TimedMessage
{
    // Sample offset from the start of the block the event is rendered in.
    int position;
    juce::MidiMessage message;
};

inline TimedMessage noteOn (int position, int note, int velocity = 100)
{
    return { position, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) };
}

inline TimedMessage noteOff (int position, int note)
{
    return { position, juce::MidiMessage::noteOff (1, note) };
}

inline TimedMessage controller (int position, int number, int value)
{
    return { position, juce::MidiMessage::controllerEvent (1, number, value) };
}

inline TimedMessage pitchWheel (int position, int value)
{
    return { position, juce::MidiMessage::pitchWheel (1, value) };
}

inline juce::AudioBuffer<float> renderBlock (MossglenAudioProcessor& processor, int numSamples,
                                             const std::vector<TimedMessage>& events = {}, int numChannels = 2)
{
    // JUCE does not clear this buffer, so the result relies on processBlock writing it.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::MidiBuffer midi;

    for (const auto& event : events)
        midi.addEvent (event.message, event.position);

    processor.processBlock (buffer, midi);
    return buffer;
}

// Appends a long render, made of blocks of blockSize, to one channel-0 vector.
inline std::vector<float> renderSamples (MossglenAudioProcessor& processor, int numSamples, int blockSize = 512)
{
    std::vector<float> out;
    out.reserve ((size_t) numSamples);

    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block is shortened to fit: 1000 samples in blocks of 512 render as 512 and 488.
        const auto block = renderBlock (processor, std::min (blockSize, numSamples - done));
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
    }

    return out;
}

inline bool isSilent (const juce::AudioBuffer<float>& buffer, int start = 0, int end = -1)
{
    // A negative end stands for the length of the buffer; end itself is excluded from the scan.
    end = end < 0 ? buffer.getNumSamples() : end;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            if (std::abs (buffer.getSample (ch, i)) > 0.0f)
                return false;

    return true;
}

// Frequency of a periodic signal from its rising zero crossings, interpolated
// between samples.
inline double measureFrequency (const std::vector<float>& samples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Places the crossing on the straight line between both samples: -0.25 at index 10 and
            // 0.75 at index 11 give 10 + 0.25 = 10.25.
            const auto t = (double) (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);

            if (crossings == 0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    // N crossings span N - 1 periods. Crossings at 10, 110 and 210 at 44100 Hz give 2 * 44100 /
    // 200 = 441 Hz; fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

inline double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace ProcessorTestUtils
