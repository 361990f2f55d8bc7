/*
 * Opens the built VST3 bundle with JUCE's hosting code, plays timed MIDI through the instance
 * offline and measures the audio that comes back. An instance must be prepared before it is
 * rendered, with the same sample rate and a block size at least as large. The rendered buffer then
 * goes to the measuring functions; pitch, tone amplitude and level read channel 0 over a window
 * clipped to the buffer, while the finite check covers all channels.
 */
#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace HostedBundle
{
juce::File bundle()
{
    return juce::File (MOSSGLEN_VST3_BUNDLE);
}

juce::File moduleBinary()
{
    // Searches recursively because the binary sits in a folder named after the architecture.
    const auto binaries = bundle().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    return binaries.isEmpty() ? juce::File() : binaries.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());

    // Two plug-ins fail as well as none, since picking one would be a guess.
    if (found.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in in " << bundle().getFullPathName() << ", found " << found.size();
        // Returns null after a non-fatal failure because GoogleTest's fatal assertions need a
        // function returning void.
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "the host could not instantiate the plug-in: " << error;

    return instance;
}

// Finds a parameter by its displayed name; the first match wins. An unknown name fails the test
// and gives null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    ADD_FAILURE() << "no hosted parameter named " << name;
    return nullptr;
}

// Takes a value from 0 to 1, not the parameter's own unit: a cutoff of 2000 Hz is about 0.561.
void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue)
{
    if (auto* parameter = findParameter (instance, name))
        parameter->setValueNotifyingHost (normalisedValue);
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    // VST3 allows the rate and block size to change just while the component is inactive, so this
    // comes first.
    instance.releaseResources();
    instance.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, double sampleRate, int blockSize,
                                 const std::vector<TimedMidi>& events, double lengthSeconds)
{
    const auto totalSamples = (int) std::lround (lengthSeconds * sampleRate);
    const auto numChannels = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> output (numChannels, totalSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488. blockSize
    // must be above zero or the loop would not advance.
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const auto numSamples = std::min (blockSize, totalSamples - start);
        // The last argument keeps the allocated memory when the block shrinks.
        block.setSize (numChannels, numSamples, false, false, true);
        // The buffer still holds the previous block's output, which must not go back in as input.
        block.clear();
        midi.clear();

        for (const auto& event : events)
        {
            const auto position = (int) std::lround (event.seconds * sampleRate);

            // The half-open range puts an event on a block boundary into the later block alone. At
            // 44100 Hz and 512 samples, 0.0125 s is sample 551: second block, offset 39. Events
            // outside the rendered length are dropped.
            if (position >= start && position < start + numSamples)
                midi.addEvent (event.message, position - start);
        }

        instance.processBlock (block, midi);

        for (int ch = 0; ch < numChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, numSamples);
    }

    return output;
}

namespace
{
// Turns seconds into a sample range inside the buffer. With 44100 samples at 44100 Hz, 0.5 s from
// 0.9 s becomes 39690 to 44100; a start past the end gives an empty range.
juce::Range<int> window (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds, double lengthSeconds)
{
    const auto start = juce::jlimit (0, buffer.getNumSamples(), (int) std::lround (startSeconds * sampleRate));
    const auto end = juce::jlimit (start, buffer.getNumSamples(), start + (int) std::lround (lengthSeconds * sampleRate));
    return { start, end };
}
} // namespace

double frequencyOf (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds, double lengthSeconds)
{
    const auto range = window (buffer, sampleRate, startSeconds, lengthSeconds);
    const auto* samples = buffer.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = range.getStart() + 1; i < range.getEnd(); ++i)
    {
        // Below zero, then zero or above: a sample of exactly zero counts once.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Places the crossing on the line between both samples: -0.25 at 10 and 0.75 at 11
            // give 10.25.
            const auto t = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);

            if (crossings++ == 0)
                first = t;

            last = t;
        }
    }

    // Three crossings span two periods: from 100 to 300 at 48000 Hz is 480 Hz. Zero means too few
    // crossings to tell.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

double toneAmplitude (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds,
                      double lengthSeconds, double frequency)
{
    const auto range = window (buffer, sampleRate, startSeconds, lengthSeconds);
    const auto* samples = buffer.getReadPointer (0);
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / sampleRate);
    double previous = 0.0, beforePrevious = 0.0;

    for (int i = range.getStart(); i < range.getEnd(); ++i)
    {
        const auto current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }

    const auto power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude 0.5 over 1000 samples has magnitude 250, and 2 * 250 / 1000 returns 0.5.
    // The limits guard against a slightly negative power from rounding and an empty window.
    return 2.0 * std::sqrt (std::max (power, 0.0)) / std::max (range.getLength(), 1);
}

double rms (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds, double lengthSeconds)
{
    const auto range = window (buffer, sampleRate, startSeconds, lengthSeconds);
    return buffer.getRMSLevel (0, range.getStart(), range.getLength());
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

double noteHz (int midiNote)
{
    // Equal temperament from A4: note 69 is 440 Hz, 81 is 880 and 60 about 261.63.
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}
} // namespace HostedBundle
