#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// What the host-level tests share: where the built bundle is, how a host opens
// it, and how to play MIDI through the hosted instance and listen to the result.
namespace HostedBundle
{
juce::File bundle();

// The shared library inside the bundle (Contents/<arch>-linux/Mossglen.so here).
juce::File moduleBinary();

// Scans the bundle as a host does and creates one instance from the description
// found; fails the calling test when either step does.
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a hosted parameter as a host's automation would; the plug-in sees it at the next block.
void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue);

// Deactivates when needed and activates again at this rate with a stereo output.
void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

struct TimedMidi
{
    double seconds;
    juce::MidiMessage message;
};

// Renders lengthSeconds of output in blocks of blockSize, each event placed at its own sample.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, double sampleRate, int blockSize,
                                 const std::vector<TimedMidi>& events, double lengthSeconds);

// Mean frequency over a window, from the interpolated upward zero crossings.
double frequencyOf (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds, double lengthSeconds);

// Amplitude of one sinusoidal component over a window (Goertzel).
double toneAmplitude (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds,
                      double lengthSeconds, double frequency);

double rms (const juce::AudioBuffer<float>& buffer, double sampleRate, double startSeconds, double lengthSeconds);

bool allFinite (const juce::AudioBuffer<float>& buffer);

double noteHz (int midiNote);
} // namespace HostedBundle
