#pragma once

#include "BrowserRuntime.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// One step of JUCE's own Linux message loop, which this build of JUCE offers no other way to run.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The editor as the host gets it from createEditor, on the notice-page path, so that the
// bindings and native functions can be driven without a display or a browser process.
namespace EditorTestUtils
{
struct ViewlessEditor
{
    // openEditor: what the host does with the editor as it opens it, before the message loop runs.
    explicit ViewlessEditor (const std::function<void (MossglenAudioProcessorEditor&)>& openEditor = {})
    {
        BrowserRuntime::simulateMissingRuntime (true);
        processor.prepareToPlay (44100.0, 256);
        editor.reset (dynamic_cast<MossglenAudioProcessorEditor*> (processor.createEditor()));

        if (editor != nullptr && openEditor)
            openEditor (*editor);

        // The editor chooses between the page and the notice page once the host's call has
        // returned, from the message loop.
        while (editor != nullptr && editor->getDownloadLink() == nullptr && juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }

        BrowserRuntime::simulateMissingRuntime (false);
    }

    ~ViewlessEditor() { editor.reset(); }

    MossglenAudioProcessor processor;
    std::unique_ptr<MossglenAudioProcessorEditor> editor;
};

// Sends an event to a relay the way the page's bridge does: through the event
// listener that the relay registered in the browser options.
inline void sendPageEvent (const MossglenAudioProcessorEditor& editor, const juce::String& relayId, const juce::var& event)
{
    int delivered = 0;

    for (const auto& [id, listener] : editor.getBrowserOptions().getEventListeners())
    {
        if (id.toString() == relayId)
        {
            listener (event);
            ++delivered;
        }
    }

    ASSERT_EQ (delivered, 1) << relayId;
}

inline juce::var relayEvent (const char* type, std::optional<double> value = {})
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("eventType", type);

    if (value)
        object->setProperty ("value", *value);

    return object.get();
}

// Records what a host hears from the processor: gesture begins and ends per parameter.
struct HostListener final : juce::AudioProcessorListener
{
    explicit HostListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> changes, begins, ends;
};

// The MIDI that the next block takes from the keyboard queue.
inline juce::MidiBuffer nextBlockMidi (MossglenAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return midi;
}
} // namespace EditorTestUtils
